// Billing templates, quotes and webhooks: the company's billing settings.
#include "features/modules/facturacion/api/facturacion_api.h"

#include "core/api/json_readers.h"
#include "core/api/write_outcome.h"
#include "features/modules/facturacion/api/facturacion_contracts.h"

#include <QJsonArray>

namespace {

// Each call here is a coroutine that makes one request to the billing service, waits for the
// answer and turns it into typed rows, a plain map or bytes. Template calls judge the HTTP status
// themselves and throw on a failure, before any row is read. Quote calls that return a map hand it
// over whatever the status, so their caller must look for a refusal in it; only the create and the
// conversion first throw when the outcome of the write is unknown. Webhook writes check the target
// URL before a request goes out. Success means any status from 200 to 299, and the helpers share
// no state.
bool configuracionEsExito(int status)
{
    return status >= 200 && status < 300;
}

// A create's answer that tells nothing (a proxy's 502/504, a 2xx that is no
// JSON object) is a failure the outcome rule reads as unknown, never a relay
// refusal: the service may have stored it.
void exigirRespuestaSabida(int status, bool decoded, bool conCuerpo, AnswerFacts hechos)
{
    // Two cases throw: a failing status whose write outcome is unknown, and a 2xx that was not
    // decoded. A 200 with an HTML page has exito true and decoded false, so it throws; a failing
    // status with a known outcome returns normally, and its map goes on to the caller as a
    // refusal.
    const bool exito = configuracionEsExito(status);
    // The message is left empty because such an answer has no words of the service to show; the
    // status and the facts travel in the exception so the outcome can still be judged from them.
    if ((!exito && writeOutcomeOfStatus(status, conCuerpo) == WriteOutcome::unknown) || (exito && !decoded))
        throw FacturacionApiException(status, QString(), hechos);
}

QString pathModelos()
{
    return FacturacionContracts::base() + QStringLiteral("/modelos-facturacion");
}

QString pathCotizaciones()
{
    return FacturacionContracts::base() + QStringLiteral("/cotizaciones");
}

QString pathWebhooks()
{
    return FacturacionContracts::base() + QStringLiteral("/webhooks");
}

// The state goes into the body exactly as given: it is neither trimmed nor checked against a list
// of known states here.
QByteArray cuerpoEstadoCotizacion(const QString &estado)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("estado"), estado);
    return body.toJson();
}

// Kept in a plain function because gcc 12 rejects braced lists inside a coroutine. It asks for a
// page size but names no page.
url_rules::QueryItems entregasQuery()
{
    return {{QStringLiteral("per_page"), QString::number(FacturacionWebhookEntregas::kPorPagina)}};
}

// Only https targets: the service would otherwise post billing data in clear.
void exigirWebhookHttps(const QString &texto)
{
    // Strict mode makes QUrl reject a malformed address instead of repairing it. Spaces at the
    // ends are forgiven for this check only; the caller's text stays as it was.
    const QUrl url(texto.trimmed(), QUrl::StrictMode);
    if (url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty())
        return;
    throw AppException(QStringLiteral("La URL del webhook debe usar https://."));
}

// Being noreturn, it lets a caller carry on after the check as if the type were proven. It throws
// a plain AppException with text only, so the HTTP status of the reply is not passed on.
[[noreturn]] void configuracionTipoInvalido(const QString &texto)
{
    throw AppException(QStringLiteral("Respuesta inválida del servidor: ") + texto);
}

} // namespace

// ---- billing templates ----

QCoro::Task<QList<ModeloFacturacion>> FacturacionApi::obtenerModelosFacturacion(std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(pathModelos()), std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // The status is judged before the decoding, so a 500 with an unreadable body is reported as a
    // 500 and not as a malformed success.
    if (!configuracionEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    // A success that is no JSON object is a failure, never an empty list.
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    const QJsonValue data = reply.map.value(QStringLiteral("data"));
    QList<ModeloFacturacion> modelos;
    // A missing or null "data" counts as a company with no templates and gives an empty list; any
    // other value that is not an array, such as {"data": 5}, throws just below.
    if (data.isUndefined() || data.isNull())
        co_return modelos;
    if (!data.isArray())
        configuracionTipoInvalido(QStringLiteral("\"data\" no es una lista."));
    for (const QJsonValue &row : data.toArray()) {
        // One row of the wrong type fails the whole list, so the caller never gets a list that is
        // silently short. The webhook deliveries below follow the opposite rule and skip such
        // rows.
        if (!row.isObject())
            configuracionTipoInvalido(QStringLiteral("un elemento de la lista no es un objeto."));
        modelos << ModeloFacturacion::fromApiRow(row.toObject());
    }
    co_return modelos;
}

namespace {

// Accepts the template either wrapped or bare: {"data": {"id": 7}} and {"id": 7} both read the row
// with id 7. When "data" is there but is no object, the whole map is read as the row.
ModeloFacturacion modeloDeRespuesta(const QJsonObject &map)
{
    const QJsonValue data = map.value(QStringLiteral("data"));
    return ModeloFacturacion::fromApiRow(data.isObject() ? data.toObject() : map);
}

} // namespace

// The body is taken by value, as are the other parameters of these coroutines: a value lives in
// the coroutine frame, while a reference to a caller's temporary could dangle once the call
// suspends.
QCoro::Task<ModeloFacturacion> FacturacionApi::crearModeloFacturacion(OrderedJsonObject body,
                                                                      std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange("POST", urlFor(pathModelos()), body.toJson(), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!configuracionEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    // A 2xx can still carry a refusal, so this runs before the row is read; otherwise the
    // refusal's map would be turned into a template. It comes after the decode check because it
    // needs a map that was really parsed.
    rechazarSiRehusa(reply, &FacturacionApi::mensajeUsuarioFacturacion);
    co_return modeloDeRespuesta(reply.map);
}

QCoro::Task<ModeloFacturacion> FacturacionApi::actualizarModeloFacturacion(qint64 id, OrderedJsonObject body,
                                                                           std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("PUT", urlFor(FacturacionContracts::modeloFacturacionById(id)),
                                             body.toJson(), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!configuracionEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    // The answer's row is returned, not the body that was sent, so the caller sees the values the
    // service reports after the update.
    co_return modeloDeRespuesta(reply.map);
}

QCoro::Task<void> FacturacionApi::eliminarModeloFacturacion(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("DELETE", urlFor(FacturacionContracts::modeloFacturacionById(id)),
                                             std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // Only the status counts. The decoded flag is not tested, so a 204 without a body is a
    // successful delete.
    if (!configuracionEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
}

// ---- quotes: every answer is the relay envelope, judged by the repository ----

QCoro::Task<QJsonObject> FacturacionApi::cotizacionObtener(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("GET", urlFor(FacturacionContracts::cotizacionById(id)), std::nullopt,
                                             FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // Neither the status nor the decoded flag is tested or passed on: a 404 with a JSON body
    // returns that body like a 200 does, and the caller has to tell them apart by its content.
    co_return reply.map;
}

QCoro::Task<QJsonObject> FacturacionApi::cotizacionCrear(OrderedJsonObject body, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange("POST", urlFor(pathCotizaciones()), body.toJson(), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // Must come before the map is returned: an answer that leaves the creation in doubt would
    // otherwise reach the caller as an ordinary map and could be taken for a refusal, inviting a
    // second quote.
    exigirRespuestaSabida(reply.status, reply.decoded, reply.conCuerpo, reply.hechos());
    co_return reply.map;
}

// Sends just the fields the caller put in the body; nothing is added or filled in here.
QCoro::Task<QJsonObject> FacturacionApi::cotizacionActualizarParcial(qint64 id, OrderedJsonObject body,
                                                                     std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("PUT", urlFor(FacturacionContracts::cotizacionById(id)), body.toJson(),
                                             FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

QCoro::Task<QJsonObject> FacturacionApi::cotizacionEnviar(qint64 id, std::chrono::milliseconds deadline)
{
    // The action is named by the path alone, so the body is an empty JSON object. It is still a
    // body, which matters because Qt may send a bodiless POST again when the connection closes
    // before an answer.
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::cotizacionEnviar(id)),
                                             QByteArray("{}"), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

QCoro::Task<QJsonObject> FacturacionApi::cotizacionAceptar(qint64 id, std::chrono::milliseconds deadline)
{
    // Same shape as the send above, with only the path differing; a refusal by the service comes
    // back inside the map.
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::cotizacionAceptar(id)),
                                             QByteArray("{}"), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

QCoro::Task<QJsonObject> FacturacionApi::cotizacionRechazar(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::cotizacionRechazar(id)),
                                             QByteArray("{}"), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

QCoro::Task<QJsonObject> FacturacionApi::cotizacionActualizarEstado(qint64 id, QString estado,
                                                                    std::chrono::milliseconds deadline)
{
    // The new state travels in the body, so one path per quote serves every state.
    QCoro::Task<Reply> exchanging = exchange("PUT", urlFor(FacturacionContracts::cotizacionEstado(id)),
                                             cuerpoEstadoCotizacion(estado), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

// The body comes before the id here, unlike in the partial update, which takes the id first.
QCoro::Task<QJsonObject> FacturacionApi::cotizacionConvertir(OrderedJsonObject body, qint64 id,
                                                             std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::cotizacionConvertir(id)),
                                             body.toJson(), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // A conversion is held to the same rule as a create: if the answer does not tell whether it
    // was done, the caller gets an exception with the facts and not a map.
    exigirRespuestaSabida(reply.status, reply.decoded, reply.conCuerpo, reply.hechos());
    co_return reply.map;
}

QCoro::Task<QJsonObject> FacturacionApi::cotizacionesPendientesConversion(std::chrono::milliseconds deadline)
{
    // This path hangs from the quotes collection and has no id in it: the base, then
    // "/cotizaciones", then "/pendientes-conversion".
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(pathCotizaciones() + QStringLiteral("/pendientes-conversion")), std::nullopt,
                 FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

QCoro::Task<QByteArray> FacturacionApi::downloadCotizacionPdf(qint64 id, std::chrono::milliseconds deadline)
{
    // Goes through fetchBytes and not exchange with the JSON decoder, since the expected answer is
    // a file and not an object.
    QCoro::Task<QByteArray> fetching =
        fetchBytes(urlFor(FacturacionContracts::cotizacionPdf(id)), QStringLiteral("PDF de cotización"), deadline);
    QByteArray bytes = co_await std::move(fetching);
    co_return bytes;
}

// ---- webhooks ----

QCoro::Task<QList<FacturacionWebhook>> FacturacionApi::listarWebhooks(std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(pathWebhooks()), std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // Webhooks are not relayed as raw maps like the quotes: a failing status or an undecoded
    // success throws here, so an empty list means that the answer held no rows.
    if (!configuracionEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    // Read as they came: the guide-row normaliser has nothing to add to a webhook.
    QList<FacturacionWebhook> webhooks;
    for (const QJsonObject &row : extractListPayload(reply.map, nullptr))
        webhooks << FacturacionWebhook::fromJson(row);
    co_return webhooks;
}

QCoro::Task<FacturacionWebhook> FacturacionApi::crearWebhook(FacturacionWebhookEntrada entrada,
                                                             std::chrono::milliseconds deadline)
{
    // Checked first, so a bad address fails before anything is sent. As this is a coroutine, the
    // exception reaches the caller when it awaits the task, not at the call.
    exigirWebhookHttps(entrada.url);
    // A refusal inside a 2xx fails with the service's words: nothing was made.
    QCoro::Task<QJsonObject> requesting = requestAsserted("POST", urlFor(pathWebhooks()), entrada.toPayload().toJson(),
                                                          FacturacionDecoder::jsonObject, deadline);
    const QJsonObject payload = co_await std::move(requesting);
    co_return FacturacionWebhook::fromJson(payload);
}

QCoro::Task<FacturacionWebhook> FacturacionApi::actualizarWebhook(qint64 id, FacturacionWebhookEntrada entrada,
                                                                  std::chrono::milliseconds deadline)
{
    // An update can change the target too, so it passes the same check as a create.
    exigirWebhookHttps(entrada.url);
    QCoro::Task<QJsonObject> requesting =
        requestObject("PUT", urlFor(FacturacionContracts::webhookById(id)), entrada.toPayload().toJson(),
                      FacturacionDecoder::jsonObject, deadline);
    const QJsonObject payload = co_await std::move(requesting);
    co_return FacturacionWebhook::fromJson(payload);
}

QCoro::Task<void> FacturacionApi::eliminarWebhook(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("DELETE", urlFor(FacturacionContracts::webhookById(id)), std::nullopt,
                                             FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // As with templates, the body of the answer is not needed for a delete, and the status alone
    // decides.
    if (!configuracionEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
}

QCoro::Task<QJsonObject> FacturacionApi::probarWebhook(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<QJsonObject> requesting = requestObject("POST", urlFor(FacturacionContracts::webhookTest(id)),
                                                        std::nullopt, FacturacionDecoder::jsonObject, deadline);
    QJsonObject payload = co_await std::move(requesting);
    // The result of the test is handed over unread; its meaning is left to the caller.
    co_return payload;
}

QCoro::Task<FacturacionWebhookEntregas> FacturacionApi::listarWebhookEntregas(qint64 id,
                                                                              std::chrono::milliseconds deadline)
{
    // A single request is made and no further page is asked for, so the result holds at most what
    // one answer brings.
    QCoro::Task<QJsonObject> requesting =
        requestObject("GET", urlFor(FacturacionContracts::webhookDeliveries(id), entregasQuery()), std::nullopt,
                      FacturacionDecoder::jsonObject, deadline);
    const QJsonObject payload = co_await std::move(requesting);
    // "items", else the answer itself, which is an object: so no "items" list, no deliveries.
    FacturacionWebhookEntregas result;
    const QJsonValue items = payload.value(QStringLiteral("items"));
    if (items.isArray()) {
        for (const QJsonValue &item : items.toArray()) {
            // Entries that are not objects are skipped: [{...}, null, 5] gives one delivery and no
            // error.
            if (item.isObject())
                result.entregas << FacturacionWebhookDelivery::fromJson(item.toObject());
        }
    }
    co_return result;
}
