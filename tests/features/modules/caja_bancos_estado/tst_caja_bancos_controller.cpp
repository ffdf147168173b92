/*
 * Checks the controller behind the bank account statement: which months it requests, how it turns
 * collections, payments and transfers into totals and balances, and what it shows when a load
 * fails, is overtaken or may be cut short. Each test builds a Fixture with real repositories over
 * a fake service, changes the answers it cares about, runs a load and waits for loading() to end.
 * Figures are checked both on the controller and on the statement rows built from it, which must
 * end on the same balance. The last test covers the batched lookup of scopes for statement rows,
 * which asks, searches and then adopts the results.
 */
#include "features/modules/caja_bancos_estado/controllers/caja_bancos_controller.h"

#include "core/async/async.h"
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "register_test_support.h"
#include "routes/cobros_routes.h"
#include "routes/economicos_routes.h"
#include "routes/empresa_routes.h"
#include "routes/finanzas_routes.h"
#include "routes/pagos_routes.h"

#include <QTest>
#include <QUrlQuery>
#include "test_main.h"
#include "manual_task.h"

#include <memory>

namespace tst_caja_bancos_controller {

using namespace test_routes;
using namespace test_support;

namespace {

// Wraps ready JSON rows in the list envelope; no rows gives an empty list.
QByteArray items(const QStringList &rows)
{
    return "{\"items\":[" + rows.join(QLatin1Char(',')).toUtf8() + "]}";
}

// Uses the id for both the collection and its service. The default amount of 10 lets mesesPedidos
// work out balances by counting records.
QString cobro(int id, const QString &fecha, const QString &monto = QStringLiteral("10"))
{
    return QStringLiteral(R"({"id_cobro":%1,"fecha_cobro":"%2","monto":%3,"estado":"confirmado","id_servicio":%1})")
        .arg(id)
        .arg(fecha, monto);
}

// The extra fields follow the amount directly, so they must be empty or start with a comma.
QString pago(int id, const QString &fecha, const QString &extra = {})
{
    return QStringLiteral(R"({"id_pago":%1,"fecha_pago":"%2","monto":100%3})").arg(id).arg(fecha, extra);
}

// An outgoing transfer carries the text "true" instead of the JSON value, so each use also checks
// that text is not taken for an entry.
QString transferencia(int id, const QString &fecha, bool entra, const QString &monto = QStringLiteral("20"))
{
    return QStringLiteral(R"({"id_transferencia":%1,"fecha_movimiento":"%2","monto":%3,"id_instrumento_origen":1,)"
                          R"("id_instrumento_destino":2,"es_entrada_cuenta":%4,"itf":0.25})")
        .arg(id)
        .arg(fecha, monto, entra ? QStringLiteral("true") : QStringLiteral("\"true\""));
}

// Gives an empty string for a missing key as well as for an empty value. Where the difference
// matters, hasQueryItem is used instead.
QString query(const FakeRequest &r, const char *clave)
{
    return QUrlQuery(r.query).queryItemValue(QString::fromLatin1(clave));
}

// Account 7 is the one the tests work on: its balance path is the one answered, and its initial
// balance of 100 opens the ledger when no month is chosen.
const QByteArray kCuenta = R"({"items":[{"id_cuenta":7,"banco":"BCP","moneda":"PEN","saldo_inicial":100},
                                        {"id_cuenta":8,"banco":"BBVA","es_activo":false}]})";

struct Fixture : RegisterServiceFixture
{
    // The fixed moment, 20 March 2025, agrees with the March dates used by the tests that choose
    // no period.
    explicit Fixture(const QByteArray &cuentas = kCuenta)
        : RegisterServiceFixture(QDateTime(QDate(2025, 3, 20), QTime(15, 0), Qt::UTC))
        , cobros(api<CobrosApi>())
        , pagos(api<PagosApi>())
        , cajaBancos(api<CajaBancosApi>())
        , empresa(api<EmpresaApi>())
    {
        // Default answers let a load succeed with empty lists. A test replaces just the paths it
        // needs, before or between loads.
        service.on("GET", kEmpresaCuentas, FakeResponse::json(200, cuentas));
        for (const QString &path : {kCobros, kPagos, kPagosAgrupados, kTransferencias})
            service.on("GET", path, FakeResponse::json(200, "{\"items\":[]}"));
        // The extra thousandth checks rounding: the opening balance is expected to be exactly
        // 1000.
        service.on("GET", pagosSaldoInstrumentoPath(7), FakeResponse::json(200, R"({"saldo":1000.004})"));
        controller = std::make_unique<CajaBancosController>(empresa, cobros, pagos, cajaBancos, periodo);
    }
    void cargar()
    {
        // QTRY_VERIFY passes at once if its condition already holds, so this wait relies on
        // loading() being true as soon as the task has been started.
        startDetachedTask(controller->loadCuentas());
        QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 10000);
    }
    // Changes the months and waits for the load this sets off. With a held answer it would time
    // out, so such tests call setMesesFiltro directly.
    void elegir(const MesesSeleccion &meses)
    {
        controller->setMesesFiltro(meses);
        QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 10000);
    }
    QStringList meses(const QString &path) const
    {
        QStringList out;
        for (const FakeRequest &r : service.requestsTo("GET", path))
            out << query(r, "mes");
        // The months may be requested in any order, so they are sorted before being compared. A
        // request without a month appears as an empty string.
        out.sort();
        return out;
    }
    static void startDetachedTask(QCoro::Task<void> t) { startDetached(std::move(t), QStringLiteral("[test]")); }

    CobrosRepository cobros;
    PagosRepository pagos;
    CajaBancosRepository cajaBancos;
    EmpresaRepository empresa;
    FinanzasPeriodoStore periodo;
    // Declared last, so it is destroyed before the repositories and the store it was built from.
    std::unique_ptr<CajaBancosController> controller;
};

QList<qint64> idsCobros(const CajaBancosController &c)
{
    QList<qint64> ids;
    for (const Cobro &x : c.cobros())
        ids << x.idCobro;
    return ids;
}

} // namespace

class TstCajaBancosController : public QObject
{
    Q_OBJECT
private slots:
    void mesesPedidos_data();
    void mesesPedidos();
    void cuentaSinInstrumento();
    void totalesYSaldoDelEstado();
    void unionFallaTrasTodos();
    void cargaSuperadaSeDescarta();
    void respuestaLlenaQuedaCortada();
    void ambitosPorLotes_data();
    void ambitosPorLotes();
};

// Each month is its own request, gap months too; only the chosen months stay.
void TstCajaBancosController::mesesPedidos_data()
{
    QTest::addColumn<QStringList>("elegidos");
    QTest::addColumn<QStringList>("pedidos");
    QTest::addColumn<QString>("hasta");
    QTest::addColumn<QList<qint64>>("cobros");
    // No chosen month means one request without mes, and no question about an earlier balance.
    QTest::newRow("todos") << QStringList{} << QStringList{""} << QString() << QList<qint64>{1, 2, 3, 4};
    // The balance is asked up to the day before the first month: for March 2025 that is
    // 2025-02-28.
    QTest::newRow("un mes") << QStringList{"2025-03"} << QStringList{"2025-03"} << "2025-02-28" << QList<qint64>{3};
    // Chosen out of order and with a gap: February is requested as well, because its movements
    // change the balance, but its collection 2 is not listed.
    QTest::newRow("meses separados") << QStringList{"2025-03", "2025-01"}
                                     << QStringList{"2025-01", "2025-02", "2025-03"} << "2024-12-31"
                                     << QList<qint64>{1, 3};
}

void TstCajaBancosController::mesesPedidos()
{
    QFETCH(QStringList, elegidos);
    QFETCH(QStringList, pedidos);
    QFETCH(QString, hasta);
    QFETCH(QList<qint64>, cobros);
    Fixture f;
    // The service may answer other months' records: the client drops them.
    f.service.on("GET", kCobros, [](const FakeRequest &r) {
        const QString mes = query(r, "mes");
        QStringList rows;
        for (const auto &[id, fecha] : {std::pair{1, "2025-01-10"}, {2, "2025-02-10"}, {3, "2025-03-10"}})
            if (mes.isEmpty() || QString::fromLatin1(fecha).startsWith(mes))
                rows << cobro(id, QString::fromLatin1(fecha));
        // Added to each answer whatever the month, so it tests the client's own filter; it stays
        // only when no month is chosen.
        rows << cobro(4, QStringLiteral("2025-04-01"));
        return FakeResponse::json(200, items(rows));
    });
    // The period is stored before the load starts, because the load takes its months from it.
    f.periodo.setMesesMultiPara(CajaBancosController::kModulo,
                                elegidos.isEmpty() ? MesesSeleccion() : MesesSeleccion(elegidos));
    f.cargar();
    for (const QString &path : {kCobros, kPagos, kPagosAgrupados, kTransferencias})
        QCOMPARE(f.meses(path), pedidos);
    // The flag mes_por_fecha_operacion goes only with a month, while the limit goes with each
    // request.
    for (const FakeRequest &r : f.service.requestsTo("GET", kCobros)) {
        QCOMPARE(query(r, "mes_por_fecha_operacion"), r.query.contains("mes=") ? QStringLiteral("true") : QString());
        QCOMPARE(query(r, "limit"), QStringLiteral("200"));
    }
    const QList<FakeRequest> saldo = f.service.requestsTo("GET", pagosSaldoInstrumentoPath(7));
    QCOMPARE(saldo.size(), hasta.isEmpty() ? 0 : 1);
    if (!hasta.isEmpty())
        QCOMPARE(query(saldo.first(), "hasta"), hasta);
    QCOMPARE(f.controller->usaSaldoAnteriorMes(), !hasta.isEmpty());
    QCOMPARE(idsCobros(*f.controller), cobros);
    // The balance runs over every loaded month; the statement hides the gap.
    const CuentaBancaria cuenta = *f.controller->cuentaSeleccionada();
    const QList<MovimientoItem> filas = estado_cuenta::construir(f.controller->fuenteEstadoCuenta());
    // One row more than the listed collections: the opening balance has a row of its own.
    QCOMPARE(filas.size(), cobros.size() + 1);
    QCOMPARE(filas.last().saldo, f.controller->saldoCierreLedger(cuenta));
    // Without a month the ledger opens on the account's initial balance, 100; with one it opens on
    // the service's balance, 1000.004 rounded to 1000.
    const Decimal apertura = hasta.isEmpty() ? cuenta.saldoInicial : *Decimal::fromString(u"1000");
    QCOMPARE(f.controller->saldoAperturaLedger(cuenta), apertura);
    // Each requested month holds one collection of 10. January with March gives 1000 + 3 × 10 =
    // 1030, though only two are listed; no month gives 100 + 4 × 10 = 140.
    const int incluidos = hasta.isEmpty() ? 4 : pedidos.size();
    QCOMPARE(*f.controller->saldoCierreLedger(cuenta), apertura + *Decimal::fromString(u"10") * incluidos);
}

// No instrument and id 0: collections by company account only, nothing else asked.
void TstCajaBancosController::cuentaSinInstrumento()
{
    Fixture f(R"({"items":[{"id_cuenta":0,"banco":"Caja"}]})");
    f.cargar();
    const QList<FakeRequest> cobros = f.service.requestsTo("GET", kCobros);
    QCOMPARE(cobros.size(), 1);
    // Id 0 is a real value here and must be sent, not treated as a missing account.
    QCOMPARE(query(cobros.first(), "id_cuenta_empresa"), QStringLiteral("0"));
    // Asks whether the key is present, since query() would give the same empty string for a
    // missing key and an empty one.
    QVERIFY(!QUrlQuery(cobros.first().query).hasQueryItem(QStringLiteral("id_instrumento_libro")));
    for (const QString &path : {kPagos, kPagosAgrupados, kTransferencias})
        QCOMPARE(f.service.requestsTo("GET", path).size(), 0);
    QVERIFY(!f.controller->error());
}

// Transfers count by direction ("true" as text is not an entry); a payment's
// commission is an outflow; the month opens on the service's balance and the
// statement's last balance is the ledger's.
void TstCajaBancosController::totalesYSaldoDelEstado()
{
    Fixture f;
    f.service.on("GET", kCobros, FakeResponse::json(200, items({cobro(1, "2025-03-02", "50")})));
    // The commission and the itf are set only in this list; the grouped answer below repeats
    // payment 5 to supply the executing units and must not add to the totals.
    f.service.on("GET", kPagos, FakeResponse::json(200, items({pago(5, "2025-03-03", R"(,"comision_bancaria":5,"itf":0.1)")})));
    f.service.on("GET", kTransferencias,
                 FakeResponse::json(200, items({transferencia(1, "2025-03-04", true), transferencia(2, "2025-03-05", false)})));
    f.service.on("GET", kPagosAgrupados, FakeResponse::json(200, items({R"({"pago":)" + pago(5, "2025-03-03") +
                                                                        R"(,"gastos":[{"id_gasto":1,"ejecutora_nombre":" Lima "},{"id_gasto":2,"ejecutora_nombre":"lima"}]})"})));
    f.cargar();
    // Collection 50 plus the entering transfer 20.
    QCOMPARE(f.controller->totalIngresos(), Decimal::fromString(u"70"));
    // Payment 100, its commission 5 and the leaving transfer 20.
    QCOMPARE(f.controller->totalSalidas(), Decimal::fromString(u"125"));
    // The payment's 0.1 plus 0.25 from just one of the two transfers. It is kept apart from the
    // outflows above.
    QCOMPARE(f.controller->totalItf(), Decimal::fromString(u"0.35"));
    const CuentaBancaria cuenta = *f.controller->cuentaSeleccionada();
    // The summary adds the opening balance to the income: 1000 + 70.
    QCOMPARE(f.controller->totalIngresosResumen(cuenta)->toString(2), QStringLiteral("1070.00"));
    // " Lima " and "lima" count as one name: spaces are trimmed, case is ignored and the first
    // spelling stays.
    QCOMPARE(f.controller->ejecutorasPorPago().value(5), QStringLiteral("Lima"));
    const QList<MovimientoItem> filas = estado_cuenta::construir(f.controller->fuenteEstadoCuenta());
    QCOMPARE(filas.size(), 6);
    // Rows follow the dates: the opening balance, the collection of 2 March, then the payment of 3
    // March with its executing unit as detail.
    QCOMPARE(filas.at(2).detalle, QStringLiteral("Lima"));
    QCOMPARE(filas.last().saldo, f.controller->saldoCierreLedger(cuenta));
    // 1000 + 70 − 125 − 0.35 = 944.65, so the itf lowers the closing balance even though it is no
    // part of the outflows.
    QCOMPARE(f.controller->saldoCierreKpiActual(), Decimal::fromString(u"944.65"));
}

// One failed request fails the load only once every other has ended; then no
// figure is shown, not a zero.
void TstCajaBancosController::unionFallaTrasTodos()
{
    Fixture f;
    // A first good load puts figures in place, so the test can see when they disappear.
    f.cargar();
    f.service.on("GET", kCobros, FakeResponse::text(500, "boom"));
    // Held so that the failed collections request ends first and the load still has something to
    // wait for.
    f.service.on("GET", kTransferencias, FakeResponse::json(200, items({transferencia(1, "2025-03-04", true)})).heldBack());
    startDetached(f.controller->loadMovimientos(), QStringLiteral("[test]"));
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    // The second request is the failing one; the first belongs to the good load above.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("GET", kCobros).size(), 2, 10000);
    QTest::qWait(100);
    QVERIFY(f.controller->loading());
    QVERIFY(!f.controller->error());
    // Until the load has ended, the totals of the previous load stay available.
    QVERIFY(f.controller->totalIngresos().has_value());
    f.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller->loading(), 10000);
    QVERIFY(f.controller->error());
    QVERIFY(!f.controller->error()->contains(QStringLiteral("Exception")));
    QVERIFY(f.controller->movimientosFallidos());
    // The transfers were answered correctly, but nothing from a partly failed load is kept.
    QVERIFY(f.controller->transferencias().isEmpty());
    QVERIFY(!f.controller->totalIngresos());
    QVERIFY(!f.controller->totalSalidas());
    QVERIFY(!f.controller->saldoCierreKpiActual());
}

// A load overtaken by a newer one writes nothing when it ends.
void TstCajaBancosController::cargaSuperadaSeDescarta()
{
    Fixture f;
    f.cargar();
    f.service.on("GET", kCobros, [](const FakeRequest &r) {
        // January is held and February answered at once, so the older load ends after the newer
        // one.
        if (query(r, "mes") == QLatin1String("2025-01"))
            return FakeResponse::json(200, items({cobro(1, "2025-01-05")})).heldBack();
        return FakeResponse::json(200, items({cobro(2, "2025-02-05")}));
    });
    // Called without the helper's wait, since this load cannot end while its answer is held.
    f.controller->setMesesFiltro(QStringList{QStringLiteral("2025-01")});
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 10000);
    f.elegir(QStringList{QStringLiteral("2025-02")});
    QCOMPARE(idsCobros(*f.controller), QList<qint64>{2});
    f.service.releaseHeld();
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 0, 10000);
    // Gives the late January answer time to be processed before checking that it changed nothing.
    QTest::qWait(200);
    QCOMPARE(idsCobros(*f.controller), QList<qint64>{2});
    QVERIFY(!f.controller->loading());
}

// An answer as long as the limit may be cut: no closing balance from it.
void TstCajaBancosController::respuestaLlenaQuedaCortada()
{
    Fixture f;
    QStringList muchos;
    // Exactly as many rows as the limit, no more: a full answer already counts as possibly cut.
    for (int i = 1; i <= CajaBancosController::kLimiteListas; ++i)
        muchos << cobro(i, "2025-03-02");
    f.service.on("GET", kCobros, FakeResponse::json(200, items(muchos)));
    f.cargar();
    QVERIFY(f.controller->listasCortadas());
    QCOMPARE(f.controller->cobros().size(), CajaBancosController::kLimiteListas);
    QVERIFY(!f.controller->saldoCierreLedger(*f.controller->cuentaSeleccionada()));
    // The totals of the rows that did arrive are still given; only the closing balance is
    // withheld.
    QVERIFY(f.controller->totalIngresos().has_value());
}

void TstCajaBancosController::ambitosPorLotes_data()
{
    QTest::addColumn<bool>("transferencias");
    QTest::newRow("tabla") << false;
    QTest::newRow("lista angosta") << true;
}

// Ids once each, in one batch; names after them; a failed id is asked again
// with the next rows, a found one never.
void TstCajaBancosController::ambitosPorLotes()
{
    QFETCH(bool, transferencias);
    Fixture f;
    EconomicosRepository economicos(f.api<EconomicosApi>());
    // Id 5 is found while id 9 fails, which shows that a single failed lookup does not spoil the
    // batch.
    f.service.on("GET", economicoPath(5), FakeResponse::json(200, R"({"data":{"id_economico":5,"ambito":"administrativo"}})"));
    f.service.on("GET", economicoPath(9), FakeResponse::text(500, "caído"));
    f.service.on("GET", kEconomicos, [](const FakeRequest &r) {
        // The search uses only the part of the description after the dot, in lower case. The
        // answer's " PEAJES " must still match "peajes", so spaces and case are ignored.
        if (query(r, "search") == QLatin1String("lima sur"))
            return FakeResponse::json(200, items({R"({"id_economico":3,"generica":" PEAJES ","especifica":"Lima Sur","ambito":"operativo"})"}));
        return FakeResponse::json(200, "{\"items\":[]}");
    });
    const auto fila = [](std::optional<qint64> id, const QString &descripcion, bool transferencia = false,
                         std::optional<QString> ambito = std::nullopt) {
        MovimientoItem m;
        m.idEconomico = id;
        m.descripcion = descripcion;
        m.esTransferencia = transferencia;
        m.ambito = ambito;
        return m;
    };
    // The rows cover a repeated id, an id whose lookup fails, a description without an id, a row
    // that already has its scope and a transfer.
    const QList<MovimientoItem> filas{fila(5, "Pago a"), fila(5, "Pago b"), fila(9, "Pago c"),
                                      fila(std::nullopt, "Peajes · Lima Sur"),
                                      fila(0, "Otro", false, QStringLiteral("Administrativo ")),
                                      fila(std::nullopt, "Transferencia hacia BCP · Caja", true)};
    AmbitosEconomicos ambitos;
    const AmbitosEconomicos::Pendientes pedidos = ambitos.pedir(filas, transferencias);
    // The extra parentheses keep the preprocessor from taking the comma inside the braces as a
    // separator between macro arguments.
    QCOMPARE(pedidos.ids, (QList<qint64>{5, 9}));
    QStringList nombres{"peajes|lima sur"};
    // A transfer's description is looked up only when the flag asks for it.
    if (transferencias)
        nombres << "transferencia hacia bcp|caja";
    QCOMPARE(pedidos.nombres, nombres);
    // Asked while in flight: nothing twice.
    QVERIFY(ambitos.pedir(filas, transferencias).vacio());
    const auto buscando = startWatched(AmbitosEconomicos::buscar(economicos, pedidos));
    QTRY_VERIFY_WITH_TIMEOUT(buscando->done, 10000);
    // The 500 for id 9 does not fail the search as a whole; that id simply stays without a scope.
    QVERIFY(!buscando->error);
    // Has to follow the search: it stores what was found and frees what was not, so that pedir can
    // ask for it again.
    ambitos.adoptar(pedidos, *buscando->value);
    QCOMPARE(f.service.requestsTo("GET", economicoPath(5)).size(), 1);
    // One search request for each distinct name.
    QCOMPARE(f.service.requestsTo("GET", kEconomicos).size(), nombres.size());
    QCOMPARE(ambitos.ambito(filas.at(0)), QStringLiteral("administrativo"));
    QCOMPARE(ambitos.ambito(filas.at(2)), std::nullopt);
    QCOMPARE(ambitos.ambito(filas.at(3)), QStringLiteral("operativo"));
    // This row brings its own scope, which is trimmed and used without a request.
    QCOMPARE(ambitos.ambito(filas.at(4)), QStringLiteral("Administrativo"));
    QCOMPARE(ambitos.ambito(filas.at(5)), std::nullopt);
    const AmbitosEconomicos::Pendientes otraVez = ambitos.pedir(filas, transferencias);
    QCOMPARE(otraVez.ids, QList<qint64>{9});
    // With the flag set, the transfer's name found no match and is asked again; "peajes|lima sur"
    // was found and is not.
    QCOMPARE(otraVez.nombres.size(), transferencias ? 1 : 0);
}

KORVAN_TEST_MAIN(TstCajaBancosController)

} // namespace tst_caja_bancos_controller

#include "tst_caja_bancos_controller.moc"
