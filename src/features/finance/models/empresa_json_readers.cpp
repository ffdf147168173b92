/*
 * Reads single keys of a JSON object under the rules the company records share. Numbers go through
 * whole and real, which throw on a wrong type, and requiredWhole adds the check for absence. text
 * underlies textOr, dateTime and leadingDate, so a missing value ends as none or the fallback
 * before any parsing.
 */
#include "features/finance/models/empresa_json_readers.h"

#include "core/api/api_client.h"
#include "core/api/json_money.h"
#include "core/api/json_readers.h"

#include <cmath>

namespace empresa_json {

namespace {

bool isMissing(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull();
}

// Being noreturn, it lets callers go on to use the value as a number right after the check.
[[noreturn]] void wrongType(const QString &key, const QJsonValue &v)
{
    throw DecodeException(QStringLiteral("TypeError: %1 no es un número (%2)").arg(key, json::text(v)));
}

} // namespace

QJsonObject envelope(const QJsonObject &o, const QString &record)
{
    const QJsonValue data = o.value(QStringLiteral("data"));
    if (data.isObject())
        return data.toObject();
    if (isMissing(data))
        return o;
    // A list or a text under "data" ends here, even an empty one, instead of passing for a record
    // with no fields.
    throw DecodeException(QStringLiteral("TypeError: %1 no trae un objeto en data").arg(record));
}

std::optional<QString> text(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (isMissing(v))
        return std::nullopt;
    return json::text(v);
}

QString textOr(const QJsonObject &o, const QString &key, const QString &fallback)
{
    // An empty text that was sent is kept; the fallback replaces only absent or null.
    return text(o, key).value_or(fallback);
}

std::optional<qint64> whole(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (isMissing(v))
        return std::nullopt;
    // A quoted "12" is refused too.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        wrongType(key, v);
    // Truncates toward zero: 12.9 gives 12 and -12.9 gives -12. Passing through double keeps whole
    // numbers exact up to 2^53.
    return qint64(std::trunc(v.toDouble()));
}

qint64 requiredWhole(const QJsonObject &o, const QString &key)
{
    const std::optional<qint64> n = whole(o, key);
    if (!n)
        throw DecodeException(QStringLiteral("TypeError: falta %1").arg(key));
    return *n;
}

std::optional<double> real(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (isMissing(v))
        return std::nullopt;
    if (!v.isDouble())
        wrongType(key, v);
    return v.toDouble();
}

QJsonObject map(const QJsonObject &o, const QString &key)
{
    return o.value(key).toObject();
}

bool trueUnlessFalse(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    // Absent, null, 0 and the text "false" all count as true.
    return !(v.isBool() && !v.toBool());
}

bool trueOnlyWhenTrue(const QJsonObject &o, const QString &key)
{
    return json::isTrue(o.value(key));
}

Decimal lenientAmount(const QJsonValue &v)
{
    if (v.isDouble())
        return std::isfinite(v.toDouble()) ? Decimal::fromDouble(v.toDouble()) : Decimal();
    if (!v.isString())
        return {};
    const QString trimmed = v.toString().trimmed();
    if (trimmed.isEmpty())
        return {};
    return parseMonto(trimmed).value_or(Decimal());
}

std::optional<QDateTime> dateTime(const QJsonObject &o, const QString &key)
{
    const std::optional<QString> t = text(o, key);
    if (!t)
        return std::nullopt;
    return json::dateTime(QJsonValue(*t));
}

std::optional<QDate> leadingDate(const QJsonObject &o, const QString &key)
{
    const std::optional<QString> t = text(o, key);
    if (!t)
        return std::nullopt;
    // "2024-03-15T23:30:00Z" gives 2024-03-15: the time and zone are cut off unread, so the day
    // never shifts.
    const QString part = t->size() >= 10 ? t->left(10) : *t;
    const QDate date = QDate::fromString(part, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace empresa_json
