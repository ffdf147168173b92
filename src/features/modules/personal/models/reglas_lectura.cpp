/*
 * Reads single JSON values under two policies. The strict readers take an object and a key, and
 * throw through tipoErroneo, with the key in the message, when the type is wrong. The loose ones
 * take a bare value and fall back to none or a default. Several readers with a default simply wrap
 * the one that returns an optional, which keeps the type check in one place.
 */
#include "features/modules/personal/models/reglas_lectura.h"

#include "core/api/api_client.h"
#include "core/api/json_money.h"
#include "core/api/json_readers.h"

#include <cmath>

namespace reglas_lectura {

namespace {

// QJsonObject::value gives Undefined for a key that is not there, so this covers a missing key as
// well as an explicit null.
bool ausente(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined();
}

[[noreturn]] void tipoErroneo(const QString &key, const char *esperado)
{
    throw DecodeException(QStringLiteral("Respuesta no válida: `%1` no es %2.")
                              .arg(key, QString::fromUtf8(esperado)));
}

// Hands back the reference it was given, so the value must outlive its use; a temporary argument
// lasts only to the end of the full expression.
const QJsonValue &numeroDe(const QJsonValue &v, const QString &key)
{
    if (!v.isDouble())
        tipoErroneo(key, "un número");
    return v;
}

Decimal decimalDe(const QJsonValue &v)
{
    // A number that json::decimal cannot convert counts as zero, not as an error.
    return json::decimal(v).value_or(Decimal());
}

} // namespace

qint64 enteroRequerido(const QJsonObject &o, const QString &key)
{
    // Null and absent are not numbers either, so both throw here. 7.9 gives 7 and -7.9 gives -7.
    return qint64(std::trunc(numeroDe(o.value(key), key).toDouble()));
}

qint64 enteroOCero(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    return ausente(v) ? 0 : qint64(std::trunc(numeroDe(v, key).toDouble()));
}

Decimal numeroOCero(const QJsonObject &o, const QString &key)
{
    return numeroONada(o, key).value_or(Decimal());
}

std::optional<Decimal> numeroONada(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (ausente(v))
        return std::nullopt;
    return decimalDe(numeroDe(v, key));
}

Decimal numeroFlexible(const QJsonValue &v)
{
    return numeroFlexibleONada(v).value_or(Decimal());
}

std::optional<Decimal> numeroFlexibleONada(const QJsonValue &v)
{
    if (ausente(v))
        return std::nullopt;
    if (v.isDouble())
        return decimalDe(v);
    // Only a text holds a number besides a number; "true" or a list reads as none.
    if (!v.isString())
        return std::nullopt;
    // Trimmed first, so " 12.50 " reads like "12.50".
    return Decimal::fromString(v.toString().trimmed());
}

std::optional<QString> textoONada(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (ausente(v))
        return std::nullopt;
    if (!v.isString())
        tipoErroneo(key, "un texto");
    // An empty text is a value, not an absence, so textoO does not replace it with the fallback.
    return v.toString();
}

QString textoO(const QJsonObject &o, const QString &key, const QString &fallback)
{
    return textoONada(o, key).value_or(fallback);
}

std::optional<QString> cualquieraComoTexto(const QJsonValue &v)
{
    if (ausente(v))
        return std::nullopt;
    return json::text(v);
}

QString cualquieraComoTextoO(const QJsonValue &v, const QString &fallback)
{
    return cualquieraComoTexto(v).value_or(fallback);
}

bool banderaO(const QJsonObject &o, const QString &key, bool fallback)
{
    return banderaONada(o, key).value_or(fallback);
}

std::optional<bool> banderaONada(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (ausente(v))
        return std::nullopt;
    // Strict on the type: 0, 1 and the text "true" all throw.
    if (!v.isBool())
        tipoErroneo(key, "verdadero o falso");
    return v.toBool();
}

std::optional<QJsonObject> objetoONada(const QJsonValue &v)
{
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

QJsonObject objetoOVacio(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (ausente(v))
        return {};
    if (!v.isObject())
        tipoErroneo(key, "un objeto");
    return v.toObject();
}

} // namespace reglas_lectura
