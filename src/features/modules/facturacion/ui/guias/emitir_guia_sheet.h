#pragma once

#include "core/async/async_result.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/guias/emitir_guia_tipo.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class DualPillToggleButton;
class FacturacionEmitFilledButton;
class GuiaRemitenteEmitirSheet;
class GuiaTransportistaEmisionSheet;
class QStackedWidget;
struct GuiaRemitenteDependencias;

// How the issue shell is opened.
struct EmitirGuiaOpciones
{
    bool bloquearSelectorTipo = false;
    std::optional<AsyncResult<QJsonObject>> correccionDetalleRemoto;
    std::optional<qint64> correccionGuiaId;
    std::optional<QJsonObject> correccionInicial;
    bool emisionRapidaGrt = false;
    bool forzarEmisionGrt = false;
    std::optional<QString> tituloPersonalizado;
};

// The guide forms' collaborators, taken from the sheet scope.
GuiaRemitenteDependencias guiaRemitenteDependencias(const FacturacionSheetScopeBag &bag);

// The one sheet through which a dispatch guide is issued or corrected: the
// type chooser, the step counter and the bottom bar; each guide's form is
// made when its type is first chosen and kept (hidden) afterwards, so what
// was typed survives a type switch. It checks nothing and builds no body.
class EmitirGuiaSheet : public FacturacionEmisionSheetShell
{
    Q_OBJECT
public:
    EmitirGuiaSheet(const FacturacionSheetScopeBag &bag, EmitirGuiaTipo tipo, QJsonObject datos,
                    EmitirGuiaOpciones opciones = {}, QWidget *parent = nullptr);
    ~EmitirGuiaSheet() override;

    EmitirGuiaTipo tipo() const { return m_tipo; }
    int step() const { return m_step; }
    int stepCount() const;
    bool esCorreccion() const { return m_opciones.correccionGuiaId.has_value(); }
    bool selectorVisible() const { return !esCorreccion() && !m_opciones.bloquearSelectorTipo; }
    // The active form's sending mark.
    bool ocupado() const;
    QString titulo() const;
    QString accionLabel() const;

    // What the user does, for the bar, the chooser and tests alike.
    void cambiarTipo(EmitirGuiaTipo tipo);
    void siguiente();
    void anterior();
    QCoro::Task<void> enviar();

    GuiaRemitenteEmitirSheet *formRemitente() const { return m_remitente; }
    GuiaTransportistaEmisionSheet *formTransportista() const { return m_transportista; }
    QStackedWidget *formularios() const { return m_pila; }
    DualPillToggleButton *pillRemitente() const { return m_pillRemitente; }
    DualPillToggleButton *pillTransportista() const { return m_pillTransportista; }
    FacturacionEmitFilledButton *accionButton() const { return m_accion; }
    FacturacionEmisionWizardBottomNav *nav() const { return m_nav; }
    QWidget *avisoSunat() const { return m_avisoSunat; }

signals:
    // The guide was issued or corrected.
    void emitida();
    // "Cancelar" on the first step.
    void cancelada();

private:
    void asegurarForm(EmitirGuiaTipo tipo);
    void construirNav();
    void refrescar();
    void subirAlInicio();
    void avisarPaso();

    const FacturacionSheetScopeBag m_bag;
    const QJsonObject m_datos;
    const EmitirGuiaOpciones m_opciones;
    EmitirGuiaTipo m_tipo;
    int m_step = 0;
    int m_navSteps = 0;
    QStackedWidget *m_pila;
    GuiaRemitenteEmitirSheet *m_remitente = nullptr;
    GuiaTransportistaEmisionSheet *m_transportista = nullptr;
    QWidget *m_avisoSunat = nullptr;
    DualPillToggleButton *m_pillRemitente = nullptr;
    DualPillToggleButton *m_pillTransportista = nullptr;
    FacturacionEmisionWizardBottomNav *m_nav = nullptr;
    FacturacionEmitFilledButton *m_accion = nullptr;
};

// Opens the shell over the window of `context` on the root's sheet flow; the
// result is true when a guide was issued or corrected, none when the user left.
ModuleSheet<bool> *showEmitirGuiaSheet(QWidget *context, const FacturacionSheetScopeBag &bag, QJsonObject datos,
                                       EmitirGuiaTipo tipo, EmitirGuiaOpciones opciones = {},
                                       std::function<void(std::optional<bool>)> done = {});
