/*
 * Tests how an expense, its payments and their application lines resolve to a voucher mode, a
 * reference payment and the rows that need a voucher. Each slot reads its inputs from the table of
 * its _data partner, calls the domain functions and compares the result, in several cases folded
 * into one line of text. The tables up to expandirCasos hold handwritten cases; the last one holds
 * seeds, from which generar builds random payments and esperado works out the expected rows
 * independently. Changing a text helper such as resumen changes what the tables and esperado must
 * spell out.
 */
#include "features/modules/comprobantes/domain/comprobante_fiscal_context.h"
#include "features/modules/comprobantes/domain/fila_rendicion_fiscal.h"

#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"
#include "fiscal_fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_comprobante_fiscal_context {

namespace {

// Input that is not an array gives no items and an element that is not an object gives an empty
// one, so a malformed table row shows up as a wrong result and not as a parse error.
QList<QJsonObject> itemsOf(const QByteArray &array)
{
    QList<QJsonObject> items;
    for (const QJsonValue &v : QJsonDocument::fromJson(array).array())
        items.append(v.toObject());
    return items;
}

// Expenses 1 (concept 31), 2 (no concept) and 3 (concept 33).
QList<GastoPendiente> gastos()
{
    GastoPendiente a;
    a.idGasto = 1;
    a.idEconomico = 31;
    GastoPendiente b;
    b.idGasto = 2;
    GastoPendiente c;
    c.idGasto = 3;
    c.idEconomico = 33;
    return {a, b, c};
}

// The ordered array keeps the keys as toJson wrote them, so the comparison is byte for byte and
// also fixes the key order: id_gasto, id_economico, monto_aplicado.
QByteArray snapshotText(const QList<ComprobanteAplicacionSnapshot> &snapshot)
{
    OrderedJsonArray out;
    for (const ComprobanteAplicacionSnapshot &s : snapshot)
        out.append(s.toJson());
    return out.toJson();
}

} // namespace

// The slots share no members; each row builds its own records, so a single slot or row can be run
// alone.
class TstComprobanteFiscalContext : public QObject
{
    Q_OBJECT
private slots:
    void modeFromRaw_data();
    void modeFromRaw();
    void snapshot_data();
    void snapshot();
    void metaRegistrarPago_data();
    void metaRegistrarPago();
    void lineaDeGasto_data();
    void lineaDeGasto();
    void filaDeLinea_data();
    void filaDeLinea();
    void normalizarDesdeFuentes_data();
    void normalizarDesdeFuentes();
    void modoYContexto_data();
    void modoYContexto();
    void expandirCasos_data();
    void expandirCasos();
    void expandirConjuntosGenerados_data();
    void expandirConjuntosGenerados();
};

void TstComprobanteFiscalContext::modeFromRaw_data()
{
    QTest::addColumn<std::optional<QString>>("raw");
    // QTEST needs the column and the tested value to have the same type, so the mode is cast to
    // int both here and in modeFromRaw.
    QTest::addColumn<int>("mode");
    using T = std::optional<QString>;
    // Surrounding blanks, a trailing newline and capitals are ignored, but the word itself must
    // match: "por gasto" with a space is desconocido, just like empty and absent text.
    QTest::newRow("por_gasto") << T(" Por_Gasto ") << int(ComprobanteFiscalFlowMode::porGasto);
    QTest::newRow("cada_gasto") << T("cada_gasto") << int(ComprobanteFiscalFlowMode::porGasto);
    QTest::newRow("para_todos") << T("PARA_TODOS") << int(ComprobanteFiscalFlowMode::paraTodos);
    QTest::newRow("agrupacion_libre") << T("agrupacion_libre\n") << int(ComprobanteFiscalFlowMode::agrupacionLibre);
    QTest::newRow("other") << T("por gasto") << int(ComprobanteFiscalFlowMode::desconocido);
    QTest::newRow("empty") << T("") << int(ComprobanteFiscalFlowMode::desconocido);
    QTest::newRow("none") << T() << int(ComprobanteFiscalFlowMode::desconocido);
}

void TstComprobanteFiscalContext::modeFromRaw()
{
    QFETCH(std::optional<QString>, raw);
    QTEST(int(comprobanteFiscalFlowModeFromRaw(raw)), "mode");
}

void TstComprobanteFiscalContext::snapshot_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QByteArray>("snapshot");

    // The output follows the items (3, 1, 2), not the order of gastos(). The id "1" and the amount
    // "12,5" are accepted as text and come out as the numbers 1 and 12.5. Expense 2 has no
    // concept, yet its id_economico key stays, as null.
    QTest::newRow("in the items' order, with the concept of each expense")
        << QByteArray(R"([{"id_gasto":3,"monto_aplicado":40.25,"requiere_comprobante":true},{"id_gasto":"1","monto_aplicado":"12,5"},
                         {"id_gasto":2,"monto_aplicado":"7.10"}])")
        << QByteArray(R"([{"id_gasto":3,"id_economico":33,"monto_aplicado":40.25},{"id_gasto":1,"id_economico":31,"monto_aplicado":12.5},)"
                      R"({"id_gasto":2,"id_economico":null,"monto_aplicado":7.1}])");
    // One bad field drops the whole item. Expense 9 is not in gastos(); 0, "x" and 1.5 are not
    // usable ids; 0, -3, "abc" and a missing amount are not positive amounts. "1.234,50" is
    // dropped too: a decimal comma is understood, but not together with a thousands point.
    QTest::newRow("left out: no expense of the payment, no positive id, no positive amount")
        << QByteArray(R"([{"id_gasto":9,"monto_aplicado":5},{"id_gasto":0,"monto_aplicado":5},{"id_gasto":"x","monto_aplicado":5},)"
                      R"({"id_gasto":1.5,"monto_aplicado":5},{"id_gasto":1,"monto_aplicado":0},{"id_gasto":1,"monto_aplicado":-3},)"
                      R"({"id_gasto":1,"monto_aplicado":"abc"},{"id_gasto":1},{"id_gasto":1,"monto_aplicado":"1.234,50"}])")
        << QByteArray("[]");
    QTest::newRow("no items") << QByteArray("[]") << QByteArray("[]");
}

void TstComprobanteFiscalContext::snapshot()
{
    QFETCH(QByteArray, items);
    QTEST(snapshotText(snapshotComprobanteAplicacionesDesdeItems(gastos(), itemsOf(items))), "snapshot");
}

void TstComprobanteFiscalContext::metaRegistrarPago_data()
{
    QTest::addColumn<bool>("porGasto");
    QTest::addColumn<bool>("conGrupos");
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<bool>("libre");
    QTest::addColumn<bool>("unSolo");
    QTest::addColumn<QByteArray>("meta");

    const QByteArray items = R"([{"id_gasto":1,"monto_aplicado":60},{"id_gasto":3,"monto_aplicado":"40,5"}])";
    const QByteArray ajenos = R"([{"id_gasto":8,"monto_aplicado":60}])";
    // This fragment has no braces of its own, because the expected texts below splice it between
    // the mode and, for free grouping, the groups.
    const QByteArray snapshot =
        R"("comprobante_aplicaciones_snapshot":[{"id_gasto":1,"id_economico":31,"monto_aplicado":60},)"
        R"({"id_gasto":3,"id_economico":33,"monto_aplicado":40.5}])";
    const QByteArray none = "null";

    // The single-expense flag is decisive: items, a grouping plan and the free-grouping flag are
    // all present, and still no meta is built.
    QTest::newRow("one expense: no meta in any mode") << false << true << items << true << true << none;
    QTest::newRow("one expense, per expense") << true << false << items << false << true << none;
    QTest::newRow("per expense") << true << false << items << false << false << QByteArray(R"({"comprobante_modo":"por_gasto"})");
    // The per-expense meta carries no snapshot, so it does not depend on the items and is built
    // even from an empty list.
    QTest::newRow("per expense, even without items") << true << false << QByteArray("[]") << false << false
                                                     << QByteArray(R"({"comprobante_modo":"por_gasto"})");
    QTest::newRow("for all") << false << false << items << false << false
                             << QByteArray(R"({"comprobante_modo":"para_todos",)" + snapshot + "}");
    // The only item names expense 8, which is not in gastos(). The snapshot would be empty, and
    // then no meta is given instead of a para_todos that covers nothing.
    QTest::newRow("for all, items outside the payment") << false << false << ajenos << false << false << none;
    // Groups are written as planned: ids keep their order [3,1], and expense 2 stays in group 2
    // although no item pays it and the snapshot leaves it out.
    QTest::newRow("free grouping")
        << false << true << items << true << false
        << QByteArray(R"({"comprobante_modo":"agrupacion_libre",)" + snapshot +
                      R"(,"comprobante_grupos":[{"grupo":1,"ids_gasto":[3,1]},{"grupo":2,"ids_gasto":[2]}]})");
    // With both flags set the result equals that of the previous row, so the free-grouping flag
    // has to be looked at before the per-expense one.
    QTest::newRow("free grouping wins over per expense")
        << true << true << items << true << false
        << QByteArray(R"({"comprobante_modo":"agrupacion_libre",)" + snapshot +
                      R"(,"comprobante_grupos":[{"grupo":1,"ids_gasto":[3,1]},{"grupo":2,"ids_gasto":[2]}]})");
    // The items alone would give a valid snapshot; it is the missing plan that leaves the payment
    // without meta. There is no fall back to para_todos.
    QTest::newRow("free grouping without a plan") << false << false << items << true << false << none;
    QTest::newRow("free grouping, items outside the payment") << false << true << ajenos << true << false << none;
}

void TstComprobanteFiscalContext::metaRegistrarPago()
{
    QFETCH(bool, porGasto);
    QFETCH(bool, conGrupos);
    QFETCH(QByteArray, items);
    QFETCH(bool, libre);
    QFETCH(bool, unSolo);
    std::optional<QList<ComprobanteGrupoAgrupacion>> grupos;
    // Without conGrupos the plan is absent, which is not the same input as a plan with no groups.
    if (conGrupos)
        grupos = QList<ComprobanteGrupoAgrupacion>{{1, {3, 1}}, {2, {2}}};
    const std::optional<OrderedJsonObject> meta =
        buildMetaJsonRegistrarPago(porGasto, gastos(), grupos, itemsOf(items), libre, unSolo);
    // An absent meta is compared as the text null, matching none in the table.
    QTEST(meta ? meta->toJson() : QByteArray("null"), "meta");
}

namespace {

using namespace fiscal_fixtures;

// Expense 4 has application 39 in payment 7 and application 40 in
// payment 8; expense 6 has a line without application id in payment 7.
const QByteArray kLineas =
    R"([{"pago":{"id_pago":7},"gastos":[{"id_gasto":4,"id_aplicacion":39,"pagado":10},{"id_gasto":6,"pagado":3}]},)"
    R"({"pago":{"id_pago":8},"gastos":[{"id_gasto":4,"id_aplicacion":40,"pagado":20},{"id_gasto":6,"id_aplicacion":41,"pagado":4}]}])";

// Writes payment:application, so "7:-" is a line of payment 7 without application id, while empty
// text means that no line was found.
QString lineaTexto(const std::optional<LineaPagoOperacion> &l)
{
    return l ? QStringLiteral("%1:%2").arg(l->pago.idPago).arg(opt(l->linea.idAplicacionPago)) : QString();
}

} // namespace

void TstComprobanteFiscalContext::lineaDeGasto_data()
{
    QTest::addColumn<QByteArray>("gasto");
    QTest::addColumn<QString>("linea");
    // Expense 4 has a line in both payments; the application id picks payment 8 although payment 7
    // comes first.
    QTest::newRow("application 40 over 39") << QByteArray(R"({"id_gasto":4,"id_aplicacion":40})") << "8:40";
    // An application id settles the search. Number 42 matches nothing, and neither the reference
    // to payment 7 nor the expense id is tried afterwards, so the expense is not tied to another
    // application's line.
    QTest::newRow("application no line has: none even with lines of the expense")
        << QByteArray(R"({"id_gasto":4,"id_aplicacion":42,"id_pago_referencia_comprobantes":7})") << "";
    QTest::newRow("draft payment 8 ignores payment 7") << QByteArray(R"({"id_gasto":6,"id_pago_borrador":8})") << "8:41";
    // Both payments have a line of expense 6. The confirmed reference 7 beats the draft 8, even
    // though the line found there has no application id.
    QTest::newRow("confirmed reference first") << QByteArray(R"({"id_gasto":6,"id_pago_referencia_comprobantes":7,"id_pago_borrador":8})")
                                               << "7:-";
    QTest::newRow("no reference: the first line") << QByteArray(R"({"id_gasto":4})") << "7:39";
    // A reference is binding as well: payment 9 is not listed, so the result is no line, not the
    // first line of expense 4.
    QTest::newRow("reference without line") << QByteArray(R"({"id_gasto":4,"id_pago_borrador":9})") << "";
    QTest::newRow("expense without lines") << QByteArray(R"({"id_gasto":5})") << "";
}

void TstComprobanteFiscalContext::lineaDeGasto()
{
    QFETCH(QByteArray, gasto);
    QTEST(lineaTexto(pagoOperacionLineaParaGasto(fiscal_fixtures::gasto(gasto), pagosConLineas(kLineas))), "linea");
}

void TstComprobanteFiscalContext::filaDeLinea_data()
{
    QTest::addColumn<QByteArray>("linea");
    QTest::addColumn<QByteArray>("pago");
    QTest::addColumn<QString>("fila");
    QTest::addColumn<QString>("voucher");

    const QByteArray sinModo = R"({"id_pago":8})";
    // An applied amount of 0 that is present counts as the amount, so the 30 in pagado is ignored.
    // Falling back whenever the amount is zero would turn this row into 30.00 paid.
    QTest::newRow("applied 0 present: paid 0")
        << QByteArray(R"({"id_gasto":4,"id_aplicacion":40,"monto_aplicado_en_pago":0,"pagado":30,"requiere_comprobante":true})")
        << sinModo
        << R"(g4 ap40 ref8 borr33 modo=por_gasto req=1 pagado=0.00 aplicado=0.00 suj=0.00 nosuj=0.00 meta={"nota":1})" << "fb|b.pdf";
    // Without an applied amount pagado supplies the 30. The voucher fields are taken one by one:
    // the file id "fl" comes from the line and the name "b.pdf" from the base expense.
    QTest::newRow("no voucher needed: all not subject, no mode")
        << QByteArray(R"({"id_gasto":4,"id_aplicacion":40,"pagado":30,"pago_voucher_file_id":"fl"})") << sinModo
        << R"(g4 ap40 ref8 borr33 modo=- req=0 pagado=30.00 aplicado=30.00 suj=0.00 nosuj=30.00 meta={"nota":1})" << "fl|b.pdf";
    // The line's reference 9 and its mode win over payment 8 and its por_gasto, and the mode is
    // stored trimmed in lower case. The missing application shows as "ap-": the base's id 1 is not
    // inherited.
    QTest::newRow("the line's own mode and reference")
        << QByteArray(R"({"id_gasto":4,"monto_aplicado_en_pago":"12,5","requiere_comprobante":true,"pago_comprobante_modo":" PARA_TODOS",)"
                      R"("id_pago_referencia_comprobantes":9,"pago_voucher_nombre":"l.pdf"})")
        << QByteArray(R"({"id_pago":8,"meta_json":{"comprobante_modo":"por_gasto"}})")
        << R"(g4 ap- ref9 borr33 modo=para_todos req=1 pagado=12.50 aplicado=12.50 suj=12.50 nosuj=0.00 meta={"nota":1})"
        << "fb|l.pdf";
    QTest::newRow("the payment's mode when the line has none")
        << QByteArray(R"({"id_gasto":4,"id_aplicacion":40,"pagado":30})")
        << QByteArray(R"({"id_pago":8,"meta_json":{"comprobante_modo":"Agrupacion_Libre "}})")
        << R"(g4 ap40 ref8 borr33 modo=agrupacion_libre req=0 pagado=30.00 aplicado=30.00 suj=0.00 nosuj=30.00 meta={"nota":1})"
        << "fb|b.pdf";
}

void TstComprobanteFiscalContext::filaDeLinea()
{
    QFETCH(QByteArray, linea);
    QFETCH(QByteArray, pago);
    // The base carries values that must not leak into the row: 999 paid, 5 in draft and
    // application 1. Its draft payment 33, description, unit and meta do have to survive.
    const GastoPendiente base = gasto(
        R"({"id_gasto":4,"id_ejecutora":2,"descripcion":"Peaje","pagado":999,"monto_en_borrador":5,"id_pago_borrador":33,)"
        R"("requiere_comprobante":true,"id_aplicacion":1,"pago_voucher_file_id":"fb","pago_voucher_nombre":"b.pdf","meta_json":{"nota":1}})");
    // The qualified name is needed because the local variable pago hides the function of the same
    // name.
    const GastoPendiente g = gastoFilaLineaAplicacionComprobantes(base, gasto(linea), fiscal_fixtures::pago(pago));
    QTEST(filaGasto(g), "fila");
    QTEST(opt(g.pagoVoucherFileId) + QLatin1Char('|') + opt(g.pagoVoucherNombre), "voucher");
    QCOMPARE(g.descripcion, base.descripcion);
    QCOMPARE(g.idEjecutora, base.idEjecutora);
    // The draft amount of 5 belongs to the whole expense, so a row that stands for one application
    // starts from zero.
    QCOMPARE(g.montoEnBorrador, Decimal());
    QCOMPARE(g.tesoreriaAplicadoTotal, std::optional<Decimal>(g.pagado));
}

void TstComprobanteFiscalContext::normalizarDesdeFuentes_data()
{
    QTest::addColumn<QByteArray>("gasto");
    QTest::addColumn<QByteArray>("todos");
    QTest::addColumn<QString>("modoRef");

    const QByteArray nada = "[]";
    // Payment 7 is per expense, which contradicts the row's para_todos. Of the two para_todos
    // payments, the snapshot of 10 lists expense 9 and that of 11 lists expense 4, so the
    // reference moves to 11.
    QTest::newRow("para todos on a per-expense payment moves to the para-todos payment listing it")
        << QByteArray(R"({"id_gasto":4,"id_pago_referencia_comprobantes":7,"pago_comprobante_modo":"para_todos"})") << nada
        << "para_todos 11";
    QTest::newRow("no para-todos payment lists it: stays")
        << QByteArray(R"({"id_gasto":5,"id_pago_referencia_comprobantes":7,"pago_comprobante_modo":"para_todos"})") << nada
        << "para_todos 7";
    QTest::newRow("mode from the reference payment")
        << QByteArray(R"({"id_gasto":5,"id_pago_referencia_comprobantes":7})") << nada << "por_gasto 7";
    QTest::newRow("application line: the reference payment's mode")
        << QByteArray(R"({"id_gasto":4,"id_aplicacion":3,"id_pago_referencia_comprobantes":11})") << nada << "para_todos 11";
    // Payment 12 is a draft without mode. Requiring a voucher is then enough for por_gasto, but
    // the draft does not become the reference of an application line.
    QTest::newRow("application line on a draft payment without mode, requiring")
        << QByteArray(R"({"id_gasto":4,"id_aplicacion":3,"id_pago_borrador":12,"requiere_comprobante":true})") << nada
        << "por_gasto -";
    // Same mode and reference as the first row, but the applied amount marks this one as a line of
    // payment 7, and lines stay with their payment.
    QTest::newRow("applied line with a reference is a line: not moved")
        << QByteArray(R"({"id_gasto":4,"monto_aplicado_en_pago":5,"id_pago_referencia_comprobantes":7,"pago_comprobante_modo":"para_todos"})")
        << nada << "para_todos 7";
    // The first sibling points to payment 13 and is passed over; the second shares draft 12 and
    // supplies both values, its mode in lower case.
    QTest::newRow("sibling of the same payment gives its mode and reference")
        << QByteArray(R"({"id_gasto":5,"id_pago_borrador":12})")
        << QByteArray(R"([{"id_gasto":5,"id_pago_referencia_comprobantes":13,"pago_comprobante_modo":"por_gasto"},)"
                      R"({"id_gasto":5,"id_pago_borrador":12,"id_pago_referencia_comprobantes":12,"pago_comprobante_modo":"Para_Todos"}])")
        << "para_todos 12";
    // Unlike the application line on a draft above, a plain expense does take the draft payment as
    // its reference.
    QTest::newRow("draft payment's mode, the draft as reference")
        << QByteArray(R"({"id_gasto":4,"id_pago_borrador":11})") << nada << "para_todos 11";
    QTest::newRow("nothing known: unchanged") << QByteArray(R"({"id_gasto":4})") << nada << "- -";
}

void TstComprobanteFiscalContext::normalizarDesdeFuentes()
{
    QFETCH(QByteArray, gasto);
    QFETCH(QByteArray, todos);
    const QList<Pago> lista = pagos(
        R"([{"id_pago":7,"meta_json":{"comprobante_modo":"por_gasto"}},)"
        R"({"id_pago":10,"meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":9,"monto_aplicado":1}]}},)"
        R"({"id_pago":11,"meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":4,"monto_aplicado":1}]}},)"
        R"({"id_pago":12}])");
    // Both names need the qualifier: the local variable gasto hides the function gasto, and the
    // parameterless gastos() declared near the top of this file hides the one from
    // fiscal_fixtures.
    const GastoPendiente g = normalizarGastoPagoComprobanteDesdeFuentes(fiscal_fixtures::gasto(gasto), fiscal_fixtures::gastos(todos), lista);
    QTEST(opt(g.pagoComprobanteModo) + QLatin1Char(' ') + opt(g.idPagoReferenciaComprobantes), "modoRef");
}

void TstComprobanteFiscalContext::modoYContexto_data()
{
    QTest::addColumn<QByteArray>("gasto");
    QTest::addColumn<QByteArray>("hermanos");
    QTest::addColumn<QByteArray>("lineas");
    QTest::addColumn<std::optional<QString>>("modo");
    QTest::addColumn<bool>("porGasto");
    QTest::addColumn<bool>("paraTodos");
    // Holds the payment id, 1 or 0 for aggregation by payment, and the grouping key of the row.
    // The keys seen below are ap: for an application, gasto:…:pago: for an expense within a
    // payment, pago: for a whole payment, g: for a bare expense and gr: for a group.
    QTest::addColumn<QString>("contexto");
    using T = std::optional<QString>;

    const QByteArray nada = "[]";
    // Payment 20 states no mode. Two of its three lines require a voucher, and that alone makes it
    // per expense.
    const QByteArray tresLineasDosRequieren =
        R"([{"pago":{"id_pago":20},"gastos":[{"id_gasto":1,"id_aplicacion":201,"requiere_comprobante":true},)"
        R"({"id_gasto":2,"id_aplicacion":202,"requiere_comprobante":true},{"id_gasto":3,"id_aplicacion":203}]}])";
    const QByteArray unaRequiere =
        R"([{"pago":{"id_pago":20},"gastos":[{"id_gasto":1,"id_aplicacion":201,"requiere_comprobante":true},)"
        R"({"id_gasto":2},{"id_gasto":3,"id_aplicacion":203}]}])";
    QTest::newRow("two lines requiring, no mode anywhere: per expense")
        << QByteArray(R"({"id_gasto":1,"id_aplicacion":201,"requiere_comprobante":true})") << nada << tresLineasDosRequieren
        << T("por_gasto") << true << false << "20 0 ap:201";
    // The row has no application, so it is matched to payment 20 through its expense id and its
    // key is made of both ids.
    QTest::newRow("two lines requiring: per expense though the row has no application")
        << QByteArray(R"({"id_gasto":2,"requiere_comprobante":true})") << nada << tresLineasDosRequieren << T("por_gasto") << true
        << false << "20 0 gasto:2:pago:20";
    QTest::newRow("one line requiring, positive application: per expense")
        << QByteArray(R"({"id_gasto":1,"id_aplicacion":201,"requiere_comprobante":true})") << nada << unaRequiere << T("por_gasto")
        << true << false << "20 0 ap:201";
    // Same payment as in the row above, with a single requiring line. Without an application id of
    // its own the expense gets no mode and is not per expense.
    QTest::newRow("one line requiring, no application: not per expense")
        << QByteArray(R"({"id_gasto":2})") << nada << unaRequiere << T() << false << false << "20 0 gasto:2:pago:20";
    QTest::newRow("the line's para_todos")
        << QByteArray(R"({"id_gasto":1,"id_aplicacion":301})")
        << nada << QByteArray(R"([{"pago":{"id_pago":30},"gastos":[{"id_gasto":1,"id_aplicacion":301,"pago_comprobante_modo":"Para_Todos"}]}])")
        << T("para_todos") << false << true << "30 1 pago:30";
    // A blank mode on the line is still a mode, so the para_todos of payment 31 is not consulted
    // and the result is absent. The next row leaves the key out and does get the payment's mode.
    // This case relies on gastoDe keeping the blank.
    QTest::newRow("a blank line mode: the line's payment is not asked")
        << QByteArray(R"({"id_gasto":1,"id_aplicacion":301})") << nada
        << QByteArray(R"([{"pago":{"id_pago":31,"meta_json":{"comprobante_modo":"para_todos"}},"gastos":[{"id_gasto":1,"id_aplicacion":301,"pago_comprobante_modo":" "}]}])")
        << T() << true << false << "31 0 ap:301";
    QTest::newRow("the payment of the line")
        << QByteArray(R"({"id_gasto":1,"id_aplicacion":301})") << nada
        << QByteArray(R"([{"pago":{"id_pago":32,"meta_json":{"comprobante_modo":"para_todos"}},"gastos":[{"id_gasto":1,"id_aplicacion":301}]}])")
        << T("para_todos") << false << true << "32 1 pago:32";
    // Both siblings are the same expense, but the first hangs from draft 41 and this row from
    // draft 40, so only the second may lend its mode.
    QTest::newRow("a compatible sibling's mode")
        << QByteArray(R"({"id_gasto":1,"id_pago_borrador":40})")
        << QByteArray(R"([{"id_gasto":1,"id_pago_borrador":41,"pago_comprobante_modo":"por_gasto"},)"
                      R"({"id_gasto":1,"id_pago_borrador":40,"pago_comprobante_modo":"PARA_TODOS"}])")
        << nada << T("para_todos") << false << true << "40 1 pago:40";
    QTest::newRow("a sibling of another application is skipped")
        << QByteArray(R"({"id_gasto":1,"id_aplicacion":9})")
        << QByteArray(R"([{"id_gasto":1,"id_aplicacion":10,"pago_comprobante_modo":"para_todos"},)"
                      R"({"id_gasto":1,"id_aplicacion":9,"pago_comprobante_modo":"por_gasto"}])")
        << nada << T("por_gasto") << true << false << "- 0 ap:9";
    // Payment 42 is reached only through the sibling. It supplies the mode and turns aggregation
    // on, but it is not adopted as the row's payment: the id stays "-" and the key is g:1.
    QTest::newRow("a sibling's payment as a candidate")
        << QByteArray(R"({"id_gasto":1})") << QByteArray(R"([{"id_gasto":1,"id_pago_referencia_comprobantes":42}])") << nada
        << T("para_todos") << false << true << "- 1 g:1";
    // Payment 43 appears in no list, so its mode is unknown. The requirement yields por_gasto as
    // the effective mode, while pagoOperacionEsPorGasto, which does not look at that rule, stays
    // false.
    QTest::newRow("requiring with a candidate payment without mode")
        << QByteArray(R"({"id_gasto":1,"id_pago_borrador":43,"requiere_comprobante":true})") << nada << nada << T("por_gasto")
        << false << false << "43 0 gasto:1:pago:43";
    QTest::newRow("requiring without candidates: no mode")
        << QByteArray(R"({"id_gasto":1,"requiere_comprobante":true})") << nada << nada << T() << false << false << "- 0 g:1";
    // The row's own mode beats the para_todos of payment 42. It is put in lower case but stays
    // cada_gasto instead of becoming por_gasto.
    QTest::newRow("own mode cada_gasto")
        << QByteArray(R"({"id_gasto":1,"id_pago_referencia_comprobantes":42,"pago_comprobante_modo":"Cada_Gasto"})") << nada << nada
        << T("cada_gasto") << true << false << "42 0 gasto:1:pago:42";
    QTest::newRow("no application, reference in per-expense mode")
        << QByteArray(R"({"id_gasto":1,"id_pago_referencia_comprobantes":44})") << nada << nada << T("por_gasto") << true << false
        << "44 0 gasto:1:pago:44";
    // With aggregation by payment the key is pago:42, not ap:9, so all rows of that payment share
    // one key.
    QTest::newRow("application, reference in para-todos mode")
        << QByteArray(R"({"id_gasto":1,"id_aplicacion":9,"id_pago_referencia_comprobantes":42})") << nada << nada
        << T("para_todos") << false << true << "42 1 pago:42";
    // The key takes payment 45 and group 2 from the meta, although the row's reference is payment
    // 44, which remains the context's payment.
    QTest::newRow("a group row is never per expense and keeps its group")
        << QByteArray(R"({"id_gasto":1,"id_pago_referencia_comprobantes":44,"pago_comprobante_modo":"por_gasto",)"
                      R"("meta_json":{"comprobante_grupo_pago":45,"comprobante_grupo":2,"comprobante_grupo_ids_gasto":[1,3]}})")
        << nada << nada << T("por_gasto") << false << false << "44 0 gr:45:2";
    // The unknown mode "x" is passed through as text. An application id would normally make the
    // row per expense, but the payment's free grouping prevents it.
    QTest::newRow("free-grouping line payment") << QByteArray(R"({"id_gasto":1,"id_aplicacion":9})") << nada
                                                << QByteArray(R"([{"pago":{"id_pago":45,"meta_json":{"comprobante_modo":"agrupacion_libre"}},)"
                                                              R"("gastos":[{"id_gasto":1,"id_aplicacion":9,"pago_comprobante_modo":"x"}]}])")
                                                << T("x") << false << false << "45 0 ap:9";
}

void TstComprobanteFiscalContext::modoYContexto()
{
    QFETCH(QByteArray, gasto);
    QFETCH(QByteArray, hermanos);
    QFETCH(QByteArray, lineas);
    // Only payments 42 and 44 are known here. Those numbered 20 to 45 in the lineas column are
    // reached through their lines, and 40, 41 and 43 are bare ids without a record.
    const QList<Pago> lista = pagos(
        R"([{"id_pago":42,"meta_json":{"comprobante_modo":"para_todos"}},{"id_pago":44,"meta_json":{"comprobante_modo":"por_gasto"}}])");
    const GastoPendiente g = fiscal_fixtures::gasto(gasto);
    const QList<GastoPendiente> h = fiscal_fixtures::gastos(hermanos);
    const QList<PagoConGastosGrupo> l = pagosConLineas(lineas);
    QTEST(modoComprobanteEfectivoDeGasto(g, h, lista, l), "modo");
    QTEST(pagoOperacionEsPorGasto(g, lista, l), "porGasto");
    QTEST(gastoEsPagoModoParaTodos(g, h, lista, l), "paraTodos");
    const ComprobanteFiscalContext c = resolveComprobanteFiscalContext(g, h, lista, l);
    QTEST(QStringLiteral("%1 %2 %3").arg(opt(c.idPago)).arg(c.usaAgregacionFiscalPorPago ? 1 : 0).arg(c.fila.groupingKey()),
          "contexto");
}

void TstComprobanteFiscalContext::expandirCasos_data()
{
    QTest::addColumn<QByteArray>("lineas");
    QTest::addColumn<QString>("alcance");
    QTest::addColumn<QString>("filas");

    // Expense 1 has two lines and the later amount replaces the earlier, so group 1 is 12.50 and
    // not 22.50; expense 9 has no line and adds nothing. Group 2 sums to 0 and group 5 is empty.
    // The second listing of payment 50, with 99, must not count again.
    const QByteArray libre =
        R"([{"pago":{"id_pago":50,"meta_json":{"comprobante_modo":"agrupacion_libre","comprobante_grupos":[)"
        R"({"grupo":3,"ids_gasto":[2]},{"grupo":1,"ids_gasto":[1,9]},{"grupo":2,"ids_gasto":[4]},{"grupo":5,"ids_gasto":[]}]}},)"
        R"("gastos":[{"id_gasto":1,"id_ejecutora":1,"monto_aplicado_en_pago":10.004},{"id_gasto":1,"id_ejecutora":1,"monto_aplicado_en_pago":12.5},)"
        R"({"id_gasto":2,"id_ejecutora":2,"pagado":3},{"id_gasto":4,"id_ejecutora":1,"monto_aplicado_en_pago":0}]},)"
        R"({"pago":{"id_pago":50,"meta_json":{"comprobante_modo":"agrupacion_libre","comprobante_grupos":[{"grupo":1,"ids_gasto":[1]}]}},)"
        R"("gastos":[{"id_gasto":1,"id_ejecutora":1,"pagado":99}]}])";
    QTest::newRow("free grouping: groups ascending, a zero group and the repeated payment give no row")
        << libre << "*"
        << "g1 gr:50:1 12.50 agrupacion_libre ref50 | g2 gr:50:3 3.00 agrupacion_libre ref50";
    // Group 3 is anchored on expense 2 of unit 2, so scope {1} removes the whole group.
    QTest::newRow("free grouping, anchor out of scope") << libre << "1" << "g1 gr:50:1 12.50 agrupacion_libre ref50";
    // Groups are formed only when the stored mode is exactly agrupacion_libre. In any other
    // spelling the groups are ignored and each line gives a row, although the rows then show the
    // mode in lower case.
    QTest::newRow("free grouping, mode differing in case: line by line")
        << QByteArray(R"([{"pago":{"id_pago":51,"meta_json":{"comprobante_modo":"Agrupacion_Libre","comprobante_grupos":[{"grupo":1,"ids_gasto":[1,2]}]}},)"
                      R"("gastos":[{"id_gasto":1,"id_ejecutora":1,"id_aplicacion":7,"requiere_comprobante":true,"pagado":4},)"
                      R"({"id_gasto":2,"id_ejecutora":1,"requiere_comprobante":true,"pagado":5}]}])")
        << "*" << "g1 ap7 4.00 agrupacion_libre ref51 | g2 ap- 5.00 agrupacion_libre ref51";
    QTest::newRow("free grouping with blanks: line by line")
        << QByteArray(R"([{"pago":{"id_pago":52,"meta_json":{"comprobante_modo":"agrupacion_libre ","comprobante_grupos":[{"grupo":1,"ids_gasto":[1]}]}},)"
                      R"("gastos":[{"id_gasto":1,"id_ejecutora":1,"requiere_comprobante":true,"pagado":4}]}])")
        << "*" << "g1 ap- 4.00 agrupacion_libre ref52";
    // Application 5 occurs in payments 60 and 61; the first, of 4.00, is kept and the 6.00
    // dropped. The two lines of expense 2 have no application to compare, so both stay. Expense 3
    // requires no voucher.
    const QByteArray porLinea =
        R"([{"pago":{"id_pago":60},"gastos":[{"id_gasto":1,"id_ejecutora":1,"id_aplicacion":5,"requiere_comprobante":true,"pagado":4},)"
        R"({"id_gasto":2,"id_ejecutora":2,"requiere_comprobante":true,"pagado":1},{"id_gasto":2,"id_ejecutora":2,"requiere_comprobante":true,"pagado":2},)"
        R"({"id_gasto":3,"id_ejecutora":1,"pagado":8}]},)"
        R"({"pago":{"id_pago":61,"meta_json":{"comprobante_modo":"para_todos"}},"gastos":[{"id_gasto":1,"id_ejecutora":1,"id_aplicacion":5,"requiere_comprobante":true,"pagado":6},)"
        R"({"id_gasto":6,"requiere_comprobante":true,"pagado":6}]}])";
    QTest::newRow("line by line: repeated application once, lines without application kept")
        << porLinea << "*" << "g1 ap5 4.00 por_gasto ref60 | g2 ap- 1.00 por_gasto ref60 | g2 ap- 2.00 por_gasto ref60 | g6 ap- 6.00 para_todos ref61";
    // Expense 6 has no executing unit, so it shows up without a scope but not within one.
    QTest::newRow("scope {2}") << porLinea << "2" << "g2 ap- 1.00 por_gasto ref60 | g2 ap- 2.00 por_gasto ref60";
    QTest::newRow("an empty scope admits nothing") << porLinea << "" << "";
    // With no payment lines at all the rows come from the pending expenses. Expense 4 is left out
    // because it requires no voucher, and the others keep no mode and no reference.
    QTest::newRow("no payments with lines: the pending rows requiring a voucher") << QByteArray("[]") << "*"
                                                                                  << "g1 ap- 0.00 - ref- | g5 ap- 0.00 - ref- | g6 ap- 0.00 - ref-";
    QTest::newRow("no payments with lines, scope {1}") << QByteArray("[]") << "1" << "g1 ap- 0.00 - ref-";
}

namespace {

// Three cases must stay apart: "*" is no restriction, empty text is a scope that admits nothing,
// and "1,2" admits those two units. Turning the empty set into nullopt would show every row to a
// user without units.
std::optional<QSet<qint64>> alcanceDe(const QString &t)
{
    if (t == QLatin1String("*"))
        return std::nullopt;
    QSet<qint64> s;
    for (const QString &p : t.split(QLatin1Char(','), Qt::SkipEmptyParts))
        s.insert(p.toLongLong());
    return s;
}

// Writes the rows in the order given, so comparing two summaries also checks the order.
QString resumen(const QList<GastoPendiente> &filas)
{
    QStringList out;
    for (const GastoPendiente &g : filas) {
        // A group row carries its key in the meta, such as gr:50:1; a row without one shows its
        // application, or "ap-" when it has none.
        const QString clave = ComprobanteGrupoAgrupacion::claveLineaDesdeMeta(g.metaJson).value_or(
            QStringLiteral("ap") + opt(g.idAplicacionPago));
        out.append(QStringLiteral("g%1 %2 %3 %4 ref%5")
                       .arg(g.idGasto)
                       .arg(clave, g.pagado.toString(), opt(g.pagoComprobanteModo), opt(g.idPagoReferenciaComprobantes)));
    }
    return out.join(QStringLiteral(" | "));
}

} // namespace

void TstComprobanteFiscalContext::expandirCasos()
{
    QFETCH(QByteArray, lineas);
    QFETCH(QString, alcance);
    const QList<GastoPendiente> pendientes = fiscal_fixtures::gastos(
        R"([{"id_gasto":1,"id_ejecutora":1,"requiere_comprobante":true},{"id_gasto":4,"id_ejecutora":2},)"
        R"({"id_gasto":5,"id_ejecutora":2,"requiere_comprobante":true},{"id_gasto":6,"requiere_comprobante":true}])");
    // The lookup finds nothing and the lists of all expenses and payments are empty, so rows can
    // come only from the pending expenses and the payment lines.
    const QList<GastoPendiente> filas = expandirLineasAplicacionRequierenComprobante(
        alcanceDe(alcance), [](qint64) { return std::nullopt; }, pendientes, {}, {}, pagosConLineas(lineas));
    QTEST(resumen(filas), "filas");
}

namespace {

enum class Mezcla { porGasto, paraTodos, libre };

struct Conjunto
{
    QList<Pago> pagos;
    QList<PagoConGastosGrupo> lineas;
    QList<GastoPendiente> todos;
    QList<GastoPendiente> catalogo;
};

// Expenses 1..8, expense n in executing unit n % 3 + 1 (8 has none).
GastoPendiente gastoBase(qint64 id)
{
    GastoPendiente g;
    g.idGasto = id;
    if (id != 8)
        g.idEjecutora = id % 3 + 1;
    g.descripcion = QStringLiteral("Gasto %1").arg(id);
    return g;
}

// The seed fixes the whole set, but through the sequence of draws: adding, removing or reordering
// one call to rng changes everything generated after it.
Conjunto generar(quint32 semilla, Mezcla mezcla)
{
    QRandomGenerator rng(semilla);
    Conjunto c;
    for (qint64 id = 1; id <= 8; ++id)
        c.catalogo.append(gastoBase(id));
    // The counter runs on across payments, so a repeated application can link lines of different
    // payments.
    qint64 aplicacion = 100;
    // The upper bound is exclusive: 1 to 4 payments, each with 1 to 5 lines on expenses 1 to 7.
    const int nPagos = rng.bounded(1, 5);
    for (int p = 0; p < nPagos; ++p) {
        Pago pago;
        pago.idPago = 500 + p;
        QJsonObject meta;
        // The spellings are deliberate. An empty mode leaves the key out, which must behave as
        // por_gasto, and "Agrupacion_Libre" must be expanded line by line although the payment has
        // groups.
        const QStringList modos = mezcla == Mezcla::porGasto ? QStringList{"por_gasto", " Por_Gasto", "cada_gasto", ""}
            : mezcla == Mezcla::paraTodos                    ? QStringList{"para_todos", "PARA_TODOS "}
                                                             : QStringList{"agrupacion_libre", "agrupacion_libre", "Agrupacion_Libre"};
        const QString modo = modos.at(rng.bounded(qsizetype(modos.size())));
        if (!modo.isEmpty())
            meta.insert(QStringLiteral("comprobante_modo"), modo);
        PagoConGastosGrupo pcl;
        const int nLineas = rng.bounded(1, 6);
        for (int l = 0; l < nLineas; ++l) {
            const qint64 id = rng.bounded(1, 8);
            GastoPendiente linea = gastoBase(id);
            linea.requiereComprobante = rng.bounded(4) != 0;
            // Of the four outcomes 0 leaves the line without application, 1 reuses the last number
            // and 2 or 3 take a new one. Reuse before any number was taken gives 99, which serves
            // as an ordinary id.
            const int cuenta = rng.bounded(4);
            if (cuenta == 1)
                linea.idAplicacionPago = aplicacion - 1; // repeats the previous application
            else if (cuenta != 0)
                linea.idAplicacionPago = aplicacion++;
            const Decimal monto = Decimal::fromUnits(rng.bounded(0, 6000) * 50);
            // One line in three has its amount in pagado and the rest in montoAplicadoEnPago,
            // never in both, so both sources are exercised. The amount can be zero.
            if (rng.bounded(3) == 0)
                linea.pagado = monto;
            else
                linea.montoAplicadoEnPago = monto;
            pcl.gastos.append(linea);
        }
        if (mezcla == Mezcla::libre) {
            QJsonArray grupos;
            // Taking ids out of this list until it is empty puts each of the seven expenses in
            // exactly one group of one to three.
            QList<qint64> pendientes{1, 2, 3, 4, 5, 6, 7};
            int numero = rng.bounded(1, 4);
            while (!pendientes.isEmpty()) {
                QJsonArray ids;
                const int tam = rng.bounded(1, 4);
                for (int i = 0; i < tam && !pendientes.isEmpty(); ++i)
                    ids.append(pendientes.takeAt(rng.bounded(qsizetype(pendientes.size()))));
                // Prepending stores the groups in descending order, for example 4, 3, 2 when
                // numbering starts at 2, so a result in ascending order proves that they were
                // sorted.
                grupos.prepend(QJsonObject{{QStringLiteral("grupo"), numero++}, {QStringLiteral("ids_gasto"), ids}});
            }
            meta.insert(QStringLiteral("comprobante_grupos"), grupos);
        }
        // The meta is assigned even when it is empty; esperado dereferences it without a check.
        pago.metaJson = meta;
        pcl.pago = pago;
        c.pagos.append(pago);
        c.lineas.append(pcl);
        // The same payment listed again with one line.
        if (rng.bounded(4) == 0) {
            PagoConGastosGrupo otra = pcl;
            otra.gastos = {pcl.gastos.first()};
            c.lineas.append(otra);
        }
    }
    for (const PagoConGastosGrupo &pcl : std::as_const(c.lineas))
        for (const GastoPendiente &l : pcl.gastos)
            if (std::none_of(c.todos.cbegin(), c.todos.cend(), [&](const GastoPendiente &g) { return g.idGasto == l.idGasto; }))
                c.todos.append(gastoBase(l.idGasto));
    return c;
}

// Without a scope every expense passes, even one without a unit; with a scope an expense without a
// unit never does.
bool enAlcanceOraculo(const std::optional<QSet<qint64>> &alcance, const GastoPendiente &g)
{
    return !alcance || (g.idEjecutora && alcance->contains(*g.idEjecutora));
}

// What the expansion must give, worked out directly from the generated set.
QString esperado(const Conjunto &c, const std::optional<QSet<qint64>> &alcance)
{
    QStringList out;
    // Both sets outlive the loop over payments: a free-grouping payment is expanded only at its
    // first listing, and an application counts once in the whole set, not once per payment.
    QSet<qint64> pagosLibres;
    QSet<qint64> aplicaciones;
    for (const PagoConGastosGrupo &pcl : c.lineas) {
        const QString modo = pcl.pago.metaJson->value(QStringLiteral("comprobante_modo")).toString();
        // Compared as stored, without trimming or lower case, because any other spelling goes line
        // by line below.
        if (modo == QLatin1String("agrupacion_libre")) {
            if (pagosLibres.contains(pcl.pago.idPago))
                continue;
            pagosLibres.insert(pcl.pago.idPago);
            QList<QPair<qint64, QList<qint64>>> grupos;
            for (const QJsonValue &v : pcl.pago.metaJson->value(QStringLiteral("comprobante_grupos")).toArray()) {
                QList<qint64> ids;
                for (const QJsonValue &id : v[QStringLiteral("ids_gasto")].toArray())
                    ids.append(id.toInteger());
                grupos.append({v[QStringLiteral("grupo")].toInteger(), ids});
            }
            std::sort(grupos.begin(), grupos.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            for (const auto &[numero, ids] : grupos) {
                // Overwritten by each id that has a line, so the anchor is the last such id: for
                // [3,1] with lines for both it is expense 1.
                std::optional<qint64> ancla;
                Decimal suma;
                for (const qint64 id : ids) {
                    // Several lines of the same expense do not add up; the last one replaces the
                    // others before the group total is formed.
                    std::optional<Decimal> ultimo;
                    for (const GastoPendiente &l : pcl.gastos)
                        if (l.idGasto == id)
                            ultimo = l.montoAplicadoEnPago.value_or(l.pagado);
                    if (ultimo) {
                        ancla = id;
                        suma += *ultimo;
                    }
                }
                // This anchor gives no row of its own: without lines the total is 0 and the next
                // test skips the group.
                if (!ancla)
                    ancla = ids.first(); // the catalogue knows every expense
                // The total is rounded before the test, so a group that would show 0.00 gives no
                // row.
                if (!enAlcanceOraculo(alcance, gastoBase(*ancla)) || suma.roundedToCents() <= Decimal())
                    continue;
                // %2 occurs twice and one arg call fills both places, so the payment id appears in
                // the key and in the reference.
                out.append(QStringLiteral("g%1 gr:%2:%3 %4 agrupacion_libre ref%2")
                               .arg(*ancla)
                               .arg(pcl.pago.idPago)
                               .arg(numero)
                               .arg(suma.roundedToCents().toString()));
            }
            continue;
        }
        const QString normal = modo.trimmed().toLower();
        for (const GastoPendiente &l : pcl.gastos) {
            // This filter comes before the application is recorded. A line that is out of scope or
            // needs no voucher must not use up its number, or a later valid line with the same
            // application would be lost.
            if (!l.requiereComprobante || !enAlcanceOraculo(alcance, l))
                continue;
            // Lines without application are never treated as duplicates, so those of a payment
            // listed twice can appear twice.
            if (l.idAplicacionPago) {
                if (aplicaciones.contains(*l.idAplicacionPago))
                    continue;
                aplicaciones.insert(*l.idAplicacionPago);
            }
            out.append(QStringLiteral("g%1 ap%2 %3 %4 ref%5")
                           .arg(l.idGasto)
                           .arg(opt(l.idAplicacionPago), l.montoAplicadoEnPago.value_or(l.pagado).toString(),
                                normal.isEmpty() ? QStringLiteral("por_gasto") : normal)
                           .arg(pcl.pago.idPago));
        }
    }
    return out.join(QStringLiteral(" | "));
}

} // namespace

void TstComprobanteFiscalContext::expandirConjuntosGenerados_data()
{
    QTest::addColumn<quint32>("semilla");
    QTest::addColumn<int>("mezcla");
    QTest::addColumn<QString>("alcance");
    const QList<QPair<const char *, Mezcla>> mezclas{
        {"per expense", Mezcla::porGasto}, {"para todos", Mezcla::paraTodos}, {"free grouping", Mezcla::libre}};
    // Three mixes, three scopes and twelve seeds make 108 rows; the row name states all three, so
    // a failing set can be run again by itself.
    for (const auto &[nombre, mezcla] : mezclas)
        for (const QString &alcance : {QStringLiteral("*"), QString(), QStringLiteral("1,2")})
            for (quint32 semilla = 1; semilla <= 12; ++semilla)
                QTest::addRow("%s, scope %s, set %u", nombre,
                              alcance == QLatin1String("*") ? "none" : alcance.isEmpty() ? "empty" : "{1,2}", semilla)
                    << semilla << int(mezcla) << alcance;
}

void TstComprobanteFiscalContext::expandirConjuntosGenerados()
{
    QFETCH(quint32, semilla);
    QFETCH(int, mezcla);
    QFETCH(QString, alcance);
    // The mix is part of the seed but the scope is not. Seed 1 gives 7919, 7920 and 7921 for the
    // three mixes, and the same set is then checked under each scope.
    const Conjunto c = generar(semilla * 7919u + quint32(mezcla), Mezcla(mezcla));
    const std::optional<QSet<qint64>> a = alcanceDe(alcance);
    // Unlike in expandirCasos, the lookup can find any expense, which esperado counts on when it
    // anchors a group without lines.
    const auto buscar = [&c](qint64 id) -> std::optional<GastoPendiente> {
        for (const GastoPendiente &g : c.catalogo)
            if (g.idGasto == id)
                return g;
        return std::nullopt;
    };
    const QList<GastoPendiente> filas = expandirLineasAplicacionRequierenComprobante(a, buscar, {}, c.todos, c.pagos, c.lineas);
    QCOMPARE(resumen(filas), esperado(c, a));
    // Checked apart from esperado, so a mistake about the empty scope made on both sides would
    // still be caught.
    if (a && a->isEmpty())
        QVERIFY(filas.isEmpty());
    for (const GastoPendiente &g : filas) {
        // Every row keeps its expense's description and requires a voucher.
        QCOMPARE(g.descripcion, gastoBase(g.idGasto).descripcion);
        QVERIFY(g.requiereComprobante);
        QCOMPARE(g.montoPagadoSujetoComprobante + g.montoPagadoNoSujetoComprobante, g.pagado);
        // A line row exists only because its line requires a voucher, so its whole amount is
        // subject to one. A group can mix lines with and without the requirement, so for it only
        // the sum of both parts is checked.
        if (!gastoEsFilaGrupoAgrupacionLibre(g))
            QCOMPARE(g.montoPagadoSujetoComprobante, g.pagado);
    }
}

KORVAN_TEST_MAIN(TstComprobanteFiscalContext)

} // namespace tst_comprobante_fiscal_context

#include "tst_comprobante_fiscal_context.moc"
