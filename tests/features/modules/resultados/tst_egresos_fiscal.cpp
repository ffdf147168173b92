/*
 * Checks the fiscal arithmetic behind the profitability figures with literal JSON and amounts,
 * without any service. The cases go from rounding and reading amounts, through the IGV breakdown
 * and the scaling and merging of FV 621 summaries, to the month's income tax and its rate
 * segments. Most checks are table-driven: Qt Test runs the slot with the _data suffix first, then
 * the slot of the same name once per row, and QTEST compares a result with the named column.
 * Amounts are mostly compared as text, which pins the two decimals as well as the value.
 */
#include "core/formatting/decimal_short_text.h"
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"
#include "features/modules/resultados/domain/fiscal_alcance_ejecutora.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_egresos_fiscal {

namespace {

// The parsed result is dereferenced without a check, so the text must be a valid number.
Decimal d(const char *texto)
{
    return *Decimal::fromString(QString::fromLatin1(texto));
}

// Text that does not parse becomes an empty object instead of an error, so a typo in a literal
// turns its row into an empty-block case.
QJsonObject json(const char *texto)
{
    return QJsonDocument::fromJson(QByteArray(texto)).object();
}

// "label base/tax@rate" of each segment.
QStringList segmentos(const QList<RentaImpuestoMesSegmento> &lista)
{
    QStringList out;
    for (const RentaImpuestoMesSegmento &s : lista)
        out << s.etiqueta + QLatin1Char(' ') + s.base.toString() + QLatin1Char('/') + s.impuesto.toString()
                + QLatin1Char('@') + doubleShortText(s.tasaPct);
    return out;
}

// A table column holds a plain QString, so empty text stands for "no regime".
std::optional<QString> regimen(const QString &t)
{
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

// Qt Test finds the checks by their being private slots; one moved to another section would no
// longer run. A table slot must keep the name of its check plus _data.
class TstEgresosFiscal : public QObject
{
    Q_OBJECT

private slots:
    void redondeo_data()
    {
        QTest::addColumn<QString>("monto");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("centimos");
        // Rounding goes by magnitude: 0.005 becomes 0.01 and -0.005 becomes -0.01, so a sign
        // change cannot alter the amount.
        QTest::newRow("half a cent away from zero") << "0.005" << 1.0 << "0.01";
        QTest::newRow("minus half a cent") << "-0.005" << 1.0 << "-0.01";
        QTest::newRow("81 by a half") << "81" << 0.5 << "40.50";
        // 1 × 0.295 is 0.295 exactly: a double product would give 0.29.
        QTest::newRow("1 at 29.5%: 0.30") << "1" << 0.295 << "0.30";
        // The factor has to be used at full precision: 1000000 by a third gives 333333.33, while a
        // share cut to 0.3333 would give 333300.00.
        QTest::newRow("a share of a third, not 0.3333") << "1000000" << 1.0 / 3.0 << "333333.33";
    }

    void redondeo()
    {
        QFETCH(QString, monto);
        QFETCH(double, factor);
        QTEST(redondeoDinero(*Decimal::fromString(monto), factor).toString(), "centimos");
        // The call without a factor must agree with factor 1, so those rows check both forms.
        if (factor == 1.0)
            QTEST(redondeoDinero(*Decimal::fromString(monto)).toString(), "centimos");
    }

    // The accounting service's maps: every comma goes.
    void lectorSinComas_data()
    {
        QTest::addColumn<QJsonValue>("valor");
        QTest::addColumn<QString>("monto");
        QTest::newRow("a number") << QJsonValue(12.5) << "12.50";
        QTest::newRow("numeric text") << QJsonValue(" 12.5 ") << "12.50";
        QTest::newRow("thousands commas") << QJsonValue("1,234,567.8") << "1234567.80";
        // A comma is a thousands separator here even where it looks like a decimal one, so "1,5"
        // becomes 15.00 and not 1.50.
        QTest::newRow("1,5 reads 15") << QJsonValue("1,5") << "15.00";
        // What cannot be read as a number counts as zero, without an error. The boolean true is
        // also 0.00, not 1.00.
        QTest::newRow("no number") << QJsonValue("doce") << "0.00";
        QTest::newRow("null") << QJsonValue() << "0.00";
        QTest::newRow("a boolean") << QJsonValue(true) << "0.00";
        QTest::newRow("a list") << QJsonValue(QJsonArray{1}) << "0.00";
    }

    void lectorSinComas()
    {
        QFETCH(QJsonValue, valor);
        QTEST(montoSinComas(valor).toString(), "monto");
    }

    // The IGV breakdown of one block, or none.
    void desgloseIgv_data()
    {
        QTest::addColumn<QJsonObject>("bloque");
        QTest::addColumn<bool>("hay");
        QTest::addColumn<QString>("cifras"); // ventasNetas igvDebito ventasFacturas igvFacturas ncBase ncIgv compras credito detracciones pagar
        QTest::addColumn<bool>("liquidacion");
        QTest::addColumn<bool>("sumaMensual");
        QTest::newRow("empty block: none") << QJsonObject{} << false << "" << false << false;
        // Leftovers below half a cent do not count as activity, so 0.004 of sales and debit yields
        // no breakdown instead of one full of zeros.
        QTest::newRow("every amount within 0.005: none")
            << json(R"({"ventas_gravadas":0.004,"igv_debito":0.004,"igv_credito":0.001})") << false << "" << false
            << false;
        // The payable keeps its sign: 100 - 130 = -30. The invoice IGV was not sent, so it takes
        // the debit, 100.
        QTest::newRow("debit 100, credit 130: a balance in favour")
            << json(R"({"igv_debito":100,"igv_credito":130})") << true
            << "0.00 100.00 0.00 100.00 0.00 0.00 0.00 130.00 0.00 -30.00" << true << false;
        // A key that is present but null reads as 0 and does not fall back to ventas_gravadas. In
        // the last row ventas_netas is absent, and there the taxable sales are used.
        QTest::newRow("null net sales beside taxable sales: 0")
            << json(R"({"ventas_netas":null,"ventas_gravadas":500,"igv_debito":90})") << true
            << "0.00 90.00 0.00 90.00 0.00 0.00 0.00 0.00 0.00 90.00" << true << false;
        QTest::newRow("credit notes within 0.005 are dropped")
            << json(R"({"ventas_facturas":"1,000","notas_credito_base":0,"notas_credito_igv":0.004,"igv_debito":180})")
            << true << "0.00 180.00 1000.00 180.00 0.00 0.00 0.00 0.00 0.00 180.00" << true << false;
        // One amount above the tolerance is enough to keep the credit-note pair, here a base of
        // 0.00 with an IGV of 10.00. The payable stays at the debit of 170; the 10 is not
        // subtracted again.
        QTest::newRow("credit-note IGV of 10 keeps both")
            << json(R"({"ventas_netas":900,"ventas_facturas":1000,"igv_facturas":180,"notas_credito_base":0,)"
                    R"("notas_credito_igv":10,"igv_debito":170})")
            << true << "900.00 170.00 1000.00 180.00 0.00 10.00 0.00 0.00 0.00 170.00" << true << false;
        // The monthly detraction lowers the payable, 180 - 30 - 50 = 100, yet the detracciones
        // figure stays 0.00. This is the row where egresoEsSumaMensual() must be true.
        QTest::newRow("detractions of the month only: paid off, a sum of months")
            << json(R"({"igv_debito":180,"igv_credito":30,"detraccion_mes":50})") << true
            << "0.00 180.00 0.00 180.00 0.00 0.00 0.00 30.00 0.00 100.00" << true << true;
        // A list, an object and a word in amount fields each read as 0, so the payable is the
        // whole debit, 2160.09. The invoice figures take the net ones because the block has none
        // of its own.
        QTest::newRow("texts with commas and wrong types")
            << json(R"({"ventas_gravadas":"12,000.50","igv_debito":"2,160.09","compras_gravadas":[1],)"
                    R"("igv_credito":{"a":1},"detracciones":"x"})")
            << true << "12000.50 2160.09 12000.50 2160.09 0.00 0.00 0.00 0.00 0.00 2160.09" << true << false;
    }

    void desgloseIgv()
    {
        QFETCH(QJsonObject, bloque);
        QFETCH(bool, hay);
        QFETCH(QString, cifras);
        const std::optional<IgvRentabilidadDesglose> g = parseIgvRentabilidadDesglose(bloque);
        QCOMPARE(g.has_value(), hay);
        // A row that expects no breakdown ends here, so its remaining columns are only fillers.
        if (!g)
            return;
        const QStringList leidas{g->ventasNetas.toString(),      g->igvDebito.toString(),
                                 g->ventasFacturas.toString(),   g->igvFacturas.toString(),
                                 g->notasCreditoBase.toString(), g->notasCreditoIgv.toString(),
                                 g->comprasGravadas.toString(),  g->igvCredito.toString(),
                                 g->detracciones.toString(),     g->igvPorPagar.toString()};
        QCOMPARE(leidas.join(QLatin1Char(' ')), cifras);
        QTEST(g->tieneLiquidacion(), "liquidacion");
        QTEST(g->egresoEsSumaMensual(), "sumaMensual");
        // The displayed payable stops at zero: the row with -30.00 shows 0 while igvPorPagar keeps
        // the balance.
        QCOMPARE(g->igvPorPagarVista(), std::max(Decimal(), g->igvPorPagar));
    }

    // The payable: the taxes module's rule when the block has a debit or credit, else the service's net figure.
    void igvEgreso_data()
    {
        QTest::addColumn<QJsonObject>("bloque");
        QTest::addColumn<QString>("egreso");
        // 180 - 30 - 20 = 130; the net figure of 999 is ignored because a debit and a credit are
        // present.
        QTest::newRow("debit less credit less detractions")
            << json(R"({"igv_debito":180,"igv_credito":30,"detracciones":20,"igv_neto_operativo":999})") << "130.00";
        // A null detracciones gives way to detraccion_mes, whose "1,0" reads as 10, so 180 - 10 =
        // 170.
        QTest::newRow("null detractions: those of the month")
            << json(R"({"igv_debito":180,"detracciones":null,"detraccion_mes":"1,0"})") << "170.00";
        // Without debit or credit the operating net figure wins over igv_por_pagar, so 50 and not
        // 70. The next row reaches 70 only because the net figure is null.
        QTest::newRow("only the net figure") << json(R"({"igv_neto_operativo":50,"igv_por_pagar":70})") << "50.00";
        QTest::newRow("null net figure: the payable") << json(R"({"igv_neto_operativo":null,"igv_por_pagar":70})")
                                                      << "70.00";
        QTest::newRow("neither") << json(R"({"ventas_gravadas":70})") << "0.00";
    }

    void igvEgreso()
    {
        QFETCH(QJsonObject, bloque);
        QTEST(igvEgresoDesdeResumen(bloque).toString(), "egreso");
    }

    void alineacion()
    {
        // The credit "20,5" reads as 205 under the comma rule, which is why the nets below
        // subtract 205 or its half.
        const QJsonObject resumen = json(R"({"periodo":"202503","resumen_igv":{"igv_debito":81,"igv_credito":"20,5",)"
                                         R"("detraccion_mes":7,"compras_gravadas_sunat":33,"igv_neto_operativo":1},)"
                                         R"("resumen_renta":{"pago_cuenta":5}})");
        // Within 0.0005 of 1 nothing is scaled; only the net figure is rewritten, unrounded.
        const QJsonObject uno = alinearFv621IgvConModuloImpuestos(resumen, 1.0004);
        // The credit must still be the original text, which shows that the near-1 path leaves the
        // inputs alone. The net is recomputed even so: 81 - 205 - 7 = -131 replaces the 1 that was
        // sent.
        const QJsonObject igvUno = uno.value("resumen_igv").toObject();
        QCOMPARE(igvUno.value("igv_debito").toDouble(), 81.0);
        QCOMPARE(igvUno.value("igv_credito").toString(), QStringLiteral("20,5"));
        QCOMPARE(igvUno.value("igv_neto_operativo").toDouble(), 81.0 - 205.0 - 7.0);
        QCOMPARE(uno.value("resumen_renta"), resumen.value("resumen_renta"));

        const QJsonObject medio = alinearFv621IgvConModuloImpuestos(resumen, 0.5);
        const QJsonObject igv = medio.value("resumen_igv").toObject();
        // Debit and credit are halved, to 40.5 and 102.5, while the detraction and the SUNAT
        // purchases keep their full amounts. The net follows from the scaled figures: 40.5 - 102.5
        // - 7 = -69.
        QCOMPARE(igv.value("igv_debito").toDouble(), 40.5);
        QCOMPARE(igv.value("igv_credito").toDouble(), 102.5);
        // Scaling must not add keys that the block did not have.
        QVERIFY(!igv.contains("ventas_netas"));
        QCOMPARE(igv.value("detraccion_mes").toDouble(), 7.0);
        QCOMPARE(igv.value("compras_gravadas_sunat").toDouble(), 33.0);
        QCOMPARE(igv.value("igv_neto_operativo").toDouble(), 40.5 - 102.5 - 7.0);
        QCOMPARE(medio.value("periodo").toString(), QStringLiteral("202503"));
        // The caller's summary is untouched.
        QCOMPARE(resumen.value("resumen_igv").toObject().value("igv_debito").toDouble(), 81.0);

        // A resumen_igv that is a list, or an empty map, comes back unchanged: no net figure is
        // written into it.
        const QJsonObject sinMapa = json(R"({"periodo":"202503","resumen_igv":[1,2]})");
        QCOMPARE(alinearFv621IgvConModuloImpuestos(sinMapa, 0.5), sinMapa);
        const QJsonObject vacio = json(R"({"resumen_igv":{}})");
        QCOMPARE(alinearFv621IgvConModuloImpuestos(vacio, 0.5), vacio);
    }

    void fusionMultiMes()
    {
        const QJsonObject enero = json(R"({"periodo":"202501","resumen_igv":{"igv_debito":"1,000.50","ventas_netas":10},)"
                                       R"("resumen_renta":{"pago_cuenta":15,"tasa_aplicada":0.01},"empresa":{"x":1}})");
        const QJsonObject febrero = json(R"({"periodo":"202502","resumen_igv":{"igv_debito":0.25,"igv_credito":5,)"
                                         R"("impuesto_resultante":3},"resumen_renta":{"pago_cuenta":"5",)"
                                         R"("tasa_aplicada":0.015},"cierre":{"impuesto_renta_pagado":2}})");
        // March has text where the IGV map belongs, so it adds nothing there, but its income-tax
        // block must still be merged.
        const QJsonObject marzo = json(R"({"periodo":"202503","resumen_igv":"no es mapa","resumen_renta":{"base_imponible":9}})");
        QCOMPARE(fusionarFv621ParaMultiMes({}), QJsonObject());
        // With one non-empty summary there is nothing to merge, so it is returned whole, with the
        // periodo and empresa that a real merge drops.
        QCOMPARE(fusionarFv621ParaMultiMes({QJsonObject(), enero}), enero);

        const QJsonObject f = fusionarFv621ParaMultiMes({enero, QJsonObject(), febrero, marzo});
        // keys() comes back sorted, so the comparison does not depend on insertion order. The
        // period and the company are gone because a merged summary no longer belongs to one month.
        QCOMPARE(f.keys(), (QStringList{"cierre", "resumen_igv", "resumen_renta"}));
        const QJsonObject igv = f.value("resumen_igv").toObject();
        // impuesto_resultante was in February's block but is not carried over; the keys that are
        // kept appear when at least one month has them.
        QCOMPARE(igv.keys(), (QStringList{"igv_credito", "igv_debito", "ventas_netas"}));
        // 1000.50 from the text "1,000.50" plus 0.25; March adds nothing.
        QCOMPARE(igv.value("igv_debito").toDouble(), 1000.75);
        const QJsonObject renta = f.value("resumen_renta").toObject();
        // Payments are summed, 15 + 5 = 20, whether they come as a number or as text. Rates are
        // not: adding 0.01 and 0.015 would give a rate that no month had.
        QCOMPARE(renta.value("pago_cuenta").toDouble(), 20.0);
        QCOMPARE(renta.value("base_imponible").toDouble(), 9.0);
        // The last month that has a rate gives it.
        QCOMPARE(renta.value("tasa_aplicada").toDouble(), 0.015);
        QCOMPARE(f.value("cierre").toObject().value("impuesto_renta_pagado").toDouble(), 2.0);
        // The closing block exists only if some month has one, so its absence stays distinct from
        // a closing of zero.
        QVERIFY(!fusionarFv621ParaMultiMes({enero, marzo}).contains("cierre"));
    }

    void periodoDeResumen_data()
    {
        QTest::addColumn<QJsonObject>("resumen");
        QTest::addColumn<QString>("periodo");
        QTest::newRow("six digits") << json(R"({"periodo":" 202503 "})") << "202503";
        QTest::newRow("a number") << json(R"({"periodo":202503})") << "202503";
        // With a dash the month may have one digit and is padded to two. Without a dash six digits
        // are needed, so "20253" below is rejected.
        QTest::newRow("one-digit month") << json(R"({"periodo":"2025-3"})") << "202503";
        QTest::newRow("a day is ignored") << json(R"({"periodo":"2025-03-15"})") << "202503";
        // Null counts as absent here, so the second key is tried.
        QTest::newRow("null: the other key") << json(R"({"periodo":null,"periodo_yyyymm":"2025-11"})") << "202511";
        // The month is checked as well as the shape; an invalid period gives empty text.
        QTest::newRow("month 13") << json(R"({"periodo":"2025-13"})") << "";
        QTest::newRow("five characters") << json(R"({"periodo":"20253"})") << "";
        QTest::newRow("a lone year") << json(R"({"periodo":"2025"})") << "";
        QTest::newRow("absent") << QJsonObject{} << "";
    }

    void periodoDeResumen()
    {
        QFETCH(QJsonObject, resumen);
        QTEST(periodoDesdeFv621(resumen), "periodo");
    }

    // The month's income tax: the annual map's month, else the FV 621 block.
    void impuestoDelMes_data()
    {
        QTest::addColumn<QJsonObject>("anual");
        QTest::addColumn<QJsonObject>("renta");
        QTest::addColumn<QString>("impuesto");
        // The 7 in the list is not an object and must be skipped without stopping the search. The
        // February entry proves that the month is matched and not simply the first object taken.
        const QJsonObject anual = json(R"({"meses":[7,{"periodo":"202502","impuesto_renta_mes":40},)"
                                       R"({"periodo":" 202503 ","impuesto_renta_mes":"1,200.5"}]})");
        QTest::newRow("the month found, trimmed") << anual << QJsonObject{} << "1200.50";
        // A refund-like month is cut to zero, so it cannot lower the period's expenses.
        QTest::newRow("a negative month tax is 0")
            << json(R"({"meses":[{"periodo":"202503","impuesto_renta_mes":-5}]})") << QJsonObject{} << "0.00";
        // The payment of 120 wins although base by rate would give 1000 × 0.015 = 15.
        QTest::newRow("no month: the payment on account")
            << QJsonObject{} << json(R"({"pago_cuenta":120,"base_imponible":1000,"tasa_aplicada":0.015})") << "120.00";
        // Here meses is an object and not a list, so it holds no usable month even though its
        // period matches. The tax then comes from 1000 × 0.015 = 15.
        QTest::newRow("no payment: base by rate") << json(R"({"meses":{"periodo":"202503"}})")
                                                  << json(R"({"base_imponible":1000,"tasa_aplicada":0.015})")
                                                  << "15.00";
        QTest::newRow("nothing") << QJsonObject{} << QJsonObject{} << "0.00";
    }

    void impuestoDelMes()
    {
        QFETCH(QJsonObject, anual);
        QFETCH(QJsonObject, renta);
        QTEST(resolverImpuestoRentaMesRentabilidad(QStringLiteral("202503"), anual, renta).toString(), "impuesto");
    }

    // Segments computed here when the service sends none.
    void segmentosFallback_data()
    {
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<QString>("impuesto");
        QTest::addColumn<QString>("tope");
        QTest::addColumn<QString>("neta");
        QTest::addColumn<QString>("anterior");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<QStringList>("esperados");
        // The limit of 100 less the 80 already earned leaves 20 at 10%, which is 2.00. The other
        // 30 of the month's 50 pay 29.5%, which is 8.85, and together they make the 10.85 given.
        QTest::newRow("MYPE across the limit")
            << "MYPE" << "10.85" << "100" << "50" << "80" << "0"
            << QStringList{"10% 20.00/2.00@10.0", "29.5% 30.00/8.85@29.5"};
        // The segments must add up to the tax received, so the difference 11 - 10.85 = 0.15 goes
        // to the last one: 8.85 becomes 9.00. The regime is also matched despite its space and
        // lower case.
        QTest::newRow("MYPE: the service's 11 moves 0.15 into the last")
            << " mype" << "11" << "100" << "50" << "80" << "0"
            << QStringList{"10% 20.00/2.00@10.0", "29.5% 30.00/9.00@29.5"};
        // With 120 already earned against a limit of 100 no room is left at 10%, so no empty first
        // segment is produced: 50 × 0.295 = 14.75.
        QTest::newRow("MYPE past the limit already") << "MYPE" << "14.75" << "100" << "50" << "120" << "0"
                                                     << QStringList{"29.5% 50.00/14.75@29.5"};
        // A limit of 0 means unknown, and the whole month goes to the higher rate.
        QTest::newRow("MYPE, no limit known: all at 29.5%") << "MYPE" << "14.75" << "0" << "50" << "0" << "0"
                                                               << QStringList{"29.5% 50.00/14.75@29.5"};
        // A negative net income gives no segments, even with a tax of 3 received.
        QTest::newRow("MYPE loss month: none") << "MYPE" << "3" << "100" << "-50" << "0" << "0" << QStringList{};
        // RER works on the taxable base of 1000 that the check passes, not on net income, which is
        // 0 in these rows: 1000 × 0.02 = 20.
        QTest::newRow("RER with coefficient 0.02") << "RER" << "20" << "0" << "0" << "0" << "0.02"
                                                   << QStringList{"Coef. RER 2% 1000.00/20.00@2.0"};
        // Without a coefficient the rate is 1.5%. The label then reads "1.50%", whereas a
        // coefficient of 0.02 prints as "2%".
        QTest::newRow("RER without coefficient") << "RER" << "15" << "0" << "0" << "0" << "0"
                                                 << QStringList{"Coef. RER 1.50% 1000.00/15.00@1.5"};
        QTest::newRow("general: the whole tax on net income") << "GENERAL" << "29.5" << "0" << "100" << "0" << "0"
                                                              << QStringList{"29,5% 100.00/29.50@29.5"};
    }

    void segmentosFallback()
    {
        QFETCH(QString, regimen);
        QFETCH(QString, impuesto);
        QFETCH(QString, tope);
        QFETCH(QString, neta);
        QFETCH(QString, anterior);
        QFETCH(QString, coef);
        QFETCH(QStringList, esperados);
        const auto m = [](const QString &t) { return *Decimal::fromString(t); };
        // The base is fixed at 1000 for the whole table; the MYPE and general rows show that it
        // does not enter their segments.
        QCOMPARE(segmentos(segmentosImpuestoMesFallback(regimen, d("1000"), m(impuesto), m(tope), m(neta), m(anterior),
                                                        m(coef))),
                 esperados);
    }

    void etiquetaSegmento_data()
    {
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<double>("tasa");
        QTest::addColumn<QString>("esperada");
        // These two rows pin the cut between the MYPE brackets: 10.5 still belongs to the 10% one
        // and 10.6 does not. The double space is part of the label, and the merge test below uses
        // the same text.
        QTest::newRow("MYPE 10.5") << "MYPE" << "x" << 10.5 << "10%  MYPE";
        QTest::newRow("MYPE 10.6") << "MYPE" << "x" << 10.6 << "29.5%  excedente";
        // Without a rate the bracket is taken from the digits in the label. The next row shows
        // that 0.005 still counts as no rate.
        QTest::newRow("MYPE without rate, label with 10") << "MYPE" << "Tramo 10" << 0.0 << "10%  MYPE";
        QTest::newRow("MYPE without rate, label with 29") << "mype" << "Tramo 29" << 0.005 << "29.5%  excedente";
        // When neither rate nor label tells the bracket, the label is kept, only trimmed.
        QTest::newRow("MYPE without rate, other label") << "MYPE" << " Otro " << 0.0 << "Otro";
        QTest::newRow("RER rate 0") << "RER" << "x" << 0.0 << "Coef. RER 1.50%";
        QTest::newRow("RER rate 2") << "RER" << "x" << 2.0 << "Coef. RER 2%";
        QTest::newRow("general: own label trimmed") << "GENERAL" << " 29,5% " << 29.5 << "29,5%";
        // Without a regime the label is left alone, even at a rate of 10 that would be renamed
        // under MYPE.
        QTest::newRow("no regime: own label") << "" << "10.0%" << 10.0 << "10.0%";
    }

    void etiquetaSegmento()
    {
        QFETCH(QString, regimen);
        QFETCH(QString, etiqueta);
        QFETCH(double, tasa);
        // The fetched column is a local variable also called regimen and hides the helper, so the
        // call has to be qualified.
        QTEST(etiquetaSegmentoRenta(RentaImpuestoMesSegmento{etiqueta, {}, {}, tasa}, ::tst_egresos_fiscal::regimen(regimen)),
              "esperada");
    }

    // A month of the annual map with the service's segments.
    void desgloseDeMes()
    {
        // Several fields are deliberately null, zero, padded or sent as text, so that the
        // fallbacks and the trimming are exercised in one parse.
        const QJsonObject anual = json(R"({
            "empresa": {"regimen_tributario": " mype ", "coeficiente_renta": null, "tasa_renta": "0.01"},
            "uit_referencia": 10, "descripcion_tasa": "Tasa anual", "adelanto_mes": 12,
            "adelantos_acumulados_ytd": 0, "adelantos_pagados_ytd": 30, "impuesto_anual_ytd": 70,
            "saldo_regularizar": -25,
            "gastos_deducibles": {"detalle_meses": [{"periodo": "202503", "costo_ventas": 100,
                "gastos_operativos": 40, "gastos_administrativos": 10, "pagos_administrativos": 5, "planilla": 9}]},
            "meses": [{"periodo": "202503", "impuesto_renta_mes": 12, "renta_neta_mes": 120, "base_imponible": 0,
                "limite_quince_uit_mes": 0, "renta_neta_ytd": 130, "impuesto_mes_metodo": " tramos ",
                "impuesto_renta_pagado": 4,
                "desglose_impuesto_mes": {"segmentos": [
                    {"etiqueta": "", "base": 100, "impuesto": 10, "tasa_pct": 10},
                    {"base": 0, "impuesto": 0, "tasa_pct": 29.5},
                    {"etiqueta": "Excedente", "base": "1,000", "impuesto": 2, "tasa_pct": "29.5"},
                    "no es mapa"]}}]})");
        const std::optional<RentaRentabilidadDesglose> r =
            parseRentaRentabilidadDesglose(anual, QStringLiteral("202503"), QJsonObject{});
        QVERIFY(r);
        // Four entries give two segments: the one with zero base and tax and the bare text are
        // dropped. The others are renamed from their rates, whether the label is empty or says
        // "Excedente".
        QCOMPARE(segmentos(r->segmentos), (QStringList{"10%  MYPE 100.00/10.00@10.0",
                                                        "29.5%  excedente 1000.00/2.00@29.5"}));
        // The month's own limit is 0, so it is derived from the reference unit: 15 × 10 = 150.
        QCOMPARE(r->topeQuinceUit, d("150"));
        // base_imponible is 0, so the month's net income of 120 is used.
        QCOMPARE(r->rentaBaseMes, d("120"));
        // The five costs of the month's detail add up: 100 + 40 + 10 + 5 + 9 = 164. The
        // administrative part below is 10 + 5 = 15.
        QCOMPARE(r->gastosDeducibles, d("164"));
        QCOMPARE(r->costoVentas, d("100"));
        QCOMPARE(r->gastosAdministracion, d("15"));
        QCOMPARE(r->regimen, std::optional<QString>(QStringLiteral("mype")));
        QVERIFY(r->esMype());
        // coeficiente_renta is null, so the rate comes from tasa_renta, sent as text.
        QCOMPARE(r->tasaCoeficiente, d("0.01"));
        QCOMPARE(r->pagoCuenta, d("12"));
        QCOMPARE(r->pagoCuentaPagado, d("4"));
        QCOMPARE(r->metodo, std::optional<QString>(QStringLiteral("tramos")));
        QCOMPARE(r->descripcionTasa, std::optional<QString>(QStringLiteral("Tasa anual")));
        QCOMPARE(r->uitReferencia, d("10"));
        QCOMPARE(r->impuestoRentaYtd, d("70"));
        // The accumulated advances are 0, so the 30 already paid stand in for them.
        QCOMPARE(r->adelantosAcumuladosYtd, d("30"));
        // A balance in favour keeps its sign, unlike a month's tax, which is cut at zero.
        QCOMPARE(r->saldoRegularizar, d("-25"));
        // The income to date of 130 is under the limit of 150 derived above.
        QVERIFY(r->dentroTope15Uit());

        // Without the service's segments, the fallback on the month's figures.
        QJsonObject general = anual;
        general.insert("regimen_tributario", "GENERAL");
        // The company block is emptied so that the top-level regime is the one read.
        general.insert("empresa", QJsonObject{});
        QJsonArray meses = general.value("meses").toArray();
        QJsonObject mes = meses[0].toObject();
        mes.remove("desglose_impuesto_mes");
        // Qt's JSON types are values: the edited month must be put back into the array, and the
        // array into the object, or the change would be lost.
        meses[0] = mes;
        general.insert("meses", meses);
        // The leading space in the period must not keep it from matching the month.
        const std::optional<RentaRentabilidadDesglose> g =
            parseRentaRentabilidadDesglose(general, QStringLiteral(" 202503"), QJsonObject{});
        QVERIFY(g && g->esGeneral());
        // The general regime reports the received tax of 12 against the net income of 120. It is
        // not recomputed as 120 × 0.295 = 35.40.
        QCOMPARE(segmentos(g->segmentos), QStringList{"29,5% 120.00/12.00@29.5"});
    }

    // Without the month: from the FV 621 block.
    void desgloseDesdeFv621_data()
    {
        QTest::addColumn<QJsonObject>("anual");
        QTest::addColumn<QJsonObject>("renta");
        QTest::addColumn<bool>("hay");
        QTest::addColumn<QString>("segmento");
        QTest::addColumn<QString>("descripcion");
        QTest::addColumn<QString>("pagoCuenta");
        QTest::addColumn<QString>("coeficiente");
        // A payment alone still gives one segment: base 0.00, the 120 as its tax, and the rate of
        // 1.5%. The coefficient stays 0.00 because none was sent.
        QTest::newRow("only a payment on account of 120")
            << QJsonObject{} << json(R"({"pago_cuenta":120})") << true << "1.50% 0.00/120.00@1.5" << "1.50%"
            << "120.00" << "0.00";
        // The coefficient sets the label and the rate but does not produce a tax: the segment
        // stays at 0.00, not 1000 × 0.02 = 20.
        QTest::newRow("RER with its coefficient") << json(R"({"regimen_tributario":"rer","tasa_coeficiente":0.02})")
                                                  << json(R"({"base_imponible":1000})") << true
                                                  << "Coef. RER 2% 1000.00/0.00@2.0" << "2%" << "0.00" << "0.02";
        // The tax is computed here, 1000 × 0.01 = 10.00, while pagoCuenta stays 0.00, so a derived
        // tax is not shown as a payment.
        QTest::newRow("the rate applied first") << QJsonObject{}
                                                << json(R"({"base_imponible":"1,000","tasa_aplicada":0.01})") << true
                                                << "1.00% 1000.00/10.00@1.0" << "1%" << "0.00" << "0.01";
        QTest::newRow("all within 0.005: none") << QJsonObject{} << json(R"({"pago_cuenta":0.004})") << false << ""
                                                << "" << "" << "";
        QTest::newRow("empty block: none") << json(R"({"meses":"no es lista"})") << QJsonObject{} << false << ""
                                           << "" << "" << "";
    }

    void desgloseDesdeFv621()
    {
        QFETCH(QJsonObject, anual);
        QFETCH(QJsonObject, renta);
        QFETCH(bool, hay);
        QFETCH(QString, segmento);
        const std::optional<RentaRentabilidadDesglose> r =
            parseRentaRentabilidadDesglose(anual, QStringLiteral("202503"), renta);
        QCOMPARE(r.has_value(), hay);
        if (!r)
            return;
        // A failed comparison ends the check, so once this non-empty text has matched, front()
        // below has a segment to read.
        QCOMPARE(segmentos(r->segmentos).join(QLatin1Char(',')), segmento);
        QTEST(r->descripcionTasa.value_or(QString()), "descripcion");
        QTEST(r->pagoCuenta.toString(), "pagoCuenta");
        QTEST(r->tasaCoeficiente.toString(), "coeficiente");
        QCOMPARE(r->impuestoMes, r->segmentos.front().impuesto);
        // The method belongs to a month of the annual map, so this path must leave it unset.
        QVERIFY(!r->metodo);
    }

    void fusionDeDesgloses()
    {
        // Months without a breakdown are skipped, and if none has one the result is none too, not
        // a breakdown of zeros.
        QCOMPARE(fusionarRentaDesgloses({std::nullopt, std::nullopt}), std::nullopt);
        RentaRentabilidadDesglose enero;
        enero.impuestoMes = d("10");
        enero.pagoCuenta = d("5");
        enero.regimen = QStringLiteral("MYPE");
        enero.rentaNetaYtd = d("100");
        enero.segmentos = {{QStringLiteral("10%  MYPE"), d("100"), d("10"), 10},
                           {QStringLiteral("29.5%  excedente"), d("5"), d("1.48"), 29.5}};
        RentaRentabilidadDesglose febrero;
        febrero.impuestoMes = d("20.5");
        febrero.pagoCuenta = d("0.5");
        febrero.regimen = QStringLiteral("GENERAL");
        febrero.rentaNetaYtd = d("300");
        febrero.segmentos = {{QStringLiteral("29,5%"), d("70"), d("20.5"), 29.5},
                             {QStringLiteral(" 10%  MYPE "), d("1"), d("0.1"), 10}};
        const std::optional<RentaRentabilidadDesglose> f = fusionarRentaDesgloses({enero, std::nullopt, febrero});
        QVERIFY(f);
        // Segments are joined by trimmed label: 100 + 1 = 101 of base and 10 + 0.1 = 10.10 of tax,
        // under the later month's untrimmed text. The two at 29.5 stay apart because their labels
        // differ.
        QCOMPARE(segmentos(f->segmentos), (QStringList{" 10%  MYPE  101.00/10.10@10.0",
                                                        "29.5%  excedente 5.00/1.48@29.5", "29,5% 70.00/20.50@29.5"}));
        // The month's amounts are summed: 10 + 20.5 = 30.5 of tax, and 5 + 0.5 = 5.5 of payments.
        QCOMPARE(f->impuestoMes, d("30.5"));
        QCOMPARE(f->pagoCuenta, d("5.5"));
        // Where months disagree on the regime, the later one wins.
        QCOMPARE(f->regimen, std::optional<QString>(QStringLiteral("GENERAL")));
        // A year-to-date figure already contains the earlier months, so the later 300 is kept;
        // adding would give 400 and count January twice.
        QCOMPARE(f->rentaNetaYtd, d("300"));
        QCOMPARE(f->metodo, std::optional<QString>(QStringLiteral("periodo_seleccionado")));
        // One breakdown alone is marked as merged too.
        QCOMPARE(fusionarRentaDesgloses({enero})->metodo, std::optional<QString>(QStringLiteral("periodo_seleccionado")));
    }

    void textoDeDoble()
    {
        // Whole numbers keep one decimal and others show just the digits they need, without
        // padding. The segment texts in the checks above rely on this form.
        QCOMPARE(doubleShortText(10), QStringLiteral("10.0"));
        QCOMPARE(doubleShortText(29.5), QStringLiteral("29.5"));
        QCOMPARE(doubleShortText(0.015), QStringLiteral("0.015"));
        QCOMPARE(doubleShortText(-3), QStringLiteral("-3.0"));
    }
};

KORVAN_TEST_MAIN(TstEgresosFiscal)

} // namespace tst_egresos_fiscal

#include "tst_egresos_fiscal.moc"
