/*
 * Reads loosely typed JSON values into optionals, integers, decimals, dates and flags for the
 * record parsers. A missing key and an explicit null are treated alike, and most other values are
 * read through their text form. Whole numbers have one path for JSON numbers and one for texts,
 * shared by a strict reader that throws and a lenient one that returns none. No state is kept
 * between calls, so the readers can be used in any order.
 */
#include "features/modules/cobros/models/cobros_json.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "core/formatting/app_format.h"

#include <QJsonDocument>

#include <cmath>

namespace cobros_json {

bool present(const QJsonValue &v)
{
    return !v.isUndefined() && !v.isNull();
}

QJsonValue firstPresent(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (present(v))
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

std::optional<QString> text(const QJsonValue &v)
{
    if (!present(v))
        return std::nullopt;
    return json::text(v);
}

std::optional<QString> trimmed(const QJsonValue &v)
{
    return json::trimmedText(v);
}

std::optional<QString> firstNonEmpty(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    // Unlike firstPresent, a key whose value is blank does not end the search; the next key gets
    // its turn.
    for (const char *key : keys)
        if (std::optional<QString> t = trimmed(o.value(QLatin1String(key))))
            return t;
    return std::nullopt;
}

namespace {

// Digits with an optional sign, blanks around them allowed.
std::optional<qint64> integerText(const QString &t)
{
    bool ok = false;
    const qint64 n = t.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<qint64> integralNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double n = v.toDouble();
    // The bound lies just under 2^53 (about 9.007e15), so an accepted double is an exact integer
    // and the cast cannot overflow. 12.0 gives 12; 12.5 gives none.
    if (!std::isfinite(n) || n != std::floor(n) || std::fabs(n) > 9.0e15)
        return std::nullopt;
    return qint64(n);
}

} // namespace

qint64 strictInteger(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!present(v))
        return 0;
    if (const std::optional<qint64> n = integralNumber(v))
        return *n;
    // A text gets the base-10 parse: " 42 " reads as 42, while "4.0", an empty text, true or an
    // object end in the exception.
    if (v.isString())
        if (const std::optional<qint64> n = integerText(v.toString()))
            return *n;
    throw DecodeException(QLatin1String(key) + QStringLiteral(" no es un número entero: ") + json::text(v));
}

std::optional<qint64> lenientInteger(const QJsonValue &v)
{
    if (!present(v))
        return std::nullopt;
    if (const std::optional<qint64> n = integralNumber(v))
        return n;
    return integerText(json::text(v));
}

namespace {

std::optional<Decimal> finiteNumber(const QJsonValue &v)
{
    const double n = v.toDouble();
    if (!std::isfinite(n))
        return std::nullopt;
    return Decimal::fromDouble(n);
}

} // namespace

std::optional<Decimal> optionalNumber(const QJsonValue &v)
{
    if (!present(v))
        return std::nullopt;
    if (v.isDouble())
        return finiteNumber(v);
    return Decimal::fromString(json::text(v));
}

Decimal numberOrZero(const QJsonValue &v)
{
    if (v.isDouble())
        return finiteNumber(v).value_or(Decimal());
    if (!v.isString())
        return Decimal();
    QString t = v.toString().trimmed();
    // The comma counts as a decimal sign, not as a thousands separator: "1250,50" is parsed as
    // "1250.50". optionalNumber does not do this replacement.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return Decimal::fromString(t).value_or(Decimal());
}

std::optional<QDateTime> dateTime(const QJsonValue &v)
{
    if (!present(v))
        return std::nullopt;
    return parseBackendDateTime(json::text(v));
}

bool flag(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (!present(v))
        return false;
    // Texts have a narrower rule than numbers: " TRUE " and "1" are true, but the text "2" is
    // false although the number 2 is true.
    const QString t = json::text(v).trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1");
}

std::optional<QJsonObject> objectOrJsonText(const QJsonValue &v)
{
    if (v.isObject())
        return v.toObject();
    if (!v.isString() || v.toString().trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &error);
    // Valid JSON is not enough: "[]" parses without error and still gives none, since its root is
    // an array.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace cobros_json
