/*
 * Checks how the report models are read from JSON, field by field: which values make a record fail
 * with DecodeException and which fall back to a default. The failing cases come as tables of small
 * fixtures, each breaking one rule, and small helpers wrap a few fields in the envelope a response
 * needs. Other tests read deliberately untidy input and compare the resulting fields, including
 * derived ones such as labels and states. The strictness differs between models and even between
 * fields with the same name, so a rule seen in one record can't be assumed for another. The last
 * table covers keys that are checked but not kept.
 */
#include "features/modules/reportes/models/cuentas_reporte.h"
#include "features/modules/reportes/models/devolucion_isc_reporte.h"
#include "features/modules/reportes/models/subsidio_diesel_reporte.h"
#include "features/modules/reportes/models/subsidio_grifo.h"
#include "features/modules/reportes/models/trazabilidad_reporte.h"
#include "core/api/api_client.h"

#include <QJsonDocument>

#include <functional>
#include <map>
#include <QTest>
#include "test_main.h"

namespace tst_reportes_modelos {

namespace {

// Stops the whole test program on a malformed fixture. A typo in a fixture therefore can't pass
// for the decoding failure a test expects.
QJsonObject obj(const QByteArray &json)
{
    QJsonParseError e{};
    const QJsonDocument d = QJsonDocument::fromJson(json, &e);
    if (e.error != QJsonParseError::NoError || !d.isObject())
        qFatal("bad fixture: %s", json.constData());
    return d.object();
}

// Dereferences the parsed result without a check, so the text must be a valid number.
Decimal dec(const char *t)
{
    return *Decimal::fromString(QString::fromLatin1(t));
}

// Takes raw JSON members without braces and adds the required id, so that a failure comes from the
// given field. For example, "monto": 3 gives {"id_gasto": 5, "monto": 3}. The comma is left out
// when there are no fields, as the JSON would be invalid with it.
QByteArray gasto(const QByteArray &campos)
{
    return R"({"id_gasto": 5)" + (campos.isEmpty() ? QByteArray() : ", " + campos) + "}";
}

// Wraps the fields in one receivable of a full response. No "lado" is set, so the account takes
// the default side unless the fields say otherwise.
QByteArray cuenta(const QByteArray &campos)
{
    return R"({"cuentas_cobrar": [{"id_ref": 9)" + (campos.isEmpty() ? QByteArray() : ", " + campos) + "}]}";
}

// Adds no id, because a line has no required key: empty fields give a valid empty object.
QByteArray linea(const QByteArray &campos)
{
    return R"({"lineas": [{)" + campos + "}]}";
}

} // namespace

class TstReportesModelos : public QObject
{
    Q_OBJECT
private slots:
    void servicesReportFails_data();
    void servicesReportFails();
    void servicesTolerantAndDefaults();
    void voucherLabel_data();
    void voucherLabel();
    void expensesAndPayments();
    void eventualesReportFails_data();
    void eventualesReportFails();
    void accountsFail_data();
    void accountsFail();
    void accountState_data();
    void accountState();
    void accountReading();
    void voucherFlag_data();
    void voucherFlag();
    void refundFails_data();
    void refundFails();
    void refundReading();
    void dieselLine_data();
    void dieselLine();
    void subsidyFails_data();
    void subsidyFails();
    void subsidyReading();
    void droppedKeysAreChecked_data();
    void droppedKeysAreChecked();
};

// Each fixture breaks one rule, often deep inside the response. A failure in a nested voucher,
// expense, payment or event must reach the top, and not just drop the element that holds it.
void TstReportesModelos::servicesReportFails_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("service without id") << QByteArray(R"({"servicios": [{"codigo": "E1"}]})");
    QTest::newRow("service id as text") << QByteArray(R"({"servicios": [{"id_servicio": "1"}]})");
    // An optional text may be missing, but a number in its place is an error and is not converted.
    QTest::newRow("text? as a number") << QByteArray(R"({"servicios": [{"id_servicio": 1, "codigo": 7}]})");
    QTest::newRow("int? as text") << QByteArray(R"({"servicios": [{"id_servicio": 1, "id_flete": "2"}]})");
    QTest::newRow("list as object") << QByteArray(R"({"servicios": [{"id_servicio": 1, "cobros": {}}]})");
    QTest::newRow("gap list as text") << QByteArray(R"({"servicios": [{"id_servicio": 1, "brechas": "a"}]})");
    QTest::newRow("services as object") << QByteArray(R"({"servicios": {}})");
    // An empty object counts as a voucher that is present, so its id is required. An empty list in
    // the same place is read as no voucher, as the tolerant test below shows.
    QTest::newRow("sale voucher without id") << QByteArray(R"({"servicios": [{"id_servicio": 1, "comprobante_venta": {}}]})");
    QTest::newRow("voucher serie not kept, as number")
        << QByteArray(R"({"servicios": [{"id_servicio": 1, "comprobante_venta": {"id_comprobante": 2, "serie": 1}}]})");
    QTest::newRow("voucher line without id_item")
        << QByteArray(R"({"servicios": [{"id_servicio": 1, "comprobante_venta": {"id_comprobante": 2, "items": [{}]}}]})");
    QTest::newRow("voucher line unidad as number") << QByteArray(
        R"({"servicios": [{"id_servicio": 1, "comprobante_venta": {"id_comprobante": 2, "items": [{"id_item": 1, "unidad": 3}]}}]})");
    QTest::newRow("voucher line orden as text") << QByteArray(
        R"({"servicios": [{"id_servicio": 1, "comprobante_venta": {"id_comprobante": 2, "items": [{"id_item": 1, "orden": "1"}]}}]})");
    QTest::newRow("event requiere_comprobante as text")
        << QByteArray(R"({"servicios": [{"id_servicio": 1, "recorrido": [{"requiere_comprobante": "si"}]}]})");
    QTest::newRow("event monto as text") << QByteArray(R"({"servicios": [{"id_servicio": 1, "recorrido": [{"monto": "5"}]}]})");
    QTest::newRow("event fecha as number") << QByteArray(R"({"servicios": [{"id_servicio": 1, "recorrido": [{"fecha": 5}]}]})");
    QTest::newRow("event id_ref as text") << QByteArray(R"({"servicios": [{"id_servicio": 1, "recorrido": [{"id_ref": "5"}]}]})");
    // The amount of an expense must be a JSON number, even though a service accepts its own
    // "monto_servicio" as text.
    QTest::newRow("expense monto as text")
        << QByteArray(R"({"servicios": [{"id_servicio": 1, "gastos_recurrentes": [)" + gasto(R"("monto": "1250.50")") + "]}]}");
    QTest::newRow("expense id_economico as text")
        << QByteArray(R"({"servicios": [{"id_servicio": 1, "gastos_recurrentes": [)" + gasto(R"("id_economico": "3")") + "]}]}");
    QTest::newRow("expense path parsed and dropped")
        << QByteArray(R"({"servicios": [{"id_servicio": 1, "gastos_recurrentes": [)" + gasto(R"("recorrido": [{"monto": "x"}])") + "]}]}");
    // A payment needs two ids, its own and that of its application, so one alone is not enough.
    QTest::newRow("payment without id_aplicacion") << QByteArray(
        R"({"servicios": [{"id_servicio": 1, "gastos_recurrentes": [)" + gasto(R"("pagos": [{"id_pago": 3}])") + "]}]}");
    QTest::newRow("payment monto_pago as text") << QByteArray(
        R"({"servicios": [{"id_servicio": 1, "gastos_recurrentes": [)"
        + gasto(R"("pagos": [{"id_pago": 3, "id_aplicacion": 4, "monto_pago": "1"}])") + "]}]}");
    QTest::newRow("payment id_instrumento_libro as text") << QByteArray(
        R"({"servicios": [{"id_servicio": 1, "gastos_recurrentes": [)"
        + gasto(R"("pagos": [{"id_pago": 3, "id_aplicacion": 4, "id_instrumento_libro": "1"}])") + "]}]}");
    QTest::newRow("collection without id_cobro") << QByteArray(R"({"servicios": [{"id_servicio": 1, "cobros": [{"monto": 5}]}]})");
    QTest::newRow("collection itf as text")
        << QByteArray(R"({"servicios": [{"id_servicio": 1, "cobros": [{"id_cobro": 1, "itf": "0.5"}]}]})");
    QTest::newRow("collection origen as number")
        << QByteArray(R"({"servicios": [{"id_servicio": 1, "cobros": [{"id_cobro": 1, "origen": 2}]}]})");
    QTest::newRow("meses not a list") << QByteArray(R"({"meses": "2025-01"})");
    QTest::newRow("total as text") << QByteArray(R"({"total": "3"})");
    QTest::newRow("bloques_activos as object") << QByteArray(R"({"bloques_activos": {}})");
}

void TstReportesModelos::servicesReportFails()
{
    QFETCH(QByteArray, json);
    // The fixture is parsed before the macro, which leaves the decoder as the one call under test
    // inside it.
    const QJsonObject o = obj(json);
    QVERIFY_THROWS_EXCEPTION(DecodeException, TrazabilidadServiciosResponse::fromJson(o));
}

// The opposite of the failing table: untidy values that must not make the response fail. Amounts
// fall back to zero, nested objects of the wrong kind become absent, and list elements that are
// not objects are skipped.
void TstReportesModelos::servicesTolerantAndDefaults()
{
    const TrazabilidadServiciosResponse r = TrazabilidadServiciosResponse::fromJson(obj(R"({
        "ok": "cualquiera", "kpis": [], "meses": ["2025-01"], "total": 2, "bloques_activos": null,
        "servicios": [3, "x",
          {"id_servicio": 1.9, "monto_servicio": "1250.50", "igv": "abc", "detraccion": true,
           "brechas": ["a", null, 3], "cobros": [1, {"id_cobro": 1, "monto": 20, "tiene_voucher": 1}, "x"],
           "comprobante_venta": [], "remitente": "texto", "ticket_peso": {"peso": 12},
           "codigo": " E-1 ", "cuenta_en_cobrado": {}},
          {"id_servicio": 2, "moneda": ""}]})"));
    // A list where an object belongs gives an empty summary here. The accounts and refund
    // responses reject the same input.
    QCOMPARE(r.kpis, QVariantMap());
    // The elements 3 and "x" are not objects and are skipped, leaving two of four.
    QCOMPARE(r.servicios.size(), 2);
    const ServicioTrazabilidad &s = r.servicios.first();
    // Ids sent with a fraction are cut, not rounded: 1.9 gives 1.
    QCOMPARE(s.idServicio, qint64(1));
    // Numeric text is accepted for a service amount. Unreadable text, a boolean and a missing key
    // all give zero in the next three checks.
    QCOMPARE(s.montoServicio, dec("1250.5"));
    QCOMPARE(s.igv, Decimal());
    QCOMPARE(s.detraccion, Decimal());
    QCOMPARE(s.totalFactura, Decimal());
    // The default currency stands in for a missing key. An empty string is kept as it is, which
    // the second service shows at the end of this test.
    QCOMPARE(s.moneda, QStringLiteral("PEN"));
    // The code keeps its outer blanks; trimming is left to whoever shows it.
    QCOMPARE(s.codigo, std::optional<QString>(QStringLiteral(" E-1 ")));
    // Gap entries are turned into text one by one, so a null is not dropped but becomes the word
    // "null" and the list keeps its length.
    QCOMPARE(s.brechas, (QStringList{"a", "null", "3"}));
    QCOMPARE(s.cobros.size(), 1);
    // The number 1 does not count as a voucher flag in a collection, while the movement of an
    // account does accept it.
    QVERIFY(!s.cobros.first().tieneVoucher);
    QCOMPARE(s.cobros.first().monto, Decimal::fromInteger(20));
    QCOMPARE(s.cobros.first().moneda, QStringLiteral("PEN"));
    // A list or a text where an object belongs leaves these members unset, so readers must test
    // them before use.
    QVERIFY(!s.comprobanteVenta);
    QVERIFY(!s.remitente);
    QCOMPARE(s.ticketPeso->value(QStringLiteral("peso")).toInt(), 12);
    QCOMPARE(r.servicios.at(1).moneda, QString());
}

// The label is the first of three that has something to show: the trimmed series, then the type,
// then a text made from the id. A series of blanks counts as missing, so the second case gives
// "01".
void TstReportesModelos::voucherLabel_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("etiqueta");
    QTest::newRow("series trimmed") << QByteArray(R"({"id_comprobante": 77, "serie_numero": " F001-123 ", "tipo": "01"})")
                                    << "F001-123";
    QTest::newRow("type when no series") << QByteArray(R"({"id_comprobante": 77, "serie_numero": "  ", "tipo": "01"})")
                                         << "01";
    QTest::newRow("neither") << QByteArray(R"({"id_comprobante": 77})") << "CPE #77";
}

void TstReportesModelos::voucherLabel()
{
    QFETCH(QByteArray, json);
    const ComprobanteTrazabilidad c = ComprobanteTrazabilidad::fromJson(obj(json));
    QTEST(c.etiqueta(), "etiqueta");
    QCOMPARE(c.moneda, QStringLiteral("PEN"));
}

// Reads one expense with its payments and vouchers, mixing nulls, wrong kinds and missing keys to
// pin the default of each field.
void TstReportesModelos::expensesAndPayments()
{
    const GastoTrazabilidad g = GastoTrazabilidad::fromJson(obj(R"({"id_gasto": 5, "monto": null,
        "fecha_gasto": 20250101, "economico_grupo": "  ", "economico_tipo": "Combustible", "estado_comprobante": [],
        "pagado": 12.5, "pagos": [{"id_pago": 3, "id_aplicacion": 4, "monto_aplicado": 10,
        "requiere_comprobante": "true"}], "comprobantes": [{"id_comprobante": 8, "items": [{"id_item": 1,
        "descripcion": null, "cantidad": "2"}]}]})"));
    QCOMPARE(g.monto, Decimal());
    // A numeric date is turned into text here, whereas the date of a travel event fails when it is
    // a number.
    QCOMPARE(g.fechaGasto, std::optional<QString>(QStringLiteral("20250101")));
    // A blank group gives way to the type. When neither is present the group stays unset, as the
    // second expense at the end shows.
    QCOMPARE(g.economicoGrupo, std::optional<QString>(QStringLiteral("Combustible")));
    QCOMPARE(g.economicoAmbito, QStringLiteral("operativo"));
    QCOMPARE(g.pagado, dec("12.5"));
    QCOMPARE(g.pagos.size(), 1);
    QCOMPARE(g.pagos.first().montoAplicado, Decimal::fromInteger(10));
    // The text "true" is read as false in a payment. The same key in a travel event makes the
    // record fail when it is text.
    QVERIFY(!g.pagos.first().requiereComprobante);
    // A null description becomes an empty string, so the field can be shown without a check.
    QCOMPARE(g.comprobantes.first().items.first().descripcion, QString());
    // The quantity of a voucher line may be numeric text, unlike the amounts of the expense around
    // it.
    QCOMPARE(g.comprobantes.first().items.first().cantidad, Decimal::fromInteger(2));
    const GastoTrazabilidad sinGrupo = GastoTrazabilidad::fromJson(obj(R"({"id_gasto": 6})"));
    QVERIFY(!sinGrupo.economicoGrupo);
}

// The list's expenses go through the same strict rules as those inside a service, so the helper
// for a single expense serves both tables.
void TstReportesModelos::eventualesReportFails_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("ambito as number") << QByteArray(R"({"ambito": 1})");
    QTest::newRow("total as text") << QByteArray(R"({"total": "1"})");
    QTest::newRow("meses as object") << QByteArray(R"({"meses": {}})");
    QTest::newRow("expense pendiente_pago as text") << QByteArray(R"({"eventuales": [)" + gasto(R"("pendiente_pago": "1")") + "]}");
    QTest::newRow("expense id_ejecutora as text") << QByteArray(R"({"eventuales": [)" + gasto(R"("id_ejecutora": "1")") + "]}");
}

void TstReportesModelos::eventualesReportFails()
{
    QFETCH(QByteArray, json);
    const QJsonObject o = obj(json);
    QVERIFY_THROWS_EXCEPTION(DecodeException, TrazabilidadEventualesResponse::fromJson(o));
    // A tolerant summary and a skipped element stay readable.
    const TrazabilidadEventualesResponse ok = TrazabilidadEventualesResponse::fromJson(
        obj(R"({"kpis": 3, "ok": false, "eventuales": [2, {"id_gasto": 1, "economico_ambito": "administrativo"}]})"));
    // The number 2 is skipped and "kpis": 3 does not fail. The fixture does not depend on the data
    // row, so this half repeats the same check for each failing case.
    QCOMPARE(ok.eventuales.size(), 1);
    QCOMPARE(ok.eventuales.first().economicoAmbito, QStringLiteral("administrativo"));
}

// Accounts are read more strictly than services at the top level: here "ok" must be a boolean and
// "kpis" an object, while the services response accepts other kinds for both.
void TstReportesModelos::accountsFail_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("account without id_ref") << QByteArray(R"({"cuentas_cobrar": [{"lado": "cxc"}]})");
    QTest::newRow("id_ref as text") << QByteArray(R"({"cuentas_pagar": [{"id_ref": "9"}]})");
    QTest::newRow("lado as number") << cuenta(R"("lado": 1)");
    QTest::newRow("estado as bool") << cuenta(R"("estado": true)");
    QTest::newRow("dias_antiguedad as text") << cuenta(R"("dias_antiguedad": "3")");
    // Keys marked as not kept have no member in the model, but a wrong kind still rejects the
    // whole answer.
    QTest::newRow("id_servicio as text (not kept)") << cuenta(R"("id_servicio": "1")");
    QTest::newRow("id_gasto as text (not kept)") << cuenta(R"("id_gasto": "1")");
    QTest::newRow("movements as object") << cuenta(R"("movimientos": {})");
    QTest::newRow("movement tipo as number") << cuenta(R"("movimientos": [{"tipo": 1}])");
    QTest::newRow("movement id_ref as text") << cuenta(R"("movimientos": [{"id_ref": "1"}])");
    QTest::newRow("movement id_aplicacion as text (not kept)") << cuenta(R"("movimientos": [{"id_aplicacion": "1"}])");
    QTest::newRow("kpis as list") << QByteArray(R"({"kpis": []})");
    QTest::newRow("ok as text") << QByteArray(R"({"ok": "true"})");
    QTest::newRow("meses as object") << QByteArray(R"({"meses": {}})");
    QTest::newRow("lado of the answer as number") << QByteArray(R"({"lado": 1})");
    QTest::newRow("total as text") << QByteArray(R"({"total": "1"})");
    QTest::newRow("receivables as object") << QByteArray(R"({"cuentas_cobrar": {}})");
}

void TstReportesModelos::accountsFail()
{
    QFETCH(QByteArray, json);
    const QJsonObject o = obj(json);
    QVERIFY_THROWS_EXCEPTION(DecodeException, ReporteCuentasResponse::fromJson(o));
}

// A receivable with no total can't be known to be fully paid, so a closing state is changed to
// "parcial" once something was collected. Side, total, amount moved and state all have to agree
// for that, and the rows alter them one at a time.
void TstReportesModelos::accountState_data()
{
    QTest::addColumn<QByteArray>("campos");
    QTest::addColumn<QString>("estado");
    QTest::newRow("receivable without total, collected: parcial")
        << QByteArray(R"("monto_total": 0, "movido": 150, "estado": "Pagado")") << "parcial";
    // The missing total counts as zero, the amount moved is accepted as text, and the state is
    // trimmed and lower-cased before it is compared.
    QTest::newRow("liquidado too") << QByteArray(R"("movido": "150", "estado": " LIQUIDADO ")") << "parcial";
    QTest::newRow("with a total it stays") << QByteArray(R"("monto_total": 150, "movido": 150, "estado": "Pagado")")
                                           << "pagado";
    // The rule is for receivables; a payable with the same figures keeps its state.
    QTest::newRow("a payable stays") << QByteArray(R"("lado": "cxp", "monto_total": 0, "movido": 150, "estado": "pagado")")
                                     << "pagado";
    // An amount of 0.01 is treated as nothing, on both sides: collecting 0.01 does not trigger the
    // change, and a total of 0.01 in the next row counts as no total.
    QTest::newRow("0.01 collected stays") << QByteArray(R"("monto_total": 0, "movido": 0.01, "estado": "pagado")")
                                          << "pagado";
    QTest::newRow("total of 0.01 is no total") << QByteArray(R"("monto_total": 0.01, "movido": 5, "estado": "pagado")")
                                               << "parcial";
    QTest::newRow("other states stay") << QByteArray(R"("monto_total": 0, "movido": 5, "estado": "pendiente")")
                                       << "pendiente";
    // The state has no default word; a missing one is read as empty text.
    QTest::newRow("absent state") << QByteArray() << "";
}

void TstReportesModelos::accountState()
{
    QFETCH(QByteArray, campos);
    const ReporteCuentasResponse r = ReporteCuentasResponse::fromJson(obj(cuenta(campos)));
    QTEST(r.cuentasCobrar.first().estado, "estado");
}

// Two receivables show the defaults and the trimming side by side. The first has blank or empty
// fields, the second has values with extra blanks or of another kind.
void TstReportesModelos::accountReading()
{
    const ReporteCuentasResponse r = ReporteCuentasResponse::fromJson(obj(R"({"ok": null, "kpis": {"por_cobrar": 5},
        "cuentas_cobrar": [7, {"id_ref": 1, "moneda": "  ", "monto_total": "1 200", "contraparte": ""},
                           {"id_ref": 2, "lado": " CXP ", "moneda": " usd ", "monto_total": " 1200.5 ",
                            "documento": 5, "detalle": "  ", "contraparte_doc": [], "movimientos": [{"tipo": " pago ",
                            "moneda": null, "monto": "7.5", "concepto": {}}]}]})"));
    QCOMPARE(r.kpis.value(QStringLiteral("por_cobrar")).toInt(), 5);
    QVERIFY(r.cuentasPagar.isEmpty());
    // The stray 7 is skipped, so the first account has index 0.
    QCOMPARE(r.cuentasCobrar.size(), 2);
    const CuentaReporte &a = r.cuentasCobrar.at(0);
    // The side defaults to receivable when the key is missing.
    QCOMPARE(a.lado, QStringLiteral("cxc"));
    QVERIFY(a.esCobrar());
    // A blank currency counts as missing here and gets the default, unlike in the services report,
    // where an empty one is kept.
    QCOMPARE(a.moneda, QStringLiteral("PEN"));
    // A blank inside the digits makes the text unreadable, so "1 200" gives zero. Outer blanks are
    // harmless: " 1200.5 " is read correctly in the second account.
    QCOMPARE(a.montoTotal, Decimal());
    // An empty counterpart stays empty, while a missing key gives the dash checked in the second
    // account.
    QCOMPARE(a.contraparte, QString());
    QCOMPARE(a.codigo, QString());
    const CuentaReporte &b = r.cuentasCobrar.at(1);
    QCOMPARE(b.lado, QStringLiteral("cxp"));
    // The account sits in the receivables list, but its own side decides: the answer follows
    // "lado", not the list it came in.
    QVERIFY(!b.esCobrar());
    // The currency is trimmed but keeps its case, whereas the side is also lower-cased.
    QCOMPARE(b.moneda, QStringLiteral("usd"));
    QCOMPARE(b.montoTotal, dec("1200.5"));
    QCOMPARE(b.contraparte, QStringLiteral("—"));
    // A numeric document is turned into text; a detail made of blanks is treated as absent.
    QCOMPARE(b.documento, std::optional<QString>(QStringLiteral("5")));
    QVERIFY(!b.detalle);
    QCOMPARE(b.movimientos.first().tipo, QStringLiteral("pago"));
    QCOMPARE(b.movimientos.first().moneda, QStringLiteral("PEN"));
    QCOMPARE(b.movimientos.first().monto, dec("7.5"));
    QVERIFY(ReporteCuentasResponse::fromJson(obj("{}")).kpis.isEmpty());
}

// True is accepted as a boolean, as the number 1, or as the word in any case. The word must stand
// without blanks, and the text "1" does not count even though the number does.
void TstReportesModelos::voucherFlag_data()
{
    QTest::addColumn<QByteArray>("valor");
    QTest::addColumn<bool>("tiene");
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("1.0") << QByteArray("1.0") << true;
    QTest::newRow("'TRUE'") << QByteArray(R"("TRUE")") << true;
    QTest::newRow("'True'") << QByteArray(R"("True")") << true;
    QTest::newRow("'1'") << QByteArray(R"("1")") << false;
    QTest::newRow("'yes'") << QByteArray(R"("yes")") << false;
    QTest::newRow("' true'") << QByteArray(R"(" true")") << false;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("2") << QByteArray("2") << false;
    QTest::newRow("null") << QByteArray("null") << false;
}

void TstReportesModelos::voucherFlag()
{
    QFETCH(QByteArray, valor);
    const MovimientoCuenta m = MovimientoCuenta::fromJson(obj(R"({"tiene_voucher": )" + valor + "}"));
    QTEST(m.tieneVoucher, "tiene");
}

// Numeric fields are strict in the refund report: a number sent as text fails the answer, in
// lines, items, suppliers and the filter alike.
void TstReportesModelos::refundFails_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("gallons as text") << linea(R"("galones": "3")");
    QTest::newRow("product as number") << linea(R"("producto": 5)");
    QTest::newRow("id_comprobante as text") << linea(R"("id_comprobante": "5")");
    QTest::newRow("id_item as text (not kept)") << linea(R"("id_item": "5")");
    QTest::newRow("monto_isc as text (not kept)") << linea(R"("monto_isc": "5")");
    // The estimate is read as a fallback when "monto_isc" is null, so its wrong kind is noticed in
    // that case. Without the null this fixture would test a different path.
    QTest::newRow("estimated ISC read when monto_isc is null") << linea(R"("monto_isc": null, "monto_isc_estimado": "5")");
    QTest::newRow("observaciones as object") << linea(R"("observaciones": {})");
    QTest::newRow("item cantidad as text") << linea(R"("items": [{"cantidad": "2"}])");
    QTest::newRow("item tope_galones as text (not kept)") << linea(R"("items": [{"tope_galones": "2"}])");
    QTest::newRow("items as object") << linea(R"("items": {})");
    QTest::newRow("supplier gallons as text") << QByteArray(R"({"proveedores": [{"galones": "2"}]})");
    QTest::newRow("supplier lines as text") << QByteArray(R"({"proveedores": [{"lineas_diesel": "2"}]})");
    QTest::newRow("annex 4 as object") << QByteArray(R"({"anexo4": {}})");
    QTest::newRow("benefit as list") << QByteArray(R"({"beneficio": []})");
    QTest::newRow("benefit share as text") << QByteArray(R"({"beneficio": {"porcentaje_devolucion": "1"}})");
    QTest::newRow("organisation id as text") << QByteArray(R"({"organizacion": {"id_organizacion": "1"}})");
    QTest::newRow("filter year as text") << QByteArray(R"({"filtro": {"anio": "2026"}})");
    QTest::newRow("filter months as object") << QByteArray(R"({"filtro": {"meses": {}}})");
    QTest::newRow("kpis as list") << QByteArray(R"({"kpis": []})");
    // The problems sit inside the preflight block, so this also shows that a failure there is
    // passed on to the whole response.
    QTest::newRow("problem id_servicio as text") << QByteArray(R"({"preflight_macro": {"problemas": [{"id_servicio": "1"}]}})");
    QTest::newRow("blockers as text") << QByteArray(R"({"preflight_macro": {"bloqueantes": "2"}})");
}

void TstReportesModelos::refundFails()
{
    QFETCH(QByteArray, json);
    const QJsonObject o = obj(json);
    QVERIFY_THROWS_EXCEPTION(DecodeException, ReporteDevolucionIscResponse::fromJson(o));
}

// Starts from an empty object, which must decode without failing, and then reads a fuller answer
// with mixed kinds.
void TstReportesModelos::refundReading()
{
    const ReporteDevolucionIscResponse vacio = ReporteDevolucionIscResponse::fromJson(QJsonObject());
    QVERIFY(vacio.lineas.isEmpty() && vacio.kpis.isEmpty() && vacio.anexo1.isEmpty());
    QCOMPARE(vacio.filtro.trimestre, QString());
    // Without a preflight block the state says that the check does not apply, instead of being
    // empty.
    QCOMPARE(vacio.preflightMacro.estado, QStringLiteral("fuera_de_alcance"));
    QCOMPARE(vacio.preflightMacro.bloqueantes, qint64(0));
    const ReporteDevolucionIscResponse r = ReporteDevolucionIscResponse::fromJson(obj(R"({
        "filtro": {"per4949": "202603", "PER4949": 202606, "trimestre": "2026Q2"},
        "preflight_macro": {"macro": {"trimestre": "2026Q2"}, "bloqueantes": 2.9,
                            "problemas": [{"severidad": "Blocker"}, {}, {"severidad": "blocker", "fila": 3}]},
        "lineas": [3, {"id_comprobante": 4}], "anexo1": [{"RUC": "2010", "isc_confirmado": true,
        "isc_es_estimado": "true"}], "checklist": [{"ok": 1, "mensaje": "Falta"}, {"ok": true}],
        "resumen": {"totales": {"galones": 10}}})"));
    // The upper-case key wins over the lower-case one when it has a value, and its number becomes
    // text. The last lines of this test show a null there falling back to the lower-case key.
    QCOMPARE(r.filtro.per4949, QStringLiteral("202606"));
    // The quarter comes from the nested "macro" object, not from the preflight block itself.
    QCOMPARE(r.preflightMacro.trimestre, QStringLiteral("2026Q2"));
    // The count is cut to a whole number, 2.9 to 2. It is taken as sent and not derived from the
    // problems, of which there are three.
    QCOMPARE(r.preflightMacro.bloqueantes, qint64(2));
    QCOMPARE(r.preflightMacro.problemas.size(), 3);
    // Severity is compared with its exact case, so "Blocker" does not block while "blocker" does.
    QVERIFY(!r.preflightMacro.problemas.at(0).bloqueante());
    // An empty problem is kept in the list and gets the mildly worded default, so it does not
    // block either.
    QCOMPARE(r.preflightMacro.problemas.at(1).severidad, QStringLiteral("warning"));
    QVERIFY(r.preflightMacro.problemas.at(2).bloqueante());
    QCOMPARE(r.lineas.size(), 1);
    // The flags of an annex row are true for a JSON boolean and not for the text "true".
    QVERIFY(r.anexo1.first().iscConfirmado());
    QVERIFY(!r.anexo1.first().iscEsEstimado());
    // An annex row keeps its received keys as they are, so values are looked up by their original
    // spelling.
    QCOMPARE(r.anexo1.first().datos.value(QStringLiteral("RUC")).toString(), QStringLiteral("2010"));
    // The number 1 is not enough to mark a check as passed; it has to be a boolean.
    QVERIFY(!r.checklist.at(0).ok);
    QVERIFY(r.checklist.at(1).ok);
    QVERIFY(r.resumen.contains(QStringLiteral("totales")));
    const DevolucionIscFiltro bajo = DevolucionIscFiltro::fromJson(obj(R"({"per4949": "202603", "PER4949": null})"));
    QCOMPARE(bajo.per4949, QStringLiteral("202603"));
}

// Each row gives the fields of one line and the four values derived from them: the state shown,
// whether it is still to be reported, the product and the ISC share as text. Missing fields take
// their defaults, so a row lists just what it is about.
void TstReportesModelos::dieselLine_data()
{
    QTest::addColumn<QByteArray>("campos");
    QTest::addColumn<QString>("estado");
    QTest::addColumn<bool>("pendiente");
    QTest::addColumn<QString>("producto");
    QTest::addColumn<QString>("isc");
    // The state shown is trimmed, but the pending flag looks at the exact text. This line
    // therefore reads "rendido" and is still pending.
    QTest::newRow("rendido between blanks") << QByteArray(R"("estado_rendicion": " rendido ")") << "rendido" << true
                                            << "pendiente" << "—";
    QTest::newRow("rendido exactly") << QByteArray(R"("estado_rendicion": "rendido", "producto": " DIESEL ")")
                                     << "rendido" << false << "diesel" << "—";
    // An explicit pending flag wins over the state, so both can be set at once.
    QTest::newRow("rendido but flagged pending") << QByteArray(R"("estado_rendicion": "rendido", "pendiente_rendir": true)")
                                                 << "rendido" << true << "pendiente" << "—";
    // The state is matched with its case, unlike the product, which is lower-cased first. An
    // unrecognised state falls back to the pending one.
    QTest::newRow("RENDIDO") << QByteArray(R"("estado_rendicion": "RENDIDO")") << "pendiente_rendir" << true
                             << "pendiente" << "—";
    // The flag set to false is not enough to clear a line; without the state it remains pending.
    QTest::newRow("no state, flag false") << QByteArray(R"("pendiente_rendir": false)") << "pendiente_rendir" << true
                                          << "pendiente" << "—";
    QTest::newRow("borrador") << QByteArray(R"("estado_rendicion": "borrador", "producto": "urea_aditivo")")
                              << "borrador" << true << "urea_aditivo" << "—";
    // The share is a fraction and is shown as a percentage with two decimals: 0.05 times 100 gives
    // "5.00%". A product that is not recognised becomes "pendiente".
    QTest::newRow("unknown product, 5 %") << QByteArray(R"("producto": "kerosene", "isc_pct_mes": 0.05)")
                                          << "pendiente_rendir" << true << "pendiente" << "5.00%";
    // A share of zero is shown as a dash, the same as a missing or negative one, so "0.00%" does
    // not appear.
    QTest::newRow("blank product, 0 %") << QByteArray(R"("producto": "  ", "isc_pct_mes": 0)") << "pendiente_rendir"
                                        << true << "pendiente" << "—";
    QTest::newRow("negative share") << QByteArray(R"("isc_pct_mes": -0.1, "producto": "mixto")") << "pendiente_rendir"
                                    << true << "mixto" << "—";
    QTest::newRow("a share with four places") << QByteArray(R"("isc_pct_mes": 0.1234)") << "pendiente_rendir" << true
                                              << "pendiente" << "12.34%";
}

void TstReportesModelos::dieselLine()
{
    QFETCH(QByteArray, campos);
    const SubsidioDieselLinea l = SubsidioDieselLinea::fromJson(obj("{" + campos + "}"));
    QTEST(l.estadoRendicion(), "estado");
    QTEST(l.pendienteRendir, "pendiente");
    QTEST(l.producto(), "producto");
    QTEST(l.iscPctLabel(), "isc");
    // None of the rows sends a voucher id, and its absence gives 0 without failing the line.
    QCOMPARE(l.idComprobante, qint64(0));
    QCOMPARE(SubsidioDieselLinea::normProducto(std::nullopt), QStringLiteral("pendiente"));
}

void TstReportesModelos::subsidyFails_data()
{
    QTest::addColumn<QByteArray>("json");
    // Two responses share this table, so each fixture has to say which decoder it is for. With the
    // wrong one, its keys could go unread and nothing would fail.
    QTest::addColumn<bool>("grifos"); // the stations reply, else the report
    QTest::newRow("amount per gallon as text") << QByteArray(R"({"beneficio": {"monto_por_galon": "4.5"}})") << false;
    QTest::newRow("vehicles as object") << QByteArray(R"({"vehiculos_cupo": {}})") << false;
    QTest::newRow("remaining gallons as text") << QByteArray(R"({"vehiculos_cupo": [{"galones_remanente": "1"}]})")
                                               << false;
    QTest::newRow("cap per category as text")
        << QByteArray(R"({"beneficio": {"topes_categoria": [{"galones_max": "1"}]}})") << false;
    QTest::newRow("organisation id as text") << QByteArray(R"({"organizacion": {"id_organizacion": "x"}})") << false;
    QTest::newRow("filter as list") << QByteArray(R"({"filtro": []})") << false;
    QTest::newRow("a line with text gallons") << QByteArray(R"({"lineas": [{"galones": "1"}]})") << false;
    // The suggested place id must be a JSON number; digits in quotes are rejected, not converted.
    QTest::newRow("suggested ubigeo as digits text")
        << QByteArray(R"({"pendientes": [{"ruc_grifo": "2010", "sugerencia_id_ubigeo": "150101"}]})") << true;
    QTest::newRow("pending lines as text") << QByteArray(R"({"pendientes": [{"lineas": "2"}]})") << true;
    QTest::newRow("stations as object") << QByteArray(R"({"grifos": {}})") << true;
    QTest::newRow("ready lines as text") << QByteArray(R"({"lineas_listas": "2"})") << true;
}

void TstReportesModelos::subsidyFails()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, grifos);
    const QJsonObject o = obj(json);
    if (grifos)
        QVERIFY_THROWS_EXCEPTION(DecodeException, SubsidioGrifosPendientesResponse::fromJson(o));
    else
        QVERIFY_THROWS_EXCEPTION(DecodeException, ReporteSubsidioDieselResponse::fromJson(o));
}

// Covers the defaults of both subsidy responses, and the fields that tolerate a wrong kind where
// the failing table has strict ones.
void TstReportesModelos::subsidyReading()
{
    const ReporteSubsidioDieselResponse vacio = ReporteSubsidioDieselResponse::fromJson(QJsonObject());
    // Without data the benefit is 4 per gallon. A null counts as missing and gives 4 as well, but
    // an explicit 0 is kept, so the default must not be applied by testing for zero.
    QCOMPARE(vacio.beneficio.monto_por_galon, Decimal::fromInteger(4));
    QCOMPARE(vacio.beneficio.norma, QString());
    QVERIFY(vacio.vehiculos_cupo.isEmpty() && vacio.proveedores.isEmpty() && vacio.lineas.isEmpty());
    QCOMPARE(ReporteSubsidioDieselResponse::fromJson(obj(R"({"beneficio": {"monto_por_galon": null}})"))
                 .beneficio.monto_por_galon,
             Decimal::fromInteger(4));
    QCOMPARE(ReporteSubsidioDieselResponse::fromJson(obj(R"({"beneficio": {"monto_por_galon": 0}})"))
                 .beneficio.monto_por_galon,
             Decimal());
    const ReporteSubsidioDieselResponse r = ReporteSubsidioDieselResponse::fromJson(
        obj(R"({"vehiculos_cupo": [3, {"categoria_mtc": null, "tope_galones": 120.5}, {"placa": "ABC-123"}],
                "lineas": [{"items": [{"elegible": false, "valido_subsidio": true}, {}]}]})"));
    // The stray 3 is skipped; the vehicle without a category or a plate is kept, with the first
    // unset and the second empty.
    QCOMPARE(r.vehiculos_cupo.size(), 2);
    QVERIFY(!r.vehiculos_cupo.first().categoria_mtc);
    QCOMPARE(r.vehiculos_cupo.first().placa, QString());
    QCOMPARE(r.vehiculos_cupo.first().tope_galones, Decimal::fromString(u"120.5"));
    const SubsidioDieselItem &i = r.lineas.first().items.first();
    // "valido_subsidio" decides here: with it true, the item is eligible although "elegible" was
    // sent as false.
    QVERIFY(i.elegible && i.validoSubsidio);
    // An empty item is kept and given the default product and evidence state, which mark it as
    // other and in need of a look.
    QCOMPARE(r.lineas.first().items.at(1).producto, QStringLiteral("otro"));
    QCOMPARE(r.lineas.first().items.at(1).estadoEvidencia, QStringLiteral("requiere_revision"));
    const SubsidioGrifosPendientesResponse g = SubsidioGrifosPendientesResponse::fromJson(
        obj(R"({"lineas_omitidas_grifo": 2.9, "pendientes": [{"ruc_grifo": "20100", "sugerencia_id_ubigeo": 150101}],
                "grifos": [1, {"ruc_grifo": "20100", "id_grifo": "abc", "id_ubigeo": "x", "codigo_grifo": "G1"}]})"));
    // Counts with a fraction are cut, so 2.9 gives 2, and the missing count gives 0.
    QCOMPARE(g.lineas_omitidas_grifo, qint64(2));
    QCOMPARE(g.lineas_listas, qint64(0));
    QCOMPARE(g.pendientes.first().sugerencia_id_ubigeo, std::optional<qint64>(150101));
    // The station's ids are text that is not numeric, yet the record is read. The pending entries
    // of the same answer are strict about their place id.
    QCOMPARE(g.grifos.size(), 1);
    QCOMPARE(g.grifos.first().codigo_grifo, QStringLiteral("G1"));
    QCOMPARE(g.grifos.first().direccion, QString());
}

// Every key read and then dropped is checked by its rule: a value of the
// wrong kind fails the record; a value of the right kind, or null, does not.
void TstReportesModelos::droppedKeysAreChecked_data()
{
    QTest::addColumn<QString>("registro");
    QTest::addColumn<QByteArray>("base");  // the record's required keys
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QByteArray>("malo");
    QTest::addColumn<QByteArray>("bueno");
    // One entry covers several keys that share a record and a rule, and is expanded into one test
    // row per key below.
    struct Fila
    {
        const char *registro;
        const char *base;
        // Picks the bad and the good value tried for the keys. It must be one of the words handled
        // below, since an unknown word would be treated as a number.
        const char *regla; // "texto", "entero", "numero", "lista", "booleano", "id"
        QList<const char *> claves;
    };
    // The first column must match a name in the reader table of the test function, and the second
    // must hold the required keys of that record. If a required key were missing, the record would
    // fail for that reason and the bad value would prove nothing.
    const QList<Fila> filas{
        {"comprobante", R"("id_comprobante": 1)", "texto", {"sentido", "serie", "numero"}},
        {"item", R"("id_item": 1)", "texto", {"unidad", "economico_grupo", "economico_generica", "economico_especifica"}},
        {"item", R"("id_item": 1)", "entero", {"orden", "id_gasto"}},
        {"evento", "", "entero", {"orden", "id_ref"}},
        {"evento", "", "texto", {"fecha", "descripcion", "moneda", "estado", "documento", "brecha"}},
        {"evento", "", "numero", {"monto"}},
        {"evento", "", "booleano", {"requiere_comprobante"}},
        {"gasto", R"("id_gasto": 1)", "entero", {"id_economico", "id_ejecutora"}},
        {"gasto", R"("id_gasto": 1)", "lista", {"recorrido"}},
        {"pago", R"("id_pago": 1, "id_aplicacion": 2)", "numero", {"monto_pago"}},
        {"pago", R"("id_pago": 1, "id_aplicacion": 2)", "entero", {"id_instrumento_libro"}},
        {"cobro", R"("id_cobro": 1)", "texto", {"origen", "referencia"}},
        {"cobro", R"("id_cobro": 1)", "numero", {"itf"}},
        {"servicios", "", "lista", {"meses", "bloques_activos"}},
        {"servicios", "", "entero", {"total"}},
        {"eventuales", "", "lista", {"meses"}},
        {"eventuales", "", "texto", {"ambito"}},
        {"eventuales", "", "entero", {"total"}},
        {"cuentas", "", "booleano", {"ok"}},
        {"cuentas", "", "lista", {"meses"}},
        {"cuentas", "", "texto", {"lado"}},
        {"cuentas", "", "entero", {"total"}},
        {"cuenta", R"("id_ref": 1)", "entero", {"id_servicio", "id_gasto"}},
        {"movimiento", "", "entero", {"id_aplicacion"}},
        {"linea", "", "entero", {"id_item", "id_gasto"}},
        {"linea", "", "numero", {"cantidad", "tope_galones", "precio_unitario", "item_total", "monto_isc",
                                 "monto_isc_estimado"}},
        {"linea", "", "lista", {"observaciones"}},
        {"itemDiesel", "", "entero", {"id_item", "id_comprobante", "id_gasto"}},
        {"itemDiesel", "", "numero", {"tope_galones", "subtotal", "igv", "isc_monto"}},
        {"itemDiesel", "", "lista", {"observaciones"}},
        {"proveedor", "", "entero", {"comprobantes", "lineas_diesel", "lineas_urea_aditivo", "lineas_gasolina",
                                     "lineas_revisar", "lineas_otro", "lineas_elegibles"}},
        {"proveedor", "", "numero", {"galones", "subsidio_estimado"}},
        {"beneficioIsc", "", "numero", {"porcentaje_devolucion", "isc_unitario_estimado", "isc_pct_participacion"}},
        {"organizacionIsc", "", "entero", {"id_organizacion"}},
        {"filtroIsc", "", "entero", {"anio", "quarter"}},
        {"filtroIsc", "", "lista", {"meses"}},
        {"problema", "", "entero", {"id_comprobante", "id_servicio"}},
        {"devolucion", "", "lista", {"proveedores", "anexo4"}},
        {"beneficioS4", "", "lista", {"topes_categoria"}},
        {"organizacionS4", "", "entero", {"id_organizacion"}},
        {"vehiculo", "", "numero", {"galones_remanente"}},
        {"pendiente", "", "entero", {"lineas"}},
    };
    for (const Fila &f : filas) {
        const QByteArray regla(f.regla);
        // The bad value is valid JSON of the wrong kind: a number for a text, an object for a
        // list, and quoted digits for the rest. Quoted digits suit numbers and booleans alike, as
        // neither may come as text.
        const QByteArray malo = regla == "texto" ? "5" : regla == "lista" ? "{}" : "\"1\"";
        const QByteArray bueno = regla == "texto"    ? "\"x\""
                                 : regla == "lista"  ? "[]"
                                 : regla == "booleano" ? "true"
                                                     : "1";
        // Rows are named by record and key, such as "linea.cantidad", so a failure points at the
        // exact field.
        for (const char *clave : f.claves)
            QTest::addRow("%s.%s", f.registro, clave)
                << QString::fromLatin1(f.registro) << QByteArray(f.base) << QString::fromLatin1(clave) << malo << bueno;
    }
}

// Reads the same record three times, changing just the value of one key: the bad value must throw,
// and the good one and null must not.
void TstReportesModelos::droppedKeysAreChecked()
{
    QFETCH(QString, registro);
    QFETCH(QByteArray, base);
    QFETCH(QString, clave);
    QFETCH(QByteArray, malo);
    QFETCH(QByteArray, bueno);
    // Builds a record from its required keys plus the key under test and decodes it. For "pago"
    // and "monto_pago" with the value 1 the text is {"id_pago": 1, "id_aplicacion": 2,
    // "monto_pago": 1}.
    const auto leer = [&](const QByteArray &valor) {
        const QByteArray campos = (base.isEmpty() ? QByteArray() : base + ", ") + "\"" + clave.toLatin1() + "\": " + valor;
        // The object is a modifiable copy because one case below has to add a second key to it.
        QJsonObject o = obj("{" + campos + "}");
        // The estimated ISC is read only when monto_isc is missing.
        if (registro == QLatin1String("linea") && clave == QLatin1String("monto_isc_estimado"))
            o.insert(QStringLiteral("monto_isc"), QJsonValue::Null);
        // Maps the record names of the table to their decoders. The entries capture the object by
        // reference and do nothing until called, so building the map decodes nothing.
        const std::map<QString, std::function<void()>> lectores{
            {"comprobante", [&] { ComprobanteTrazabilidad::fromJson(o); }},
            {"item", [&] { ComprobanteItemTrazabilidad::fromJson(o); }},
            {"evento", [&] { EventoRecorrido::fromJson(o); }},
            {"gasto", [&] { GastoTrazabilidad::fromJson(o); }},
            {"pago", [&] { PagoTrazabilidad::fromJson(o); }},
            {"cobro", [&] { CobroTrazabilidad::fromJson(o); }},
            {"servicios", [&] { TrazabilidadServiciosResponse::fromJson(o); }},
            {"eventuales", [&] { TrazabilidadEventualesResponse::fromJson(o); }},
            {"cuentas", [&] { ReporteCuentasResponse::fromJson(o); }},
            {"cuenta", [&] { CuentaReporte::fromJson(o); }},
            {"movimiento", [&] { MovimientoCuenta::fromJson(o); }},
            {"linea", [&] { SubsidioDieselLinea::fromJson(o); }},
            {"itemDiesel", [&] { SubsidioDieselItem::fromJson(o); }},
            {"proveedor", [&] { SubsidioDieselProveedor::fromJson(o); }},
            {"beneficioIsc", [&] { DevolucionIscBeneficioMeta::fromJson(o); }},
            {"organizacionIsc", [&] { DevolucionIscOrganizacion::fromJson(o); }},
            {"filtroIsc", [&] { DevolucionIscFiltro::fromJson(o); }},
            {"problema", [&] { DevolucionIscMacroProblema::fromJson(o); }},
            {"devolucion", [&] { ReporteDevolucionIscResponse::fromJson(o); }},
            {"beneficioS4", [&] { SubsidioDieselBeneficioMeta::fromJson(o); }},
            {"organizacionS4", [&] { SubsidioDieselOrganizacion::fromJson(o); }},
            {"vehiculo", [&] { SubsidioVehiculoCupo::fromJson(o); }},
            {"pendiente", [&] { SubsidioGrifoPendiente::fromJson(o); }},
        };
        // A name without an entry makes at() throw std::out_of_range, which is not the expected
        // exception, so a record added to the table but not here is noticed.
        lectores.at(registro)();
    };
    QVERIFY_THROWS_EXCEPTION(DecodeException, leer(malo));
    // These calls stand outside the macro on purpose of the check: an exception from either one
    // leaves the test function and fails it. Null has to be accepted just like a value of the
    // right kind.
    leer(bueno);
    leer("null");
}

KORVAN_TEST_MAIN(TstReportesModelos)

} // namespace tst_reportes_modelos

#include "tst_reportes_modelos.moc"
