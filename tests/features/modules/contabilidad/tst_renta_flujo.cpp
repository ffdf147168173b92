/*
 * Checks the income-tax flow functions of the renta namespace with fixed inputs and exact expected
 * results. Small helpers turn JSON and number literals into the objects, lists and decimals the
 * functions take, and flatten results into short strings, so that a whole result is compared at
 * once. Most cases are table driven: a slot ending in _data fills the rows, and its partner runs
 * once per row, builds the input, calls the function and compares with the row. Each case builds
 * its own input and the class has no fields, so no case depends on another having run before.
 */
#include "features/modules/contabilidad/domain/renta_flujo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_renta_flujo {

using namespace renta;

namespace {

// Text that does not parse, or whose root is not an object, yields an empty object without an
// error. A typing slip in a literal therefore shows up as a failed comparison later, not here.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// An element that is not an object becomes an empty object instead of being dropped, so the list
// is as long as the array. A root that is not an array gives an empty list.
QList<QJsonObject> lista(const QByteArray &json)
{
    QList<QJsonObject> out;
    // array() returns by value and the loop keeps that array alive, so it does not matter that the
    // parsed document is already gone.
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out.append(v.toObject());
    return out;
}

// The parse result is dereferenced without a check, so pass only literals that are valid numbers.
Decimal d(const char *t)
{
    return *Decimal::fromString(QString::fromLatin1(t));
}

// "id:tasa:base:impuesto;…" with two decimals.
QString texto(const QList<SegmentoImpuesto> &segmentos)
{
    // Fixing two decimals makes 10 and 10.00 compare as equal text, but also hides differences
    // below a cent. An empty list gives an empty string, which is what rows expecting no segments
    // hold.
    QStringList out;
    for (const SegmentoImpuesto &s : segmentos)
        out.append(QStringLiteral("%1:%2:%3:%4").arg(s.id, s.tasa.toString(2), s.base.toString(2), s.impuesto.toString(2)));
    return out.join(QLatin1Char(';'));
}

} // namespace

// QTest runs the private slots as tests and calls a _data slot before the slot it is named after.
// A column is found by its name and type at run time, so a renamed column must also change in the
// QFETCH or QTEST that reads it.
class TstRentaFlujo : public QObject
{
    Q_OBJECT
private slots:
    void filas_data()
    {
        // Titles are listed in display order, with cards at the even positions and the operations
        // between them at the odd ones. The partner slot reads positions 4, 6 and 8 directly, so
        // an inserted row shifts those checks too.
        QTest::addColumn<bool>("modoMes");
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<QStringList>("titulos");
        const QStringList comunes{"− Costos y gastos", "= Renta neta imponible"};
        QTest::newRow("month, MYPE in lower case with blanks")
            << true << " mype "
            << QStringList{"Ingresos", "− Costos y gastos", "Costos y gastos", "= Renta neta imponible", "Renta neta imponible",
                           "× tramos MYPE (10% y 29.5%) = impuesto", "Impuesto a la Renta", "− Pago a cuenta", "Pago a cuenta", ""};
        QTest::newRow("month, RER")
            << true << "RER"
            << QStringList{"Ingresos", "− Costos y gastos", "Costos y gastos", "= Renta neta imponible", "Renta neta imponible",
                           "× tasa del régimen = impuesto", "Impuesto a la Renta", "− Pago a cuenta", "Pago a cuenta", ""};
        // The wording with the two tranches appears only in the month row for MYPE. Accumulated
        // mode names the regime's rate even for MYPE.
        QTest::newRow("accumulated, MYPE")
            << false << "MYPE"
            << QStringList{"Ingresos acumulados del año", "− Costos y gastos", "Costos y gastos del ejercicio", "= Renta neta imponible",
                           "Renta neta imponible", "× tasa del régimen = impuesto anual", "Impuesto a la Renta del año",
                           "− Pagos a cuenta (adelantos)", "Adelantos pagados en el año", ""};
    }
    void filas()
    {
        QFETCH(bool, modoMes);
        QFETCH(QString, regimen);
        QFETCH(QStringList, titulos);
        const QList<FlujoFila> filas = filasFlujo(modoMes, regimenRenta(regimen));
        QStringList vistos;
        for (const FlujoFila &f : filas)
            vistos.append(f.titulo);
        // This comparison has to come first: on failure QCOMPARE leaves the slot, so the fixed
        // positions below are read only when all ten rows are there.
        QCOMPARE(vistos, titulos);
        QCOMPARE(filas.first().casilla, QStringLiteral("301"));
        QCOMPARE(filas.at(4).casilla, QStringLiteral("110"));
        QCOMPARE(filas.at(6).casilla, QStringLiteral("113"));
        // The advances card of the accumulated mode has no box.
        QCOMPARE(filas.at(8).casilla, modoMes ? QStringLiteral("312") : QString());
        // The closing row has an empty title, so it is recognised by its type.
        QCOMPARE(filas.last().tipo, FlujoFilaTipo::saldo);
    }

    void cobertura_data()
    {
        QTest::addColumn<QString>("pagos");
        QTest::addColumn<QString>("impuesto");
        QTest::addColumn<QString>("nota"); // "-" for none
        QTest::addColumn<double>("progreso");
        QTest::addColumn<QString>("ratio");
        // 2000 / 1000 is 2, cut to 1.5 for the ratio and the note, while the progress stops at
        // 1.0.
        QTest::newRow("2,000 against 1,000: clamped to 1.5, green")
            << "2000" << "1000" << "Cubren el 150% del impuesto ✓" << 1.0 << "1.50";
        // 845 / 1000 is 0.845. The progress keeps that value, and only the ratio and the note
        // round it, to 0.85 and 85%.
        QTest::newRow("845 against 1,000: the half goes up, amber")
            << "845" << "1000" << "Solo cubren el 85% — falta por regularizar" << 0.845 << "0.85";
        QTest::newRow("exactly covered") << "1000" << "1000" << "Cubren el 100% del impuesto ✓" << 1.0 << "1.00";
        QTest::newRow("negative advances clamp to 0") << "-50" << "1000" << "Solo cubren el 0% — falta por regularizar" << 0.0 << "0.00";
        // With a tax of zero or less there is nothing to divide by, so no coverage is returned.
        // The last two columns of these rows are never compared.
        QTest::newRow("no tax: no note") << "500" << "0" << "-" << 0.0 << "";
        QTest::newRow("negative tax: no note") << "500" << "-10" << "-" << 0.0 << "";
    }
    void cobertura()
    {
        QFETCH(QString, pagos);
        QFETCH(QString, impuesto);
        QFETCH(QString, nota);
        QFETCH(double, progreso);
        QFETCH(QString, ratio);
        const std::optional<CoberturaAdelantos> c = coberturaAdelantos(*Decimal::fromString(pagos), *Decimal::fromString(impuesto));
        // Mapping a missing result to "-" lets one comparison catch both a note that should not be
        // there and one that is absent.
        QCOMPARE(c ? c->nota : QStringLiteral("-"), nota);
        if (!c)
            return;
        // QCOMPARE on doubles allows a relative difference only, so the row expecting 0.0 needs an
        // exact zero.
        QCOMPARE(c->progreso, progreso);
        QCOMPARE(c->ratio.toString(2), ratio);
        // The flag is derived from the wording: a covered tax starts with "Cubren", a partly
        // covered one with "Solo cubren".
        QCOMPARE(c->cubre, nota.startsWith(QStringLiteral("Cubren")));
    }

    void titular_data()
    {
        QTest::addColumn<bool>("pendiente");
        QTest::addColumn<bool>("aFavor");
        QTest::addColumn<bool>("modoMes");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("resultado");
        QTest::addColumn<QString>("banda");
        // Both flags are set here to fix the precedence: the pending balance hides the one in
        // favour.
        QTest::newRow("pending first, month") << true << true << true << "Pendiente a la fecha" << "POR REGULARIZAR" << "Por regularizar" << "Por regularizar";
        QTest::newRow("pending, accumulated") << true << false << false << "Pendiente por regularizar" << "POR REGULARIZAR" << "Por regularizar" << "Por regularizar";
        QTest::newRow("in favour, month") << false << true << true << "Saldo a tu favor a la fecha" << "A TU FAVOR" << "A tu favor" << "A tu favor";
        // With neither flag set the three short texts differ from each other, whereas in the other
        // states the result and the band read the same.
        QTest::newRow("neither, accumulated") << false << false << false << "Sin saldo pendiente" << "AL DÍA" << "Saldo" << "Sin saldo";
        QTest::newRow("neither, month") << false << false << true << "Sin saldo pendiente a la fecha" << "AL DÍA" << "Saldo" << "Sin saldo";
    }
    void titular()
    {
        QFETCH(bool, pendiente);
        QFETCH(bool, aFavor);
        QFETCH(bool, modoMes);
        const SaldoTitular t = saldoTitular(pendiente, aFavor, modoMes);
        // QTEST compares with the named column of the current row, so the expected texts need no
        // QFETCH.
        QTEST(t.titulo, "titulo");
        QTEST(t.chip, "chip");
        QTEST(t.resultado, "resultado");
        QTEST(t.banda, "banda");
    }

    void coeficiente_data()
    {
        QTest::addColumn<QString>("coef");
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("valor");
        // With no coefficient the regime supplies it: 0.01 for MYPE, 0.015 for the others. The
        // label drops the decimals of a whole percentage, giving 1% but 1.50%.
        QTest::newRow("MYPE, none") << "0" << "MYPE" << "Coeficiente MYPE 1%" << "0.0100";
        QTest::newRow("RER, none") << "0" << "RER" << "Coeficiente RER 1.50%" << "0.0150";
        QTest::newRow("general with 0.0057") << "0.0057" << "Otro" << "Coeficiente 0.57%" << "0.0057";
        // A coefficient below zero counts as absent, so the result is the same as with 0.
        QTest::newRow("negative falls back") << "-0.02" << "rer" << "Coeficiente RER 1.50%" << "0.0150";
        // A positive coefficient replaces the regime's default, yet the label keeps the regime's
        // name: 0.02 gives 2%, not 1.50%.
        QTest::newRow("RER with 0.02") << "0.02" << "RER" << "Coeficiente RER 2%" << "0.0200";
        QTest::newRow("blank regime is the general one") << "0" << "  " << "Coeficiente 1.50%" << "0.0150";
    }
    void coeficiente()
    {
        QFETCH(QString, coef);
        QFETCH(QString, regimen);
        const Decimal c = *Decimal::fromString(coef);
        QTEST(coefLabel(c, regimenRenta(regimen)), "label");
        QTEST(coeficientePagoCuenta(c, regimenRenta(regimen)).toString(4), "valor");
    }

    void deducciones()
    {
        QStringList sin;
        // The second amount is exactly at the tolerance of 0.005 and gets no row, while the other
        // two rows stay even at zero.
        for (const DeduccionRenta &x : deduccionesRentaNeta(Decimal(), d("0.005"), Decimal()))
            sin.append(x.label + QLatin1Char(':') + x.casilla + QLatin1Char(':') + x.monto.toString(2));
        QCOMPARE(sin, (QStringList{"Costo de ventas:462:0.00", "Gastos de adm.:473:0.00"}));
        // Just above the tolerance the middle deduction appears, at position 1, which box 473 held
        // before.
        QCOMPARE(deduccionesRentaNeta(Decimal(), d("0.006"), Decimal()).at(1).casilla, QStringLiteral("468"));
    }

    void fallback_data()
    {
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<QString>("limite");
        QTest::addColumn<QString>("anterior");
        QTest::addColumn<QString>("rentaNeta");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<QString>("segmentos");
        // The year already holds 95000, so 5000 of the month's 10000 still fit under the limit:
        // 5000 at 10% is 500, and the other 5000 at 29.5% is 1475.
        QTest::newRow("MYPE across the limit") << "MYPE" << "100000" << "95000" << "10000" << "0"
                                               << "mype_10:10.00:5000.00:500.00;mype_295:29.50:5000.00:1475.00";
        QTest::newRow("MYPE inside") << "MYPE" << "100000" << "0" << "1000" << "0" << "mype_10:10.00:1000.00:100.00";
        // Nothing is left under the limit, so the 10% segment is omitted instead of being listed
        // with zero: 8000 at 29.5% is 2360.
        QTest::newRow("MYPE already above the limit") << "MYPE" << "100000" << "120000" << "8000" << "0"
                                                      << "mype_295:29.50:8000.00:2360.00";
        QTest::newRow("MYPE with a loss: none") << "MYPE" << "100000" << "0" << "-500" << "0" << "";
        QTest::newRow("MYPE with a limit of 0: all in excess") << "MYPE" << "0" << "0" << "2000" << "0" << "mype_295:29.50:2000.00:590.00";
        // RER takes the income of 50000 as its base, not the net 3000. The tax is the 750 handed
        // in, which here also equals 1.5% of 50000.
        QTest::newRow("RER without coefficient") << "RER" << "0" << "0" << "3000" << "0" << "rer_coef:1.50:50000.00:750.00";
        // The coefficient changes the rate shown but not the tax: 2% of 50000 would be 1000, and
        // the segment still carries the given 750.
        QTest::newRow("RER with 0.02") << "RER" << "0" << "0" << "3000" << "0.02" << "rer_coef:2.00:50000.00:750.00";
        // The general regime uses the net 3000 as base and also carries the given 750, although
        // 29.5% of 3000 would be 885.
        QTest::newRow("general") << "" << "0" << "0" << "3000" << "0" << "general_295:29.50:3000.00:750.00";
    }
    void fallback()
    {
        QFETCH(QString, regimen);
        QFETCH(QString, limite);
        QFETCH(QString, anterior);
        QFETCH(QString, rentaNeta);
        QFETCH(QString, coef);
        ImpuestoMesEntrada e;
        e.regimen = regimenRenta(regimen);
        e.limiteQuinceUit = *Decimal::fromString(limite);
        e.rentaNetaYtdAnterior = *Decimal::fromString(anterior);
        e.rentaNeta = *Decimal::fromString(rentaNeta);
        e.coeficiente = *Decimal::fromString(coef);
        // Income and tax are the same for all rows. The MYPE rows ignore both, since their
        // tranches are computed from the net amount and the limit.
        e.ingresos = d("50000");
        e.impuesto = d("750");
        QTEST(texto(segmentosFallback(e)), "segmentos");
        // Segments of 0.005 or less count as none: the fallback applies.
        e.desglose = obj(R"({"segmentos":[{"id":"x","tasa_pct":10,"base":0.005,"impuesto":"0.004"},7,"y"]})");
        // The number and the string in the array are not objects and drop out as well, so no
        // service segment remains. In the loss row both sides are empty text.
        QCOMPARE(texto(calculoImpuestoMes(e).segmentos), texto(segmentosFallback(e)));
    }

    void segmentosDelServicio()
    {
        // Covers loose input: the null is skipped, numbers may arrive as text, and a missing id
        // becomes empty. The last segment has a base of 0 but stays because its tax of 0.006 is
        // above the tolerance.
        const QJsonObject desglose = obj(R"({"segmentos":[null,{"tasa_pct":"29.5","base":"1200.5","impuesto":354.15,"etiqueta":"x"},
                                                         {"id":"mype_10","tasa_pct":10,"base":0,"impuesto":0.006}]})");
        QCOMPARE(texto(parseSegmentos(desglose)), QStringLiteral(":29.50:1200.50:354.15;mype_10:10.00:0.00:0.01"));
        // An object in place of the array is read as no segments, the same as a missing key.
        QVERIFY(parseSegmentos(obj(R"({"segmentos":{"id":"x"}})")).isEmpty());
        QVERIFY(parseSegmentos({}).isEmpty());
        // The low tranche is the first at 10.5 or less, the high the first above.
        ImpuestoMesEntrada e;
        e.regimen = RentaRegimen::mype;
        e.desglose = desglose;
        const ImpuestoMesCalculo c = calculoImpuestoMes(e);
        // The tranches are picked by rate, not by position: the 10% segment is second in the list
        // and is still the low one.
        QCOMPARE(c.bajo->id, QStringLiteral("mype_10"));
        QCOMPARE(c.alto->id, QString());
        // A missing id paints amber.
        QCOMPARE(colorTramo(QString()), kAmbarRenta);
    }

    void calculo_data()
    {
        QTest::addColumn<QString>("regimen");
        QTest::addColumn<QString>("limite");
        QTest::addColumn<QString>("ytd");
        QTest::addColumn<QString>("anterior");
        QTest::addColumn<QString>("baseServicio");
        QTest::addColumn<bool>("mype");
        QTest::addColumn<QString>("baseMes");
        QTest::addColumn<QString>("acumulado");
        QTest::addColumn<QString>("exceso");
        // A given year-to-date sum is used as it is: 105000 - 100000 leaves 5000 in excess. The
        // service sends a base of 0, so the month's base falls back to the net 4000.
        QTest::newRow("MYPE with ytd") << "MYPE" << "100000" << "105000" << "0" << "0" << true << "4000.00" << "105000.00" << "5000.00";
        // Without a year-to-date sum it is built as 20000 + 4000 = 24000. The service's 3800
        // replaces only the month's base and does not enter that sum.
        QTest::newRow("MYPE from the month before") << "MYPE" << "100000" << "0" << "20000" << "3800" << true << "3800.00" << "24000.00" << "0.00";
        QTest::newRow("MYPE with a limit of 0: simple") << "MYPE" << "0" << "0" << "0" << "0" << false << "4000.00" << "4000.00" << "4000.00";
        // Only the month's base switches to the income of 9000 for RER. The accumulated figure
        // still comes from the net 4000.
        QTest::newRow("RER: the income") << "RER" << "100000" << "0" << "0" << "0" << false << "9000.00" << "4000.00" << "0.00";
        // -9000 + 4000 is -5000, which is raised to 0 for the accumulated figure.
        QTest::newRow("loss never below 0") << "Otro" << "100000" << "0" << "-9000" << "0" << false << "4000.00" << "0.00" << "0.00";
    }
    void calculo()
    {
        QFETCH(QString, regimen);
        QFETCH(QString, limite);
        QFETCH(QString, ytd);
        QFETCH(QString, anterior);
        QFETCH(QString, baseServicio);
        ImpuestoMesEntrada e;
        e.regimen = regimenRenta(regimen);
        e.limiteQuinceUit = *Decimal::fromString(limite);
        e.rentaNetaYtd = *Decimal::fromString(ytd);
        e.rentaNetaYtdAnterior = *Decimal::fromString(anterior);
        e.rentaNeta = d("4000");
        e.ingresos = d("9000");
        // The base is pasted in without quotes, so the column must hold text that is a valid JSON
        // number. Otherwise the whole object would come out empty.
        e.desglose = obj(QByteArray(R"({"renta_base_mes":)") + baseServicio.toLatin1() + "}");
        const ImpuestoMesCalculo c = calculoImpuestoMes(e);
        QTEST(c.mype, "mype");
        QTEST(c.baseMes.toString(2), "baseMes");
        QTEST(c.acumulado.toString(2), "acumulado");
        QTEST(c.exceso.toString(2), "exceso");
        // The two parts must add up to the limit in each row, including those where the
        // accumulated figure passes it or the limit is 0.
        QCOMPARE(c.dentro + c.holgura, c.limite);
    }

    void barraMype_data()
    {
        QTest::addColumn<QString>("acumulado");
        QTest::addColumn<int>("verde");
        QTest::addColumn<int>("libre");
        QTest::addColumn<int>("ambar");
        QTest::addColumn<bool>("verdeConTexto");
        QTest::addColumn<QString>("usado");
        // The bar has 1000 units. The excess is 5000 of 105000, about 48 units, and is raised to
        // 180, taken from the green part, which drops from 952 to 820.
        QTest::newRow("105,000 against 100,000: amber widened to 180") << "105000" << 820 << 0 << 180 << true << "100%";
        QTest::newRow("50,000 against 100,000") << "50000" << 500 << 500 << 0 << true << "50%";
        QTest::newRow("99.6 % is written 100%") << "99600" << 996 << 4 << 0 << true << "100%";
        QTest::newRow("99.4 %") << "99400" << 994 << 6 << 0 << true << "99%";
        // At 100 units the green part is still drawn but carries no text.
        QTest::newRow("10 %: no text on green") << "10000" << 100 << 900 << 0 << false << "10%";
        // 100 of 100000 would be 1 unit. The green part is dropped and its unit is not handed to
        // the free part, so this bar adds up to 999.
        QTest::newRow("0.1 %: no green part") << "100" << 0 << 999 << 0 << false << "0%";
        // 100000 of 200000 is half the bar, so the excess already has 500 units. The used
        // percentage stops at 100%.
        QTest::newRow("twice the limit: no widening") << "200000" << 500 << 0 << 500 << true << "100%";
    }
    void barraMype()
    {
        QFETCH(QString, acumulado);
        ImpuestoMesEntrada e;
        e.regimen = RentaRegimen::mype;
        e.limiteQuinceUit = d("100000");
        e.rentaNetaYtd = *Decimal::fromString(acumulado);
        // The slot has the same name as the function and hides it inside the class, so the
        // namespace must be written out.
        const BarraMype b = renta::barraMype(calculoImpuestoMes(e));
        QTEST(b.verde, "verde");
        QTEST(b.libre, "libre");
        QTEST(b.ambar, "ambar");
        QTEST(b.verdeConTexto, "verdeConTexto");
        QTEST(b.usado, "usado");
    }

    void barraTramos()
    {
        // The first two bases are 5000 and 15000 of about 20000, hence 250 and 750 units of 1000.
        // The third, 0.004, is below the tolerance.
        const QList<SegmentoImpuesto> s{{"mype_10", d("10"), d("5000"), d("500")},
                                        {"mype_295", d("29.5"), d("15000"), d("4425")},
                                        {"rer_coef", d("1.5"), d("0.004"), d("0")}};
        // Given no total, the bases' sum; tiny bases get no part.
        QList<ParteTramo> p = partesBarraTramos(s, Decimal());
        QCOMPARE(p.size(), 2);
        QCOMPARE(p.at(0).unidades, 250);
        QCOMPARE(p.at(1).unidades, 750);
        QCOMPARE(p.at(1).color, kAmbarRenta);
        // A share that rounds to 0 still gets 1 unit.
        p = partesBarraTramos({{"rer_coef", d("1.5"), d("1"), d("0")}}, d("100000"));
        // 1 of 100000 is 0.01 of a unit on the scale of 1000, which would vanish without the
        // minimum.
        QCOMPARE(p.size(), 1);
        QCOMPARE(p.at(0).unidades, 1);
        QCOMPARE(p.at(0).color, kAzulRenta);
        QVERIFY(partesBarraTramos({}, d("100")).isEmpty());
        // Here only the base counts: a tax of 1 does not save a segment whose base is at the
        // tolerance, unlike in parseSegmentos.
        QVERIFY(partesBarraTramos({{"x", d("1"), d("0.005"), d("1")}}, Decimal()).isEmpty());
    }

    void mesCorto_data()
    {
        QTest::addColumn<QString>("periodo");
        QTest::addColumn<QString>("corto");
        // Only six digits with a month from 01 to 12 are shortened. Any other text in these rows
        // comes back unchanged.
        QTest::newRow("March") << "202503" << "Mar";
        QTest::newRow("December") << "202512" << "Dic";
        QTest::newRow("month 13") << "202513" << "202513";
        QTest::newRow("dashed") << "2025-03" << "2025-03";
        QTest::newRow("short") << "20253" << "20253";
        QTest::newRow("empty") << "" << "";
    }
    void mesCorto()
    {
        QFETCH(QString, periodo);
        QTEST(renta::mesCorto(periodo), "corto");
    }

    void desglose()
    {
        // The entries with a blank or missing period must leave no trace: their 999 would show up
        // in the sums at once. The expense given as true is not a number and counts as 0.
        const QList<QJsonObject> meses = lista(R"([
            {"periodo":"202501","base_imponible":0.5025,"gastos_deducibles_mes":"0.0025","renta_neta_mes":0.5,"renta_neta_ytd":0.5},
            {"periodo":"  ","base_imponible":999},
            {"base_imponible":999},
            {"periodo":"202502","base_imponible":"0.5025","gastos_deducibles_mes":true,"renta_neta_mes":-1,"renta_neta_ytd":-0.5,
             "avisos_cuadre":[{"mensaje":"Venta sin respaldo"}]}])");
        const DesgloseAcumulado a = desgloseAcumulado(meses, Decimal());
        QCOMPARE(a.filas.size(), 2);
        QCOMPARE(a.filas.at(0).mes, QStringLiteral("Ene"));
        QVERIFY(!a.filas.at(0).aviso);
        QCOMPARE(a.filas.at(1).aviso.value_or(QString()), QStringLiteral("Venta sin respaldo"));
        // Summed exactly and then rounded: 1.005 gives 1.01.
        QCOMPARE(a.ingresos.toString(2), QStringLiteral("1.01"));
        // 0.0025 plus nothing rounds down to 0.00. Reading true as 1 would give 1.00.
        QCOMPARE(a.gastos.toString(2), QStringLiteral("0.00"));
        QCOMPARE(a.encabezado.toString(2), QStringLiteral("1.01"));
        // The given heading is judged by its size without the sign: -0.006 exceeds the tolerance
        // and is kept, while 0.005 in the next check gives way to the summed income.
        QCOMPARE(desgloseAcumulado(meses, d("-0.006")).encabezado.toString(3), QStringLiteral("-0.006"));
        QCOMPARE(desgloseAcumulado(meses, d("0.005")).encabezado.toString(2), QStringLiteral("1.01"));
        QVERIFY(desgloseAcumulado(lista(R"([{"base_imponible":1}])"), Decimal()).filas.isEmpty());
    }

    void genericasOrdenadas()
    {
        // Repuestos adds 120 + 130 + 130 = 380, the last one from total because base is missing.
        // Combustible gives 80 - 90 = -10, so a negative group is listed last rather than dropped.
        const QList<QJsonObject> meses = lista(R"([{"detalle_462":[
            {"economico_generica":"Peajes","id_gasto":1,"base":50},
            {"economico_generica":"Combustible","id_gasto":2,"base":80},
            {"economico_generica":"Llantas","id_gasto":3,"base":50},
            {"economico_generica":"Combustible","id_gasto":4,"base":-90},
            {"economico_generica":"Seguros","id_gasto":5,"base":50},
            {"economico_generica":"Repuestos","id_gasto":6,"base":120},
            {"economico_generica":"Repuestos","id_gasto":7,"base":130},
            {"economico_generica":"Repuestos","id_gasto":8,"total":130}]}])");
        QStringList nombres;
        for (const GrupoGenericaGasto &g : genericasPorMonto(meses, CasillaGastoRenta::costoVentas))
            nombres.append(g.nombre + QLatin1Char(':') + g.monto().toString(0));
        // Equal amounts keep the order they came in.
        QCOMPARE(nombres, (QStringList{"Repuestos:380", "Peajes:50", "Llantas:50", "Seguros:50", "Combustible:-10"}));
        QStringList ids;
        for (const QJsonObject &i : documentosPorMonto(genericasPorMonto(meses, CasillaGastoRenta::costoVentas).first()))
            ids.append(QString::number(i.value(QStringLiteral("id_gasto")).toInt()));
        // Documents 7 and 8 both amount to 130 and keep their incoming order, ahead of 6 with 120.
        QCOMPARE(ids, (QStringList{"7", "8", "6"}));
        // Box 468 never has generics.
        QVERIFY(genericasPorMonto(lista(R"([{"detalle_468":[{"base":5}],"gastos_operativos":5}])"), CasillaGastoRenta::operativos).isEmpty());
    }

    void barraPagado_data()
    {
        QTest::addColumn<QString>("pagado");
        QTest::addColumn<QString>("porcentaje");
        QTest::addColumn<bool>("exceso");
        QTest::addColumn<bool>("alerta");
        QTest::addColumn<double>("relleno");
        QTest::addColumn<QString>("texto");
        // With nothing paid the bar stays empty, whatever the percentage says.
        QTest::newRow("paid 0, 100 %: green, empty") << "0" << "100" << false << false << 0.0 << "100";
        // Up to 0.004 over 100 raises no alert, while the 0.006 of the next row does. The text
        // keeps one decimal for a fractional value, so 100.004 reads 100.0 but a plain 100 reads
        // 100.
        QTest::newRow("paid 200, 100.004: green, full") << "200" << "100.004" << false << false << 1.0 << "100.0";
        QTest::newRow("paid 200, 100.006: amber, full") << "200" << "100.006" << false << true << 1.0 << "100.0";
        // The excess flag alone turns on the alert and fills the bar, even at 80%.
        QTest::newRow("excess with 80: amber, full") << "200" << "80" << true << true << 1.0 << "80";
        QTest::newRow("87.5 %") << "200" << "87.5" << false << false << 0.875 << "87.5";
        QTest::newRow("33.3333 %") << "200" << "33.3333" << false << false << 0.333333 << "33.3";
        // Only the fill is limited to zero; the text still shows the negative percentage.
        QTest::newRow("negative clamps to empty") << "200" << "-5" << false << false << 0.0 << "-5";
    }
    void barraPagado()
    {
        QFETCH(QString, pagado);
        QFETCH(QString, porcentaje);
        QFETCH(bool, exceso);
        const BarraPagado b = barraPagadoVsCostos(*Decimal::fromString(pagado), *Decimal::fromString(porcentaje), exceso);
        QTEST(b.alerta, "alerta");
        QTEST(b.porcentaje, "texto");
        QFETCH(double, relleno);
        // An absolute margin is used because the relative one of QCOMPARE would demand an exact
        // match where 0.0 is expected.
        QVERIFY2(std::abs(b.relleno - relleno) < 1e-6, qPrintable(QString::number(b.relleno)));
    }

    void filasSaldo_data()
    {
        QTest::addColumn<QByteArray>("meses");
        QTest::addColumn<QStringList>("filas"); // mes|impAcum|pagoAcum|saldo
        // The running sum is rounded before the next month is added: 0.33 + 0.333 gives 0.66, then
        // 0.66 + 0.333 gives 0.99. Rounding only at the end would show 0.67 and 1.00. The last
        // period is a JSON number and still yields its month.
        QTest::newRow("0.333 three times: rounded at every row")
            << QByteArray(R"([{"periodo":"202501","pago_cuenta":0.333},{"periodo":"202502","pago_cuenta":"0.333"},{"periodo":202503,"pago_cuenta":0.333}])")
            << QStringList{"Ene|0.00|0.33|-0.33", "Feb|0.00|0.66|-0.66", "Mar|0.00|0.99|-0.99"};
        // The given 1000 wins over the month's 200. In February 0 means not given, so 1000 + 200 =
        // 1200. Payments of 200.005 round to 200.01 before the subtraction, leaving 999.99.
        QTest::newRow("ytd 1,000 then 0: the next row continues from it")
            << QByteArray(R"([{"periodo":"202501","impuesto_renta_ytd":1000,"impuesto_renta_mes":200,"pago_cuenta":100},
                             {"periodo":"202502","impuesto_renta_ytd":0,"impuesto_renta_mes":200,"pago_cuenta":100.005}])")
            << QStringList{"Ene|1000.00|100.00|900.00", "Feb|1200.00|200.01|999.99"};
        // A month without a period keeps its row with an empty label, whereas desgloseAcumulado
        // leaves such months out. The tax "x" counts as 0, so the second row repeats the sum.
        QTest::newRow("odd periods") << QByteArray(R"([{"impuesto_renta_mes":1.005},{"periodo":"202513","impuesto_renta_mes":"x"}])")
                                     << QStringList{"|1.01|0.00|1.01", "202513|1.01|0.00|1.01"};
        QTest::newRow("no months") << QByteArray("[]") << QStringList{};
    }
    void filasSaldo()
    {
        QFETCH(QByteArray, meses);
        QStringList vistas;
        for (const SaldoMesFila &f : filasSaldoMes(lista(meses)))
            vistas.append(QStringList{f.mes, f.impAcum.toString(2), f.pagoAcum.toString(2), f.saldo.toString(2)}.join(QLatin1Char('|')));
        QTEST(vistas, "filas");
    }

    void limitesTabla()
    {
        // The two limits run in opposite directions: the first function turns true as its value
        // falls to 551, the second as the row count rises to 8.
        QVERIFY(!tablaSaldoDesplaza(551.5));
        QVERIFY(tablaSaldoDesplaza(551));
        QVERIFY(!filasSaldoDesplazan(7));
        QVERIFY(filasSaldoDesplazan(8));
    }

    void ingresos()
    {
        // The base is judged by its size without the sign, so -0.006 counts and 0.005 does not.
        // With the 7, two months remain.
        const QList<QJsonObject> meses = lista(R"([{"base_imponible":0.005},{"base_imponible":"-0.006"},{"base_imponible":"x"},{"base_imponible":7}])");
        QCOMPARE(mesesConBase(meses).size(), 2);
        QCOMPARE(comprobantesTexto(0), QStringLiteral("Sin detalle de comprobantes"));
        QCOMPARE(comprobantesTexto(1), QStringLiteral("1 comprobante"));
        QCOMPARE(comprobantesTexto(2), QStringLiteral("2 comprobantes"));
    }
};

KORVAN_TEST_MAIN(TstRentaFlujo)

} // namespace tst_renta_flujo

#include "tst_renta_flujo.moc"
