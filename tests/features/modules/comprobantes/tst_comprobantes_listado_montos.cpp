/*
 * Checks the amounts and state labels a listing model derives for its rows: committed, paid,
 * justified and outstanding money, group totals, scope chips, payment groups and filter resets.
 * Small builders write the JSON replies, a fixture loads them into the model, and rows are then
 * made from a loaded line or straight from voucher JSON. The tab number is set after the load
 * because the same row can read differently from tab to tab. Amounts are compared as text with two
 * decimals or as exact decimals, not as floating point.
 */
#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/controllers/comprobantes_kpi.h"
#include "listado_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

// Row amounts, group totals, the soles KPI and the state presentation of a
// row, over loads through the fake service.
namespace tst_comprobantes_listado_montos {

using namespace listado_fixture;
using namespace comprobantes_fila_estado;

namespace {

// Gives the digits as bytes, so that ids can be joined into the JSON text below.
QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// Text that does not parse gives an empty object, not an error, so a typo in a literal shows up as
// missing fields in the row under test.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Expected amounts are read from text to keep values such as 0.02 exact. Text that is not a number
// has no value to take, so pass literals that parse.
Decimal d(const char *texto)
{
    return Decimal::fromString(QString::fromLatin1(texto)).value();
}

// One amount serves as both the applied and the total amount. Anything in extra must start with a
// comma, and it goes last on purpose: a key repeated there, such as monto_total 120 over 100,
// replaces the earlier one when Qt parses the object.
QByteArray linea(qint64 gasto, qint64 aplicacion, const QByteArray &monto, const QByteArray &extra = {})
{
    return "{\"id_gasto\":" + n(gasto) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"monto_aplicado_en_pago\":" + monto
           + ",\"monto_total\":" + monto + ",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true" + extra + "}";
}

// The expense record itself, without application id or paid amount; those come from the payment
// line that carries the same expense id.
QByteArray base(qint64 gasto, const QByteArray &monto, const QByteArray &extra = {})
{
    return "{\"id_gasto\":" + n(gasto) + ",\"monto_total\":" + monto
           + ",\"requiere_comprobante\":true,\"requiere_comprobante_definido\":true,\"fecha_gasto\":\"2026-02-01\"" + extra + "}";
}

// The payment is fixed at 10, so this fits replies that contain kPago10. The total is inserted
// unquoted and has to be a valid JSON number. A date passed in extra overrides the default of
// March 10.
QByteArray voucher(qint64 id, qint64 aplicacion, qint64 gasto, const QByteArray &estado, const QByteArray &total,
                   const QByteArray &extra = {})
{
    return "{\"id_comprobante\":" + n(id) + ",\"id_aplicacion\":" + n(aplicacion) + ",\"id_pago\":10,\"id_gasto\":" + n(gasto)
           + ",\"estado\":\"" + estado + "\",\"total\":" + total + ",\"tipo\":\"01\",\"serie\":\"F001\",\"numero\":\"" + n(id)
           + "\",\"fecha_emision\":\"2026-03-10\"" + extra + "}";
}

const QByteArray kPago10 =
    R"({"id_pago":10,"monto":100,"fecha_pago":"2026-02-28","estado":"confirmado","meta_json":{"comprobante_modo":"por_gasto"}})";

// Expense 1 paid `pagado` on line 101 of per-expense payment 10, with one
// voucher of `estado` for `rendido` on it (none when `estado` is empty).
Respuestas unaLinea(const QByteArray &pagado, const QByteArray &estado, const QByteArray &rendido)
{
    Respuestas r;
    // The paid amount is also the committed one, so in these scenarios nothing but the voucher can
    // create a difference.
    r.pendientes = {base(1, pagado)};
    r.todos = r.pendientes;
    r.agrupados = {grupoJson(kPago10, {linea(1, 101, pagado)})};
    // With an empty state the voucher list stays empty and the rendido argument is not used, which
    // is why callers pass "" for both.
    if (!estado.isEmpty())
        r.comprobantes = {voucher(1, 101, 1, estado, rendido)};
    return r;
}

// Returns a copy of the first line with that application id. A missing line ends the run, since
// qFatal does not return, so callers need no check for a line that was not found.
GastoPendiente lineaCargada(const ComprobantesListadoModel &m, qint64 aplicacion)
{
    for (const GastoPendiente &l : m.lineasAplicacionRequierenComprobante())
        if (l.idAplicacionPago == aplicacion)
            return l;
    qFatal("line %lld not loaded", aplicacion);
}

// The row comes from the given JSON and not from the loaded list, so it may describe a voucher the
// model has never seen. Several tests depend on that to try one voucher against fixed loaded data.
ComprobantesListadoItem filaVoucher(const QByteArray &json)
{
    return ComprobantesListadoItem::deComprobante(obj(json));
}

// Two fixed decimals make zero read "0.00", so expected values in the tables must be written with
// both digits.
QString texto(Decimal v)
{
    return v.toString(2);
}

} // namespace

// Qt Test calls a slot ending in _data to fill the table for its partner, then runs the partner
// once per row. The slots build their own fixtures where they need a model, so no state passes
// from one to the next.
class TstComprobantesListadoMontos : public QObject
{
    Q_OBJECT
private slots:
    void claveUnica_data();
    void claveUnica();
    void estadoPorMontos_data();
    void estadoPorMontos();
    void estadoDesdeComprobante_data();
    void estadoDesdeComprobante();
    void estadoGastoSinComprobante_data();
    void estadoGastoSinComprobante();
    void paraTodosCerradoPorExcepcion();
    void totalesDeduplicados();
    void borradorElevaMontos_data();
    void borradorElevaMontos();
    void kpiSolesPorMoneda();
    void celdaPorRendir();
    void chipAmbito_data();
    void chipAmbito();
    void gruposPorPago();
    void pestanaEstadoYLimpiarFiltros();
    void montosSeRecalculanTrasUnCambio();
};

void TstComprobantesListadoMontos::claveUnica_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("clave");
    // A usable id wins: the type is present too but leaves no trace in the key.
    QTest::newRow("id") << QByteArray(R"({"id_comprobante":15,"tipo":"01"})") << QStringLiteral("id:15");
    // An id sent as text with a leading blank must give the same key as the number 15, or one
    // voucher could be listed twice.
    QTest::newRow("id as text") << QByteArray(R"({"id_comprobante":" 15"})") << QStringLiteral("id:15");
    // Only the type is lower-cased; a missing date leaves the last part empty.
    QTest::newRow("document")
        << QByteArray(R"({"tipo":"Factura ","serie":" F001","numero":"77"})") << QStringLiteral("doc:factura|F001|77|");
    // Zero is treated as missing, so the key falls back to type, series, number and date.
    // Otherwise all vouchers with id 0 would collapse into "id:0".
    QTest::newRow("id 0 is no id")
        << QByteArray(R"({"id_comprobante":0,"tipo":"01","serie":"E001","numero":"5","fecha_emision":"2026-03-01"})")
        << QStringLiteral("doc:01|E001|5|2026-03-01");
    // Two different vouchers without id never share a key.
    QTest::newRow("other number") << QByteArray(R"({"tipo":"Factura","serie":"F001","numero":"78"})")
                                  << QStringLiteral("doc:factura|F001|78|");
}

void TstComprobantesListadoMontos::claveUnica()
{
    QFETCH(QByteArray, json);
    QTEST(comprobantes_listado::claveUnicaListadoComprobante(obj(json)), "clave");
}

void TstComprobantesListadoMontos::estadoPorMontos_data()
{
    QTest::addColumn<QByteArray>("pagado");
    QTest::addColumn<QByteArray>("estado");
    QTest::addColumn<QByteArray>("rendido");
    QTest::addColumn<int>("caso");
    QTest::addColumn<QString>("saldo");
    const int cuadra = int(Caso::rendidoCuadra);
    // 100.00 less 99.99 leaves 0.01, which is dropped, so the row counts as matching and the
    // balance reads zero.
    QTest::newRow("one cent counts as none") << QByteArray("100.00") << QByteArray("confirmado") << QByteArray("99.99")
                                             << cuadra << QStringLiteral("0.00");
    // 100.00 less 99.98 leaves 0.02, the smallest difference that is kept.
    QTest::newRow("two cents are owed") << QByteArray("100.00") << QByteArray("confirmado") << QByteArray("99.98")
                                        << int(Caso::rendidoNoCuadra) << QStringLiteral("0.02");
    // The case and the balance are separate answers. Nothing is owed on 0.40 paid, yet 0.50
    // justified is still too little to count as justified; 0.51 in the next row is enough.
    QTest::newRow("0.50 justified is nothing yet") << QByteArray("0.40") << QByteArray("confirmado") << QByteArray("0.50")
                                                   << int(Caso::sinRendido) << QStringLiteral("0.00");
    QTest::newRow("0.51 justified matches") << QByteArray("0.51") << QByteArray("confirmado") << QByteArray("0.51") << cuadra
                                            << QStringLiteral("0.00");
    // The justified column shows the paid amount; nothing is owed.
    QTest::newRow("justified above paid") << QByteArray("50") << QByteArray("confirmado") << QByteArray("60") << cuadra
                                          << QStringLiteral("0.00");
    QTest::newRow("no voucher") << QByteArray("30") << QByteArray() << QByteArray() << int(Caso::sinRendido)
                                << QStringLiteral("30.00");
    // With a draft the paid amount decides, not the justified one.
    QTest::newRow("draft at 0.40") << QByteArray("0.40") << QByteArray("borrador") << QByteArray("0.40")
                                   << int(Caso::borradorConSaldo) << QStringLiteral("0.00");
    // Same shape as the 0.40 row above: the draft covers the whole payment in both, and the size
    // of the paid amount alone changes the case.
    QTest::newRow("draft at 80.00") << QByteArray("80.00") << QByteArray("borrador") << QByteArray("80.00")
                                    << int(Caso::borradorCompleto) << QStringLiteral("0.00");
    // 80.00 less 70.00 leaves 10.00, so the draft does not count as complete although the paid
    // amount is large enough.
    QTest::newRow("draft short of the payment") << QByteArray("80.00") << QByteArray("borrador") << QByteArray("70.00")
                                                << int(Caso::borradorConSaldo) << QStringLiteral("10.00");
}

void TstComprobantesListadoMontos::estadoPorMontos()
{
    QFETCH(QByteArray, pagado);
    QFETCH(QByteArray, estado);
    QFETCH(QByteArray, rendido);
    QFETCH(int, caso);
    QFETCH(QString, saldo);
    Fixture f;
    f.cargar(unaLinea(pagado, estado, rendido));
    f.model->estadoKpi = 1;
    // The row is built from the line the model loaded, so its link to the voucher goes through
    // application 101 as it would in the listing.
    const ComprobantesListadoItem fila = ComprobantesListadoItem::deGasto(lineaCargada(*f.model, 101));
    const Presentacion p = f.model->presentacionEstadoItem(fila);
    QCOMPARE(int(p.caso), caso);
    QCOMPARE(texto(f.model->saldoPorRendirFila(fila)), saldo);
    // Outstanding amounts are 0 or at least two cents.
    const Decimal s = f.model->saldoPorRendirFila(fila);
    // Follows from dropping a single cent: 0.01 must never come out as a balance, whatever the
    // table row.
    QVERIFY(s == Decimal() || s >= d("0.02"));
    if (caso == int(Caso::borradorCompleto)) {
        // A complete draft is labelled like a confirmed voucher and shares the tone of a matching
        // row. The help text is what tells the user that confirming is still to be done, so it is
        // checked word for word.
        QCOMPARE(p.etiqueta, QStringLiteral("Confirmado"));
        QCOMPARE(p.ayuda, QStringLiteral("Rendición fiscal completa respecto al pagado. Confirma el comprobante en firme "
                                         "para cerrar el trámite."));
        QCOMPARE(p.tono, presentacion(Caso::rendidoCuadra).tono);
    }
}

void TstComprobantesListadoMontos::estadoDesdeComprobante_data()
{
    QTest::addColumn<int>("estadoKpi");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("caso");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<QString>("ayuda");
    QTest::newRow("confirmed in capitals")
        << 0 << QByteArray(R"({"id_comprobante":900,"estado":" Confirmado ","total":5})") << int(Caso::confirmadoEnFirme)
        << QStringLiteral("Confirmado") << QStringLiteral("Comprobante confirmado en firme (fina_comprobantes.estado).");
    // A state the model has no case for is shown as it came, trimmed and in lower case, in both
    // the label and the help text.
    QTest::newRow("another word")
        << 1 << QByteArray(R"({"id_comprobante":901,"estado":"Observado","total":5})") << int(Caso::otroEstado)
        << QStringLiteral("observado") << QStringLiteral("Estado del comprobante: observado");
    // A missing state shows a dash in both texts, not an empty label.
    QTest::newRow("no state") << 3 << QByteArray(R"({"id_comprobante":902,"total":5})") << int(Caso::otroEstado)
                              << QStringLiteral("—") << QStringLiteral("Estado del comprobante: —");
    QTest::newRow("cancelled") << 0 << QByteArray(R"({"id_comprobante":903,"estado":"anulado"})") << int(Caso::anulado)
                               << QStringLiteral("Anulado") << QStringLiteral("Comprobante anulado (fina_comprobantes.estado).");
    // This voucher has no total, so the draft case here cannot depend on an amount.
    QTest::newRow("draft") << 2 << QByteArray(R"({"id_comprobante":904,"estado":"borrador"})") << int(Caso::borrador)
                           << QStringLiteral("Borrador")
                           << QStringLiteral("Comprobante en borrador. Confírmalo en firme para cerrar el trámite.");
}

void TstComprobantesListadoMontos::estadoDesdeComprobante()
{
    QFETCH(int, estadoKpi);
    QFETCH(QByteArray, json);
    QFETCH(int, caso);
    Fixture f;
    // The loaded line has no voucher, and ids 900 to 904 name neither an expense nor a payment.
    // The presentation therefore has nothing but the voucher's own state word to go by.
    f.cargar(unaLinea("10", "", ""));
    f.model->estadoKpi = estadoKpi;
    const Presentacion p = f.model->presentacionEstadoItem(filaVoucher(json));
    QCOMPARE(int(p.caso), caso);
    QTEST(p.etiqueta, "etiqueta");
    QTEST(p.ayuda, "ayuda");
}

void TstComprobantesListadoMontos::estadoGastoSinComprobante_data()
{
    QTest::addColumn<int>("estadoKpi");
    QTest::addColumn<bool>("definido");
    QTest::addColumn<QString>("estadoComprobante");
    QTest::addColumn<bool>("cerrado");
    QTest::addColumn<int>("caso");
    // Undefined wins over exempt and vouchers outside the Rendido tab.
    QTest::newRow("undefined, exempt") << 1 << false << QStringLiteral("no_aplica") << false << int(Caso::porDefinir);
    QTest::newRow("exempt") << 0 << true << QStringLiteral("no_aplica") << false << int(Caso::exento);
    // The same exempt expense reads as exempt on tab 0 but as closed without balance on tab 3, so
    // the tab takes part in the choice.
    QTest::newRow("exempt in Rendido") << 3 << true << QStringLiteral("no_aplica") << false << int(Caso::cerradoSinSaldo);
    // With both marks present on tab 3, closing by exception comes before the exempt reading.
    QTest::newRow("exempt and closed in Rendido") << 3 << true << QStringLiteral("no_aplica") << true
                                                  << int(Caso::cerradoExcepcion);
    QTest::newRow("closed by exception") << 1 << true << QStringLiteral("pendiente") << true << int(Caso::cerradoExcepcion);
}

void TstComprobantesListadoMontos::estadoGastoSinComprobante()
{
    QFETCH(int, estadoKpi);
    QFETCH(bool, definido);
    QFETCH(QString, estadoComprobante);
    QFETCH(bool, cerrado);
    QFETCH(int, caso);
    Fixture f;
    f.cargar(unaLinea("10", "", ""));
    f.model->estadoKpi = estadoKpi;
    // Expense 77 is not among the loaded data, so the case has to come from the fields set here
    // and the tab.
    GastoPendiente g;
    g.idGasto = 77;
    // Stays true in all rows, the exempt and undefined ones included, so the differing results
    // come from the other fields.
    g.requiereComprobante = true;
    g.requiereComprobanteDefinido = definido;
    g.estadoComprobante = estadoComprobante;
    g.cierreExcepcionRendicion = cerrado;
    QCOMPARE(int(f.model->presentacionEstadoItem(ComprobantesListadoItem::deGasto(g)).caso), caso);
    if (caso == int(Caso::cerradoSinSaldo))
        QCOMPARE(f.model->presentacionEstadoItem(ComprobantesListadoItem::deGasto(g)).ayuda,
                 QStringLiteral("Rendición fiscal cerrada; ya no queda saldo por rendir."));
}

void TstComprobantesListadoMontos::paraTodosCerradoPorExcepcion()
{
    // Payment 20 one voucher for all, both expenses closed by exception, a
    // draft voucher on it: in Rendido the row reads closed, elsewhere a draft.
    Respuestas r;
    // Starts with a comma because it is appended inside the objects that base builds.
    const QByteArray cerrado = R"(,"cierre_excepcion_rendicion":true)";
    r.pendientes = {base(4, "60", cerrado), base(5, "30", cerrado)};
    r.todos = r.pendientes;
    r.agrupados = {grupoJson(
        R"({"id_pago":20,"monto":90,"fecha_pago":"2026-02-20","estado":"confirmado","meta_json":{"comprobante_modo":"para_todos","comprobante_aplicaciones_snapshot":[{"id_gasto":4,"monto_aplicado":60},{"id_gasto":5,"monto_aplicado":30}]}})",
        {linea(4, 401, "60"), linea(5, 501, "30")})};
    // Names the payment but no expense or application, so expenses 4 and 5 can be reached through
    // payment 20 alone. The total of 90 equals the 60 and 30 applied.
    const QByteArray draft = R"({"id_comprobante":7,"id_pago":20,"estado":"borrador","total":90,"fecha_emision":"2026-03-01"})";
    r.comprobantes = {draft};
    Fixture f;
    f.cargar(r);
    f.model->estadoKpi = 3;
    QCOMPARE(f.model->presentacionEstadoItem(filaVoucher(draft)).caso, Caso::cerradoExcepcion);
    // Nothing is reloaded between the two checks. The tab alone changes, so a presentation
    // remembered from tab 3 must not be reused here.
    f.model->estadoKpi = 0;
    QCOMPARE(f.model->presentacionEstadoItem(filaVoucher(draft)).caso, Caso::borrador);
}

void TstComprobantesListadoMontos::totalesDeduplicados()
{
    // Line 101 (expense 1, 100 paid of 120 committed) justified by two
    // vouchers; line 301 (expense 3, 40 dollars) has nothing.
    Respuestas r;
    // Committed amounts: 120 in soles for expense 1 and 40 in dollars for expense 3. The payment
    // line for expense 1 carries 100 paid, which keeps committed and paid apart in the totals.
    r.pendientes = {base(1, "120"), base(3, "40", R"(,"moneda":"USD")")};
    r.todos = r.pendientes;
    r.agrupados = {grupoJson(kPago10, {linea(1, 101, "100", R"(,"monto_total":120)"),
                                       linea(3, 301, "40", R"(,"moneda":"USD")")})};
    const QByteArray v1 = voucher(1, 101, 1, "confirmado", "60");
    const QByteArray v2 = voucher(2, 101, 1, "confirmado", "30", R"(,"fecha_emision":"2026-03-11")");
    r.comprobantes = {v1, v2};
    Fixture f;
    f.cargar(r);
    f.model->estadoKpi = 0;
    const ComprobantesListadoItem lineaFila = ComprobantesListadoItem::deGasto(lineaCargada(*f.model, 101));
    const ComprobantesListadoItem dolares = ComprobantesListadoItem::deGasto(lineaCargada(*f.model, 301));
    const auto t = f.model->totalesGrupoDeduplicados({filaVoucher(v1), filaVoucher(v2), dolares});
    const QString pen = QStringLiteral("PEN");
    const QString usd = QStringLiteral("USD");
    // The line counts once in committed and paid; both vouchers justify.
    QCOMPARE(texto(t.comprometido.value(pen)), QStringLiteral("120.00"));
    QCOMPARE(texto(t.pagado.value(pen)), QStringLiteral("100.00"));
    // Justified money is added per voucher, 60 + 30, unlike committed and paid, which are taken
    // once per line.
    QCOMPARE(texto(t.rendido.value(pen)), QStringLiteral("90.00"));
    // The first row of a key gives the outstanding amount: 100 paid, 60 on voucher 1.
    QCOMPARE(texto(t.porRendir.value(pen)), QStringLiteral("40.00"));
    // The line's own row and a voucher row of it are one line.
    const auto conLinea = f.model->totalesGrupoDeduplicados({lineaFila, filaVoucher(v1)});
    QCOMPARE(texto(conLinea.comprometido.value(pen)), QStringLiteral("120.00"));
    QCOMPARE(texto(conLinea.pagado.value(pen)), QStringLiteral("100.00"));
    // Here the line's own row comes first and it knows both vouchers: 100 less 60 less 30 leaves
    // 10. With voucher 1 first, as above, the answer was 40.
    QCOMPARE(texto(conLinea.porRendir.value(pen)), QStringLiteral("10.00"));
    // Never added across currencies.
    QCOMPARE(texto(t.pagado.value(usd)), QStringLiteral("40.00"));
    QCOMPARE(texto(t.porRendir.value(usd)), QStringLiteral("40.00"));
    // Exactly the two currencies present have an entry; no empty one is added.
    QCOMPARE(t.pagado.size(), 2);

    // Fully justified: no outstanding entry for the currency at all.
    const auto lleno = f.model->totalesGrupoDeduplicados({filaVoucher(voucher(3, 101, 1, "confirmado", "100"))});
    // Tests for the key and not the amount, because QMap or QHash value() would return a default
    // amount for a missing currency and hide the difference.
    QVERIFY(!lleno.porRendir.contains(pen));
    QVERIFY(f.model->totalesGrupoDeduplicados({}).pagado.isEmpty());
}

void TstComprobantesListadoMontos::borradorElevaMontos_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("comprometido");
    QTest::addColumn<QString>("pagado");
    // Line 101: 100 paid, 120 committed.
    QTest::newRow("draft above committed raises both")
        << voucher(5, 101, 1, "borrador", "150") << QStringLiteral("150.00") << QStringLiteral("150.00");
    // Same total as the draft above, so the state alone decides whether 120 and 100 are lifted to
    // 150.
    QTest::newRow("confirmed raises nothing")
        << voucher(5, 101, 1, "confirmado", "150") << QStringLiteral("120.00") << QStringLiteral("100.00");
    // Two expenses: only the committed amount, to this expense's part.
    QTest::newRow("draft for two expenses")
        << QByteArray(R"({"id_comprobante":6,"id_pago":10,"ids_gasto":[1,2],"estado":"borrador","total":160,"detalle_lineas":[{"id_gasto":1,"total":130},{"id_gasto":2,"total":30}]})")
        << QStringLiteral("130.00") << QStringLiteral("100.00");
    // Nothing behind it: the snapshot's sums, paid raised to the draft's total.
    QTest::newRow("draft without expense")
        << QByteArray(R"({"id_comprobante":8,"estado":"borrador","total":"25,50","gastos_rendicion_snapshot":[{"id_gasto":99,"monto_total":"20","monto_aplicado":"10"},"x"]})")
        << QStringLiteral("20.00") << QStringLiteral("25.50");
}

// The voucher is not part of the loaded replies. With two expenses, expense 1 has 130 of the 160
// total, which lifts committed from 120 to 130 and leaves paid at 100. Without an expense, the
// snapshot gives 20 and 10, and paid rises to 25.50. The stray "x" in that snapshot must be
// skipped, and the decimal comma in "25,50" must be understood.
void TstComprobantesListadoMontos::borradorElevaMontos()
{
    QFETCH(QByteArray, json);
    Respuestas r;
    r.pendientes = {base(1, "120"), base(2, "30")};
    r.todos = r.pendientes;
    r.agrupados = {grupoJson(kPago10, {linea(1, 101, "100", R"(,"monto_total":120)"), linea(2, 102, "30")})};
    Fixture f;
    f.cargar(r);
    f.model->estadoKpi = 0;
    // Committed comes first in the pair and paid second. Swapping the names would compile, since
    // both are the same type.
    const auto [comprometido, pagado] = f.model->montosComprometidoPagadoTablaItem(filaVoucher(json));
    QTEST(texto(comprometido), "comprometido");
    QTEST(texto(pagado), "pagado");
}

void TstComprobantesListadoMontos::kpiSolesPorMoneda()
{
    Fixture f;
    f.cargar(unaLinea("10", "", ""));
    f.model->estadoKpi = 0;
    const QList<ComprobantesListadoItem> filas = {
        filaVoucher(R"({"id_comprobante":31,"moneda":" pen ","total":10})"),
        filaVoucher(R"({"id_comprobante":32,"moneda":"USD","total":20})"),
        filaVoucher(R"({"id_comprobante":33,"total":"5,25"})"),
    };
    // 10 + 5.25. The dollar voucher is left out, the one without a currency counts as soles, and
    // "5,25" is read with a decimal comma.
    QCOMPARE(texto(f.model->totalRendidoPenKpi(filas)), QStringLiteral("15.25"));
    // The currency is trimmed and upper-cased before use; without that " pen " would form a
    // currency of its own.
    QCOMPARE(ComprobantesListadoModel::monedaFila(filas.first()), QStringLiteral("PEN"));
}

void TstComprobantesListadoMontos::celdaPorRendir()
{
    Fixture f;
    f.cargar(unaLinea("100.00", "confirmado", "99.98"));
    f.model->estadoKpi = 1;
    const ComprobantesListadoItem lineaFila = ComprobantesListadoItem::deGasto(lineaCargada(*f.model, 101));
    // The large total is there to show that it has no influence: without an expense there is
    // nothing to measure a balance against.
    const ComprobantesListadoItem sinGasto = filaVoucher(R"({"id_comprobante":40,"estado":"borrador","total":999})");
    // The cells come back in the order of the rows passed in, one per row, so they can be matched
    // by position.
    const auto celdas = f.model->porRendirCeldaTablaSegmento({lineaFila, sinGasto});
    QCOMPARE(celdas.size(), 2);
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the comma inside the braces. The first member says there is no balance, the second is the
    // amount.
    QCOMPARE(celdas.at(0), (PorRendirCelda{false, d("0.02")}));
    // A document without a linked expense has no balance, whatever its amounts.
    QVERIFY(celdas.at(1).sinSaldo);
    QVERIFY(f.model->porRendirCeldaTablaSegmento({}).isEmpty());
    const QString pen = QStringLiteral("PEN");
    QCOMPARE(f.model->lineaPagadoPorRendirCompacta(lineaFila),
             QStringLiteral("Pagado ") + formatAppCurrency(d("100"), pen) + QStringLiteral(" · Rendido ")
                 + formatAppCurrency(d("99.98"), pen) + QStringLiteral(" · Por rendir ") + formatAppCurrency(d("0.02"), pen));

    // A second model with one cent more justified: 100.00 less 99.99 is dropped, so the cell has
    // no balance and the compact line ends in a dash instead of 0.00.
    Fixture cuadrado;
    cuadrado.cargar(unaLinea("100.00", "confirmado", "99.99"));
    cuadrado.model->estadoKpi = 1;
    const ComprobantesListadoItem fila = ComprobantesListadoItem::deGasto(lineaCargada(*cuadrado.model, 101));
    QVERIFY(cuadrado.model->porRendirCeldaTablaDesdeItem(fila).sinSaldo);
    QVERIFY(cuadrado.model->lineaPagadoPorRendirCompacta(fila).endsWith(QStringLiteral("Por rendir —")));
}

void TstComprobantesListadoMontos::chipAmbito_data()
{
    QTest::addColumn<QString>("ambito");
    QTest::addColumn<bool>("conGasto");
    QTest::addColumn<QByteArray>("snapshot");
    QTest::addColumn<QString>("etiqueta");
    // Blanks around the scope and its capital letter must not matter. The label is a fixed display
    // word, not the stored text.
    QTest::newRow("administration") << QStringLiteral(" Administrativo ") << true << QByteArray() << QStringLiteral("Administración");
    QTest::newRow("operations") << QStringLiteral("operativo") << true << QByteArray() << QStringLiteral("Operaciones");
    QTest::newRow("empty scope") << QString() << true << QByteArray() << QString();
    // With no expense to ask, a snapshot that has a description is enough to place the row under
    // operations.
    QTest::newRow("snapshot with a description") << QString() << false << QByteArray(R"({"descripcion":"Peaje"})")
                                                 << QStringLiteral("Operaciones");
    // A description made of blanks counts as empty, so no chip is made.
    QTest::newRow("snapshot without context") << QString() << false << QByteArray(R"({"descripcion":"  "})") << QString();
    QTest::newRow("nothing") << QString() << false << QByteArray() << QString();
}

void TstComprobantesListadoMontos::chipAmbito()
{
    QFETCH(QString, ambito);
    QFETCH(bool, conGasto);
    QFETCH(QByteArray, snapshot);
    QFETCH(QString, etiqueta);
    GastoPendiente g;
    g.economicoAmbito = ambito;
    // Keeps an absent snapshot apart from an empty object: no bytes in the table means no value at
    // all.
    const std::optional<QJsonObject> meta = snapshot.isEmpty() ? std::nullopt : std::optional(obj(snapshot));
    // A static call that needs no loaded model. The expense is passed by pointer, with null
    // standing for a row that has none.
    const auto chip = ComprobantesListadoModel::chipAmbito(conGasto ? &g : nullptr, meta);
    // An empty label in the table stands for no chip, so a missing chip is turned into an empty
    // string to compare.
    QCOMPARE(chip ? chip->etiqueta : QString(), etiqueta);
    if (chip)
        QCOMPARE(chip->ayuda, QStringLiteral("Ámbito: ") + etiqueta);
}

void TstComprobantesListadoMontos::gruposPorPago()
{
    // Payment 10: vouchers 1 (March 10) and 2 (March 12); voucher 3 without
    // payment, undated voucher 4 of payment 10.
    Respuestas r = unaLinea("100", "confirmado", "40");
    // The date in extra replaces the builder's March 10, which makes this the newest voucher of
    // payment 10 although it was added after voucher 1.
    r.comprobantes << voucher(2, 101, 1, "confirmado", "30", R"(,"fecha_emision":"2026-03-12")")
                   << R"({"id_comprobante":3,"estado":"confirmado","id_gasto":55,"total":5,"fecha_emision":"2026-04-01"})"
                   << voucher(4, 101, 1, "confirmado", "10", R"(,"fecha_emision":"")")
                   // Two equal vouchers without an id are still two rows.
                   << R"({"estado":"confirmado","id_gasto":56,"total":2,"fecha_emision":"2026-01-01"})"
                   << R"({"estado":"confirmado","id_gasto":56,"total":2,"fecha_emision":"2026-01-01"})";
    Fixture f;
    f.cargar(r);
    f.model->estadoKpi = 3;
    QStringList grupos;
    // Writes each group as its key and voucher ids in order, so a single comparison covers the
    // order of groups, the order inside them and the membership.
    for (const auto &[clave, filas] : f.model->gruposComprobantesFiscalesPorPagoOrdenados()) {
        QStringList ids;
        // A voucher without an id prints 0, which is why the last two groups end in "=0".
        for (const ComprobantesListadoItem &i : filas)
            ids << QString::number(i.comprobante()->value(QStringLiteral("id_comprobante")).toInteger());
        grupos << clave + QLatin1Char('=') + ids.join(QLatin1Char(','));
    }
    // A voucher without payment is a group of its own; newest first, undated last.
    QCOMPARE(grupos.join(QLatin1Char(' ')),
             QStringLiteral("comp_suelto:3=3 pago:10=2,1,4 comp_suelto:u5=0 comp_suelto:u6=0"));
    // The same rows give the same keys on every rebuild.
    QCOMPARE(f.model->gruposComprobantesFiscalesPorPagoOrdenados().last().first, QStringLiteral("comp_suelto:u6"));
}

void TstComprobantesListadoMontos::pestanaEstadoYLimpiarFiltros()
{
    Fixture f;
    f.cargar(unaLinea("100", "borrador", "100"));
    f.model->estadoKpi = 3;
    f.model->seleccionComprobantes = {1};
    f.model->kpiOperacionFiscal = QStringLiteral("confirmado");
    f.model->kpiTipoGasto = QStringLiteral("eventual");
    // Set here and checked on the last line, so the payment filter has to survive both tab choices
    // and the clear action.
    f.model->filtroPagoKey = QStringLiteral("pago:10");
    // Picks the tab that is already active. Even so, the expense type filter is dropped while the
    // operation filter stays.
    comprobantes_kpi::elegirEstado(*f.model, 3);
    QVERIFY(!f.model->kpiTipoGasto);
    QCOMPARE(f.model->kpiOperacionFiscal, QStringLiteral("confirmado"));
    // Ticked again so that the next check is about the change from tab 3 to tab 1 and not about
    // the call before it.
    f.model->seleccionComprobantes = {1};
    comprobantes_kpi::elegirEstado(*f.model, 1);
    QVERIFY(f.model->seleccionComprobantes.isEmpty());
    // The operation filter survives a tab change, not the clear action.
    QCOMPARE(f.model->kpiOperacionFiscal, QStringLiteral("confirmado"));
    f.model->kpiAmbito = QStringLiteral("operativo");
    f.model->busqueda = QStringLiteral("F001");
    // Operation and scope are both set at this point, so the clear action has two filters to
    // remove.
    QVERIFY(f.model->hayFiltroKpi());
    // Attached after the earlier changes, so the count covers the clear action alone.
    QSignalSpy cambios(f.model.get(), &ComprobantesListadoModel::changed);
    f.model->limpiarFiltrosKpi();
    // One signal for the whole action, although two filters go; one per filter would make
    // listeners refresh on a half-cleared state.
    QCOMPARE(cambios.size(), 1);
    QVERIFY(!f.model->hayFiltroKpi());
    QVERIFY(!f.model->kpiOperacionFiscal && !f.model->kpiAmbito);
    // Clearing leaves the tab, the search text and the payment filter as they were.
    QCOMPARE(f.model->estadoKpi, 1);
    QCOMPARE(f.model->busqueda, QStringLiteral("F001"));
    QVERIFY(f.model->filtroPagoKey.has_value());
}

void TstComprobantesListadoMontos::montosSeRecalculanTrasUnCambio()
{
    Fixture f;
    f.cargar(unaLinea("100.00", "confirmado", "99.98"));
    f.model->estadoKpi = 1;
    // Built once and reused after both changes below, so new answers must come from the model's
    // current data and not from amounts stored in the row.
    const ComprobantesListadoItem fila = ComprobantesListadoItem::deGasto(lineaCargada(*f.model, 101));
    QCOMPARE(texto(f.model->saldoPorRendirFila(fila)), QStringLiteral("0.02"));
    QCOMPARE(f.model->presentacionEstadoItem(fila).caso, Caso::rendidoNoCuadra);
    // Amounts kept for the redraws follow a voucher read again.
    f.model->reemplazarComprobante(obj(voucher(1, 101, 1, "confirmado", "100.00")));
    // Voucher 1 now has 100.00 in place of 99.98, so the 0.02 asked for a moment ago must not be
    // served again.
    QCOMPARE(texto(f.model->saldoPorRendirFila(fila)), QStringLiteral("0.00"));
    QVERIFY(f.model->porRendirCeldaTablaDesdeItem(fila).sinSaldo);
    QCOMPARE(texto(f.model->rendidoCapadoFila(fila)), QStringLiteral("100.00"));
    // And a reload.
    f.cargar(unaLinea("100.00", "confirmado", "90.00"));
    // 100.00 less 90.00. The second load goes into the same fixture, so amounts kept from the
    // first replies have to be dropped.
    QCOMPARE(texto(f.model->saldoPorRendirFila(fila)), QStringLiteral("10.00"));
}

KORVAN_TEST_MAIN(TstComprobantesListadoMontos)

} // namespace tst_comprobantes_listado_montos

#include "tst_comprobantes_listado_montos.moc"
