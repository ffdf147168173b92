/*
 * Builds a month's profitability snapshots against a fake HTTP service and checks the figures, the
 * requests sent and what stays cached. Most cases follow one path: mesCompleto registers answers,
 * Login points its clients at the fake's base URL, loader() wires a loader to them, and runTask
 * drives the coroutine to its result. The caches belong to Login, so separate loaders from one
 * Login share finished months and loads still running. Registering a path again replaces its
 * answer, which lets a case start from a complete month and override one source. The remaining
 * cases call the key, cache, note and labour functions directly, with no service.
 */
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/economicos/repositories/economicos_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "features/modules/personal/repositories/personal_repository.h"
#include "features/modules/planillas/repositories/planillas_repository.h"
#include "features/modules/resultados/domain/egresos_periodo_context.h"
#include "features/modules/resultados/domain/rentabilidad_atribucion_servicio.h"
#include "features/modules/resultados/domain/rentabilidad_periodo_loader.h"
#include "features/modules/resultados/repositories/resultados_repository.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

namespace tst_rentabilidad_periodo_loader {

using namespace test_support;

namespace {

// Paths without their query string, used both to register answers and to count requests. The
// summary carries its month in the query, so one registered answer serves May and June alike.
const QString kGastos = QStringLiteral("/api/auth/pagos/gastos");
const QString kFv621 = QStringLiteral("/api/auth/contabilidad/fv621/resumen");
const QString kRenta = QStringLiteral("/api/auth/contabilidad/renta-ejercicio");
const QString kResumen = QStringLiteral("/api/auth/resultados/ejecutoras/resumen");
const QString kEmpresa = QStringLiteral("/api/auth/empresa/datos");
const QString kEconomicos = QStringLiteral("/api/auth/economicos/");
const QString kEventuales = QStringLiteral("/api/auth/servicios/gastos-eventuales");
const QString kAdmin = QStringLiteral("/api/auth/servicios/gastos-recurrentes-admin");

// The period is part of this path, so an answer registered for 202505 does not serve 202506. A
// case that loads another month through this source has to register it separately.
QString planillaDe(const QString &periodo)
{
    return QStringLiteral("/api/auth/planillas/periodos/%1/movimiento").arg(periodo);
}

QString personalDe(const QString &periodo)
{
    return QStringLiteral("/api/auth/personal/compensacion/periodo/%1").arg(periodo);
}

// The coroutine lambda captures nothing. A captured value would live in the closure, not in the
// coroutine frame, and could be gone by the time a suspended call resumes.
TokenProvider token()
{
    return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); };
}

OrgIdProvider org()
{
    return [] { return QStringLiteral("1"); };
}

// A login's clients and caches, as the screens hand them to the loader.
struct Login
{
    // Every client gets the same base URL, token and organisation "1". Members are built in
    // declaration order whatever the order written here, so each Api passed to a repository must
    // be declared above that repository.
    explicit Login(const QString &base)
        : serviciosRepo(std::make_unique<ServiciosApi>(base, token(), org())),
          contabilidad(std::make_unique<ContabilidadApi>(base, token(), org())),
          empresa(std::make_unique<EmpresaApi>(base, token(), org())), planillasApi(base, token(), org()),
          planillas(planillasApi), pagos(std::make_unique<PagosApi>(base, token(), org())),
          personalApi(base, token(), org()), personal(personalApi),
          resultados(std::make_unique<ResultadosApi>(base, token(), org())), eventuales(base, token(), org()),
          economicos(std::make_unique<EconomicosApi>(base, token(), org()))
    {
    }

    // Returns a new loader at each call, while egresos and cache persist in this Login. Tests
    // often call cargar on the temporary and keep just the task, so a running load must not depend
    // on the loader object that started it.
    RentabilidadPeriodoLoader loader()
    {
        return RentabilidadPeriodoLoader({serviciosRepo, contabilidad, empresa, planillas, pagos, personal, resultados,
                                          nullptr, eventuales, economicos, egresos, cache});
    }

    ServiciosRepository serviciosRepo;
    ContabilidadRepository contabilidad;
    EmpresaRepository empresa;
    // Must stay above planillas, which receives it in the constructor; personalApi and personal
    // are tied in the same way.
    PlanillasApi planillasApi;
    PlanillasRepository planillas;
    PagosRepository pagos;
    PersonalApi personalApi;
    PersonalRepository personal;
    ResultadosRepository resultados;
    GastosEventualesApi eventuales;
    EconomicosRepository economicos;
    EgresosPeriodoCache egresos;
    // Holds finished snapshots by period and scope, running loads by request key, and the company
    // data. Tests read it directly to tell a cached answer from a repeated request.
    RentabilidadPeriodoCache cache;
};

// The default unit 3 matches the id_ejecutora in the summary and expense answers, so the services
// and the fake's figures belong to the same unit.
Servicio servicio(qint64 id, QDate fecha, int flete, std::optional<qint64> ejecutora = 3)
{
    Servicio s;
    s.idServicio = id;
    s.fechaServicio = fecha;
    s.totalFactura = Decimal::fromInteger(flete);
    s.idEjecutora = ejecutora;
    return s;
}

// Just flete_total varies; 0 makes a month without sales. The 120 of administration prorated to
// unit 3 falls entirely on service 11, so the unit's total and the per-service share can be
// checked against the same number.
QByteArray resumenCon(int flete)
{
    return QStringLiteral(R"({"pool_administrativo": 300, "ejecutoras": [{"id_ejecutora": 3, "participacion_flete": 0.5,
        "flete_total": %1, "costo_operativo": 400, "administrativo_prorrateado": 120,
        "servicios": [{"id_servicio": 11, "administrativo_prorrateado": 120, "renta_pago_cuenta": 4}]}]})")
        .arg(flete)
        .toUtf8();
}

// Every source of a month answers: two expenses, one of them a tax.
void mesCompleto(FakeService &fake, const QString &periodo = QStringLiteral("202505"), int flete = 1180)
{
    // The single-month expense source answers with a bare array, unlike the listings, which wrap
    // their rows in "items". The two listings and the annual income tax path are not registered
    // here; cases that reach them add their own answers.
    fake.on("GET", kGastos,
            FakeResponse::json(200, R"([{"id_gasto": 1, "monto_total": 50, "tipo_gasto": "eventual", "id_ejecutora": 3},
                                        {"id_gasto": 2, "monto_total": 70, "tipo_gasto": "eventual", "id_ejecutora": 3,
                                         "economico_generica": "Impuestos"}])"));
    fake.on("GET", planillaDe(periodo), FakeResponse::json(200, "[]"));
    // This one item is the whole labour cost of the month: 80 for service 11.
    fake.on("GET", personalDe(periodo),
            FakeResponse::json(200, R"({"items": [{"concepto_compensacion": "pago_chofer", "monto_comprometido": 80,
                                                    "id_servicio": 11}]})"));
    // Debit 180 less credit 60 gives the 120 payable that unMesCompleto expects.
    fake.on("GET", kFv621, FakeResponse::json(200, R"({"resumen_igv": {"igv_debito": 180, "igv_credito": 60}})"));
    fake.on("GET", kResumen, FakeResponse::json(200, resumenCon(flete)));
    fake.on("GET", kEmpresa, FakeResponse::json(200, R"({"regimen_tributario": "MYPE"})"));
    // Listing rows carry an id_economico and no category name; entry 5 is what turns such a row
    // into "Peajes".
    fake.on("GET", kEconomicos, FakeResponse::json(200, R"({"items": [{"id_economico": 5, "generica": "Peajes",
                                                                     "especifica": "Vía"}]})"));
}

// Counts the GETs to a path whatever their query, since the last clearRequests. The cast to int
// lets QCOMPARE, which wants equal types, take it beside a plain literal.
int pedidos(const FakeService &fake, const QString &path)
{
    return int(fake.requestsTo("GET", path).size());
}

// One service in May and one in June: a load of May must count a single trip, and a load without a
// month must give two periods.
QList<Servicio> servicios()
{
    return {servicio(11, QDate(2025, 5, 4), 1180), servicio(12, QDate(2025, 6, 2), 590)};
}

// Makes one listing page of n rows with ids from desde to desde + n - 1. With conId false the rows
// have no id, so the loader cannot recognise a page it has already read. monto goes into the JSON
// unquoted, so a text amount would need its own quotes. The "administrativo" scope lets the same
// rows serve both listings.
QByteArray filasJson(int n, int desde, bool conId, const char *monto = "10")
{
    QByteArray out = R"({"items": [)";
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ',';
        out += '{';
        if (conId)
            out += R"("id_gasto": )" + QByteArray::number(desde + i) + ',';
        out += R"("monto": )" + QByteArray(monto) + R"(, "id_ejecutora": 3, "id_economico": 5,
                  "economico_ambito": "administrativo"})";
    }
    return out + "]}";
}

} // namespace

// Qt Test runs each private slot and pairs a slot with its _data twin by name, once per row. The
// class has no fields and every slot builds its own objects, so the slots do not depend on their
// order. Q_OBJECT in a .cpp needs the .moc include at the end of the file.
class TstRentabilidadPeriodoLoader : public QObject
{
    Q_OBJECT
private slots:
    void claves_data();
    void claves();
    void unMesCompleto();
    void llamadasSolapadasUnaVez();
    void cacheSegunAlcance_data();
    void cacheSegunAlcance();
    void fuenteFallidaNoSeGuarda_data();
    void fuenteFallidaNoSeGuarda();
    void todosLosMesesSoloEnCurso();
    void treintaYUnaPaginas();
    void listadoSinFin();
    void cargarMesesEnOrden();
    void invalidarTodosLosAlcances();
    void enriquecer();
    void notaFaltantes();
    void laborPorServicio();
    void trasElCierreDeSesion();
};

// An empty periodo stands for a month filter that does not parse; its request key then says
// "multi". The key's first part keeps the filter exactly as typed, so " 2026-5 " and "2026-05"
// share the period 202605 but not the request key.
void TstRentabilidadPeriodoLoader::claves_data()
{
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QString>("periodo");
    QTest::addColumn<QString>("solicitud");
    QTest::newRow("mes") << "2026-05" << "202605" << "2026-05|202605|ej:3,7,12";
    QTest::newRow("un dígito") << " 2026-5 " << "202605" << " 2026-5 |202605|ej:3,7,12";
    QTest::newRow("mes 13") << "2026-13" << "" << "2026-13|multi|ej:3,7,12";
    QTest::newRow("vacío") << "" << "" << "|multi|ej:3,7,12";
    QTest::newRow("sin guion") << "202605" << "" << "202605|multi|ej:3,7,12";
}

// value_or turns a missing period into the empty string used in the table. The units 12, 3, 7 must
// come out as 3,7,12, which is numeric order; sorting them as text would put 12 first.
void TstRentabilidadPeriodoLoader::claves()
{
    QFETCH(QString, mes);
    QFETCH(QString, periodo);
    QFETCH(QString, solicitud);
    QCOMPARE(periodoYyyymmDesdeMesFiltro(mes).value_or(QString()), periodo);
    // Units in any order give one scope.
    QCOMPARE(RentabilidadPeriodoLoader::claveSolicitud(mes, QSet<qint64>{12, 3, 7}), solicitud);
    // No set means the whole organisation, while an empty set is a scope with no units. They need
    // different keys, or one would be served the other's figures.
    QCOMPARE(RentabilidadPeriodoLoader::claveAlcance(std::nullopt), QStringLiteral("org"));
    QCOMPARE(RentabilidadPeriodoLoader::claveAlcance(QSet<qint64>{}), QStringLiteral("ej:"));
}

// The month's figures from its sources: taxes kept out of the rows, the
// prorated row added, the summary's sales and per-service shares.
void TstRentabilidadPeriodoLoader::unMesCompleto()
{
    FakeService fake;
    mesCompleto(fake);
    Login l(fake.baseUrl());
    // The second argument is the force flag; false allows a cached month to be used. The services
    // include one from June, yet the result must hold May alone because the month is given.
    const SnapshotsPorPeriodo r =
        runTask(l.loader().cargar(std::nullopt, false, QStringLiteral("2025-05"), servicios(), servicios()));
    QCOMPARE(r.keys(), QStringList{QStringLiteral("202505")});
    const RentabilidadPeriodoSnapshot s = r.value(QStringLiteral("202505"));
    QVERIFY2(s.completo(), qPrintable(s.fuentesFaltantes.join(',')));
    QCOMPARE(s.viajesEnMes, 1);
    QCOMPARE(s.ventasPeriodo, Decimal::fromInteger(1180));
    QCOMPARE(s.costoOperativoPeriodo, Decimal::fromInteger(400));
    QCOMPARE(s.egresosEventuales.size(), 2); // expense 1 and the prorated row; expense 2 is a tax
    QCOMPARE(s.egresosEventuales.first().value("id_gasto").toInt(), 1);
    QCOMPARE(s.egresosEventuales.last().value("economico_generica").toString(), QStringLiteral("Administración prorrateada"));
    // Expense 1 gives the 50 operating and the prorated row the 120 administrative. The tax of 70
    // must appear in neither total.
    QCOMPARE(s.eventualesOperativos, Decimal::fromInteger(50));
    QCOMPARE(s.eventualesAdministrativos, Decimal::fromInteger(120));
    QCOMPARE(s.adminProrrateadoPorServicio.value(11), Decimal::fromInteger(120));
    QCOMPARE(s.laborPorServicio.value(11), Decimal::fromInteger(80));
    // The sales tax due is 180 - 60 = 120, and service 11, May's single trip, carries all of it.
    QCOMPARE(s.igvPorPagar, Decimal::fromInteger(120));
    QCOMPARE(s.igvPorPagarPorServicio.value(11), Decimal::fromInteger(120));
    QCOMPARE(s.regimenTributario, std::optional<QString>(QStringLiteral("MYPE")));
    // QCOMPARE compares doubles with a relative tolerance, so the rate need not be bit-equal to
    // 0.01.
    QCOMPARE(s.tasaRenta, 0.01);
    // A load for the whole organisation sends the period and nothing else; a unit scope adds the
    // units to the query.
    QCOMPARE(fake.requestsTo("GET", kResumen).first().query, QStringLiteral("periodo=202505"));
    // A single month asks neither listing.
    QCOMPARE(pedidos(fake, kEventuales) + pedidos(fake, kAdmin), 0);
    QVERIFY(l.cache.cached(QStringLiteral("202505|org")));
}

void TstRentabilidadPeriodoLoader::llamadasSolapadasUnaVez()
{
    FakeService fake;
    mesCompleto(fake);
    // Holding back the summary keeps the first load suspended, so the second call is sure to
    // arrive while it runs.
    fake.on("GET", kResumen, FakeResponse::json(200, resumenCon(1180)).heldBack());
    Login l(fake.baseUrl());
    RentabilidadPeriodoLoader a = l.loader();
    QCoro::Task<SnapshotsPorPeriodo> primera = a.cargar(std::nullopt, false, "2025-05", servicios(), servicios());
    // This call goes through a different loader of the same Login, which shows that sharing
    // happens in the cache and not inside one loader object. That temporary loader is gone once
    // the statement ends.
    QCoro::Task<SnapshotsPorPeriodo> segunda =
        l.loader().cargar(std::nullopt, false, "2025-05", servicios(), servicios());
    // The macro runs the event loop until the condition holds, which lets both tasks move forward.
    // One held request for two calls means the second joined the first; the counts below confirm
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, 5000);
    // Running loads are keyed by typed month, period and scope, whereas finished months use period
    // and scope, as in "202505|org".
    QVERIFY(l.cache.cargando(QStringLiteral("2025-05|202505|org")));
    fake.releaseHeld();
    const SnapshotsPorPeriodo r1 = runTask(std::move(primera));
    QCOMPARE(runTask(std::move(segunda)), r1);
    QCOMPARE(pedidos(fake, kResumen), 1);
    QCOMPARE(pedidos(fake, kGastos), 1);
    QCOMPARE(pedidos(fake, kEmpresa), 1);
    // The running entry has to go when the load ends, or later callers would join a finished load.
    QVERIFY(!l.cache.cargando(QStringLiteral("2025-05|202505|org")));

    // Cached, even for other services; a forced load asks everything again, the company data too.
    fake.clearRequests();
    QCOMPARE(runTask(l.loader().cargar(std::nullopt, false, "2025-05", {}, {})), r1);
    QVERIFY(fake.requests().isEmpty());
    // Replaces the held answer; with it still registered the forced load would wait for a release
    // that does not come.
    fake.on("GET", kResumen, FakeResponse::json(200, resumenCon(1180)));
    runTask(l.loader().cargar(std::nullopt, true, "2025-05", servicios(), servicios()));
    QCOMPARE(pedidos(fake, kResumen), 1);
    QCOMPARE(pedidos(fake, kGastos), 1);
    QCOMPARE(pedidos(fake, kEmpresa), 1);
}

// An organisation's month without sales is kept, but a unit scope without sales is not. A month
// without expenses is not kept even when it has sales.
void TstRentabilidadPeriodoLoader::cacheSegunAlcance_data()
{
    QTest::addColumn<bool>("conUnidades");
    QTest::addColumn<int>("flete");
    QTest::addColumn<bool>("sinGastos");
    QTest::addColumn<bool>("guardado");
    QTest::newRow("org") << false << 1180 << false << true;
    QTest::newRow("org sin ventas") << false << 0 << false << true;
    QTest::newRow("unidades con ventas") << true << 1180 << false << true;
    QTest::newRow("unidades sin ventas") << true << 0 << false << false;
    QTest::newRow("mes sin gastos") << false << 1180 << true << false;
}

// Loads the same month twice and counts the summary requests: one means the second load came from
// the cache, two means it was built again.
void TstRentabilidadPeriodoLoader::cacheSegunAlcance()
{
    QFETCH(bool, conUnidades);
    QFETCH(int, flete);
    QFETCH(bool, sinGastos);
    QFETCH(bool, guardado);
    FakeService fake;
    mesCompleto(fake, QStringLiteral("202505"), flete);
    if (sinGastos)
        fake.on("GET", kGastos, FakeResponse::json(200, "[]"));
    Login l(fake.baseUrl());
    const std::optional<QSet<qint64>> unidades =
        conUnidades ? std::optional<QSet<qint64>>(QSet<qint64>{7, 3}) : std::nullopt;
    const auto cargar = [&] {
        return runTask(l.loader().cargar(std::nullopt, false, "2025-05", servicios(), servicios(), unidades));
    };
    const SnapshotsPorPeriodo r = cargar();
    // The flag depends on the expenses alone. For units without sales it is true and the snapshot
    // still is not stored, so that rule is applied separately when saving.
    QCOMPARE(r.value("202505").esCacheable, !sinGastos);
    cargar();
    QCOMPARE(pedidos(fake, kResumen), guardado ? 1 : 2);
    QCOMPARE(bool(l.cache.cached(RentabilidadPeriodoLoader::claveCache("202505", unidades))), guardado);
    // The scope must also reach the service; if it lived in the cache key alone, the
    // organisation's figures would be stored under the units' key.
    if (conUnidades)
        QCOMPARE(fake.requestsTo("GET", kResumen).first().query.count(QStringLiteral("ejecutoras")) > 0, true);
}

// nombre is the wording the user reads in the missing-data note, so renaming a source in the
// loader breaks its row here.
void TstRentabilidadPeriodoLoader::fuenteFallidaNoSeGuarda_data()
{
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("nombre");
    QTest::newRow("resumen") << kResumen << "resumen por ejecutora";
    QTest::newRow("gastos") << kGastos << "gastos";
    QTest::newRow("fv621") << kFv621 << "resumen FV 621";
    QTest::newRow("empresa") << kEmpresa << "datos de la empresa";
    QTest::newRow("catálogo") << kEconomicos << "catálogo de económicos";
}

// A source that fails leaves its zeros named, and the month is asked again.
void TstRentabilidadPeriodoLoader::fuenteFallidaNoSeGuarda()
{
    QFETCH(QString, ruta);
    QFETCH(QString, nombre);
    FakeService fake;
    mesCompleto(fake);
    // Overrides one source of the complete month. The failure must not reach the caller as an
    // exception, and the other sources must not be named as missing.
    fake.on("GET", ruta, FakeResponse::json(500, R"({"detail": "caído"})"));
    Login l(fake.baseUrl());
    const RentabilidadPeriodoSnapshot s =
        runTask(l.loader().cargar(std::nullopt, false, "2025-05", servicios(), servicios())).value("202505");
    QCOMPARE(s.fuentesFaltantes, QStringList{nombre});
    QVERIFY(notaDatosFaltantes(s).contains(nombre));
    QCOMPARE(l.cache.claves(), QStringList());
    // The company data is kept only after a success.
    QCOMPARE(l.cache.empresaDatos().has_value(), ruta != kEmpresa);
    // The source now answers with an empty but valid body, an array for expenses and an object for
    // the rest. The second load must send a second summary request, whichever source had failed.
    fake.on("GET", ruta, FakeResponse::json(200, ruta == kGastos ? "[]" : "{}"));
    runTask(l.loader().cargar(std::nullopt, false, "2025-05", servicios(), servicios()));
    QCOMPARE(pedidos(fake, kResumen), 2);
}

// Without a month every month of the services is built from the listings;
// such a load is shared while it runs and never cached.
void TstRentabilidadPeriodoLoader::todosLosMesesSoloEnCurso()
{
    FakeService fake;
    mesCompleto(fake);
    // Covers three ways an amount can arrive: text with a thousands comma, zero and unreadable
    // text. The id_economico is text as well and must still match the catalogue's numeric 5.
    fake.on("GET", kEventuales,
            FakeResponse::json(200, R"({"items": [{"id_gasto": 1, "monto": "1,234.5", "id_ejecutora": 3, "id_economico": "5"},
                                                  {"id_gasto": 2, "monto": 0, "id_ejecutora": 3},
                                                  {"id_gasto": 3, "monto": "x", "id_ejecutora": 3}]})")
                .heldBack());
    // Row 9 names no scope and is kept as administrative; row 10 says "Operativo" and is dropped.
    fake.on("GET", kAdmin,
            FakeResponse::json(200, R"({"items": [{"id_gasto": 9, "monto": 40, "id_ejecutora": 3},
                                                  {"id_gasto": 10, "monto": 40, "id_ejecutora": 3,
                                                   "economico_ambito": "Operativo"}]})"));
    Login l(fake.baseUrl());
    // Month 13 does not parse, so the load takes the path for all months, just as an empty filter
    // does.
    QCoro::Task<SnapshotsPorPeriodo> a = l.loader().cargar(std::nullopt, false, "2026-13", servicios(), servicios());
    QCoro::Task<SnapshotsPorPeriodo> b = l.loader().cargar(std::nullopt, false, "2026-13", servicios(), servicios());
    // Two held requests are one for May and one for June, not four for the two callers. Both being
    // out together also shows that this path does not wait for one month before asking for the
    // next.
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 2, 5000);
    fake.releaseHeld();
    const SnapshotsPorPeriodo r = runTask(std::move(a));
    QCOMPARE(runTask(std::move(b)), r);
    QCOMPARE(r.keys(), (QStringList{"202505", "202506"}));
    QCOMPARE(pedidos(fake, kEventuales), 2);
    // The listings replace the single-month expense source on this path; reading both would count
    // expense 1 twice.
    QCOMPARE(pedidos(fake, kGastos), 0);
    const RentabilidadPeriodoSnapshot mayo = r.value("202505");
    QVERIFY(mayo.completo());
    // The range covers the calendar month, from its first day to its last, not the dates of its
    // services.
    QCOMPARE(fake.requestsTo("GET", kEventuales).first().query.contains("fecha_desde=2025-05-01"), true);
    QCOMPARE(fake.requestsTo("GET", kEventuales).first().query.contains("fecha_hasta=2025-05-31"), true);
    // "1,234.5" reads with its comma removed; 0 and what does not read are skipped; the operating recurring one is excluded.
    QCOMPARE(mayo.egresosEventuales.size(), 3);
    // The three rows are expense 1, recurring expense 9 and the prorated administration row, in
    // that order.
    QCOMPARE(mayo.egresosEventuales[0].value("monto").toDouble(), 1234.5);
    QCOMPARE(mayo.egresosEventuales[0].value("economico_generica").toString(), QStringLiteral("Peajes"));
    QCOMPARE(mayo.egresosEventuales[1].value("id_gasto").toInt(), 9);
    // Row 9 has no id_economico to look up, so it takes the fallback label.
    QCOMPARE(mayo.egresosEventuales[1].value("economico_generica").toString(), QStringLiteral("Sin genérica"));
    // Labour per service stays empty on this path, although the fake has 80 for service 11 in May,
    // and the month still counts as complete.
    QCOMPARE(mayo.laborPorServicio, (QMap<qint64, Decimal>()));

    fake.releaseHeld();
    fake.clearRequests();
    QCoro::Task<SnapshotsPorPeriodo> c = l.loader().cargar(std::nullopt, false, "", servicios(), servicios());
    // The held answer is still registered, so two requests waiting again prove that the earlier
    // result was not reused.
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 2, 5000);
    fake.releaseHeld();
    runTask(std::move(c));
    QCOMPARE(pedidos(fake, kResumen), 2);
    QCOMPARE(l.cache.claves(), QStringList());
}

// A long listing must be read to its end: 31 full pages of 100 and a last one of 7 give 3107 rows
// in 32 requests, and the prorated row makes 3108. A page ceiling under 32 would break this case.
void TstRentabilidadPeriodoLoader::treintaYUnaPaginas()
{
    FakeService fake;
    mesCompleto(fake);
    QList<FakeResponse> paginas;
    // The ids run on from page to page, 1 to 100, then 101 to 200. Repeated ids would look like a
    // page already read and end the listing early.
    for (int p = 0; p < 31; ++p)
        paginas.append(FakeResponse::json(200, filasJson(100, p * 100 + 1, true)));
    paginas.append(FakeResponse::json(200, filasJson(7, 5001, true)));
    fake.onPages("GET", kEventuales, paginas);
    fake.on("GET", kAdmin, FakeResponse::json(200, R"({"items": []})"));
    Login l(fake.baseUrl());
    // The first list of services decides which months are built. With June in it, the listing
    // would be asked for that month too and the count of 32 would not hold.
    const RentabilidadPeriodoSnapshot s =
        runTask(l.loader().cargar(std::nullopt, false, "", {servicios().first()}, servicios())).value("202505");
    QVERIFY2(s.completo(), qPrintable(s.fuentesFaltantes.join(',')));
    QCOMPARE(pedidos(fake, kEventuales), 32);
    QCOMPARE(s.egresosEventuales.size(), 3107 + 1);
}

// A listing that answers every page full is stopped by the paging rules: a
// page of rows already read ends it; rows without ids reach the ceiling and
// the listing is named missing, never cut without a word.
void TstRentabilidadPeriodoLoader::listadoSinFin()
{
    FakeService fake;
    mesCompleto(fake);
    // Each page repeats ids 1 to 100, so the second request is the one that detects the
    // repetition, and its rows must not be added again.
    fake.on("GET", kEventuales, FakeResponse::json(200, filasJson(100, 1, true)));
    fake.on("GET", kAdmin, FakeResponse::json(200, filasJson(100, 1, false)));
    Login l(fake.baseUrl());
    const RentabilidadPeriodoSnapshot s =
        runTask(l.loader().cargar(std::nullopt, false, "", {servicios().first()}, servicios())).value("202505");
    QCOMPARE(pedidos(fake, kEventuales), 2);
    QCOMPARE(pedidos(fake, kAdmin), RentabilidadPeriodoLoader::kPaginasListado);
    QCOMPARE(s.fuentesFaltantes, QStringList{QStringLiteral("gastos administrativos")});
    // The 100 eventual rows and the prorated one. The administrative rows read before the ceiling
    // are left out entirely, so no partial sum of them enters the figures.
    QCOMPARE(s.egresosEventuales.size(), 100 + 1);
}

void TstRentabilidadPeriodoLoader::cargarMesesEnOrden()
{
    FakeService fake;
    mesCompleto(fake);
    fake.on("GET", planillaDe("202506"), FakeResponse::json(200, "[]"));
    fake.on("GET", personalDe("202506"), FakeResponse::json(200, R"({"items": []})"));
    Login l(fake.baseUrl());
    // Blank months are dropped before anything is asked, so a list of nothing but blanks gives an
    // empty result and no requests.
    QVERIFY(runTask(l.loader().cargarMeses(std::nullopt, std::nullopt, false, {" ", ""}, servicios(), servicios()))
                .isEmpty());
    QVERIFY(fake.requests().isEmpty());
    // The months arrive out of order and one has a leading space. They must be trimmed and loaded
    // in ascending order, which the first summary query, for 202505, confirms.
    const SnapshotsPorPeriodo r = runTask(
        l.loader().cargarMeses(std::nullopt, std::nullopt, false, {"2025-06", " 2025-05"}, servicios(), servicios()));
    QCOMPARE(r.keys(), (QStringList{"202505", "202506"}));
    // One catalogue read for both months, the months one after another.
    QCOMPARE(pedidos(fake, kEconomicos), 1);
    const QList<FakeRequest> resumenes = fake.requestsTo("GET", kResumen);
    QCOMPARE(resumenes.size(), 2);
    QCOMPARE(resumenes[0].query, QStringLiteral("periodo=202505"));
}

void TstRentabilidadPeriodoLoader::invalidarTodosLosAlcances()
{
    RentabilidadPeriodoCache cache;
    // The keys to drop are the bare period and the period followed by "|". "2025051|org" guards
    // against matching on the prefix "202505" alone, which would remove it as well.
    for (const char *k : {"202505", "202505|org", "202505|ej:3,7", "202506|org", "2025051|org"})
        cache.guardar(QString::fromLatin1(k), RentabilidadPeriodoSnapshot::vacio("202505"));
    cache.invalidarCache(QStringLiteral("202505"));
    QStringList quedan = cache.claves();
    // Sorted so that the comparison does not depend on the order in which the cache lists its
    // keys.
    quedan.sort();
    QCOMPARE(quedan, (QStringList{"2025051|org", "202506|org"}));
}

void TstRentabilidadPeriodoLoader::enriquecer()
{
    FakeService fake;
    fake.on("GET", kRenta,
            FakeResponse::json(200, R"({"impuesto_anual_ytd": "-5", "adelanto_mes": "1,200", "saldo_regularizar": 9,
                                        "adelantos_acumulados_ytd": 30, "meses": []})"));
    Login l(fake.baseUrl());
    RentabilidadPeriodoLoader loader = l.loader();

    // "multi" names no single month to ask for, so the snapshot comes back unchanged and without a
    // request.
    RentabilidadPeriodoSnapshot multi = RentabilidadPeriodoSnapshot::vacio("multi");
    QCOMPARE(runTask(loader.enriquecerConRentaEjercicio(multi)), multi);
    RentabilidadPeriodoSnapshot conRenta = RentabilidadPeriodoSnapshot::vacio("202505");
    // Any content in rentaEjercicio, even an empty list of months, marks the snapshot as already
    // enriched and prevents another request.
    conRenta.rentaEjercicio = QJsonObject{{"meses", QJsonArray()}};
    QCOMPARE(runTask(loader.enriquecerConRentaEjercicio(conRenta)), conRenta);
    QVERIFY(fake.requests().isEmpty());

    // Nothing cached: the organisation's key takes it.
    RentabilidadPeriodoSnapshot mayo = RentabilidadPeriodoSnapshot::vacio("202505");
    // Starts as not cacheable to show that a successful enrichment turns the flag on and stores
    // the result.
    mayo.esCacheable = false;
    const RentabilidadPeriodoSnapshot e = runTask(loader.enriquecerConRentaEjercicio(mayo));
    // The period 202505 is split into year 2025 and month 5, without a leading zero.
    QCOMPARE(fake.requestsTo("GET", kRenta).first().query, QStringLiteral("anio=2025&mes_hasta=5"));
    // The answer says "-5"; a negative annual tax is raised to zero.
    QCOMPARE(e.impuestoAnualYtd, Decimal());
    // One field of the answer, adelanto_mes, fills both amounts, and "1,200" is read with its
    // comma removed.
    QCOMPARE(e.pagoCuentaMes, Decimal::fromInteger(1200));
    QCOMPARE(e.adelantoMes, Decimal::fromInteger(1200));
    QCOMPARE(e.saldoRegularizar, Decimal::fromInteger(9));
    QVERIFY(e.esCacheable);
    QCOMPARE(l.cache.claves(), QStringList{"202505|org"});

    // Cached under the bare period and a scope: the bare key and the organisation's take it, the scope keeps its own.
    l.cache.invalidarCache("202505");
    l.cache.guardar("202505", mayo);
    l.cache.guardar("202505|ej:3", mayo);
    // mayo itself was not changed by the earlier call, which returned a new snapshot, so this one
    // asks the service again.
    runTask(loader.enriquecerConRentaEjercicio(mayo));
    QCOMPARE(l.cache.cached("202505")->rentaEjercicio.isEmpty(), false);
    QCOMPARE(l.cache.cached("202505|ej:3"), std::optional(mayo));
    // The organisation's key was not cached this time and is not created, since the bare key
    // received the result.
    QVERIFY(!l.cache.cached("202505|org"));

    // The accounting service's failure reaches the caller; the cache is unchanged.
    fake.on("GET", kRenta, FakeResponse::json(500, R"({"detail": "x"})"));
    RentabilidadPeriodoSnapshot junio = RentabilidadPeriodoSnapshot::vacio("202506");
    QVERIFY_THROWS_EXCEPTION(AppException, runTask(loader.enriquecerConRentaEjercicio(junio)));
    QVERIFY(!l.cache.cached("202506|org"));
}

void TstRentabilidadPeriodoLoader::notaFaltantes()
{
    // An empty snapshot names no missing source, so it has no note; zeros alone do not count as
    // missing data.
    RentabilidadPeriodoSnapshot s = RentabilidadPeriodoSnapshot::vacio("202505");
    QCOMPARE(notaDatosFaltantes(s), QString());
    s.fuentesFaltantes = {QStringLiteral("resumen por ejecutora"), QStringLiteral("gastos")};
    QCOMPARE(notaDatosFaltantes(s),
             QStringLiteral("No se pudo cargar: resumen por ejecutora, gastos; las cifras están incompletas."));
    // The cut-off warning is independent of the missing sources and goes after them in the same
    // note.
    s.gastosPosiblementeCortados = true;
    QVERIFY(notaDatosFaltantes(s).endsWith(QStringLiteral("Se leyeron solo los primeros 1000 gastos del mes.")));
    // A merge keeps every month's missing sources once.
    RentabilidadPeriodoSnapshot otro = RentabilidadPeriodoSnapshot::vacio("202506");
    otro.fuentesFaltantes = {QStringLiteral("gastos"), QStringLiteral("planilla")};
    // The sources [resumen, gastos] and [gastos, planilla] merge into three names in order of
    // first appearance. The cut-off flag of one month is enough to mark the merged result.
    const auto m = agregarSnapshotsRentabilidad({s, otro});
    QCOMPARE(m->fuentesFaltantes, (QStringList{"resumen por ejecutora", "gastos", "planilla"}));
    QVERIFY(m->gastosPosiblementeCortados);
}

void TstRentabilidadPeriodoLoader::laborPorServicio()
{
    // Builds a compensation item with just the three fields the labour sum needs here; servicio
    // may be absent.
    const auto item = [](const char *concepto, int monto, std::optional<qint64> servicio) {
        CompensacionPeriodoItem i;
        i.conceptoCompensacion = QString::fromLatin1(concepto);
        i.montoComprometido = Decimal::fromInteger(monto);
        i.idServicio = servicio;
        return i;
    };
    // Service 11 gets 50 + 20 = 70: the concept is matched without regard to case or outer spaces,
    // and "bono" does not count as labour. Items with service 0 or no service are skipped, and a
    // zero amount creates no entry for service 12. Service 13 keeps its 7.
    const QMap<qint64, Decimal> r = laborAtribuidoPorServicio(
        {item(" Pago_Chofer ", 50, 11), item("aporte_empleador", 20, 11), item("bono", 90, 11),
         item("neto_trabajador", 30, 0), item("neto_trabajador", 0, 12), item("admin_laboral", 5, std::nullopt),
         item("aporte_trabajador", 7, 13)});
    QCOMPARE(r, (QMap<qint64, Decimal>{{11, Decimal::fromInteger(70)}, {13, Decimal::fromInteger(7)}}));
}

KORVAN_TEST_MAIN(TstRentabilidadPeriodoLoader)

// A load running when the login ends fails as cancelled and writes nothing.
void TstRentabilidadPeriodoLoader::trasElCierreDeSesion()
{
    FakeService fake;
    mesCompleto(fake);
    fake.on("GET", kResumen, FakeResponse::json(200, resumenCon(1180)).heldBack());
    // Held by pointer so the clients and caches can be destroyed in the middle of the test, while
    // fake, declared earlier, keeps running.
    auto login = std::make_unique<Login>(fake.baseUrl());
    QCoro::Task<SnapshotsPorPeriodo> enCurso =
        login->loader().cargar(std::nullopt, false, "2025-05", servicios(), servicios());
    // Waits until the load is really suspended on the summary; ending the login sooner might test
    // a load that had not yet sent that request.
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, 5000);
    // Destroys the repositories and caches under the suspended load, so once cancelled it must not
    // touch any of them.
    login.reset();
    QVERIFY(errorAs<CancelledException>(runTaskError(std::move(enCurso))));
    // The answer is released after the clients are gone, so a late reply has no login left to
    // write to.
    fake.releaseHeld();
}

} // namespace tst_rentabilidad_periodo_loader

#include "tst_rentabilidad_periodo_loader.moc"
