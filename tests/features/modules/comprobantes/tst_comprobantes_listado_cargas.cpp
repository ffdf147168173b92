#include "listado_fixture.h"

#include <QTest>
#include "test_main.h"

namespace tst_comprobantes_listado_cargas {

using namespace listado_fixture;

namespace {

QList<qint64> idsPagos(const QList<Pago> &pagos)
{
    QList<qint64> out;
    for (const Pago &p : pagos)
        out << p.idPago;
    return out;
}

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
    r.pagosRequieren = {R"({"id_pago":11,"monto":99,"estado":"confirmado"})",
                        R"({"id_pago":12,"monto":8,"estado":"confirmado"})"};
    return r;
}

} // namespace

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
};

void TstComprobantesListadoCargas::cargaCompleta()
{
    Fixture f;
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
    QCOMPARE(f.requestsTo("GET", kComprobantesLista), 1);
    QCOMPARE(QUrlQuery(f.service.requestsTo("GET", kComprobantesLista).last().query).queryItemValue(QStringLiteral("limit")),
             QStringLiteral("500"));
    QVERIFY(!f.model->comprobantesPosiblementeCortados());
    QVERIFY(!f.model->gastosPosiblementeCortados());
    QVERIFY(!f.model->pagosPosiblementeCortados());

    // A reload keeps the selected keys that still stand for a row.
    const QString clave = f.model->filaRendicionFiscalParaGasto(f.model->lineasAplicacionRequierenComprobante().first()).groupingKey();
    f.model->seleccionGastos = {clave, QStringLiteral("ap:999")};
    f.model->seleccionComprobantes = {1, 77};
    runTask(f.model->cargar());
    QCOMPARE(f.model->seleccionGastos, QSet<QString>{clave});
    QCOMPARE(f.model->seleccionComprobantes, QSet<qint64>{1});
}

void TstComprobantesListadoCargas::fallos_data()
{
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
    QTest::newRow("grouped payments fail") << kPagosAgrupados << 1 << 0 << 0 << false << true;
    // The payment step failing gives no payments of its own, not a failure.
    QTest::newRow("payment lists fail") << kPagos << 1 << 1 << 1 << false << false;
}

void TstComprobantesListadoCargas::fallos()
{
    QFETCH(QString, ruta);
    Fixture f;
    f.cargar(basicas());
    f.service.on("GET", ruta, FakeResponse::json(500, R"({"detail":"Servicio caído"})"));
    runTask(f.model->cargar());
    QTEST(int(f.model->comprobantes().size()), "comprobantes");
    QTEST(int(f.model->gastosPendientesComprobante().size()), "pendientes");
    QTEST(int(f.model->pagos().size()), "pagos");
    QTEST(bool(f.model->errorComprobantes()), "errorComprobantes");
    QTEST(bool(f.model->errorGastos()), "errorGastos");
    for (const std::optional<QString> &e : {f.model->errorComprobantes(), f.model->errorGastos()})
        if (e) {
            QVERIFY(!e->trimmed().isEmpty());
            QVERIFY2(!e->contains(QLatin1String("Exception")), qPrintable(*e));
        }
    QVERIFY(!f.model->cargandoComprobantes());
    QVERIFY(!f.model->cargandoGastos());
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
    QTest::newRow("all below their limits") << 499 << 999 << 499 << 499 << false << false << false;
    QTest::newRow("500 vouchers") << 500 << 3 << 3 << 3 << true << false << false;
    QTest::newRow("1000 expenses") << 3 << 1000 << 3 << 3 << false << true << false;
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
    r.comprobantes = {repetir(comprobantes, [](int i) { return "{\"id_comprobante\":" + QByteArray::number(i) + "}"; })};
    r.todos = {repetir(todos, [](int i) { return "{\"id_gasto\":" + QByteArray::number(i) + "}"; })};
    r.agrupados = {repetir(agrupados, [](int i) {
        return grupoJson("{\"id_pago\":" + QByteArray::number(i) + "}", {"{\"id_gasto\":" + QByteArray::number(i) + "}"});
    })};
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
        FakeResponse r = FakeResponse::json(200, listOf(QByteArray("{\"id_comprobante\":") + QByteArray::number(++pedidos) + "}"));
        // The first answer arrives last.
        if (pedidos == 1)
            r.delayMs = 400;
        return r;
    });
    QCoro::Task<void> primera = f.model->cargarComprobantes();
    QTRY_COMPARE_WITH_TIMEOUT(pedidos, 1, 3000);
    runTask(f.model->cargarComprobantes());
    QCOMPARE(f.model->comprobantes().first().value(QStringLiteral("id_comprobante")).toInt(), 2);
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
    f.model->setEjecutorasPermitidas(QSet<qint64>{3});
    runTask(f.model->cargar());
    QCOMPARE(f.model->comprobantes().size(), 1);
    QCOMPARE(f.model->gastosTodos().size(), 1);
    f.model->setEjecutorasPermitidas(QSet<qint64>{4});
    runTask(f.model->cargar());
    QVERIFY(f.model->comprobantes().isEmpty());
}

void TstComprobantesListadoCargas::adjuntosSoloGuardanLoQueLlego()
{
    Fixture f;
    f.cargar(basicas());
    f.service.on("GET", kArchivo9Descarga,
                 QList<FakeResponse>{FakeResponse::json(500, "{}"), FakeResponse::text(200, "PDF9"),
                                     FakeResponse::text(200, "PDF9b")});
    QVERIFY(!runTask(f.model->adjuntoPorComprobante(1, 9)));
    QVERIFY(!f.model->adjuntoEnCache(9));
    QCOMPARE(runTask(f.model->adjuntoPorComprobante(1, 9)), std::optional<QByteArray>("PDF9"));
    QCOMPARE(runTask(f.model->adjuntoPorComprobante(1, 9)), std::optional<QByteArray>("PDF9"));
    QCOMPARE(runTask(f.model->adjuntoPorArchivo(9)), std::optional<QByteArray>("PDF9"));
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
    r.comprobantes = {R"({"id_comprobante":1,"id_aplicacion":101,"estado":"borrador","total":30})"};
    f.cargar(r);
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
    f.service.on("GET", kComprobantesLista, [](const FakeRequest &) {
        FakeResponse a = FakeResponse::json(200, listOf(QByteArray("{\"id_comprobante\":1}")));
        a.delayMs = 200;
        return a;
    });
    QCoro::Task<void> carga = f.model->cargar();
    f.model.reset();
    runTask(std::move(carga));
    QVERIFY(!f.model);
}

KORVAN_TEST_MAIN(TstComprobantesListadoCargas)

} // namespace tst_comprobantes_listado_cargas

#include "tst_comprobantes_listado_cargas.moc"
