/*
 * Converts one line of an issued document from JSON and back. Reading accepts two spellings of the
 * price keys, while writing uses only the "mto_" ones.
 */
#include "features/modules/facturacion/base/models/documento_item.h"

#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"

using sunat_lectura::numero;
using sunat_lectura::oAlterno;
using sunat_lectura::texto;

DocumentoItem DocumentoItem::fromJson(const QJsonObject &o)
{
    const auto v = [&o](const char *clave) { return o.value(QLatin1String(clave)); };
    DocumentoItem i;
    i.codigo = texto(v("codigo")).value_or(QString());
    i.descripcion = texto(v("descripcion")).value_or(QString());
    // A line without a unit is read as "NIU", and one without tip_afe_igv as "10" further down;
    // toJson then writes these defaults like values that were sent.
    i.unidad = texto(v("unidad")).value_or(QStringLiteral("NIU"));
    i.cantidad = numero(v("cantidad"));
    // The price may arrive under either key, so both names are passed; the unit value below works
    // alike.
    i.precioUnitario = numero(oAlterno(o, "precio_unitario", "mto_precio_unitario"));
    i.valorUnitario = numero(oAlterno(o, "valor_unitario", "mto_valor_unitario"));
    i.total = numero(v("total"));
    i.descuento = numero(v("descuento"));
    i.tipAfeIgv = texto(v("tip_afe_igv")).value_or(QStringLiteral("10"));
    i.isc = numero(v("isc"));
    i.icbper = numero(v("icbper"));
    return i;
}

OrderedJsonObject DocumentoItem::toJson() const
{
    OrderedJsonObject o{
        {QStringLiteral("codigo"), codigo},
        {QStringLiteral("descripcion"), descripcion},
        {QStringLiteral("unidad"), unidad},
        {QStringLiteral("cantidad"), cantidad},
        {QStringLiteral("mto_precio_unitario"), precioUnitario},
        {QStringLiteral("mto_valor_unitario"), valorUnitario},
        {QStringLiteral("tip_afe_igv"), tipAfeIgv},
    };
    // Discount, isc and icbper are written only when they differ from zero. The total is read by
    // fromJson but not written here.
    if (descuento != Decimal())
        o.insert(QStringLiteral("descuento"), descuento);
    if (isc != Decimal())
        o.insert(QStringLiteral("isc"), isc);
    if (icbper != Decimal())
        o.insert(QStringLiteral("icbper"), icbper);
    return o;
}
