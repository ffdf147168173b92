/*
 * Runs whole loads of one month of expenses, payroll, compensation and the FV 621 summary against
 * a local fake server, and checks the resulting figures and what stays in the cache. A test
 * registers canned answers per route, usually with mesCompleto, then replaces the one it cares
 * about, so the replacement has to come second. Fuentes holds the clients and passes them to
 * EgresosPeriodoContext::cargar with a cache the test owns. runTask drives the returned coroutine
 * to its end; tests on overlap keep the task unawaited and delay or hold answers to look at the
 * load midway. Request counts tell a cached or shared result from a fresh one.
 */
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "features/modules/personal/repositories/personal_repository.h"
#include "features/modules/planillas/repositories/planillas_repository.h"
#include "features/modules/resultados/domain/egresos_periodo_context.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

namespace tst_egresos_periodo_context {

using namespace test_support;

namespace {

// The expenses and FV 621 routes are the same for all months, because the period travels in the
// query. Registering a second month therefore registers these two again, while payroll and
// compensation get a path of their own per period.
const QString kGastos = QStringLiteral("/api/auth/pagos/gastos");
const QString kFv621 = QStringLiteral("/api/auth/contabilidad/fv621/resumen");

QString planillaDe(const QString &periodo)
{
    return QStringLiteral("/api/auth/planillas/periodos/%1/movimiento").arg(periodo);
}

QString personalDe(const QString &periodo)
{
    return QStringLiteral("/api/auth/personal/compensacion/periodo/%1").arg(periodo);
}

// Hands out a fixed token, so the clients can be built without a login. The lambda captures
// nothing, which matters because it is a coroutine: there is no captured state that could die
// before it resumes.
TokenProvider token()
{
    return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
}

OrgIdProvider org()
{
    return [] { return QStringLiteral("1"); };
}

// Builds n expenses of 10 each with consecutive ids: gastosJson(3) gives ids 1, 2 and 3, and n = 0
// gives an empty array. Tests use n as a fingerprint to tell which answer a load received.
QByteArray gastosJson(int n, int desde = 1)
{
    QByteArray out = "[";
    for (int i = 0; i < n; ++i) {
        // The comma goes before each element except the first, so the array has no trailing comma,
        // which JSON forbids.
        if (i)
            out += ',';
        out += R"({"id_gasto": )" + QByteArray::number(desde + i) + R"(, "monto_total": 10, "tipo_gasto": "eventual"})";
    }
    return out + "]";
}

// The four clients of a login, as the screens hand them to the context.
struct Fuentes
{
    // Members are initialised in declaration order, not in the order written here. planillasApi
    // and personalApi must stay declared above planillas and personal, which are built from them;
    // pagos and contabilidad take ownership of their clients instead.
    explicit Fuentes(const QString &base)
        : planillasApi(base, token(), org()), personalApi(base, token(), org()),
          pagos(std::make_unique<PagosApi>(base, token(), org())),
          contabilidad(std::make_unique<ContabilidadApi>(base, token(), org())), planillas(planillasApi),
          personal(personalApi)
    {
    }

    // Narrows the long argument list to what the tests vary. By default it asks for the FV 621
    // summary, sets no unit, does not force a reload and passes no services.
    QCoro::Task<EgresosPeriodoContext> cargar(EgresosPeriodoCache &cache, const QString &periodo, bool fv621 = true,
                                              EgresosPeriodoCargaOpciones opciones = {}, QList<Servicio> servicios = {})
    {
        return EgresosPeriodoContext::cargar(cache, contabilidad, {}, fv621, pagos, periodo, personal, planillas,
                                             std::move(servicios), opciones);
    }

    PlanillasApi planillasApi;
    PersonalApi personalApi;
    PagosRepository pagos;
    ContabilidadRepository contabilidad;
    PlanillasRepository planillas;
    PersonalRepository personal;
};

// A month that answers with two expenses, one payroll line, one contribution and a summary.
void mesCompleto(FakeService &fake, const QString &periodo = QStringLiteral("202505"))
{
    // These two expenses have ids 1 and 2. At least one expense is needed for the result to be
    // cached, so tests that look at the cache depend on this answer.
    fake.on("GET", kGastos, FakeResponse::json(200, gastosJson(2)));
    fake.on("GET", planillaDe(periodo),
            FakeResponse::json(200, R"([{"id_periodo": 1, "id_movimiento": 1, "id_trabajador": 4, "aporte_empleador": 9, "nombre_completo": "Ana"}])"));
    fake.on("GET", personalDe(periodo),
            FakeResponse::json(200, R"({"items": [{"concepto_compensacion": "aporte_empleador", "monto_comprometido": 30,
                                                    "monto_pagado": 30, "id_gasto": 1, "id_servicio": 11},
                                                   {"concepto_compensacion": "bono", "monto_comprometido": 5}]})"));
    // The amounts are sent as text on purpose: one with a thousands separator and one negative, so
    // a load has to parse and clamp them.
    fake.on("GET", kFv621,
            FakeResponse::json(200, R"({"resumen_igv": {"igv_neto_operativo": "1,250.50"},
                                        "resumen_renta": {"pago_cuenta": "-3"}})"));
}

// Counts the GET requests the server recorded for one path, whatever their query. The cast gives
// QCOMPARE the same type on both sides as the literals it is compared with.
int pedidosA(const FakeService &fake, const QString &path)
{
    return int(fake.requestsTo("GET", path).size());
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. Each test makes its own server and cache, so no result leaks from one to
// the next.
class TstEgresosPeriodoContext : public QObject
{
    Q_OBJECT
private slots:
    void cuatroPedidosALaVez();
    void clavesConYSinFv621();
    void sinGastosNoSeGuarda();
    void fuenteFallida_data();
    void fuenteFallida();
    void bloqueFiscalIlegible();
    void milGastosPosiblementeCortados_data();
    void milGastosPosiblementeCortados();
    void llamadasSolapadasCompartenLaCarga();
    void cargaForzadaReemplaza();
    void invalidarUnPeriodo();
    void porEjecutora();
    void trasElCierreDeSesion();
};

// The requests of one load are all out before any answer; their answers make the figures.
void TstEgresosPeriodoContext::cuatroPedidosALaVez()
{
    // Every answer waits until the test releases it.
    FakeService held;
    // Holding all four routes is what makes the check work: if one request waited for another's
    // answer, the count of held requests would stop below 4.
    held.on("GET", kGastos, FakeResponse::json(200, gastosJson(2)).heldBack());
    held.on("GET", planillaDe("202505"),
            FakeResponse::json(200, R"([{"id_periodo": 1, "id_movimiento": 1, "id_trabajador": 4, "aporte_empleador": 9, "nombre_completo": "Ana"}])").heldBack());
    held.on("GET", personalDe("202505"),
            FakeResponse::json(200, R"({"items": [{"concepto_compensacion": "aporte_empleador", "monto_comprometido": 30,
                                                    "id_gasto": 1}, {"concepto_compensacion": "bono", "monto_comprometido": 5}]})")
                .heldBack());
    held.on("GET", kFv621,
            FakeResponse::json(200, R"({"resumen_igv": {"igv_neto_operativo": "1,250.50"}, "resumen_renta": {"pago_cuenta": "-3"}})")
                .heldBack());
    Fuentes f(held.baseUrl());
    EgresosPeriodoCache cache;
    // The task is kept without being awaited, so the load can be observed while it waits. It is
    // only run to its end after the answers are released.
    QCoro::Task<EgresosPeriodoContext> carga = f.cargar(cache, QStringLiteral("202505"));
    // Runs the event loop until four requests are waiting at once, and fails after 5 seconds
    // otherwise.
    QTRY_COMPARE_WITH_TIMEOUT(held.heldCount(), 4, 5000);
    QCOMPARE(held.releaseHeld(), 4);
    const EgresosPeriodoContext c = runTask(std::move(carga));

    // The same period goes out in two spellings: 202505 becomes 2025-05 for the expenses, while FV
    // 621 receives it unchanged. The limit of 1000 is also what the check for cut lists depends
    // on.
    QCOMPARE(held.requestsTo("GET", kGastos).first().query, QStringLiteral("limit=1000&mes=2025-05"));
    QCOMPARE(held.requestsTo("GET", kFv621).first().query, QStringLiteral("periodo=202505"));
    QVERIFY(c.completo());
    QCOMPARE(c.mes, std::optional<QString>(QStringLiteral("2025-05")));
    QCOMPARE(c.gastos.size(), 2);
    // Two items were answered but the bono one is not kept, so its 5 reaches no total.
    QCOMPARE(c.compensaciones.size(), 1);
    QCOMPARE(c.movimientosPlanilla.size(), 1);
    // The comma is a thousands separator here; a negative advance is 0.
    QCOMPARE(c.igvPorPagar, *Decimal::fromString(u"1250.5"));
    QCOMPARE(c.pagoCuentaMes, Decimal());
    // The 30 comes from the aporte_empleador item alone. The payroll line also carries an
    // aporte_empleador of 9, but it is not added on top, as that would give 39.
    QCOMPARE(c.cargasEmpleador, Decimal::fromInteger(30));
    QCOMPARE(c.cargasLaborales, Decimal::fromInteger(30));
    QCOMPARE(c.gruposImpuestos.first().generica, QStringLiteral("IGV por pagar"));
    QVERIFY(!c.gastosPosiblementeCortados);
    QVERIFY(cache.cached(EgresosPeriodoContext::claveCache("202505", std::nullopt, true)));

    // Cached: the next caller sends nothing.
    held.clearRequests();
    // Equality with the first result and an empty request log together show that the value came
    // from the cache. Clearing the log first is needed, or the first load's four requests would
    // still be counted.
    QCOMPARE(runTask(f.cargar(cache, QStringLiteral("202505"))), c);
    QVERIFY(held.requests().isEmpty());
    QVERIFY(!cache.cargando(EgresosPeriodoContext::claveCache("202505", std::nullopt, true)));
}

// The FV 621 flag is part of the cache key, so a month loaded with the summary does not serve a
// caller who asked without it. Both loads ask for the expenses, giving 2, but only the first asks
// for the summary, giving 1.
void TstEgresosPeriodoContext::clavesConYSinFv621()
{
    FakeService fake;
    mesCompleto(fake);
    Fuentes f(fake.baseUrl());
    EgresosPeriodoCache cache;
    runTask(f.cargar(cache, QStringLiteral("202505"), true));
    const EgresosPeriodoContext sinFv = runTask(f.cargar(cache, QStringLiteral("202505"), false));
    QCOMPARE(pedidosA(fake, kFv621), 1);
    QCOMPARE(pedidosA(fake, kGastos), 2);
    // A summary that was not asked for is empty and counts as 0, yet the context is still
    // complete: only a source that was asked and failed makes it incomplete.
    QVERIFY(sinFv.resumenFv621.isEmpty());
    QCOMPARE(sinFv.igvPorPagar, Decimal());
    QVERIFY(sinFv.completo());
    // The keys are spelled out here instead of being built with claveCache, so a change of format
    // shows up. The second part is org without a unit and the unit's id with one, and the last
    // part follows the FV 621 flag.
    QVERIFY(cache.cached(QStringLiteral("202505|org|c:false|r:false|f:true")));
    QVERIFY(cache.cached(QStringLiteral("202505|org|c:false|r:false|f:false")));
    QCOMPARE(EgresosPeriodoContext::claveCache("202505", 3, false), QStringLiteral("202505|3|c:false|r:false|f:false"));
}

// A month with no expenses loads without error but is not cached, so expenses entered later are
// seen by the next caller. Two calls therefore make two expense requests.
void TstEgresosPeriodoContext::sinGastosNoSeGuarda()
{
    FakeService fake;
    mesCompleto(fake);
    // Replaces the two expenses registered just above; swapping the two lines would bring them
    // back.
    fake.on("GET", kGastos, FakeResponse::json(200, "[]"));
    Fuentes f(fake.baseUrl());
    EgresosPeriodoCache cache;
    const EgresosPeriodoContext c = runTask(f.cargar(cache, QStringLiteral("202505")));
    QVERIFY(c.completo() && c.gastos.isEmpty());
    runTask(f.cargar(cache, QStringLiteral("202505")));
    QCOMPARE(pedidosA(fake, kGastos), 2);
    QCOMPARE(cache.size(), 0);
}

void TstEgresosPeriodoContext::fuenteFallida_data()
{
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<FakeResponse>("respuesta");
    QTest::addColumn<QString>("falta");
    // Each row breaks one route and leaves the other three answering. The last column is the name
    // of the source that nombreFuenteEgresosPeriodo must give for the failure.
    QTest::newRow("FV 621 refused") << kFv621 << FakeResponse::json(500, R"({"detail":"x"})") << "resumen FV 621";
    QTest::newRow("payroll unavailable") << planillaDe("202505") << FakeResponse::json(503, "{}") << "planilla";
    // An HTML body on a 404 has to end like the JSON errors, as one failed source, and not as a
    // parsing error that stops the load.
    QTest::newRow("compensation 404 with HTML") << personalDe("202505")
                                                << FakeResponse{404, "<html>no</html>", {{"Content-Type", "text/html"}}}
                                                << "compensaciones del personal";
    QTest::newRow("expenses refused") << kGastos << FakeResponse::json(500, R"({"detail":"x"})") << "gastos";
}

// A failed source is named and its zeros are never cached: the next caller asks again.
void TstEgresosPeriodoContext::fuenteFallida()
{
    QFETCH(QString, ruta);
    QFETCH(FakeResponse, respuesta);
    FakeService fake;
    mesCompleto(fake);
    fake.on("GET", ruta, respuesta);
    Fuentes f(fake.baseUrl());
    EgresosPeriodoCache cache;
    const EgresosPeriodoContext c = runTask(f.cargar(cache, QStringLiteral("202505")));
    // Exactly one failure: the three sources that did answer must not be dragged along by the
    // broken one.
    QCOMPARE(c.fuentesFallidas.size(), 1);
    QTEST(nombreFuenteEgresosPeriodo(c.fuentesFallidas.first()), "falta");
    QVERIFY(!c.completo());
    QCOMPARE(cache.size(), 0);
    runTask(f.cargar(cache, QStringLiteral("202505")));
    // One request per load: the second load asks again because nothing was cached, and neither
    // load retries the failed route by itself.
    QCOMPARE(pedidosA(fake, ruta), 2);
}

// A summary that arrives with status 200 but in the wrong shape, here a list where an object
// belongs, is treated differently from a refused one. The whole load ends in an AppException with
// a message for the user, instead of a context that lists a failed source.
void TstEgresosPeriodoContext::bloqueFiscalIlegible()
{
    FakeService fake;
    mesCompleto(fake);
    fake.on("GET", kFv621, FakeResponse::json(200, R"({"resumen_igv": [1, 2]})"));
    Fuentes f(fake.baseUrl());
    EgresosPeriodoCache cache;
    const auto error = errorAs<AppException>(runTaskError(f.cargar(cache, QStringLiteral("202505"))));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("El resumen FV 621 del periodo no se pudo leer."));
    QCOMPARE(cache.size(), 0);
    // The key must also stop counting as loading after an error, since callers join whatever load
    // is marked as running.
    QVERIFY(!cache.cargando(EgresosPeriodoContext::claveCache("202505", std::nullopt, true)));
}

// The request asks for at most 1000 expenses, so a full page cannot be told from a truncated one.
// 1000 rows set the flag even if there happen to be exactly that many; 999 prove the list ended.
void TstEgresosPeriodoContext::milGastosPosiblementeCortados_data()
{
    QTest::addColumn<int>("filas");
    QTest::addColumn<bool>("cortados");
    QTest::newRow("1000: possibly cut") << 1000 << true;
    QTest::newRow("999: all of them") << 999 << false;
}

void TstEgresosPeriodoContext::milGastosPosiblementeCortados()
{
    QFETCH(int, filas);
    FakeService fake;
    mesCompleto(fake);
    fake.on("GET", kGastos, FakeResponse::json(200, gastosJson(filas)));
    Fuentes f(fake.baseUrl());
    EgresosPeriodoCache cache;
    const EgresosPeriodoContext c = runTask(f.cargar(cache, QStringLiteral("202505")));
    // The flag is only a warning: all the rows received are kept.
    QCOMPARE(c.gastos.size(), filas);
    QTEST(c.gastosPosiblementeCortados, "cortados");
}

// Two screens asking for one month while it loads share one set of requests.
void TstEgresosPeriodoContext::llamadasSolapadasCompartenLaCarga()
{
    FakeService fake;
    mesCompleto(fake);
    // The delayed answer keeps the first load open long enough for the second call to find it
    // running.
    fake.on("GET", kGastos, FakeResponse::json(200, gastosJson(2)).after(50));
    Fuentes f(fake.baseUrl());
    EgresosPeriodoCache cache;
    std::vector<QCoro::Task<EgresosPeriodoContext>> llamadas;
    llamadas.push_back(f.cargar(cache, QStringLiteral("202505")));
    // True as soon as the call returns, before the event loop has run. A load registered any later
    // would let the next call start its own.
    QVERIFY(cache.cargando(EgresosPeriodoContext::claveCache("202505", std::nullopt, true)));
    llamadas.push_back(f.cargar(cache, QStringLiteral("202505")));
    const std::vector<EgresosPeriodoContext> r = runTask(whenAll(std::move(llamadas)));
    QCOMPARE(r[0], r[1]);
    // Four requests are one set, one per source; two separate loads would have sent eight.
    QCOMPARE(fake.requests().size(), 4);
}

// A forced load starts anew while one runs; later callers join the newer one.
void TstEgresosPeriodoContext::cargaForzadaReemplaza()
{
    FakeService fake;
    mesCompleto(fake);
    // The list gives one answer per request. The sizes differ, 1 and 3, so the test can tell the
    // two loads apart, and the delay keeps one of them open while the next calls are made.
    fake.on("GET", kGastos,
            QList<FakeResponse>{FakeResponse::json(200, gastosJson(1)).after(80), FakeResponse::json(200, gastosJson(3))});
    Fuentes f(fake.baseUrl());
    EgresosPeriodoCache cache;
    std::vector<QCoro::Task<EgresosPeriodoContext>> llamadas;
    llamadas.push_back(f.cargar(cache, QStringLiteral("202505")));
    // The first option forces the load and the second leaves the unit unset, so all three calls
    // share the same key.
    llamadas.push_back(f.cargar(cache, QStringLiteral("202505"), true, EgresosPeriodoCargaOpciones{true, std::nullopt}));
    llamadas.push_back(f.cargar(cache, QStringLiteral("202505")));
    const std::vector<EgresosPeriodoContext> r = runTask(whenAll(std::move(llamadas)));
    // Two loads, whichever answer reaches which: the third caller has the forced one's.
    QCOMPARE(pedidosA(fake, kGastos), 2);
    // Only a difference is checked, because the order in which the two requests reach the server
    // is not fixed.
    QVERIFY(r[0].gastos.size() != r[1].gastos.size());
    QCOMPARE(r[2], r[1]);
}

// Invalidating a period drops all its variants, with or without a unit or the summary, and leaves
// other periods alone. The four loads give four entries, two of them for 202505, so dropping that
// period leaves 2.
void TstEgresosPeriodoContext::invalidarUnPeriodo()
{
    FakeService fake;
    mesCompleto(fake);
    mesCompleto(fake, QStringLiteral("202506"));
    // Not a real month: it is there because its key begins with the same characters as 202506.
    // Matching by bare prefix would drop it together with that month.
    mesCompleto(fake, QStringLiteral("2025061"));
    Fuentes f(fake.baseUrl());
    EgresosPeriodoCache cache;
    runTask(f.cargar(cache, QStringLiteral("202505")));
    runTask(f.cargar(cache, QStringLiteral("202505"), false, EgresosPeriodoCargaOpciones{false, 3}));
    runTask(f.cargar(cache, QStringLiteral("202506")));
    runTask(f.cargar(cache, QStringLiteral("2025061")));
    QCOMPARE(cache.size(), 4);
    cache.invalidarCache(QStringLiteral("202505"));
    QCOMPARE(cache.size(), 2);
    cache.invalidarCache(QStringLiteral("202506"));
    QVERIFY(cache.cached(EgresosPeriodoContext::claveCache("2025061", std::nullopt, true)));
    // Without an argument the whole cache is emptied.
    cache.invalidarCache();
    QCOMPARE(cache.size(), 0);
}

// With a unit: only its services' labour items, no company taxes, every payroll line.
void TstEgresosPeriodoContext::porEjecutora()
{
    FakeService fake;
    mesCompleto(fake);
    fake.on("GET", personalDe("202505"),
            FakeResponse::json(200, R"({"items": [
                {"concepto_compensacion": "aporte_empleador", "monto_comprometido": 30, "id_servicio": 11},
                {"concepto_compensacion": "aporte_empleador", "monto_comprometido": 40},
                {"concepto_compensacion": "neto_trabajador", "monto_comprometido": 50, "id_servicio": 12}]})"));
    // Both services belong to unit 3, but the second falls on the last day of April. That makes
    // the month, not the unit, the reason its 50 is left out below.
    Servicio suyo;
    suyo.idServicio = 11;
    suyo.idEjecutora = 3;
    suyo.fechaServicio = QDate(2025, 5, 10);
    Servicio otroMes = suyo;
    otroMes.idServicio = 12;
    otroMes.fechaServicio = QDate(2025, 4, 30);
    Fuentes f(fake.baseUrl());
    EgresosPeriodoCache cache;
    const EgresosPeriodoContext c = runTask(
        f.cargar(cache, QStringLiteral("202505"), true, EgresosPeriodoCargaOpciones{false, 3}, {suyo, otroMes}));
    QCOMPARE(fake.requestsTo("GET", kGastos).first().query, QStringLiteral("limit=1000&id_ejecutora=3&mes=2025-05"));
    // Of the three items only the 30 of service 11 is left: the 40 names no service, so it cannot
    // be tied to the unit, and the 50 belongs to the April service.
    QCOMPARE(c.compensaciones.size(), 1);
    QCOMPARE(c.cargasEmpleador, Decimal::fromInteger(30));
    QCOMPARE(c.cargasLaborales, Decimal::fromInteger(30));
    // The summary was requested with the flag on, yet a unit's context shows no tax groups and
    // zero amounts.
    QVERIFY(c.gruposImpuestos.isEmpty());
    QCOMPARE(c.igvPorPagar, Decimal());
    QCOMPARE(c.rentaMes, Decimal());
    QCOMPARE(c.movimientosPlanilla.size(), 1);
    QCOMPARE(c.idEjecutora, std::optional<qint64>(3));

    // Without a unit, the item without a service stays and payroll stands in only when nothing else counts.
    const EgresosPeriodoContext org = runTask(f.cargar(cache, QStringLiteral("202505"), false, {}, {suyo, otroMes}));
    QCOMPARE(org.compensaciones.size(), 3);
    // 30 + 40 = 70. The 50 is kept in the list but is a neto_trabajador item, not an employer
    // charge.
    QCOMPARE(org.cargasEmpleador, Decimal::fromInteger(70));
}

// The cache is the login's: a logout ends a load in flight cleanly and the next login starts empty.
void TstEgresosPeriodoContext::trasElCierreDeSesion()
{
    FakeService fake;
    mesCompleto(fake);
    // Registers the same set of factories for either login. The cache is one of them, so it
    // belongs to the ModulesProviders object and goes away with it.
    auto proveer = [&](ModulesProviders &p) {
        p.provide<PlanillasApi>([](ModulesProviders &m) { return std::make_unique<PlanillasApi>(m.baseUrl(), token(), org()); });
        p.provide<PlanillasRepository>([](ModulesProviders &m) { return std::make_unique<PlanillasRepository>(m.get<PlanillasApi>()); });
        p.provide<PersonalApi>([](ModulesProviders &m) { return std::make_unique<PersonalApi>(m.baseUrl(), token(), org()); });
        p.provide<PersonalRepository>([](ModulesProviders &m) { return std::make_unique<PersonalRepository>(m.get<PersonalApi>()); });
        p.provide<PagosRepository>([](ModulesProviders &m) {
            return std::make_unique<PagosRepository>(std::make_unique<PagosApi>(m.baseUrl(), token(), org()));
        });
        p.provide<ContabilidadRepository>([](ModulesProviders &m) {
            return std::make_unique<ContabilidadRepository>(std::make_unique<ContabilidadApi>(m.baseUrl(), token(), org()));
        });
        p.provide<EgresosPeriodoCache>([](ModulesProviders &) { return std::make_unique<EgresosPeriodoCache>(); });
    };
    auto cargar = [](ModulesProviders &p, const QString &periodo) {
        return EgresosPeriodoContext::cargar(p.get<EgresosPeriodoCache>(), p.get<ContabilidadRepository>(), {}, true,
                                             p.get<PagosRepository>(), periodo, p.get<PersonalRepository>(),
                                             p.get<PlanillasRepository>(), {});
    };

    // Held by pointer so the test can destroy the whole login while a load is still running.
    auto login = std::make_unique<ModulesProviders>(fake.baseUrl());
    proveer(*login);
    runTask(cargar(*login, QStringLiteral("202505")));
    QCOMPARE(login->get<EgresosPeriodoCache>().size(), 1);

    // Holding the expenses alone is enough to keep the next load from finishing.
    fake.on("GET", kGastos, FakeResponse::json(200, gastosJson(2)).heldBack());
    QCoro::Task<EgresosPeriodoContext> enCurso = cargar(*login, QStringLiteral("202506"));
    // Waits until the request has really reached the server; without this the logout might come
    // before there was anything in flight.
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, 5000);
    // Destroys the cache, repositories and clients that the pending load was given. The load must
    // then end with CancelledException instead of staying suspended.
    login.reset();
    QVERIFY(errorAs<CancelledException>(runTaskError(std::move(enCurso))));
    fake.releaseHeld();

    ModulesProviders siguiente(fake.baseUrl());
    proveer(siguiente);
    // The earlier login had one entry cached for 202505, and nothing of it may show here even
    // though the server is the same.
    QCOMPARE(siguiente.get<EgresosPeriodoCache>().size(), 0);
    QVERIFY(!siguiente.get<EgresosPeriodoCache>().cargando(EgresosPeriodoContext::claveCache("202506", std::nullopt, true)));
}

KORVAN_TEST_MAIN(TstEgresosPeriodoContext)

} // namespace tst_egresos_periodo_context

#include "tst_egresos_periodo_context.moc"
