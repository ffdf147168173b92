/*
 * Turns the values held by a quote form into an ordered JSON object. CotizacionFormulario::toJson
 * writes its own fields in a fixed sequence, nests the client and the instalment, and calls the
 * line's toJson once for each entry in detalles. An optional that is unset leaves no key at all,
 * so a reader can tell an absent value from an empty one.
 */
#include "features/modules/facturacion/cotizaciones/models/cotizacion_formulario.h"

// A plain price passes through as it is, while a price that includes tax is divided with no
// rounding: 118 over 1.18 stands for 100. When divisorIgv is set it has to be non-zero.
OrderedJsonValue CotizacionFormularioLinea::valorUnitario() const
{
    return divisorIgv ? OrderedJsonValue::unroundedQuotient(precio, *divisorIgv) : OrderedJsonValue(precio);
}

// Makes the same choice as valorUnitario() in binary floating point, so 100 over 1.18 gives about
// 84.7458 and the last digits can differ from the value toJson writes.
double CotizacionFormularioLinea::valorUnitarioNumero() const
{
    return divisorIgv ? precio.toDouble() / divisorIgv->toDouble() : precio.toDouble();
}

OrderedJsonObject CotizacionFormularioLinea::toJson() const
{
    OrderedJsonObject o;
    o.insert(QStringLiteral("codigo"), codigo);
    o.insert(QStringLiteral("descripcion"), descripcion);
    o.insert(QStringLiteral("unidad"), unidad);
    o.insert(QStringLiteral("cantidad"), cantidad);
    o.insert(QStringLiteral("mto_valor_unitario"), valorUnitario());
    o.insert(QStringLiteral("tip_afe_igv"), tipAfeIgv);
    o.insert(QStringLiteral("porcentaje_igv"), porcentajeIgv);
    return o;
}

OrderedJsonObject CotizacionFormulario::toJson() const
{
    OrderedJsonObject body;
    if (companyId)
        body.insert(QStringLiteral("company_id"), *companyId);
    if (branchId)
        body.insert(QStringLiteral("branch_id"), *branchId);
    body.insert(QStringLiteral("serie"), serie);
    body.insert(QStringLiteral("fecha_emision"), fechaEmision);
    body.insert(QStringLiteral("dias_validez"), diasValidez);
    body.insert(QStringLiteral("moneda"), moneda);
    if (tipoOperacion)
        body.insert(QStringLiteral("tipo_operacion"), *tipoOperacion);
    body.insert(QStringLiteral("forma_pago_tipo"), formaPago);
    // The key holds a list, so the one instalment is wrapped in an array of one element.
    if (cuota) {
        OrderedJsonObject c;
        c.insert(QStringLiteral("moneda"), cuota->moneda);
        c.insert(QStringLiteral("monto"), cuota->monto);
        c.insert(QStringLiteral("fecha_pago"), cuota->fechaPago);
        body.insert(QStringLiteral("forma_pago_cuotas"), OrderedJsonArray{OrderedJsonValue(c)});
    }
    OrderedJsonObject c;
    c.insert(QStringLiteral("tipo_documento"), cliente.tipoDocumento);
    c.insert(QStringLiteral("numero_documento"), cliente.numeroDocumento);
    c.insert(QStringLiteral("razon_social"), cliente.razonSocial);
    // The table points at the members instead of copying them: *valor is the optional and **valor
    // its text. A set but empty text is still written.
    const std::pair<const char *, const std::optional<QString> *> datosCliente[] = {
        {"direccion", &cliente.direccion}, {"email", &cliente.email}, {"telefono", &cliente.telefono}};
    for (const auto &[clave, valor] : datosCliente) {
        if (*valor)
            c.insert(QLatin1String(clave), **valor);
    }
    body.insert(QStringLiteral("client"), c);
    const std::pair<const char *, const std::optional<QString> *> contacto[] = {
        {"contacto_cliente", &contactoNombre}, {"telefono_contacto", &contactoTelefono}, {"email_contacto", &contactoEmail}};
    for (const auto &[clave, valor] : contacto) {
        if (*valor)
            body.insert(QLatin1String(clave), **valor);
    }
    OrderedJsonArray filas;
    for (const CotizacionFormularioLinea &l : detalles)
        filas.append(l.toJson());
    body.insert(QStringLiteral("detalles"), filas);
    const std::pair<const char *, const std::optional<QString> *> textos[] = {
        {"condiciones", &condiciones}, {"notas", &notas}, {"observaciones", &observaciones}};
    for (const auto &[clave, valor] : textos) {
        if (*valor)
            body.insert(QLatin1String(clave), **valor);
    }
    return body;
}
