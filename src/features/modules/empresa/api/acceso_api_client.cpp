/*
 * Sends requests through one path: call turns a refused status into an ApiException, callObject
 * adds the check for a JSON object, and callStatus drops the answer. The caller's fallback text
 * travels along to word a failure.
 */
#include "features/modules/empresa/api/acceso_api_client.h"

#include <QJsonDocument>

AccesoApiClient::AccesoApiClient(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                                 std::chrono::milliseconds deadline)
    : ApiClient(baseUrl.trimmed(), std::move(getToken), std::move(getOrgId))
    , m_deadline(deadline)
{
}

QString AccesoApiClient::errorText(const QByteArray &body, const QString &fallback)
{
    // A body that is not JSON, such as an HTML error page, gives a null document and so ends in
    // the fallback.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
        // {"detail": "No existe"} gives "No existe"; a list or an object under detail is passed
        // over for the fallback.
        if (detail.isString())
            return detail.toString();
    }
    return fallback;
}

QCoro::Task<HttpResponse> AccesoApiClient::call(QByteArray method, QString path, std::optional<QByteArray> body,
                                                QString fallback)
{
    CallOptions options;
    options.deadline = m_deadline;
    options.extraHeaders.emplaceBack("Accept", "application/json");
    HttpResponse response = co_await send(std::move(method), urlResolved(path), std::move(body), options);
    if (!isSuccessStatus(response.status))
        throw ApiException(response.status, response.body, errorText(response.body, fallback));
    co_return response;
}

QCoro::Task<QJsonObject> AccesoApiClient::callObject(QByteArray method, QString path, std::optional<QByteArray> body,
                                                     QString fallback)
{
    // The fallback is copied into the call, not moved, because the decode failure below still
    // needs it.
    const HttpResponse response = co_await call(std::move(method), std::move(path), std::move(body), fallback);
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (!doc.isObject())
        throw DecodeException(fallback);
    co_return doc.object();
}

QCoro::Task<void> AccesoApiClient::callStatus(QByteArray method, QString path, QString fallback)
{
    co_await call(std::move(method), std::move(path), std::nullopt, std::move(fallback));
}
