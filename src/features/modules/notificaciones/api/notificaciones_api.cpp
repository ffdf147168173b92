/*
 * Lists the user's notifications and marks them as read over HTTP. Each request takes its address
 * from url() and goes through call(), which applies the deadline and headers of opciones() and
 * turns a status other than 200 into an ApiException worded by errorText(). Only listar() reads
 * the body of a successful answer, and it raises DecodeException when the shape is wrong.
 */
#include "features/modules/notificaciones/api/notificaciones_api.h"

#include "core/api/url_rules.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kListar = QStringLiteral("Error al listar notificaciones");
const QString kMarcar = QStringLiteral("Error al marcar notificación");
const QString kTodas = QStringLiteral("Error al marcar todas");

// A count of the answer: a number (fractions cut), or none when the key is missing.
std::optional<int> countOf(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return std::nullopt;
    // A null is not a missing key: "total": null throws, while an answer without "total" lets the
    // caller choose a default.
    if (!v.isDouble())
        throw DecodeException(kListar + QStringLiteral(": respuesta no válida."));
    return int(v.toDouble());
}

} // namespace

NotificacionesApi::NotificacionesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                                     std::chrono::milliseconds limit)
    : ApiClient(std::move(baseUrl), std::move(getToken), std::move(getOrgId)), m_limit(limit)
{
}

QUrl NotificacionesApi::url(const QString &suffix, const QList<QPair<QString, QString>> &query) const
{
    QUrl u = url_rules::resolve(baseUrl(), QStringLiteral("/api/auth/notificaciones") + suffix);
    if (!query.isEmpty())
        u = url_rules::withEncodedQuery(u, url_rules::encodeQueryPercent(query));
    return u;
}

// A body that is not a JSON object, or has no usable `detail`, gives the fallback, such as "Error
// al marcar todas (502)".
QString NotificacionesApi::errorText(int status, const QByteArray &body, const QString &fallback)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonValue detail = doc.object().value(QLatin1String("detail"));
        // An empty string counts as a detail and is returned as it is, without the fallback.
        if (detail.isString())
            return detail.toString();
        // A structured detail is shown whole, as compact JSON text.
        if (detail.isArray())
            return QString::fromUtf8(QJsonDocument(detail.toArray()).toJson(QJsonDocument::Compact));
        if (detail.isObject())
            return QString::fromUtf8(QJsonDocument(detail.toObject()).toJson(QJsonDocument::Compact));
        if (!detail.isNull() && !detail.isUndefined())
            return detail.toVariant().toString();
    }
    return fallback + QStringLiteral(" (") + QString::number(status) + QLatin1Char(')');
}

CallOptions NotificacionesApi::opciones(const QString &fallback) const
{
    CallOptions o;
    o.deadline = m_limit;
    o.timeoutMessage = fallback + QStringLiteral(": el servidor tardó demasiado en responder.");
    o.extraHeaders = {{"Accept", "application/json"}};
    return o;
}

// The arguments are taken by value because the coroutine outlives the caller's temporaries, and
// `fallback` is needed again after the wait.
QCoro::Task<HttpResponse> NotificacionesApi::call(QByteArray method, QUrl url, QString fallback)
{
    const HttpResponse answer = co_await send(std::move(method), std::move(url), std::nullopt, opciones(fallback));
    // Only 200 is a success (a 204 is not).
    if (answer.status != 200)
        throw ApiException(answer.status, answer.body, errorText(answer.status, answer.body, fallback));
    co_return answer;
}

QCoro::Task<NotificacionesLista> NotificacionesApi::listar(int pageSize, bool soloNoLeidas)
{
    const QList<QPair<QString, QString>> query{
        {QStringLiteral("solo_no_leidas"), soloNoLeidas ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("page"), QStringLiteral("1")},
        {QStringLiteral("page_size"), QString::number(pageSize)},
    };
    const HttpResponse answer = co_await call("GET", url(QString(), query), kListar);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw DecodeException(kListar + QStringLiteral(": respuesta no válida."));
    const QJsonObject o = doc.object();
    const QJsonValue items = o.value(QLatin1String("items"));
    // A missing or null list is read as empty; any other type that is not an array is an error.
    if (!items.isUndefined() && !items.isNull() && !items.isArray())
        throw DecodeException(kListar + QStringLiteral(": respuesta no válida."));
    NotificacionesLista lista;
    for (const QJsonValue &v : items.toArray()) {
        // Elements that are not objects are skipped, but an object without valid ids makes
        // fromJson() throw and fails the whole list.
        if (v.isObject())
            lista.items.append(NotificacionItem::fromJson(v.toObject()));
    }
    // Without counts in the answer, three kept items give a total of 3 and 0 unread.
    lista.total = countOf(o, "total").value_or(int(lista.items.size()));
    lista.noLeidas = countOf(o, "no_leidas").value_or(0);
    co_return lista;
}

QCoro::Task<void> NotificacionesApi::marcarLeida(qint64 id)
{
    // For id 12 the path is /api/auth/notificaciones/12/leer. Success is the status alone.
    co_await call("POST", url(QStringLiteral("/") + QString::number(id) + QStringLiteral("/leer")), kMarcar);
}

QCoro::Task<void> NotificacionesApi::marcarTodasLeidas()
{
    co_await call("POST", url(QStringLiteral("/leer-todas")), kTodas);
}
