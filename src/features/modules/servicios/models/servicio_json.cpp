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
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text, &ok);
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
    return numberFromText(json::text(value).replace(QLatin1Char(','), QLatin1Char('.')));
}

std::optional<QString> optionalText(const QJsonValue &value)
{
    return json::optText(value);
}

std::optional<QDateTime> optionalDateTime(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return parseBackendDateTime(json::text(value));
}

} // namespace servicio_json
