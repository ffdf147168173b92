/*
 * Checks the fiscal rules for vouchers row by row: the mode a payment carries, the amount of it
 * that belongs to an expense or a group, the key a row counts under in a sum, and whether detail
 * lines cover the expected expenses. Each _data function supplies JSON literals and expected
 * texts; the test of the same name turns the JSON into payments, expenses or plain objects through
 * fiscal_fixtures, calls the policy and compares with the named column. Amounts are compared as
 * two-decimal texts and ids as lists in a fixed order.
 */
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

#include "fiscal_fixtures.h"

#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

namespace tst_comprobantes_fiscal_policy {

using namespace fiscal_fixtures;

namespace {

// An empty column means "no amount given", which differs from an amount of zero; "40.5" becomes a
// present value.
std::optional<Decimal> montoOpt(const QString &t)
{
    return t.isEmpty() ? std::nullopt : Decimal::fromString(t);
}

// "3,5,8" becomes {3, 5, 8} and an empty text the empty set. Without SkipEmptyParts an empty text
// would split into one empty part, which converts to 0 and gives {0}.
QSet<qint64> conjunto(const QString &t)
{
    QSet<qint64> out;
    for (const QString &p : t.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.insert(p.toLongLong());
    return out;
}

// A QSet has no fixed iteration order, so the ids are sorted before they become text; otherwise
// the same set could compare unequal from run to run.
QString ordenado(const QSet<qint64> &s)
{
    QList<qint64> l(s.cbegin(), s.cend());
    std::sort(l.begin(), l.end());
    return ids(l);
}

// Payment 12 in free grouping: group 1 = {3, 5, 8}, group 2 = {4}.
const QByteArray kPagoLibre =
    R"({"id_pago":12,"monto":0,"pago_file_id":"f12","meta_json":{"comprobante_modo":"agrupacion_libre",)"
    R"("comprobante_aplicaciones_snapshot":[{"id_gasto":3,"monto_aplicado":10},{"id_gasto":5,"monto_aplicado":"20,50"},)"
    R"({"id_gasto":8,"monto_aplicado":5.25},{"id_gasto":4,"monto_aplicado":7}],)"
    R"("comprobante_grupos":[{"grupo":2,"ids_gasto":[4]},{"grupo":1,"ids_gasto":[8,3,5]}]}})";

} // namespace

// Qt Test pairs each slot with the _data slot of the same name and runs it once per row. The rows
// share no state, so one can be added or moved on its own.
class TstComprobantesFiscalPolicy : public QObject
{
    Q_OBJECT
private slots:
    void modos_data();
    void modos();
    void lectoresSnapshot_data();
    void lectoresSnapshot();
    void anclaDeGrupo_data();
    void anclaDeGrupo();
    void anclaDesdePagosConContexto_data();
    void anclaDesdePagosConContexto();
    void pagadoYRendidoDeGrupo_data();
    void pagadoYRendidoDeGrupo();
    void preferidoEnLista_data();
    void preferidoEnLista();
    void agregacionPorPago_data();
    void agregacionPorPago();
    void claveYSumaSinDuplicar_data();
    void claveYSumaSinDuplicar();
    void coberturaDeLineas_data();
    void coberturaDeLineas();
};

// The three flags exclude one another: a known mode sets exactly one of them, a missing one sets
// none. Trimming and lower-casing come first, so " Para_Todos " reads as para_todos.
void TstComprobantesFiscalPolicy::modos_data()
{
    QTest::addColumn<QByteArray>("pago");
    QTest::addColumn<std::optional<QString>>("normalizado");
    QTest::addColumn<bool>("paraTodos");
    QTest::addColumn<bool>("libre");
    QTest::addColumn<bool>("porGasto");
    using T = std::optional<QString>;
    QTest::newRow("Para_Todos with blanks") << QByteArray(R"({"id_pago":1,"meta_json":{"comprobante_modo":" Para_Todos "}})")
                                            << T("para_todos") << true << false << false;
    // The mode keeps its own name, cada_gasto, and still counts as per expense. The payments
    // further down that say por_gasto are treated as per expense too, so both spellings have to be
    // accepted.
    QTest::newRow("cada_gasto is per expense") << QByteArray(R"({"id_pago":1,"meta_json":{"comprobante_modo":"CADA_GASTO "}})")
                                               << T("cada_gasto") << false << false << true;
    QTest::newRow("free grouping") << QByteArray(R"({"id_pago":1,"meta_json":{"comprobante_modo":"agrupacion_libre"}})")
                                   << T("agrupacion_libre") << false << true << false;
    QTest::newRow("blanks only") << QByteArray(R"({"id_pago":1,"meta_json":{"comprobante_modo":"   "}})") << T() << false
                                 << false << false;
    QTest::newRow("no key") << QByteArray(R"({"id_pago":1,"meta_json":{}})") << T() << false << false << false;
    QTest::newRow("no meta") << QByteArray(R"({"id_pago":1})") << T() << false << false << false;
    // The text holds valid JSON with a mode in it, but meta_json has to be an object: a string is
    // not parsed, and the payment counts as having no mode.
    QTest::newRow("meta as a JSON text is no meta")
        << QByteArray(R"({"id_pago":1,"meta_json":"{\"comprobante_modo\":\"para_todos\"}"})") << T() << false << false << false;
    QTest::newRow("no payment") << QByteArray() << T() << false << false << false;
}

void TstComprobantesFiscalPolicy::modos()
{
    QFETCH(QByteArray, pago);
    // An empty column stands for no payment and ends up as a null pointer, which the four readers
    // must accept. The optional owns the payment, so ptr stays valid to the end of the test. The
    // call is qualified because the fetched variable pago hides the function.
    const std::optional<Pago> p = pago.isEmpty() ? std::nullopt : std::optional<Pago>(fiscal_fixtures::pago(pago));
    const Pago *ptr = p ? &*p : nullptr;
    QTEST(modoComprobanteDePago(ptr), "normalizado");
    QTEST(pagoMetaEsModoParaTodos(ptr), "paraTodos");
    QTEST(pagoMetaEsModoAgrupacionLibre(ptr), "libre");
    QTEST(pagoMetaEsModoPorGasto(ptr), "porGasto");
    // A missing mode and one made only of blanks, a tab included, must both come out as "no mode"
    // and not as an empty text.
    QCOMPARE(modoComprobantePagoNormalizado(std::nullopt), std::optional<QString>());
    QCOMPARE(modoComprobantePagoNormalizado(QStringLiteral(" \t")), std::optional<QString>());
}

// An empty conocido means the caller knows no amount. aplicado9 is the amount found for expense 9,
// and grupo the sum over a group made of 9 and 2.
void TstComprobantesFiscalPolicy::lectoresSnapshot_data()
{
    QTest::addColumn<QByteArray>("snapshot");
    QTest::addColumn<qint64>("idPago");
    QTest::addColumn<QString>("conocido");
    QTest::addColumn<bool>("incluye9");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("aplicado9");
    QTest::addColumn<QString>("grupo");

    // For expense 9 alone the 0 is passed over and the later 40 is taken, while the ids list it
    // once. The group sum gets nothing from 9, which leaves the 1.005 of expense 2, rounded up to
    // 1.01.
    QTest::newRow("expense 9 twice, 0 then 40: applied 40, the group adds nothing")
        << QByteArray(R"([{"id_gasto":9,"monto_aplicado":0},{"id_gasto":9,"monto_aplicado":40},{"id_gasto":2,"monto_aplicado":1.005}])")
        << qint64(12) << QString() << true << "2,9" << "40.00" << "1.01";
    // Fallback fields, ids written as text and decimal commas all count: expense 9 gives 15.30
    // from pagado, expense 2 has a null monto_aplicado and gives 3 from monto_aplicado_en_pago, so
    // the group comes to 18.30.
    QTest::newRow("monto_aplicado absent, pagado 15,30")
        << QByteArray(R"([{"id_gasto":"9","pagado":"15,30"},{"id_gasto":2,"monto_aplicado":null,"monto_aplicado_en_pago":3}])")
        << qint64(12) << QString() << true << "2,9" << "15.30" << "18.30";
    // The known 25 replaces the 40 of the snapshot for the single expense. The group sum takes no
    // known amount, so it still reads 40.00.
    QTest::newRow("a known amount wins") << QByteArray(R"([{"id_gasto":9,"monto_aplicado":40}])") << qint64(12) << "25"
                                         << true << "9" << "25.00" << "40.00";
    // An amount counts only when it is above 0.01; at exactly 0.01 the known value is ignored and
    // the snapshot's 40 is used.
    QTest::newRow("a known amount of 0.01 does not")
        << QByteArray(R"([{"id_gasto":9,"monto_aplicado":40}])") << qint64(12) << "0.01" << true << "9" << "40.00" << "40.00";
    // Only the "includes" question needs a valid payment id. The ids and the amounts are still
    // read from the snapshot of payment 0.
    QTest::newRow("payment 0 includes nothing")
        << QByteArray(R"([{"id_gasto":9,"monto_aplicado":40}])") << qint64(0) << QString() << false << "9" << "40.00" << "40.00";
    QTest::newRow("snapshot as JSON text is no snapshot") << QByteArray(R"("[{\"id_gasto\":9,\"monto_aplicado\":40}]")")
                                                          << qint64(12) << QString() << false << "" << "0.00" << "0.00";
    QTest::newRow("snapshot as broken JSON text") << QByteArray(R"("[{\"id_gasto\":9,")") << qint64(12) << QString() << false
                                                  << "" << "0.00" << "0.00";
    QTest::newRow("snapshot not a list") << QByteArray(R"({"id_gasto":9})") << qint64(12) << QString() << false << ""
                                         << "0.00" << "0.00";
    // Four kinds of unusable entry: a number, a text, an object with id 0 and one whose id is not
    // numeric. They are skipped without error, so the ids stay empty and both amounts are 0.00.
    QTest::newRow("entries not maps, ids 0 and text")
        << QByteArray(R"([5,"x",{"id_gasto":0,"monto_aplicado":4},{"id_gasto":"nueve","monto_aplicado":4}])") << qint64(12)
        << QString() << false << "" << "0.00" << "0.00";
}

void TstComprobantesFiscalPolicy::lectoresSnapshot()
{
    QFETCH(QByteArray, snapshot);
    QFETCH(qint64, idPago);
    QFETCH(QString, conocido);
    // The snapshot is spliced in without quotes, so the column has to be a complete JSON value;
    // the rows that test a text carry their own quotes. The mode here is para_todos, so these
    // readers cannot depend on free grouping.
    const Pago p = pago(QByteArray(R"({"id_pago":)") + QByteArray::number(idPago) +
                        R"(,"meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":)" + snapshot + "}}");
    QTEST(pagoIncluyeIdGasto(p, 9), "incluye9");
    QTEST(ids(idsGastoDesdeSnapshotPago(p)), "ids");
    QTEST(montoAplicadoGastoEnPago(9, montoOpt(conocido), p).toString(), "aplicado9");
    // The group is passed in directly, so the payment needs no comprobante_grupos for this sum.
    QTEST(montoGrupoPlanAgrupacionLibre(p, ComprobanteGrupoAgrupacion{1, {9, 2}}).toString(), "grupo");
}

void TstComprobantesFiscalPolicy::anclaDeGrupo_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("pago");
    QTest::addColumn<QString>("override");
    QTest::addColumn<QString>("fila");
    QTest::addColumn<QString>("voucher");

    // The base carries values the anchor must not keep: application 80, a paid amount of 99, a
    // draft amount of 9 and group 7. The nota entry and draft payment 41 are there to show what
    // does survive.
    const QByteArray base =
        R"({"id_gasto":5,"id_aplicacion":80,"id_ejecutora":3,"id_pago_borrador":41,"requiere_comprobante":false,)"
        R"("pagado":99,"monto_en_borrador":9,"pago_voucher_file_id":"fb","pago_voucher_nombre":"b.pdf","meta_json":{"nota":"x","comprobante_grupo":7}})";
    // The amount is the plan of group 1 in payment 12: 10 + 20.50 + 5.25 = 35.75. The voucher is
    // required even though the base says no, and that no moves the whole amount to "not subject".
    // The file id f12 comes from the payment, which wins over fb; the name stays b.pdf because the
    // payment gives none.
    QTest::newRow("base without voucher requirement: still required, all not subject")
        << base << kPagoLibre << QString()
        << R"(g5 ap- ref12 borr41 modo=agrupacion_libre req=1 pagado=35.75 aplicado=35.75 suj=0.00 nosuj=35.75 meta={"comprobante_grupo":1,"comprobante_grupo_ids_gasto":[3,5,8],"comprobante_grupo_pago":12,"nota":"x"})"
        << "f12|b.pdf";
    // This payment has no snapshot, so the amount can only come from the given 40.5. As the base
    // requires a voucher, all of it is subject. File id and name are filled in separately: fb from
    // the base, p.pdf from the payment.
    QTest::newRow("requiring base, amount given")
        << QByteArray(R"({"id_gasto":5,"requiere_comprobante":true,"pago_voucher_file_id":"fb"})")
        << QByteArray(R"({"id_pago":12,"nombre_pdf_voucher":"p.pdf"})") << "40.5"
        << R"(g5 ap- ref12 borr- modo=agrupacion_libre req=1 pagado=40.50 aplicado=40.50 suj=40.50 nosuj=0.00 meta={"comprobante_grupo":1,"comprobante_grupo_ids_gasto":[3,5,8],"comprobante_grupo_pago":12})"
        << "fb|p.pdf";
}

void TstComprobantesFiscalPolicy::anclaDeGrupo()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, pago);
    QFETCH(QString, override);
    const GastoPendiente b = gasto(base);
    // The group is given as 8, 3, 5 on purpose: the ids stored in the anchor's meta and read back
    // at the end must be in ascending order.
    const GastoPendiente g =
        gastoAnclaGrupoAgrupacionLibre(b, fiscal_fixtures::pago(pago), ComprobanteGrupoAgrupacion{1, {8, 3, 5}}, montoOpt(override));
    QTEST(filaGasto(g), "fila");
    QTEST(opt(g.pagoVoucherFileId) + QLatin1Char('|') + opt(g.pagoVoucherNombre), "voucher");
    // The treasury total has to follow the amount of the group, and the draft amount goes to zero
    // even when the base had 9, so nothing of the single expense's own figures is left in the
    // anchor.
    QCOMPARE(g.tesoreriaAplicadoTotal, std::optional<Decimal>(g.pagado));
    QCOMPARE(g.montoEnBorrador, Decimal());
    QCOMPARE(g.idEjecutora, b.idEjecutora);
    // The result has to be recognised as a group row by the policy's own functions, since the
    // other calculations branch on that.
    QVERIFY(gastoEsFilaGrupoAgrupacionLibre(g));
    QCOMPARE(idsGastoPlanAgrupacionLibre(g), (QList<qint64>{3, 5, 8}));
}

// An empty contexto could mean an empty set or no set at all, so sinContexto tells the two apart.
// Both are expected to give the same anchor.
void TstComprobantesFiscalPolicy::anclaDesdePagosConContexto_data()
{
    QTest::addColumn<QByteArray>("gasto");
    QTest::addColumn<QString>("contexto");
    QTest::addColumn<bool>("sinContexto");
    QTest::addColumn<QString>("ancla");

    const QByteArray g5 = R"({"id_gasto":5,"requiere_comprobante":true})";
    // The line key of payment 12, group 1, followed by the group's amount: 10 + 20.50 + 5.25 =
    // 35.75.
    const QString grupo1 = QStringLiteral("gr:12:1 35.75");
    QTest::newRow("no context") << g5 << QString() << true << grupo1;
    QTest::newRow("empty context") << g5 << QString() << false << grupo1;
    // A context with fewer ids than the group does not rule it out: 1 id against 3 still gives the
    // anchor. In the next row the context has 3 ids but lacks 8, and no anchor comes back.
    QTest::newRow("context {5}: fewer ids than the group") << g5 << "5" << false << grupo1;
    QTest::newRow("context {3,5,6}: not the whole group") << g5 << "3,5,6" << false << QString();
    // Extra ids in the context do no harm as long as 3, 5 and 8 are all there.
    QTest::newRow("context {3,5,8,9}") << g5 << "3,5,8,9" << false << grupo1;
    QTest::newRow("expense 4 in group 2") << QByteArray(R"({"id_gasto":4})") << QString() << true << "gr:12:2 7.00";
    // The expense belongs to group 1 by its id, but it names payment 13 as its reference, so the
    // group of payment 12 must not claim it. The row after this one names 12 through the draft
    // field and does match.
    QTest::newRow("another reference payment") << QByteArray(R"({"id_gasto":5,"id_pago_referencia_comprobantes":13})")
                                               << QString() << true << QString();
    QTest::newRow("its own reference payment")
        << QByteArray(R"({"id_gasto":5,"id_pago_borrador":12})") << QString() << true << grupo1;
    QTest::newRow("an expense in no group") << QByteArray(R"({"id_gasto":6})") << QString() << true << QString();
    // Payment 30 is not in the list and the context {1} does not hold expense 6, yet the row comes
    // back with its own 3.00: a row that already is a group row is returned without a search.
    QTest::newRow("a group row is its own anchor")
        << QByteArray(R"({"id_gasto":6,"pagado":3,"meta_json":{"comprobante_grupo_pago":30,"comprobante_grupo":4}})") << "1"
        << false << "gr:30:4 3.00";
}

void TstComprobantesFiscalPolicy::anclaDesdePagosConContexto()
{
    QFETCH(QByteArray, gasto);
    QFETCH(QString, contexto);
    QFETCH(bool, sinContexto);
    // Payment 11 comes first and has a group holding expense 5, but its mode is para_todos. Its
    // groups have to be ignored; otherwise the rows for expense 5 would answer with gr:11:1.
    const QList<Pago> lista{pago(R"({"id_pago":11,"meta_json":{"comprobante_modo":"para_todos",)"
                                 R"("comprobante_grupos":[{"grupo":1,"ids_gasto":[5]}]}})"),
                            pago(kPagoLibre)};
    const std::optional<QSet<qint64>> ctx = sinContexto ? std::nullopt : std::optional<QSet<qint64>>(conjunto(contexto));
    const std::optional<GastoPendiente> a = anclaGrupoAgrupacionLibreDesdePagos(fiscal_fixtures::gasto(gasto), lista, ctx);
    // Key and amount are joined into one text, so a wrong group and a wrong sum both show in the
    // same comparison; no anchor gives an empty text.
    QTEST(a ? ComprobanteGrupoAgrupacion::claveLineaDesdeMeta(a->metaJson).value_or(QString()) + QLatin1Char(' ') +
                  a->pagado.toString()
            : QString(),
          "ancla");
}

// The pagado column takes the row as it stands, while tabla first looks for the group a plain row
// belongs to. They differ only in the last two rows, where the expense is not itself a group row.
void TstComprobantesFiscalPolicy::pagadoYRendidoDeGrupo_data()
{
    QTest::addColumn<QByteArray>("gasto");
    QTest::addColumn<QByteArray>("pagos");
    QTest::addColumn<QString>("pagado");
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("rendido");

    const QByteArray meta = R"("meta_json":{"comprobante_grupo_pago":12,"comprobante_grupo":1,"comprobante_grupo_ids_gasto":[3,5,8]})";
    const QByteArray libres = "[" + kPagoLibre + "]";
    // The amount is looked for in a fixed order: applied, then paid, then the payment's plan. Here
    // 30 is taken and the 20 is not looked at; in the next row 0.01 is too small to count, so 20
    // is used.
    QTest::newRow("applied amount first") << QByteArray(R"({"id_gasto":5,"monto_aplicado_en_pago":30,"pagado":20,)" + meta + "}")
                                          << libres << "30.00" << "30.00" << "45.00";
    QTest::newRow("then paid") << QByteArray(R"({"id_gasto":5,"monto_aplicado_en_pago":0.01,"pagado":20,)" + meta + "}")
                               << libres << "20.00" << "20.00" << "45.00";
    QTest::newRow("then the plan in the snapshot, unrounded") << QByteArray(R"({"id_gasto":5,)" + meta + "}") << libres
                                                              << "35.75" << "35.75" << "45.00";
    // The first payment 12 has a snapshot that sums to only 0.01, which is not enough, so the
    // search goes on to the second payment 12 and finds 35.75.
    QTest::newRow("first payment of that id without a sum: the next one")
        << QByteArray(R"({"id_gasto":5,)" + meta + "}")
        << QByteArray(R"([{"id_pago":12,"meta_json":{"comprobante_aplicaciones_snapshot":[{"id_gasto":3,"monto_aplicado":0.01}]}},)" +
                      kPagoLibre + "]")
        << "35.75" << "35.75" << "45.00";
    // Unlike the row before, the first payment 12 has no snapshot at all. That ends the search
    // with 0.00, and the second payment 12 is not reached.
    QTest::newRow("payment without snapshot gives 0")
        << QByteArray(R"({"id_gasto":5,)" + meta + "}") << QByteArray(R"([{"id_pago":12,"meta_json":{}},)" + kPagoLibre + "]")
        << "0.00" << "0.00" << "45.00";
    // As a plain row, expense 8 shows its own 2.00, but the table figure is that of the whole
    // group 1 it belongs to, 35.75. The accounted sum stays 0.00 because the row's meta names no
    // group.
    QTest::newRow("not a group row: the anchor found in the payments")
        << QByteArray(R"({"id_gasto":8,"pagado":2})") << libres << "2.00" << "35.75" << "0.00";
    QTest::newRow("not a group row, in no group") << QByteArray(R"({"id_gasto":6,"pagado":2})") << libres << "2.00" << "0.00"
                                                  << "0.00";
}

void TstComprobantesFiscalPolicy::pagadoYRendidoDeGrupo()
{
    QFETCH(QByteArray, gasto);
    QFETCH(QByteArray, pagos);
    const GastoPendiente g = fiscal_fixtures::gasto(gasto);
    const QList<Pago> lista = fiscal_fixtures::pagos(pagos);
    // Counted: 1 (exact, once though listed twice) and 6 (exact); left out:
    // 7 (its first occurrence is of another payment), another payment, a
    // partial set, a voucher without id.
    const QList<QJsonObject> comprobantes = objetos(
        R"([{"id_comprobante":7,"id_pago":13,"ids_gasto":[8,5,3],"total_fiscal_sire":100},)"
        R"({"id_comprobante":1,"id_pago":12,"ids_gasto":[8,5,3],"total_fiscal_sire":30},)"
        R"({"id_comprobante":7,"id_pago":12,"ids_gasto":[8,5,3],"total_fiscal_sire":100},)"
        R"({"id_comprobante":"1","id_pago":12,"ids_gasto":[3,5,8],"total_fiscal_sire":500},)"
        R"({"id_comprobante":2,"id_pago":13,"ids_gasto":[3,5,8],"total_fiscal_sire":70},)"
        R"({"id_comprobante":3,"id_pago":12,"ids_gasto":[3,5],"total_fiscal_sire":70},)"
        R"({"id_pago":12,"ids_gasto":[3,5,8],"total_fiscal_sire":70},)"
        R"({"id_comprobante":6,"id_pago":"12","id_gasto":3,"ids_gasto":[5,8],"total_fiscal_sire":15.004}])");
    QTEST(pagadoFiscalGrupoAgrupacionLibre(g, lista).toString(), "pagado");
    QTEST(pagadoFiscalTablaConGrupoInferido(g, lista).toString(), "tabla");
    // Voucher 1 gives 30 and voucher 6 gives 15.004, so the sum is 45.004 and reads 45.00. Ids
    // written as text equal their numbers: "1" is the voucher already counted, and "12" is the
    // payment. Voucher 6 matches because its id_gasto 3 joins the listed 5 and 8 to make the whole
    // group; order within ids_gasto does not matter.
    QTEST(rendidoFiscalGrupoAgrupacionLibre(g, comprobantes).toString(), "rendido");
}

void TstComprobantesFiscalPolicy::preferidoEnLista_data()
{
    QTest::addColumn<qint64>("idGasto");
    QTest::addColumn<std::optional<qint64>>("idPago");
    QTest::addColumn<std::optional<qint64>>("idAplicacion");
    QTest::addColumn<QString>("fila");
    using P = std::optional<qint64>;
    // Rows (by position): 0 = expense 4 of payment 7 with application 70;
    // 1 = expense 4 of payment 7; 2 = expense 4 of draft 8; 3 = expense 4
    // with application 70 again; 4 = expense 6 with application 61.
    QTest::newRow("payment 8") << qint64(4) << P(8) << P() << "2";
    // Rows 0 and 1 both belong to payment 7. The first one wins, even though it carries an
    // application and the other does not.
    QTest::newRow("payment 7: the first row of it") << qint64(4) << P(7) << P() << "0";
    QTest::newRow("payment 9: none") << qint64(4) << P(9) << P() << "";
    // With neither id given, row 0 is passed over because it has an application, and row 1 is the
    // first without one.
    QTest::newRow("neither: first row without application") << qint64(4) << P() << P() << "1";
    // The application decides before the payment: payment 8 would give row 2, but application 70
    // is on rows 0 and 3, and the last of them is taken, the reverse of the rule for payments.
    QTest::newRow("application 70: the last row of it") << qint64(4) << P(8) << P(70) << "3";
    // An application that matches no row gives no result. There is no falling back to the other
    // rows of the same expense.
    QTest::newRow("application 71: none") << qint64(4) << P() << P(71) << "";
    // An id of 0 counts as not given. Expense 6 has no row without an application, so its first
    // application row is used instead.
    QTest::newRow("only application rows: the first") << qint64(6) << P(0) << P(0) << "4";
    QTest::newRow("expense 0") << qint64(0) << P() << P() << "";
}

void TstComprobantesFiscalPolicy::preferidoEnLista()
{
    QFETCH(qint64, idGasto);
    QFETCH(std::optional<qint64>, idPago);
    QFETCH(std::optional<qint64>, idAplicacion);
    // Each descripcion holds the row's position, which lets the test tell which row was chosen
    // when several share the same ids.
    const QList<GastoPendiente> filas = gastos(
        R"([{"id_gasto":4,"id_aplicacion":70,"id_pago_referencia_comprobantes":7,"descripcion":"0"},)"
        R"({"id_gasto":4,"id_pago_referencia_comprobantes":7,"descripcion":"1"},)"
        R"({"id_gasto":4,"id_pago_borrador":8,"descripcion":"2"},)"
        R"({"id_gasto":4,"id_aplicacion":70,"descripcion":"3"},)"
        R"({"id_gasto":6,"id_aplicacion":61,"descripcion":"4"}])");
    const std::optional<GastoPendiente> g = gastoPendientePreferidoEnLista(filas, idGasto, idPago, idAplicacion);
    QTEST(g ? g->descripcion.value_or(QString()) : QString(), "fila");
}

void TstComprobantesFiscalPolicy::agregacionPorPago_data()
{
    QTest::addColumn<QByteArray>("gasto");
    QTest::addColumn<std::optional<qint64>>("idPago");
    QTest::addColumn<bool>("porPago");
    using P = std::optional<qint64>;
    // The expense's own mode is trimmed and lower-cased like that of a payment, and para_todos
    // settles the question without a payment.
    QTest::newRow("own para_todos without payment") << QByteArray(R"({"id_gasto":1,"pago_comprobante_modo":" PARA_TODOS"})") << P()
                                                    << true;
    // The own mode also settles it the other way: free grouping gives false although payment 21 is
    // para_todos.
    QTest::newRow("own agrupacion_libre on a para-todos payment")
        << QByteArray(R"({"id_gasto":1,"id_pago_referencia_comprobantes":21,"pago_comprobante_modo":"agrupacion_libre"})") << P(21)
        << false;
    // An own mode of cada_gasto decides nothing by itself; payment 21 is asked and its para_todos
    // gives true.
    QTest::newRow("own cada_gasto asks the payment")
        << QByteArray(R"({"id_gasto":1,"id_pago_referencia_comprobantes":21,"pago_comprobante_modo":"cada_gasto"})") << P(21) << true;
    // Payment 20 is listed twice. Its first entry, in free grouping, settles nothing, so the
    // search goes on and the second entry, para_todos, gives true.
    QTest::newRow("a payment of that id without a known mode: the next one")
        << QByteArray(R"({"id_gasto":1,"id_pago_borrador":20})") << P(20) << true;
    // Payment 22 is also listed twice, but here the first entry is cada_gasto, which is an answer:
    // the later para_todos entry is not reached.
    QTest::newRow("per-expense payment") << QByteArray(R"({"id_gasto":1,"id_pago_referencia_comprobantes":22})") << P(22) << false;
    QTest::newRow("payment not listed") << QByteArray(R"({"id_gasto":1,"id_pago_referencia_comprobantes":23})") << P(23) << false;
    QTest::newRow("no payment") << QByteArray(R"({"id_gasto":1})") << P() << false;
}

void TstComprobantesFiscalPolicy::agregacionPorPago()
{
    QFETCH(QByteArray, gasto);
    const QList<Pago> lista = pagos(
        R"([{"id_pago":20,"meta_json":{"comprobante_modo":"agrupacion_libre"}},{"id_pago":20,"meta_json":{"comprobante_modo":"Para_Todos"}},)"
        R"({"id_pago":21,"meta_json":{"comprobante_modo":"para_todos"}},{"id_pago":22,"meta_json":{"comprobante_modo":"cada_gasto"}},)"
        R"({"id_pago":22,"meta_json":{"comprobante_modo":"para_todos"}}])");
    const GastoPendiente g = fiscal_fixtures::gasto(gasto);
    QTEST(idPagoFiscalOperacionDesdeGasto(g), "idPago");
    QTEST(gastoUsaAgregacionFiscalPorPagoEnPagos(g, lista), "porPago");
}

void TstComprobantesFiscalPolicy::claveYSumaSinDuplicar_data()
{
    QTest::addColumn<QByteArray>("gastos");
    QTest::addColumn<QString>("claves");
    QTest::addColumn<QString>("suma");

    // Both rows get the key of payment 12, so only the first amount enters the sum: 10, and the 20
    // is left out.
    QTest::newRow("two rows of para-todos payment 12 count once")
        << QByteArray(R"([{"id_gasto":1,"id_pago_referencia_comprobantes":12,"pagado":10},)"
                      R"({"id_gasto":2,"id_pago_referencia_comprobantes":12,"pagado":20}])")
        << "pago:12 pago:12" << "10.00";
    QTest::newRow("own mode para_todos wins over a per-expense payment")
        << QByteArray(R"([{"id_gasto":1,"id_pago_referencia_comprobantes":14,"pago_comprobante_modo":"Para_Todos","pagado":10}])")
        << "pago:14" << "10.00";
    // The applied amount of 8 would be enough for a payment key, but payment 14 is known only
    // through the draft, so the key names the expense alone.
    QTest::newRow("per-expense payment only through the draft: g: (no confirmed reference)")
        << QByteArray(R"([{"id_gasto":3,"id_pago_borrador":14,"monto_aplicado_en_pago":8,"pagado":8}])") << "g:3" << "8.00";
    // The payment enters the key only with an applied amount above 0.01. The second row has
    // exactly 0.01 and falls back to g:3, so the two keys differ and both amounts count: 8 + 1 =
    // 9.
    QTest::newRow("per-expense payment, confirmed, applied amount")
        << QByteArray(R"([{"id_gasto":3,"id_pago_referencia_comprobantes":14,"monto_aplicado_en_pago":8,"pagado":8},)"
                      R"({"id_gasto":3,"id_pago_referencia_comprobantes":14,"monto_aplicado_en_pago":0.01,"pagado":1}])")
        << "gasto:3:pago:14 g:3" << "9.00";
    // The key is the application and not the expense: expenses 3 and 4 share application 5, so the
    // 7 is dropped. The sum is 1.005 + 2 = 3.005, which rounds up to 3.01.
    QTest::newRow("application lines") << QByteArray(R"([{"id_gasto":3,"id_aplicacion":5,"pagado":1.005},)"
                                                     R"({"id_gasto":4,"id_aplicacion":5,"pagado":7},{"id_gasto":4,"id_aplicacion":6,"pagado":2}])")
                                       << "ap:5 ap:5 ap:6" << "3.01";
    // Membership of a group comes before the application: expense 5 has application 9 but keys as
    // group 1, already counted with 4, so its 6 is dropped. Expense 4 reaches group 2 through the
    // draft payment, which is enough here. The sum is 4 + 7 = 11.
    QTest::newRow("group row and a row inside a group of the payment")
        << QByteArray(R"([{"id_gasto":3,"pagado":4,"meta_json":{"comprobante_grupo_pago":12,"comprobante_grupo":1}},)"
                      R"({"id_gasto":5,"id_pago_referencia_comprobantes":12,"id_aplicacion":9,"pagado":6},)"
                      R"({"id_gasto":4,"id_pago_borrador":12,"pagado":7}])")
        << "gr:12:1 gr:12:1 gr:12:2" << "11.00";
    // The own mode blocks the para_todos entry of payment 12. With no applied amount either, the
    // key names only the expense.
    QTest::newRow("own mode por_gasto: not per payment")
        << QByteArray(R"([{"id_gasto":1,"id_pago_referencia_comprobantes":12,"pago_comprobante_modo":"por_gasto","pagado":3}])")
        << "g:1" << "3.00";
}

void TstComprobantesFiscalPolicy::claveYSumaSinDuplicar()
{
    QFETCH(QByteArray, gastos);
    const QList<Pago> lista = pagos(
        "[" + kPagoLibre +
        R"(,{"id_pago":12,"meta_json":{"comprobante_modo":"para_todos"}},)"
        R"({"id_pago":14,"meta_json":{"comprobante_modo":"por_gasto"}}])");
    // Payment 12 is listed first in free grouping, so rows inside one of its
    // groups key by the group; payment 12 as para todos (second entry) is
    // reached for the others.
    const QList<GastoPendiente> filas = fiscal_fixtures::gastos(gastos);
    QStringList claves;
    for (const GastoPendiente &g : filas)
        claves.append(claveDedupeSumaFiscalComprobantes(g, lista));
    QTEST(claves.join(QLatin1Char(' ')), "claves");
    // The caller chooses which amount is added, here pagado. Where keys repeat, the amount of the
    // first row is the one that stays, so the order of the rows affects the result.
    QTEST(sumaFiscalDedupeGastos(filas, lista, [](const GastoPendiente &g) { return g.pagado; }).toString(), "suma");
}

// The cubiertos column lists the expenses with a usable amount in the lines; cubre says whether
// that set is enough to confirm the expected ones.
void TstComprobantesFiscalPolicy::coberturaDeLineas_data()
{
    QTest::addColumn<QByteArray>("lineas");
    QTest::addColumn<QString>("esperados");
    QTest::addColumn<QString>("cubiertos");
    QTest::addColumn<bool>("cubre");

    // Expense 3 has a total of 0, so its amount comes from subtotal plus otros_cargos, 10. Expense
    // 4 has only quantity and price: 2 x 0.005 = 0.01, which does not pass the limit.
    const QByteArray lineas = R"([{"id_gasto":3,"total":0,"subtotal":10,"otros_cargos":0},)"
                              R"({"id_gasto":4,"cantidad":2,"precio_unitario":0.005}])";
    QTest::newRow("2 x 0.005 is not above 0.01") << lineas << "3" << "3" << true;
    QTest::newRow("expected 3 and 4") << lineas << "3,4" << "3" << false;
    // With nothing expected the check passes, although expense 3 is covered; extra coverage
    // matters only once something is expected.
    QTest::newRow("nothing expected") << lineas << "" << "3" << true;
    // Amounts as text with a decimal comma are read too. Expense 4 has 0.01 + 0.01 = 0.02 and
    // expense 5 has 3 x 0.01 = 0.03, both above the limit; the lines with id 0 or no id are
    // skipped. Covering 5 without expecting it makes the answer false.
    QTest::newRow("expected {3,4}, covered {3,4,5}")
        << QByteArray(R"([{"id_gasto":3,"total":"1,50"},{"id_gasto":"4","subtotal":0.01,"otros_cargos":0.01},)"
                      R"({"id_gasto":5,"cantidad":"3","precio_unitario":"0,01"},{"id_gasto":0,"total":9},{"total":9}])")
        << "3,4" << "3,4,5" << false;
    // Expense 3 appears on two lines but counts once in the set, so covered and expected are
    // equal.
    QTest::newRow("exactly the expected") << QByteArray(R"([{"id_gasto":3,"total":2},{"id_gasto":4,"total":1},{"id_gasto":3,"total":5}])")
                                          << "3,4" << "3,4" << true;
}

void TstComprobantesFiscalPolicy::coberturaDeLineas()
{
    QFETCH(QByteArray, lineas);
    QFETCH(QString, esperados);
    const QList<QJsonObject> l = objetos(lineas);
    QTEST(ordenado(idsGastoConImporteDesdeDetalleLineas(l)), "cubiertos");
    QTEST(detalleCubreGastosEsperadosParaConfirmar(l, conjunto(esperados)), "cubre");
    // A payment id of 0 must give the same key as no payment at all; otherwise one expense could
    // be counted under two keys.
    QCOMPARE(claveCoberturaFiscalGastoPago(3, 12), QStringLiteral("gasto:3:pago:12"));
    QCOMPARE(claveCoberturaFiscalGastoPago(3, 0), QStringLiteral("gasto:3"));
    QCOMPARE(claveCoberturaFiscalGastoPago(3, std::nullopt), QStringLiteral("gasto:3"));
}

KORVAN_TEST_MAIN(TstComprobantesFiscalPolicy)

} // namespace tst_comprobantes_fiscal_policy

#include "tst_comprobantes_fiscal_policy.moc"
