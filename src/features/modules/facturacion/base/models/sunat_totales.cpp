/*
 * Reads a document's amounts from JSON, falling back to other keys or to a sum when the preferred
 * amount is missing or not positive.
 */
#include "features/modules/facturacion/base/models/sunat_totales.h"

#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"

using sunat_lectura::numero;
using sunat_lectura::oAlterno;

SunatTotales SunatTotales::fromJson(const QJsonObject &o)
{
    const auto v = [&o](const char *clave) { return o.value(QLatin1String(clave)); };
    SunatTotales t;
    t.gravadas = numero(v("gravadas"));
    t.exoneradas = numero(v("exoneradas"));
    t.inafectas = numero(v("inafectas"));
    // Some rows carry only the taxed base: the subtotal then comes from the parts.
    const Decimal primero = numero(oAlterno(o, "sub_total", "subtotal"));
    const Decimal venta = numero(v("valor_venta"));
    const Decimal partes = t.gravadas + t.exoneradas + t.inafectas;
    // The first positive candidate wins: without sub_total or valor_venta, gravadas 100 plus
    // exoneradas 20 give 120.
    t.subtotal = primero > Decimal() ? primero : venta > Decimal() ? venta : partes > Decimal() ? partes : venta;
    const Decimal igv = numero(v("igv"));
    // Here a zero igv also triggers the fallback.
    t.igv = igv > Decimal() ? igv : numero(v("total_impuestos"));
    t.total = numero(v("total"));
    t.descuentoGlobal = numero(v("descuento_global"));
    // Only an absent or null otros_impuestos falls back; an explicit zero is kept.
    t.otrosImpuestos = numero(oAlterno(o, "otros_impuestos", "total_impuestos"));
    return t;
}
