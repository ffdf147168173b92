/*
 * Drives the voucher and expense listing model against a fake HTTP service and checks what a load
 * leaves behind: rows, error texts, loading flags, truncation flags and cached files. A test
 * builds its own Fixture, registers canned answers through a Respuestas value or directly on
 * f.service, runs the model's coroutines to their end with runTask, and then reads the model. An
 * answer registered later for a route takes the place of the earlier one, so the failure tests
 * load well once and then load again. The overlap tests instead hold a first load unfinished while
 * something else happens to the model.
 */
#include "listado_fixture.h"

#include <QTest>
#include "test_main.h"

namespace tst_comprobantes_listado_cargas {

using namespace listado_fixture;

namespace {

// Keeps order and duplicates, so one comparison checks both the merging by id and the order in
// which the lists were joined.
QList<qint64> idsPagos(const QList<Pago> &pagos)
{
    QList<qint64> out;
    for (const Pago &p : pagos)
        out << p.idPago;
    return out;
}

// Turns each row into text so that a single comparison covers the expense, the application and the
// payment it refers to. An absent id prints as 0: an expense standing for itself, with no
// application, reads like g8/ap0/ref0.
QStringList lineas(const QList<GastoPendiente> &gastos)
{
    QStringList out;
    for (const GastoPendiente &g : gastos)
        out << QStringLiteral("g%1/ap%2/ref%3")
                   .arg(g.idGasto)
                   .arg(g.idAplicacionPago.value_or(0))
                   .arg(g.idPagoReferenciaComprobantes.value_or(0));
    return out;
}

// Names payment 10 but no application line; the test that refreshes one voucher uses its own row,
// which names application 101.
const QByteArray kVoucher1 = R"({"id_comprobante":1,"id_pago":10,"estado":"borrador","total":50})";

// Expense 1 pending; payment 10 applies 30 to it (line 101) and 20 to expense 2.
Respuestas basicas()
{
    Respuestas r;
    r.comprobantes = {kVoucher1};
    r.pendientes = {R"({"id_gasto":1,"monto_total":50,"requiere_comprobante":true})"};
    r.todos = {R"({"id_gasto":1,"monto_total":50})", R"({"id_gasto":2,"monto_total":20})"};
    r.agrupados = {grupoJson(R"({"id_pago":10,"monto":50,"estado":"confirmado"})",
                             {R"({"id_gasto":1,"id_aplicacion":101,"monto_aplicado_en_pago":30,"requiere_comprobante":true})",
                              R"({"id_gasto":2,"id_aplicacion":102,"monto_aplicado_en_pago":20})"})};
    r.pagosParaTodos = {R"({"id_pago":11,"monto":7,"estado":"confirmado"})"};
    // Payment 11 comes in both lists with different amounts, 7 and 99, so the amount kept tells
    // which list supplied the row.
    r.pagosRequieren = {R"({"id_pago":11,"monto":99,"estado":"confirmado"})",
                        R"({"id_pago":12,"monto":8,"estado":"confirmado"})"};
    return r;
}

} // namespace

// Qt Test runs the private slots in turn; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Q_OBJECT in a .cpp needs the .moc include at the
// end of the file, or the slots have no meta-object to be found through.
class TstComprobantesListadoCargas : public QObject
{
    Q_OBJECT
private slots:
    void cargaCompleta();
    void fallos_data();
    void fallos();
    void listaLlenaQuedaMarcada_data();
    void listaLlenaQuedaMarcada();
    void cargaPosteriorGana();
    void alcanceCerradoHastaLosPermisos();
    void adjuntosSoloGuardanLoQueLlego();
    void refrescoDeUnComprobanteSoloReasigna();
    void destruirConCargasEnCurso();
    void pagosUnidosPorId();
    void unaListaDePagosFallaSinError();
    void expansionPorLineas_data();
    void expansionPorLineas();
    void cargaDeGastosAnteriorRespondidaDespues();
    void conexionCaidaSinTextoDeExcepcion_data();
    void conexionCaidaSinTextoDeExcepcion();
};

void TstComprobantesListadoCargas::cargaCompleta()
{
    Fixture f;
    // Both flags are up before any load has been run, so the empty lists of a new model can be
    // told from a load that found nothing.
    QVERIFY(f.model->cargandoComprobantes());
    QVERIFY(f.model->cargandoGastos());
    f.cargar(basicas());
    QVERIFY(!f.model->cargandoComprobantes());
    QVERIFY(!f.model->cargandoGastos());
    QVERIFY(!f.model->errorComprobantes());
    QVERIFY(!f.model->errorGastos());
    QCOMPARE(f.model->comprobantes().size(), 1);
    // The pending expense stands as its payment's line.
    QCOMPARE(lineas(f.model->gastosPendientesComprobante()), QStringList{QStringLiteral("g1/ap101/ref10")});
    QCOMPARE(f.model->gastosTodos().size(), 2);
    // One payment per id, the first met winning: the para-todos list, the
    // list of those requiring vouchers, then the grouped payments.
    QCOMPARE(idsPagos(f.model->pagos()), (QList<qint64>{11, 12, 10}));
    QCOMPARE(f.model->pagos().first().monto, Decimal::fromInteger(7));
    // One load makes one voucher request, with no further pages. Its limit of 500 is the count at
    // which the full-list test expects the truncation flag.
    QCOMPARE(f.requestsTo("GET", kComprobantesLista), 1);
    QCOMPARE(QUrlQuery(f.service.requestsTo("GET", kComprobantesLista).last().query).queryItemValue(QStringLiteral("limit")),
             QStringLiteral("500"));
    QVERIFY(!f.model->comprobantesPosiblementeCortados());
    QVERIFY(!f.model->gastosPosiblementeCortados());
    QVERIFY(!f.model->pagosPosiblementeCortados());

    // A reload keeps the selected keys that still stand for a row.
    const QString clave = f.model->filaRendicionFiscalParaGasto(f.model->lineasAplicacionRequierenComprobante().first()).groupingKey();
    // The first key belongs to the line of application 101. No loaded row stands behind ap:999 or
    // voucher 77, so the reload has to drop those two and keep the others.
    f.model->seleccionGastos = {clave, QStringLiteral("ap:999")};
    f.model->seleccionComprobantes = {1, 77};
    runTask(f.model->cargar());
    QCOMPARE(f.model->seleccionGastos, QSet<QString>{clave});
    QCOMPARE(f.model->seleccionComprobantes, QSet<qint64>{1});
}

void TstComprobantesListadoCargas::fallos_data()
{
    // The counts are those after the second load. With the answers of basicas() the payments are 3
    // (11, 12 and 10), and 1 when only the grouped payment 10 is left.
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<int>("comprobantes");
    QTest::addColumn<int>("pendientes");
    QTest::addColumn<int>("pagos");
    QTest::addColumn<bool>("errorComprobantes");
    QTest::addColumn<bool>("errorGastos");
    // A failed voucher load keeps the rows loaded before.
    QTest::newRow("vouchers fail") << kComprobantesLista << 1 << 1 << 3 << true << false;
    // A failed expense load empties its four lists, never shows zero as if true.
    QTest::newRow("expenses fail") << kPagosGastos << 1 << 0 << 0 << false << true;
    // The grouped payments are a required part of the expense load: without them the payments drop
    // to 0, although the separate payment lists did answer.
    QTest::newRow("grouped payments fail") << kPagosAgrupados << 1 << 0 << 0 << false << true;
    // The payment step failing gives no payments of its own, not a failure.
    QTest::newRow("payment lists fail") << kPagos << 1 << 1 << 1 << false << false;
}

void TstComprobantesListadoCargas::fallos()
{
    QFETCH(QString, ruta);
    Fixture f;
    // A good load comes first, so that rows kept after a failure differ from rows that were never
    // there.
    f.cargar(basicas());
    f.service.on("GET", ruta, FakeResponse::json(500, R"({"detail":"Servicio caído"})"));
    runTask(f.model->cargar());
    QTEST(int(f.model->comprobantes().size()), "comprobantes");
    QTEST(int(f.model->gastosPendientesComprobante().size()), "pendientes");
    QTEST(int(f.model->pagos().size()), "pagos");
    QTEST(bool(f.model->errorComprobantes()), "errorComprobantes");
    QTEST(bool(f.model->errorGastos()), "errorGastos");
    // Which errors are set is settled by the two checks above; here those present must hold
    // readable text and not the name of an exception type.
    for (const std::optional<QString> &e : {f.model->errorComprobantes(), f.model->errorGastos()})
        if (e) {
            QVERIFY(!e->trimmed().isEmpty());
            QVERIFY2(!e->contains(QLatin1String("Exception")), qPrintable(*e));
        }
    QVERIFY(!f.model->cargandoComprobantes());
    QVERIFY(!f.model->cargandoGastos());
    // Applies to the rows where the expense load failed: the application lines must go together
    // with the pending list, or lines of the earlier load would outlive the expenses they belong
    // to.
    if (f.model->gastosPendientesComprobante().isEmpty())
        QVERIFY(f.model->lineasAplicacionRequierenComprobante().isEmpty());
}

void TstComprobantesListadoCargas::listaLlenaQuedaMarcada_data()
{
    QTest::addColumn<int>("comprobantes");
    QTest::addColumn<int>("todos");
    QTest::addColumn<int>("agrupados");
    QTest::addColumn<int>("requieren");
    QTest::addColumn<bool>("cortadoComprobantes");
    QTest::addColumn<bool>("cortadoGastos");
    QTest::addColumn<bool>("cortadoPagos");
    // Each list is one row short of its limit, the highest count that still proves the answer
    // complete. At exactly 500 or 1000 rows more may exist, so the list is flagged.
    QTest::newRow("all below their limits") << 499 << 999 << 499 << 499 << false << false << false;
    QTest::newRow("500 vouchers") << 500 << 3 << 3 << 3 << true << false << false;
    QTest::newRow("1000 expenses") << 3 << 1000 << 3 << 3 << false << true << false;
    // The payments flag has two sources: this row fills the grouped list and the next one the list
    // requiring vouchers, and either alone must raise it.
    QTest::newRow("500 grouped payments") << 3 << 3 << 500 << 3 << false << false << true;
    QTest::newRow("500 payments requiring vouchers") << 3 << 3 << 3 << 500 << false << false << true;
}

void TstComprobantesListadoCargas::listaLlenaQuedaMarcada()
{
    QFETCH(int, comprobantes);
    QFETCH(int, todos);
    QFETCH(int, agrupados);
    QFETCH(int, requieren);
    Fixture f;
    Respuestas r;
    // An id is enough for each generated row, since the flags depend on how many rows arrive and
    // not on their content.
    r.comprobantes = {repetir(comprobantes, [](int i) { return "{\"id_comprobante\":" + QByteArray::number(i) + "}"; })};
    r.todos = {repetir(todos, [](int i) { return "{\"id_gasto\":" + QByteArray::number(i) + "}"; })};
    r.agrupados = {repetir(agrupados, [](int i) {
        return grupoJson("{\"id_pago\":" + QByteArray::number(i) + "}", {"{\"id_gasto\":" + QByteArray::number(i) + "}"});
    })};
    // Starting from 1000 keeps these ids clear of the grouped payments, which go up to about 500,
    // so the two lists share no payment.
    r.pagosRequieren = {repetir(requieren, [](int i) { return "{\"id_pago\":" + QByteArray::number(1000 + i) + "}"; })};
    f.cargar(r);
    QTEST(f.model->comprobantesPosiblementeCortados(), "cortadoComprobantes");
    QTEST(f.model->gastosPosiblementeCortados(), "cortadoGastos");
    QTEST(f.model->pagosPosiblementeCortados(), "cortadoPagos");
}

void TstComprobantesListadoCargas::cargaPosteriorGana()
{
    Fixture f;
    int pedidos = 0;
    f.service.on("GET", kComprobantesLista, [&pedidos](const FakeRequest &) {
        // The request number becomes the voucher id, so the id shown by the model tells which
        // answer it took.
        FakeResponse r = FakeResponse::json(200, listOf(QByteArray("{\"id_comprobante\":") + QByteArray::number(++pedidos) + "}"));
        // The first answer arrives last.
        if (pedidos == 1)
            r.delayMs = 400;
        return r;
    });
    // A QCoro task starts at once and runs until its first wait; holding it here leaves the first
    // load pending while the second one runs.
    QCoro::Task<void> primera = f.model->cargarComprobantes();
    // The service must have counted the first request before the second load starts; otherwise the
    // second could be number 1 and take the delay.
    QTRY_COMPARE_WITH_TIMEOUT(pedidos, 1, 3000);
    runTask(f.model->cargarComprobantes());
    QCOMPARE(f.model->comprobantes().first().value(QStringLiteral("id_comprobante")).toInt(), 2);
    // Lets the delayed answer arrive. Voucher 1 must not replace voucher 2, and the late finish
    // must leave the loading flag down.
    runTask(std::move(primera));
    QCOMPARE(f.model->comprobantes().size(), 1);
    QCOMPARE(f.model->comprobantes().first().value(QStringLiteral("id_comprobante")).toInt(), 2);
    QVERIFY(!f.model->cargandoComprobantes());
}

void TstComprobantesListadoCargas::alcanceCerradoHastaLosPermisos()
{
    Fixture f(false);
    Respuestas r;
    r.comprobantes = {R"({"id_comprobante":1,"id_ejecutora":3})"};
    r.todos = {R"({"id_gasto":1,"id_ejecutora":3})"};
    f.cargar(r);
    // Until the permissions are read, nothing is shown.
    QVERIFY(f.model->comprobantes().isEmpty());
    QVERIFY(f.model->gastosTodos().isEmpty());
    // The rows carry ejecutora 3: the load under {3} shows them and the later one under {4} does
    // not. Each change of the set is followed by a new load before the lists are read.
    f.model->setEjecutorasPermitidas(QSet<qint64>{3});
    runTask(f.model->cargar());
    QCOMPARE(f.model->comprobantes().size(), 1);
    QCOMPARE(f.model->gastosTodos().size(), 1);
    // A load that succeeds but has every row filtered out must empty the list, unlike a failed
    // voucher load, which keeps the earlier rows.
    f.model->setEjecutorasPermitidas(QSet<qint64>{4});
    runTask(f.model->cargar());
    QVERIFY(f.model->comprobantes().isEmpty());
}

void TstComprobantesListadoCargas::adjuntosSoloGuardanLoQueLlego()
{
    Fixture f;
    f.cargar(basicas());
    // The answers are used up one per request: first the failure, then PDF9, then PDF9b. The
    // content returned therefore shows which request it came from.
    f.service.on("GET", kArchivo9Descarga,
                 QList<FakeResponse>{FakeResponse::json(500, "{}"), FakeResponse::text(200, "PDF9"),
                                     FakeResponse::text(200, "PDF9b")});
    // A failed download gives no value and leaves nothing in the cache, so the next call asks the
    // service again instead of repeating the failure.
    QVERIFY(!runTask(f.model->adjuntoPorComprobante(1, 9)));
    QVERIFY(!f.model->adjuntoEnCache(9));
    QCOMPARE(runTask(f.model->adjuntoPorComprobante(1, 9)), std::optional<QByteArray>("PDF9"));
    QCOMPARE(runTask(f.model->adjuntoPorComprobante(1, 9)), std::optional<QByteArray>("PDF9"));
    // What was fetched through voucher 1 is found again by file id alone.
    QCOMPARE(runTask(f.model->adjuntoPorArchivo(9)), std::optional<QByteArray>("PDF9"));
    // Two requests for four calls: the failure and the first success. The last two calls were
    // answered from the cache.
    QCOMPARE(f.requestsTo("GET", kArchivo9Descarga), 2);
    // A voucher load starts the caches afresh.
    runTask(f.model->cargarComprobantes());
    QVERIFY(!f.model->adjuntoEnCache(9));
    QCOMPARE(runTask(f.model->adjuntoPorArchivo(9)), std::optional<QByteArray>("PDF9b"));
}

void TstComprobantesListadoCargas::refrescoDeUnComprobanteSoloReasigna()
{
    Fixture f;
    Respuestas r = basicas();
    // Here the voucher names application 101 and its total equals the 30 applied there, so it is
    // assigned to that line.
    r.comprobantes = {R"({"id_comprobante":1,"id_aplicacion":101,"estado":"borrador","total":30})"};
    f.cargar(r);
    // A copy of the row taken before the change. The same copy gives code 2 while the voucher is
    // borrador and 3 once it is confirmado, so the state must be worked out from the current
    // vouchers at each call and not read from the row.
    const GastoPendiente linea = f.model->lineasAplicacionRequierenComprobante().first();
    QCOMPARE(f.model->estadoRendicionLineaAplicacionCodigo(linea), std::optional<int>(2));
    const QList<GastoPendiente> *antes = &f.model->lineasAplicacionRequierenComprobante();
    f.model->reemplazarComprobante(
        QJsonObject{{QStringLiteral("id_comprobante"), 1}, {QStringLiteral("id_aplicacion"), 101},
                    {QStringLiteral("estado"), QStringLiteral("confirmado")}, {QStringLiteral("total"), 30}});
    // The lines stay as they were built; the assignment sees the new row.
    QCOMPARE(&f.model->lineasAplicacionRequierenComprobante(), antes);
    QCOMPARE(f.model->estadoRendicionLineaAplicacionCodigo(linea), std::optional<int>(3));
}

void TstComprobantesListadoCargas::destruirConCargasEnCurso()
{
    Fixture f;
    Respuestas r = basicas();
    f.responder(r);
    // The delay keeps the voucher answer outstanding at the moment the model is destroyed.
    f.service.on("GET", kComprobantesLista, [](const FakeRequest &) {
        FakeResponse a = FakeResponse::json(200, listOf(QByteArray("{\"id_comprobante\":1}")));
        a.delayMs = 200;
        return a;
    });
    QCoro::Task<void> carga = f.model->cargar();
    // Destroys the model while its load is suspended. The coroutine must still run to its end
    // below, so after each wait it has to learn that the model is gone before using any member.
    f.model.reset();
    runTask(std::move(carga));
    QVERIFY(!f.model);
}

void TstComprobantesListadoCargas::pagosUnidosPorId()
{
    Fixture f;
    Respuestas r = basicas();
    // 11 twice in the first list (the later in its place), again in the
    // second and as a grouped payment: once, as the first list gave it last.
    r.pagosParaTodos = {R"({"id_pago":11,"monto":7})", R"({"id_pago":13,"monto":1})", R"({"id_pago":11,"monto":9})"};
    r.pagosRequieren = {R"({"id_pago":11,"monto":99})", R"({"id_pago":12,"monto":8})"};
    r.agrupados << grupoJson(R"({"id_pago":11,"monto":55})", {R"({"id_gasto":2,"id_aplicacion":111})"});
    f.cargar(r);
    QCOMPARE(idsPagos(f.model->pagos()), (QList<qint64>{11, 13, 12, 10}));
    // 9.00 rules out the other amounts given for payment 11: 7 earlier in the same list, 99 in the
    // second list and 55 in the grouped one.
    QCOMPARE(f.model->pagos().first().monto.toString(2), QStringLiteral("9.00"));
}

void TstComprobantesListadoCargas::unaListaDePagosFallaSinError()
{
    Fixture f;
    f.responder(basicas());
    // Both payment lists come from the same route and differ only in the query, so the handler has
    // to look there to fail just one of them.
    f.service.on("GET", kPagos, [](const FakeRequest &q) {
        if (QUrlQuery(q.query).hasQueryItem(QStringLiteral("solo_pagos_requieren_comprobante")))
            return FakeResponse::json(503, R"({"detail":"No disponible"})");
        // This list does answer, with payment 11, yet only payment 10 is expected below: when
        // either list fails, the rows of both are discarded.
        return FakeResponse::json(200, listOf({R"({"id_pago":11,"monto":7})"}));
    });
    runTask(f.model->cargar());
    QVERIFY(!f.model->errorGastos());
    // The optional step gave nothing: only the grouped payments remain.
    QCOMPARE(idsPagos(f.model->pagos()), QList<qint64>{10});
    QCOMPARE(f.model->gastosPendientesComprobante().size(), 1);
}

void TstComprobantesListadoCargas::expansionPorLineas_data()
{
    QTest::addColumn<QByteArray>("modo40");
    QTest::addColumn<QStringList>("filas");
    // Three lines of three payments, by application id; the para-todos line
    // and the one not requiring a voucher are not rows of their own.
    QTest::newRow("three lines")
        << QByteArray(R"( PARA_TODOS )")
        << QStringList{QStringLiteral("g1/ap101/ref10"), QStringLiteral("g1/ap202/ref20"), QStringLiteral("g1/ap303/ref30")};
    QTest::newRow("four lines") << QByteArray("por_gasto")
                                << QStringList{QStringLiteral("g1/ap101/ref10"), QStringLiteral("g1/ap150/ref40"),
                                               QStringLiteral("g1/ap202/ref20"), QStringLiteral("g1/ap303/ref30")};
}

void TstComprobantesListadoCargas::expansionPorLineas()
{
    QFETCH(QByteArray, modo40);
    // The extra text goes in just before the closing brace, so it must begin with a comma to leave
    // valid JSON.
    const auto lineaDe = [](int aplicacion, const char *extra = "") {
        return "{\"id_gasto\":1,\"id_aplicacion\":" + QByteArray::number(aplicacion) + ",\"monto_aplicado_en_pago\":10"
               + extra + "}";
    };
    Respuestas r;
    r.pendientes = {R"({"id_gasto":1,"monto_total":60,"requiere_comprobante":true})"};
    r.todos = r.pendientes;
    r.agrupados = {
        grupoJson(R"({"id_pago":30})", {lineaDe(303, R"(,"requiere_comprobante":true)")}),
        grupoJson(R"({"id_pago":40,"meta_json":{"comprobante_modo":")" + modo40 + R"("}})",
                  {lineaDe(150, R"(,"requiere_comprobante":true)")}),
        grupoJson(R"({"id_pago":20})", {lineaDe(202, R"(,"requiere_comprobante":true)"), lineaDe(120)}),
        grupoJson(R"({"id_pago":10})", {lineaDe(101, R"(,"requiere_comprobante":true)")}),
    };
    Fixture f;
    f.cargar(r);
    QTEST(lineas(f.model->gastosPendientesComprobante()), "filas");
}

void TstComprobantesListadoCargas::cargaDeGastosAnteriorRespondidaDespues()
{
    Fixture f;
    f.cargar(basicas());
    int pedidos = 0;
    // The pending list and the full list share this route. Only pending requests are counted, so
    // the counter numbers the loads and not the requests.
    f.service.on("GET", kPagosGastos, [&pedidos](const FakeRequest &q) {
        const bool pendientes = QUrlQuery(q.query).hasQueryItem(QStringLiteral("pendiente_comprobante"));
        if (pendientes)
            ++pedidos;
        // The first load's pending list is expense 7 and arrives last.
        const int esta = pedidos;
        // No grouped payment applies to expense 7 or 8, so the pending expense remains a row of
        // its own and its id shows which load won.
        FakeResponse r = FakeResponse::json(
            200, listOf({pendientes ? "{\"id_gasto\":" + QByteArray::number(esta == 1 ? 7 : 8) + "}"
                                    : QByteArray(R"({"id_gasto":8})")}));
        if (pendientes && esta == 1)
            r.delayMs = 400;
        return r;
    });
    QCoro::Task<void> primera = f.model->cargarGastos();
    QTRY_COMPARE_WITH_TIMEOUT(pedidos, 1, 3000);
    runTask(f.model->cargarGastos());
    // The newest load lowers the flag when it ends, even though the older one is still waiting for
    // its answer.
    QVERIFY(!f.model->cargandoGastos());
    QCOMPARE(f.model->gastosPendientesComprobante().first().idGasto, 8);
    runTask(std::move(primera));
    // The older answer is dropped, and the flag stays down.
    QCOMPARE(f.model->gastosPendientesComprobante().size(), 1);
    QCOMPARE(f.model->gastosPendientesComprobante().first().idGasto, 8);
    QVERIFY(!f.model->cargandoGastos());
}

void TstComprobantesListadoCargas::conexionCaidaSinTextoDeExcepcion_data()
{
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<bool>("deComprobantes");
    QTest::newRow("vouchers") << kComprobantesLista << true;
    QTest::newRow("expenses") << kPagosGastos << false;
}

void TstComprobantesListadoCargas::conexionCaidaSinTextoDeExcepcion()
{
    QFETCH(QString, ruta);
    QFETCH(bool, deComprobantes);
    Fixture f;
    f.cargar(basicas());
    // The connection is cut with no HTTP answer, so there is no detail text from the server and
    // the model must supply a message of its own.
    f.service.on("GET", ruta, FakeResponse::drop());
    runTask(f.model->cargar());
    const std::optional<QString> error = deComprobantes ? f.model->errorComprobantes() : f.model->errorGastos();
    QVERIFY(error);
    QVERIFY(!error->trimmed().isEmpty());
    // Fragments typical of raw network or exception text; matching ignores case, so "Connection
    // closed" and "socket" are both caught.
    for (const char *crudo : {"Exception", "Socket", "Unknown error", "closed"})
        QVERIFY2(!error->contains(QLatin1String(crudo), Qt::CaseInsensitive), qPrintable(*error));
    // Failure keeps the vouchers shown, and empties the expenses rather than pass for zero.
    QCOMPARE(f.model->comprobantes().size(), 1);
    // In the vouchers row the expense load succeeds and its list must have rows; in the expenses
    // row it must be empty.
    QCOMPARE(f.model->gastosPendientesComprobante().isEmpty(), !deComprobantes);
}

KORVAN_TEST_MAIN(TstComprobantesListadoCargas)

} // namespace tst_comprobantes_listado_cargas

#include "tst_comprobantes_listado_cargas.moc"
