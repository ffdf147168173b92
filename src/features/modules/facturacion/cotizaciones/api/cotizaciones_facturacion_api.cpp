// Quotes: every answer is the relay envelope, judged by the repository.
#include "features/modules/facturacion/cotizaciones/api/cotizaciones_facturacion_api.h"

#include "core/api/write_outcome.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"

namespace {

bool cotizacionesEsExito(int status)
{
    return status >= 200 && status < 300;
}

// A create's answer that tells nothing (a proxy's 502/504, a 2xx that is no
// JSON object) is a failure the outcome rule reads as unknown, never a relay
// refusal: the service may have stored it.
void exigirRespuestaSabida(int status, bool decoded, bool conCuerpo, AnswerFacts hechos)
{
    // Two cases throw: a status outside 2xx whose outcome is unknown, and a 2xx that did not
    // decode. A decoded 200 passes, and so does a failure status with a known outcome, whose
    // envelope then goes to the caller.
    const bool exito = cotizacionesEsExito(status);
    if ((!exito && writeOutcomeOfStatus(status, conCuerpo) == WriteOutcome::unknown) || (exito && !decoded))
        throw FacturacionApiException(status, QString(), hechos);
}

// The collection's path, shared by the create and the list of quotes pending conversion; calls on
// one quote take theirs from FacturacionContracts.
QString pathCotizaciones()
{
    return FacturacionContracts::base() + QStringLiteral("/cotizaciones");
}

// A body with `estado` as its one field; the text goes out as given, with no check of its value
// here.
QByteArray cuerpoEstadoCotizacion(const QString &estado)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("estado"), estado);
    return body.toJson();
}

} // namespace

// ---- quotes: every answer is the relay envelope, judged by the repository ----

QCoro::Task<QJsonObject> CotizacionesFacturacionApi::cotizacionObtener(qint64 id, std::chrono::milliseconds deadline)
{
    // The status is not looked at here: a refusal comes back in the same map as a quote does, so
    // the caller must judge the envelope before it reads any quote field.
    QCoro::Task<Reply> exchanging = exchange("GET", urlFor(FacturacionContracts::cotizacionById(id)), std::nullopt,
                                             FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

// Creates a quote. A lost or unreadable answer leaves open whether it was stored, so this call
// tells that case apart from a refusal by throwing.
QCoro::Task<QJsonObject> CotizacionesFacturacionApi::cotizacionCrear(OrderedJsonObject body,
                                                                     std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange("POST", urlFor(pathCotizaciones()), body.toJson(), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // Must run before the map is returned: a 2xx with an unreadable body would otherwise arrive as
    // an envelope with `ok` false and pass for a refusal, though the quote may exist.
    exigirRespuestaSabida(reply.status, reply.decoded, reply.conCuerpo, reply.hechos());
    co_return reply.map;
}

// Sends the given fields to the quote's own path, the same one the read uses. There is no outcome
// check, so an answer that is no JSON comes back as an envelope with `ok` false.
QCoro::Task<QJsonObject> CotizacionesFacturacionApi::cotizacionActualizarParcial(qint64 id, OrderedJsonObject body,
                                                                                 std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("PUT", urlFor(FacturacionContracts::cotizacionById(id)), body.toJson(),
                                             FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

// The path carries both the id and the action, so there is nothing to put in the body and an empty
// JSON object is sent.
QCoro::Task<QJsonObject> CotizacionesFacturacionApi::cotizacionEnviar(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::cotizacionEnviar(id)),
                                             QByteArray("{}"), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

// Built like cotizacionEnviar, with the path alone telling the actions apart; a refused acceptance
// is found in the returned map.
QCoro::Task<QJsonObject> CotizacionesFacturacionApi::cotizacionAceptar(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::cotizacionAceptar(id)),
                                             QByteArray("{}"), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

// Takes no reason for the rejection: the id in the path is all that the service is told.
QCoro::Task<QJsonObject> CotizacionesFacturacionApi::cotizacionRechazar(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::cotizacionRechazar(id)),
                                             QByteArray("{}"), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

// Sets the state by its name, through one path for any state, where accepting and rejecting have
// paths of their own.
QCoro::Task<QJsonObject> CotizacionesFacturacionApi::cotizacionActualizarEstado(qint64 id, QString estado,
                                                                                std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("PUT", urlFor(FacturacionContracts::cotizacionEstado(id)),
                                             cuerpoEstadoCotizacion(estado), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

// Converting creates a document, as cotizacionCrear does, so its answer goes through the same
// check.
QCoro::Task<QJsonObject> CotizacionesFacturacionApi::cotizacionConvertir(OrderedJsonObject body, qint64 id,
                                                                         std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::cotizacionConvertir(id)),
                                             body.toJson(), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // The voucher may exist although the answer tells nothing, so such an answer leaves as an
    // exception and the caller can look the quote up instead of taking it as refused.
    exigirRespuestaSabida(reply.status, reply.decoded, reply.conCuerpo, reply.hechos());
    co_return reply.map;
}

// Takes no filter or page; the answer is whatever the service lists, still wrapped in the
// envelope.
QCoro::Task<QJsonObject> CotizacionesFacturacionApi::cotizacionesPendientesConversion(std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(pathCotizaciones() + QStringLiteral("/pendientes-conversion")), std::nullopt,
                 FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    co_return reply.map;
}

// The answer is a file, so it goes through fetchBytes and the caller gets plain bytes with no
// envelope to judge.
QCoro::Task<QByteArray> CotizacionesFacturacionApi::downloadCotizacionPdf(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<QByteArray> fetching =
        fetchBytes(urlFor(FacturacionContracts::cotizacionPdf(id)), QStringLiteral("PDF de cotización"), deadline);
    QByteArray bytes = co_await std::move(fetching);
    co_return bytes;
}
