/*
 * Runs `PagosController` against a fake HTTP service to check which queries it sends, what it
 * keeps of the answers and when it reloads. It loads accounts, expenses, payments and grouped
 * payments and narrows them by month and permitted ejecutora; `revisionDatos` rises with finished
 * loads and local confirmations, so tests wait on it. Nothing is visible until permissions are
 * synced, hence the calls to `sinRestriccion` before lists are read. For writes, an unanswered or
 * unclear result has to be settled by reading back, not by a second POST.
 */
#include "core/api/write_outcome.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "pagos_test_samples.h"
#include "register_test_support.h"
#include "manual_task.h"
#include "manual_timers.h"
#include "routes/empresa_routes.h"
#include "routes/pagos_routes.h"
#include "task_runner.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include "test_main.h"

#include <memory>

// Lets a test data column carry this type. The macro specialises a Qt template, so it has to stand
// outside the test's namespace.
Q_DECLARE_METATYPE(BorradoresListados)

namespace tst_pagos_controller {

using namespace pagos_test_samples;
using namespace test_routes;
using namespace test_support;

namespace {

// A null date leaves the key out altogether, which is how the tests make an undated expense.
// `extra` goes in raw before the closing brace and must bring its own leading comma.
QByteArray gasto(int id, const char *fecha = nullptr, int ejecutora = 3, const char *extra = "")
{
    QByteArray out = "{\"id_gasto\":" + QByteArray::number(id) + ",\"id_ejecutora\":" + QByteArray::number(ejecutora);
    if (fecha)
        out += ",\"fecha_gasto\":\"" + QByteArray(fecha) + "\"";
    return out + extra + "}";
}

// The amount is fixed at 100, so a different amount in a check comes from the controller's own
// work and not from the answer.
QByteArray pago(int id, const char *fecha = nullptr, const char *estado = "confirmado")
{
    QByteArray out = "{\"id_pago\":" + QByteArray::number(id) + ",\"monto\":100,\"estado\":\"" + estado + "\"";
    if (fecha)
        out += ",\"fecha_pago\":\"" + QByteArray(fecha) + "\"";
    return out + "}";
}

// `fila` is a plain function pointer, so only lambdas that capture nothing can be passed. Ids run
// from 1 to n, with no duplicates.
QByteArray muchos(int n, QByteArray (*fila)(int))
{
    QList<QByteArray> rows;
    for (int i = 1; i <= n; ++i)
        rows << fila(i);
    return listOf(rows);
}

QList<qint64> ids(const QList<GastoPendiente> &gastos)
{
    QList<qint64> out;
    for (const GastoPendiente &g : gastos)
        out << g.idGasto;
    return out;
}

QList<qint64> ids(const QList<Pago> &pagos)
{
    QList<qint64> out;
    for (const Pago &p : pagos)
        out << p.idPago;
    return out;
}

// Starts with one account, 4, whose instrument is 40, and loads nothing by itself: a test replaces
// the routes it cares about and then starts the load. The repository and the controller are held
// by pointer so that a test can destroy them early, and the controller has to go first because it
// refers to the repository.
struct Fixture : RegisterServiceFixture
{
    explicit Fixture(PagosRepository::Limites limites = {}, PagosController::Limites propios = {})
        : RegisterServiceFixture(QDateTime(QDate(2025, 3, 10), QTime(15, 0), Qt::UTC))
        , pagosRepo(std::make_unique<PagosRepository>(api<PagosApi>(), limites))
        , empresa(api<EmpresaApi>())
        , controller(std::make_unique<PagosController>(*pagosRepo, empresa, periodo, tesoreria, propios))
    {
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, listOf("{\"id_cuenta\":4,\"banco\":\"BCP\",\"id_instrumento\":40}")));
        service.on("GET", kPagosGastos, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kPagos, FakeResponse::json(200, listOf(QByteArray())));
        service.on("GET", kPagosAgrupados, FakeResponse::json(200, listOf(QByteArray())));
    }
    // Reads the latest request to the path, so at least one must have arrived: `last()` on an
    // empty list is not allowed.
    QUrlQuery lastQuery(const QString &path) const { return QUrlQuery(service.requestsTo("GET", path).last().query); }
    // Everyone may see everything: the tests of other rules start here.
    void sinRestriccion() { controller->syncEjecutorasPermitidas(std::nullopt); }

    std::unique_ptr<PagosRepository> pagosRepo;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    FinanzasTesoreriaSync tesoreria;
    std::unique_ptr<PagosController> controller;
};

} // namespace

class TstPagosController : public QObject
{
    Q_OBJECT
private slots:
    void mesesYFiltroLocal_data();
    void mesesYFiltroLocal();
    void cuentasYSeleccion_data();
    void cuentasYSeleccion();
    void primerErrorGana_data();
    void primerErrorGana();
    void alcanceDeEjecutoras();
    void listaLlenaQuedaMarcada_data();
    void listaLlenaQuedaMarcada();
    void confirmacionLocalYRecargaSilenciosa();
    void cargaNuevaGanaALaAnterior();
    void oyentes();
    void cerrarSinPago_data();
    void cerrarSinPago();
    void borradorDeEsteEnvio_data();
    void borradorDeEsteEnvio();
    void registroUnaVez_data();
    void registroUnaVez();
    void confirmacionSinConfirmar_data();
    void confirmacionSinConfirmar();
    void rechazoNoEsIncierto();
    void destruirConPedidosEnCurso();
};

void TstPagosController::mesesYFiltroLocal_data()
{
    QTest::addColumn<QStringList>("meses");
    QTest::addColumn<QString>("mesEnviado");
    QTest::addColumn<QList<qint64>>("gastos");
    QTest::addColumn<QList<qint64>>("agrupados");
    QTest::addColumn<QList<qint64>>("pagos");
    // Expenses 1 (2 March) and 2 (30 April) stay, while 3 (1 May) and the undated 4 go. Group 10
    // was paid in May but stays for its April expense, and it keeps plain payment 10 with it.
    // Payment 11 stays by its own date, 31 March; 12 and 13 have neither a date in range nor a
    // group.
    QTest::newRow("two months: filtered here")
        << QStringList{QStringLiteral("2025-03"), QStringLiteral("2025-04")} << QString() << QList<qint64>{1, 2}
        << QList<qint64>{10} << QList<qint64>{10, 11};
    // With one month the service is expected to do the filtering, so the controller keeps whatever
    // comes back, even the May and the undated rows.
    QTest::newRow("one month: sent, nothing filtered")
        << QStringList{QStringLiteral("2025-03")} << QStringLiteral("2025-03") << QList<qint64>{1, 2, 3, 4}
        << QList<qint64>{10, 20} << QList<qint64>{10, 11, 12, 13};
}

void TstPagosController::mesesYFiltroLocal()
{
    QFETCH(QStringList, meses);
    QFETCH(QString, mesEnviado);
    Fixture f;
    f.sinRestriccion();
    // The service gives the same rows whatever month is asked for, so any difference between the
    // two data rows is the controller's own filtering.
    f.service.on("GET", kPagosGastos,
                 FakeResponse::json(200, listOf({gasto(1, "2025-03-02"), gasto(2, "2025-04-30"), gasto(3, "2025-05-01"),
                                                 gasto(4)})));
    // A May payment of April expenses stays, and so does its plain payment.
    f.service.on("GET", kPagosAgrupados,
                 FakeResponse::json(200, listOf({grupo(pago(10, "2025-05-03"), {gasto(5, "2025-04-02")}),
                                                 grupo(pago(20, "2025-06-01"), {gasto(6, "2025-06-01")})})));
    f.service.on("GET", kPagos,
                 FakeResponse::json(200, listOf({pago(10, "2025-05-03"), pago(11, "2025-03-31"), pago(12, "2025-05-01"),
                                                 pago(13)})));
    f.controller->setMesesFiltro(meses);
    runTask(f.controller->loadCuentas());
    // The query has room for a single month. With two chosen, the parameter is left empty and the
    // choice is made on this side after the answer.
    QCOMPARE(f.lastQuery(kPagosGastos).queryItemValue(QStringLiteral("mes")), mesEnviado);
    QCOMPARE(f.lastQuery(kPagos).queryItemValue(QStringLiteral("mes")), mesEnviado);
    QCOMPARE(f.lastQuery(kPagosAgrupados).queryItemValue(QStringLiteral("mes")), mesEnviado);
    QCOMPARE(f.lastQuery(kPagosGastos).queryItemValue(QStringLiteral("limit")), QStringLiteral("500"));
    // Plain payments are narrowed to the instrument of the selected account, 40 for account 4. The
    // grouped query goes without it and covers all accounts.
    QCOMPARE(f.lastQuery(kPagos).queryItemValue(QStringLiteral("id_instrumento_libro")), QStringLiteral("40"));
    QVERIFY(!f.lastQuery(kPagosAgrupados).hasQueryItem(QStringLiteral("id_instrumento_libro")));
    QTEST(ids(f.controller->gastos()), "gastos");
    QList<qint64> agrupados;
    for (const PagoConGastosGrupo &g : f.controller->pagosAgrupados())
        agrupados << g.pago.idPago;
    QTEST(agrupados, "agrupados");
    QTEST(ids(f.controller->pagos()), "pagos");
    QVERIFY(!f.controller->error());
}

void TstPagosController::cuentasYSeleccion_data()
{
    QTest::addColumn<QByteArray>("cuentas");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("operativas");
    QTest::addColumn<qint64>("seleccion");
    QTest::addColumn<QString>("libro");
    QTest::addColumn<bool>("detracciones");
    QTest::addColumn<bool>("conError");
    // The account of type "Detracciones" is kept apart, so three accounts give two operative ones.
    // Account 4 is selected as the first of them, and its instrument is sent with the payments
    // query.
    QTest::newRow("first operative account chosen")
        << listOf({"{\"id_cuenta\":4,\"banco\":\"BCP\",\"id_instrumento\":40}",
                   "{\"id_cuenta\":5,\"tipo_cuenta\":\"Detracciones\"}", "{\"id_cuenta\":6,\"banco\":\"BBVA\"}"})
        << 200 << 2 << qint64(4) << "40" << true << false;
    // With nothing to select, the instrument goes out empty and payments are not limited to one
    // account.
    QTest::newRow("no operative account: payments of all accounts")
        << listOf("{\"id_cuenta\":5,\"tipo_cuenta\":\"Detracciones\"}") << 200 << 0 << qint64(0) << "" << true << false;
    QTest::newRow("failure: no accounts, lists still loaded")
        << QByteArray("{\"detail\":\"caída\"}") << 500 << 0 << qint64(0) << "" << false << true;
}

void TstPagosController::cuentasYSeleccion()
{
    QFETCH(QByteArray, cuentas);
    QFETCH(int, status);
    QFETCH(qint64, seleccion);
    QFETCH(QString, libro);
    QFETCH(bool, conError);
    Fixture f;
    // Replaces the fixture's account route, which works because nothing has been requested yet.
    f.service.on("GET", kEmpresaCuentas, FakeResponse::json(status, cuentas));
    QSignalSpy spy(f.controller.get(), &PagosController::changed);
    QVERIFY(!f.controller->cuentasCargadas());
    runTask(f.controller->loadCuentas());
    QTEST(int(f.controller->cuentas().size()), "operativas");
    QCOMPARE(f.controller->idCuentaSeleccionada().value_or(0), seleccion);
    QTEST(f.controller->cuentaDetracciones().has_value(), "detracciones");
    QCOMPARE(f.controller->error().has_value(), conError);
    if (conError)
        QVERIFY(!f.controller->error()->startsWith(QLatin1String("Exception")));
    // The accounts count as loaded even when their request failed. The error tells the two cases
    // apart, so a caller must look at it as well.
    QVERIFY(f.controller->cuentasCargadas());
    QVERIFY(!f.controller->cargando());
    QCOMPARE(f.lastQuery(kPagos).queryItemValue(QStringLiteral("id_instrumento_libro")), libro);
    // The lists are requested exactly once, also after the accounts fail.
    QCOMPARE(f.requestsTo("GET", kPagosGastos), 1);
    // The whole load, accounts and lists together, announces itself twice in every row, failure
    // included.
    QCOMPARE(spy.count(), 2);
}

void TstPagosController::primerErrorGana_data()
{
    QTest::addColumn<FakeResponse>("gastos");
    QTest::addColumn<FakeResponse>("pagos");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("cuantosGastos");
    // One failed list does not discard the others: expense 1 is kept beside the payments error.
    QTest::newRow("payments fail, expenses kept")
        << FakeResponse::json(200, listOf(gasto(1))) << FakeResponse::text(500, "sin pagos")
        << "Error listando pagos (500): sin pagos" << 1;
    // The expenses answer is delayed by 400 ms, so the payments failure arrives first. The error
    // kept is the first in time, not the first in the order of the requests.
    QTest::newRow("the earlier failure wins")
        << FakeResponse::text(502, "tarde").after(400) << FakeResponse::text(500, "primero") << "Error listando pagos (500): primero" << 0;
}

void TstPagosController::primerErrorGana()
{
    QFETCH(FakeResponse, gastos);
    QFETCH(FakeResponse, pagos);
    QFETCH(int, cuantosGastos);
    Fixture f;
    f.sinRestriccion();
    f.service.on("GET", kPagosGastos, gastos);
    f.service.on("GET", kPagos, pagos);
    runTask(f.controller->recargarDatos());
    QVERIFY(f.controller->error().has_value());
    QTEST(*f.controller->error(), "error");
    QCOMPARE(f.controller->gastos().size(), cuantosGastos);
    QVERIFY(f.controller->pagos().isEmpty());
    // An error left from before is not replaced by a reload that keeps it.
    f.service.on("GET", kPagos, FakeResponse::text(503, "otro"));
    // Passing false keeps the old error, and since the first error wins, the new 503 does not
    // show. This separates a reload that preserves a message from the default one, which starts
    // clean.
    runTask(f.controller->recargarDatos(false));
    QTEST(*f.controller->error(), "error");
    // The defaults clear it.
    f.service.on("GET", kPagos, FakeResponse::json(200, listOf(pago(9))));
    f.service.on("GET", kPagosGastos, FakeResponse::json(200, listOf(gasto(1))));
    runTask(f.controller->recargarDatos());
    QVERIFY(!f.controller->error());
    QCOMPARE(f.controller->pagos().size(), 1);
}

// Permissions filter lists that are already in memory. The answers are fetched once, before any
// permission is known, and each later sync only changes which of those rows can be seen.
void TstPagosController::alcanceDeEjecutoras()
{
    Fixture f;
    f.service.on("GET", kPagosGastos, FakeResponse::json(200, listOf({gasto(1, nullptr, 3), gasto(2, nullptr, 4)})));
    f.service.on("GET", kPagosAgrupados,
                 FakeResponse::json(200, listOf({grupo(pago(10), {gasto(5, nullptr, 4, ",\"monto_aplicado_en_pago\":40"),
                                                                  gasto(6, nullptr, 3, ",\"monto_aplicado_en_pago\":60")}),
                                                 grupo(pago(20), {gasto(7, nullptr, 4)})})));
    f.service.on("GET", kPagos, FakeResponse::json(200, listOf({pago(10), pago(20), pago(30)})));
    QSignalSpy spy(f.controller.get(), &PagosController::changed);
    runTask(f.controller->recargarDatos());
    // Before the permissions arrive nothing is visible.
    QVERIFY(f.controller->gastos().isEmpty());
    QVERIFY(f.controller->pagosAgrupados().isEmpty());
    QVERIFY(f.controller->pagos().isEmpty());
    // Remembers how many requests the load made, to prove below that a change of permissions sends
    // none.
    const int requests = int(f.service.requests().size());

    spy.clear();
    f.controller->syncEjecutorasPermitidas(QSet<qint64>{3});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(int(f.service.requests().size()), requests);
    QCOMPARE(ids(f.controller->gastos()), QList<qint64>{1});
    QCOMPARE(f.controller->pagosAgrupados().size(), 1);
    // Payment 10 applies 40 to an expense of ejecutora 4 and 60 to one of 3. With only 3
    // permitted, its amount drops from 100 to 60, and 600000 units are 60 because a unit is a
    // ten-thousandth.
    QCOMPARE(f.controller->pagosAgrupados().first().pago.monto, Decimal::fromUnits(600000));
    // Payment 20 goes because its only expense belongs to ejecutora 4. Payment 30 has no group to
    // show whose it is, so under a restriction it is hidden too.
    QCOMPARE(ids(f.controller->pagos()), QList<qint64>{10});
    // The same set again changes nothing.
    f.controller->syncEjecutorasPermitidas(QSet<qint64>{3});
    QCOMPARE(spy.count(), 1);

    // An empty set and no value are opposites: the set permits nobody, while `std::nullopt` lifts
    // the restriction and brings back even payment 30. Confusing the two would show everything to
    // a user who may see nothing.
    f.controller->syncEjecutorasPermitidas(QSet<qint64>{});
    QVERIFY(f.controller->gastos().isEmpty());
    QVERIFY(f.controller->pagos().isEmpty());
    f.controller->syncEjecutorasPermitidas(std::nullopt);
    QCOMPARE(f.controller->gastos().size(), 2);
    QCOMPARE(ids(f.controller->pagos()), (QList<qint64>{10, 20, 30}));
}

void TstPagosController::listaLlenaQuedaMarcada_data()
{
    QTest::addColumn<int>("gastos");
    QTest::addColumn<int>("pagos");
    // 500 and 200 are exactly the limits of the requests, and one row less on each must leave the
    // marks off.
    QTest::newRow("full lists") << 500 << 200;
    QTest::newRow("one short") << 499 << 199;
}

void TstPagosController::listaLlenaQuedaMarcada()
{
    QFETCH(int, gastos);
    QFETCH(int, pagos);
    Fixture f;
    // The lambda is needed because default arguments are not part of a function's type: `gasto`
    // takes four parameters and does not fit a pointer that takes one. Permissions are never
    // synced here, so the marks depend on the rows received and not on the rows visible.
    f.service.on("GET", kPagosGastos, FakeResponse::json(200, muchos(gastos, [](int i) { return gasto(i); })));
    f.service.on("GET", kPagos, FakeResponse::json(200, muchos(pagos, [](int i) { return pago(i); })));
    f.service.on("GET", kPagosAgrupados,
                 FakeResponse::json(200, muchos(pagos, [](int i) { return grupo(pago(i), {gasto(i)}); })));
    runTask(f.controller->recargarDatos());
    // A list as long as its limit may be complete or cut, and the answer does not say which. The
    // mark therefore means only that rows could be missing.
    QCOMPARE(f.controller->gastosPosiblementeCortados(), gastos == PagosController::kLimiteGastos);
    QCOMPARE(f.controller->pagosPosiblementeCortados(), pagos == PagosController::kLimitePagos);
    QCOMPARE(f.controller->pagosAgrupadosPosiblementeCortados(), pagos == PagosController::kLimitePagos);
}

void TstPagosController::confirmacionLocalYRecargaSilenciosa()
{
    Fixture f;
    f.sinRestriccion();
    // Expense 1 starts with all of its 100 in draft 10 and nothing paid, so each field that the
    // confirmation has to move begins with a known value.
    f.service.on("GET", kPagosGastos,
                 FakeResponse::json(200, listOf({gasto(1, nullptr, 3,
                                                       ",\"id_pago_borrador\":10,\"monto_total\":100,\"monto_en_borrador\":"
                                                       "100,\"pagado\":0"),
                                                 gasto(2)})));
    f.service.on("GET", kPagos, FakeResponse::json(200, listOf({pago(10, "2025-03-01", "borrador"), pago(11)})));
    f.service.on("GET", kPagosAgrupados,
                 FakeResponse::json(200, listOf(grupo(pago(10, "2025-03-01", "borrador"),
                                                      {gasto(1, nullptr, 3, ",\"monto_aplicado_en_pago\":100")}))));
    runTask(f.controller->recargarDatos());
    const int revision = f.controller->revisionDatos();
    // The service confirms, and the reload after is held back.
    f.service.on("POST", pagoConfirmarPath(10),
                 FakeResponse::json(200, "{\"data\":" + pago(10, "2025-03-01", "confirmado") + "}"));
    // The held answer has one expense where the first had two. That difference later shows that
    // the reload was applied, and holding it leaves time to look at the local change alone.
    f.service.on("GET", kPagosGastos, FakeResponse::json(200, listOf(gasto(1))).heldBack());
    QSignalSpy spy(f.controller.get(), &PagosController::changed);
    bool vioCargando = false;
    // Samples the loading mark at every signal, since a brief change would be missed by looking
    // only at the end.
    connect(f.controller.get(), &PagosController::changed, this, [&] { vioCargando |= f.controller->cargando(); });
    const Pago confirmado = runTask(f.controller->confirmarPagoBorrador(10));
    QCOMPARE(confirmado.estado, QStringLiteral("confirmado"));
    QCOMPARE(f.controller->pagos().first().estado, QStringLiteral("confirmado"));
    QCOMPARE(f.controller->pagos().at(1).idPago, 11);
    QCOMPARE(f.controller->pagosAgrupados().first().pago.estado, QStringLiteral("confirmado"));
    const GastoPendiente &g = f.controller->gastos().first();
    // Confirming moves the 100 from the draft amount to the paid amount, and the payment's id from
    // the draft field to the reference for receipts. The other payment in the list stays as it
    // was.
    QVERIFY(!g.idPagoBorrador);
    QCOMPARE(g.idPagoReferenciaComprobantes, std::optional<qint64>(10));
    QCOMPARE(g.pagado, Decimal::fromUnits(1000000));
    QCOMPARE(g.montoEnBorrador, Decimal());
    // One step for the local change, with one signal. The reload adds the second step only when
    // its answer is released, so `confirmarPagoBorrador` must return without waiting for it.
    QCOMPARE(f.controller->revisionDatos(), revision + 1);
    QCOMPARE(spy.count(), 1);
    // The silent reload runs without the loading mark.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(f.controller->revisionDatos(), revision + 2, 10000);
    QVERIFY(!vioCargando);
    QCOMPARE(f.controller->gastos().size(), 1);
}

// A named coroutine: a capturing coroutine lambda would lose its captures
// when its closure, a temporary, goes.
QCoro::Task<void> recargarYMarcar(PagosController *controller, bool *termino)
{
    // `termino` is written after the reload ends, so it must outlive the task; the test waits for
    // it before returning.
    co_await controller->recargarDatos();
    *termino = true;
}

void TstPagosController::cargaNuevaGanaALaAnterior()
{
    Fixture f;
    f.sinRestriccion();
    // The answers are served in order: the first load gets expense 1, held back, and the second
    // gets expense 2 at once. The older answer is thereby made to arrive last.
    f.service.on("GET", kPagosGastos,
                 QList<FakeResponse>{FakeResponse::json(200, listOf(gasto(1))).heldBack(),
                                     FakeResponse::json(200, listOf(gasto(2)))});
    const int base = f.controller->revisionDatos();
    bool primeraTermino = false;
    startDetached(recargarYMarcar(f.controller.get(), &primeraTermino), QStringLiteral("[test]"));
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    QVERIFY(f.controller->cargando());
    // The counter moves during the refresh: a second load starts.
    f.tesoreria.marcarGastosActualizados();
    // Only the second load can have raised the revision, as the first is still waiting for its
    // answer.
    QTRY_COMPARE_WITH_TIMEOUT(f.controller->revisionDatos(), base + 1, 10000);
    QCOMPARE(f.controller->error().value_or(QString()), QString());
    QCOMPARE(ids(f.controller->gastos()), QList<qint64>{2});
    // The newer load clears the loading mark even though the older request is still open.
    QVERIFY(!f.controller->cargando());
    f.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(primeraTermino, 10000);
    // The late answer with expense 1 is dropped: it neither replaces expense 2 nor raises the
    // revision. Without that rule, a slow old request could overwrite newer data.
    QCOMPARE(ids(f.controller->gastos()), QList<qint64>{2});
    QCOMPARE(f.controller->revisionDatos(), base + 1);
}

void TstPagosController::oyentes()
{
    Fixture f;
    // Counts what reaches the service, so the test can show that a listener stayed silent as well
    // as that it acted.
    QSignalSpy requests(&f.service, &FakeService::requestReceived);
    // Another module's months and the view flag start nothing.
    f.periodo.setMesesMultiPara(QStringLiteral("fina_cobros"), QStringList{QStringLiteral("2024-01")});
    f.controller->setVistaAgrupadaPorExpediente(!f.controller->vistaAgrupadaPorExpediente());
    // Absence can only be checked by letting the event loop run for a while; comparing at once
    // would pass even if a request had been queued.
    QTest::qWait(50);
    QCOMPARE(requests.count(), 0);
    // This module's months reload.
    f.controller->setMesesFiltro(QStringList{QStringLiteral("2025-01")});
    // The revision goes from 0 to 1, which also confirms that the two changes above loaded
    // nothing.
    QTRY_COMPARE_WITH_TIMEOUT(f.controller->revisionDatos(), 1, 10000);
    QCOMPARE(f.lastQuery(kPagosGastos).queryItemValue(QStringLiteral("mes")), QStringLiteral("2025-01"));
    // The same counter value does not; a new one does.
    f.tesoreria.marcarGastosActualizados();
    QTRY_COMPARE_WITH_TIMEOUT(f.controller->revisionDatos(), 2, 10000);
    // After dispose nothing moves it.
    f.controller->dispose();
    f.tesoreria.marcarGastosActualizados();
    f.controller->setMesesFiltro(QStringList{QStringLiteral("2025-02")});
    // Both triggers came after `dispose`, so neither the treasury counter nor the months may start
    // a load: the request count stays still and the revision remains 2.
    const int before = requests.count();
    QTest::qWait(50);
    QCOMPARE(requests.count(), before);
    QCOMPARE(f.controller->revisionDatos(), 2);
}

void TstPagosController::cerrarSinPago_data()
{
    // `version` is the value expected of the treasury counter: closing expenses moves it to 1, and
    // closing none leaves it at 0 so that other listeners do not reload for nothing.
    QTest::addColumn<QByteArray>("respuesta");
    QTest::addColumn<int>("version");
    QTest::newRow("closes two") << QByteArray("{\"data\":{\"ids_gasto\":[7,8]}}") << 1;
    QTest::newRow("closes nothing") << QByteArray("{\"data\":{\"ids_gasto\":[]}}") << 0;
}

void TstPagosController::cerrarSinPago()
{
    QFETCH(QByteArray, respuesta);
    QFETCH(int, version);
    Fixture f;
    const QString path = kPagosCerrarSinPago;
    f.service.on("POST", path, FakeResponse::json(200, respuesta));
    const QList<qint64> cerrados = runTask(f.controller->cerrarGastosSinPago(QStringLiteral("Sobrepago"), {7, 8}));
    QCOMPARE(cerrados.size(), version ? 2 : 0);
    // The body is compared whole, with its key order. The closing type is not an argument of the
    // call; it is filled in on the way to the service.
    QCOMPARE(f.service.requestsTo("POST", path).first().body,
             QByteArray("{\"motivo\":\"Sobrepago\",\"tipo_cierre\":\"tesoreria\",\"ids_gasto\":[7,8]}"));
    QCOMPARE(f.tesoreria.version(), version);
    // Closing reloads once by itself, and a moved counter starts one more load through the
    // controller's own listener. Two closed expenses thus end at revision 2, and none closed at 1.
    QTRY_COMPARE_WITH_TIMEOUT(f.controller->revisionDatos(), 1 + version, 10000);
}

namespace {

// `constData()` points into a temporary that lasts until the end of the full expression, which is
// long enough because `gasto` copies the text into its result.
QByteArray borrador(int idPago, int idGasto, int aplicado)
{
    return grupo(pago(idPago, nullptr, "borrador"),
                 {gasto(idGasto, nullptr, 3, QByteArray(",\"monto_aplicado_en_pago\":" + QByteArray::number(aplicado)).constData())});
}

// The total is fixed at 100, so callers pass applied amounts that add up to it, such as 60 and 40.
PagoRegistro registroDe(QList<QPair<int, int>> aplicados)
{
    PagoRegistro r;
    r.fechaPago = QDate(2025, 3, 5);
    r.idInstrumentoLibro = 40;
    r.monto = Decimal::fromInteger(100);
    for (const auto &[id, monto] : aplicados)
        r.items << PagoItemAplicado{id, Decimal::fromInteger(monto), std::nullopt, std::nullopt};
    return r;
}

// A missing amount means that the list named the expense but did not say how much was applied,
// which is not the same as zero.
BorradorListado listado(qint64 idPago, QList<QPair<int, std::optional<int>>> aplicados)
{
    BorradorListado b;
    b.idPago = idPago;
    for (const auto &[id, monto] : aplicados)
        b.aplicados.insert(id, monto ? std::optional<Decimal>(Decimal::fromInteger(*monto)) : std::nullopt);
    return b;
}

} // namespace

void TstPagosController::borradorDeEsteEnvio_data()
{
    QTest::addColumn<BorradoresListados>("antes");
    QTest::addColumn<BorradoresListados>("ahora");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("idPago");
    // The kinds travel as integers so that plain int columns and comparisons are enough.
    const int nada = int(IssueMatch<Pago>::Kind::none), uno = int(IssueMatch<Pago>::Kind::found),
              dudoso = int(IssueMatch<Pago>::Kind::ambiguous);
    // Draft 70 is present both before and after, so it cannot come from the send although it holds
    // expense 7, one of those sent.
    const BorradorListado viejo = listado(70, {{7, 40}});
    QTest::newRow("an old draft holding an expense is not it") << BorradoresListados{viejo} << BorradoresListados{viejo}
                                                                << nada << qint64(0);
    QTest::newRow("new, both expenses with the amounts sent")
        << BorradoresListados{viejo} << BorradoresListados{viejo, listado(77, {{7, 60}, {8, 40}})} << uno << qint64(77);
    // The send had expenses 7 and 8. A draft with only 7 is somebody else's, even though its 60
    // matches.
    QTest::newRow("new, one expense only") << BorradoresListados{} << BorradoresListados{listado(77, {{7, 60}})} << nada
                                           << qint64(0);
    QTest::newRow("new, another amount") << BorradoresListados{} << BorradoresListados{listado(71, {{7, 30}, {8, 40}})}
                                         << nada << qint64(0);
    // With no amounts to compare, the same set of expenses is enough for a match; demanding
    // amounts would lose a draft that was really created.
    QTest::newRow("new, the expense list gives no amounts")
        << BorradoresListados{} << BorradoresListados{listado(77, {{7, std::nullopt}, {8, std::nullopt}})} << uno
        << qint64(77);
    // Drafts 77 and 78 both fit, and nothing tells which one is the answer to this send, so no
    // record is returned and the id compares as 0.
    QTest::newRow("two new that fit") << BorradoresListados{}
                                      << BorradoresListados{listado(77, {{7, 60}, {8, 40}}), listado(78, {{7, 60}, {8, 40}})}
                                      << dudoso << qint64(0);
}

void TstPagosController::borradorDeEsteEnvio()
{
    QFETCH(BorradoresListados, antes);
    QFETCH(BorradoresListados, ahora);
    QFETCH(qint64, idPago);
    // The leading colons are required: inside this slot the plain name means the slot itself, not
    // the free function under test.
    const IssueMatch<Pago> m = ::borradorDeEsteEnvio(registroDe({{7, 60}, {8, 40}}), antes, ahora);
    QTEST(int(m.kind), "kind");
    QCOMPARE(m.record ? m.record->idPago : 0, idPago);
}

void TstPagosController::registroUnaVez_data()
{
    QTest::addColumn<FakeWriteScenario>("escenario");
    QTest::addColumn<int>("muestraDesde"); // the grouped read that first lists draft 77 (1 is the snapshot)
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("respondido");
    QTest::addColumn<QString>("mensaje");
    const int issued = int(IssueEnd::issued), refused = int(IssueEnd::refused);
    // Every scenario of the fake writes is covered. Those that store the draft must end as issued,
    // whether or not an answer came back, and the rest must end as refused with the service's
    // message.
    for (const FakeWriteScenario e : fake_write::all()) {
        const bool guarda = fake_write::stores(e);
        QTest::newRow(fake_write::name(e)) << e << 2 << (guarda ? issued : refused)
                                           << (e == FakeWriteScenario::answered)
                                           << (guarda ? QString() : QStringLiteral("Fondos insuficientes"));
    }
    // The draft exists from the POST on but is first listed at read 3, so read 2 finds nothing and
    // the controller has to look again before it gives up.
    QTest::newRow("504, the list lags one read") << FakeWriteScenario::gatewayTimeoutAfterCreate << 3 << issued << false
                                                 << QString();
    // Read 1000 is never reached, so the draft stays out of sight and the search has to end with
    // the message that allows saving again.
    QTest::newRow("drop, never listed") << FakeWriteScenario::dropAfterCreate << 1000 << int(IssueEnd::notIssued) << false
                                        << "El borrador no figura en Pagos: podés guardarlo otra vez.";
}

// Expense 7 already sits in draft 70 before the send, and draft 71 (7 with
// another amount) is made elsewhere meanwhile: only 77 is this send's.
void TstPagosController::registroUnaVez()
{
    QFETCH(FakeWriteScenario, escenario);
    QFETCH(int, muestraDesde);
    QFETCH(bool, respondido);
    QFETCH(QString, mensaje);
    PagosRepository::Limites limites;
    // A short write limit, so that scenarios in which no answer arrives reach their timeout early.
    limites.escritura = std::chrono::milliseconds(300);
    Fixture f(limites);
    f.sinRestriccion();
    ManualTime tiempo;
    // The two handlers and the test share these through shared pointers: the create handler sets
    // the flag, and the list handler reads it and counts its calls.
    auto guardado = std::make_shared<bool>(false);
    auto lecturas = std::make_shared<int>(0);
    f.service.on("GET", kPagosAgrupados, [guardado, lecturas, muestraDesde](const FakeRequest &) {
        // Read 1 is the snapshot taken before the send and shows only draft 70. From read 2 on,
        // draft 71 is there with 30 of expense 7. Draft 77, with the 100 that is sent, appears
        // only once it is stored and its turn has come.
        const int n = ++*lecturas;
        QList<QByteArray> filas{borrador(70, 7, 40)};
        if (n >= 2)
            filas << borrador(71, 7, 30);
        if (*guardado && n >= muestraDesde)
            filas << borrador(77, 7, 100);
        return FakeResponse::json(200, listOf(filas));
    });
    f.service.onCreate("POST", kPagos, escenario, "{\"data\":" + pago(77, nullptr, "borrador") + "}",
                       QStringLiteral("Fondos insuficientes"), [guardado] { *guardado = true; });
    QObject owner;
    QStringList dicho;
    RegistroUnaVez como;
    como.comprobando = [&dicho](const QString &t) { dicho << t; };
    // The single item, 100 of expense 7, is what sets 77 apart from 70 with 40 and 71 with 30.
    auto watched = startWatched(f.controller->registrarPagoUnaVez(&owner, registroDe({{7, 100}}), como));
    QVERIFY(driveOnManualTime(tiempo, watched, std::chrono::seconds(5)));
    QVERIFY2(!watched->error, qPrintable(errorMessage(watched->error)));
    const IssueResult<Pago> &r = *watched->value;
    QTEST(int(r.end), "end");
    QCOMPARE(r.answered, respondido);
    QCOMPARE(r.message, mensaje);
    if (r.issued())
        QCOMPARE(r.record->idPago, 77);
    // However the send ends, there is one POST. Sending again after a lost answer could create a
    // second draft.
    QCOMPARE(f.requestsTo("POST", kPagos), 1);
    // The checking notice is for the cases where the outcome had to be looked up. A direct answer
    // or a refusal settles the matter and must say nothing.
    QCOMPARE(dicho.isEmpty(), respondido || r.end == IssueEnd::refused);
}

// A 2xx whose payment is not "confirmado" is no confirmation: the payment is
// read back, and only a confirmed one is applied to the lists.
void TstPagosController::confirmacionSinConfirmar_data()
{
    QTest::addColumn<FakeResponse>("lectura");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("estadoLocal");
    QTest::addColumn<QString>("mensaje");
    // Closes the object that each row opens with its payment, so the pieces form valid JSON only
    // when joined.
    const QByteArray items = ",\"items\":[]}";
    QTest::newRow("read back confirmed") << FakeResponse::json(200, "{\"pago\":" + pago(10, nullptr, "confirmado") + items)
                                         << int(IssueEnd::issued) << "confirmado" << QString();
    QTest::newRow("read back a draft") << FakeResponse::json(200, "{\"pago\":" + pago(10, nullptr, "borrador") + items)
                                       << int(IssueEnd::notIssued) << "borrador"
                                       << "El pago no se confirmó; sigue en borrador. Puedes intentarlo de nuevo.";
    // A failed read proves neither result. The end is unknown, not a failure, and the local
    // payment stays a draft so that it is not shown as paid.
    QTest::newRow("the read fails") << FakeResponse::json(500, "{}") << int(IssueEnd::unknown) << "borrador"
                                    << "No se pudo comprobar si el pago se confirmó. Comprueba de nuevo antes de volver "
                                       "a confirmar.";
}

void TstPagosController::confirmacionSinConfirmar()
{
    QFETCH(FakeResponse, lectura);
    QFETCH(QString, estadoLocal);
    QFETCH(QString, mensaje);
    Fixture f;
    f.sinRestriccion();
    f.service.on("GET", kPagos, FakeResponse::json(200, listOf(pago(10, "2025-03-01", "borrador"))));
    runTask(f.controller->recargarDatos());
    // The POST answers 200 but with the payment still a draft, so the status code alone must not
    // count as a confirmation.
    f.service.on("POST", pagoConfirmarPath(10),
                 FakeResponse::json(200, "{\"data\":" + pago(10, "2025-03-01", "borrador") + "}"));
    f.service.on("GET", pagoPath(10), lectura);
    // The list route is set to agree with the expected state, so that a reload after the
    // confirmation cannot undo what is checked here.
    f.service.on("GET", kPagos, FakeResponse::json(200, listOf(pago(10, "2025-03-01", estadoLocal.toUtf8().constData()))));
    const IssueResult<Pago> r = runTask(f.controller->confirmarPago(10));
    QTEST(int(r.end), "end");
    QCOMPARE(r.message, mensaje);
    QCOMPARE(f.controller->pagos().first().estado, estadoLocal);
    // One POST and one read of the payment in each row: the doubt is settled by looking, not by
    // confirming again.
    QCOMPARE(f.requestsTo("POST", pagoConfirmarPath(10)), 1);
    QCOMPARE(f.requestsTo("GET", pagoPath(10)), 1);
    if (r.end == IssueEnd::unknown) {
        // "Comprobar de nuevo" reads once more.
        f.service.on("GET", pagoPath(10),
                     FakeResponse::json(200, "{\"pago\":" + pago(10, nullptr, "confirmado") + ",\"items\":[]}"));
        f.service.on("GET", kPagos, FakeResponse::json(200, listOf(pago(10, "2025-03-01", "confirmado"))));
        QObject owner;
        // `checkAgain` carries on from the unknown result. The payment now reads as confirmed, so
        // the same check ends as issued and the list is updated, with the POST count still at one
        // below.
        const IssueResult<Pago> otra = runTask(r.checkAgain(&owner));
        QCOMPARE(int(otra.end), int(IssueEnd::issued));
        QCOMPARE(f.controller->pagos().first().estado, QStringLiteral("confirmado"));
    }
    QCOMPARE(f.requestsTo("POST", pagoConfirmarPath(10)), 1);
}

void TstPagosController::rechazoNoEsIncierto()
{
    Fixture f;
    f.service.on("POST", kPagos, FakeResponse::json(422, "{\"detail\":{\"code\":\"SALDO\",\"message\":\"Sin fondos\"}}"));
    f.service.on("POST", pagoConfirmarPath(3),
                 FakeResponse::json(200, "{\"data\":{\"id_pago\":3,\"estado\":\"confirmado\"}}"));
    const std::exception_ptr error = runTaskError(f.controller->registrarPago(PagoRegistro{}));
    QVERIFY(error);
    // A 422 is a clear refusal: nothing was stored, so the outcome must not be treated as unknown,
    // and there is no reason to reload, as the zero requests show.
    QVERIFY(writeOutcome(error) != WriteOutcome::unknown);
    QCOMPARE(f.requestsTo("GET", kPagosGastos), 0);
    // A successful create reloads before it returns.
    f.service.on("POST", kPagos, FakeResponse::json(200, "{\"data\":{\"id_pago\":3,\"estado\":\"borrador\"}}"));
    QCOMPARE(runTask(f.controller->registrarPago(PagoRegistro{})).idPago, 3);
    // The request count and the revision are read with no wait, which only holds if
    // `registrarPago` finishes its reload before it hands back the payment.
    QCOMPARE(f.requestsTo("GET", kPagosGastos), 1);
    QCOMPARE(f.controller->revisionDatos(), 1);
}

void TstPagosController::destruirConPedidosEnCurso()
{
    Fixture f;
    // These lists never answer, so both loads are still in progress when the controller is
    // destroyed.
    f.service.on("GET", kPagosGastos, FakeResponse::never());
    f.service.on("GET", kPagos, FakeResponse::never());
    f.service.on("GET", kPagosAgrupados, FakeResponse::never());
    bool termino = false;
    startDetached(
        [&, c = f.controller.get()]() -> QCoro::Task<void> {
            co_await c->loadCuentas();
            termino = true;
        },
        QStringLiteral("[test]"));
    f.tesoreria.marcarGastosActualizados();
    // One grouped request comes from `loadCuentas` and the other from the treasury counter.
    // Waiting for both makes sure that two loads are open at the moment of destruction.
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", kPagosAgrupados), 2, 10000);
    // The login goes: the controller, then its repository and client.
    f.controller.reset();
    f.pagosRepo.reset();
    // The waiting caller must be resumed although its answer never came; otherwise its coroutine
    // would hang for good.
    QTRY_VERIFY_WITH_TIMEOUT(termino, 10000);
    // The stores outlive the controller and still send their signals. With the controller gone
    // neither may start a load, so the count stays at 2.
    f.tesoreria.marcarGastosActualizados();
    f.periodo.setMesesMultiPara(PagosController::kModulo, QStringList{QStringLiteral("2025-01")});
    QTest::qWait(50);
    QCOMPARE(f.requestsTo("GET", kPagosAgrupados), 2);
}

KORVAN_TEST_MAIN(TstPagosController)

} // namespace tst_pagos_controller

#include "tst_pagos_controller.moc"
