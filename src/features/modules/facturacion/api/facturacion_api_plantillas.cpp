// The example trip a client's billing template previews with.
#include "features/modules/facturacion/api/facturacion_api.h"

#include "features/modules/facturacion/api/facturacion_contracts.h"

QCoro::Task<PlantillaContextoEjemplo> FacturacionApi::obtenerContextoPlantilla(qint64 idCliente,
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
    co_return PlantillaContextoEjemplo::fromApi(reply.map);
}
