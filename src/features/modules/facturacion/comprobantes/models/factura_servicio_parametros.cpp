/*
 * Turns the optional choices for a service's invoice into query items or a JSON body, and a
 * voucher reference into a body of its own. Both forms of FacturaServicioParametros test the same
 * fields in the same order, and a field that was not given yields no key at all rather than a
 * null. A field added to one form has to be added to the other, or the two requests stop
 * describing the same invoice.
 */
#include "features/modules/facturacion/comprobantes/models/factura_servicio_parametros.h"

#include "core/formatting/decimal_short_text.h"

namespace {

// Absent and blank both come out as nullopt, so callers need a single test; "  oro " comes out as
// "oro".
std::optional<QString> parametroNoBlanco(const std::optional<QString> &t)
{
    if (!t)
        return std::nullopt;
    const QString recortado = t->trimmed();
    return recortado.isEmpty() ? std::nullopt : std::optional<QString>(recortado);
}

} // namespace

QString textoMontoConsulta(Decimal monto)
{
    return decimalShortText(monto);
}

url_rules::QueryItems FacturaServicioParametros::toQuery() const
{
    url_rules::QueryItems q;
    if (const std::optional<QString> t = parametroNoBlanco(tipoMineral))
        q.append({QStringLiteral("tipo_mineral"), *t});
    // Numbers are tested for presence only, so a given 0 is still sent.
    if (idModelo)
        q.append({QStringLiteral("id_modelo"), QString::number(*idModelo)});
    if (adelanto)
        q.append({QStringLiteral("adelanto"), textoMontoConsulta(*adelanto)});
    if (numeroCuotas)
        q.append({QStringLiteral("numero_cuotas"), QString::number(*numeroCuotas)});
    if (cuota1Monto)
        q.append({QStringLiteral("cuota_1_monto"), textoMontoConsulta(*cuota1Monto)});
    if (const std::optional<QString> t = parametroNoBlanco(cuota1Fecha))
        q.append({QStringLiteral("cuota_1_fecha"), *t});
    if (const std::optional<QString> t = parametroNoBlanco(cuota2Fecha))
        q.append({QStringLiteral("cuota_2_fecha"), *t});
    return q;
}

OrderedJsonObject FacturaServicioParametros::toBody() const
{
    OrderedJsonObject body;
    if (const std::optional<QString> t = parametroNoBlanco(tipoMineral))
        body.insert(QStringLiteral("tipo_mineral"), *t);
    if (idModelo)
        body.insert(QStringLiteral("id_modelo"), *idModelo);
    // The Decimal goes in directly, not through textoMontoConsulta, which would make it a quoted
    // text.
    if (adelanto)
        body.insert(QStringLiteral("adelanto"), *adelanto);
    if (numeroCuotas)
        body.insert(QStringLiteral("numero_cuotas"), *numeroCuotas);
    if (cuota1Monto)
        body.insert(QStringLiteral("cuota_1_monto"), *cuota1Monto);
    if (const std::optional<QString> t = parametroNoBlanco(cuota1Fecha))
        body.insert(QStringLiteral("cuota_1_fecha"), *t);
    if (const std::optional<QString> t = parametroNoBlanco(cuota2Fecha))
        body.insert(QStringLiteral("cuota_2_fecha"), *t);
    return body;
}

OrderedJsonObject DocumentoSireVinculo::toBody() const
{
    OrderedJsonObject body;
    // These four keys are written as they stand, untrimmed and even when empty.
    body.insert(QStringLiteral("periodo"), periodo);
    body.insert(QStringLiteral("tipo_comprobante"), tipoComprobante);
    body.insert(QStringLiteral("serie"), serie);
    body.insert(QStringLiteral("numero"), numero);
    return body;
}
