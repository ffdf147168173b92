/*
 * Sends one request for a register client, checks its status, hands back raw bytes or decoded
 * JSON, and reads whole numbers out of replies. The JSON call runs through the raw-body call, so
 * the status check and the refusal text sit in one place. The integer readers test for null or
 * absent first, then for a number stored as an integer, then parse the value's text. They differ
 * in what null and unreadable text give.
 */
#include "core/api/register_api_client.h"

#include "core/api/json_readers.h"

#include <QCborValue>
#include <algorithm>
#include <cmath>

// Parameters are taken by value because the coroutine frame must own them across the suspension; a
// reference could dangle by then.
QCoro::Task<QByteArray> RegisterApiClient::callForBody(QByteArray method, QString path, std::optional<QByteArray> body,
                                                       QString failureText, url_rules::QueryItems query,
                                                       std::optional<CallOptions> options)
{
    const QUrl url = registerUrl(path, query);
    const CallOptions exchange = options.value_or(CallOptions());
    QCoro::Task<HttpResponse> sending = send(std::move(method), url, std::move(body), exchange);
    const HttpResponse response = co_await std::move(sending);
    // The exception carries the status and raw body beside the text, so a caller can still parse
    // the refusal.
    if (!response.isSuccess())
        throw ApiException(response.status, response.body,
                           QStringLiteral("%1 (%2): %3")
                               .arg(failureText)
                               .arg(response.status)
                               .arg(QString::fromUtf8(response.body)));
    co_return response.body;
}

QCoro::Task<QJsonValue> RegisterApiClient::call(QByteArray method, QString path, std::optional<QByteArray> body,
                                                QString failureText, ReplyBody reply,
                                                std::optional<CallOptions> options)
{
    // The empty query means a client with query items has to use callForBody().
    QCoro::Task<QByteArray> sending = callForBody(std::move(method), std::move(path), std::move(body),
                                                  std::move(failureText), {}, std::move(options));
    const QByteArray replyBody = co_await std::move(sending);
    // A refused status has already thrown at the await above. Skipping the decode means a success
    // body that is not JSON cannot fail the call.
    if (reply == ReplyBody::ignored)
        co_return QJsonValue();
    co_return decodeJson(replyBody);
}

std::optional<qint64> RegisterApiClient::readTotal(const QJsonValue &reply)
{
    // toObject() on a reply that is not an object gives an empty one, so the total is then
    // undefined and ends as none.
    const QJsonValue value = reply.toObject().value(QStringLiteral("total"));
    if (value.isDouble()) {
        // Read as a double, so "1e9" counts as well; past 2^53 it is only "enormous".
        const double number = value.toDouble();
        if (!std::isfinite(number) || number < 0 || std::trunc(number) != number)
            return std::nullopt;
        // The cap keeps the conversion inside qint64's range: 1e300 becomes 9000000000000000,
        // while 250 stays 250.
        return qint64(std::min(number, 9.0e15));
    }
    const std::optional<qint64> total = register_json::optionalInteger(reply.toObject(), QStringLiteral("total"));
    if (!total || *total < 0)
        return std::nullopt;
    return total;
}

namespace register_json {

namespace {

// A whole number stored as one: its value, without the round trip through text.
std::optional<qint64> storedInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // QJsonValue reports 7 and 7.5 both as double. The CBOR form tells them apart: 7 is returned,
    // 7.5 gives none and the callers go on to its text.
    const QCborValue number = QCborValue::fromJsonValue(value);
    return number.isInteger() ? std::optional<qint64>(number.toInteger()) : std::nullopt;
}

} // namespace

qint64 requiredInteger(const QJsonObject &object, const QString &key)
{
    return requiredInteger(object.value(key), key);
}

qint64 requiredInteger(const QJsonValue &value, QStringView key)
{
    // A missing key arrives here as undefined, so it gives 0 instead of an error.
    if (value.isNull() || value.isUndefined())
        return 0;
    if (const std::optional<qint64> stored = storedInteger(value))
        return *stored;
    const QString text = json::text(value);
    bool ok = false;
    // Surrounding spaces are allowed, but empty text, "1.5" or a value beyond qint64 clears `ok`
    // and throws.
    const qint64 number = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw DecodeException(QStringLiteral("%1 no es un número entero: %2").arg(key, text));
    return number;
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    return optionalInteger(object.value(key));
}

std::optional<qint64> optionalInteger(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (const std::optional<qint64> stored = storedInteger(value))
        return stored;
    bool ok = false;
    const qint64 number = json::text(value).trimmed().toLongLong(&ok);
    // Text that makes requiredInteger() throw gives none here, so one bad optional field does not
    // fail the reply.
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace register_json
