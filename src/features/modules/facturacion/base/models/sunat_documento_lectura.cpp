/*
 * Stateless readers that turn loosely typed JSON values into text, amounts and integers, choose
 * between alternative keys, normalise a payment label and work out a percentage. Text and amounts
 * go to the shared parsers, while integers are converted here.
 */
#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"

#include <cmath>
#include <limits>

namespace sunat_lectura {

std::optional<QString> texto(const QJsonValue &v)
{
    return json::optText(v);
}

Decimal numero(const QJsonValue &v)
{
    return parseApiDecimal(v);
}

qint64 entero(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return 0;
        // Whole values beyond ±2^63 saturate rather than overflow.
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        // Drops the fraction toward zero: 7.9 gives 7 and -7.9 gives -7.
        return qint64(std::trunc(d));
    }
    // The whole text must be an integer: " 12 " gives 12, but "12.5" fails the conversion and
    // gives 0.
    bool ok = false;
    const qint64 n = json::text(v).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

QJsonValue oAlterno(const QJsonValue &v, const QJsonValue &alterno)
{
    return v.isUndefined() || v.isNull() ? alterno : v;
}

QJsonValue oAlterno(const QJsonObject &o, const char *clave, const char *alterna)
{
    QJsonValue v = o.value(QLatin1String(clave));
    return v.isUndefined() || v.isNull() ? o.value(QLatin1String(alterna)) : v;
}

std::optional<QString> formaPagoTextoApi(const std::optional<QString> &t)
{
    if (!t)
        return std::nullopt;
    const QString recortado = t->trimmed();
    const QString lower = recortado.toLower();
    if (lower.isEmpty())
        return std::nullopt;
    if (lower == u"credito" || lower == u"crédito")
        return QStringLiteral("Crédito");
    if (lower == u"contado")
        return QStringLiteral("Contado");
    return recortado;
}

std::optional<Decimal> porcentajeDe(Decimal monto, Decimal total)
{
    if (total <= Decimal())
        return std::nullopt;
    // The product is formed in 128 bits because a large amount times these factors could exceed
    // 64.
    const __int128 num = __int128(monto.units()) * 100 * Decimal::kUnitsPerOne;
    const __int128 den = total.units();
    __int128 q = num / den;
    const __int128 r = num % den;
    // Rounds halves away from zero: 2 of 3 leaves a remainder above half the divisor, so 66.6666
    // becomes 66.6667.
    if (2 * (r < 0 ? -r : r) >= den)
        q += num < 0 ? -1 : 1;
    return Decimal::fromUnits(std::int64_t(q));
}

} // namespace sunat_lectura
