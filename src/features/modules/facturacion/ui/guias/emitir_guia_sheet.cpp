/*
 * Runs the sender's and the carrier's guide forms as one step-by-step sheet with a shared header
 * and bottom bar. Each form is created the first time its kind is shown and then kept, so
 * switching kinds does not discard what was typed. The kind and the step are the shared state:
 * whoever changes them passes the step to the forms with avisarPaso and then calls refrescar,
 * which derives title, buttons and visible form from them. The forms signal back when their load
 * or sending state changes, and when they finish, which closes the sheet with true.
 */
#include "features/modules/facturacion/ui/guias/emitir_guia_sheet.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/facturacion/guias/domain/grt_caso_flujo.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"
#include "features/modules/facturacion/guias/domain/guia_lineas_bienes.h"
#include "features/modules/facturacion/guias/forms/guia_remitente_emitir_state.h"
#include "features/modules/facturacion/ui/guias/guia_estado_aviso_banner.h"
#include "features/modules/facturacion/ui/guias/guia_logistica_section.h"
#include "features/modules/facturacion/ui/guias/guia_remitente_emitir_sheet.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_emision_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/dual_pill_toggle.h"
#include "widgets/sheet_step_footer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The sender's form has steps 0 to 2. The carrier's form reports its own count, see stepCount.
const int kPasosGuia = 3;

} // namespace

// Gathers what both forms need from the bag. The result holds references and raw pointers and owns
// none of the controllers or repositories, so these must outlive the form that receives it.
GuiaRemitenteDependencias guiaRemitenteDependencias(const FacturacionSheetScopeBag &bag)
{
    GuiaRemitenteDependencias deps{bag.empresaRepository, bag.guiasController};
    deps.ubigeos = &bag.ubigeosApi;
    deps.clientes = &bag.clientesController;
    deps.conductores = &bag.conductoresController;
    deps.vehiculos = &bag.vehiculosController;
    deps.ejecutoras = &bag.ejecutorasController;
    // Plain pointers are taken out for the lambdas to capture by value. Capturing `bag` by
    // reference would leave them dangling, since they run long after this call has returned.
    EjecutorasController *ejecutoras = &bag.ejecutorasController;
    VehiculosController *vehiculos = &bag.vehiculosController;
    ConductoresController *conductores = &bag.conductoresController;
    deps.refrescarCatalogosLogistica = [ejecutoras, vehiculos, conductores] {
        return refreshGuiaLogisticaCatalogos(*ejecutoras, *vehiculos, *conductores);
    };
    ServiciosRepository *servicios = &bag.serviciosRepository;
    deps.servicios = servicios;
    deps.serviciosController = &bag.serviciosController;
    deps.descripcionesCarga = [servicios] { return servicios->listDescripcionesCargaCatalogo(GuiaLineasBienes::limiteCatalogo); };
    ClientesRepository *clientesRepo = &bag.clientesRepository;
    ConductoresRepository *conductoresRepo = &bag.conductoresRepository;
    ClientesController *clientes = &bag.clientesController;
    deps.partes.ruc = [clientesRepo](QString ruc) { return clientesRepo->lookupByRuc(std::move(ruc)); };
    deps.partes.dni = [conductoresRepo](QString dni) { return conductoresRepo->lookupByDni(std::move(dni)); };
    VehiculosRepository *vehiculosRepo = &bag.vehiculosRepository;
    deps.vehiculosRepo = vehiculosRepo;
    deps.conductoresRepo = conductoresRepo;
    deps.partes.mtc = [vehiculosRepo](QString ruc) { return vehiculosRepo->lookupMtcPorRuc(std::move(ruc)); };
    // Looks only through the clients the controller holds at the moment of the call. An inactive
    // client gives none, just as an unknown id does.
    deps.partes.clienteActivo = [clientes](qint64 id) -> std::optional<Cliente> {
        for (const Cliente &c : clientes->items())
            if (c.idCliente == id && c.esActivo)
                return c;
        return std::nullopt;
    };
    return deps;
}

EmitirGuiaSheet::EmitirGuiaSheet(const FacturacionSheetScopeBag &bag, EmitirGuiaTipo tipo, QJsonObject datos,
                                 EmitirGuiaOpciones opciones, QWidget *parent)
    : FacturacionEmisionSheetShell(QString(), parent)
    , m_bag(bag)
    , m_datos(std::move(datos))
    , m_opciones(std::move(opciones))
    , m_tipo(tipo)
    , m_pila(new QStackedWidget)
{
    setObjectName(QStringLiteral("emitirGuiaSheet"));
    // When correcting, the row being corrected decides the kind and overrides the `tipo` argument.
    // This comes before the pills and the form are built, because both start from m_tipo.
    if (esCorreccion() && m_opciones.correccionInicial)
        m_tipo = emitirGuiaTipoDesdeGuiaEmitida(*m_opciones.correccionInicial);

    if (esCorreccion() && m_opciones.correccionInicial) {
        const QJsonObject &fila = *m_opciones.correccionInicial;
        // Tested before the general rejection: a carrier's guide that was not needed gets an
        // informative blue notice instead of the rejection banner. A row matching neither adds no
        // banner.
        if (guiaSunatRechazoGrtNoNecesaria(fila)) {
            m_avisoSunat = new GuiaEstadoAvisoBanner(
                QStringLiteral("No hace falta guía transportista"),
                QStringLiteral("La guía remitente ya sustenta el traslado con vehículo y conductor. Confirmá el "
                               "expediente con la GRR. Los datos quedan cargados abajo por si necesitás revisar o "
                               "corregir algo."),
                QStringLiteral("verified_outlined"), QColor::fromRgba(0xFF0EA5E9), false);
        } else if (const std::optional<QString> rechazo = guiaSunatDetalleRechazo(fila)) {
            m_avisoSunat = GuiaEstadoAvisoBanner::rechazoSunat(*rechazo);
        }
        if (m_avisoSunat)
            addHeaderExtra(m_avisoSunat);
    }
    // Both pills are created together or not at all, so refrescar tests just one of them before
    // using both.
    if (selectorVisible()) {
        m_pillRemitente = new DualPillToggleButton(QColor::fromRgba(0xFF10B981), QStringLiteral("local_shipping_outlined"),
                                                   QStringLiteral("GR Remitente"),
                                                   [this] { cambiarTipo(EmitirGuiaTipo::remitente); },
                                                   m_tipo == EmitirGuiaTipo::remitente);
        m_pillTransportista = new DualPillToggleButton(
            QColor::fromRgba(0xFF0EA5E9), QStringLiteral("airport_shuttle_outlined"), QStringLiteral("GRT Transportista"),
            [this] { cambiarTipo(EmitirGuiaTipo::transportista); }, m_tipo == EmitirGuiaTipo::transportista);
        addHeaderExtra(new DualPillToggleShell(m_pillRemitente, m_pillTransportista));
    }

    auto *cuerpo = new QWidget;
    auto *col = new QVBoxLayout(cuerpo);
    col->setContentsMargins(24, 8, 24, 16);
    col->setSpacing(0);
    col->addWidget(m_pila);
    col->addStretch(1);
    setBody(cuerpo);

    // The order matters: the step count may come from the carrier's form, so the form must exist
    // before the bar is built, and refrescar uses the bar's widgets without testing them.
    asegurarForm(m_tipo);
    construirNav();
    refrescar();
}

EmitirGuiaSheet::~EmitirGuiaSheet() = default;

// Creates the form of `tipo` unless it already exists, so repeated calls are harmless. A new form
// starts at the current m_step; callers that want another step set it first. Both kinds receive
// the same correction data.
void EmitirGuiaSheet::asegurarForm(EmitirGuiaTipo tipo)
{
    if (tipo == EmitirGuiaTipo::remitente && !m_remitente) {
        GuiaCorreccionEntrada correccion;
        correccion.guiaId = m_opciones.correccionGuiaId;
        correccion.inicial = m_opciones.correccionInicial;
        correccion.detalleRemoto = m_opciones.correccionDetalleRemoto;
        m_remitente = new GuiaRemitenteEmitirSheet(guiaRemitenteDependencias(m_bag), std::move(correccion), m_step);
        // A change inside the form may alter the busy state, the blocking or the step count, so
        // the whole sheet is recomputed.
        connect(m_remitente, &GuiaRemitenteEmitirSheet::cambioCargaOEnvio, this, &EmitirGuiaSheet::refrescar);
        connect(m_remitente, &GuiaRemitenteEmitirSheet::terminada, this, &EmitirGuiaSheet::emitida);
        m_pila->addWidget(m_remitente);
    }
    if (tipo == EmitirGuiaTipo::transportista && !m_transportista) {
        GuiaCorreccionEntrada correccion;
        correccion.guiaId = m_opciones.correccionGuiaId;
        correccion.inicial = m_opciones.correccionInicial;
        correccion.detalleRemoto = m_opciones.correccionDetalleRemoto;
        GuiaTransportistaOpciones opciones;
        opciones.emisionRapida = m_opciones.emisionRapidaGrt;
        opciones.forzarEmisionGrt = m_opciones.forzarEmisionGrt;
        m_transportista = new GuiaTransportistaEmisionSheet(guiaRemitenteDependencias(m_bag), m_datos,
                                                            std::move(correccion), opciones, m_step);
        connect(m_transportista, &GuiaTransportistaEmisionSheet::cambioCargaOEnvio, this, &EmitirGuiaSheet::refrescar);
        connect(m_transportista, &GuiaTransportistaEmisionSheet::terminada, this, &EmitirGuiaSheet::emitida);
        m_pila->addWidget(m_transportista);
    }
}

int EmitirGuiaSheet::stepCount() const
{
    // The carrier's form decides its own count from its mode.
    if (m_tipo == EmitirGuiaTipo::transportista && m_transportista)
        return m_transportista->wizardStepCount();
    // Also the answer for the carrier while its form has not been created.
    return kPasosGuia;
}

// Only the shown form is asked. That suffices for the sheet's own controls because cambiarTipo
// refuses to switch while a form is sending.
bool EmitirGuiaSheet::ocupado() const
{
    if (m_tipo == EmitirGuiaTipo::remitente)
        return m_remitente && m_remitente->enviando();
    return m_transportista && m_transportista->enviando();
}

QString EmitirGuiaSheet::titulo() const
{
    // A custom title of only blanks is ignored and the standard titles apply.
    const QString propio = m_opciones.tituloPersonalizado.value_or(QString()).trimmed();
    if (!propio.isEmpty())
        return propio;
    if (!esCorreccion())
        return QStringLiteral("Nueva guía");
    if (!m_opciones.correccionInicial)
        return QStringLiteral("Corregir guía");
    // Read from the row rather than from m_tipo, so the title keeps naming the guide being
    // corrected.
    return guiaEmitidaEsTransportista(*m_opciones.correccionInicial) ? QStringLiteral("Corregir guía transportista")
                                                                       : QStringLiteral("Corregir guía remitente");
}

// The first match wins. A correction has one label at every step, and so does the sender's guide.
// The carrier's shows "Siguiente" before its last step: with three steps, at 0 and 1 but not at 2.
QString EmitirGuiaSheet::accionLabel() const
{
    if (esCorreccion())
        return QStringLiteral("Corregir y reenviar");
    if (m_tipo == EmitirGuiaTipo::remitente)
        return QStringLiteral("Crear guía");
    if (m_step < stepCount() - 1)
        return QStringLiteral("Siguiente");
    if (m_opciones.emisionRapidaGrt)
        return QStringLiteral("Emitir guía");
    // The case is evaluated from the data the sheet was opened with, not from what the carrier's
    // form holds now.
    return GrtCasoEvaluacion::evaluar(m_datos).flujo() == GrtCasoFlujo::grrSustituta ? QStringLiteral("Confirmar")
                                                                                      : QStringLiteral("Emitir guía");
}

// Builds the bar anew, because the number of steps is fixed when it is constructed. m_accion and
// m_nav point to new widgets afterwards, so do not keep older copies of these pointers across a
// refresh.
void EmitirGuiaSheet::construirNav()
{
    m_navSteps = stepCount();
    m_accion = new FacturacionEmitFilledButton(m_bag.empresaRepository, accionLabel());
    m_accion->setIconName(esCorreccion() ? QStringLiteral("edit_outlined") : QStringLiteral("add_circle_outline"));
    m_nav = new FacturacionEmisionWizardBottomNav(m_navSteps, m_accion, [this] { anterior(); }, [this] { siguiente(); });
    setBottomBar(m_nav);
}

// Brings every derived widget in line with m_tipo, m_step and the forms' state. It can be called
// repeatedly, and must be after any of these change.
void EmitirGuiaSheet::refrescar()
{
    // The carrier's count can change with its mode. The rebuild comes first because the lines
    // below write to the new button and bar.
    if (m_navSteps != stepCount())
        construirNav();
    // If the count drops from 3 to 2 while m_step is 2, the step becomes 1 and the forms are told.
    // std::clamp needs a lower bound no greater than the upper one, so stepCount must never be
    // below 1.
    const int paso = std::clamp(m_step, 0, stepCount() - 1);
    if (paso != m_step) {
        // Stored before the forms are told, so a refresh triggered by their reaction would already
        // find a valid step.
        m_step = paso;
        avisarPaso();
    }
    const bool busy = ocupado();
    titleView()->setText(titulo());
    setBusy(busy);
    if (m_pillRemitente) {
        m_pillRemitente->setSelected(m_tipo == EmitirGuiaTipo::remitente);
        m_pillTransportista->setSelected(m_tipo == EmitirGuiaTipo::transportista);
        m_pillRemitente->setEnabled(!busy);
        m_pillTransportista->setEnabled(!busy);
    }
    if (m_remitente)
        m_remitente->setVisible(m_tipo == EmitirGuiaTipo::remitente);
    if (m_transportista)
        m_transportista->setVisible(m_tipo == EmitirGuiaTipo::transportista);
    // The casts give both branches one common type, as the two form classes are different pointer
    // types. The form of m_tipo exists by now, since asegurarForm runs before any refresh that
    // shows it.
    m_pila->setCurrentWidget(m_tipo == EmitirGuiaTipo::remitente ? static_cast<QWidget *>(m_remitente)
                                                                 : static_cast<QWidget *>(m_transportista));
    const bool bloqueado = m_tipo == EmitirGuiaTipo::remitente ? m_remitente && m_remitente->envioBloqueado()
                                                               : m_transportista && m_transportista->envioBloqueado();
    m_accion->setLabel(accionLabel());
    m_accion->setBusy(busy);
    // An empty function leaves the button without an action while sending or when the form blocks
    // it. Otherwise the task is started detached, because a button callback cannot await it.
    m_accion->setAction(busy || bloqueado ? std::function<void()>()
                                          : std::function<void()>([this] { startDetached(enviar(), QStringLiteral("guia.emitir")); }));
    m_nav->setInputs({.current = m_step, .busy = busy, .showStepIndicator = true});
}

// Tells both forms, the hidden one included, so that they agree on the step. The carrier's is
// skipped when it already stands there, as it does right after being created with m_step.
void EmitirGuiaSheet::avisarPaso()
{
    if (m_remitente)
        m_remitente->setStep(m_step);
    if (m_transportista && m_transportista->step() != m_step)
        m_transportista->setStep(m_step);
}

void EmitirGuiaSheet::subirAlInicio()
{
    if (QScrollArea *area = scrollArea())
        area->verticalScrollBar()->setValue(0);
}

void EmitirGuiaSheet::cambiarTipo(EmitirGuiaTipo tipo)
{
    // Tapping the pill already selected does nothing; without this test it would throw the user
    // back to the first step.
    if (m_opciones.bloquearSelectorTipo || tipo == m_tipo || ocupado())
        return;
    m_tipo = tipo;
    // Reset before asegurarForm, which hands m_step to a new form. A form created earlier is
    // brought back to step 0 by avisarPaso and keeps its contents.
    m_step = 0;
    asegurarForm(tipo);
    avisarPaso();
    refrescar();
    subirAlInicio();
}

void EmitirGuiaSheet::siguiente()
{
    if (ocupado())
        return;
    std::optional<QString> error;
    // Only the shown form validates, and only the current step. An error is toasted and the step
    // stays.
    if (m_tipo == EmitirGuiaTipo::remitente && m_remitente)
        error = m_remitente->validateWizardStep(m_step);
    if (m_tipo == EmitirGuiaTipo::transportista && m_transportista)
        error = m_transportista->validateWizardStep(m_step);
    if (error) {
        MirethFeedback::warning(*error);
        return;
    }
    // The last step is validated but there is nowhere to go: with three steps, 2 >= 2 returns
    // here. Sending belongs to the action button.
    if (m_step >= stepCount() - 1)
        return;
    subirAlInicio();
    ++m_step;
    avisarPaso();
    refrescar();
}

// Going back never validates, so an incomplete step can be left. From step 0 it cancels the sheet
// instead.
void EmitirGuiaSheet::anterior()
{
    if (ocupado())
        return;
    if (m_step == 0) {
        emit cancelada();
        return;
    }
    subirAlInicio();
    --m_step;
    avisarPaso();
    refrescar();
}

// Hands over to the shown form's own submit. Success is not read from this task: the form emits
// terminada, which is forwarded as emitida.
QCoro::Task<void> EmitirGuiaSheet::enviar()
{
    if (m_tipo == EmitirGuiaTipo::remitente && m_remitente) {
        QCoro::Task<void> enviando = m_remitente->submit();
        co_await std::move(enviando);
    }
    if (m_tipo == EmitirGuiaTipo::transportista && m_transportista) {
        QCoro::Task<void> enviando = m_transportista->submit();
        co_await std::move(enviando);
    }
}

ModuleSheet<bool> *showEmitirGuiaSheet(QWidget *context, const FacturacionSheetScopeBag &bag, QJsonObject datos,
                                       EmitirGuiaTipo tipo, EmitirGuiaOpciones opciones,
                                       std::function<void(std::optional<bool>)> done)
{
    ModuleSheet<bool> *sheet = openFacturacionEmisionSheet<bool>(
        context,
        [&](ModuleSheet<bool> &s) {
            // `datos` and `opciones` are moved out here, so this factory can serve only one call.
            auto *content = new EmitirGuiaSheet(bag, tipo, std::move(datos), std::move(opciones));
            // The sheet is the connection's context, so the connection ends with it. The
            // init-capture stores its address because `s` is a parameter that ends with this
            // lambda.
            QObject::connect(content, &EmitirGuiaSheet::emitida, &s, [sheet = &s] { sheet->closeWith(true); });
            QObject::connect(content, &EmitirGuiaSheet::cancelada, &s, [sheet = &s] { sheet->reject(); });
            return content;
        },
        std::move(done));
    // The forms keep pointers and references to the bag's objects, hence the sheet is tied to the
    // bag before it is returned.
    closeFacturacionSheetWithScope(sheet, bag);
    return sheet;
}
