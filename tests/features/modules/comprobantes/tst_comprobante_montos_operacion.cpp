/*
 * Table-driven Qt tests for the paid, justified and remaining amounts of one expense line and of a
 * grouped row, for the rules that tie a voucher to a free-group plan, and for building a row from
 * an expense. A _data slot fills a table; the slot of the same name reads one row, parses its JSON
 * with the fixture helpers, calls the domain functions and compares with the expected column. The
 * line and row tests each run against their own constant voucher list, so a changed voucher moves
 * many expected totals at once. Those amounts are compared as text, which makes rounding to cents
 * part of the check.
 */
#include "features/modules/comprobantes/domain/comprobante_montos_operacion.h"

#include "fiscal_fixtures.h"

#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_comprobante_montos_operacion {

using namespace fiscal_fixtures;
using Modo = ComprobanteFiscalFlowMode;

namespace {

// Joins the three amounts into one text such as "100.00 44.00 56.00", so one comparison covers
// them together and a failure prints the whole trio. The last figure is computed by porRendir(),
// so its one-cent tolerance also shapes the expected text of the line and row tests.
QString montos(const MontosFiscalesOperacion &m)
{
    return m.pagado.toString() + QLatin1Char(' ') + m.rendido.toString() + QLatin1Char(' ') + m.porRendir().toString();
}

// Empty text means that no amount is given, which is not the same as an amount of zero.
std::optional<Decimal> montoOpt(const QString &t)
{
    return t.isEmpty() ? std::nullopt : Decimal::fromString(t);
}

// Vouchers of expense 5 / application 77 / payment 12 (line tests); 8 first
// appears for another expense, so its later linked copy does not count.
const QByteArray kDeLinea =
    R"([{"id_comprobante":8,"id_gasto":9,"id_pago":12,"total_fiscal_sire":1000},)"
    R"({"id_comprobante":1,"id_aplicacion":77,"id_gasto":5,"id_pago":12,"total_fiscal_sire":30},)"
    R"({"id_comprobante":"1","id_aplicacion":77,"id_gasto":5,"id_pago":12,"total_fiscal_sire":30},)"
    R"({"id_comprobante":2,"id_aplicacion":77,"ids_gasto":[5,6],"id_pago":12,"total_fiscal_sire":50},)"
    R"({"id_comprobante":3,"estado":"borrador","serie":"F001","numero":"8","id_gasto":5,"id_pago":12,"total_fiscal_sire":12},)"
    R"({"id_gasto":5,"id_pago":12,"total_fiscal_sire":1},{"id_gasto":5,"id_pago":12,"total_fiscal_sire":1},)"
    R"({"id_comprobante":5,"id_gasto":5,"id_pago":13,"total_fiscal_sire":100},)"
    R"({"id_comprobante":8,"id_gasto":5,"id_pago":12,"total_fiscal_sire":1000}])";

// Vouchers of payment 12 (fiscal-row tests): 1 names the plan {3,5,8}
// (listed twice), 2 is a supported draft of {3,5}, 3 names expense 3, 4 is
// a sale, 5 a draft without support, 6 the application 77 of expenses 5
// and 6.
const QByteArray kDeFila =
    R"([{"id_comprobante":1,"id_pago":12,"ids_gasto":[3,5,8],"total_fiscal_sire":45},)"
    R"({"id_comprobante":1,"id_pago":12,"ids_gasto":[3,5,8],"total_fiscal_sire":45},)"
    R"({"id_comprobante":2,"estado":"borrador","serie":"F1","numero":"9","id_pago":12,"ids_gasto":[3,5],"total_fiscal_sire":20},)"
    R"({"id_comprobante":3,"sentido":" Compra ","id_pago":12,"id_gasto":3,"total_fiscal_sire":30},)"
    R"({"id_comprobante":4,"sentido":"venta","id_pago":12,"ids_gasto":[3,5,8],"total_fiscal_sire":99},)"
    R"({"id_comprobante":5,"estado":"borrador","id_pago":12,"ids_gasto":[3,5,8],"total_fiscal_sire":7},)"
    R"({"id_comprobante":6,"id_aplicacion":77,"ids_gasto":[5,6],"id_pago":12,"total_fiscal_sire":50}])";

} // namespace

// Qt Test runs each private slot as a test and calls the slot with the _data suffix first to get
// its rows, so a pair must keep matching names. Because a class with Q_OBJECT is defined in this
// .cpp, the generated .moc has to be included after it.
class TstComprobanteMontosOperacion : public QObject
{
    Q_OBJECT
private slots:
    void porRendir_data();
    void porRendir();
    void montosDeLinea_data();
    void montosDeLinea();
    void montosDeFila_data();
    void montosDeFila();
    void pruebasDePlan_data();
    void pruebasDePlan();
    void mejorDelPlan_data();
    void mejorDelPlan();
    void filaDesdeGasto_data();
    void filaDesdeGasto();
};

void TstComprobanteMontosOperacion::porRendir_data()
{
    QTest::addColumn<QString>("pagado");
    QTest::addColumn<QString>("rendido");
    QTest::addColumn<QString>("porRendir");
    QTest::newRow("one cent is nothing") << "100.00" << "99.99" << "0.00";
    QTest::newRow("two cents") << "100.00" << "99.98" << "0.02";
    QTest::newRow("justified above paid") << "100.00" << "100.50" << "0.00";
    QTest::newRow("one cent over") << "100.00" << "100.01" << "0.00";
    QTest::newRow("cents after rounding: 100.005 is 100.01") << "100.005" << "100.00" << "0.00";
    QTest::newRow("100.015 is 100.02") << "100.015" << "100.00" << "0.02";
    QTest::newRow("0.0149 and 0.005 are one cent apart") << "0.0149" << "0.005" << "0.00";
    QTest::newRow("nothing justified") << "50" << "0" << "50.00";
    QTest::newRow("no upper bound") << "123456.78" << "0.01" << "123456.77";
}

void TstComprobanteMontosOperacion::porRendir()
{
    QFETCH(QString, pagado);
    QFETCH(QString, rendido);
    // Brace initialisation goes by position, paid first and justified second; swapping them would
    // turn most remainders into 0.00. The texts must parse, since the results are dereferenced
    // without a check.
    const MontosFiscalesOperacion m{*Decimal::fromString(pagado), *Decimal::fromString(rendido)};
    QTEST(m.porRendir().toString(), "porRendir");
}

// The paid amount is expected from the first source that tells something: an override, the amounts
// on the line, then a snapshot inside a payment. An amount of 0.01 counts as telling nothing. The
// justified amount is independent of that choice and depends on the expense, the application, the
// payment and the voucher left out.
void TstComprobanteMontosOperacion::montosDeLinea_data()
{
    QTest::addColumn<QByteArray>("gasto");
    QTest::addColumn<std::optional<qint64>>("idPago");
    QTest::addColumn<std::optional<qint64>>("excluir");
    QTest::addColumn<QString>("override");
    QTest::addColumn<QByteArray>("pagos");
    QTest::addColumn<QString>("montos");
    using P = std::optional<qint64>;

    // Carries both an application and a payment, so a voucher can be linked in two ways: by
    // application 77, or by expense 5 together with the payment.
    const QByteArray linea = R"({"id_gasto":5,"id_aplicacion":77,"id_pago_referencia_comprobantes":12,"monto_aplicado_en_pago":100})";
    // Has no amount, so the paid figure has to come from the payments. Its draft payment id still
    // narrows the vouchers to payment 12, which is why these rows justify 44.00 and not the 144.00
    // of a line without payment.
    const QByteArray sinPago = R"({"id_gasto":5,"id_aplicacion":77,"id_pago_borrador":12})";
    const QByteArray paraTodos =
        R"([{"id_pago":12,"meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":5,"monto_aplicado":40.004}]}}])";
    // Two payments share id 12. The first snapshot holds 0 for expense 5 and so tells nothing,
    // which forces the search on to the second, where 25.555 rounds to 25.56.
    const QByteArray porGasto =
        R"([{"id_pago":12,"meta_json":{"comprobante_modo":"por_gasto","comprobante_aplicaciones_snapshot":[{"id_gasto":5,"monto_aplicado":0}]}},)"
        R"({"id_pago":12,"meta_json":{"comprobante_modo":"por_gasto","comprobante_aplicaciones_snapshot":[{"id_gasto":5,"monto_aplicado":25.555}]}}])";
    // Linked: 1 once (30), 2 names two expenses and attributes nothing (0),
    // 3 through expense and payment (12), the two vouchers without id (1 + 1).
    QTest::newRow("each voucher once; a two-expense voucher attributing nothing adds nothing")
        << linea << P() << P() << QString() << QByteArray() << "100.00 44.00 56.00";
    // Leaving out voucher 3 removes its 12 from the 44 and nothing else.
    QTest::newRow("the edited draft left out") << linea << P() << P(3) << QString() << QByteArray() << "100.00 32.00 68.00";
    // Payment 13 keeps voucher 1 through application 77 (30) and adds voucher 5 (100), giving 130.
    // Voucher 3 and the two without id are tied to payment 12 and drop out. The argument wins over
    // the payment 12 named on the line.
    QTest::newRow("another payment") << linea << P(13) << P() << QString() << QByteArray() << "100.00 130.00 0.00";
    // Both the override and the applied amount are 0.01 here, so each is passed over and the
    // line's own paid amount of 50 is used.
    QTest::newRow("applied 0.01 and paid 50 pays 50")
        << QByteArray(R"({"id_gasto":5,"id_aplicacion":77,"monto_aplicado_en_pago":0.01,"pagado":50})") << P(12) << P() << "0.01"
        << QByteArray() << "50.00 44.00 6.00";
    // The override wins over the 100 on the line. It rounds from 70.005 to 70.01, and 70.01 -
    // 44.00 leaves 26.01.
    QTest::newRow("an override above 0.01") << linea << P() << P() << "70.005" << QByteArray() << "70.01 44.00 26.01";
    QTest::newRow("nothing on the line: the para-todos snapshot, the draft as payment")
        << sinPago << P() << P() << QString() << paraTodos << "40.00 44.00 0.00";
    // Without a payment to filter by, vouchers of expense 5 count whatever their payment: 30 + 0 +
    // 12 + 1 + 1 + 100 = 144. Voucher 8 still stays out, because its first appearance belongs to
    // expense 9.
    QTest::newRow("nothing on the line and no payment: the one para-todos payment that tells")
        << QByteArray(R"({"id_gasto":5,"id_aplicacion":77})") << P() << P() << QString() << paraTodos << "40.00 144.00 0.00";
    QTest::newRow("nothing on the line: the payment's snapshot, payments of that id in order")
        << sinPago << P() << P() << QString() << porGasto << "25.56 44.00 0.00";
    // An unknown paid amount becomes zero, yet the vouchers are still added up; the remainder is
    // then 0.00 and not -44.00.
    QTest::newRow("nothing on the line and no payments") << sinPago << P() << P() << QString() << QByteArray() << "0.00 44.00 0.00";
}

void TstComprobanteMontosOperacion::montosDeLinea()
{
    QFETCH(QByteArray, gasto);
    QFETCH(std::optional<qint64>, idPago);
    QFETCH(std::optional<qint64>, excluir);
    QFETCH(QString, override);
    QFETCH(QByteArray, pagos);
    OpcionesMontosLinea o;
    o.excluirIdComprobante = excluir;
    o.pagadoOverride = montoOpt(override);
    // An empty column leaves the option at its default, so the rows without payments exercise the
    // call as made by a caller that never sets it.
    if (!pagos.isEmpty())
        o.pagos = fiscal_fixtures::pagos(pagos);
    // QFETCH declares locals named after the columns, and these hide the fixture helpers gasto and
    // pagos. The namespace has to be spelled out wherever a local has the same name.
    QTEST(montos(montosFiscalesLineaScoped(objetos(kDeLinea), idPago, fiscal_fixtures::gasto(gasto), o)), "montos");
}

// Each mode finds the paid amount and the vouchers in its own way, so the rows are grouped by
// mode. Qt Test checks the type of each value against its column, which is why ids are wrapped in
// qint64(...) or P(...) and JSON in QByteArray: a bare 5 would be an int and be refused.
void TstComprobanteMontosOperacion::montosDeFila_data()
{
    QTest::addColumn<int>("modo");
    QTest::addColumn<std::optional<qint64>>("idPago");
    QTest::addColumn<qint64>("idGasto");
    QTest::addColumn<QString>("idsGasto");
    QTest::addColumn<std::optional<qint64>>("idAplicacion");
    QTest::addColumn<std::optional<qint64>>("grupo");
    QTest::addColumn<QByteArray>("gastos");
    QTest::addColumn<QByteArray>("pagos");
    QTest::addColumn<std::optional<qint64>>("excluir");
    QTest::addColumn<QString>("montos");
    using P = std::optional<qint64>;
    const int libre = int(Modo::agrupacionLibre);
    const int todos = int(Modo::paraTodos);

    const QByteArray nada = "[]";
    // One snapshot serves two readings. For the plan 3,5,8 the first entry of each expense counts:
    // 10 + 20.50 + 5.254 = 35.754, shown as 35.75; the second entry of 5 and the one of expense 4
    // are ignored. The amount "20,50" is text with a decimal comma and must be read as 20.50.
    const QByteArray snapshot =
        R"([{"id_pago":12,"monto":60,"meta_json":{"comprobante_aplicaciones_snapshot":[{"id_gasto":3,"monto_aplicado":10},)"
        R"({"id_gasto":5,"monto_aplicado":"20,50"},{"id_gasto":5,"monto_aplicado":99},{"id_gasto":8,"monto_aplicado":5.254},{"id_gasto":4,"monto_aplicado":7}]}}])";
    // The group markers sit only on the row of expense 5, but they name the whole plan and carry
    // the amount of the group.
    const QByteArray grupoEnG =
        R"([{"id_gasto":5,"id_pago_referencia_comprobantes":12,"monto_aplicado_en_pago":35.75,)"
        R"("meta_json":{"comprobante_grupo_pago":12,"comprobante_grupo":1,"comprobante_grupo_ids_gasto":[3,5,8]}}])";

    // Free group: only the exact voucher 1, once.
    QTest::newRow("group row found in the rows") << libre << P(12) << qint64(5) << "3,5,8" << P() << P(1) << grupoEnG << nada << P()
                                                 << "35.75 45.00 0.00";
    // The row is asked for expense 8, which has no entry in the expenses. The amount is still
    // found, because expense 5 of the same plan carries the group markers.
    QTest::newRow("group row through another expense of the plan")
        << libre << P(12) << qint64(8) << "3,5,8" << P() << P(1) << grupoEnG << nada << P() << "35.75 45.00 0.00";
    QTest::newRow("group from the snapshot, first entry of each expense")
        << libre << P(12) << qint64(5) << "3,5,8" << P() << P(1) << nada << snapshot << P() << "35.75 45.00 0.00";
    // The only snapshot entry is 0, so the payment's 60 is taken instead, and 60 - 45 leaves
    // 15.00.
    QTest::newRow("group without snapshot amounts: the payment's amount")
        << libre << P(12) << qint64(5) << "3,5,8" << P() << P(1) << nada
        << QByteArray(R"([{"id_pago":12,"monto":60,"meta_json":{"comprobante_aplicaciones_snapshot":[{"id_gasto":3,"monto_aplicado":0}]}}])")
        << P() << "60.00 45.00 15.00";
    // The first payment gives nothing from its snapshot or its own amount, so the next one with id
    // 12 supplies 4.50.
    QTest::newRow("group: nothing in the first payment of that id, the next one")
        << libre << P(12) << qint64(5) << "3,5,8" << P() << P(1) << nada
        << QByteArray(R"([{"id_pago":12,"monto":0,"meta_json":{"comprobante_aplicaciones_snapshot":[{"id_gasto":3,"monto_aplicado":0}]}},)"
                      R"({"id_pago":12,"meta_json":{"comprobante_aplicaciones_snapshot":[{"id_gasto":8,"monto_aplicado":4.5}]}}])")
        << P() << "4.50 45.00 0.00";
    // Unlike the case with a snapshot of zeros, a payment with no snapshot at all does not lend
    // its amount of 60 to the group. Leaving out voucher 1, the only exact one, brings the
    // justified amount to zero as well.
    QTest::newRow("group, payment without snapshot") << libre << P(12) << qint64(5) << "3,5,8" << P() << P(1) << nada
                                                     << QByteArray(R"([{"id_pago":12,"monto":60}])") << P(1) << "0.00 0.00 0.00";
    // Para todos: 1 (45), the draft 2 (20), 3 (30) and 6 (50).
    QTest::newRow("para todos: the payment's amount") << todos << P(12) << qint64(5) << "5" << P() << P() << nada
                                                      << QByteArray(R"([{"id_pago":12,"monto":150.005}])") << P() << "150.01 145.00 5.01";
    // Expenses 3 and 4 share application 5 and give 10 once, and the draft-payment row adds 2.5,
    // so 12.50 is paid. The first row of expense 9 does not require a voucher and the second
    // belongs to payment 13, so neither counts. Without voucher 6, 145 - 50 = 95 is justified.
    QTest::newRow("para todos, amount 0: rows sharing application 5 count once")
        << todos << P(12) << qint64(5) << "5" << P() << P()
        << QByteArray(R"([{"id_gasto":3,"id_aplicacion":5,"id_pago_referencia_comprobantes":12,"requiere_comprobante":true,"pagado":10},)"
                      R"({"id_gasto":4,"id_aplicacion":5,"id_pago_referencia_comprobantes":12,"requiere_comprobante":true,"pagado":10},)"
                      R"({"id_gasto":4,"id_pago_borrador":12,"requiere_comprobante":true,"monto_aplicado_en_pago":2.5},)"
                      R"({"id_gasto":9,"id_pago_borrador":12,"pagado":100},{"id_gasto":9,"id_pago_borrador":13,"requiere_comprobante":true,"pagado":100}])")
        << QByteArray(R"([{"id_pago":12,"monto":0}])") << P(6) << "12.50 95.00 0.00";
    // Here the repeated entry of 5 and the entry of 4 do count: 10 + 20.50 + 99 + 5.254 + 7 =
    // 141.754, shown as 141.75. The copy is needed because replace() edits the array in place.
    QTest::newRow("para todos, no rows: every snapshot entry of the payment")
        << todos << P(12) << qint64(5) << "5" << P() << P() << nada << QByteArray(snapshot).replace("\"monto\":60", "\"monto\":0") << P()
        << "141.75 145.00 0.00";
    // A snapshot total of 0.01 is treated as nothing, so the second payment is read: 2 + 1.5 =
    // 3.50.
    QTest::newRow("para todos: nothing in the first payment's snapshot, the next one")
        << todos << P(12) << qint64(5) << "5" << P() << P() << nada
        << QByteArray(R"([{"id_pago":12,"meta_json":{"comprobante_aplicaciones_snapshot":[{"id_gasto":3,"monto_aplicado":0.01}]}},)"
                      R"({"id_pago":12,"meta_json":{"comprobante_aplicaciones_snapshot":[{"id_gasto":3,"monto_aplicado":2},{"id_gasto":4,"monto_aplicado":"1,5"}]}}])")
        << P() << "3.50 145.00 0.00";
    QTest::newRow("para todos, payment not listed, no rows") << todos << P(12) << qint64(5) << "5" << P() << P() << nada << nada << P()
                                                             << "0.00 145.00 0.00";
    // This mode has only the payment to go by. Without one, both figures are zero, even though a
    // payment of 150 and matching vouchers exist.
    QTest::newRow("para todos without payment") << todos << P() << qint64(5) << "5" << P() << P() << nada
                                                << QByteArray(R"([{"id_pago":12,"monto":150}])") << P() << "0.00 0.00 0.00";
    // Per expense, application 77: 1 and 2 through the expense (their declared
    // totals), 6 through the application though it names two expenses.
    QTest::newRow("per expense: a linked voucher attributing nothing adds its declared total")
        << int(Modo::porGasto) << P(12) << qint64(5) << "5" << P(77) << P()
        << QByteArray(R"([{"id_gasto":5,"id_aplicacion":77,"monto_aplicado_en_pago":120},{"id_gasto":5,"id_aplicacion":78,"pagado":1}])")
        << nada << P() << "120.00 115.00 5.00";
    // 45 + 20 remain once voucher 6 is left out, and 120 - 65 leaves 55.00.
    QTest::newRow("per expense, the edited voucher left out")
        << int(Modo::porGasto) << P(12) << qint64(5) << "5" << P(77) << P()
        << QByteArray(R"([{"id_gasto":5,"id_aplicacion":77,"monto_aplicado_en_pago":120}])") << nada << P(6) << "120.00 65.00 55.00";
    // The paid 9 is not used, because the row asks for application 79 and the expense row does not
    // carry it. Vouchers 1, 2 and 6 name expense 5 and still give 45 + 20 + 50 = 115.
    QTest::newRow("unknown mode, no payment, no row for the application: linked through the expense alone")
        << int(Modo::desconocido) << P() << qint64(5) << "5" << P(79) << P()
                                                             << QByteArray(R"([{"id_gasto":5,"pagado":9}])") << nada << P()
                                                             << "0.00 115.00 0.00";
}

void TstComprobanteMontosOperacion::montosDeFila()
{
    QFETCH(int, modo);
    QFETCH(std::optional<qint64>, idPago);
    QFETCH(qint64, idGasto);
    QFETCH(QString, idsGasto);
    QFETCH(std::optional<qint64>, idAplicacion);
    QFETCH(std::optional<qint64>, grupo);
    QFETCH(QByteArray, gastos);
    QFETCH(QByteArray, pagos);
    QFETCH(std::optional<qint64>, excluir);
    QList<qint64> ids;
    // An empty text would split into one empty part and become id 0, so rows of this table have to
    // name at least one expense.
    for (const QString &p : idsGasto.split(QLatin1Char(',')))
        ids.append(p.toLongLong());
    const FilaRendicionFiscal fila(Modo(modo), idGasto, ids, idPago, idAplicacion, grupo);
    QTEST(montos(montosFiscalesParaFila(objetos(kDeFila), fila, fiscal_fixtures::gastos(gastos), fiscal_fixtures::pagos(pagos),
                                        excluir)),
          "montos");
}

// A voucher is exact when its payment matches and its expenses equal the plan in any order. It is
// partial when it is a draft and names only part of the plan. Visibility is a separate question: a
// partial draft needs support such as series and number, and a sale stays hidden even when exact.
void TstComprobanteMontosOperacion::pruebasDePlan_data()
{
    QTest::addColumn<QByteArray>("comprobante");
    QTest::addColumn<qint64>("idPago");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<bool>("exacto");
    QTest::addColumn<bool>("parcial");
    QTest::addColumn<bool>("visible");

    const QString plan = QStringLiteral("3,5,8");
    QTest::newRow("exact") << QByteArray(R"({"id_comprobante":1,"id_pago":12,"ids_gasto":[8,3,5]})") << qint64(12) << plan << true
                           << false << true;
    // The expenses are gathered from two places: id_gasto gives 3, and the snapshot, stored as
    // JSON inside a string, gives 5 and 8. Together they make the exact plan. The payment id
    // arrives as text and must still match 12.
    QTest::newRow("exact through id_gasto and the snapshot")
        << QByteArray(R"({"id_comprobante":1,"id_pago":"12","id_gasto":3,"gastos_rendicion_snapshot":"[{\"id_gasto\":5},{\"id_gasto\":8}]"})")
        << qint64(12) << plan << true << false << true;
    QTest::newRow("a draft of {3,5} with support") << QByteArray(R"({"id_comprobante":2,"estado":" Borrador","serie":"F1","numero":"2","id_pago":12,"ids_gasto":[3,5]})")
                                                   << qint64(12) << plan << false << true << true;
    QTest::newRow("a draft of {3,5} without support")
        << QByteArray(R"({"id_comprobante":2,"estado":"borrador","id_pago":12,"ids_gasto":[3,5]})") << qint64(12) << plan << false
        << true << false;
    QTest::newRow("a confirmed {3,5}") << QByteArray(R"({"id_comprobante":3,"id_pago":12,"ids_gasto":[3,5]})") << qint64(12) << plan
                                       << false << false << false;
    QTest::newRow("a draft of {3,9}") << QByteArray(R"({"id_comprobante":4,"estado":"borrador","serie":"F","numero":"1","id_pago":12,"ids_gasto":[3,9]})")
                                      << qint64(12) << plan << false << false << false;
    // Exact and partial exclude each other, so a draft that covers the whole plan is reported as
    // exact only.
    QTest::newRow("a draft of the whole plan is exact")
        << QByteArray(R"({"id_comprobante":5,"estado":"borrador","serie":"F","numero":"1","id_pago":12,"ids_gasto":[3,5,8]})")
        << qint64(12) << plan << true << false << true;
    QTest::newRow("another payment") << QByteArray(R"({"id_comprobante":1,"id_pago":13,"ids_gasto":[3,5,8]})") << qint64(12) << plan
                                     << false << false << false;
    QTest::newRow("a sale never shows") << QByteArray(R"({"id_comprobante":1,"sentido":"venta","id_pago":12,"ids_gasto":[3,5,8]})")
                                        << qint64(12) << plan << true << false << false;
    // Both sides hold payment 0 and the same expenses, yet nothing matches: 0 does not count as a
    // payment.
    QTest::newRow("payment 0") << QByteArray(R"({"id_comprobante":1,"id_pago":0,"ids_gasto":[3,5,8]})") << qint64(0) << plan << false
                               << false << false;
    // Two empty sets would be equal, so this row guards against taking a voucher without expenses
    // as exact for an empty plan.
    QTest::newRow("empty plan") << QByteArray(R"({"id_comprobante":1,"id_pago":12})") << qint64(12) << QString() << false << false
                                << false;
}

void TstComprobanteMontosOperacion::pruebasDePlan()
{
    QFETCH(QByteArray, comprobante);
    QFETCH(qint64, idPago);
    QFETCH(QString, plan);
    QFETCH(bool, exacto);
    QFETCH(bool, parcial);
    QSet<qint64> s;
    QList<qint64> ids;
    // Skipping empty parts keeps the empty plan truly empty; otherwise it would hold the id 0.
    for (const QString &p : plan.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        s.insert(p.toLongLong());
        ids.append(p.toLongLong());
    }
    const QJsonObject c = objeto(comprobante);
    QCOMPARE(cpeLigaPlanAgrupacionLibreExacto(c, idPago, s), exacto);
    QCOMPARE(cpeEsBorradorParcialDePlanAgrupacionLibre(c, idPago, s), parcial);
    // Assignable is exactly the union of the two earlier predicates, so it has no column of its
    // own.
    QCOMPARE(cpeAsignableAPlanAgrupacionLibre(c, idPago, s), exacto || parcial);
    // value(0) returns 0 for an empty list, where first() or at(0) would assert on the empty-plan
    // row.
    const FilaRendicionFiscal fila(Modo::agrupacionLibre, ids.value(0), ids, idPago, std::nullopt, 1);
    QTEST(cpeVisibleEnFilaAgrupacionLibre(c, fila), "visible");
}

// Being exact outranks the rank: a partial draft is considered only when no exact voucher exists.
// Within the same kind the lowest rank wins, and list order settles a tie, so voucher 2 is picked
// before voucher 3. The voucher of payment 13 has rank -1, which would win if the payment were not
// checked first.
void TstComprobanteMontosOperacion::mejorDelPlan_data()
{
    QTest::addColumn<QByteArray>("comprobantes");
    QTest::addColumn<std::optional<qint64>>("elegido");
    using P = std::optional<qint64>;
    const QByteArray exacto3 = R"({"id_comprobante":1,"rango":3,"id_pago":12,"ids_gasto":[3,5]})";
    const QByteArray exacto1 = R"({"id_comprobante":2,"rango":1,"id_pago":12,"ids_gasto":[5,3]})";
    const QByteArray exacto1b = R"({"id_comprobante":3,"rango":1,"id_pago":12,"ids_gasto":[3,5]})";
    const QByteArray parcial0 = R"({"id_comprobante":4,"rango":0,"estado":"borrador","id_pago":12,"ids_gasto":[3]})";
    const QByteArray parcial2 = R"({"id_comprobante":5,"rango":2,"estado":"borrador","id_pago":12,"ids_gasto":[5]})";
    const QByteArray ajeno = R"({"id_comprobante":6,"rango":-1,"id_pago":13,"ids_gasto":[3,5]})";
    QTest::newRow("an exact voucher over a better-ranked draft")
        << QByteArray("[" + parcial0 + "," + exacto3 + "," + ajeno + "]") << P(1);
    QTest::newRow("lowest rank, the first on a tie")
        << QByteArray("[" + exacto3 + "," + exacto1 + "," + exacto1b + "]") << P(2);
    QTest::newRow("no exact: the best partial draft") << QByteArray("[" + parcial2 + "," + parcial0 + "," + ajeno + "]") << P(4);
    QTest::newRow("none") << QByteArray("[" + ajeno + "]") << P();
}

void TstComprobanteMontosOperacion::mejorDelPlan()
{
    QFETCH(QByteArray, comprobantes);
    // The caller supplies the ranking as a function. Here it reads a test-only field, so the rows
    // can set the order directly.
    const std::optional<QJsonObject> c = mejorCpeAsignablePlanAgrupacionLibre(
        objetos(comprobantes), 12, {3, 5}, [](const QJsonObject &o) { return o.value(QStringLiteral("rango")).toInt(); });
    QTEST(c ? std::optional<qint64>(c->value(QStringLiteral("id_comprobante")).toInteger()) : std::nullopt, "elegido");
}

// The grouping key shows what a row is gathered by: the payment, the application, the group, or
// the expense when nothing wider applies. The mode comes from the expense first and from its
// payment only if the expense has no mode field at all.
void TstComprobanteMontosOperacion::filaDesdeGasto_data()
{
    QTest::addColumn<QByteArray>("gasto");
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("clave");
    QTest::newRow("a blank mode stays blank: unknown though the payment is para todos")
        << QByteArray(R"({"id_gasto":5,"id_pago_referencia_comprobantes":12,"pago_comprobante_modo":"  "})") << int(Modo::desconocido)
        << "gasto:5:pago:12";
    QTest::newRow("no mode: the payment's") << QByteArray(R"({"id_gasto":5,"id_pago_borrador":12})") << int(Modo::paraTodos)
                                            << "pago:12";
    QTest::newRow("no mode: the first payment of that id")
        << QByteArray(R"({"id_gasto":5,"id_pago_referencia_comprobantes":14,"id_aplicacion":3})") << int(Modo::porGasto) << "ap:3";
    // The expense's own mode wins over payment 12, which is para_todos. Letter case is ignored,
    // and cada_gasto is read as the per-expense mode.
    QTest::newRow("own mode cada_gasto") << QByteArray(R"({"id_gasto":5,"id_pago_referencia_comprobantes":12,"pago_comprobante_modo":"Cada_Gasto","id_aplicacion":7})")
                                         << int(Modo::porGasto) << "ap:7";
    QTest::newRow("no payment") << QByteArray(R"({"id_gasto":5})") << int(Modo::desconocido) << "g:5";
    // Group markers decide the mode even though payment 12 says para_todos. The key uses the
    // payment in the marker, 30, and not the reference 12; the group number is accepted as text.
    QTest::newRow("group markers") << QByteArray(R"({"id_gasto":5,"id_pago_referencia_comprobantes":12,)"
                                                 R"("meta_json":{"comprobante_grupo_pago":30,"comprobante_grupo":"2","comprobante_grupo_ids_gasto":[5,5,1]}})")
                                   << int(Modo::agrupacionLibre) << "gr:30:2";
}

void TstComprobanteMontosOperacion::filaDesdeGasto()
{
    QFETCH(QByteArray, gasto);
    // Payment 14 is listed twice with different modes, so a result of per expense shows that the
    // first entry was taken. Its mode also has a leading blank and capitals, which must not
    // matter.
    const QList<Pago> lista = pagos(
        R"([{"id_pago":12,"meta_json":{"comprobante_modo":"para_todos"}},{"id_pago":14,"meta_json":{"comprobante_modo":" POR_GASTO"}},)"
        R"({"id_pago":14,"meta_json":{"comprobante_modo":"para_todos"}}])");
    const FilaRendicionFiscal f = filaRendicionDesdeGasto(fiscal_fixtures::gasto(gasto), lista);
    QTEST(int(f.modo()), "modo");
    QTEST(f.groupingKey(), "clave");
}

KORVAN_TEST_MAIN(TstComprobanteMontosOperacion)

} // namespace tst_comprobante_montos_operacion

#include "tst_comprobante_montos_operacion.moc"
