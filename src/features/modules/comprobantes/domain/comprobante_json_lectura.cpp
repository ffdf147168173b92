/*
 * Turns loose JSON values into text, integers, amounts and lists of objects without raising
 * errors: what cannot be read comes back as none, zero or empty. Integers pass through texto, so
 * 12 and "12" read alike.
 */
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"

#include "core/api/json_money.h"
#include "core/api/json_readers.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace comprobante_json {

QString texto(const QJsonValue &v)
{
    if (v.isObject() || v.isArray())
        return {};
    return json::text(v);
}

std::optional<qint64> entero(const QJsonValue &v)
{
    const QString text = texto(v).trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Tested before multiplying, so value never overflows. The most negative qint64 is refused
        // as well, since its digits exceed the positive maximum; the negation at the end therefore
        // always fits.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<qint64> enteroFlexible(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bound lies just under the qint64 limit, about 9.22e18, because casting a double
        // outside the range is undefined. Inside it 12.9 gives 12 and -12.9 gives -12.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(d));
    }
    return entero(v);
}

Decimal monto(const QJsonValue &v)
{
    // The core reader takes a lone "," as the decimal point and refuses
    // "1.234,50", as service data is read here.
    return json::decimalOr0(v);
}

QList<QJsonObject> mapas(const QJsonValue &v)
{
    QList<QJsonObject> out;
    if (!v.isArray())
        return out;
    for (const QJsonValue &e : v.toArray())
        if (e.isObject())
            out.append(e.toObject());
    return out;
}

std::optional<qint64> idGastoEntradaAplicacion(const QJsonObject &entrada)
{
    return entero(entrada.value(QStringLiteral("id_gasto")));
}

Decimal montoEntradaAplicacion(const QJsonObject &entrada)
{
    for (const QString &key :
         {QStringLiteral("monto_aplicado"), QStringLiteral("monto_aplicado_en_pago"), QStringLiteral("pagado")}) {
        // Presence decides, not the amount: a monto_aplicado of 0 is returned and the later keys
        // are not tried.
        const QJsonValue v = entrada.value(key);
        if (!v.isUndefined() && !v.isNull())
            return monto(v);
    }
    return Decimal();
}

} // namespace comprobante_json
