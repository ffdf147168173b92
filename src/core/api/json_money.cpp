/*
 * Reads amounts, dates and date-times out of JSON values, giving none when a value has the wrong
 * type or shape.
 */
#include "core/api/json_money.h"

#include "core/formatting/app_format.h"

#include <cmath>

namespace json {

std::optional<Decimal> decimal(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double n = v.toDouble();
        if (!std::isfinite(n))
            return std::nullopt;
        return Decimal::fromDouble(n);
    }
    if (!v.isString())
        return std::nullopt;
    QString text = v.toString().trimmed();
    // A lone comma with no dot is the decimal comma: "12,5" becomes "12.5". "1,234.50" and
    // "1,234,567" reach fromString with their commas in place.
    if (!text.contains(QLatin1Char('.')) && text.count(QLatin1Char(',')) == 1)
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    return Decimal::fromString(text);
}

Decimal decimalOr0(const QJsonValue &v)
{
    return decimal(v).value_or(Decimal());
}

std::optional<QDate> plainDate(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    const QString text = v.toString().trimmed();
    if (text.size() < 10)
        return std::nullopt;
    // Ten characters are the whole date; longer text must go on with T or a blank, so
    // "2024-01-155" gives none.
    if (text.size() > 10 && text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' '))
        return std::nullopt;
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDateTime> dateTime(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    return parseBackendDateTime(v.toString());
}

} // namespace json
