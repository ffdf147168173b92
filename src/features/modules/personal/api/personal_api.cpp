/*
 * Sends the staff-compensation requests and decodes their answers. The endpoint methods build a
 * path, and a query where one is needed, and hand them to pedir, which sends, waits and turns a
 * refused status into an ApiException. What comes back goes through objetoDe, so a body that is
 * not a JSON object ends in a DecodeException before any record is read.
 */
#include "features/modules/personal/api/personal_api.h"

namespace {

// A list, text or number at the top level throws here; QJsonValue::toObject alone would quietly
// give an empty object.
QJsonObject objetoDe(const HttpResponse &r)
{
    const QJsonValue v = decodeJson(r.body);
    if (!v.isObject())
        throw DecodeException(QStringLiteral("La respuesta de compensaciones no es un objeto."));
    return v.toObject();
}

} // namespace

QCoro::Task<HttpResponse> PersonalApi::pedir(QByteArray method, QString path, url_rules::QueryItems query,
                                             QString operacion)
{
    QCoro::Task<HttpResponse> sending = send(method, urlUnderApiAuth(path, query));
    // QCoro tasks start running when called, so co_await only waits for the end and rethrows what
    // the task threw.
    HttpResponse r = co_await std::move(sending);
    // The override in this class decides: a 304 passes, while a 400 throws with a message such as
    // "Error personal/renta: 400".
    if (!isSuccessStatus(r.status))
        throw ApiException(r.status, r.body,
                           QStringLiteral("Error personal/%1: %2").arg(operacion, QString::number(r.status)));
    co_return r;
}

QCoro::Task<CompensacionPeriodoResponse> PersonalApi::getCompensacionPeriodo(QString periodo)
{
    QCoro::Task<HttpResponse> asking =
        pedir("GET", QStringLiteral("/personal/compensacion/periodo/%1").arg(url_rules::encodePathSegment(periodo)), {},
              QStringLiteral("periodo"));
    const HttpResponse r = co_await std::move(asking);
    // The raw body goes along because the parsed object no longer shows whether an id was written
    // 12 or 12.0.
    co_return CompensacionPeriodoResponse::fromJson(objetoDe(r), r.body);
}

QCoro::Task<QJsonObject> PersonalApi::getConciliacion(QString periodo)
{
    QCoro::Task<HttpResponse> asking = pedir(
        "GET", QStringLiteral("/personal/compensacion/conciliacion/%1").arg(url_rules::encodePathSegment(periodo)), {},
        QStringLiteral("conciliacion"));
    const HttpResponse r = co_await std::move(asking);
    co_return objetoDe(r);
}

QCoro::Task<QJsonObject> PersonalApi::getResumenRenta(int anio, int mesHasta)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("anio"), QString::number(anio)});
    query.append({QStringLiteral("mes_hasta"), QString::number(mesHasta)});
    QCoro::Task<HttpResponse> asking =
        pedir("GET", QStringLiteral("/personal/compensacion/renta"), query, QStringLiteral("renta"));
    const HttpResponse r = co_await std::move(asking);
    co_return objetoDe(r);
}

QCoro::Task<CompensacionServicio> PersonalApi::getCompensacionServicio(qint64 idServicio)
{
    QCoro::Task<HttpResponse> asking =
        pedir("GET",
              QStringLiteral("/personal/compensacion/servicio/%1")
                  .arg(url_rules::encodePathSegment(QString::number(idServicio))),
              {}, QStringLiteral("servicio"));
    const HttpResponse r = co_await std::move(asking);
    co_return CompensacionServicio::fromJson(objetoDe(r));
}

QCoro::Task<QJsonObject> PersonalApi::postBackfill()
{
    QCoro::Task<HttpResponse> asking =
        pedir("POST", QStringLiteral("/personal/compensacion/backfill"), {}, QStringLiteral("backfill"));
    const HttpResponse r = co_await std::move(asking);
    co_return objetoDe(r);
}
