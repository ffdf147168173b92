/*
 * Reads single fields of the services' JSON with two degrees of strictness. The integer readers
 * accept JSON numbers alone and throw through refuse, while the number, text and date readers
 * answer none for what they can't read. Both decimal readers take a JSON number directly and pass
 * other values as text to numberFromText.
 */
#include "features/modules/servicios/models/servicio_json.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"
#include "core/formatting/app_format.h"

#include <QLocale>

#include <cmath>

namespace servicio_json {

namespace {

[[noreturn]] void refuse(const QString &what, const QString &key)
{
    throw DecodeException(QStringLiteral("%1 ilegible: \"%2\" falta o no es un número.").arg(what, key));
}

std::optional<double> numberFromText(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Grouping is refused: "1,250" is no number here.
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    bool ok = false;
    const double value = c.toDouble(text, &ok);
    // Parsing can succeed with an infinity or a NaN, as for "inf"; those count as unreadable too.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

qint64 requiredInteger(const QJsonObject &json, const QString &key, const QString &what)
{
    const QJsonValue value = json.value(key);
    if (!value.isDouble())
        refuse(what, key);
    const double number = std::trunc(value.toDouble());
    // The bound lies under the qint64 maximum of about 9.22e18, so the cast below stays in range.
    // The negated form also refuses a NaN.
    if (!(std::fabs(number) < 9.0e18))
        refuse(what, key);
    return static_cast<qint64>(number);
}

std::optional<qint64> optionalInteger(const QJsonObject &json, const QString &key, const QString &what)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return requiredInteger(json, key, what);
}

std::optional<double> optionalNumber(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isDouble())
        return value.toDouble();
    return numberFromText(json::text(value));
}

std::optional<double> optionalNumberCommaDecimal(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isDouble())
        return value.toDouble();
    // Text "1,250" thus reads as 1.25, where optionalNumber gives none.
    return numberFromText(json::text(value).replace(QLatin1Char(','), QLatin1Char('.')));
}

std::optional<QString> optionalText(const QJsonValue &value)
{
    return json::optText(value);
}

std::optional<QDate> optionalDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.size() < 10)
        return std::nullopt;
    // Only the written day is parsed: "2024-03-05T23:30:00-05:00" stays 5 March, though in UTC it
    // is already the 6th.
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    if (!day.isValid())
        return std::nullopt;
    // A time after the day must read as one too; a day alone needs no zone lookup.
    if (text.size() > 10 && !parseBackendDateTime(text))
        return std::nullopt;
    return day;
}

} // namespace servicio_json
