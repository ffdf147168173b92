/*
 * Converts the loosely typed values of service rows into booleans, amounts, ids and objects
 * through free functions that keep no state. Where a datum can travel under several keys, the
 * reader tries them in a fixed order and the first usable one wins. Amounts go through
 * parseApiDecimal(), which hands JSON numbers, and texts its exact reader refuses, to
 * parseApiDouble().
 */
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"

#include "core/api/json_readers.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

using sunat_lectura::numero;
using sunat_lectura::oAlterno;
using sunat_lectura::texto;

bool parseApiBool(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    // Only 1 is true; 2 or -1 reads as false.
    if (v.isDouble())
        return v.toDouble() == 1.0;
    if (v.isString()) {
        const QString t = v.toString().trimmed().toLower();
        return t == u"true" || t == u"1";
    }
    return false;
}

std::optional<QString> parseFormaPagoApi(const QJsonObject &row)
{
    const QJsonValue raw = row.value(QLatin1String("forma_pago"));
    if (raw.isObject()) {
        const QJsonObject o = raw.toObject();
        std::optional<QString> tipo = texto(o.value(QLatin1String("tipo")));
        if (!tipo)
            tipo = texto(o.value(QLatin1String("forma_pago_tipo")));
        return sunat_lectura::formaPagoTextoApi(tipo);
    }
    if (std::optional<QString> t = sunat_lectura::formaPagoTextoApi(texto(row.value(QLatin1String("forma_pago_tipo")))))
        return t;
    if (const std::optional<QString> t = texto(raw)) {
        const QString recortado = t->trimmed();
        // The word "null" sent as text counts as no value. A form that formaPagoTextoApi() gives
        // nothing for is returned trimmed instead of being lost; the two object keys and the row's
        // "forma_pago_tipo" have no such fallback.
        if (!recortado.isEmpty() && recortado != u"null")
            return sunat_lectura::formaPagoTextoApi(recortado).value_or(recortado);
    }
    return std::nullopt;
}

std::optional<QString> parseServicioCodigoApi(const QJsonObject &row)
{
    return json::firstTrimmedText(row, {"servicio_codigo", "codigo"});
}

DetraccionRegistrada parseDetraccionRegistrado(const QJsonValue &raw, const QJsonValue &fallback, Decimal total)
{
    // A `raw` of 0 is present, so it hides `fallback` and the result comes out empty.
    const QJsonValue v = oAlterno(raw, fallback);
    DetraccionRegistrada d;
    if (v.isDouble()) {
        const Decimal monto = numero(v);
        if (monto <= Decimal())
            return d;
        d.monto = monto;
        // The amount is already stored, so it survives when no percentage can be worked out.
        if (const std::optional<Decimal> p = sunat_lectura::porcentajeDe(monto, total); p && *p > Decimal())
            d.porcentaje = p;
        return d;
    }
    if (!v.isObject())
        return d;
    const QJsonObject o = v.toObject();
    const Decimal monto = numero(oAlterno(o.value(QLatin1String("monto")), o.value(QLatin1String("monto_detraccion"))));
    Decimal porcentaje =
        numero(oAlterno(o.value(QLatin1String("porcentaje")), o.value(QLatin1String("porcentaje_detraccion"))));
    // A percentage that was sent above 0 is trusted over a computed one. When none can be computed
    // the old value stays, and the test before the return drops it because it is not above 0.
    if (porcentaje <= Decimal() && monto > Decimal())
        porcentaje = sunat_lectura::porcentajeDe(monto, total).value_or(porcentaje);
    if (monto > Decimal())
        d.monto = monto;
    if (porcentaje > Decimal())
        d.porcentaje = porcentaje;
    return d;
}

std::optional<qint64> idEnteroApi(const QJsonObject &row, const QString &key)
{
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    // A numeric text such as "15" throws as well; only JSON numbers pass.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        throw AppException(QStringLiteral("Respuesta inválida del servidor: \"%1\" no es un número.").arg(key));
    // Cuts towards zero, so 7.9 gives 7 and -7.9 gives -7.
    const double d = std::trunc(v.toDouble());
    // Beyond ±2^63 no id exists; saturate rather than overflow.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

double parseApiDouble(const QJsonValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? value.toDouble() : 0.0;
    bool ok = false;
    // QString::toDouble reads the C locale and takes no grouping.
    const double d = json::text(value).trimmed().toDouble(&ok);
    // The whole text must read as a number: " 12.50 " gives 12.5, while "1,250" and "12 kg" give
    // 0. The finite test is separate because "inf" and "nan" parse successfully.
    return ok && std::isfinite(d) ? d : 0.0;
}

Decimal parseApiDecimal(const QJsonValue &value)
{
    if (value.isDouble())
        return Decimal::fromDouble(parseApiDouble(value));
    if (value.isString()) {
        // Exact when the text is a plain decimal; an exponent form goes through the double.
        if (const std::optional<Decimal> exacto = Decimal::fromString(value.toString().trimmed()))
            return *exacto;
    }
    // Reached by texts the exact reader refused, such as "1e3", and by values that are neither
    // number nor text.
    return Decimal::fromDouble(parseApiDouble(value));
}

std::optional<QJsonObject> parseApiJsonMap(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    if (!value.isString() || value.toString().trimmed().isEmpty())
        return std::nullopt;
    // Broken JSON gives a null document, so the object test below rejects it together with arrays.
    const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}
