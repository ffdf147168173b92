/*
 * Turns form data into documents issued by the service: virtualRemitente, virtualTransportista and
 * virtualTicketPeso check the form and then run a request inside runOperation, which carries the
 * busy mark and the failure text. The request makes sure the service exists, asks for the
 * document, and passes the IssueResult to tomarGuiaVirtual or tomarTicketVirtual. Those either
 * bring the issued data into the form or record why there is none. An unknown outcome stays in
 * m_virtualPendiente and blocks a new request for that document until comprobarVirtualDeNuevo
 * settles it through the same two methods. Code that touches the sheet after a wait must test its
 * AliveGuard first.
 */
#include "features/modules/servicios/ui/servicio_sheet.h"

#include "core/api/issue_once.h"
#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_material_field.h"
#include "features/modules/servicios/ui/servicio_sheet_persist.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_transportista.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"

#include <QDebug>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The virtual documents: the service generates a stage's document from what
// the sheet already holds.

namespace {

const QString kVirtualTag = QStringLiteral("[ServicioSheetVirtual]");

// An absent text and a blank one both come out empty, so callers need a single isEmpty() test.
QString virtualTrimmed(const std::optional<QString> &t)
{
    return t ? t->trimmed() : QString();
}

// A typed number with "," read as "."; none when blank or unreadable.
std::optional<double> virtualNumero(const QString &text)
{
    return servicio_peso::parseDecimalPlano(text.trimmed());
}

// The local calendar day, not the UTC one: at 20:00 in a zone five hours behind UTC, the UTC clock
// already reads 01:00 of the next day and would date the document a day late.
QDate virtualHoy()
{
    return appClock().nowUtc().toLocalTime().date();
}

} // namespace

// ---- Inputs ----

ServicioGuiaVirtualInput ServicioSheet::guiaVirtualInput(bool remitente) const
{
    // Reads the form at the moment of the call, so pedirGuiaVirtual calls it only once the service
    // exists. The two guides share every field here except the date, which comes from the stage
    // asked for.
    ServicioGuiaVirtualInput in;
    in.fechaGuia = remitente ? m_form->fechaGuiaRemision() : m_form->fechaGuiaTransportista();
    in.idCliente = m_form->idCliente();
    in.idConductor = m_form->idConductor();
    in.idVehiculo = m_form->idVehiculo();
    in.idVehiculoSecundario = m_form->idVehiculoSecundario();
    in.idFlete = m_form->idFlete();
    in.idEjecutora = m_form->idEjecutora();
    // Origin and destination are those of the selected rate, not the texts in the form's origin
    // and destination fields.
    const auto [origen, destino] = origenDestinoDesdeFleteSeleccionado();
    in.origen = origen;
    in.destino = destino;
    in.descripcionCarga = m_form->descripcionCarga().text();
    return in;
}

// Weights that are blank or unreadable stay unset in the input; nothing here rejects them, because
// virtualTicketPeso has already applied the rules of the tariff.
ServicioTicketVirtualInput ServicioSheet::ticketVirtualInput(const QDate &fecha) const
{
    ServicioTicketVirtualInput in;
    in.fechaTicketPeso = fecha;
    // Settled before the weights because both conversions below read it. A blank unit counts as
    // "TN", and " kg " goes out as "KG".
    in.unidadTicket = m_form->unidadTicket().trimmed().isEmpty() ? QStringLiteral("TN") : m_form->unidadTicket().trimmed().toUpper();
    // The ticket's weight travels as typed, in the ticket's own unit; gross and tare are the ones
    // converted.
    in.pesoTicket = virtualNumero(m_form->pesoTicket().text());
    in.cantidadBolsasTicket = virtualNumero(m_form->cantidadBolsas().text());
    // The fields are in the ticket's unit; the `_kg` keys take kilograms.
    if (const std::optional<double> bruto = virtualNumero(m_form->pesoBruto().text()))
        in.pesoBrutoKg = servicio_peso::pesoTicketAKg(*bruto, in.unidadTicket);
    // Independent of the gross weight: either one can be sent without the other.
    if (const std::optional<double> tara = virtualNumero(m_form->pesoTara().text()))
        in.pesoTaraKg = servicio_peso::pesoTicketAKg(*tara, in.unidadTicket);
    return in;
}

// Overwrites the kept service and the six links, whatever was selected in the form before. Texts,
// stage state and dates are left to the caller, which treats blank values differently from links.
void ServicioSheet::adoptServicioYVinculos(const Servicio &s)
{
    m_servicio = s;
    m_form->setIdCliente(s.idCliente);
    m_form->setIdFlete(s.idFlete);
    m_form->setIdEjecutora(s.idEjecutora);
    m_form->setIdConductor(s.idConductor);
    m_form->setIdVehiculo(s.idVehiculo);
    m_form->setIdVehiculoSecundario(s.idVehiculoSecundario);
}

// ---- Virtual shipper's guide ----

QCoro::Task<void> ServicioSheet::virtualRemitente()
{
    // Stops before any state changes, both during a running operation and while an earlier request
    // for this guide still has an unknown outcome.
    if (m_form->guardando() || virtualPorComprobar(DocumentoVirtual::guiaRemitente))
        co_return;
    // Set before the check for missing data, so the stage stays in the virtual flow even when that
    // check stops the request.
    m_remitenteFlujo = QStringLiteral("virtual");
    m_modoRemitente = QStringLiteral("virtual");
    if (!missingLabelsForVirtualGuia().isEmpty()) {
        // The operation fields above the button mark what is missing.
        m_mostrarRequeridosOperacion = true;
        // An older error would compete with the marks on the fields, which are the message in this
        // case.
        m_error.reset();
        rebuild();
        co_return;
    }
    co_await generarGuiaVirtual(true);
}

// ---- Virtual carrier's guide ----

QCoro::Task<void> ServicioSheet::virtualTransportista()
{
    // The same gate as for the shipper's guide, but tied to the carrier's document: a pending
    // shipper's guide does not close this button.
    if (m_form->guardando() || virtualPorComprobar(DocumentoVirtual::guiaTransportista))
        co_return;
    m_transportistaFlujo = QStringLiteral("virtual");
    m_modoTransportista = QStringLiteral("virtual");
    const AliveGuard alive(this);
    const QStringList missing = missingLabelsForVirtualGuia();
    if (!missing.isEmpty()) {
        // The flow ends here whatever the answer is. A new press runs all the checks again on the
        // form as it then stands.
        QCoro::Task<bool> asking = ensureMinimosParaVirtual(missing, QStringLiteral("Faltan datos para la guía virtual"));
        co_await std::move(asking);
        co_return;
    }
    if (tieneMaterialCargaParaGuiaVirtualTransportista()) {
        // The stored cargo description fills the field only when it is blank, so typed text wins.
        // The request reads the form and not m_servicio, so without this copy the stored text
        // would not reach the guide.
        const QString guardada = m_servicio ? virtualTrimmed(m_servicio->descripcionCarga) : QString();
        if (m_form->descripcionCarga().text().trimmed().isEmpty() && !guardada.isEmpty())
            m_form->descripcionCarga().setText(guardada);
    } else {
        // With no cargo material known, the inline form asks for it and this coroutine waits. True
        // means go on, even with the material left blank, since the form calls it optional.
        QCoro::Task<bool> asking = showVirtualGuiaOperacionBottomSheet();
        const bool seguir = co_await std::move(asking);
        // False also when the sheet is going: touch nothing then.
        if (!seguir || !alive)
            co_return;
        // Another operation may have started while the inline form was open, so the test made at
        // the top no longer holds.
        if (m_form->guardando())
            co_return;
    }
    co_await generarGuiaVirtual(false);
}

// Both guides once their checks passed: the service, the request, the
// read-back and the stage's fields.
QCoro::Task<void> ServicioSheet::generarGuiaVirtual(bool remitente)
{
    const AliveGuard alive(this);
    // Busy from here: a second press while the service is created would create another one.
    m_error.reset();
    // The sheet's usual options supply the busy mark; this callback supplies only where a failure
    // text goes. m_error is what the sheet shows, and the log line tells the two guides apart.
    OperationOptions options = opcionesFlujo([this, remitente](const QString &text) {
        m_error = text;
        qDebug().noquote() << kVirtualTag << (remitente ? "virtualRemitente:" : "virtualTransportista:") << text;
    });
    // Replaces the general wording set by opcionesFlujo with the one for service errors.
    options.words = [](const std::exception_ptr &error) { return servicioErrorMessage(error); };
    // The callable lives in this coroutine's frame, so its captures last until the wait below
    // ends.
    std::function<QCoro::Task<void>()> work = [this, remitente] { return pedirGuiaVirtual(remitente); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// The body of the operation: an exception thrown in it leaves through runOperation and reaches the
// failure text chosen by generarGuiaVirtual.
QCoro::Task<void> ServicioSheet::pedirGuiaVirtual(bool remitente)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    // Gives the existing service's id or creates the service first. The id is kept in a local so
    // that the request, the read-back and a later check all speak of the same service.
    const qint64 id = co_await ensureServiceExists();
    if (!alive)
        co_return;
    // The input is built here, after the wait above, so it holds what the form contains once the
    // service exists.
    QCoro::Task<IssueResult<DocumentoVirtualEmitido>> pidiendo = servicio_virtual::pedirGuiaUnaVez(
        this, *servicios, id, remitente ? ServicioGuia::remitente : ServicioGuia::transportista,
        guiaVirtualInput(remitente), [this](const QString &texto) { setError(texto); });
    IssueResult<DocumentoVirtualEmitido> r = co_await std::move(pidiendo);
    if (!alive)
        co_return;
    // The result is moved on, so `r` must not be read after this line.
    co_await tomarGuiaVirtual(remitente, id, std::move(r));
}

// Shared by a first request and by comprobarVirtual, so a guide found on a later check fills the
// form just as one issued at once does.
QCoro::Task<void> ServicioSheet::tomarGuiaVirtual(bool remitente, qint64 id, IssueResult<DocumentoVirtualEmitido> r)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    // Without an issued guide, the stage's number, mode, state and date stay as they were.
    if (!r.issued()) {
        mostrarVirtualNoEmitido(remitente ? DocumentoVirtual::guiaRemitente : DocumentoVirtual::guiaTransportista, id,
                                r);
        co_return;
    }
    // The guide is known to exist now, so the pending check is dropped together with the error it
    // left on the sheet.
    m_virtualPendiente.reset();
    m_error.reset();
    ServicioTextController *numeroCtrl = remitente ? &m_form->numeroGuiaRemision() : &m_form->numeroGuiaTransportista();
    const QString numero = r.record->numero;
    // The answer may already carry the service; only when it does not is a second read made.
    std::optional<Servicio> fresco = r.record->servicio;
    if (!fresco) {
        // The guide exists; without the read-back the sheet marks the stage itself below.
        QCoro::Task<std::optional<Servicio>> reading = servicioReleido(*servicios, id);
        fresco = co_await std::move(reading);
        if (!alive)
            co_return;
    }
    const ServicioEtapa etapa = remitente ? ServicioEtapa::remitente : ServicioEtapa::transportista;
    // A reference on purpose: the assignments to `modo` below write the member of the chosen
    // stage.
    QString &modo = remitente ? m_modoRemitente : m_modoTransportista;
    const auto setFecha = [this, remitente](std::optional<QDate> f) {
        if (remitente)
            m_form->setFechaGuiaRemision(f);
        else
            m_form->setFechaGuiaTransportista(f);
    };
    const std::optional<QDate> fecha = remitente ? m_form->fechaGuiaRemision() : m_form->fechaGuiaTransportista();
    // Neither the answer nor the second read gave a service. The stage is completed from what is
    // known: the number if there is one, virtual mode, and today's date only where the form has
    // none. m_servicio and the links stay untouched.
    if (!fresco) {
        if (!numero.isEmpty())
            numeroCtrl->setText(numero);
        modo = QStringLiteral("virtual");
        m_form->pasarEstado(etapa, ServicioEtapaEstado::completo);
        if (!fecha)
            setFecha(virtualHoy());
    } else {
        adoptServicioYVinculos(*fresco);
        // Only texts with content are copied, so a blank field in the service does not wipe what
        // the form holds.
        for (const auto &[ctrl, value] :
             {std::pair{&m_form->origen(), &fresco->origen}, std::pair{&m_form->destino(), &fresco->destino},
              std::pair{&m_form->descripcionCarga(), &fresco->descripcionCarga}}) {
            const QString t = virtualTrimmed(*value);
            if (!t.isEmpty())
                ctrl->setText(t);
        }
        // The number stored in the service wins over the one in the issue answer. With the stored
        // one blank and "EG07-15" in the answer, the field gets "EG07-15"; with both blank it
        // keeps its text.
        const QString guardado =
            virtualTrimmed(remitente ? fresco->numeroGuiaRemision : fresco->numeroGuiaTransportista);
        if (!guardado.isEmpty())
            numeroCtrl->setText(guardado);
        else if (!numero.isEmpty())
            numeroCtrl->setText(numero);
        // State, mode and date follow the service even where the form says otherwise, unlike the
        // texts above, which are kept when the service has none.
        m_form->tomarEstado(etapa, remitente ? fresco->estadoRemitente : fresco->estadoTransportista);
        modo = ServicioSheetCodigo::normModoForUi(remitente ? fresco->modoRemitente : fresco->modoTransportista);
        setFecha(remitente ? fresco->fechaGuiaRemision : fresco->fechaGuiaTransportista);
    }
}

// ---- Inline cargo form ----

QCoro::Task<bool> ServicioSheet::showVirtualGuiaOperacionBottomSheet()
{
    // On a hidden sheet nobody could answer the form, and the wait below would not end.
    if (!isVisible())
        co_return false;
    // A form still open from before ends unanswered.
    if (m_virtualOperacionCompleter)
        closeVirtualOperacionInline(false);
    // The copy stored in the member and this local share one result: closeVirtualOperacionInline
    // sets it through the member, and the wait below ends here.
    AsyncResult<bool> completer;
    m_mostrarRequeridosOperacion = false;
    m_virtualOperacionHost = VirtualOperacionInlineHost::transportista;
    m_virtualOperacionCompleter = completer;
    // Connected before the rebuild because the `rebuilt` signal is what puts the block in place.
    // The unique connection keeps repeated openings from running the slot several times per
    // rebuild; Qt can recognise a duplicate only for member functions, not for lambdas.
    connect(this, &ServicioSheet::rebuilt, this, &ServicioSheet::placeVirtualOperacionInline, Qt::UniqueConnection);
    rebuild();
    const bool result = co_await completer;
    co_return result;
}

void ServicioSheet::closeVirtualOperacionInline(bool result)
{
    // With no form open there is nothing to answer, so a second click on a button of a closing
    // block does nothing.
    if (!m_virtualOperacionHost)
        return;
    // The order matters: the members are emptied first so that the rebuild takes the block down,
    // and the answer is given last, because the waiting flow may resume at once and must find the
    // form already closed. A copy is needed since the member is reset before use.
    std::optional<AsyncResult<bool>> completer = m_virtualOperacionCompleter;
    m_virtualOperacionHost.reset();
    m_virtualOperacionCompleter.reset();
    rebuild();
    if (completer && !completer->isDone())
        completer->setValue(result);
}

// Runs after each rebuild and brings the block in line with the state: removes it, moves it to a
// new host by building it again, or leaves it. Running it twice with the same state changes
// nothing.
void ServicioSheet::placeVirtualOperacionInline()
{
    // A flow change completes the form's result elsewhere; the form then goes too.
    if (m_virtualOperacionHost && (!m_virtualOperacionCompleter || m_virtualOperacionCompleter->isDone()))
        m_virtualOperacionHost.reset();
    QWidget *host = m_virtualOperacionHost == VirtualOperacionInlineHost::transportista && m_transportistaTab
                        ? m_transportistaTab->virtualOperacionHost()
                        : nullptr;
    // deleteLater and not delete: the rebuild can start inside the click of one of this block's
    // own buttons.
    if (m_virtualOperacionBlock && (!host || m_virtualOperacionBlock->parentWidget() != host)) {
        m_virtualOperacionBlock->hide();
        m_virtualOperacionBlock->deleteLater();
        m_virtualOperacionBlock = nullptr;
    }
    if (!host)
        return;
    if (!m_virtualOperacionBlock) {
        m_virtualOperacionBlock = buildVirtualOperacionInlineBlock(host);
        host->layout()->addWidget(m_virtualOperacionBlock);
    }
    // The block survives rebuilds, so its buttons must follow the busy mark each time and not just
    // when built.
    for (QPushButton *b : m_virtualOperacionBlock->findChildren<QPushButton *>())
        b->setEnabled(!m_form->guardando());
    m_virtualOperacionBlock->show();
}

// The block holds no answer of its own apart from the button pressed: the material is written into
// the form while it is typed, so cancelling does not take the text back.
QWidget *ServicioSheet::buildVirtualOperacionInlineBlock(QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("virtualOperacionInline"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(20);

    // Cargo section.
    column->addWidget(KorvanPanels::serviciosSectionHeader(block, QStringLiteral("inventory_2_outlined"),
                                                           QStringLiteral("Material de la carga")));
    auto *hint = new QLabel(QStringLiteral("Describe el material transportado (como en una guía extraída). Opcional."),
                            block);
    hint->setObjectName(QStringLiteral("virtualOperacionHint"));
    hint->setWordWrap(true);
    hint->setContentsMargins(4, 0, 0, 0);
    followKorvanTheme(hint, [hint] {
        const KorvanThemeData t = KorvanTheme::of(hint);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(hint);
    });
    column->addWidget(hint);
    column->addSpacing(10);
    MaterialDescripcionCatalogoOverlayField::Options o;
    o.labelText = QStringLiteral("Material");
    o.hintText = QStringLiteral("Ej. Mineral, palmas a granel, insumos…");
    o.maxLines = 5;
    auto *material = new MaterialDescripcionConCatalogoField(m_servicios, o, m_form->descripcionCarga().text());
    material->setObjectName(QStringLiteral("virtualOperacionMaterial"));
    connect(material, &MaterialDescripcionConCatalogoField::changed, material,
            [this, material] { m_form->descripcionCarga().setText(material->text()); });
    // The other half of the two-way link. The comparison ends the loop: typing sets the form's
    // field, whose signal comes back here with an equal text and stops. It also spares the cursor
    // a needless setText.
    connect(&m_form->descripcionCarga(), &ServicioTextController::textChanged, material, [material](const QString &t) {
        if (material->text() != t)
            material->setText(t);
    });
    column->addWidget(KorvanPanels::serviciosPanelShell(block, material));
    column->addSpacing(18);

    // Footer.
    auto *continuar = new QPushButton(QStringLiteral("Continuar"), block);
    continuar->setObjectName(QStringLiteral("virtualOperacionContinuar"));
    setKorvanStyleVariant(continuar, KorvanStyleVariant::filledButton);
    applyModuleSaveFilledButtonStyle(continuar);
    const QPointer<ServicioSheet> self(this);
    connect(continuar, &QPushButton::clicked, block, [self] {
        // Continuing needs a visible sheet, since a request follows; cancelling below works on a
        // hidden one too, so the waiting flow can still end.
        if (self && self->isVisible())
            self->closeVirtualOperacionInline(true);
    });
    QWidget *footer = sheetFooterCancelPrimaryRow(
        [self] {
            if (self)
                self->closeVirtualOperacionInline(false);
        },
        continuar, QStringLiteral("Cancelar"), std::nullopt, block);
    footer->setObjectName(QStringLiteral("virtualOperacionFooter"));
    // The footer helper creates the cancel button itself, so it is found as the one that is not
    // `continuar`.
    for (QPushButton *b : footer->findChildren<QPushButton *>())
        if (b != continuar)
            b->setObjectName(QStringLiteral("virtualOperacionCancelar"));
    column->addWidget(footer);
    return block;
}

// ---- Virtual weight ticket ----

QCoro::Task<void> ServicioSheet::virtualTicketPeso()
{
    if (m_form->guardando() || virtualPorComprobar(DocumentoVirtual::ticketPeso))
        co_return;
    // The ticket builds on a completed shipper's guide: both its number and its state are
    // required. The test comes before the flow and mode change, so a refusal leaves the ticket
    // stage as it was.
    if (m_form->numeroGuiaRemision().text().trimmed().isEmpty()
        || !(m_form->estado(ServicioEtapa::remitente) == ServicioEtapaEstado::completo)) {
        MirethFeedback::error(QStringLiteral("Completa Guía Remitente (Documento/Virtual) primero."));
        co_return;
    }
    m_ticketFlujo = QStringLiteral("virtual");
    m_modoTicket = QStringLiteral("virtual");

    // Every check runs before the service is created, so a refused ticket leaves no draft behind.
    const QString tarifa = fleteTipoTarifaRaw();
    const std::optional<double> peso = virtualNumero(m_form->pesoTicket().text());
    const std::optional<double> bolsas = virtualNumero(m_form->cantidadBolsas().text());
    std::optional<QString> rechazo;
    // The tariff decides what is required. For "tonelada" or "otro", a blank weight and 0 are both
    // refused. For "bolsa", 10 bags with a blank weight pass, but 10 bags with weight 0 do not.
    // For any other tariff, a blank weight passes and only a typed value of 0 or less is refused.
    if (tarifa == QLatin1String("tonelada") || tarifa == QLatin1String("otro")) {
        if (!peso || *peso <= 0)
            rechazo = QStringLiteral("Peso ticket es requerido (> 0) para tarifa ") + tarifa + QStringLiteral(".");
    } else if (tarifa == QLatin1String("bolsa")) {
        if (!bolsas || *bolsas <= 0)
            rechazo = QStringLiteral("Cantidad de bolsas es requerida (> 0) para tarifa por bolsa.");
        else if (peso && *peso <= 0)
            rechazo = QStringLiteral("Ingresa un peso válido (> 0) o déjalo vacío (opcional en tarifa por bolsa).");
    } else if (peso && *peso <= 0) {
        rechazo = QStringLiteral("Ingresa un peso válido (> 0) o déjalo vacío (tarifa: ") + tarifa + QStringLiteral(").");
    }
    if (rechazo) {
        setError(*rechazo);
        if (isVisible())
            MirethFeedback::warning(*rechazo);
        co_return;
    }
    const AliveGuard alive(this);
    // The rate is the only minimum asked for here; with a rate selected the list is empty and the
    // call is still made.
    const QStringList faltaFlete = m_form->idFlete() ? QStringList() : QStringList{QStringLiteral("Flete")};
    QCoro::Task<bool> asking = ensureMinimosParaVirtual(faltaFlete, QStringLiteral("Falta Flete para Ticket Virtual"));
    const bool completo = co_await std::move(asking);
    // The question may have stayed open for a while, so the sheet, the answer and the busy mark
    // are all tested before anything is written.
    if (!alive || !completo || m_form->guardando())
        co_return;

    // Fixed before the work starts, so a slow creation of the service that runs past midnight does
    // not change the ticket's date.
    const QDate fecha = m_form->fechaTicket().value_or(virtualHoy());
    m_error.reset();
    OperationOptions options = opcionesFlujo([this](const QString &texto) {
        m_error = texto;
        qDebug().noquote() << kVirtualTag << "virtualTicketPeso:" << texto;
        if (isVisible())
            MirethFeedback::error(texto);
    });
    // The ticket's floating preview goes before the mark lowers and the sheet redraws.
    options.busy = [this](bool on) {
        if (!on)
            InlineConfirmPanel::dismissTicketFloatOverlay();
        // This callback replaces the one from opcionesFlujo, so it has to set the busy mark
        // itself.
        setGuardando(on);
    };
    options.words = [](const std::exception_ptr &error) {
        return servicioFriendlyErrorText(servicioErrorMessage(error));
    };
    std::function<QCoro::Task<void>()> work = [this, fecha] { return pedirTicketVirtual(fecha); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

QCoro::Task<void> ServicioSheet::pedirTicketVirtual(QDate fecha)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    const qint64 id = co_await ensureServiceExists();
    if (!alive)
        co_return;
    QCoro::Task<IssueResult<DocumentoVirtualEmitido>> pidiendo = servicio_virtual::pedirTicketUnaVez(
        this, *servicios, id, ticketVirtualInput(fecha), [this](const QString &texto) { setError(texto); });
    IssueResult<DocumentoVirtualEmitido> r = co_await std::move(pidiendo);
    if (!alive)
        co_return;
    co_await tomarTicketVirtual(id, std::move(r));
}

// Reached from the first request and from a later check. It fills the ticket only from a service
// read back, never from the number alone.
QCoro::Task<void> ServicioSheet::tomarTicketVirtual(qint64 id, IssueResult<DocumentoVirtualEmitido> r)
{
    const AliveGuard alive(this);
    ServiciosController *servicios = &m_servicios;
    if (!r.issued()) {
        mostrarVirtualNoEmitido(DocumentoVirtual::ticketPeso, id, r);
        co_return;
    }
    m_virtualPendiente.reset();
    m_error.reset();
    Servicio fresco;
    if (r.record->servicio) {
        fresco = *r.record->servicio;
    } else {
        // No local fallback here, unlike the guides: an exception from this read leaves through
        // the running operation and applyTicketFromServicio is not reached.
        QCoro::Task<Servicio> reading = servicios->getById(id);
        fresco = co_await std::move(reading);
        if (!alive)
            co_return;
    }
    applyTicketFromServicio(fresco);
    m_ticketRegistradoEn = appClock().nowUtc().toLocalTime();
    invalidarAdjuntos();
}

// ---- Outcomes other than issued ----

bool ServicioSheet::virtualPorComprobar(DocumentoVirtual documento) const
{
    // Compares the document too, so an unsettled ticket does not block a guide.
    return m_virtualPendiente && m_virtualPendiente->documento == documento;
}

void ServicioSheet::mostrarVirtualNoEmitido(DocumentoVirtual documento, qint64 id,
                                            const IssueResult<DocumentoVirtualEmitido> &r)
{
    // Refused: the service's words; not issued: it may be asked again; unknown: closed until checked.
    const bool ticket = documento == DocumentoVirtual::ticketPeso;
    const QString texto = ticket ? servicioFriendlyErrorText(r.message) : r.message;
    m_error = texto;
    // The service id and the `checkAgain` function are kept with the outcome, so the later check
    // does not depend on what the form holds by then. The other outcomes clear the entry, which
    // lets the button ask again.
    if (r.end == IssueEnd::unknown)
        m_virtualPendiente = VirtualPendiente{documento, id, texto, r.checkAgain};
    else
        m_virtualPendiente.reset();
    qDebug().noquote() << kVirtualTag << "virtual document not issued:" << texto;
    if (ticket && isVisible())
        MirethFeedback::error(texto);
}

QCoro::Task<void> ServicioSheet::comprobarVirtualDeNuevo()
{
    // Nothing can be checked without a `checkAgain` function, even when an outcome is pending.
    if (!m_virtualPendiente || !m_virtualPendiente->checkAgain || m_form->guardando())
        co_return;
    const AliveGuard alive(this);
    // A copy, because the tomar... methods reset m_virtualPendiente while this operation is still
    // running, and the function being awaited would go with it.
    const VirtualPendiente pendiente = *m_virtualPendiente;
    // Set before the operation starts, so the rebuild made by the busy mark shows that a check is
    // under way.
    m_error = issueCheckingText(servicio_virtual::palabras(pendiente.documento));
    OperationOptions options = opcionesFlujo([this](const QString &texto) {
        m_error = texto;
        qDebug().noquote() << kVirtualTag << "comprobarVirtualDeNuevo:" << texto;
    });
    options.words = [](const std::exception_ptr &error) { return servicioErrorMessage(error); };
    std::function<QCoro::Task<void>()> work = [this, pendiente] { return comprobarVirtual(pendiente); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Takes the entry by value so it stays in this coroutine's frame across the waits. The answer goes
// through the same methods as a first request, and one that is still unknown is recorded again.
QCoro::Task<void> ServicioSheet::comprobarVirtual(VirtualPendiente pendiente)
{
    const AliveGuard alive(this);
    QCoro::Task<IssueResult<DocumentoVirtualEmitido>> mirando = pendiente.checkAgain(this);
    IssueResult<DocumentoVirtualEmitido> r = co_await std::move(mirando);
    if (!alive)
        co_return;
    if (pendiente.documento == DocumentoVirtual::ticketPeso)
        co_await tomarTicketVirtual(pendiente.idServicio, std::move(r));
    else
        co_await tomarGuiaVirtual(pendiente.documento == DocumentoVirtual::guiaRemitente, pendiente.idServicio,
                                  std::move(r));
}
