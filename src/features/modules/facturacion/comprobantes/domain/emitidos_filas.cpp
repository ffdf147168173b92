/*
 * Builds the display texts of an issued document's row, mostly with a dash where there is nothing
 * to show. The functions that take a whole document pass its fields to the ones that take plain
 * values, so vouchers of another type can be worded by the same rules.
 */
#include "features/modules/facturacion/comprobantes/domain/emitidos_filas.h"

#include "core/formatting/app_format.h"
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"

namespace emitidos_filas {

QString tipoEtiqueta(const SunatDocumento &d)
{
    return d.tipoDocumento ? d.tipoDocumento->etiqueta() : QStringLiteral("—");
}

QString fecha(const SunatDocumento &d)
{
    if (d.fechaEmision.trimmed().isEmpty())
        return QStringLiteral("—");
    return formatAppDateFromIsoString(d.fechaEmision);
}

QString metaSecundaria(const SunatDocumento &d)
{
    return facturacionMetaSecundariaFacturar(d.cliente.numDoc, d.formaPago, d.idServicio, d.servicioCodigo);
}

QString condicion(const SunatDocumento &d)
{
    return condicionPago(d.formaPago, d.fechaVencimiento);
}

QString condicionPago(const QString &formaPago, const std::optional<QString> &fechaVencimiento)
{
    const QString forma = formaPago.trimmed();
    if (forma.isEmpty())
        return QStringLiteral("—");
    const QString vence = fechaVencimiento.value_or(QString()).trimmed();
    // The due date is added only when the form contains "créd" in lower case: "Crédito" becomes
    // "Crédito · Vence " and the date, while "Contado" stays as it is even with a due date.
    if (!vence.isEmpty() && forma.toLower().contains(QStringLiteral("créd")))
        return forma + QStringLiteral(" · Vence ") + formatAppDateFromIsoString(vence);
    return forma;
}

QStringList condicionPartes(const SunatDocumento &d)
{
    // Splits on the same " · " that condicionPago writes, so the two must change together. A
    // credit with a due date gives two pieces.
    return condicion(d).split(QStringLiteral(" · "));
}

QString montoFiscal(const SunatDocumento &d, Decimal monto)
{
    // A zero amount in a document whose total is above zero is a real figure and is shown as
    // currency; the dash needs both to be zero or less.
    if (monto <= Decimal() && d.totales.total <= Decimal())
        return QStringLiteral("—");
    return formatAppCurrency(monto, d.moneda);
}

QString detraccionPorcentaje(const SunatDocumento &d)
{
    return detraccionPorcentajeTexto(d.detraccionPorcentaje);
}

QString detraccionPorcentajeTexto(const std::optional<Decimal> &porcentaje)
{
    const Decimal p = porcentaje.value_or(Decimal());
    if (p <= Decimal())
        return QStringLiteral("—");
    return p.toString(0) + QLatin1Char('%');
}

QString detraccionMonto(const SunatDocumento &d)
{
    return detraccionMontoTexto(d.detraccionMonto, d.moneda);
}

QString detraccionMontoTexto(const std::optional<Decimal> &monto, const QString &moneda)
{
    const Decimal m = monto.value_or(Decimal());
    if (m <= Decimal())
        return QStringLiteral("—");
    return formatAppCurrency(m, moneda);
}

QString total(const SunatDocumento &d)
{
    return formatAppCurrency(d.totales.total, d.moneda);
}

QString tituloCard(const SunatDocumento &d)
{
    return tipoEtiqueta(d) + QStringLiteral(" · ") + d.numeroCompleto;
}

} // namespace emitidos_filas
