/*
 * Checks the controller of financial incomes against a faked service and a fixed clock, with no
 * window. It follows a load from the accounts and the chosen months to the requests sent and the
 * rows kept, and then the three writes: create a draft, change it, confirm it. A write that
 * succeeds reads the list again before its task completes, while a rejected one throws and reads
 * nothing. The draft bodies are compared byte by byte, so the order of their keys counts.
 */
#include "core/api/tesoreria_api_exception.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "routes/cobros_routes.h"
#include "task_runner.h"
#include "core/async/async.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QUrlQuery>

namespace tst_ingresos_financieros {

using namespace test_routes;
using namespace test_support;

namespace {

// The controller is given the two repositories and the period store, so it is declared after them:
// members are built in declaration order and destroyed in reverse.
struct Fixture : RegisterServiceFixture
{
    Fixture()
        : RegisterServiceFixture(QDateTime(QDate(2025, 2, 10), QTime(15, 0), Qt::UTC))
        , cobros(api<CobrosApi>())
        , empresa(api<EmpresaApi>())
        , controller(cobros, empresa, periodo)
    {
        // An empty list is the default answer, so each test only sets what differs; a later on()
        // for the same route takes its place.
        service.on("GET", kCobros, FakeResponse::json(200, "{\"items\":[]}"));
    }
    QUrlQuery lastListQuery() const { return QUrlQuery(service.requestsTo("GET", kCobros).last().query); }

    CobrosRepository cobros;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    IngresosFinancierosController controller;
};

} // namespace

class TstIngresosFinancieros : public QObject
{
    Q_OBJECT
private slots:
    void cuentasOperativasYQuery_data();
    void cuentasOperativasYQuery();
    void mesesPorPedido_data();
    void mesesPorPedido();
    void primerosDoscientos_data();
    void primerosDoscientos();
    void cargaSuperadaSeDescarta();
    void fallaDeCuentasGuardaElTexto();
    void registrarEscribeBorradorYRecarga();
    void borradorCuerpos_data();
    void borradorCuerpos();
    void confirmarYRecarga();
    void cajaChicaSeReenviaConfirmado();
    void registrarRechazadoNoCambiaNada();
};

// The first row leaves one usable account out of three: 5 is a detraction account, recognised
// despite the blanks around its type, and 6 is inactive. A single usable account becomes the
// filter by itself and goes out as its instrument, 40. Without an instrument its own id, 4, stands
// in. With two, none is chosen for the user.
void TstIngresosFinancieros::cuentasOperativasYQuery_data()
{
    QTest::addColumn<QByteArray>("cuentas");
    QTest::addColumn<int>("operativas");
    QTest::addColumn<QString>("libro");
    QTest::addColumn<QString>("cuentaEmpresa");
    QTest::newRow("una con instrumento")
        << QByteArray("{\"items\":[{\"id_cuenta\":4,\"banco\":\"BCP\",\"id_instrumento\":40},"
                      "{\"id_cuenta\":5,\"tipo_cuenta\":\" Detracciones \"},"
                      "{\"id_cuenta\":6,\"banco\":\"BBVA\",\"es_activo\":false}]}")
        << 1 << "40" << "";
    QTest::newRow("una sin instrumento")
        << QByteArray("{\"items\":[{\"id_cuenta\":4,\"banco\":\"BCP\"}]}") << 1 << "4" << "";
    QTest::newRow("dos: ninguna elegida")
        << QByteArray("{\"items\":[{\"id_cuenta\":4,\"banco\":\"BCP\"},{\"id_cuenta\":7,\"banco\":\"BBVA\"}]}") << 2
        << "" << "";
}

void TstIngresosFinancieros::cuentasOperativasYQuery()
{
    QFETCH(QByteArray, cuentas);
    QFETCH(int, operativas);
    QFETCH(QString, libro);
    QFETCH(QString, cuentaEmpresa);
    Fixture f;
    f.service.on("GET", kEmpresaCuentas, FakeResponse::json(200, cuentas));
    QSignalSpy spy(&f.controller, &IngresosFinancierosController::changed);
    runTask(f.controller.loadCuentas());
    QCOMPARE(f.controller.cuentas().size(), operativas);
    QVERIFY(!f.controller.loading());
    QVERIFY(!f.controller.error());
    // The accounts load and the incomes load it starts send four signals together. The exact count
    // catches one lost or sent twice.
    QCOMPARE(spy.count(), 4);
    const QUrlQuery q = f.lastListQuery();
    // queryItemValue gives an empty string for a parameter that is absent, so the empty
    // expectations also hold when it is left out.
    QCOMPARE(q.queryItemValue(QStringLiteral("id_instrumento_libro")), libro);
    QCOMPARE(q.queryItemValue(QStringLiteral("id_cuenta_empresa")), cuentaEmpresa);
    QCOMPARE(q.queryItemValue(QStringLiteral("solo_financiero")), QStringLiteral("true"));
    // Until the user picks months the store gives the current month.
    QCOMPARE(q.queryItemValue(QStringLiteral("mes")), QStringLiteral("2025-02"));
}

// The fake gives the same three rows to every request, dated January, March and February. With one
// month all are kept, even those outside it. With January and February each answer loses row 2, of
// March, and the two answers are joined without removing repeats: 1, 3, 1, 3. With all months
// there is one request and its mes is empty.
void TstIngresosFinancieros::mesesPorPedido_data()
{
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<bool>("todos");
    QTest::addColumn<QStringList>("mesesPedidos");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("un mes: sin filtro local") << QStringList{"2025-03"} << false << QStringList{"2025-03"}
                                              << QList<qint64>{1, 2, 3};
    QTest::newRow("dos meses: uno por pedido y filtro local")
        << QStringList{"2025-02", "2025-01"} << false << QStringList{"2025-01", "2025-02"} << QList<qint64>{1, 3, 1, 3};
    QTest::newRow("todos los meses: un pedido sin mes") << QStringList{} << true << QStringList{""}
                                                        << QList<qint64>{1, 2, 3};
}

void TstIngresosFinancieros::mesesPorPedido()
{
    QFETCH(QStringList, meses);
    QFETCH(bool, todos);
    QFETCH(QStringList, mesesPedidos);
    QFETCH(QList<qint64>, ids);
    Fixture f;
    f.service.on("GET", kCobros,
                 FakeResponse::json(200, "{\"items\":[{\"id_cobro\":1,\"fecha_cobro\":\"2025-01-05\",\"monto\":1},"
                                         "{\"id_cobro\":2,\"fecha_cobro\":\"2025-03-05\",\"monto\":1},"
                                         "{\"id_cobro\":3,\"fecha_cobro\":\"2025-02-28\",\"monto\":1}]}"));
    // The months are set in the store, not in the controller, which starts the load by itself on
    // hearing the change. A selection built with no list means all months.
    f.periodo.setMesesMultiPara(IngresosFinancierosController::kModulo,
                                todos ? MesesSeleccion() : MesesSeleccion(meses));
    // loading() is false before the load starts as well, so the number of requests is part of the
    // condition.
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller.loading() && f.requestsTo("GET", kCobros) == mesesPedidos.size(), 10000);
    QStringList pedidos;
    for (const FakeRequest &r : f.service.requestsTo("GET", kCobros)) {
        const QUrlQuery q(r.query);
        pedidos << q.queryItemValue(QStringLiteral("mes"));
        QCOMPARE(q.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
        QCOMPARE(q.queryItemValue(QStringLiteral("solo_financiero")), QStringLiteral("true"));
    }
    // The order in which the monthly requests go out is not checked, so both lists are compared
    // sorted.
    pedidos.sort();
    QCOMPARE(pedidos, mesesPedidos);
    QList<qint64> leidos;
    for (const Cobro &c : f.controller.ingresos())
        leidos << c.idCobro;
    QCOMPARE(leidos, ids);
    QVERIFY(!f.controller.primerosIngresos());
    // Another module's months start nothing.
    f.periodo.setMesesMultiPara(QStringLiteral("fina_pagos"), QStringList{QStringLiteral("2024-01")});
    // Nothing happening cannot be waited for, so a request started by mistake gets 50 ms to show
    // up.
    QTest::qWait(50);
    QCOMPARE(f.requestsTo("GET", kCobros), mesesPedidos.size());
}

// An answer that reaches the 200 rows asked for sets the mark; 199 do not. With two months January
// brings 200 and February 3, and the value stays 200, not 203; with 150 and 3 there is no mark.
void TstIngresosFinancieros::primerosDoscientos_data()
{
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<bool>("todos");
    QTest::addColumn<int>("enEnero");
    QTest::addColumn<bool>("cortada");
    QTest::newRow("todos, 200") << QStringList{} << true << 200 << true;
    QTest::newRow("todos, 199") << QStringList{} << true << 199 << false;
    QTest::newRow("un mes de dos llega a 200") << QStringList{"2025-01", "2025-02"} << false << 200 << true;
    QTest::newRow("dos meses bajo el tope") << QStringList{"2025-01", "2025-02"} << false << 150 << false;
}

void TstIngresosFinancieros::primerosDoscientos()
{
    QFETCH(QStringList, meses);
    QFETCH(bool, todos);
    QFETCH(int, enEnero);
    QFETCH(bool, cortada);
    Fixture f;
    const auto lista = [](int n, const char *fecha) {
        QByteArray items;
        for (int i = 0; i < n; ++i)
            items += (i ? "," : "") + QByteArray("{\"id_cobro\":") + QByteArray::number(i + 1)
                     + ",\"fecha_cobro\":\"" + fecha + "\",\"monto\":1}";
        return FakeResponse::json(200, "{\"items\":[" + items + "]}");
    };
    f.service.on("GET", kCobros, [&](const FakeRequest &r) {
        const QString mes = QUrlQuery(r.query).queryItemValue(QStringLiteral("mes"));
        // February always has three rows. January and the request without a month, where mes is
        // empty, take the number given by the data row.
        return mes == QLatin1String("2025-02") ? lista(3, "2025-02-03") : lista(enEnero, "2025-01-03");
    });
    f.controller.setMesesFiltro(todos ? MesesSeleccion() : MesesSeleccion(meses));
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller.loading() && f.requestsTo("GET", kCobros) == (todos ? 1 : 2), 10000);
    QCOMPARE(f.controller.primerosIngresos().has_value(), cortada);
    if (cortada)
        QCOMPARE(*f.controller.primerosIngresos(), 200);
}

// Two loads overlap and the older one ends last. The service hands out its answers in order: the
// first is held back, the second fails at once. The latest load decides the result, so the row
// that arrives late is dropped, while loading() stays true until both have ended.
void TstIngresosFinancieros::cargaSuperadaSeDescarta()
{
    Fixture f;
    f.service.on("GET", kCobros,
                 QList<FakeResponse>{
                     FakeResponse::json(200, "{\"items\":[{\"id_cobro\":1,\"fecha_cobro\":\"2025-02-01\",\"monto\":1}]}")
                         .heldBack(),
                     FakeResponse::json(500, "caída")});
    bool viejaTermino = false;
    startDetached([&]() -> QCoro::Task<void> {
        co_await f.controller.loadIngresos();
        viejaTermino = true;
    }(), QStringLiteral("test"));
    // Without this wait the second load could be the one to take the held answer.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    runTask(f.controller.loadIngresos());
    // The first load is still out: the mark stays.
    QVERIFY(f.controller.loading());
    QVERIFY(f.controller.error().has_value());
    QCOMPARE(f.service.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(viejaTermino, 10000);
    QVERIFY(!f.controller.loading());
    // The older answer changed nothing: the latest load's failure stands.
    QVERIFY(f.controller.ingresos().isEmpty());
    QVERIFY(f.controller.error().has_value());
}

// When the accounts fail the incomes are not asked for. The body is not JSON, so there is no
// detail to quote; the text kept has the status code in it and no "Exception: " prefix.
void TstIngresosFinancieros::fallaDeCuentasGuardaElTexto()
{
    Fixture f;
    f.service.on("GET", kEmpresaCuentas, FakeResponse::json(500, "caída"));
    runTask(f.controller.loadCuentas());
    QVERIFY(f.controller.error().has_value());
    QVERIFY(!f.controller.error()->startsWith(QLatin1String("Exception: ")));
    QVERIFY(f.controller.error()->contains(QLatin1String("500")));
    QCOMPARE(f.service.requestsTo("GET", kCobros).size(), 0);
    QVERIFY(!f.controller.loading());
}

// The body shows what is added and left out on the way. Currency and method are not set here, so
// PEN and transferencia are defaults; the reference made of blanks is not sent; guardar_borrador
// makes it a draft. The amount goes as a number, 1500.5, without the final zero.
void TstIngresosFinancieros::registrarEscribeBorradorYRecarga()
{
    Fixture f;
    f.service.on("POST", kCobros,
                 FakeResponse::json(200, "{\"data\":{\"id_cobro\":77,\"fecha_cobro\":\"2025-02-10\",\"monto\":1500.5}}"));
    IngresoFinancieroNuevo ingreso;
    ingreso.fechaCobro = QDate(2025, 2, 10);
    // Here the comma separates thousands and the point decimals: the result is 1500.5.
    ingreso.monto = *parseMonto(u"1,500.50");
    ingreso.idInstrumentoLibro = 40;
    ingreso.referencia = QStringLiteral("  ");
    ingreso.conceptoFinanciero = QStringLiteral("prestamo");
    ingreso.subtipoFinanciero = QStringLiteral("financiamiento");
    const Cobro creado = runTask(f.controller.registrarIngresoFinanciero(ingreso));
    QCOMPARE(creado.idCobro, 77);
    QCOMPARE(f.service.requestsTo("POST", kCobros).first().body,
             QByteArray("{\"fecha_cobro\":\"2025-02-10\",\"monto\":1500.5,\"moneda\":\"PEN\",\"metodo\":\"transferencia\","
                        "\"id_instrumento_libro\":40,\"tipo_cobro\":\"otros\",\"origen_cobro\":\"financiero\","
                        "\"concepto_financiero\":\"prestamo\",\"subtipo_financiero\":\"financiamiento\","
                        "\"guardar_borrador\":true}"));
    // It returns once the incomes were read again.
    QCOMPARE(f.service.requestsTo("GET", kCobros).size(), 1);
}

// Both bodies share everything but the voucher. Removing it sends limpiar_voucher as the last key
// and no file; a new one sends its name and file id and leaves limpiar_voucher out. The id of the
// income, 55, is in the path and not in the body.
void TstIngresosFinancieros::borradorCuerpos_data()
{
    QTest::addColumn<bool>("limpiar");
    QTest::addColumn<QByteArray>("cuerpo");
    QTest::newRow("voucher quitado")
        << true
        << QByteArray("{\"fecha_cobro\":\"2025-02-11\",\"monto\":12.5,\"moneda\":\"USD\",\"metodo\":\"yape\","
                      "\"medio_pago\":\"yape\",\"id_billetera\":3,\"id_instrumento_libro\":40,\"id_cuenta_empresa\":4,"
                      "\"referencia\":\"OP-1\",\"tipo_cobro\":\"otros\",\"origen_cobro\":\"financiero\","
                      "\"concepto_financiero\":\"aporte_capital\",\"subtipo_financiero\":\"aporte_socio\","
                      "\"id_economico\":9,\"limpiar_voucher\":true}");
    QTest::newRow("voucher nuevo")
        << false
        << QByteArray("{\"fecha_cobro\":\"2025-02-11\",\"monto\":12.5,\"moneda\":\"USD\",\"metodo\":\"yape\","
                      "\"medio_pago\":\"yape\",\"id_billetera\":3,\"id_instrumento_libro\":40,\"id_cuenta_empresa\":4,"
                      "\"referencia\":\"OP-1\",\"tipo_cobro\":\"otros\",\"nombre_pdf_voucher\":\"v.pdf\","
                      "\"cobro_file_id\":\"f-1\",\"origen_cobro\":\"financiero\","
                      "\"concepto_financiero\":\"aporte_capital\",\"subtipo_financiero\":\"aporte_socio\","
                      "\"id_economico\":9}");
}

// Some inputs change on the way to the body: the reference loses its blanks, and medio_pago
// repeats yape though only metodo is set. The transfer in the test above sends no medio_pago.
void TstIngresosFinancieros::borradorCuerpos()
{
    QFETCH(bool, limpiar);
    QFETCH(QByteArray, cuerpo);
    Fixture f;
    f.service.on("PATCH", cobroPath(55),
                 FakeResponse::json(200, "{\"data\":{\"id_cobro\":55,\"estado\":\"borrador\",\"monto\":12.5}}"));
    IngresoFinancieroCambio cambio;
    cambio.idCobro = 55;
    cambio.idCuentaEmpresa = 4;
    cambio.limpiarVoucher = limpiar;
    cambio.datos.fechaCobro = QDate(2025, 2, 11);
    // With a comma and no point, the comma is the decimal mark: 12.5, not 1250.
    cambio.datos.monto = *parseMonto(u"12,50");
    cambio.datos.moneda = QStringLiteral("USD");
    cambio.datos.metodo = QStringLiteral("yape");
    cambio.datos.idBilletera = 3;
    cambio.datos.idInstrumentoLibro = 40;
    cambio.datos.referencia = QStringLiteral(" OP-1 ");
    if (!limpiar) {
        cambio.datos.nombrePdfVoucher = QStringLiteral("v.pdf");
        cambio.datos.cobroFileId = QStringLiteral("f-1");
    }
    cambio.datos.conceptoFinanciero = QStringLiteral("aporte_capital");
    cambio.datos.subtipoFinanciero = QStringLiteral("aporte_socio");
    cambio.datos.idEconomico = 9;
    const Cobro c = runTask(f.controller.actualizarIngresoBorrador(cambio));
    QCOMPARE(c.idCobro, 55);
    QCOMPARE(f.service.requestsTo("PATCH", cobroPath(55)).first().body, cuerpo);
    QCOMPARE(f.requestsTo("GET", kCobros), 1);
}

// Confirming sends only the path, with an empty body, and the income comes back already confirmed.
// The list is then read once more, so the old state does not linger.
void TstIngresosFinancieros::confirmarYRecarga()
{
    Fixture f;
    f.service.on("POST", cobroPath(55, QStringLiteral("/confirmar")),
                 FakeResponse::json(200, "{\"data\":{\"id_cobro\":55,\"estado\":\"confirmado\",\"monto\":1}}"));
    const Cobro c = runTask(f.controller.confirmarIngresoBorrador(55));
    QCOMPARE(c.estado, QStringLiteral("confirmado"));
    const QList<FakeRequest> sent = f.service.requestsTo("POST", cobroPath(55, QStringLiteral("/confirmar")));
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.first().body.isEmpty());
    QCOMPARE(f.requestsTo("GET", kCobros), 1);
}

// A high cash amount needs the user's consent, and asking for it is up to the caller: the
// controller throws and does not retry. The 422 says so through its error code and the
// requiere_confirmacion flag; sending the same income again with confirmarMontoAlto set goes
// through.
void TstIngresosFinancieros::cajaChicaSeReenviaConfirmado()
{
    Fixture f;
    f.service.on("POST", kCobros,
                 QList<FakeResponse>{
                     FakeResponse::json(422, "{\"detail\":{\"mensaje\":\"Monto alto para caja chica\","
                                             "\"error_code\":\"MONTO_ALTO_CAJA_CHICA\","
                                             "\"advertencia\":{\"requiere_confirmacion\":true}}}"),
                     FakeResponse::json(200, "{\"data\":{\"id_cobro\":8,\"monto\":9000}}")});
    IngresoFinancieroNuevo ingreso;
    ingreso.fechaCobro = QDate(2025, 2, 10);
    ingreso.monto = Decimal::fromInteger(9000);
    ingreso.metodo = QStringLiteral("efectivo");
    ingreso.idInstrumentoLibro = 40;
    ingreso.conceptoFinanciero = QStringLiteral("prestamo");
    ingreso.subtipoFinanciero = QStringLiteral("financiamiento");
    const std::exception_ptr e = runTaskError(f.controller.registrarIngresoFinanciero(ingreso));
    bool pide = false;
    try {
        std::rethrow_exception(e);
    } catch (const TesoreriaApiException &t) {
        pide = t.requiereConfirmacionCajaChica();
        QCOMPARE(t.message(), QStringLiteral("Monto alto para caja chica"));
    } catch (...) {
    }
    QVERIFY(pide);
    ingreso.confirmarMontoAlto = true;
    QCOMPARE(runTask(f.controller.registrarIngresoFinanciero(ingreso)).idCobro, 8);
    const QList<FakeRequest> sent = f.service.requestsTo("POST", kCobros);
    QCOMPARE(sent.size(), 2);
    // The key is left out, not sent as false, until the user has agreed.
    QVERIFY(!sent.at(0).body.contains("confirmar_monto_alto"));
    QVERIFY(sent.at(1).body.contains("\"confirmar_monto_alto\":true"));
    // One read for two attempts: the rejected one does not reload.
    QCOMPARE(f.requestsTo("GET", kCobros), 1);
}

// A refusal that asks for no confirmation still reaches the caller as the typed exception. The
// list is not read again, and the controller's own error, which a failed load fills, stays empty.
void TstIngresosFinancieros::registrarRechazadoNoCambiaNada()
{
    Fixture f;
    f.service.on("POST", kCobros, FakeResponse::json(422, "{\"detail\":{\"mensaje\":\"Monto alto\",\"error_code\":\"X\"}}"));
    IngresoFinancieroNuevo ingreso;
    ingreso.fechaCobro = QDate(2025, 2, 10);
    ingreso.monto = Decimal::fromInteger(5);
    ingreso.idInstrumentoLibro = 40;
    const std::exception_ptr e = runTaskError(f.controller.registrarIngresoFinanciero(ingreso));
    // rethrow_exception needs a pointer that is not null, so a task that did not throw stops the
    // test here.
    QVERIFY(e);
    bool typed = false;
    try {
        std::rethrow_exception(e);
    } catch (const TesoreriaApiException &) {
        typed = true;
    } catch (...) {
    }
    QVERIFY(typed);
    QCOMPARE(f.service.requestsTo("GET", kCobros).size(), 0);
    QVERIFY(!f.controller.error());
}

KORVAN_TEST_MAIN(TstIngresosFinancieros)

} // namespace tst_ingresos_financieros

#include "tst_ingresos_financieros.moc"
