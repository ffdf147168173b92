/*
 * Builds and awaits the two GET requests of the results service and turns their JSON bodies into
 * typed responses. Both methods follow one path: query items, a URL from urlUnderApiAuth, a call
 * with its own deadline from m_limites, the status test, then decoding. A bad status or a body
 * that is not an object leaves the coroutine as an exception, so the awaiting caller has to handle
 * it.
 */
#include "features/modules/resultados/api/resultados_api.h"

#include <QStringList>

namespace {

void anadirEjecutoras(url_rules::QueryItems &query, const std::optional<QList<qint64>> &ejecutoras)
{
    // None and an empty list both leave the parameter out, rather than sending an empty one.
    if (!ejecutoras || ejecutoras->isEmpty())
        return;
    QStringList ids;
    ids.reserve(ejecutoras->size());
    for (const qint64 id : *ejecutoras)
        ids << QString::number(id);
    // One parameter carries the whole list: ids 3 and 7 give ejecutoras=3,7.
    query.append({QStringLiteral("ejecutoras"), ids.join(QLatin1Char(','))});
}

QJsonObject objetoDe(const QByteArray &body)
{
    const QJsonValue v = decodeJson(body);
    if (!v.isObject())
        throw DecodeException(QStringLiteral("La respuesta de resultados no es un objeto."));
    return v.toObject();
}

CallOptions conPlazo(std::chrono::milliseconds plazo)
{
    CallOptions options;
    options.deadline = plazo;
    return options;
}

} // namespace

QCoro::Task<ResumenEjecutorasResponse> ResultadosApi::getResumenEjecutoras(std::optional<QList<qint64>> ejecutoras,
                                                                           QString periodo)
{
    url_rules::QueryItems query{{QStringLiteral("periodo"), periodo}};
    anadirEjecutoras(query, ejecutoras);
    QCoro::Task<HttpResponse> sending = send("GET", urlUnderApiAuth(QStringLiteral("/resultados/ejecutoras/resumen"), query),
                                             std::nullopt, conPlazo(m_limites.resumen));
    const HttpResponse r = co_await std::move(sending);
    // Both texts go in through a single arg() call, so a "%1" inside the server's body stays as it
    // is instead of being replaced.
    if (!isSuccessStatus(r.status))
        throw ApiException(r.status, r.body,
                           QStringLiteral("Error resultados/ejecutoras: %1; %2")
                               .arg(QString::number(r.status), QString::fromUtf8(r.body)));
    co_return ResumenEjecutorasResponse::fromJson(objetoDe(r.body));
}

QCoro::Task<VentanasProductividadResponse>
ResultadosApi::getVentanasProductividad(std::optional<QList<qint64>> ejecutoras, QString mes)
{
    url_rules::QueryItems query{{QStringLiteral("mes"), mes}};
    anadirEjecutoras(query, ejecutoras);
    QCoro::Task<HttpResponse> sending =
        send("GET", urlUnderApiAuth(QStringLiteral("/resultados/productividad/ventanas"), query), std::nullopt,
             conPlazo(m_limites.ventanas));
    const HttpResponse r = co_await std::move(sending);
    if (!isSuccessStatus(r.status))
        throw ApiException(r.status, r.body, QStringLiteral("Error resultados/ventanas: %1").arg(r.status));
    co_return VentanasProductividadResponse::fromJson(objetoDe(r.body));
}
