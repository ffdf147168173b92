/*
 * Turns single JSON values into typed C++ values under fixed rules for null, absent and wrong-kind
 * input. The strict readers take the object and the key, so that tipoInvalido can name the key
 * when it throws; the tolerant ones take the bare value and fall back instead. Variants with a
 * fallback are built on entero, numeroONada, lista and comoTexto, so a change to one of those
 * reaches its variants too. No state is kept between calls.
 */
#include "features/modules/reportes/models/reportes_lectura.h"

#include "core/api/json_readers.h"

namespace reportes_lectura {

// Does not return, so callers convert the value right after their kind check without an else
// branch.
void tipoInvalido(const QString &key)
{
    throw DecodeException(QStringLiteral("Valor de tipo inesperado en «%1».").arg(key));
}

namespace {

Decimal decimalDe(const QJsonValue &v)
{
    return Decimal::fromDouble(v.toDouble());
}

// QJsonObject::value gives Undefined for a missing key, so this one test covers both a missing key
// and an explicit null.
bool ausente(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined();
}

} // namespace

qint64 id(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        tipoInvalido(key);
    // The cast drops the fraction towards zero: 12.9 gives 12.
    return qint64(v.toDouble());
}

std::optional<qint64> entero(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (ausente(v))
        return std::nullopt;
    if (!v.isDouble())
        tipoInvalido(key);
    return qint64(v.toDouble());
}

std::optional<QString> texto(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (ausente(v))
        return std::nullopt;
    if (!v.isString())
        tipoInvalido(key);
    return v.toString();
}

std::optional<QString> textoTolerante(const QJsonValue &v)
{
    if (ausente(v))
        return std::nullopt;
    const QString t = json::text(v).trimmed();
    // Tested after trimming, so a text of spaces gives none just as an empty one does.
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

Decimal numeroTolerante(const QJsonValue &v)
{
    if (v.isDouble())
        return decimalDe(v);
    // " 12.50 " gives 12.50; a text that does not parse, such as "abc", gives 0 instead of
    // failing.
    if (v.isString())
        return Decimal::fromString(v.toString().trimmed()).value_or(Decimal());
    return Decimal();
}

Decimal numeroEstricto(const QJsonObject &o, const QString &key)
{
    return numeroONada(o, key).value_or(Decimal());
}

std::optional<Decimal> numeroONada(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (ausente(v))
        return std::nullopt;
    if (!v.isDouble())
        tipoInvalido(key);
    return decimalDe(v);
}

bool bandera(const QJsonValue &v)
{
    return v.isBool() && v.toBool();
}

bool booleanoONulo(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (ausente(v))
        return false;
    if (!v.isBool())
        tipoInvalido(key);
    return v.toBool();
}

std::optional<QJsonObject> objetoONada(const QJsonValue &v)
{
    if (!v.isObject())
        return std::nullopt;
    return v.toObject();
}

QJsonObject objeto(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (ausente(v))
        return {};
    if (!v.isObject())
        tipoInvalido(key);
    return v.toObject();
}

QJsonArray lista(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (ausente(v))
        return {};
    if (!v.isArray())
        tipoInvalido(key);
    return v.toArray();
}

QStringList textosDe(const QJsonArray &a)
{
    QStringList out;
    out.reserve(a.size());
    // A null element still adds an entry, so the result has the length of the array and positions
    // match.
    for (const QJsonValue &v : a)
        out.append(v.isNull() ? QStringLiteral("null") : json::text(v));
    return out;
}

QStringList textos(const QJsonObject &o, const QString &key)
{
    return textosDe(lista(o, key));
}

std::optional<QString> comoTexto(const QJsonValue &v)
{
    if (ausente(v))
        return std::nullopt;
    return json::text(v);
}

QString textoO(const QJsonObject &o, const QString &key, const QString &fallback)
{
    return comoTexto(o.value(key)).value_or(fallback);
}

bool varianteEsEntero(const QVariant &v)
{
    // The type stored in the QVariant decides, not its value: a Double holding 3.0 is not an
    // integer here.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool varianteEsNumero(const QVariant &v)
{
    return varianteEsEntero(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

qint64 enteroO(const QJsonObject &o, const QString &key, qint64 fallback)
{
    return entero(o, key).value_or(fallback);
}

Decimal numeroO(const QJsonObject &o, const QString &key, Decimal fallback)
{
    return numeroONada(o, key).value_or(fallback);
}

} // namespace reportes_lectura
