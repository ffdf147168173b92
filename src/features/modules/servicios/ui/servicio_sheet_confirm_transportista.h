#pragma once

#include "features/modules/servicios/ui/servicio_sheet_confirm_shared.h"

// The carrier's guide form of the inline confirmation. The client, rate and
// unit the sheet already has are shown read-only; only what it lacks is
// chosen. A carrier's guide citing another shipper's guide cannot be confirmed.
class InlineConfirmPanelTransportistaExt : public InlineGuiaConfirmPanel
{
    Q_OBJECT
public:
    InlineConfirmPanelTransportistaExt(InlineConfirmPanel &panel, ServicioSheet &sheet, QWidget *parent);

    void build() override;
    // After the panel's first frame: the one suggested unit, when neither sheet nor panel has one.
    void tryAutoPickEjecutoraTransportista();

    bool manual() const;
    bool clienteEditable() const;
    bool fleteEditable() const;
    bool ejecutoraEditable() const;
    // The cited shipper's guide and the service's differ (blanks and case aside).
    bool guiaRemitenteNoCoincide() const;
    QWidget *clienteFijo() const { return m_clienteFijoHost; }
    QWidget *fleteFijo() const { return m_fleteFijoHost; }
    QWidget *ejecutoraFija() const { return m_ejecutoraFijaHost; }

private:
    void refreshFijo(QWidget *host, QString &key, const QString &label, const QString &icon, const QString &value);

    ServicioTextController *m_numeroFaltante = nullptr;
    const std::optional<QDate> m_fechaServicioInicial;
};
