/*
 * Checks the sums that decide whether a voucher balances with the expenses and payments it covers.
 * A case fills the Hoja fixture with JSON rows, a total and item lines, lets crear() build the
 * state and then asks it for one figure or one yes or no. The questions build on each other: first
 * what was paid and already justified per expense, then which lines belong to it, and last whether
 * the whole selection agrees. In the line texts "40@1" is an amount of 40 marked for expense 1,
 * and a bare "40" has no expense. The data rows sit in pairs on either side of a tolerance, so
 * changing a limit by one cent breaks one of them.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include "fiscal_fixtures.h"
#include "nuevo_comprobante_fixture.h"

#include <QTest>

#include "test_main.h"

namespace tst_nuevo_comprobante_cuadre {

using namespace fiscal_fixtures;

using nuevo_comprobante_fixture::dec;
using nuevo_comprobante_fixture::Hoja;

// SkipEmptyParts makes an empty text an empty list; without it the text would yield one blank part
// to be read as an amount.
QList<Decimal> montos(const QString &texto)
{
    QList<Decimal> out;
    for (const QString &m : texto.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.append(dec(m));
    return out;
}

// Two expenses paid 100.00 and 50.00 by their own payments.
const QByteArray kDosGastos = R"([
    {"id_gasto":1,"fecha_gasto":"2025-03-01","monto_total":100,"pagado":100,"monto_aplicado_en_pago":100},
    {"id_gasto":2,"fecha_gasto":"2025-03-02","monto_total":50,"pagado":50,"monto_aplicado_en_pago":50}])";

// A for-all payment of 300.00 whose snapshot gives 200.00 and 100.00.
const QByteArray kPagoParaTodos = R"([{"id_pago":40,"id_organizacion":1,"monto":300,
    "meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[
        {"id_gasto":"1","monto_aplicado":200},{"id_gasto":"2","monto_aplicado_en_pago":100}]}}])";
// These rows carry no paid figure of their own, so their shares of 200 and 100 can come only from
// the snapshot of payment 40.
const QByteArray kGastosParaTodos = R"([
    {"id_gasto":1,"fecha_gasto":"2025-03-01","monto_total":200,"id_pago_referencia_comprobantes":40,"pago_comprobante_modo":"para_todos"},
    {"id_gasto":2,"fecha_gasto":"2025-03-02","monto_total":100,"id_pago_referencia_comprobantes":40,"pago_comprobante_modo":"para_todos"}])";

// A for-all payment of 450.00 whose snapshot gives 300.00 and 150.00.
const QByteArray kPagoSnapshot = R"([{"id_pago":41,"id_organizacion":1,"monto":450,
    "meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[
        {"id_gasto":"1","monto_aplicado":300},{"id_gasto":"2","monto_aplicado_en_pago":150}]}}])";

// What was paid, what is already justified and what the item lines justify
// for each selected expense, and whether the voucher balances with them.
class TstNuevoComprobanteCuadre : public QObject
{
    Q_OBJECT

private slots:
    // The sources of the paid figure, in order of precedence: the amount applied on the expense's
    // own row, then its share in the linked payment's snapshot, then what the row gives as paid. A
    // pagoSel of 0 means no payment is chosen, and an empty inicial means no initial voucher.
    void pagadoParaCuadre_data()
    {
        QTest::addColumn<QByteArray>("gasto");
        QTest::addColumn<QByteArray>("pagos");
        QTest::addColumn<QByteArray>("inicial");
        QTest::addColumn<qint64>("pagoSel");
        QTest::addColumn<QString>("pagado");

        const QByteArray sinMonto = R"({"id_gasto":1,"monto_total":300})";
        QTest::newRow("del snapshot del pago vinculado") << sinMonto << kPagoSnapshot << QByteArray() << qint64(41)
                                                         << "300";
        // The snapshot may name the share monto_aplicado or monto_aplicado_en_pago. The 150 is
        // returned whole although the expense's total is 100, so the share is not capped.
        QTest::newRow("snapshot con monto_aplicado_en_pago")
            << QByteArray(R"({"id_gasto":2,"monto_total":100})") << kPagoSnapshot << QByteArray() << qint64(41)
            << "150";
        // No payment is chosen here; the link to payment 41 comes from the initial voucher's
        // id_pago.
        QTest::newRow("pago vinculado por el comprobante inicial")
            << sinMonto << kPagoSnapshot << QByteArray(R"({"id_comprobante":7,"id_pago":41})") << qint64(0) << "300";
        QTest::newRow("sin snapshot: lo pagado")
            << QByteArray(R"({"id_gasto":1,"monto_total":300,"pagado":80})") << QByteArray("[]") << QByteArray()
            << qint64(0) << "80";
        QTest::newRow("lo aplicado en el pago gana")
            << QByteArray(R"({"id_gasto":1,"monto_total":300,"monto_aplicado_en_pago":120})") << kPagoSnapshot
            << QByteArray() << qint64(41) << "120";
        // An applied amount has to exceed 0.01 to count. At 0.01 the figure falls through to the
        // snapshot's 300, while 0.02 in the next row is taken as it is.
        QTest::newRow("aplicado de 0.01 no cuenta")
            << QByteArray(R"({"id_gasto":1,"monto_total":300,"monto_aplicado_en_pago":0.01})") << kPagoSnapshot
            << QByteArray() << qint64(41) << "300";
        QTest::newRow("aplicado de 0.02 cuenta")
            << QByteArray(R"({"id_gasto":1,"monto_total":300,"monto_aplicado_en_pago":0.02})") << kPagoSnapshot
            << QByteArray() << qint64(41) << "0.02";
        // Expense 3 is not in the snapshot and has no paid figure, so the result is zero and not
        // its total of 300.
        QTest::newRow("nada pagado") << QByteArray(R"({"id_gasto":3,"monto_total":300})") << kPagoSnapshot
                                     << QByteArray() << qint64(41) << "0";
    }

    void pagadoParaCuadre()
    {
        QFETCH(QByteArray, gasto);
        QFETCH(QByteArray, pagos);
        QFETCH(QByteArray, inicial);
        QFETCH(qint64, pagoSel);
        QFETCH(QString, pagado);
        Hoja h;
        h.gastos = "[" + gasto + "]";
        h.pagos = pagos;
        h.inicial = inicial;
        if (pagoSel > 0)
            h.pagoSel = pagoSel;
        const auto s = h.crear();
        // The local gasto hides the fixture function of that name, hence the qualified call.
        QCOMPARE(s->pagadoEfectivoGastoParaCuadre(fiscal_fixtures::gasto(gasto)).toString(), dec(pagado).toString());
    }

    // Vouchers come from two lists that may overlap. They are told apart by id, the first list is
    // read before the second, and the draft being edited is left out of both.
    void rendidoOtros_data()
    {
        QTest::addColumn<QByteArray>("comprobantes");
        QTest::addColumn<QByteArray>("existentes");
        QTest::addColumn<qint64>("borrador");
        QTest::addColumn<QString>("rendido");

        const QByteArray c7 = R"([{"id_comprobante":7,"estado":"confirmado","id_gasto":5,"total":118}])";
        // One voucher of 118 present in both lists gives 118, not 236.
        QTest::newRow("en ambas listas cuenta una vez") << c7 << c7 << qint64(0) << "118";
        QTest::newRow("el borrador en edición no cuenta aunque esté en ambas") << c7 << c7 << qint64(7) << "0";
        // Leaving out goes by id, not by state: voucher 7 is the one being edited and drops its
        // 118, while voucher 8 is a draft too and still counts its 20.5. Its id arrives as text
        // and is accepted.
        QTest::newRow("otro borrador cuenta")
            << c7 << QByteArray(R"([{"id_comprobante":"8","estado":"borrador","id_gasto":5,"total":20.5}])")
            << qint64(7) << "20.5";
        // Voucher 7 is 50 in the first list and 118 in the second; the first row met decides.
        QTest::newRow("la primera fila de un comprobante")
            << QByteArray(R"([{"id_comprobante":7,"id_gasto":5,"total":50}])") << c7 << qint64(0) << "50";
        // The id "x" is not a number, so that row's 30 is skipped and the 118 of the other list
        // remains.
        QTest::newRow("sin id de comprobante no cuenta")
            << QByteArray(R"([{"id_comprobante":"x","id_gasto":5,"total":30}])") << c7 << qint64(0) << "118";
        QTest::newRow("otro gasto") << QByteArray(R"([{"id_comprobante":9,"id_gasto":6,"total":30}])")
                                    << QByteArray("[]") << qint64(0) << "0";
    }

    void rendidoOtros()
    {
        QFETCH(QByteArray, comprobantes);
        QFETCH(QByteArray, existentes);
        QFETCH(qint64, borrador);
        QFETCH(QString, rendido);
        Hoja h;
        h.gastos = R"([{"id_gasto":5,"monto_total":118,"pagado":118}])";
        h.comprobantes = comprobantes;
        h.existentes = existentes;
        if (borrador > 0)
            h.borrador = borrador;
        const auto s = h.crear();
        QCOMPARE(s->rendidoFiscalOtrosSinBorradorEnEdicion(5), dec(rendido));
        // What is still to justify is paid less the other vouchers.
        const GastoPendiente g = s->gastosSeleccionados().value(0);
        // The paid side is fixed at 118, so this checks that porRendirGasto uses the same
        // justified figure as the call above.
        QCOMPARE(s->porRendirGasto(g), GastoPendiente::calcPorRendir(dec("118"), dec(rendido)));
    }

    void referenciaSinBorrador_data()
    {
        QTest::addColumn<qint64>("borrador");
        QTest::addColumn<QString>("rendido");
        QTest::newRow("otro comprobante justifica") << qint64(0) << "118";
        QTest::newRow("el borrador en edición no se justifica a sí mismo") << qint64(7) << "0";
    }

    void referenciaSinBorrador()
    {
        QFETCH(qint64, borrador);
        QFETCH(QString, rendido);
        Hoja h;
        h.gastos = R"([{"id_gasto":5,"monto_total":118,"pagado":118,"id_pago_referencia_comprobantes":40,
                        "id_aplicacion":501,"pago_comprobante_modo":"por_gasto"}])";
        h.pagos = R"([{"id_pago":40,"id_organizacion":1,"monto":118,"meta_json":{"comprobante_modo":"por_gasto"}}])";
        h.existentes = R"([{"id_comprobante":7,"estado":"confirmado","id_pago":40,"id_aplicacion":501,
                            "id_gasto":5,"total":118}])";
        h.pagoSel = 40;
        if (borrador > 0)
            h.borrador = borrador;
        const auto s = h.crear();
        const GastoPendiente g = s->gastosSeleccionados().value(0);
        QCOMPARE(s->rendidoFiscalReferencia(g).toString(), dec(rendido).toString());
        // The paid side does not depend on the draft: it is 118.00 in both rows.
        QCOMPARE(s->pagadoFiscalReferencia(g).toString(), QStringLiteral("118.00"));
    }

    void porRendirExento_data()
    {
        QTest::addColumn<QByteArray>("gasto");
        QTest::newRow("no aplica") << QByteArray(R"({"id_gasto":5,"monto_total":118,"pagado":118,"estado_comprobante":"no_aplica"})");
        QTest::newRow("cierre por excepción")
            << QByteArray(R"({"id_gasto":5,"monto_total":118,"pagado":118,"cierre_excepcion_rendicion":true})");
    }

    void porRendirExento()
    {
        QFETCH(QByteArray, gasto);
        Hoja h;
        h.gastos = "[" + gasto + "]";
        const auto s = h.crear();
        // The expense still counts as paid 118, which shows that the zero below comes from the
        // exemption and not from a missing payment.
        QCOMPARE(s->pagadoEfectivoGastoParaCuadre(fiscal_fixtures::gasto(gasto)), dec("118"));
        QCOMPARE(s->porRendirGasto(fiscal_fixtures::gasto(gasto)), Decimal());
    }

    void sinMasPagos_data()
    {
        QTest::addColumn<QByteArray>("gasto");
        QTest::addColumn<bool>("sinMas");

        QTest::newRow("nada pagado") << QByteArray(R"({"id_gasto":1,"monto_total":100,"pendiente":100})") << false;
        QTest::newRow("pagado del todo") << QByteArray(R"({"id_gasto":1,"monto_total":100,"pagado":100})") << true;
        QTest::newRow("pagado en parte")
            << QByteArray(R"({"id_gasto":1,"monto_total":100,"pagado":40,"pendiente":60})") << false;
        // The net balance, when present, outweighs the pending 60: up to 0.01 the expense is
        // settled, and from 0.02 it is open again.
        QTest::newRow("saldo neto de 0.01")
            << QByteArray(R"({"id_gasto":1,"monto_total":100,"pagado":40,"pendiente":60,"saldo_por_pagar_neto":0.01})")
            << true;
        QTest::newRow("saldo neto de 0.02")
            << QByteArray(R"({"id_gasto":1,"monto_total":100,"pagado":40,"pendiente":60,"saldo_por_pagar_neto":0.02})")
            << false;
        // Only the pending amount varies. Paid 40 and draft 20 add up to 60, and the answer turns
        // one cent above that: 60.01 passes and 60.02 does not. The net balance of 30 is too large
        // to settle the expense by itself.
        const char *enBorrador = R"({"id_gasto":1,"monto_total":150,"pagado":40,"monto_en_borrador":20,"pendiente":%1,"saldo_por_pagar_neto":30})";
        QTest::newRow("borrador cubre lo pendiente al centavo")
            << QString::fromLatin1(enBorrador).arg(QStringLiteral("60.01")).toLatin1() << true;
        QTest::newRow("borrador un centavo corto")
            << QString::fromLatin1(enBorrador).arg(QStringLiteral("60.02")).toLatin1() << false;
        // A linked draft payment is enough, even with 60 pending and no draft amount on the row.
        QTest::newRow("pago en borrador")
            << QByteArray(R"({"id_gasto":1,"monto_total":100,"pagado":40,"pendiente":60,"id_pago_borrador":9})") << true;
    }

    void sinMasPagos()
    {
        QFETCH(QByteArray, gasto);
        QFETCH(bool, sinMas);
        Hoja h;
        h.gastos = "[" + gasto + "]";
        const auto s = h.crear();
        QCOMPARE(s->gastoSinMasPagosPorAplicar(fiscal_fixtures::gasto(gasto)), sinMas);
    }

    // The line index and the sum are separate answers. Lines marked for an expense are added up,
    // and the index is that of the first one; unmarked lines are paired with expenses when the
    // counts allow it.
    void lineasDelGasto_data()
    {
        QTest::addColumn<QByteArray>("gastos");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("lineas");
        // Per selected expense, in selection order: its line (-1 for none)
        // and what its lines justify.
        QTest::addColumn<QString>("indices");
        QTest::addColumn<QString>("sumas");

        const QByteArray uno = R"([{"id_gasto":1,"monto_total":100,"pagado":100}])";
        QTest::newRow("tres líneas del mismo gasto") << uno << "100" << "40@1,35@1,25@1" << "0" << "100";
        // Two lines cannot pair with one expense, so there is no index. The sum is still the full
        // 100, because a single expense takes the unmarked lines too.
        QTest::newRow("líneas sin gasto del único gasto") << uno << "100" << "60,40" << "-1" << "100";
        QTest::newRow("por rango: el mayor pago con la mayor línea")
            << kDosGastos << "150" << "40,110" << "1,0" << "110,40";
        QTest::newRow("por rango con líneas iguales en su orden")
            << kDosGastos << "150" << "75,75" << "0,1" << "75,75";
        QTest::newRow("la línea marcada gana al rango") << kDosGastos << "150" << "40@1,110" << "0,0" << "40,40";
        // With three unmarked lines for two expenses nothing is paired, and the sums are zero
        // instead of a partial share.
        QTest::newRow("más líneas que gastos no se emparejan")
            << kDosGastos << "150" << "40,60,50" << "-1,-1" << "0,0";
        // Expense 2 has no payment to rank by, so the pairing cannot rest on payments alone. With
        // lines of 60 and 90, expense 1 takes the 90 at index 1 and expense 2 the 60 at index 0.
        const QByteArray sinPago = R"([
            {"id_gasto":1,"fecha_gasto":"2025-03-01","monto_total":100,"pagado":100},
            {"id_gasto":2,"fecha_gasto":"2025-03-02","monto_total":50}])";
        QTest::newRow("sin pago: la línea más cercana") << sinPago << "150" << "60,90" << "1,0" << "90,60";
        QTest::newRow("sin pago: empate a la línea menor") << sinPago << "150" << "50,100" << "1,0" << "100,50";
    }

    void lineasDelGasto()
    {
        QFETCH(QByteArray, gastos);
        QFETCH(QString, total);
        QFETCH(QString, lineas);
        QFETCH(QString, indices);
        QFETCH(QString, sumas);
        Hoja h;
        h.gastos = gastos;
        h.total = total;
        h.lineas = lineas;
        const auto s = h.crear();
        QStringList i;
        QList<Decimal> m;
        for (const GastoPendiente &g : s->gastosSeleccionados()) {
            i << QString::number(s->indiceLineaDetalleParaGasto(g.idGasto).value_or(-1));
            m << s->sumaImporteLineasDetalleParaGasto(g.idGasto);
        }
        QCOMPARE(i.join(QLatin1Char(',')), indices);
        QCOMPARE(m, montos(sumas));
        // An expense outside the selection gets zero.
        QCOMPARE(s->sumaImporteLineasDetalleParaGasto(99), Decimal());
    }

    void lineaRhNeta()
    {
        // A fee receipt with withholding justifies the net amount of each line.
        Hoja h;
        h.gastos = R"([{"id_gasto":1,"monto_total":920,"pagado":920}])";
        h.tipo = QStringLiteral("recibo por honorarios");
        h.retencionRh = true;
        h.total = QStringLiteral("1000");
        h.lineas = QStringLiteral("600,400");
        const auto s = h.crear();
        const Decimal neto = s->totalParaCuadrePago();
        // Without this check the comparison below would also pass with no withholding, since the
        // scaled lines would then equal the gross ones.
        QVERIFY(neto < dec("1000"));
        // Each line is scaled by net over gross and rounded to two decimals, multiplying first so
        // that the one rounding comes last. With a net of 920, for example, the lines would be
        // 552.00 and 368.00.
        QCOMPARE(s->importesBrutosLineasDetalle(),
                 (QList<Decimal>{(dec("600") * neto).dividedBy(dec("1000"), 2),
                                 (dec("400") * neto).dividedBy(dec("1000"), 2)}));
        QCOMPARE(s->sumaImporteLineasDetalleParaGasto(1), neto);
    }

    // Two lists agree when they have the same length and each amount pairs with one no more than
    // 0.10 away, whatever their order.
    void multiset_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("coincide");

        QTest::newRow("iguales en otro orden") << "100,50" << "50,100" << true;
        QTest::newRow("10 centavos por par") << "100,50" << "99.90,50.10" << true;
        QTest::newRow("11 centavos en un par") << "100,50" << "99.89,50.11" << false;
        QTest::newRow("al centavo redondeado") << "100.004,50" << "100.104,50" << true;
        // Both sides add up to 150, but the length is checked too: equal sums do not make the
        // lists agree.
        QTest::newRow("distinto largo") << "100,50" << "150" << false;
        // Nothing against nothing is no match, so a voucher without amounts cannot pass as
        // balanced.
        QTest::newRow("ambas vacías") << "" << "" << false;
        QTest::newRow("pagos que no emparejan") << "100,50" << "49.95,100.05" << true;
        QTest::newRow("60 y 90 contra 100 y 50") << "100,50" << "60,90" << false;
    }

    void multiset()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, coincide);
        // Asked both ways round because the result must not depend on which list comes first.
        QCOMPARE(NuevoComprobanteSheetState::multisetMontosCoincideCentavos(montos(a), montos(b)), coincide);
        QCOMPARE(NuevoComprobanteSheetState::multisetMontosCoincideCentavos(montos(b), montos(a)), coincide);
    }

    void cuadreMultiGasto_data()
    {
        QTest::addColumn<QByteArray>("gastos");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("lineas");
        QTest::addColumn<bool>("cuadra");

        QTest::newRow("49.95 y 100.05 contra 100 y 50") << kDosGastos << "150" << "49.95,100.05" << true;
        // The same amounts fail in multiset(). Here they pass because payments and lines both add
        // up to 150, so agreeing sums are enough when the pairs do not match.
        QTest::newRow("60 y 90 contra 100 y 50") << kDosGastos << "150" << "60,90" << true;
        const QByteArray tres = R"([
            {"id_gasto":1,"fecha_gasto":"2025-03-01","monto_total":100,"pagado":100},
            {"id_gasto":2,"fecha_gasto":"2025-03-02","monto_total":50,"pagado":50},
            {"id_gasto":3,"fecha_gasto":"2025-03-03","monto_total":30,"pagado":30}])";
        QTest::newRow("tres gastos y dos líneas") << tres << "150" << "60,90" << false;
        // The amounts agree exactly, yet the answer is no: this balance is defined for two or more
        // expenses.
        QTest::newRow("un solo gasto")
            << QByteArray(R"([{"id_gasto":1,"monto_total":100,"pagado":100}])") << "100" << "100" << false;
        QTest::newRow("sin total") << kDosGastos << "" << "100,50" << false;
        // The placeholder is what was paid for expense 2. Expense 1 is paid 100, so 50.10 makes
        // 150.10 against a total of 150.
        const char *pagos = R"([
            {"id_gasto":1,"fecha_gasto":"2025-03-01","monto_total":100,"pagado":100},
            {"id_gasto":2,"fecha_gasto":"2025-03-02","monto_total":60,"pagado":%1}])";
        QTest::newRow("pagos 0.10 sobre el total")
            << QString::fromLatin1(pagos).arg(QStringLiteral("50.10")).toLatin1() << "150" << "100,50" << true;
        // The sums are 0.10 apart: they agree within 0.15 though 60 and 90
        // do not pair with 100 and 50.10.
        QTest::newRow("60 y 90 con pagos 0.10 sobre el total")
            << QString::fromLatin1(pagos).arg(QStringLiteral("50.10")).toLatin1() << "150" << "60,90" << true;
        // The payments exceed the total by 0.11, one cent past the 0.10 allowed, and the voucher
        // fails although its lines match the total.
        QTest::newRow("pagos 0.11 sobre el total")
            << QString::fromLatin1(pagos).arg(QStringLiteral("50.11")).toLatin1() << "150" << "100,50" << false;
        // The payments add up to 100 against 150, but with one expense unpaid they are not held
        // against the total; the lines adding up to 150 decide.
        QTest::newRow("un gasto sin pago: cuadra el detalle")
            << QString::fromLatin1(pagos).arg(QStringLiteral("0")).toLatin1() << "150" << "100,50" << true;
    }

    void cuadreMultiGasto()
    {
        QFETCH(QByteArray, gastos);
        QFETCH(QString, total);
        QFETCH(QString, lineas);
        QFETCH(bool, cuadra);
        Hoja h;
        h.gastos = gastos;
        h.total = total;
        h.lineas = lineas;
        QCOMPARE(h.crear()->cuadreMultiGastoLineasConPagos(), cuadra);
    }

    void desglose_data()
    {
        QTest::addColumn<QByteArray>("gastos");
        QTest::addColumn<QByteArray>("pagos");
        QTest::addColumn<qint64>("pagoSel");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("lineas");
        QTest::addColumn<bool>("reconcilia");

        // The payments of 100 and 50 exceed both the total of 120 and the lines of 70 and 50.
        QTest::newRow("por gasto: 150 pagado contra 120")
            << kDosGastos << QByteArray("[]") << qint64(0) << "120" << "70@1,50@2" << false;
        QTest::newRow("por gasto: cada uno con sus líneas")
            << kDosGastos << QByteArray("[]") << qint64(0) << "150" << "60@1,40@1,50@2" << true;
        // The lines add up to the total of 150, but the check is made per expense and expense 2
        // has none.
        QTest::newRow("por gasto: un gasto sin líneas")
            << kDosGastos << QByteArray("[]") << qint64(0) << "150" << "60@1,40@1,50@1" << false;
        // An exempt expense is left out: the lines of the other may fall 50
        // cents short of what it still has to justify, not one more.
        const QByteArray conExento = R"([
            {"id_gasto":1,"fecha_gasto":"2025-03-01","monto_total":100,"pagado":100,"monto_aplicado_en_pago":100},
            {"id_gasto":2,"fecha_gasto":"2025-03-02","monto_total":10,"estado_comprobante":"no_aplica"}])";
        // Expense 1 has 60 and 39.50, that is 99.50 of 100. The 0.50 on the exempt expense keeps
        // the detail equal to the total, so the shortfall per expense is the one thing being
        // tested.
        QTest::newRow("por gasto: 50 centavos cortos")
            << conExento << QByteArray("[]") << qint64(0) << "100" << "60@1,39.50@1,0.50@2" << true;
        QTest::newRow("por gasto: 51 centavos cortos")
            << conExento << QByteArray("[]") << qint64(0) << "100" << "60@1,39.49@1,0.51@2" << false;
        // In these rows the lines add up to the voucher's total, so what varies is the gap to the
        // payment's 300: 0.05 and 0.10 pass, 0.11 does not.
        QTest::newRow("para todos: 300 contra 299.95")
            << kGastosParaTodos << kPagoParaTodos << qint64(40) << "299.95" << "199.95@1,100@2" << true;
        QTest::newRow("para todos: 300 contra 299.90")
            << kGastosParaTodos << kPagoParaTodos << qint64(40) << "299.90" << "199.90@1,100@2" << true;
        QTest::newRow("para todos: 300 contra 299.89")
            << kGastosParaTodos << kPagoParaTodos << qint64(40) << "299.89" << "199.89@1,100@2" << false;
        QTest::newRow("para todos: 300 contra 150")
            << kGastosParaTodos << kPagoParaTodos << qint64(40) << "150" << "100@1,50@2" << false;
        QTest::newRow("nada seleccionado") << QByteArray("[]") << QByteArray("[]") << qint64(0) << "100" << "100"
                                           << false;
    }

    void desglose()
    {
        QFETCH(QByteArray, gastos);
        QFETCH(QByteArray, pagos);
        QFETCH(qint64, pagoSel);
        QFETCH(QString, total);
        QFETCH(QString, lineas);
        QFETCH(bool, reconcilia);
        Hoja h;
        h.gastos = gastos;
        h.pagos = pagos;
        if (pagoSel > 0)
            h.pagoSel = pagoSel;
        h.total = total;
        h.lineas = lineas;
        QCOMPARE(h.crear()->desgloseReconciliableConTotalPago(), reconcilia);
    }

    void paraTodosPagadoSeleccion()
    {
        // Both expenses of a for-all payment take their share from its
        // snapshot; the selection is paid the payment's amount.
        Hoja h;
        h.gastos = kGastosParaTodos;
        h.pagos = kPagoParaTodos;
        h.pagoSel = 40;
        h.total = QStringLiteral("300");
        h.lineas = QStringLiteral("200@1,100@2");
        const auto s = h.crear();
        QVERIFY(s->operacionFiscalEsParaTodos());
        // The snapshot's shares of 200 and 100 have to meet the payment's own 300. If each expense
        // were given the whole payment, this would come to 600.
        QCOMPARE(s->pagadoSeleccionado(), dec("300"));
        const QList<GastoPendiente> sel = s->gastosSeleccionados();
        QCOMPARE(sel.size(), 2);
        QCOMPARE(s->pagadoEfectivoGastoParaCuadre(sel[0]), dec("200"));
        QCOMPARE(s->pagadoEfectivoGastoParaCuadre(sel[1]), dec("100"));
        QCOMPARE(s->pagadoTotalOperacionPago(40), dec("300"));
    }
};

KORVAN_TEST_MAIN(TstNuevoComprobanteCuadre)

} // namespace tst_nuevo_comprobante_cuadre

#include "tst_nuevo_comprobante_cuadre.moc"
