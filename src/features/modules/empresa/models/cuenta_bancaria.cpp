/*
 * Builds a CuentaBancaria from one JSON account. fromJson unwraps an optional data envelope, then
 * reads the fields leniently through the local helpers, with defaults for missing type and
 * currency; a malformed envelope or id_cuenta raises DecodeException.
 */
#include "features/modules/empresa/models/cuenta_bancaria.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"

#include <cmath>

namespace {

// A JSON number, or a text holding one, made integer (toward zero).
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // The exact integer is tried first because a double cannot hold every integer above 2^53.
    if (const std::optional<qint64> exact = json::integer(value))
        return exact;
    const std::optional<double> n = json::number(value);
    // NaN and infinity have no integer form, so they are rejected before the cast.
    if (!n || !std::isfinite(*n))
        return std::nullopt;
    return qint64(std::trunc(*n));
}

// A decimal given as a number or as a text with "," as its decimal point; 0 otherwise.
Decimal decimalOf(const QJsonValue &value)
{
    if (value.isDouble())
        return Decimal::fromDouble(value.toDouble());
    if (value.isString()) {
        QString text = value.toString().trimmed();
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        return Decimal::fromString(text).value_or(Decimal());
    }
    return {};
}

QString textOr(const QJsonValue &value, const QString &fallback)
{
    // Only an absent or null value takes the fallback; an empty text counts as present.
    return value.isUndefined() || value.isNull() ? fallback : json::text(value);
}

} // namespace

CuentaBancaria CuentaBancaria::fromJson(const QJsonObject &json)
{
    QJsonObject o = json;
    const QJsonValue data = json.value(QStringLiteral("data"));
    // A missing data means the object itself is the account; data present as null, list or text is
    // an error.
    if (data.isObject())
        o = data.toObject();
    else if (!data.isUndefined())
        throw DecodeException(QStringLiteral("La cuenta bancaria no trae un objeto en data."));

    CuentaBancaria c;
    const QJsonValue id = o.value(QStringLiteral("id_cuenta"));
    if (!id.isUndefined() && !id.isNull()) {
        const std::optional<qint64> n = wholeNumber(id);
        if (!n)
            throw DecodeException(QStringLiteral("id_cuenta no es un número: %1").arg(json::text(id)));
        c.idCuenta = *n;
    }
    // Without a readable id_instrumento the account id stands in, but only when it is at least 1.
    if (const std::optional<qint64> instrumento = wholeNumber(o.value(QStringLiteral("id_instrumento"))))
        c.idInstrumento = instrumento;
    else if (c.idCuenta >= 1)
        c.idInstrumento = c.idCuenta;
    c.banco = json::text(o.value(QStringLiteral("banco")));
    c.tipoCuenta = textOr(o.value(QStringLiteral("tipo_cuenta")), QStringLiteral("corriente"));
    c.moneda = textOr(o.value(QStringLiteral("moneda")), QStringLiteral("PEN"));
    c.numeroCuenta = json::optText(o.value(QStringLiteral("numero_cuenta")));
    c.cci = json::optText(o.value(QStringLiteral("cci")));
    c.titular = json::optText(o.value(QStringLiteral("titular")));
    // Only an explicit false deactivates the account; absent, null or 0 leaves it active.
    c.esActivo = !(o.value(QStringLiteral("es_activo")).isBool() && !o.value(QStringLiteral("es_activo")).toBool());
    c.saldoInicial = decimalOf(o.value(QStringLiteral("saldo_inicial")));
    return c;
}
