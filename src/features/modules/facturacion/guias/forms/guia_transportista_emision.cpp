// The carrier-guide form's issuing: the checks before sending, the body,
// the one send (a new guide or a correction), the record on the trip and
// the issued guide's PDF attached to it; and the substitution by the
// shipper's guide.
#include "features/modules/facturacion/guias/forms/guia_transportista_emision_state.h"

#include "core/api/json_readers.h"
#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/time/poll.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/domain/grt_sunat_payload.h"
#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"
#include "features/modules/facturacion/guias/domain/guia_ubigeo_helpers.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"
#include "features/modules/facturacion/guias/services/guia_emision_control.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/models/servicio_inputs.h"
#include "features/modules/servicios/repositories/servicios_repository.h"

#include <QRegularExpression>

namespace {

// Shown when either end of the route has no six-character ubigeo code; pasosEmision then stops
// before a body is built.
const QString kRutaIncompletaGrt = QStringLiteral("Seleccioná departamento, provincia y distrito de partida y llegada.");

} // namespace

// ---- readers of the answers ----

QString GuiaTransportistaEmisionSheetState::numeroGuiaDeRespuesta(const QJsonObject &respuesta)
{
    // A numero_completo that is present and not null wins even when its text is empty; the two
    // parts are then not tried.
    const QJsonValue completo = respuesta.value(QStringLiteral("numero_completo"));
    if (!completo.isNull() && !completo.isUndefined())
        return json::text(completo).trimmed();
    // Serie "V001" with correlativo "25" gives "V001-25". Two empty parts leave a bare "-", which
    // pasosEmision treats as having no number.
    return (json::text(respuesta.value(QStringLiteral("serie"))) + QLatin1Char('-')
            + json::text(respuesta.value(QStringLiteral("correlativo"))))
        .trimmed();
}

std::optional<qint64> GuiaTransportistaEmisionSheetState::idGuiaDeRespuesta(const QJsonObject &respuesta)
{
    // The id may come under either key, and id_guia is read only when id is absent or null. An
    // empty result is allowed: the guide still counts as created, but no PDF is asked for.
    QJsonValue id = respuesta.value(QStringLiteral("id"));
    if (id.isNull() || id.isUndefined())
        id = respuesta.value(QStringLiteral("id_guia"));
    return json::integer(id);
}

QString GuiaTransportistaEmisionSheetState::nombreArchivoPdfGrt(const QString &numero)
{
    // Static, so the pattern is built once. Each character outside ASCII letters, digits, "_" and
    // "-" becomes "_": "V001/25" ends as "guia_transportista_V001_25.pdf".
    static const QRegularExpression ajeno(QStringLiteral("[^A-Za-z0-9_-]"));
    QString limpio = numero;
    limpio.replace(ajeno, QStringLiteral("_"));
    return QStringLiteral("guia_transportista_") + limpio + QStringLiteral(".pdf");
}

std::optional<qint64> GuiaTransportistaEmisionSheetState::idServicio() const
{
    // Read from the opening data, not from the fields. This id is also the key under which a
    // half-finished guide is kept for the trip.
    return json::integer(m_datosExtraccion.value(QStringLiteral("id_servicio")));
}

bool GuiaTransportistaEmisionSheetState::grtSunatNoNecesaria() const
{
    // The row's presence is tested first because only a form opened with a guide has one to
    // dereference.
    return m_correccion.inicial && guiaSunatRechazoGrtNoNecesaria(*m_correccion.inicial);
}

// ---- before sending ----

QCoro::Task<std::optional<QString>> GuiaTransportistaEmisionSheetState::codigoUbigeoListo(std::optional<UbigeoPick> pick,
                                                                                         std::optional<QString> codigo)
{
    // The pick is required even when a code is at hand: a code without a chosen place counts as
    // unresolved.
    if (!pick)
        co_return std::nullopt;
    // A code that already has six characters is used as it is and spares the lookup. Only its
    // length is tested here.
    const QString propio = codigo.value_or(QString()).trimmed();
    if (propio.size() == 6)
        co_return propio;
    if (!m_deps.ubigeos)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> pidiendo = guiaUbigeoCodigoDesdePick(*m_deps.ubigeos, *pick);
    co_return co_await std::move(pidiendo);
}

std::optional<OrderedJsonObject> GuiaTransportistaEmisionSheetState::buildSunatPayload()
{
    // Each check runs only while no earlier one has found a problem, so the user gets one message
    // per press. On failure the message has already been shown here, and the caller only has to
    // stop.
    std::optional<QString> problema;
    if (serie.value_or(QString()).trimmed().size() != 4)
        problema = QStringLiteral("Configura la serie GRT en Empresa › Sucursales fiscales.");
    if (!problema)
        problema = validarParticipantes();
    if (!problema)
        problema = validarDocumentoRelacionado();
    if (problema) {
        avisar(Aviso::error, *problema);
        return std::nullopt;
    }
    // The field checks come first, then these two look at the finished body, with the related
    // document last. The body reaches the caller only when both find nothing.
    OrderedJsonObject body = GrtSunatPayload::build(datosMerged());
    problema = GrtSunatPayload::validarPayloadFiscora(body);
    if (!problema)
        problema = GrtSunatPayload::validarDocRelacionado(body);
    if (problema) {
        avisar(Aviso::error, *problema);
        return std::nullopt;
    }
    return body;
}

// ---- issuing ----

void GuiaTransportistaEmisionSheetState::avisar(Aviso tipo, const QString &texto)
{
    // Quiet once the form is closed, so code that finishes later may call this without testing
    // m_activo itself.
    if (m_activo && m_avisos)
        m_avisos(tipo, texto);
}

void GuiaTransportistaEmisionSheetState::setEnviando(bool valor)
{
    // Both signals follow the flag: one for the form's own view, the other for a host that embeds
    // it and has to follow the busy state.
    m_busy.setSaving(valor);
    emit changed();
    notifyEmbeddedParent();
}

QCoro::Task<void> GuiaTransportistaEmisionSheetState::submit()
{
    // The mode is decided at each press. A substitution sends no guide at all, so it must not
    // reach crear.
    if (modoGrrSustituta())
        return confirmarGrrSustituta();
    return crear();
}

QCoro::Task<void> GuiaTransportistaEmisionSheetState::crear()
{
    // Set after a send whose outcome stayed unknown. Sending again could issue a second guide, so
    // the way on is comprobarDeNuevo, which does not look at this flag.
    if (m_bloqueado)
        co_return;
    co_await emitir(false);
}

QCoro::Task<void> GuiaTransportistaEmisionSheetState::comprobarDeNuevo()
{
    // Present only after a new guide ended as unknown. A correction left without an answer stores
    // no check, so this does nothing for it.
    if (!m_comprobarDeNuevo)
        co_return;
    co_await emitir(true);
}

QCoro::Task<void> GuiaTransportistaEmisionSheetState::emitir(bool comprobar)
{
    // The PDF wait is tested apart from enviando because the busy flag is already down by then;
    // without it a press during the wait would start a second run.
    if (enviando() || m_esperandoPdf || !m_activo)
        co_return;
    // Only a fresh send needs complete fields. With m_creada set, or when checking an earlier
    // send, the guide exists or may exist, and what the fields hold now must not stop the run.
    if (!m_creada && !comprobar) {
        if (const std::optional<QString> problema = validarEmisionCompleta()) {
            avisar(Aviso::error, *problema);
            co_return;
        }
    }
    const AliveGuard alive(this);
    // Busy from the first await: a second press, "Cancelar" and closing wait.
    OperationOptions options;
    options.busy = [this](bool valor) { setEnviando(valor); };
    options.words = &textoFalloGuia;
    options.showFailure = [this](const QString &texto) { avisar(Aviso::error, texto); };
    std::function<QCoro::Task<PasoEnvio>()> work = [this, comprobar] { return pasosEmision(comprobar); };
    const OperationOutcome<PasoEnvio> outcome = co_await runOperation<PasoEnvio>(alive, options, work);
    // The alive test must come first, as the others read members of the form. A failed operation
    // has already shown its text through showFailure, and "detenido" means the step gave its own
    // notice or the form was closed.
    if (!alive || !m_activo || !outcome.done() || *outcome.value == PasoEnvio::detenido)
        co_return;
    // Run after the busy operation has ended, so the form can be closed while the PDF is awaited.
    // The id is there because pasosEmision returns faltaPdf only after finding the trip.
    if (*outcome.value == PasoEnvio::faltaPdf) {
        co_await adjuntarPdf(*idServicio());
        // Still unresolved means the attachment failed. The form stays open without a success
        // notice, and another press resumes at the PDF.
        if (!alive || !m_activo || !m_creada->pdfResuelto)
            co_return;
    }
    if (esCorreccionGrt()) {
        // A correction never fills m_creada, so its number comes from the row the form was opened
        // with.
        const QString numero =
            m_correccion.inicial ? json::text(m_correccion.inicial->value(QStringLiteral("numero_completo"))).trimmed()
                                 : QString();
        avisar(Aviso::success, QStringLiteral("Guía %1 corregida y reenviada a SUNAT").arg(numero));
    } else {
        avisar(Aviso::success, QStringLiteral("Guía transportista creada y enviada a SUNAT"));
    }
    emit terminada();
}

QCoro::Task<GuiaTransportistaEmisionSheetState::PasoEnvio> GuiaTransportistaEmisionSheetState::pasosEmision(bool comprobar)
{
    const AliveGuard alive(this);
    const int gen = m_generacion;
    // Asked after each await that comes before sending. The generation taken at the start tells
    // this run from a later one on the same form.
    const auto activo = [&alive, this, gen] { return alive && sigueActivo(gen); };
    std::optional<IssueResult<QJsonObject>> r;
    // There are three ways in: check an earlier send, send now, or, with m_creada already set,
    // skip both and resume the trip's steps below.
    if (!m_creada && comprobar && m_comprobarDeNuevo) {
        // A local copy keeps the callable, and whatever it captured, alive through the await even
        // if the form and its member are destroyed meanwhile.
        auto comprobarOtraVez = m_comprobarDeNuevo;
        QCoro::Task<IssueResult<QJsonObject>> mirando = comprobarOtraVez(this);
        r = co_await std::move(mirando);
    } else if (!m_creada) {
        QCoro::Task<std::optional<QString>> partida = codigoUbigeoListo(partidaPick, partidaUbigeo);
        const std::optional<QString> codigoPartida = co_await std::move(partida);
        if (!activo())
            co_return PasoEnvio::detenido;
        QCoro::Task<std::optional<QString>> llegada = codigoUbigeoListo(llegadaPick, llegadaUbigeo);
        const std::optional<QString> codigoLlegada = co_await std::move(llegada);
        if (!activo())
            co_return PasoEnvio::detenido;
        // The length is tested again because a looked-up code has not been measured yet. Both ends
        // must be resolved, or nothing is sent.
        if (!codigoPartida || codigoPartida->size() != 6 || !codigoLlegada || codigoLlegada->size() != 6) {
            avisar(Aviso::error, kRutaIncompletaGrt);
            co_return PasoEnvio::detenido;
        }
        // Stored before the body is built, so the form's fields hold the same codes that were just
        // checked.
        partidaUbigeo = codigoPartida;
        llegadaUbigeo = codigoLlegada;
        emit changed();
        const std::optional<OrderedJsonObject> body = buildSunatPayload();
        if (!body)
            co_return PasoEnvio::detenido;

        GuiasController &guias = m_deps.guias;
        if (esCorreccionGrt()) {
            // A correction changes a record and may go again: its answer read back as such.
            QCoro::Task<GuiaEnvioResultado> corrigiendo =
                guia_emision::actualizarGuiaUnaVez(guias, *m_correccion.guiaId, *body);
            const GuiaEnvioResultado c = co_await std::move(corrigiendo);
            // From here only the form's existence matters, not whether it is open: the request has
            // gone out and its outcome must be handled even after closing, when avisar stays
            // quiet.
            if (!alive)
                co_return PasoEnvio::detenido;
            switch (c.estado) {
            case GuiaEnvioEstado::emitida:
                co_return PasoEnvio::hecho;
            // The form is left unblocked, so the user may change the fields and send the
            // correction again.
            case GuiaEnvioEstado::noEmitida:
                avisar(Aviso::error, guia_emision::textoCorreccionSinConfirmar(c.respuesta));
                co_return PasoEnvio::detenido;
            case GuiaEnvioEstado::desconocida:
                // Blocks crear for the rest of this form's life, since no later step of a
                // correction lifts it.
                m_bloqueado = true;
                m_avisoEnvio = guia_emision::textoCorreccionSinRespuesta();
                avisar(Aviso::error, m_avisoEnvio);
                emit changed();
                co_return PasoEnvio::detenido;
            }
        }
        // Lets the issuing code replace the notice on the form while it is still finding out what
        // became of the send.
        std::function<void(const QString &)> comprobando = [this](const QString &texto) {
            m_avisoEnvio = texto;
            emit changed();
        };
        QCoro::Task<IssueResult<QJsonObject>> creando = guia_emision::crearGuiaTransportistaUnaVez(
            this, guias, *body, fechaIsoDia(fechaEmision), std::move(comprobando));
        r = co_await std::move(creando);
    }
    // Without m_creada, one of the two branches above has filled r, so it can be dereferenced
    // below. A resumed guide skips this whole block.
    if (!m_creada) {
        if (!alive)
            co_return PasoEnvio::detenido;
        // The traces of an earlier unknown end are wiped before the new answer is read; only
        // another unknown end sets them again.
        m_avisoEnvio.clear();
        m_comprobarDeNuevo = nullptr;
        m_bloqueado = false;
        switch (r->end) {
        case IssueEnd::issued:
            break;
        // Both ends mean that no guide was issued. The block is already lifted, so a new press
        // sends again.
        case IssueEnd::refused:
        case IssueEnd::notIssued:
            avisar(Aviso::error, r->message);
            emit changed();
            co_return PasoEnvio::detenido;
        // The answer brings its own check, which replaces the one just used. A check may end as
        // unknown too, and the user can then repeat it.
        case IssueEnd::unknown:
            m_bloqueado = true;
            m_avisoEnvio = r->message;
            m_comprobarDeNuevo = r->checkAgain;
            avisar(Aviso::error, r->message);
            emit changed();
            co_return PasoEnvio::detenido;
        }
        const QJsonObject guia = r->record.value_or(QJsonObject());
        // The turning point: once this is set, no press sends again. An issued answer without a
        // record still sets it, with no id and the number "-".
        m_creada = GuiaCreada{idGuiaDeRespuesta(guia), numeroGuiaDeRespuesta(guia)};
        emit changed();
    }

    // The record on the trip, each step once for this guide.
    const std::optional<qint64> viaje = idServicio();
    const QString numero = m_creada->numero;
    // With no trip, no usable number or no repository there is nothing to record, and the issued
    // guide counts as finished.
    if (!viaje || numero.isEmpty() || numero == QLatin1String("-") || !m_deps.servicios)
        co_return PasoEnvio::hecho;
    // Without an id there is no PDF to ask for. Marking it resolved makes the last line return
    // hecho and not faltaPdf.
    if (!m_creada->id)
        m_creada->pdfResuelto = true;
    // Held from here until both steps are done: a form opened again for the trip resumes them.
    guardarPendiente();
    // If the patch throws, the flag stays false and the stored guide keeps it so; the next press
    // repeats this step without sending the guide again.
    if (!m_creada->viajeRegistrado) {
        ServicioTransportistaPatch patch;
        patch.numeroGuiaTransportista = numero;
        patch.estadoTransportista = ServicioEtapaEstado(ServicioEtapaEstado::completo);
        patch.modoTransportista = QStringLiteral("automatico");
        QCoro::Task<void> registrando = m_deps.servicios->patchTransportista(*viaje, std::move(patch));
        co_await std::move(registrando);
        if (!alive)
            co_return PasoEnvio::detenido;
        // Set only once the patch has returned, then stored again, so a reopened form goes
        // straight to the PDF.
        m_creada->viajeRegistrado = true;
        guardarPendiente();
    }
    co_return m_creada->pdfResuelto ? PasoEnvio::hecho : PasoEnvio::faltaPdf;
}

void GuiaTransportistaEmisionSheetState::guardarPendiente()
{
    // Corrections are left out: the constructor takes a stored guide as one newly created for the
    // trip, and resuming it would skip the send.
    if (const std::optional<qint64> viaje = idServicio(); viaje && m_creada && !esCorreccionGrt())
        m_deps.guias.guardarGuiaPendiente(*viaje, *m_creada);
}

QCoro::Task<void> GuiaTransportistaEmisionSheetState::adjuntarPdf(qint64 viaje)
{
    const AliveGuard alive(this);
    // The repository, the trip and the number are copied into locals so that the upload never
    // touches the form, which may be gone when the PDF arrives.
    ServiciosRepository *servicios = m_deps.servicios;
    const QString numero = m_creada->numero;
    std::function<QCoro::Task<void>(QByteArray)> subir = [servicios, viaje, numero](QByteArray pdf) -> QCoro::Task<void> {
        QCoro::Task<QJsonObject> subiendo = servicios->uploadAdjunto(pdf, nombreArchivoPdfGrt(numero), viaje,
                                                                     QStringLiteral("application/pdf"),
                                                                     QStringLiteral("guia_transportista"));
        co_await std::move(subiendo);
    };
    // Closing is allowed from here: the controller keeps asking for the PDF.
    m_esperandoPdf = true;
    m_avisoEnvio = QStringLiteral("El PDF se adjuntará cuando esté disponible");
    emit changed();
    notifyEmbeddedParent();
    GuiasController *guias = &m_deps.guias;
    // No busy callback is given, so enviando stays false and closing stays possible;
    // m_esperandoPdf is what holds back a second press.
    OperationOptions options;
    options.words = &textoFalloGuia;
    options.showFailure = [this](const QString &texto) { avisar(Aviso::error, texto); };
    std::function<QCoro::Task<bool>()> work = [guias, viaje, subir] { return guias->adjuntarPdfPendiente(viaje, subir); };
    const OperationOutcome<bool> outcome = co_await runOperation<bool>(alive, options, work);
    if (!alive)
        co_return;
    m_esperandoPdf = false;
    m_avisoEnvio.clear();
    // A finished run counts as resolved even when it returns false, meaning the PDF was not ready:
    // the user is told to attach it by hand and the form may end. A failed run leaves pdfResuelto
    // false, so it can be retried.
    if (outcome.done()) {
        m_creada->pdfResuelto = true;
        if (!*outcome.value)
            avisar(Aviso::warning, QStringLiteral("Guía emitida (%1). El PDF aún no está disponible; adjúntalo "
                                                  "manualmente si hace falta.")
                                       .arg(numero));
    }
    emit changed();
    notifyEmbeddedParent();
}

// ---- substitution ----

QCoro::Task<void> GuiaTransportistaEmisionSheetState::confirmarGrrSustituta()
{
    if (enviando() || !m_activo)
        co_return;
    // Evaluated afresh, not taken from the case found at opening, because the fields may have
    // changed since then.
    if (!reevaluar().puedeConfirmarGrrSustituta()) {
        avisar(Aviso::warning, QStringLiteral("La GRR no cumple los requisitos SUNAT para sustituir la GRT."));
        co_return;
    }
    const std::optional<qint64> viaje = idServicio();
    // Both are needed before the operation starts, as the trip's record is the only thing this
    // path changes.
    if (!viaje || !m_deps.serviciosController) {
        avisar(Aviso::error, QStringLiteral("No se encontró el servicio vinculado."));
        co_return;
    }
    const AliveGuard alive(this);
    ServiciosController *servicios = m_deps.serviciosController;
    const qint64 id = *viaje;
    OperationOptions options;
    // The shell's action closes too while the trip is patched.
    options.busy = [this](bool valor) { setEnviando(valor); };
    options.words = &textoFalloGuia;
    options.showFailure = [this](const QString &texto) { avisar(Aviso::error, texto); };
    // Captures the controller and the id by value, not the form. The patch marks the carrier stage
    // as not applicable and records that the shipper's guide replaced it; nothing goes to SUNAT
    // from here.
    std::function<QCoro::Task<void>()> work = [servicios, id] {
        ServicioTransportistaPatch patch;
        patch.estadoTransportista = ServicioEtapaEstado(ServicioEtapaEstado::noAplica);
        patch.modoTransportista = QStringLiteral("sustituida_por_grr");
        return servicios->patchTransportista(id, std::move(patch));
    };
    const OperationOutcome<void> outcome = co_await runOperation<void>(alive, options, work);
    // On failure the form stays open with the error already shown, and the user may confirm again.
    if (!alive || !m_activo || !outcome.done())
        co_return;
    avisar(Aviso::success, QStringLiteral("Etapa transportista cerrada: la GRR sustenta el traslado (sin GRT)."));
    emit terminada();
}
