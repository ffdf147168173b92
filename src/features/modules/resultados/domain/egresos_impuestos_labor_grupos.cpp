/*
 * Turns the FV 621 summary, and the annual income-tax map when there is one, into display groups
 * for IGV and income tax. The entry point at the end cuts the summary into blocks, lets the line
 * builders describe each block, and sets each group's amount separately. Lines explain how a tax
 * came about and mix bases, taxes and balances, so a group's amount is not the sum of its lines.
 * Income tax comes from the annual map when it has content, and from the monthly block otherwise.
 * Nothing is kept between calls.
 */
#include "features/modules/contabilidad/domain/renta_lectores.h"
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"

#include <algorithm>

namespace {

const Decimal kUmbralGrupos = Decimal::fromUnits(50); // 0.005

using Figuras = QList<EgresoDetalleMetrica>;

// The fourth field is fixed at false here; the "Tasa renta" figure, which needs it true, is built
// without this helper.
EgresoDetalleMetrica figura(const QString &etiqueta, Decimal valor, bool destacado = false, bool deduccion = false)
{
    return EgresoDetalleMetrica{etiqueta, valor, destacado, false, deduccion};
}

EspecificaEgresoTotales lineaFiscal(const QString &etiqueta, Figuras detalles, Decimal monto, Decimal pagado = {})
{
    // Only the line's own amounts are floored. The figures in its details keep their sign, so a
    // loss stays visible there while the line counts as 0.
    const Decimal m = std::max(Decimal(), monto);
    return EspecificaEgresoTotales{etiqueta, m, std::max(Decimal(), pagado), m, std::move(detalles)};
}

// The first of the paths that is present and not null, read leniently; 0
// when none is. A path is a key, or the keys of nested maps down to it.
struct Ruta
{
    // Views an array that lives only as long as the call expression, so a route must be written
    // inside the call and not stored. It needs at least one key, because the last one is read
    // unconditionally.
    std::initializer_list<const char *> claves;
};

Decimal primeraRuta(const QJsonObject &raiz, std::initializer_list<Ruta> rutas)
{
    for (const Ruta &r : rutas) {
        QJsonObject m = raiz;
        // Walks down through every key but the last, which is then looked up in the map reached.
        const char *const *c = r.claves.begin();
        for (; c + 1 < r.claves.end(); ++c)
            m = renta::mapa(m, *c);
        // Presence decides, not the value: a route that holds 0 ends the search and later routes
        // are not tried.
        if (renta::presente(m, *c))
            return montoSinComas(m, *c);
    }
    return Decimal();
}

QList<EspecificaEgresoTotales> lineasIgvDesglose(const QJsonObject &igv)
{
    const ParVentasIgv par = parVentasIgv(igv);
    const Decimal compras = montoSinComas(igv, "compras_gravadas");
    const Decimal credito = montoSinComas(igv, "igv_credito");
    const Decimal detracciones = montoSinComas(igv, "detracciones");
    const Decimal porPagar = igvEgresoDesdeResumen(igv);
    // Either amount is enough, so a note that changes only the tax still gets its line.
    const bool notas = par.notasCreditoBase > kUmbralGrupos || par.notasCreditoIgv > kUmbralGrupos;
    const Decimal cero;

    QList<EspecificaEgresoTotales> lineas;
    if (par.ventasFacturas > cero)
        lineas << lineaFiscal(QStringLiteral("Ventas gravadas"),
                              {figura(QStringLiteral("Base imponible"), par.ventasFacturas),
                               figura(QStringLiteral("IGV débito"), par.igvFacturas),
                               figura(QStringLiteral("Total ventas"), par.ventasFacturas + par.igvFacturas, true)},
                              par.ventasFacturas);
    // Notes are given as amounts to subtract: the deduction flag carries that meaning, and the
    // line amount is the base without its IGV.
    if (notas)
        lineas << lineaFiscal(
            QStringLiteral("Notas de crédito"),
            {figura(QStringLiteral("Base imponible"), par.notasCreditoBase, false, true),
             figura(QStringLiteral("IGV débito"), par.notasCreditoIgv, false, true),
             figura(QStringLiteral("Total notas de crédito"), par.notasCreditoBase + par.notasCreditoIgv, true, true)},
            par.notasCreditoBase);
    // The net line appears only beside credit notes, where it shows what is left after them.
    if (notas && par.ventasNetas > cero)
        lineas << lineaFiscal(QStringLiteral("Ventas netas"),
                              {figura(QStringLiteral("Cas. 100"), par.ventasNetas, true),
                               figura(QStringLiteral("Cas. 101"), par.igvDebito),
                               figura(QStringLiteral("Total ventas"), par.ventasNetas + par.igvDebito)},
                              par.ventasNetas);
    if (compras > cero)
        lineas << lineaFiscal(QStringLiteral("Compras gravadas"),
                              {figura(QStringLiteral("Base imponible"), compras),
                               figura(QStringLiteral("IGV crédito"), credito),
                               figura(QStringLiteral("Total compras"), compras + credito, true)},
                              compras);
    // Repeats sales figures to give the debit a line of its own; the highlight and the line amount
    // move to the tax.
    if (par.igvDebito > cero)
        lineas << lineaFiscal(QStringLiteral("IGV débito"),
                              {figura(QStringLiteral("Cas. 100"), par.ventasNetas),
                               figura(QStringLiteral("Cas. 101"), par.igvDebito, true),
                               figura(QStringLiteral("Total ventas"), par.ventasNetas + par.igvDebito)},
                              par.igvDebito);
    if (credito > cero)
        lineas << lineaFiscal(QStringLiteral("IGV crédito"),
                              {figura(QStringLiteral("Base imponible"), compras),
                               figura(QStringLiteral("IGV crédito"), credito, true),
                               figura(QStringLiteral("Total compras"), compras + credito)},
                              credito);
    if (detracciones > cero)
        lineas << lineaFiscal(QStringLiteral("Detracciones"),
                              {figura(QStringLiteral("Monto operativo"), detracciones, true)}, detracciones);
    // A zero payable or a balance in favour gets no line, though the other lines can still bring
    // the group about with an amount of 0.
    if (porPagar > cero)
        lineas << lineaFiscal(QStringLiteral("IGV por pagar"),
                              {figura(QStringLiteral("Cas. 101"), par.igvDebito),
                               figura(QStringLiteral("IGV crédito"), credito, false, true),
                               figura(QStringLiteral("Detracciones"), detracciones, false, true),
                               figura(QStringLiteral("IGV por pagar"), porPagar, true)},
                              porPagar);
    return lineas;
}

GenericaEgresoTotales grupoIgvPorPagar(const QJsonObject &igv, QList<EspecificaEgresoTotales> lineas)
{
    // The amount comes from the payable rule and not from the lines, whose bases and taxes would
    // add up to a meaningless figure. A balance in favour becomes 0, and paid is left at 0.
    const Decimal monto = std::max(Decimal(), igvEgresoDesdeResumen(igv));
    return GenericaEgresoTotales{QStringLiteral("IGV por pagar"), monto, Decimal(), monto, std::move(lineas)};
}

QList<EspecificaEgresoTotales> lineasRentaDesglose(const QJsonObject &bloqueRenta, const QJsonObject &igv, Decimal pagado)
{
    // The key's presence picks the source: a ventas_netas of 0 is used as it is and does not fall
    // back to ventas_gravadas.
    const Decimal v = montoSinComas(igv, igv.contains(QLatin1String("ventas_netas")) ? "ventas_netas" : "ventas_gravadas");
    const Decimal d = montoSinComas(igv, "igv_debito");
    const Decimal t = montoSinComas(bloqueRenta, "tasa_aplicada");
    const Decimal a = montoSinComas(bloqueRenta, "pago_cuenta");
    const Decimal g = std::max(Decimal(), pagado);
    const Decimal cero;

    QList<EspecificaEgresoTotales> lineas;
    if (v > cero)
        lineas << lineaFiscal(QStringLiteral("Base imponible"),
                              {figura(QStringLiteral("Base imponible"), v, true), figura(QStringLiteral("IGV débito"), d),
                               figura(QStringLiteral("Total ventas"), v + d)},
                              v);
    // The line needs a payment on account, or both a base and a rate from which one can be worked
    // out.
    if (a > cero || (v > cero && t > cero)) {
        Figuras f{figura(QStringLiteral("Base imponible"), v)};
        if (t > cero)
            f << EgresoDetalleMetrica{QStringLiteral("Tasa renta"), t, false, true, false};
        // The payment is highlighted only while nothing has been paid; after that the highlight
        // passes to the remainder.
        f << figura(QStringLiteral("Pago a cuenta"), a, g <= cero);
        if (g > cero) {
            f << figura(QStringLiteral("Pagado"), g, false, true);
            // With an advance of 150 and 100 paid, 50 remains; paying 200 leaves 0 and not a
            // negative figure.
            f << figura(QStringLiteral("Renta por pagar"), std::max(cero, a - g), true);
        }
        // Without a payment on account the line shows base × rate, with the rate taken as a
        // fraction: 10,000 × 0.015 is 150. The caller does not use this estimate for the group's
        // amount.
        lineas << lineaFiscal(QStringLiteral("Renta por pagar"), f, a > cero ? a : v * t);
    }
    return lineas;
}

QList<EspecificaEgresoTotales> lineasRentaEjercicioDesglose(const QJsonObject &anual, const QJsonObject &bloqueRenta,
                                                           Decimal pagado)
{
    const Decimal cero;
    Decimal adelanto = primeraRuta(anual, {Ruta{{"adelanto_mes"}}});
    // Covers both an absent advance and one of 0 or less, so the monthly block can still supply
    // it.
    if (adelanto <= cero)
        adelanto = montoSinComas(bloqueRenta, "pago_cuenta");
    const Decimal acumulado = primeraRuta(anual, {Ruta{{"adelantos_acumulados_ytd"}}});
    const Decimal saldo = primeraRuta(anual, {Ruta{{"saldo_regularizar"}}});
    const Decimal netaImponible = primeraRuta(anual, {Ruta{{"renta_neta_imponible_ytd"}}});
    const Decimal ventas = primeraRuta(anual, {Ruta{{"ventas_netas_ytd"}}});
    // The nested deductible-expense figure is preferred, and the flat year-to-date key is read
    // only when the nested one is absent or null.
    const Decimal libro =
        primeraRuta(anual, {Ruta{{"gastos_deducibles", "compras_libro_total"}}, Ruta{{"compras_libro_total_ytd"}}});
    const Decimal sustentadas = primeraRuta(anual, {Ruta{{"gastos_deducibles", "compras_sustentadas"}},
                                                    Ruta{{"compras_sustentadas_ytd"}}, Ruta{{"compras_gravadas_ytd"}}});
    const Decimal sinSustento = primeraRuta(
        anual, {Ruta{{"gastos_deducibles", "compras_sin_sustento"}}, Ruta{{"compras_sin_sustento_ytd"}}});
    // Three places may hold the payroll figure. They are alternatives, tried from the
    // deductible-expense block outwards, and are not summed.
    const Decimal planilla = primeraRuta(anual, {Ruta{{"gastos_deducibles", "planilla_ytd"}},
                                                 Ruta{{"gastos_deducibles", "cargas_laborales", "planilla_ytd"}},
                                                 Ruta{{"cargas_laborales", "planilla_ytd"}}});
    const QJsonObject tramos = renta::mapa(anual, "desglose_tramos");
    const Decimal baseDiez = montoSinComas(tramos, "base_diez_pct");
    const Decimal impuestoDiez = montoSinComas(tramos, "impuesto_diez_pct");
    const Decimal baseVeintinueve = montoSinComas(tramos, "base_veintinueve_pct");
    const Decimal impuestoVeintinueve = montoSinComas(tramos, "impuesto_veintinueve_pct");

    QList<EspecificaEgresoTotales> lineas;
    if (ventas > cero)
        lineas << lineaFiscal(QStringLiteral("Ingresos gravados YTD"),
                              {figura(QStringLiteral("Ventas netas YTD"), ventas, true)}, ventas);
    // The supported and unsupported purchases are details of the book total, so without a positive
    // total neither is shown.
    if (libro > cero) {
        Figuras f{figura(QStringLiteral("Libro de compras (sin IGV)"), libro)};
        if (sustentadas > cero)
            f << figura(QStringLiteral("Compras sustentadas"), sustentadas, true);
        if (sinSustento > cero)
            f << figura(QStringLiteral("Sin sustento fiscal"), sinSustento);
        lineas << lineaFiscal(QStringLiteral("Compras libro SIRE"), f, libro);
    }
    if (planilla > cero)
        lineas << lineaFiscal(QStringLiteral("Planilla (cargas laborales)"),
                              {figura(QStringLiteral("Neto + aporte empleador"), planilla, true)}, planilla);
    // Tested against zero in both directions so that a loss is shown too: at -500 the detail reads
    // -500 and the line amount is 0.
    if (netaImponible != cero)
        lineas << lineaFiscal(QStringLiteral("Renta neta imponible YTD"),
                              {figura(QStringLiteral("Renta neta imponible"), netaImponible, true)}, netaImponible);
    if (impuestoDiez > cero)
        lineas << lineaFiscal(QStringLiteral("Tramo 10%"),
                              {figura(QStringLiteral("Base 10%"), baseDiez),
                               figura(QStringLiteral("Impuesto 10%"), impuestoDiez, true)},
                              impuestoDiez);
    if (impuestoVeintinueve > cero)
        lineas << lineaFiscal(QStringLiteral("Tramo 29.5%"),
                              {figura(QStringLiteral("Base 29.5%"), baseVeintinueve),
                               figura(QStringLiteral("Impuesto 29.5%"), impuestoVeintinueve, true)},
                              impuestoVeintinueve);
    // A payment alone is enough for this line, even with no advance. It is the one line of the
    // annual view that carries a paid amount.
    if (adelanto > cero || pagado > cero) {
        Figuras f{figura(QStringLiteral("Adelanto del mes"), adelanto, true)};
        if (pagado > cero)
            f << figura(QStringLiteral("Pagado en cierre FV621"), pagado, false, true);
        lineas << lineaFiscal(QStringLiteral("Pago a cuenta (adelanto mensual)"), f, adelanto, pagado);
    }
    if (acumulado > cero)
        lineas << lineaFiscal(QStringLiteral("Adelantos acumulados"),
                              {figura(QStringLiteral("Pagos a cuenta YTD"), acumulado, true)}, acumulado);
    // The sign is moved into the label: -120 shows as "Saldo a favor" with 120. Balances within
    // half a cent of zero are skipped.
    if (saldo.abs() > kUmbralGrupos) {
        const bool porPagar = saldo >= cero;
        lineas << lineaFiscal(porPagar ? QStringLiteral("Saldo a regularizar") : QStringLiteral("Saldo a favor"),
                              {figura(porPagar ? QStringLiteral("Por pagar") : QStringLiteral("A favor"), saldo.abs(),
                                      true)},
                              saldo.abs());
    }
    return lineas;
}

} // namespace

// Returns at most two groups, IGV first and income tax second; callers get them in that order and
// not by amount.
QList<GenericaEgresoTotales> buildImpuestosGrupos(const QJsonObject &resumenFv621, const QString &periodoDado,
                                                  const std::optional<QJsonObject> &rentaEjercicio)
{
    QList<GenericaEgresoTotales> grupos;
    // An empty summary ends here, even when an annual map was given.
    if (resumenFv621.isEmpty())
        return grupos;
    const QJsonObject igv = renta::mapa(resumenFv621, "resumen_igv");
    const QJsonObject bloqueRenta = renta::mapa(resumenFv621, "resumen_renta");
    const Decimal pagado = montoSinComas(renta::mapa(resumenFv621, "cierre"), "impuesto_renta_pagado");
    QString periodo = periodoDado.trimmed();
    // The caller's period wins; the summary's own is read only when that one is blank, and it then
    // picks the month in the annual map.
    if (periodo.isEmpty())
        periodo = periodoDesdeFv621(resumenFv621);

    if (!igv.isEmpty()) {
        QList<EspecificaEgresoTotales> lineas = lineasIgvDesglose(igv);
        if (!lineas.isEmpty() || igvEgresoDesdeResumen(igv) > Decimal())
            grupos << grupoIgvPorPagar(igv, std::move(lineas));
    }

    const Decimal pagadoVista = std::max(Decimal(), pagado);
    // A filled annual map replaces the monthly block. The early return keeps the two versions of
    // the income tax from appearing together, and the group is added even when the month's tax is
    // 0.
    if (rentaEjercicio && !rentaEjercicio->isEmpty()) {
        const Decimal impuesto = resolverImpuestoRentaMesRentabilidad(periodo, *rentaEjercicio, bloqueRenta);
        grupos << GenericaEgresoTotales{QStringLiteral("Impuesto a la renta"), impuesto, pagadoVista, impuesto,
                                        lineasRentaEjercicioDesglose(*rentaEjercicio, bloqueRenta, pagadoVista)};
        return grupos;
    }
    if (bloqueRenta.isEmpty())
        return grupos;
    QList<EspecificaEgresoTotales> lineas = lineasRentaDesglose(bloqueRenta, igv, pagado);
    const Decimal pagoCuenta = montoSinComas(bloqueRenta, "pago_cuenta");
    // Taxed sales alone keep the group: with ventas_netas at 0, ventas_gravadas at 1,000 and no
    // advance there are no lines, yet a group of 0 is returned.
    if (!lineas.isEmpty() || pagoCuenta > Decimal() || montoSinComas(igv, "ventas_gravadas") > Decimal()) {
        // The amount owed stays at the full payment on account; what was paid goes in its own
        // field and is not subtracted here.
        const Decimal monto = std::max(Decimal(), pagoCuenta);
        grupos << GenericaEgresoTotales{QStringLiteral("Renta por pagar"), monto, pagadoVista, monto, std::move(lineas)};
    }
    return grupos;
}
