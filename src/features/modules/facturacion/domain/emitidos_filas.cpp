/*
 * Builds the texts for one voucher's row or card from its SunatDocumento, without keeping any
 * state. Where a value is missing or an amount is not positive, several of the functions return a
 * dash instead.
 */
#include "features/modules/facturacion/domain/emitidos_filas.h"

#include "core/formatting/app_format.h"
#include "features/modules/facturacion/domain/facturacion_listado_textos.h"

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
    const QString forma = d.formaPago.trimmed();
    if (forma.isEmpty())
        return QStringLiteral("—");
    // The due date is added only when the payment form contains "créd" in any case, so "CRÉDITO"
    // gains " · Vence " and the date while "Contado" stays alone.
    const QString vence = d.fechaVencimiento.value_or(QString()).trimmed();
    if (!vence.isEmpty() && forma.toLower().contains(QStringLiteral("créd")))
        return forma + QStringLiteral(" · Vence ") + formatAppDateFromIsoString(vence);
    return forma;
}

QStringList condicionPartes(const SunatDocumento &d)
{
    // The separator must stay the same as the one condicion writes. A credit form with a due date
    // gives two parts, and a bare form or the dash gives one.
    return condicion(d).split(QStringLiteral(" · "));
}

QString montoFiscal(const SunatDocumento &d, Decimal monto)
{
    // A zero amount becomes a dash only if the voucher's total is not positive either; with a
    // total of 100, a zero is still shown as money.
    if (monto <= Decimal() && d.totales.total <= Decimal())
        return QStringLiteral("—");
    return formatAppCurrency(monto, d.moneda);
}

QString detraccionPorcentaje(const SunatDocumento &d)
{
    const Decimal p = d.detraccionPorcentaje.value_or(Decimal());
    if (p <= Decimal())
        return QStringLiteral("—");
    return p.toString(0) + QLatin1Char('%');
}

QString detraccionMonto(const SunatDocumento &d)
{
    const Decimal m = d.detraccionMonto.value_or(Decimal());
    if (m <= Decimal())
        return QStringLiteral("—");
    return formatAppCurrency(m, d.moneda);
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
