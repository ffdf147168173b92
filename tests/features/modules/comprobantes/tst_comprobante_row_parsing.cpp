/*
 * Checks how loosely typed comprobante rows are read: their expense ids, files, amounts, links to
 * expenses and payments, and the attachment chosen for them. Rows are written as JSON text and
 * parsed by obj and objs, then passed straight to the functions under test. The same field may
 * arrive as a number, as text, as nested JSON or inside meta_json, and the tables fix which form
 * wins. Later tests build on earlier ideas: the strict link and the attributable amount feed the
 * question of whether a row links an expense, and draft support can veto that link.
 */
#include "features/finance/models/pago.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_comprobante_row_parsing {

namespace {

// Text that is not a JSON object yields an empty object, so a mistyped literal acts like an empty
// row and not like an error.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Elements that are not objects become empty objects and keep their place in the list.
QList<QJsonObject> objs(const QByteArray &json)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array())
        out.append(v.toObject());
    return out;
}

// Joined text shows order and repeats in one comparison; an empty list gives an empty string.
QString idsTexto(const QList<qint64> &ids)
{
    QStringList out;
    for (qint64 id : ids)
        out.append(QString::number(id));
    return out.join(QLatin1Char(','));
}

// Writes id:amount pairs in the order received, such as 1:59.00;2:59.00, so the expected text also
// fixes the decimals printed.
QString importesTexto(const ImportesPorGasto &importes)
{
    QStringList out;
    for (const ImportePorGasto &i : importes)
        out.append(QString::number(i.idGasto) + QLatin1Char(':') + i.importe.toString());
    return out.join(QLatin1Char(';'));
}

// Sends the expected amount through the same formatting as the result, so a table can say 118
// without spelling out decimals. The text must be a readable number.
QString montoTexto(const QString &monto)
{
    return Decimal::fromString(monto)->toString();
}

// Builds a payment whose snapshot covers several expenses. The mode has outer spaces and mixed
// case, so the tests using it also require the mode to be matched after trimming and without
// regard to case.
Pago paraTodos(qint64 id, const QByteArray &snapshot)
{
    Pago p;
    p.idPago = id;
    p.metaJson = QJsonObject{{QStringLiteral("comprobante_modo"), QStringLiteral(" Para_Todos ")},
                             {QStringLiteral("comprobante_aplicaciones_snapshot"), QJsonDocument::fromJson(snapshot).array()}};
    return p;
}

} // namespace

class TstComprobanteRowParsing : public QObject
{
    Q_OBJECT

private slots:
    void snapshotEIds_data();
    void snapshotEIds();
    void archivoYCierre_data();
    void archivoYCierre();
    void mezclaPrefiereSegundo();
    void montosDeSnapshotYPagos();
    void totalDeclarado_data();
    void totalDeclarado();
    void vinculoEstrictoYAtribuible_data();
    void vinculoEstrictoYAtribuible();
    void sustentoDeBorrador_data();
    void sustentoDeBorrador();
    void ligaLineaDeAplicacion_data();
    void ligaLineaDeAplicacion();
    void gastosCubiertos();
    void adjuntosPorRango();
};

void TstComprobanteRowParsing::snapshotEIds_data()
{
    QTest::addColumn<QByteArray>("fila");
    // -1 means no snapshot list was found, which differs from a list with no entries.
    QTest::addColumn<int>("entradas");
    QTest::addColumn<QString>("primero");
    QTest::addColumn<QString>("ids");

    // A snapshot stored as JSON text is parsed, and its first entry supplies the first id when the
    // row has no id field.
    QTest::newRow("snapshot as JSON text")
        << QByteArray(R"({"gastos_rendicion_snapshot":"[{\"id_gasto\":9},{\"id_gasto\":4}]"})") << 2 << "9" << "9,4";
    QTest::newRow("blank snapshot text") << QByteArray(R"({"gastos_rendicion_snapshot":"  "})") << -1 << "" << "";
    // Text that parses but is not an array counts as no snapshot, like blank or broken text.
    QTest::newRow("object snapshot text") << QByteArray(R"({"gastos_rendicion_snapshot":"{\"id_gasto\":1}"})") << -1
                                          << "" << "";
    QTest::newRow("invalid snapshot text") << QByteArray(R"({"gastos_rendicion_snapshot":"[1,"})") << -1 << "" << "";
    QTest::newRow("number snapshot") << QByteArray(R"({"gastos_rendicion_snapshot":3})") << -1 << "" << "";
    QTest::newRow("id as text") << QByteArray(R"({"id_gasto":"12"})") << -1 << "12" << "12";
    // Without id_gasto, the first id comes from ids_gasto, and "7" is read as a number.
    QTest::newRow("ids list first") << QByteArray(R"({"ids_gasto":["7",8]})") << -1 << "7" << "7,8";
    // The two readers differ here: the first id returns the 0 that is present, while the id list
    // drops it and goes on to 5.
    QTest::newRow("id zero") << QByteArray(R"({"id_gasto":0,"ids_gasto":[5]})") << -1 << "0" << "5";
    // Ids are gathered from id_gasto, then ids_gasto, then the snapshot, skipping repeats and
    // values that are not positive numbers: 3, then 4, then 5. The snapshot size still counts the
    // stray "x".
    QTest::newRow("ids in order, once")
        << QByteArray(R"({"id_gasto":3,"ids_gasto":[3,"4",0,-1,"x"],)"
                      R"("gastos_rendicion_snapshot":[{"id_gasto":5},{"id_gasto":4},"x"]})")
        << 3 << "3" << "3,4,5";
    // Only the first entry is tried for the first id, so a non-object there gives none, while the
    // full list still reaches 2.
    QTest::newRow("snapshot first entry not a map")
        << QByteArray(R"({"gastos_rendicion_snapshot":[1,{"id_gasto":2}]})") << 2 << "" << "2";
}

void TstComprobanteRowParsing::snapshotEIds()
{
    QFETCH(QByteArray, fila);
    const QJsonObject c = obj(fila);
    const std::optional<QJsonArray> snapshot = gastosRendicionSnapshotList(c);
    QTEST(snapshot ? int(snapshot->size()) : -1, "entradas");
    const std::optional<qint64> primero = primerIdGastoDesdeComprobanteCanonico(c);
    QTEST(primero ? QString::number(*primero) : QString(), "primero");
    QTEST(idsTexto(idsGastoListaDesdeComprobanteRowCanonico(c)), "ids");
}

void TstComprobanteRowParsing::archivoYCierre_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<qint64>("archivo");
    QTest::addColumn<qint64>("aplicacion");
    QTest::addColumn<bool>("cierre");

    // A file id of 0 does not stop the search, so the 15 in meta_json is used. The application id
    // 10.9 is cut to 10, not rounded to 11.
    QTest::newRow("file of meta as text")
        << QByteArray(R"({"id_archivo":0,"meta_json":{"id_archivo":"15"},"id_aplicacion":10.9})") << qint64(15)
        << qint64(10) << false;
    QTest::newRow("own file, application in camel case")
        << QByteArray(R"({"id_archivo":"3","idAplicacion":" 11 ","cierre_excepcion_rendicion":{"motivo":"x"}})")
        << qint64(3) << qint64(11) << true;
    QTest::newRow("closing in meta")
        << QByteArray(R"({"meta_json":{"cierre_excepcion_rendicion":{"a":1}}})") << qint64(0) << qint64(0) << true;
    // The closing mark has to be an object with content; neither {} nor true is enough.
    QTest::newRow("empty closing or a flag")
        << QByteArray(R"({"cierre_excepcion_rendicion":{},"meta_json":{"cierre_excepcion_rendicion":true}})")
        << qint64(0) << qint64(0) << false;
}

void TstComprobanteRowParsing::archivoYCierre()
{
    QFETCH(QByteArray, fila);
    const QJsonObject c = obj(fila);
    // value_or(0) lets the table use 0 for an absent id.
    QTEST(idArchivoDesdeComprobanteMapCanonico(c).value_or(0), "archivo");
    QTEST(idAplicacionColumnaComprobanteCanonico(c).value_or(0), "aplicacion");
    QTEST(comprobanteTieneCierreExcepcionRendicion(c), "cierre");
}

void TstComprobanteRowParsing::mezclaPrefiereSegundo()
{
    // Rows are matched by numeric id, so "2" in the first list meets 2 in the second. The row
    // without an id is dropped.
    const QList<QJsonObject> merged = mergeComprobantesPorIdPreferirSegundoCanonico(
        objs(R"([{"id_comprobante":1,"ids_gasto":[4,5],"id_gasto":4,"estado":"borrador",
                  "gastos_rendicion_snapshot":[{"id_gasto":4}]},
                 {"estado":"sin id"},
                 {"id_comprobante":"2","total":10}])"),
        objs(R"([{"id_comprobante":1,"estado":"confirmado","ids_gasto":[],"id_gasto":" "},
                 {"id_comprobante":3,"total":5},
                 {"id_comprobante":2,"total":20,"id_gasto":8}])"));

    // Order follows the first list, and ids found only in the second go at the end: 1, 2, 3.
    QCOMPARE(merged.size(), 3);
    // The second row wins field by field, but its empty list and blank text do not erase the
    // filled values of the first. A field it lacks, such as the snapshot, also survives.
    QCOMPARE(merged.at(0),
             obj(R"({"id_comprobante":1,"estado":"confirmado","ids_gasto":[4,5],"id_gasto":4,
                     "gastos_rendicion_snapshot":[{"id_gasto":4}]})"));
    QCOMPARE(merged.at(1), obj(R"({"id_comprobante":2,"total":20,"id_gasto":8})"));
    QCOMPARE(merged.at(2), obj(R"({"id_comprobante":3,"total":5})"));
}

void TstComprobanteRowParsing::montosDeSnapshotYPagos()
{
    const QList<QJsonObject> filas = objs(R"([
        {"gastos_rendicion_snapshot":[{"id_gasto":7,"monto_aplicado_en_pago":0.01,"pagado":"40,5","monto_total":90},
                                      {"id_gasto":8,"monto_aplicado":-3}]},
        {"gastos_rendicion_snapshot":"[{\"id_gasto\":7,\"monto_aplicado\":30,\"monto_total\":120}]"}])");
    // Expense 7 has 0.01, "40,5" and, in the second row, 30. The largest is 40.5, with the comma
    // read as a decimal mark.
    QCOMPARE(maxMontoAplicadoSnapshotParaIdGastoCanonico(filas, 7).toString(), montoTexto("40.5"));
    // A negative applied amount never goes below the zero result.
    QCOMPARE(maxMontoAplicadoSnapshotParaIdGastoCanonico(filas, 8), Decimal());
    QCOMPARE(maxMontoTotalSnapshotParaIdGastoCanonico(filas, 7).toString(), montoTexto("120"));

    // This payment holds 99 for expense 7, but its mode is changed to por_gasto so that it has to
    // be ignored.
    Pago porGasto = paraTodos(3, R"([{"id_gasto":7,"monto_aplicado":99}])");
    porGasto.metaJson->insert(QStringLiteral("comprobante_modo"), QStringLiteral("por_gasto"));
    const QList<Pago> pagos{paraTodos(1, R"([{"id_gasto":7,"monto_aplicado":0,"pagado":50},{"id_gasto":7,"pagado":60}])"),
                            paraTodos(2, R"([{"id_gasto":7,"monto_aplicado_en_pago":"25,5"}])"), porGasto};
    // With no payment id given, payments 1 and 2 both hold expense 7 and the answer is zero, not a
    // sum or a pick.
    QCOMPARE(montoAplicadoEnPagoDesdePagosListCanonico(pagos, 7), Decimal());
    // Entries for the same expense inside one payment are not added: 50 and 60 give 60, not 110.
    QCOMPARE(montoAplicadoEnPagoDesdePagosListCanonico(pagos, 7, 1).toString(), montoTexto("60"));
    QCOMPARE(montoAplicadoEnPagoDesdePagosListCanonico(pagos, 7, 2).toString(), montoTexto("25.5"));
    QCOMPARE(montoAplicadoEnPagoDesdePagosListCanonico(pagos, 7, 3), Decimal());
    // Leaving out payment 1 makes payment 2 the only candidate, so its amount is returned without
    // naming it.
    QCOMPARE(montoAplicadoEnPagoDesdePagosListCanonico(pagos.mid(1), 7).toString(), montoTexto("25.5"));
}

void TstComprobanteRowParsing::totalDeclarado_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("porGasto");

    // The lines add up to 50 + 50 = 100, which is the subtotal and not the total, so they are
    // taken as amounts before tax. Scaling by 118 / 100 turns each 50 into 59.
    QTest::newRow("factura lines as bases")
        << QByteArray(R"({"tipo":"factura","subtotal":100,"total":118,
                          "detalle_lineas":[{"id_gasto":1,"total":50},{"id_gasto":2,"total":50}]})")
        << "118" << "1:59.00;2:59.00";
    // The header total is 0, so the lines decide: 30 + 20 + 5 = 55. The line of expense 0 counts
    // in that total but gets no share, leaving 50 for expense 1.
    QTest::newRow("lines of one expense added")
        << QByteArray(R"({"tipo":"boleta","total":0,
                          "detalle_lineas":[{"id_gasto":1,"total":30},{"id_gasto":"1","total":20},{"id_gasto":0,"total":5}]})")
        << "55" << "1:50.00";
    // The items win over a header that is much larger, and with no expense id there is nothing to
    // share out.
    QTest::newRow("item total, gap not explained")
        << QByteArray(R"({"tipo":"boleta","total":250,"items":[{"total":100}]})") << "100" << "";
    QTest::newRow("header total only") << QByteArray(R"({"total":80})") << "80" << "";
    // total_fiscal_sire takes precedence over total, and 118.004 is rounded to cents.
    QTest::newRow("register total") << QByteArray(R"({"total":99,"total_fiscal_sire":118.004})") << "118" << "";
    // A number with both a thousands point and a decimal comma is not interpreted; it counts as
    // zero and creates no share.
    QTest::newRow("grouped thousands read as nothing")
        << QByteArray(R"({"total":"1.234,50","detalle_lineas":[{"id_gasto":1,"total":"1.234,50"}]})") << "0" << "";
}

void TstComprobanteRowParsing::totalDeclarado()
{
    QFETCH(QByteArray, fila);
    QFETCH(QString, total);
    const QJsonObject c = obj(fila);
    QCOMPARE(totalFiscalDeclaradoEnComprobanteCanonico(c).toString(), montoTexto(total));
    QTEST(importesTexto(importesFiscalOperativosPorIdGastoDesdeDetalle(c)), "porGasto");
}

void TstComprobanteRowParsing::vinculoEstrictoYAtribuible_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<QString>("estricto");
    QTest::addColumn<qint64>("gasto");
    QTest::addColumn<QString>("atribuible");
    QTest::addColumn<bool>("liga");

    // Detail lines with an amount define the strict link, so expense 2, whose line is 0, stays
    // out.
    QTest::newRow("detail line without amount")
        << QByteArray(R"({"detalle_lineas":[{"id_gasto":1,"total":100},{"id_gasto":2,"total":0}]})") << "1"
        << qint64(2) << "0" << false;
    // The link holds although no amount is known: an attributable amount of 0 alone does not rule
    // it out.
    QTest::newRow("ids and snapshot of the same size")
        << QByteArray(R"({"id_gasto":5,"ids_gasto":[5,6],"gastos_rendicion_snapshot":[{"id_gasto":5},{"id_gasto":6}]})")
        << "5,6" << qint64(6) << "0" << true;
    // A snapshot shorter than the id list narrows it, so 6 is no longer linked.
    QTest::newRow("snapshot of one entry")
        << QByteArray(R"({"id_gasto":5,"ids_gasto":[5,6],"gastos_rendicion_snapshot":[{"id_gasto":5}]})") << "5"
        << qint64(6) << "0" << false;
    QTest::newRow("ids without id") << QByteArray(R"({"ids_gasto":[8,9]})") << "8,9" << qint64(9) << "0" << true;
    QTest::newRow("only a snapshot of one entry")
        << QByteArray(R"({"gastos_rendicion_snapshot":[{"id_gasto":4,"total":20}]})") << "4" << qint64(4) << "20"
        << true;
    QTest::newRow("nothing") << QByteArray("{}") << "" << qint64(1) << "0" << false;
    QTest::newRow("single expense gets the total") << QByteArray(R"({"id_gasto":5,"total":118})") << "5" << qint64(5)
                                                   << "118" << true;
    // The total belongs to the row's single expense and is not offered to another one.
    QTest::newRow("single expense, another asked") << QByteArray(R"({"id_gasto":5,"total":118})") << "5" << qint64(6)
                                                   << "0" << false;
    // Each expense takes its own snapshot total, 59 + 59 = 118, so the full total is not counted
    // twice.
    const QByteArray compartida = R"({"tipo":"factura","subtotal":100,"total":118,"id_gasto":5,"ids_gasto":[5,6],
        "gastos_rendicion_snapshot":[{"id_gasto":5,"total":59},{"id_gasto":6,"total":59}]})";
    QTest::newRow("snapshot share of 5") << compartida << "5,6" << qint64(5) << "59" << true;
    QTest::newRow("snapshot share of 6") << compartida << "5,6" << qint64(6) << "59" << true;
    QTest::newRow("outside the link") << compartida << "5,6" << qint64(7) << "0" << false;
    // Only expense 1 has a detail line, so it receives the whole 150 and not the 100 on that line.
    // Expense 2 is in ids_gasto but gets nothing.
    const QByteArray sire = R"({"total_fiscal_sire":150,"ids_gasto":[1,2],"detalle_lineas":[{"id_gasto":1,"total":100}]})";
    QTest::newRow("declared total to the only detailed expense") << sire << "1" << qint64(1) << "150" << true;
    QTest::newRow("other expense of the register total") << sire << "1" << qint64(2) << "0" << false;
    // These two rows fix the limit at above 0.5: 0.50 is still attributed but does not link, and
    // 0.51 does. The strict list is empty, so the amount decides.
    QTest::newRow("half a sol does not link")
        << QByteArray(R"({"estado":"confirmado","gastos_rendicion_snapshot":[{"id_gasto":4,"total":0.5},{"id_gasto":5,"total":9}]})")
        << "" << qint64(4) << "0.5" << false;
    QTest::newRow("above half a sol links")
        << QByteArray(R"({"estado":"confirmado","gastos_rendicion_snapshot":[{"id_gasto":4,"total":0.51},{"id_gasto":5,"total":9}]})")
        << "" << qint64(4) << "0.51" << true;
    // The entry for expense 4 has no total, so it takes the 12 of the item sharing its
    // id_economico 3.
    QTest::newRow("snapshot share from the items of its concept")
        << QByteArray(R"({"ids_gasto":[4,5],"items":[{"id_economico":3,"total":12}],
                          "gastos_rendicion_snapshot":[{"id_gasto":4,"id_economico":3},{"id_gasto":5}]})")
        << "4,5" << qint64(4) << "12" << true;
    // The strict link and the amount are both present, yet a draft without support still links
    // nothing.
    QTest::newRow("draft without support links nothing")
        << QByteArray(R"({"estado":"borrador","id_gasto":5,"total":118})") << "5" << qint64(5) << "118" << false;
}

void TstComprobanteRowParsing::vinculoEstrictoYAtribuible()
{
    QFETCH(QByteArray, fila);
    QFETCH(qint64, gasto);
    QFETCH(QString, atribuible);
    const QJsonObject c = obj(fila);
    // The strict list depends on the row alone; the next two calls ask about one expense, which
    // may be outside it.
    QTEST(idsTexto(idsGastoVinculoRendicionEstrictoCanonico(c)), "estricto");
    QCOMPARE(fiscalAtribuibleComprobanteAGastoCanonico(c, gasto).toString(), montoTexto(atribuible));
    QTEST(comprobanteLigaIdGastoCanonico(c, gasto), "liga");
}

void TstComprobanteRowParsing::sustentoDeBorrador_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<bool>("sustento");

    // The support test restricts drafts only; a row in another state, or with none, passes without
    // any document data.
    QTest::newRow("confirmed") << QByteArray(R"({"estado":"confirmado"})") << true;
    QTest::newRow("no state") << QByteArray("{}") << true;
    QTest::newRow("draft with series and number") << QByteArray(R"({"estado":" Borrador ","serie":"F001","numero":"9"})")
                                                  << true;
    // Both series and number are needed, and a number made of spaces counts as missing.
    QTest::newRow("draft with series only") << QByteArray(R"({"estado":"borrador","serie":"F001","numero":" "})")
                                            << false;
    QTest::newRow("draft with a file in meta") << QByteArray(R"({"estado":"borrador","meta_json":{"id_archivo":3}})")
                                               << true;
    // A subtotal that is present is used even when it is 0, so the total of 50 is not consulted.
    QTest::newRow("line whose subtotal 0 decides")
        << QByteArray(R"({"estado":"borrador","detalle_lineas":[{"subtotal":0,"total":50}]})") << false;
    QTest::newRow("line with a total") << QByteArray(R"({"estado":"borrador","detalle_lineas":[{"total":50}]})") << true;
    // An explicit expense 0 disqualifies the line, unlike the row before, where the field is
    // simply absent.
    QTest::newRow("line of expense 0")
        << QByteArray(R"({"estado":"borrador","detalle_lineas":[{"id_gasto":0,"total":50}]})") << false;
    // One valid line is enough: the first is skipped and "1,5" on the second gives a positive
    // amount.
    QTest::newRow("line of expense 2")
        << QByteArray(R"({"estado":"borrador","detalle_lineas":[{"id_gasto":0,"total":50},{"id_gasto":2,"monto":"1,5"}]})")
        << true;
}

void TstComprobanteRowParsing::sustentoDeBorrador()
{
    QFETCH(QByteArray, fila);
    QTEST(comprobanteBorradorTieneSustentoFiscal(obj(fila)), "sustento");
}

void TstComprobanteRowParsing::ligaLineaDeAplicacion_data()
{
    QTest::addColumn<QByteArray>("fila");
    QTest::addColumn<qint64>("aplicacion");
    QTest::addColumn<qint64>("gasto");
    QTest::addColumn<qint64>("pago");
    QTest::addColumn<bool>("liga");

    const QByteArray propia = R"({"id_aplicacion":10,"id_gasto":5,"total":50,"id_pago":3})";
    // A matching application id settles the link, so neither expense 99 nor payment 8 is held
    // against it.
    QTest::newRow("own line whatever the expense") << propia << qint64(10) << qint64(99) << qint64(8) << true;
    // Draft support is still required when the application id matches.
    QTest::newRow("draft of its line without support")
        << QByteArray(R"({"estado":"borrador","id_aplicacion":10,"id_gasto":5})") << qint64(10) << qint64(5)
        << qint64(0) << false;
    // A different application id is no refusal; the row can still link through its expense.
    QTest::newRow("other line linked by the expense")
        << QByteArray(R"({"id_aplicacion":11,"id_gasto":5,"total":50})") << qint64(10) << qint64(5) << qint64(0)
        << true;
    QTest::newRow("same payment") << propia << qint64(0) << qint64(5) << qint64(3) << true;
    // The expense matches, but a payment id that was given must match as well.
    QTest::newRow("other payment") << propia << qint64(0) << qint64(5) << qint64(4) << false;
    QTest::newRow("expense not justified") << propia << qint64(0) << qint64(6) << qint64(0) << false;
}

void TstComprobanteRowParsing::ligaLineaDeAplicacion()
{
    QFETCH(QByteArray, fila);
    QFETCH(qint64, aplicacion);
    QFETCH(qint64, gasto);
    QFETCH(qint64, pago);
    // The table writes 0 for an absent id, because the function expects an empty optional there.
    const auto opcional = [](qint64 v) { return v ? std::optional<qint64>(v) : std::nullopt; };
    QTEST(comprobanteLigaLineaAplicacionCanonico(obj(fila), opcional(aplicacion), gasto, opcional(pago)), "liga");
}

void TstComprobanteRowParsing::gastosCubiertos()
{
    // A row without sentido counts like a purchase, and a sale is skipped. Expense 3 is left out
    // because 0.3 is too small to link, while 5 and 6 are covered by their ids without any amount.
    const QSet<qint64> cubiertos = idsGastoCubiertosPorComprobantesFromMapsCanonico(objs(R"([
        {"id_gasto":1,"total":100},
        {"sentido":"venta","id_gasto":2,"total":100},
        {"sentido":" Compra ","ids_gasto":[3,4],"gastos_rendicion_snapshot":[{"id_gasto":3,"total":0.3},{"id_gasto":4,"total":40}]},
        {"ids_gasto":[5,6]}])"));
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(cubiertos, (QSet<qint64>{1, 4, 5, 6}));
}

void TstComprobanteRowParsing::adjuntosPorRango()
{
    const QJsonObject fila = obj(R"({"id_comprobante":1,"estado":"confirmado","id_archivo":70,"id_pago":3,
                                     "id_gasto":5,"total":50})");
    // Rows 2 and 3 share payment 3 with the base row, which is itself repeated in the list. Row 4
    // is a sale, and row 5 has another payment and another expense, so both stay out.
    const QList<QJsonObject> lista = objs(R"([
        {"id_comprobante":2,"estado":"borrador","id_pago":3},
        {"id_comprobante":3,"estado":"borrador","id_pago":3,"id_archivo":71},
        {"id_comprobante":1,"estado":"confirmado","id_archivo":70,"id_pago":3,"id_gasto":5,"total":50},
        {"id_comprobante":4,"sentido":"venta","id_pago":3,"id_archivo":72},
        {"id_comprobante":5,"id_pago":9,"id_gasto":6,"total":10}])");

    QList<qint64> orden;
    for (const QJsonObject &c : comprobantesVinculadosParaAdjuntoFiscalCanonico(fila, lista))
        orden.append(c.value(QStringLiteral("id_comprobante")).toInteger());
    // Row 3 moves ahead of row 2 because it has a file, both drafts precede the confirmed row, and
    // row 1 appears once despite being passed twice.
    QCOMPARE(orden, (QList<qint64>{3, 2, 1}));
    // The file comes from the best ranked row, so 71 is preferred to the base row's own 70.
    QCOMPARE(idArchivoAdjuntoPreferidoDesdeComprobanteCanonico(fila, lista), std::optional<qint64>(71));
    // With no file in the row and no other rows to search, the result is empty and not 0.
    QCOMPARE(idArchivoAdjuntoPreferidoDesdeComprobanteCanonico(obj(R"({"id_gasto":8})"), {}), std::nullopt);
}

KORVAN_TEST_MAIN(TstComprobanteRowParsing)

} // namespace tst_comprobante_row_parsing

#include "tst_comprobante_row_parsing.moc"
