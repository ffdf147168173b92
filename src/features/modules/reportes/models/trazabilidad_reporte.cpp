/*
 * Builds the traceability records from JSON, from the two response roots down through services,
 * expenses, payments, collections, vouchers and their items. Each fromJson calls the readers of
 * reportes_lectura and passes nested lists to listaDe, which calls the fromJson of the element
 * type. A strict reader that meets a wrong kind throws through all the levels above, so no partly
 * filled record comes back. Keys that are not stored may still be checked, and such calls matter
 * though their result is dropped. How strict a field is differs between records, even for the same
 * key.
 */
#include "features/modules/reportes/models/trazabilidad_reporte.h"

#include "features/modules/reportes/models/reportes_lectura.h"

using namespace reportes_lectura;

namespace {

const QString kPen = QStringLiteral("PEN");

// Null or absent gives PEN; an empty text is kept as it is, and a value that is not a text throws.
QString monedaOPen(const QJsonObject &o)
{
    return texto(o, QStringLiteral("moneda")).value_or(kPen);
}

// A value that is not an object gives none and does not fail, which keeps a missing party apart
// from an empty one.
std::optional<QVariantMap> mapaONada(const QJsonValue &v)
{
    const std::optional<QJsonObject> o = objetoONada(v);
    if (!o)
        return std::nullopt;
    return o->toVariantMap();
}

// The summary object; any other value reads as an empty map.
QVariantMap kpisTolerantes(const QJsonObject &o)
{
    return objetoONada(o.value(QStringLiteral("kpis"))).value_or(QJsonObject()).toVariantMap();
}

// The results are dropped on purpose: texto throws on the first key holding something other than a
// text, null or nothing. Removing a key from a caller's list loosens what the report accepts.
void comprobarTextos(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        texto(o, QString::fromLatin1(k));
}

// Same check for whole-number keys; a fraction passes, since entero truncates and does not refuse
// it.
void comprobarEnteros(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        entero(o, QString::fromLatin1(k));
}

} // namespace

ComprobanteItemTrazabilidad ComprobanteItemTrazabilidad::fromJson(const QJsonObject &o)
{
    // Must be present as a number although it is not stored: id, unlike entero, also throws on
    // null or absent.
    id(o, QStringLiteral("id_item"));
    comprobarTextos(o, {"unidad", "economico_grupo", "economico_generica", "economico_especifica"});
    comprobarEnteros(o, {"orden", "id_gasto"});
    ComprobanteItemTrazabilidad r;
    r.descripcion = texto(o, QStringLiteral("descripcion")).value_or(QString()).trimmed();
    // Quantities and amounts of an item are tolerant: a number or a numeric text such as "3.50" is
    // read, and anything else counts as 0 without failing.
    r.cantidad = numeroTolerante(o.value(QStringLiteral("cantidad")));
    r.precioUnitario = numeroTolerante(o.value(QStringLiteral("precio_unitario")));
    r.subtotal = numeroTolerante(o.value(QStringLiteral("subtotal")));
    r.igv = numeroTolerante(o.value(QStringLiteral("igv")));
    r.total = numeroTolerante(o.value(QStringLiteral("total")));
    return r;
}

QString ComprobanteTrazabilidad::etiqueta() const
{
    const QString serie = serieNumero.value_or(QString()).trimmed();
    // Blank texts count as missing, since both candidates are trimmed first. With serieNumero "  "
    // and tipo " Factura " the label is "Factura"; with both blank and idComprobante 57 it is "CPE
    // #57".
    if (!serie.isEmpty())
        return serie;
    const QString t = tipo.value_or(QString()).trimmed();
    if (!t.isEmpty())
        return t;
    return QStringLiteral("CPE #") + QString::number(idComprobante);
}

ComprobanteTrazabilidad ComprobanteTrazabilidad::fromJson(const QJsonObject &o)
{
    comprobarTextos(o, {"sentido", "serie", "numero"});
    ComprobanteTrazabilidad r;
    // The one key of this record that must be present; etiqueta falls back on it.
    r.idComprobante = id(o, QStringLiteral("id_comprobante"));
    r.tipo = texto(o, QStringLiteral("tipo"));
    r.serieNumero = texto(o, QStringLiteral("serie_numero"));
    r.fechaEmision = texto(o, QStringLiteral("fecha_emision"));
    r.subtotal = numeroTolerante(o.value(QStringLiteral("subtotal")));
    r.igv = numeroTolerante(o.value(QStringLiteral("igv")));
    r.total = numeroTolerante(o.value(QStringLiteral("total")));
    r.moneda = monedaOPen(o);
    r.estado = texto(o, QStringLiteral("estado"));
    r.terceroNombre = texto(o, QStringLiteral("tercero_nombre"));
    r.terceroDoc = texto(o, QStringLiteral("tercero_doc"));
    r.idPago = entero(o, QStringLiteral("id_pago"));
    // Elements that are not objects are skipped, but an item object without a numeric id_item
    // fails the voucher and everything that holds it.
    r.items = listaDe<ComprobanteItemTrazabilidad>(o, QStringLiteral("items"));
    return r;
}

EventoRecorrido EventoRecorrido::fromJson(const QJsonObject &o)
{
    // The keys in the next four calls are checked and dropped; only tipo and id_gasto are stored.
    comprobarEnteros(o, {"orden", "id_ref"});
    comprobarTextos(o, {"fecha", "descripcion", "moneda", "estado", "documento", "brecha"});
    numeroEstricto(o, QStringLiteral("monto"));
    // Strict here: a text "true" or a number 1 throws, whereas the same key in PagoTrazabilidad
    // reads such values as false.
    booleanoONulo(o, QStringLiteral("requiere_comprobante"));
    EventoRecorrido r;
    r.tipo = texto(o, QStringLiteral("tipo")).value_or(QString());
    r.idGasto = entero(o, QStringLiteral("id_gasto"));
    return r;
}

PagoTrazabilidad PagoTrazabilidad::fromJson(const QJsonObject &o)
{
    // id_aplicacion has to be a number or the payment fails; the two keys after it may also be
    // null or absent.
    id(o, QStringLiteral("id_aplicacion"));
    numeroEstricto(o, QStringLiteral("monto_pago"));
    entero(o, QStringLiteral("id_instrumento_libro"));
    PagoTrazabilidad r;
    r.idPago = id(o, QStringLiteral("id_pago"));
    r.fechaPago = texto(o, QStringLiteral("fecha_pago"));
    // Strict, unlike the voucher amounts: a numeric text such as "100.00" throws here.
    r.montoAplicado = numeroEstricto(o, QStringLiteral("monto_aplicado"));
    r.moneda = monedaOPen(o);
    r.estado = texto(o, QStringLiteral("estado"));
    r.medioPago = texto(o, QStringLiteral("medio_pago"));
    r.cuenta = texto(o, QStringLiteral("cuenta"));
    // Only a JSON true sets the flag; null, 1 or "true" leave it false without failing.
    r.requiereComprobante = bandera(o.value(QStringLiteral("requiere_comprobante")));
    return r;
}

CobroTrazabilidad CobroTrazabilidad::fromJson(const QJsonObject &o)
{
    // Required as a number, yet not stored, so a collection carries no id of its own.
    id(o, QStringLiteral("id_cobro"));
    comprobarTextos(o, {"origen", "referencia"});
    numeroEstricto(o, QStringLiteral("itf"));
    CobroTrazabilidad r;
    r.fechaCobro = texto(o, QStringLiteral("fecha_cobro"));
    r.monto = numeroEstricto(o, QStringLiteral("monto"));
    r.moneda = monedaOPen(o);
    r.estado = texto(o, QStringLiteral("estado"));
    r.concepto = texto(o, QStringLiteral("concepto"));
    r.medioPago = texto(o, QStringLiteral("medio_pago"));
    r.tieneVoucher = bandera(o.value(QStringLiteral("tiene_voucher")));
    r.nombrePdfVoucher = texto(o, QStringLiteral("nombre_pdf_voucher"));
    return r;
}

// Mixes the two manners the other way round from ServicioTrazabilidad: texts are tolerant, trimmed
// and none when blank, while the amounts are strict.
GastoTrazabilidad GastoTrazabilidad::fromJson(const QJsonObject &o)
{
    comprobarEnteros(o, {"id_economico", "id_ejecutora"});
    // The events of an expense are parsed for their kinds and thrown away; a bad event still fails
    // the expense. ServicioTrazabilidad keeps its own list under the same key.
    comprobarLista<EventoRecorrido>(o, QStringLiteral("recorrido"));
    GastoTrazabilidad r;
    r.idGasto = id(o, QStringLiteral("id_gasto"));
    r.fechaGasto = textoTolerante(o.value(QStringLiteral("fecha_gasto")));
    r.monto = numeroEstricto(o, QStringLiteral("monto"));
    r.estado = textoTolerante(o.value(QStringLiteral("estado")));
    r.tipoGasto = textoTolerante(o.value(QStringLiteral("tipo_gasto")));
    r.economicoGrupo = textoTolerante(o.value(QStringLiteral("economico_grupo")));
    // Has to follow the read of economico_grupo, whose blank text already became none. With
    // economico_grupo " " and economico_tipo "Fijo" the group is "Fijo"; with both blank it stays
    // none.
    if (!r.economicoGrupo)
        r.economicoGrupo = textoTolerante(o.value(QStringLiteral("economico_tipo")));
    r.economicoGenerica = textoTolerante(o.value(QStringLiteral("economico_generica")));
    r.economicoEspecifica = textoTolerante(o.value(QStringLiteral("economico_especifica")));
    r.economicoLabel = textoTolerante(o.value(QStringLiteral("economico_label")));
    // Null, absent and blank all give "operativo", so the field is not left empty.
    r.economicoAmbito = textoTolerante(o.value(QStringLiteral("economico_ambito"))).value_or(QStringLiteral("operativo"));
    r.ejecutoraNombre = textoTolerante(o.value(QStringLiteral("ejecutora_nombre")));
    r.pagado = numeroEstricto(o, QStringLiteral("pagado"));
    r.pendientePago = numeroEstricto(o, QStringLiteral("pendiente_pago"));
    r.pagos = listaDe<PagoTrazabilidad>(o, QStringLiteral("pagos"));
    r.comprobantes = listaDe<ComprobanteTrazabilidad>(o, QStringLiteral("comprobantes"));
    // Must be an array, null or absent, but its elements may be of other kinds than text; each is
    // turned into one.
    r.brechas = textos(o, QStringLiteral("brechas"));
    return r;
}

ServicioTrazabilidad ServicioTrazabilidad::fromJson(const QJsonObject &o)
{
    ServicioTrazabilidad r;
    r.idServicio = id(o, QStringLiteral("id_servicio"));
    r.codigo = texto(o, QStringLiteral("codigo"));
    r.fechaServicio = texto(o, QStringLiteral("fecha_servicio"));
    r.fechaCreacion = texto(o, QStringLiteral("fecha_creacion"));
    r.origen = texto(o, QStringLiteral("origen"));
    r.destino = texto(o, QStringLiteral("destino"));
    r.ejecutoraNombre = texto(o, QStringLiteral("ejecutora_nombre"));
    // Kept as generic maps, with no check on the keys inside; a value that is not an object leaves
    // the field none.
    r.remitente = mapaONada(o.value(QStringLiteral("remitente")));
    r.transportista = mapaONada(o.value(QStringLiteral("transportista")));
    r.ticketPeso = mapaONada(o.value(QStringLiteral("ticket_peso")));
    r.moneda = monedaOPen(o);
    r.estado = texto(o, QStringLiteral("estado"));
    // The amounts of a service are tolerant, so an unreadable one shows as 0. A 0 therefore does
    // not tell whether the answer held a zero or nothing usable.
    r.montoServicio = numeroTolerante(o.value(QStringLiteral("monto_servicio")));
    r.baseImponible = numeroTolerante(o.value(QStringLiteral("base_imponible")));
    r.igv = numeroTolerante(o.value(QStringLiteral("igv")));
    r.totalFactura = numeroTolerante(o.value(QStringLiteral("total_factura")));
    r.ingresoEsperado = numeroTolerante(o.value(QStringLiteral("ingreso_esperado")));
    r.detraccion = numeroTolerante(o.value(QStringLiteral("detraccion")));
    r.idFlete = entero(o, QStringLiteral("id_flete"));
    r.fleteTipoTarifa = texto(o, QStringLiteral("flete_tipo_tarifa"));
    r.fletePrecioUnitario = numeroTolerante(o.value(QStringLiteral("flete_precio_unitario")));
    r.fleteDescripcion = texto(o, QStringLiteral("flete_descripcion"));
    r.idComprobanteVenta = entero(o, QStringLiteral("id_comprobante_venta"));
    r.idCliente = entero(o, QStringLiteral("id_cliente"));
    r.clienteNombre = texto(o, QStringLiteral("cliente_nombre"));
    r.cobrado = numeroTolerante(o.value(QStringLiteral("cobrado")));
    r.pendienteCobro = numeroTolerante(o.value(QStringLiteral("pendiente_cobro")));
    // Anything but an object leaves the voucher none. An object is read in full, so an empty one
    // throws for lack of id_comprobante.
    if (const std::optional<QJsonObject> venta = objetoONada(o.value(QStringLiteral("comprobante_venta"))))
        r.comprobanteVenta = ComprobanteTrazabilidad::fromJson(*venta);
    r.cobros = listaDe<CobroTrazabilidad>(o, QStringLiteral("cobros"));
    // The strict amounts of GastoTrazabilidad apply inside these elements, so a text in their
    // monto fails the whole service.
    r.gastosRecurrentes = listaDe<GastoTrazabilidad>(o, QStringLiteral("gastos_recurrentes"));
    r.brechas = textos(o, QStringLiteral("brechas"));
    r.recorrido = listaDe<EventoRecorrido>(o, QStringLiteral("recorrido"));
    return r;
}

TrazabilidadServiciosResponse TrazabilidadServiciosResponse::fromJson(const QJsonObject &o)
{
    // The next three calls check kinds only. For meses and bloques_activos that means being an
    // array, null or absent, whatever the elements are.
    textos(o, QStringLiteral("meses"));
    entero(o, QStringLiteral("total"));
    textos(o, QStringLiteral("bloques_activos"));
    TrazabilidadServiciosResponse r;
    // A summary of the wrong kind gives an empty map, while a wrong kind in servicios throws.
    r.kpis = kpisTolerantes(o);
    r.servicios = listaDe<ServicioTrazabilidad>(o, QStringLiteral("servicios"));
    return r;
}

TrazabilidadEventualesResponse TrazabilidadEventualesResponse::fromJson(const QJsonObject &o)
{
    textos(o, QStringLiteral("meses"));
    // Differs from the services answer in this key, which must be a text, null or absent; it is
    // checked and not stored.
    texto(o, QStringLiteral("ambito"));
    entero(o, QStringLiteral("total"));
    TrazabilidadEventualesResponse r;
    r.kpis = kpisTolerantes(o);
    r.eventuales = listaDe<GastoTrazabilidad>(o, QStringLiteral("eventuales"));
    return r;
}
