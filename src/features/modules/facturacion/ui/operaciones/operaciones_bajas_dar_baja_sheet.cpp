/*
 * Builds the sheet that voids one voucher and drives it from the motive to the closing result. The
 * send button, the Enter key and the retry button all lead to enviarOComprobar, which runs the
 * free coroutine crearYEsperar through runOperation and gets back a Creada: how the creation ended
 * and the texts to show. The busy, uncertain and result states reach the screen through refrescar,
 * so a change to one of them must be followed by it. An unknown end is stored for a later look,
 * while an issued one fills the result members, replaces the form and, after a pause, emits
 * terminado for showDarDeBajaComprobanteSheet to close with.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_dar_baja_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/time/clock.h"
#include "core/time/timers.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/operaciones/domain/operaciones_baja_reglas.h"
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_list_models.h"
#include "features/modules/facturacion/ui/operaciones/operaciones_comunicacion_detalle_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_emision_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kEtiquetaDarBaja = QStringLiteral("[OperacionesBajas]");

// The creation and its wait, as the result phase reads them; `fin` other
// than issued leaves the record empty and the routine's text in `mensaje`.
struct Creada
{
    IssueEnd fin = IssueEnd::issued;
    QString mensaje;
    // Unknown: kept for "Comprobar de nuevo".
    std::optional<IssueResult<OperacionBaja>> pendienteRa;
    std::optional<IssueResult<OperacionResumen>> pendienteRc;
    // Filled only once a record is known: `baja` for an RA or `resumen` for an RC, and the other
    // one stays empty.
    OperacionesDarBajaResultado registro;
    QString titulo;
    QString estado;
    QString detalle;
};

// The way back from the free coroutine to the sheet. `vivo` tells whether the sheet still exists,
// and the other two do nothing once it is gone, so they can be called after any wait.
struct Pasos
{
    std::function<bool()> vivo;
    std::function<void(const QString &)> progreso;
    std::function<void(const QString &)> onEstado;
};

// Copies the end and the message in either case, then answers true when there is no record to go
// on with. After a false answer the caller may dereference `r.record`.
template<typename Registro>
bool finSinRegistro(const IssueResult<Registro> &r, Creada &c)
{
    c.fin = r.end;
    c.mensaje = r.message;
    return !r.issued() || !r.record;
}

// Sends the RA (or voiding RC) once, or looks again for a lost one
// (`previoRa`/`previoRc`), and follows its state once it is known.
QCoro::Task<Creada> crearYEsperar(QPointer<QObject> dueno, Pasos pasos, OperacionesController *ctrl,
                                  OperacionesBajaComprobante fila, QString motivo, bool ra,
                                  std::optional<IssueResult<OperacionBaja>> previoRa,
                                  std::optional<IssueResult<OperacionResumen>> previoRc)
{
    Creada c;
    // Only the emit calls receive this callback; it holds its own copy of `pasos`, so it does not
    // depend on this frame's parameter.
    const auto comprobando = [pasos](const QString &texto) { pasos.progreso(texto); };
    if (ra) {
        // A stored answer selects the look-up in place of the emit call, so a retry does not ask
        // for the same communication to be created twice.
        QCoro::Task<IssueResult<OperacionBaja>> creando =
            previoRa ? ctrl->comprobarBajaRa(dueno.data(), *previoRa) : ctrl->emitirBajaRa(dueno.data(), fila, motivo, comprobando);
        const IssueResult<OperacionBaja> r = co_await std::move(creando);
        // The sheet can be destroyed while the request is in flight. The exception ends the flow
        // here, before any state is followed for a window that is gone.
        if (!pasos.vivo())
            throw CancelledException();
        // Only an unknown end keeps the answer, because only then is there something left to
        // settle. A refused or not issued one leaves the pending result empty, and the form can
        // send again.
        if (finSinRegistro(r, c)) {
            if (r.end == IssueEnd::unknown)
                c.pendienteRa = r;
            co_return c;
        }
        OperacionBaja baja = *r.record;
        // Without a positive id there is nothing to follow, and the record is used as the creation
        // returned it.
        if (baja.id && *baja.id > 0) {
            pasos.progreso(QStringLiteral("Confirmando estado SUNAT…"));
            QCoro::Task<std::optional<OperacionBaja>> esperando = ctrl->esperarEstadoFinalBaja(*baja.id, pasos.onEstado);
            const std::optional<OperacionBaja> final = co_await std::move(esperando);
            if (!pasos.vivo())
                throw CancelledException();
            // An empty answer from the wait keeps the created record, whose state may still be
            // undecided; the result phase has its own neutral wording for that.
            if (final)
                baja = *final;
        }
        // The title falls back in two steps: an identifier of only spaces gives way to
        // `descripcion`, and if that is empty too the title is plain "RA".
        c.titulo = baja.identifier.value_or(QString()).trimmed();
        if (c.titulo.isEmpty())
            c.titulo = baja.descripcion;
        if (c.titulo.isEmpty())
            c.titulo = QStringLiteral("RA");
        c.estado = baja.estado.trimmed();
        c.detalle = baja.sunatDescripcion.value_or(QString()).trimmed();
        c.registro.baja = baja;
    } else {
        // The RC branch takes the same steps over OperacionResumen: create or look, stop without a
        // record, follow the state, fill the texts. A change to the order or the checks of one
        // branch normally belongs in the other as well.
        QCoro::Task<IssueResult<OperacionResumen>> creando =
            previoRc ? ctrl->comprobarResumen(dueno.data(), *previoRc, true)
                     : ctrl->emitirRcAnulacion(dueno.data(), fila, motivo, comprobando);
        const IssueResult<OperacionResumen> r = co_await std::move(creando);
        if (!pasos.vivo())
            throw CancelledException();
        if (finSinRegistro(r, c)) {
            if (r.end == IssueEnd::unknown)
                c.pendienteRc = r;
            co_return c;
        }
        OperacionResumen resumen = *r.record;
        if (resumen.id && *resumen.id > 0) {
            pasos.progreso(QStringLiteral("Confirmando estado SUNAT…"));
            QCoro::Task<std::optional<OperacionResumen>> esperando =
                ctrl->esperarEstadoFinalResumen(*resumen.id, pasos.onEstado);
            const std::optional<OperacionResumen> final = co_await std::move(esperando);
            if (!pasos.vivo())
                throw CancelledException();
            if (final)
                resumen = *final;
        }
        c.titulo = resumen.tituloListado();
        if (c.titulo.isEmpty())
            c.titulo = QStringLiteral("RC");
        c.estado = resumen.estado.trimmed();
        c.detalle = resumen.sunatDescripcion.value_or(QString()).trimmed();
        c.registro.resumen = resumen;
    }
    // buildResultado leaves the state chip out for an empty state, so a record without one is
    // shown as "Enviado".
    if (c.estado.isEmpty())
        c.estado = QStringLiteral("Enviado");
    co_return c;
}

} // namespace

// The voucher is moved in and owned, while the controller is kept by reference and must outlive
// the sheet; `empresa` is only passed on to the send button. refrescar comes last because it uses
// the form's widgets, the footer and the send button, which must exist by then.
OperacionesBajasDarBajaSheet::OperacionesBajasDarBajaSheet(OperacionesBajaComprobante fila,
                                                           OperacionesController &controller, EmpresaRepository &empresa,
                                                           QWidget *parent)
    : QWidget(parent)
    , m_fila(std::move(fila))
    , m_ctrl(controller)
    , m_progreso(QStringLiteral("Enviando a SUNAT…"))
{
    setObjectName(QStringLiteral("OperacionesBajasDarBajaSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_shell = new FacturacionEmisionSheetShell(QStringLiteral("Dar de baja"), this);
    layout->addWidget(m_shell);
    // openSheet is given this class's own busyChanged, so the shell's signal has to be passed on
    // for the surrounding sheet to hear it.
    connect(m_shell, &FacturacionEmisionSheetShell::busyChanged, this, &OperacionesBajasDarBajaSheet::busyChanged);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Besides the widget it returns, this call sets m_motivo, m_error, m_aviso and m_comprobar.
    // The form must stay a direct child of `body`, because buildResultado finds the layout for the
    // result through the form's parent.
    m_formulario = buildFormulario();
    bodyLayout->addWidget(m_formulario);
    bodyLayout->addStretch();
    m_shell->setBody(body);

    m_enviar = new FacturacionEmitFilledButton(empresa, QStringLiteral("Dar de baja y enviar a SUNAT"));
    m_enviar->setIconName(QStringLiteral("send_outlined"));
    m_enviar->setAction([this] { startDetached(crearYContinuar(), kEtiquetaDarBaja); });
    m_footer = sheetFooterCancelPrimaryRow([this] { emit cancelado(); }, m_enviar);
    // The helper returns the footer as one widget, so the cancel button is picked out by its text.
    // If that label stopped containing "Cancelar", m_cancelar would stay null.
    for (QPushButton *b : m_footer->findChildren<QPushButton *>())
        if (b != m_enviar && b->text().contains(QStringLiteral("Cancelar")))
            m_cancelar = b;
    m_shell->setBottomBar(m_footer);
    refrescar();
}

// Every channel other than `ra` is treated as an RC, both in the wording and in the choice of
// request.
bool OperacionesBajasDarBajaSheet::esRa() const
{
    return m_fila.canal == OperacionesBajaCanal::ra;
}

QWidget *OperacionesBajasDarBajaSheet::buildFormulario()
{
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const SunatDocumento &d = m_fila.documento;
    auto *cabecera = new QHBoxLayout;
    cabecera->setSpacing(12);
    cabecera->addWidget(bajaDocTipoAvatar(form, d.tipoDocumento), 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(operacionesEtiqueta(d.numeroCompleto, [](const QWidget *w) { return KorvanTheme::cardTitleStyle(w).withSize(15); },
                               form));
    const QString cliente = d.cliente.displayNameTabla();
    // The line joins document type, channel and customer. Without a document type it starts with a
    // dash, as in "— · RC · " followed by the customer.
    auto *meta = operacionesEtiqueta((d.tipoDocumento ? d.tipoDocumento->etiqueta() : QStringLiteral("—")) + QStringLiteral(" · ")
                              + (esRa() ? QStringLiteral("RA") : QStringLiteral("RC")) + QStringLiteral(" · ") + cliente,
                          [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); }, form);
    meta->setObjectName(QStringLiteral("OperacionesBajasDarBajaMeta"));
    // Limits the line to two rows of text plus 2 px, so a line spacing of 16 gives 34 px. The font
    // is measured here, once, when the form is built.
    meta->setMaximumHeight(meta->fontMetrics().lineSpacing() * 2 + 2);
    textos->addWidget(meta);
    cabecera->addLayout(textos, 1);
    layout->addLayout(cabecera);

    m_motivo = new QLineEdit;
    m_motivo->setObjectName(QStringLiteral("OperacionesBajasMotivo"));
    // The keyboard's done action sends, as the button does.
    connect(m_motivo, &QLineEdit::returnPressed, this, [this] {
        // Enter does not pass through the send button, so its disabled state does not help here.
        // The uncertain and result cases are stopped inside crearYContinuar.
        if (!m_ocupado)
            startDetached(crearYContinuar(), kEtiquetaDarBaja);
    });
    layout->addWidget(moduleMasterSheetInputDecoration(m_motivo, QStringLiteral("Motivo de baja")));

    m_error = operacionesEtiqueta(QString(), [](const QWidget *w) {
        return KorvanTheme::cardMetaStyle(w).withColor(KorvanTheme::of(w).scheme.error);
    }, form);
    m_error->setObjectName(QStringLiteral("OperacionesBajasDarBajaError"));
    layout->addWidget(m_error);
    m_aviso = operacionesEtiqueta(QString(), [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); }, form);
    m_aviso->setObjectName(QStringLiteral("OperacionesBajasDarBajaAviso"));
    layout->addWidget(m_aviso);
    m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), form);
    m_comprobar->setObjectName(QStringLiteral("OperacionesBajasDarBajaComprobar"));
    connect(m_comprobar, &QPushButton::clicked, this, [this] { startDetached(comprobarDeNuevo(), kEtiquetaDarBaja); });
    layout->addWidget(m_comprobar, 0, Qt::AlignLeft);
    return form;
}

// An empty progress text keeps the previous one, so lowering the busy mark does not blank it.
// While a send runs, the progress callbacks call this again with `true` just to change the text.
void OperacionesBajasDarBajaSheet::setOcupado(bool ocupado, const QString &progreso)
{
    m_ocupado = ocupado;
    if (!progreso.isEmpty())
        m_progreso = progreso;
    refrescar();
}

// Derives what is visible and enabled from m_ocupado, m_incierto, m_errorTexto and the result
// title. It changes none of them, so it can be called as often as needed once the widgets exist.
void OperacionesBajasDarBajaSheet::refrescar()
{
    const bool resultado = enResultado();
    m_shell->titleView()->setText(resultado ? QStringLiteral("Resultado de baja") : QStringLiteral("Dar de baja"));
    m_shell->setBusy(m_ocupado, m_progreso);
    m_formulario->setVisible(!resultado);
    m_motivo->setEnabled(!m_ocupado);
    m_error->setText(m_errorTexto.value_or(QString()));
    m_error->setVisible(m_errorTexto.has_value());
    // Hiding the footer takes away both Cancel and send during a request and once the result is
    // shown.
    m_footer->setVisible(!m_ocupado && !resultado);
    // Sending again waits until the voids data say whether the last one arrived.
    m_enviar->setEnabled(!m_incierto);
    m_aviso->setVisible(m_incierto);
    // The retry needs an uncertain end and must disappear while its own look is running.
    m_comprobar->setVisible(m_incierto && !m_ocupado);
}

// Checks the motive and the voucher locally before anything is sent. Errors are joined one per
// line and shown both as a warning and in the form's error label.
QCoro::Task<void> OperacionesBajasDarBajaSheet::crearYContinuar()
{
    const QString motivo = m_motivo->text().trimmed();
    // The rules work on a selection of vouchers, so the sheet passes a list holding its only one.
    QList<OperacionesBajaComprobante> seleccion;
    seleccion.append(m_fila);
    const QStringList errores = OperacionesBajaReglas::preflightDarDeBaja(motivo, seleccion, appClock().nowUtc());
    if (!errores.isEmpty()) {
        const QString texto = errores.join(QLatin1Char('\n'));
        MirethFeedback::warning(texto);
        m_errorTexto = texto;
        refrescar();
        co_return;
    }
    // The method is public and also reached with Enter, so it cannot rely on the button being
    // disabled. An uncertain end must go through comprobarDeNuevo instead of a second send.
    if (m_ocupado || m_incierto || enResultado())
        co_return;
    QCoro::Task<void> enviando = enviarOComprobar(false);
    co_await std::move(enviando);
}

// Runs only after an unknown end. It skips the preflight because it looks for a communication
// already sent and does not create one.
QCoro::Task<void> OperacionesBajasDarBajaSheet::comprobarDeNuevo()
{
    if (m_ocupado || !m_incierto || enResultado())
        co_return;
    QCoro::Task<void> mirando = enviarOComprobar(true);
    co_await std::move(mirando);
}

// Runs a send or a look through runOperation and applies the outcome to the sheet. What the work
// needs is copied into locals first, and after each wait `alive` is tested before a member is
// touched.
QCoro::Task<void> OperacionesBajasDarBajaSheet::enviarOComprobar(bool comprobar)
{
    const QString motivo = m_motivo->text().trimmed();
    m_errorTexto.reset();
    const AliveGuard alive(this);
    OperationOptions opciones;
    opciones.busy = [this](bool b) { setOcupado(b, b ? QStringLiteral("Enviando a SUNAT…") : QString()); };
    opciones.words = &OperacionesController::textoUsuario;
    opciones.showFailure = [this](const QString &texto) {
        m_errorTexto = texto;
        MirethFeedback::error(texto);
    };
    const QPointer<OperacionesBajasDarBajaSheet> self(this);
    Pasos pasos;
    pasos.vivo = [self] { return !self.isNull(); };
    pasos.progreso = [self](const QString &texto) {
        if (self)
            self->setOcupado(true, texto);
    };
    // Only states in transit are shown as progress; a final one is left to the result view.
    pasos.onEstado = [self](const QString &estado) {
        if (self && estadoSunatEsEnTransito(estado))
            self->setOcupado(true, QStringLiteral("Estado SUNAT: ") + estado + QStringLiteral("…"));
    };
    OperacionesController *ctrl = &m_ctrl;
    const OperacionesBajaComprobante fila = m_fila;
    const bool ra = esRa();
    // A new send passes no earlier answer, which is what makes crearYEsperar emit. A look passes
    // the stored one, which exists only for the sheet's own channel.
    const std::optional<IssueResult<OperacionBaja>> previoRa = comprobar ? m_pendienteRa : std::nullopt;
    const std::optional<IssueResult<OperacionResumen>> previoRc = comprobar ? m_pendienteRc : std::nullopt;
    const QPointer<QObject> dueno(this);
    // The work captures copies and a QPointer, not `this`, and crearYEsperar takes its parameters
    // by value, so its frame keeps its own. `ctrl` is a plain pointer, so the controller must
    // outlive the work.
    std::function<QCoro::Task<Creada>()> trabajo = [dueno, pasos, ctrl, fila, motivo, ra, previoRa, previoRc]() {
        return crearYEsperar(dueno, pasos, ctrl, fila, motivo, ra, previoRa, previoRc);
    };
    QCoro::Task<OperationOutcome<Creada>> operando = runOperation<Creada>(alive, opciones, trabajo);
    const OperationOutcome<Creada> fin = co_await std::move(operando);
    if (!alive)
        co_return;
    // An operation that did not finish leaves m_incierto and the pending answers as they were, so
    // a look that failed can be tried again.
    if (!fin.done()) {
        refrescar();
        co_return;
    }
    const Creada &c = *fin.value;
    // These are rewritten after each finished run, so a look that settles the matter clears the
    // uncertainty and refrescar turns the send button on again.
    m_incierto = c.fin == IssueEnd::unknown;
    m_pendienteRa = c.pendienteRa;
    m_pendienteRc = c.pendienteRc;
    m_aviso->setText(m_incierto ? c.mensaje : QString());
    // Refused and not issued put their text in the error label. An unknown end uses m_aviso
    // instead, next to the retry button.
    if (c.fin == IssueEnd::refused) {
        m_errorTexto = c.mensaje;
        MirethFeedback::error(c.mensaje);
    } else if (c.fin == IssueEnd::notIssued) {
        m_errorTexto = c.mensaje;
        MirethFeedback::warning(c.mensaje);
    } else if (c.fin == IssueEnd::unknown) {
        MirethFeedback::warning(c.mensaje);
    }
    if (c.fin != IssueEnd::issued) {
        refrescar();
        co_return;
    }
    m_resultado = c.registro;
    // enResultado reads this optional, so from here on the sheet counts as finished and accepts no
    // further send or look.
    m_resultadoTitulo = c.titulo;
    m_resultadoEstado = c.estado;
    m_resultadoDetalle = c.detalle;
    const bool rechazado = operacionSunatRechazada(c.estado);
    const bool aceptado = operacionSunatAceptada(c.estado);
    // Rejection is tested first and prefers SUNAT's own text. A state that is neither rejected nor
    // accepted still counts as registered and points the user to Comunicaciones.
    if (rechazado)
        MirethFeedback::error(!c.detalle.isEmpty() ? c.detalle
                              : ra             ? QStringLiteral("Comunicación de baja rechazada por SUNAT")
                                               : QStringLiteral("Resumen de anulación rechazado por SUNAT"));
    else if (aceptado)
        MirethFeedback::success((ra ? QStringLiteral("Baja aceptada por SUNAT: ") : QStringLiteral("Anulación aceptada por SUNAT: "))
                                + c.titulo);
    else
        MirethFeedback::success((ra ? QStringLiteral("Baja registrada: ") : QStringLiteral("Anulación registrada: ")) + c.titulo
                                + QStringLiteral(". Revisá el estado en Comunicaciones."));
    buildResultado();
    refrescar();
    // Detached, so the lists reload during the pause and do not delay the closing.
    startDetached(m_ctrl.refreshBajas(true, true), kEtiquetaDarBaja);
    // The result stays readable for kCierre, 2200 ms. The sheet may go away in that time, hence
    // the check before the signal.
    QCoro::Task<void> pausa = appTimers().sleepWhileAlive(this, kCierre);
    co_await std::move(pausa);
    if (!alive)
        co_return;
    // The receiver closes the sheet on this signal, so it stays the last statement.
    emit terminado(m_resultado);
}

// Builds the result section from the m_resultado members. The title must already be set, since it
// is dereferenced here, and an earlier view is deleted first.
void OperacionesBajasDarBajaSheet::buildResultado()
{
    delete m_resultadoView;
    const QString s = m_resultadoEstado.trimmed();
    const bool rechazado = operacionSunatRechazada(s);
    const bool aceptado = operacionSunatAceptada(s);
    const QString k = esRa() ? QStringLiteral("baja (RA)") : QStringLiteral("anulación (RC)");

    auto *contenido = new QWidget;
    auto *layout = new QVBoxLayout(contenido);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *fila = new QHBoxLayout;
    auto *titulo = operacionesEtiqueta(*m_resultadoTitulo, [](const QWidget *w) {
        return KorvanTheme::cardTitleStyle(w).withWeight(700).withColor(KorvanTheme::of(w).scheme.primary);
    }, contenido);
    titulo->setObjectName(QStringLiteral("OperacionesBajasResultadoTitulo"));
    fila->addWidget(titulo, 1);
    if (!s.isEmpty())
        fila->addWidget(new FacturacionSunatEstadoActual(s, false, false, true, contenido));
    layout->addLayout(fila);
    QString mensaje;
    if (rechazado)
        mensaje = !m_resultadoDetalle.isEmpty() ? m_resultadoDetalle
                                                : QStringLiteral("SUNAT rechazó la ") + k + QStringLiteral(". Revisá el detalle en Comunicaciones.");
    else if (aceptado)
        mensaje = QStringLiteral("SUNAT aceptó la ") + k + QStringLiteral(".");
    else
        mensaje = QStringLiteral("Registrada. SUNAT aún confirma el estado; revisá Comunicaciones.");
    auto *mensajeLabel = operacionesEtiqueta(mensaje, [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); }, contenido);
    mensajeLabel->setObjectName(QStringLiteral("OperacionesBajasResultadoMensaje"));
    layout->addWidget(mensajeLabel);
    // For a rejection the detail is already the main message, so it is added as a second line only
    // in the other cases.
    if (!rechazado && !m_resultadoDetalle.isEmpty())
        layout->addWidget(operacionesEtiqueta(m_resultadoDetalle, [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); }, contenido));
    auto *cerrando = operacionesEtiqueta(QStringLiteral("Cerrando…"), [](const QWidget *w) { return KorvanTheme::cardMetaStyle(w); },
                              contenido);
    cerrando->setAlignment(Qt::AlignCenter);
    layout->addWidget(cerrando);

    const QString tituloSeccion = rechazado ? QStringLiteral("Comunicación rechazada")
                                  : aceptado ? QStringLiteral("Comunicación aceptada")
                                             : QStringLiteral("Comunicación registrada");
    m_resultadoView = FinanzasSheetTheme::groupedSection(
        this, contenido, rechazado ? QStringLiteral("cancel_outlined") : QStringLiteral("check_circle_outlined"),
        tituloSeccion);
    m_resultadoView->setObjectName(QStringLiteral("OperacionesBajasResultado"));
    m_resultadoView->setProperty("titulo", tituloSeccion);
    // The result joins the form's layout and refrescar hides the form. The form must not be
    // deleted, because refrescar keeps using its labels and its field.
    m_formulario->parentWidget()->layout()->addWidget(m_resultadoView);
}

// Waits until the sheet closes. The controller and the repository are held by plain pointer in the
// meantime, so both must live at least that long.
QCoro::Task<std::optional<OperacionesDarBajaResultado>> showDarDeBajaComprobanteSheet(
    QWidget *context, OperacionesBajaComprobante fila, OperacionesController &controller, EmpresaRepository &empresa)
{
    if (!context)
        co_return std::nullopt;
    OperacionesController *ctrl = &controller;
    EmpresaRepository *emp = &empresa;
    const auto hacer = [fila, ctrl, emp](ModuleSheet<OperacionesDarBajaResultado> &sheet) {
        auto *vista = new OperacionesBajasDarBajaSheet(fila, *ctrl, *emp);
        ModuleSheet<OperacionesDarBajaResultado> *s = &sheet;
        // Two ways out are connected: terminado closes with the record, while cancelado rejects
        // the sheet and leaves the caller without one.
        QObject::connect(vista, &OperacionesBajasDarBajaSheet::terminado, s,
                         [s](const OperacionesDarBajaResultado &r) { s->closeWith(r); });
        QObject::connect(vista, &OperacionesBajasDarBajaSheet::cancelado, s, [s] { s->reject(); });
        return vista;
    };
    QCoro::Task<std::optional<OperacionesDarBajaResultado>> abierta =
        openSheet<OperacionesDarBajaResultado, &OperacionesBajasDarBajaSheet::busyChanged>(
            context, FacturacionEmisionSheetShell::flowOptions({0.40, 0.55, 0.32}), hacer);
    co_return co_await std::move(abierta);
}
