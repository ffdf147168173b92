/*
 * Reads loosely typed JSON amounts as doubles or decimals, falling back to zero instead of
 * failing.
 */
#include "features/modules/facturacion/api/facturacion_api.h"

#include <QJsonDocument>

#include <cmath>

namespace {

QString textoDeValor(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default:
        return QString();
    }
}

} // namespace

double FacturacionApi::toDoubleStatic(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? value.toDouble() : 0.0;
    bool ok = false;
    // QString::toDouble reads the C locale and takes no grouping.
    const double d = textoDeValor(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

Decimal FacturacionApi::toDecimalStatic(const QJsonValue &value)
{
    if (value.isString()) {
        // Exact when the text is a plain decimal; an exponent form goes through the double.
        if (const std::optional<Decimal> exacto = Decimal::fromString(value.toString().trimmed()))
            return *exacto;
    }
    // Text such as "abc" also lands here and comes out as zero.
    return Decimal::fromDouble(toDoubleStatic(value));
}
