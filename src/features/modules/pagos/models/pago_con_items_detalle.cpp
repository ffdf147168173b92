/*
 * Decodes the answer for one payment: the header must be an object and is read by Pago, then each
 * object in `items` becomes a line in the order received. A bad header stops the decoding before
 * the lines are looked at.
 */
#include "features/modules/pagos/models/pago_con_items_detalle.h"

#include "core/api/api_client.h"
#include "core/api/json_money.h"
#include "core/api/json_readers.h"

namespace {

// A boolean, a number other than 0, or one of the texts "t", "true", "1",
// "sí" and "si"; anything else is false.
bool lineaFlag(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    // Numbers are tested before the text step, so 2 is true here although the text "2" is false
    // below.
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isUndefined() || v.isNull())
        return false;
    const QString t = json::text(v).trimmed().toLower();
    // The accented text needs QStringLiteral: QLatin1String would read its UTF-8 bytes as separate
    // Latin-1 characters and never match.
    return t == QLatin1String("t") || t == QLatin1String("true") || t == QLatin1String("1") ||
           t == QStringLiteral("sí") || t == QLatin1String("si");
}

} // namespace

PagoAplicacionGastoLine PagoAplicacionGastoLine::fromJson(const QJsonObject &json)
{
    PagoAplicacionGastoLine l;
    // A line with no readable id is kept, with id 0.
    l.idGasto = json::integer(json.value(QStringLiteral("id_gasto"))).value_or(0);
    l.montoAplicado = json::decimalOr0(json.value(QStringLiteral("monto_aplicado")));
    l.requiereComprobante = lineaFlag(json.value(QStringLiteral("requiere_comprobante")));
    return l;
}

PagoConItemsDetalle PagoConItemsDetalle::fromJson(const QJsonObject &json)
{
    const QJsonValue pago = json.value(QStringLiteral("pago"));
    if (!pago.isObject())
        throw DecodeException(QStringLiteral("Respuesta sin cabecera de pago"));
    PagoConItemsDetalle detalle;
    detalle.pago = Pago::fromJson(pago.toObject());
    for (const QJsonValue &item : json::array(json.value(QStringLiteral("items"))))
        if (item.isObject())
            detalle.items.append(PagoAplicacionGastoLine::fromJson(item.toObject()));
    return detalle;
}
