/*
 * Turns the service's summary into exact decimals and combines it with the pending invoices the
 * user has enabled. The projection first adds up the enabled rows, then the summary joins those
 * sums to the month's base figures, and the two ratios are computed from that summary. Nothing
 * here keeps state, so the same inputs give the same result and a changed choice just means
 * computing again. Amounts are read leniently, whereas a document count of the wrong type throws.
 */
#include "features/modules/impuestos/domain/igv_resumen.h"

#include "core/errors/app_exception.h"

#include <QVariant>

#include <cmath>

namespace {

// "count_*": a number truncated toward zero; missing or null is 0.
int igvConteo(const QJsonObject &resumen, const QString &clave)
{
    const QJsonValue v = resumen.value(clave);
    if (v.isUndefined() || v.isNull())
        return 0;
    // Unlike amounts, a count sent as text is refused, even "5". A count of 3.9 becomes 3.
    if (!v.isDouble())
        throw AppException(QStringLiteral("El resumen IGV trae un conteo de documentos que no es un número."));
    return static_cast<int>(std::trunc(v.toDouble()));
}

// Limits the percentage to 0 to 100 and gives it in two forms: the fraction keeps the decimals,
// the integer is rounded. For 66.67 they are about 0.6667 and 67.
IgvParte igvParteDe(Decimal porcentaje)
{
    const Decimal cien = Decimal::fromInteger(100);
    if (porcentaje < Decimal())
        porcentaje = Decimal();
    if (porcentaje > cien)
        porcentaje = cien;
    IgvParte p;
    p.fraccion = porcentaje.toDouble() / 100.0;
    p.porcentaje = static_cast<int>(porcentaje.rounded(0).units() / Decimal::kUnitsPerOne);
    return p;
}

} // namespace

Decimal igvToNum(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    if (value.isDouble())
        return Decimal::fromDouble(value.toDouble());
    // Text keeps only ASCII digits, dots and minus signs, so "1,234.50" is read as 1234.50. What
    // still does not parse counts as 0 instead of failing the whole summary.
    const QString texto = value.isString() ? value.toString().trimmed() : value.toVariant().toString().trimmed();
    QString limpio;
    limpio.reserve(texto.size());
    for (const QChar c : texto) {
        if (c.isDigit() && c.unicode() < 128)
            limpio.append(c);
        else if (c == QLatin1Char('.') || c == QLatin1Char('-'))
            limpio.append(c);
    }
    return Decimal::fromString(limpio).value_or(Decimal());
}

SireIgvBase SireIgvBase::fromJson(const QJsonObject &resumen)
{
    SireIgvBase b;
    b.totalVentas = igvToNum(resumen.value(QStringLiteral("total_ventas")));
    b.igvDebito = igvToNum(resumen.value(QStringLiteral("igv_debito")));
    b.totalCompras = igvToNum(resumen.value(QStringLiteral("total_compras")));
    b.igvCredito = igvToNum(resumen.value(QStringLiteral("igv_credito")));
    b.detraccionMes = igvToNum(resumen.value(QStringLiteral("detraccion_mes")));
    b.countVentasDocs = igvConteo(resumen, QStringLiteral("count_ventas_docs"));
    b.countComprasDocs = igvConteo(resumen, QStringLiteral("count_compras_docs"));
    return b;
}

bool igvPendienteSumaEnProyeccion(const FacturacionPendiente &pendiente)
{
    // A row without a currency counts as soles, and case and outer spaces do not matter, so " pen
    // " is added too.
    const QString moneda = pendiente.moneda.trimmed().toUpper();
    return moneda.isEmpty() || moneda == QLatin1String("PEN");
}

IgvProyeccion igvProyeccion(const QSet<qint64> &habilitados, const QList<FacturacionPendiente> &pendientes)
{
    IgvProyeccion p;
    for (const FacturacionPendiente &s : pendientes) {
        if (!habilitados.contains(s.idServicio))
            continue;
        // Counted before the currency check, so this figure includes the rows left out of the
        // sums. With three enabled rows, one of them in USD, it ends at 3 with 1 not added, and
        // the amounts cover two rows. Enabled ids that are missing from the list have no effect.
        ++p.habilitados;
        if (!igvPendienteSumaEnProyeccion(s)) {
            ++p.noSumados;
            continue;
        }
        p.igv += s.igv;
        p.total += s.total;
    }
    return p;
}

IgvResumen igvResumenConPendientesHabilitados(bool incluirDetraccion, const QSet<qint64> &habilitados,
                                              const QList<FacturacionPendiente> &pendientes, const SireIgvBase &base)
{
    const IgvProyeccion p = igvProyeccion(habilitados, pendientes);
    IgvResumen r;
    r.totalVentas = base.totalVentas;
    r.igvDebito = base.igvDebito;
    r.totalCompras = base.totalCompras;
    r.igvCredito = base.igvCredito;
    // Switching the detraction off zeroes it only in this result; the base keeps the month's
    // amount, so it can be switched on again without a new load.
    r.detraccion = incluirDetraccion ? base.detraccionMes : Decimal();
    r.totalPorFacturar = p.total;
    r.igvPorFacturar = p.igv;
    r.countPorFacturar = p.habilitados;
    r.countNoSumados = p.noSumados;
    r.countVentasDocs = base.countVentasDocs;
    r.countComprasDocs = base.countComprasDocs;
    return r;
}

IgvParte igvCobertura(const IgvResumen &resumen)
{
    // Share of the debit, projected invoices included, that credit and detraction cover. Debit 180
    // plus 20 pending against credit 100 plus detraction 34 gives 134 of 200, or 67 percent. A
    // debit of zero or less is replaced by 1 to keep the division defined: with no credit the
    // result is 0, and with a credit of 50 the 5000 percent is cut to 100.
    Decimal debito = resumen.igvDebito + resumen.igvPorFacturar;
    if (debito <= Decimal())
        debito = Decimal::fromInteger(1);
    const Decimal cubierto = resumen.igvCredito + resumen.detraccion;
    return igvParteDe((cubierto * 100).dividedBy(debito));
}

IgvParte igvParticipacionFacturado(const IgvResumen &resumen)
{
    // Sales of 800 with 200 still to invoice give 80 percent. Without a positive total there is no
    // share to compute, and the default value is returned.
    const Decimal suma = resumen.totalVentas + resumen.totalPorFacturar;
    if (suma <= Decimal())
        return {};
    return igvParteDe((resumen.totalVentas * 100).dividedBy(suma));
}

QSet<qint64> igvIdsDe(const QList<FacturacionPendiente> &pendientes)
{
    // Rows that repeat a service id collapse into one entry here, while the projection still
    // counts and adds each of those rows.
    QSet<qint64> ids;
    for (const FacturacionPendiente &s : pendientes)
        ids.insert(s.idServicio);
    return ids;
}
