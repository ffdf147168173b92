#include "core/api/operation_call.h"

QCoro::Task<QJsonValue> getJsonForOperation(ApiClient &client, QUrl url, QString failure, CallOptions options)
{
    const HttpResponse r = co_await client.send("GET", std::move(url), std::nullopt, std::move(options));
    if (!r.isSuccess())
        throw ApiException(r.status, r.body,
                           QStringLiteral("%1 (%2): %3").arg(failure).arg(r.status).arg(QString::fromUtf8(r.body)));
    co_return decodeJson(r.body);
}

QCoro::Task<std::optional<QByteArray>> getBytesOrNone(ApiClient &client, QUrl url, CallOptions options)
{
    const HttpResponse r = co_await client.send("GET", std::move(url), std::nullopt, std::move(options));
    std::optional<QByteArray> bytes;
    if (r.isSuccess())
        bytes = r.body;
    co_return bytes;
}
