// Billing templates: the company's invoice models and the example trip they preview with.
#include "features/modules/facturacion/plantillas/api/plantillas_facturacion_api.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"

#include <QJsonArray>

namespace {

// Takes 200 to 299, with 300 already a failure. It judges the status alone, so the callers that
// need a body also test `decoded`.
bool plantillasEsExito(int status)
{
    return status >= 200 && status < 300;
}

// The collection path, used to list and to create; calls on one model take their path from
// FacturacionContracts by id.
QString pathModelos()
{
    return FacturacionContracts::base() + QStringLiteral("/modelos-facturacion");
}

// Always throws, so callers can go on as if the checked type held. It raises an AppException with
// text only, where the failures below carry the reply's status and facts.
[[noreturn]] void configuracionTipoInvalido(const QString &texto)
{
    throw AppException(QStringLiteral("Respuesta inválida del servidor: ") + texto);
}

} // namespace

// ---- billing templates ----

QCoro::Task<QList<ModeloFacturacion>> PlantillasFacturacionApi::obtenerModelosFacturacion(std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(pathModelos()), std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // The status is judged before the body, so a failed reply reports the error drawn from its own
    // content even when that content did not decode.
    if (!plantillasEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    // A success that is no JSON object is a failure, never an empty list.
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    // A missing or null "data" gives an empty list, as does an empty array; another type, such as
    // an object or a text, throws.
    const QJsonValue data = reply.map.value(QStringLiteral("data"));
    QList<ModeloFacturacion> modelos;
    if (data.isUndefined() || data.isNull())
        co_return modelos;
    if (!data.isArray())
        configuracionTipoInvalido(QStringLiteral("\"data\" no es una lista."));
    // One row that is not an object throws and drops the rows already read, so a caller gets the
    // full list or a failure, never a part of it.
    for (const QJsonValue &row : data.toArray()) {
        if (!row.isObject())
            configuracionTipoInvalido(QStringLiteral("un elemento de la lista no es un objeto."));
        modelos << ModeloFacturacion::fromApiRow(row.toObject());
    }
    co_return modelos;
}

namespace {

// Accepts the model wrapped in "data" or lying at the top level of the reply. When "data" is
// missing, null or a list, the whole map is read as the row.
ModeloFacturacion modeloDeRespuesta(const QJsonObject &map)
{
    const QJsonValue data = map.value(QStringLiteral("data"));
    return ModeloFacturacion::fromApiRow(data.isObject() ? data.toObject() : map);
}

} // namespace

// Posts the body and returns the model as the server answered it, not as it was sent. The body is
// taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<ModeloFacturacion> PlantillasFacturacionApi::crearModeloFacturacion(OrderedJsonObject body,
                                                                                std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange("POST", urlFor(pathModelos()), body.toJson(), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!plantillasEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    // Runs on a decoded 2xx reply and before a model is read from it; moved lower, a refusal it
    // raises would come after the row had been parsed.
    rechazarSiRehusa(reply, &PlantillasFacturacionApi::mensajeUsuarioFacturacion);
    co_return modeloDeRespuesta(reply.map);
}

// Sends a PUT to the model's own path and reads the result from the reply, so the returned model
// can differ from the body sent.
QCoro::Task<ModeloFacturacion> PlantillasFacturacionApi::actualizarModeloFacturacion(qint64 id, OrderedJsonObject body,
                                                                                     std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("PUT", urlFor(FacturacionContracts::modeloFacturacionById(id)),
                                             body.toJson(), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!plantillasEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    co_return modeloDeRespuesta(reply.map);
}

// Success rests on the status alone: nothing is read from a 2xx reply, so a body that did not
// decode does not fail the delete. A failed status still uses the reply's content for its error.
QCoro::Task<void> PlantillasFacturacionApi::eliminarModeloFacturacion(qint64 id, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("DELETE", urlFor(FacturacionContracts::modeloFacturacionById(id)),
                                             std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!plantillasEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
}

// ---- the template preview's example trip ----

QCoro::Task<PlantillaContextoEjemplo> PlantillasFacturacionApi::obtenerContextoPlantilla(qint64 idCliente,
                                                                             std::chrono::milliseconds deadline)
{
    // The path carries its own query ("?id_cliente=").
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(FacturacionContracts::modelosFacturacionContextoPlantilla(idCliente)), std::nullopt,
                 FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (reply.status < 200 || reply.status >= 300)
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    // A success that is no JSON object fails: it must not read as "no example trip".
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    // The example is read from the top level of the reply; "data" is not unwrapped here as it is
    // for a saved model.
    co_return PlantillaContextoEjemplo::fromApi(reply.map);
}
