#pragma once

#include "features/modules/servicios/ui/servicio_sheet_confirm_shared.h"

class MaterialDescripcionConCatalogoField;

// The shipper's guide form of the inline confirmation: identification,
// cargo (when the guide was attached without extraction), client and rate,
// executing unit. "Continuar" creates or updates the service and confirms the
// stage with the uploaded file.
class InlineConfirmPanelRemitenteExt : public InlineGuiaConfirmPanel
{
    Q_OBJECT
public:
    InlineConfirmPanelRemitenteExt(InlineConfirmPanel &panel, ServicioSheet &sheet, QWidget *parent);

    void build() override;
    // After the panel's first frame: the one suggested unit, when no unit is chosen.
    void tryAutoPickEjecutoraRemitente();

    MaterialDescripcionConCatalogoField *materialField() const { return m_material; }
    QLabel *materialError() const { return m_materialError; }
    bool manual() const;

private:
    QWidget *materialCargaManualConCatalogo();

    MaterialDescripcionConCatalogoField *m_material = nullptr;
    QLabel *m_materialError = nullptr;
    // The number typed when an extracted guide came without one.
    ServicioTextController *m_numeroFaltante = nullptr;
};
