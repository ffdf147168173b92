/*
 * Sends guides and corrections once per call and works out what happened when the answer is lost.
 * A creation reads the day's guides, sends, and only if the outcome is unknown reads the day again
 * to look for an id that was not there before. A correction needs no earlier list because its id
 * is known, so it just reads that guide again. Refusals and cancellations leave as exceptions; the
 * other endings come back as a GuiaEnvioResultado.
 */
#include "features/modules/facturacion/services/guia_emision_control.h"

#include "core/api/json_readers.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/api/facturacion_api.h"
#include "features/modules/facturacion/controllers/guias_controller.h"
#include "core/api/write_outcome.h"

#include <functional>

QSet<qint64> GuiasDelDia::ids() const
{
    QSet<qint64> out;
    // Rows without a readable integer id are left out, and repeated ids collapse into one.
    for (const QJsonObject &f : filas)
        if (const std::optional<qint64> id = json::integer(f.value(QStringLiteral("id"))))
            out.insert(*id);
    return out;
}

namespace guia_emision {

// The same date serves as both ends of the range, which limits the list to one day. A failure or
// time-out reaches the caller as an exception, never as an empty list that would look like a day
// without guides.
QCoro::Task<GuiasDelDia> guiasDelDia(FacturacionApi &api, QString fecha, std::chrono::milliseconds limite,
                                     QString tipoGuia)
{
    const std::optional<QString> dia = fecha;
    const std::optional<QString> tipo = tipoGuia;
    // The lambda captures this coroutine's locals by reference; they stay alive in its frame until
    // the await below has finished. The limit goes both to the request and to the surrounding
    // time-out.
    QCoro::Task<QList<QJsonObject>> leyendo = withTimeout(
        [&] { return api.listarGuias(dia, dia, tipo, kLimiteVerificacion, std::nullopt, limite); }, limite,
        QStringLiteral("La consulta de guías se demoró demasiado (timeout)."));
    GuiasDelDia out;
    out.filas = co_await std::move(leyendo);
    // Reaching the limit counts as full even if the day holds exactly that many: 200 rows set
    // `lleno`, 199 do not.
    out.lleno = out.filas.size() >= kLimiteVerificacion;
    co_return out;
}

namespace {

// The send's answer, or none with `fallo` set when the answer was lost and
// the outcome is open; a refusal passes on as it came.
QCoro::Task<std::optional<QJsonObject>> respuestaOIncierta(QCoro::Task<QJsonObject> enviando, std::exception_ptr *fallo)
{
    // `fallo` must point to a variable that outlives this task, which is why callers keep it in
    // their own frame until the await ends.
    try {
        std::optional<QJsonObject> respuesta = co_await std::move(enviando);
        co_return respuesta;
    } catch (const CancelledException &) {
        // A cancellation is not a lost answer: it passes on at once, so no second read starts for
        // a caller that has stopped waiting.
        throw;
    } catch (...) {
        *fallo = std::current_exception();
    }
    // Only an unknown outcome turns into an empty result. Any other failure is rethrown here,
    // which also ends the calling coroutine before it reads anything again.
    if (writeOutcome(*fallo) != WriteOutcome::unknown)
        std::rethrow_exception(*fallo);
    co_return std::nullopt;
}

} // namespace

// Returns the first row, in the service's order, that is both new and of the series.
std::optional<QJsonObject> guiaNueva(const GuiasDelDia &despues, const QSet<qint64> &antes, const QString &serie)
{
    for (const QJsonObject &f : despues.filas) {
        const std::optional<qint64> id = json::integer(f.value(QStringLiteral("id")));
        // Without an id a row can't be shown to be new, so it is skipped like a known one.
        if (!id || antes.contains(*id))
            continue;
        // Spaces and case are ignored, so " t001" and "T001" are the same series.
        if (json::text(f.value(QStringLiteral("serie"))).trimmed().compare(serie.trimmed(), Qt::CaseInsensitive) == 0)
            return f;
    }
    return std::nullopt;
}

namespace {

// Creates a guide of `tipo` once through `crear`: the day read before, and
// again after a lost answer.
QCoro::Task<GuiaEnvioResultado> crearGuiaUnaVez(FacturacionApi &api, QString tipo, QString fecha, QString serie,
                                                std::function<QCoro::Task<QJsonObject>()> crear)
{
    // Nothing is sent unless the day could be read: a lost answer must be told apart.
    QCoro::Task<GuiasDelDia> previas = guiasDelDia(api, fecha, kLimiteLectura, tipo);
    const GuiasDelDia antes = co_await std::move(previas);
    // These ids must be collected before crear() runs; taken later they could include the new
    // guide, and guiaNueva would then discard it as already known.
    const QSet<qint64> idsAntes = antes.ids();
    std::exception_ptr fallo;
    QCoro::Task<std::optional<QJsonObject>> creando = respuestaOIncierta(crear(), &fallo);
    const std::optional<QJsonObject> creada = co_await std::move(creando);
    if (creada) {
        GuiaEnvioResultado hecho;
        hecho.estado = GuiaEnvioEstado::emitida;
        hecho.respuesta = *creada;
        co_return hecho;
    }
    GuiaEnvioResultado out;
    out.fallo = fallo;
    // Declared outside the try block so that the comparison below runs only after a read that
    // succeeded.
    std::optional<GuiasDelDia> despues;
    try {
        QCoro::Task<GuiasDelDia> releyendo = guiasDelDia(api, fecha, kLimiteLectura, tipo);
        despues = co_await std::move(releyendo);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // `fallo` keeps the send's failure, not that of this read, because the send is what the
        // user has to hear about.
        out.estado = GuiaEnvioEstado::desconocida;
        co_return out;
    }
    // The listed row takes the place of the lost answer, and the failure is cleared because the
    // guide is known to exist.
    if (const std::optional<QJsonObject> nueva = guiaNueva(*despues, idsAntes, serie)) {
        out.estado = GuiaEnvioEstado::emitida;
        out.respuesta = *nueva;
        out.fallo = nullptr;
        co_return out;
    }
    // No match proves absence only in a complete list: with 12 rows the guide was not issued, with
    // 200 it may lie beyond the limit, so the outcome stays unknown.
    out.estado = despues->lleno ? GuiaEnvioEstado::desconocida : GuiaEnvioEstado::noEmitida;
    co_return out;
}

} // namespace

QCoro::Task<GuiaEnvioResultado> crearGuiaRemisionUnaVez(GuiasController &guias, FacturacionApi &api,
                                                        OrderedJsonObject body, QString fecha, QString serie)
{
    GuiasController *g = &guias;
    // The body is copied into the callable, which crearGuiaUnaVez then owns, so the send can start
    // after this function has returned. The controller is held by pointer and must outlive the
    // task.
    std::function<QCoro::Task<QJsonObject>()> crear = [g, body] { return g->crearGuiaRemision(body); };
    return crearGuiaUnaVez(api, QStringLiteral("09"), std::move(fecha), std::move(serie),
                           std::move(crear));
}

QCoro::Task<GuiaEnvioResultado> crearGuiaTransportistaUnaVez(GuiasController &guias, FacturacionApi &api,
                                                             OrderedJsonObject body, QString fecha, QString serie)
{
    GuiasController *g = &guias;
    std::function<QCoro::Task<QJsonObject>()> crear = [g, body] { return g->crearGuiaTransportista(body); };
    return crearGuiaUnaVez(api, QStringLiteral("31"), std::move(fecha), std::move(serie),
                           std::move(crear));
}

QString textoSinRespuesta(bool correccion)
{
    return correccion
               ? QStringLiteral("No se pudo confirmar si la corrección se envió. Búscala en Guías antes de reenviarla.")
               : QStringLiteral("No se pudo confirmar si la guía se emitió. Búscala en Guías antes de emitirla otra vez.");
}

QString textoCorreccionSinConfirmar(const QJsonObject &guia)
{
    QString estado = json::text(guia.value(QStringLiteral("sunat_status"))).trimmed();
    // A blank state shows as a dash, so the sentence never has a hole where the state belongs.
    if (estado.isEmpty())
        estado = QStringLiteral("—");
    return QStringLiteral("No llegó la respuesta de la corrección. Estado actual de la guía: %1. Revísala antes de "
                          "reenviarla.")
        .arg(estado);
}

QCoro::Task<GuiaEnvioResultado> actualizarGuiaUnaVez(GuiasController &guias, qint64 id, OrderedJsonObject body)
{
    std::exception_ptr fallo;
    // A refusal is thrown out of the await below, so the second read happens only for an unknown
    // outcome.
    QCoro::Task<std::optional<QJsonObject>> enviando = respuestaOIncierta(guias.actualizarGuia(id, body), &fallo);
    const std::optional<QJsonObject> corregida = co_await std::move(enviando);
    if (corregida) {
        GuiaEnvioResultado hecho;
        hecho.estado = GuiaEnvioEstado::emitida;
        hecho.respuesta = *corregida;
        co_return hecho;
    }
    GuiaEnvioResultado out;
    out.fallo = fallo;
    try {
        // The state is set after the read, so a failed read leaves `respuesta` empty. `fallo`
        // stays set either way, since reading the guide doesn't show whether the correction was
        // applied.
        QCoro::Task<QJsonObject> leyendo = guias.obtenerGuia(id);
        out.respuesta = co_await std::move(leyendo);
        out.estado = GuiaEnvioEstado::noEmitida;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        out.estado = GuiaEnvioEstado::desconocida;
    }
    co_return out;
}

} // namespace guia_emision
