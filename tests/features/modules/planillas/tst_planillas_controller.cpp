/*
 * Tests PlanillasController through a real repository and API down to a FakeService, so paging,
 * look-ups and parsing take part. A test registers routes, starts a controller coroutine, and then
 * checks the state the controller exposes together with the requests the fake recorded. Where the
 * interleaving matters, the fake holds answers back and the task is watched while others run;
 * where deadlines or pauses matter, ManualTime moves the clock. Handlers share state through
 * shared pointers, so that an answer can change once a POST has been stored.
 */
#include "features/modules/planillas/controllers/planillas_controller.h"
#include "fake_service.h"
#include "manual_task.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_planillas_controller {

using namespace std::chrono_literals;
using namespace test_support;

namespace {

const QString kMov = QStringLiteral("/api/auth/planillas/periodos/202505/movimiento");
const QString kResumen = QStringLiteral("/api/auth/planillas/periodos/202505/resumen");
const QString kWorkers = QStringLiteral("/api/auth/planillas/trabajadores");

// One id serves as both movement and worker id. The result is a bare object, and callers join
// several with commas inside brackets to form a list.
QByteArray linea(int id)
{
    return QJsonDocument(QJsonObject{{"id_movimiento", id}, {"id_trabajador", id}, {"id_periodo", 1}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject trabajador(int id, const QString &doc)
{
    return {{"id_trabajador", id}, {"id_organizacion", 1}, {"numero_documento", doc}, {"nombre_completo", "P " + doc}};
}

// A value that is not an array goes through toObject(), so a plain string or number would come out
// as {}.
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// Members are built in declaration order and destroyed in reverse: the fake must exist before the
// API asks for its base URL, and the controller goes before the repository it was built on. The
// controller sits in a unique_ptr so that a test can end it early.
struct Fixture
{
    explicit Fixture(PlanillasRepositoryLimites limites = {})
        : api(fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
              [] { return QStringLiteral("1"); })
        , repository(api, limites)
        , controller(std::make_unique<PlanillasController>(repository))
    {
        // The defaults describe an open month with an empty declaration and no list of periods. A
        // test may register one of these routes again, and then relies on the later registration
        // taking effect. The movement route has no default, so tests that load a month must add
        // it.
        fake.on("GET", kResumen, FakeResponse::json(200, R"({"estado": "abierto"})"));
        fake.on("GET", "/api/auth/planillas/periodos", FakeResponse::json(200, "[]"));
        fake.on("GET", "/api/auth/planillas/periodos/202505/declaracion", FakeResponse::json(200, "{}"));
    }
    FakeService fake;
    PlanillasApi api;
    PlanillasRepository repository;
    std::unique_ptr<PlanillasController> controller;
};

} // namespace

class TstPlanillasController : public QObject
{
    Q_OBJECT
private slots:
    void emptyOpenMonthGeneratesOnce();
    void failedListGeneratesNothing_data();
    void failedListGeneratesNothing();
    void newerMonthWins();
    void workersEveryPage();
    void endlessWorkerListEnds();
    void failedWorkerListKeepsPrevious();
    void creates_data();
    void creates();
    void attachSentOnce_data();
    void attachSentOnce();
    void dniPause();
    void disposedWithRequestsInFlight();
};

// An open month without lines makes the load generate the payroll and read the lines again. The
// list is empty until the POST has run, so two lines at the end prove the second read.
void TstPlanillasController::emptyOpenMonthGeneratesOnce()
{
    Fixture f;
    // Shared between two handlers that run after this line and hold their own copies of the
    // pointer; a plain bool captured by value would never change for the list handler.
    auto generated = std::make_shared<bool>(false);
    f.fake.on("GET", kMov, [generated](const FakeRequest &) {
        return FakeResponse::json(200, *generated ? "[" + linea(1) + "," + linea(2) + "]" : "[]");
    });
    f.fake.on("POST", "/api/auth/planillas/periodos/202505/generar", [generated](const FakeRequest &) {
        *generated = true;
        return FakeResponse::json(200, R"({"generados": 2})");
    });
    runTask(f.controller->loadMovimientoPeriodo("202505"));
    QCOMPARE(f.fake.requestsTo("POST", "/api/auth/planillas/periodos/202505/generar").size(), 1);
    QCOMPARE(f.controller->movimientos().size(), 2);
    QVERIFY(!f.controller->loadingMovimiento());
    QVERIFY(!f.controller->generandoPlanilla());
    QVERIFY(f.controller->declaracion().has_value());
    QVERIFY(!f.controller->error());
}

void TstPlanillasController::failedListGeneratesNothing_data()
{
    QTest::addColumn<FakeResponse>("lines");
    QTest::addColumn<QByteArray>("resumen");
    QTest::addColumn<bool>("error");
    // A failed read is not an empty month, so it must not trigger a generation.
    QTest::newRow("500 on the lines") << FakeResponse::text(500, "x") << QByteArray(R"({"estado": "abierto"})") << true;
    // The state comes in capitals and must still not count as open. No lines is then a valid
    // result, without an error.
    QTest::newRow("closed month without lines") << FakeResponse::json(200, "[]") << QByteArray(R"({"estado": "CERRADO"})")
                                                << false;
}

void TstPlanillasController::failedListGeneratesNothing()
{
    QFETCH(FakeResponse, lines);
    QFETCH(QByteArray, resumen);
    QFETCH(bool, error);
    Fixture f;
    f.fake.on("GET", kResumen, FakeResponse::json(200, resumen));
    f.fake.on("GET", kMov, lines);
    // Registered although it must not be used: an unwanted POST would get a normal answer, and
    // only the count of 0 below reveals it.
    f.fake.on("POST", "/api/auth/planillas/periodos/202505/generar", FakeResponse::json(200, "{}"));
    runTask(f.controller->loadMovimientoPeriodo("202505"));
    QCOMPARE(f.fake.requestsTo("POST", "/api/auth/planillas/periodos/202505/generar").size(), 0);
    QCOMPARE(f.controller->error().has_value(), error);
    // The summary is exposed only when the load succeeded, even though the summary route itself
    // answers 200 in both rows.
    QCOMPARE(f.controller->resumen().has_value(), !error);
    QVERIFY(f.controller->movimientos().isEmpty());
    QVERIFY(!f.controller->loadingMovimiento());
}

// Two loads overlap and the one started last must win, whatever the order in which the answers
// arrive.
void TstPlanillasController::newerMonthWins()
{
    Fixture f;
    f.fake.on("GET", kMov, FakeResponse::json(200, "[" + linea(1) + "]").heldBack());
    f.fake.on("GET", "/api/auth/planillas/periodos/202506/resumen", FakeResponse::json(200, R"({"estado": "abierto"})"));
    f.fake.on("GET", "/api/auth/planillas/periodos/202506/movimiento",
              FakeResponse::json(200, "[" + linea(5) + "," + linea(6) + "]"));
    auto older = startWatched(f.controller->loadMovimientoPeriodo("202505"));
    // The older request has to be waiting at the service before the newer load starts; otherwise
    // the older answer might not be late at all and the test would prove nothing.
    QVERIFY(QTest::qWaitFor([&] { return f.fake.heldCount() == 1; }, 5000));
    runTask(f.controller->loadMovimientoPeriodo("202506"));
    QCOMPARE(f.controller->movimientos().size(), 2);
    f.fake.releaseHeld();
    // Waits for the older task to end, so that its late answer has been handled before the state
    // is compared.
    QVERIFY(QTest::qWaitFor([&] { return older->done; }, 5000));
    QCOMPARE(*f.controller->periodoSeleccionado(), QStringLiteral("202506"));
    QCOMPARE(f.controller->movimientos().size(), 2); // the older month's answer changed nothing
    QCOMPARE(f.controller->movimientos().first().idMovimiento, 5);
    QVERIFY(!f.controller->loadingMovimiento());
}

// The pages hold 50, 50 and 7 workers and give no total, so the end has to be recognised from the
// pages themselves: 50 + 50 + 7 = 107.
void TstPlanillasController::workersEveryPage()
{
    Fixture f;
    QList<FakeResponse> pages;
    for (int p = 0; p < 3; ++p) {
        QJsonArray items;
        // Documents run on across the pages: page index 2, item 3 gives 40000000 + 100 + 3 =
        // 40000103, the number searched for below.
        for (int i = 0; i < (p < 2 ? 50 : 7); ++i)
            items.append(trabajador(p * 50 + i + 1, QString::number(40000000 + p * 50 + i)));
        pages.append(FakeResponse::json(200, json(QJsonObject{{"items", items}})));
    }
    f.fake.onPages("GET", kWorkers, pages);
    // Set before the load to show that the search narrows only trabajadoresBuscados(), while
    // trabajadores() still receives the 107.
    f.controller->setSearchTrabajadores(QStringLiteral("40000103"));
    runTask(f.controller->loadTrabajadores());
    QCOMPARE(f.controller->trabajadores().size(), 107);
    QVERIFY(f.fake.requestsTo("GET", kWorkers).size() >= 3); // pages asked ahead past the end are dropped
    QCOMPARE(f.controller->trabajadoresBuscados().size(), 1); // found on page 3
    QVERIFY(!f.controller->loadingTrabajadores());
}

// A service that answers every page full ends at the ceiling (a failure,
// never a silent cut); one that repeats its page ends with what it read.
void TstPlanillasController::endlessWorkerListEnds()
{
    PlanillasRepositoryLimites limites;
    // Three full pages of 50 reach this ceiling.
    limites.techoTrabajadores = 150;
    Fixture f(limites);
    f.fake.on("GET", kWorkers, [](const FakeRequest &r) {
        const int page = FakeService::pageOf(r);
        QJsonArray items;
        // Ids and documents differ from page to page, so this case cannot end by noticing a
        // repeated page; only the ceiling stops it.
        for (int i = 0; i < 50; ++i)
            items.append(trabajador(page * 50 + i, QString::number(page * 100 + i)));
        return FakeResponse::json(200, json(QJsonObject{{"items", items}}));
    });
    runTask(f.controller->loadTrabajadores());
    QVERIFY(f.controller->error().has_value());
    QVERIFY(f.controller->trabajadores().isEmpty());
    // More than the three pages may be asked for, since some are requested ahead, but the number
    // has to stay bounded.
    QVERIFY(f.fake.requestsTo("GET", kWorkers).size() <= 16);

    // A new fixture with the default limits. The same 50 workers come back for each page, and they
    // must end up in the list once, without an error.
    Fixture g;
    QJsonArray same;
    for (int i = 1; i <= 50; ++i)
        same.append(trabajador(i, QString::number(i)));
    g.fake.on("GET", kWorkers, FakeResponse::json(200, json(QJsonObject{{"items", same}})));
    runTask(g.controller->loadTrabajadores());
    QVERIFY(!g.controller->error());
    QCOMPARE(g.controller->trabajadores().size(), 50);
}

// The first answer is good and the second holds a text id, which fails the whole read. The error
// is reported, but the list from the first load stays on show.
void TstPlanillasController::failedWorkerListKeepsPrevious()
{
    Fixture f;
    f.fake.on("GET", kWorkers,
              QList<FakeResponse>{FakeResponse::json(200, json(QJsonObject{{"items", QJsonArray{trabajador(1, "1")}}})),
                                  FakeResponse::json(200, R"({"items": [{"id_trabajador": "2", "id_organizacion": 1}]})")});
    runTask(f.controller->loadTrabajadores());
    // The argument makes the controller read again although it already holds a list; without a
    // second request the bad answer would never be seen.
    runTask(f.controller->loadTrabajadores(true));
    QVERIFY(f.controller->error().has_value());
    QCOMPARE(f.controller->trabajadores().size(), 1);
}

// The four creates under every ending of the service: one request until
// the state is known, and the routine's result.
void TstPlanillasController::creates_data()
{
    QTest::addColumn<int>("create");
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<int>("lookup"); // 0 finds what was stored, 1 the list fails
    QTest::addColumn<int>("end");
    // The position in this array is the create code that creates() branches on, so the order must
    // match its branches.
    const char *names[] = {"generate", "close", "benefit", "worker"};
    // Each create gets one row per write scenario with a working look-up, plus two rows where the
    // look-up decides the result.
    for (int c = 0; c < 4; ++c) {
        for (const FakeWriteScenario s : fake_write::all()) {
            // A close reads no answer: a 200 that is not JSON is done.
            const int end = !fake_write::stores(s) ? int(IssueEnd::refused) : int(IssueEnd::issued);
            QTest::newRow(qPrintable(QString("%1: %2").arg(names[c], fake_write::name(s)))) << c << s << 0 << end;
        }
        // The service did store the record, but the list that could show it fails. Neither success
        // nor failure can be claimed, so the end is unknown.
        QTest::newRow(qPrintable(QString("%1: 504, look-up fails").arg(names[c])))
            << c << FakeWriteScenario::gatewayTimeoutAfterCreate << 1 << int(IssueEnd::unknown);
        // Nothing was stored and the list can be read, so the missing record proves that the
        // create did not happen.
        QTest::newRow(qPrintable(QString("%1: dropped, nothing stored").arg(names[c])))
            << c << FakeWriteScenario::dropAfterCreate << 2 << int(IssueEnd::notIssued);
    }
}

void TstPlanillasController::creates()
{
    QFETCH(int, create);
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, lookup);
    QFETCH(int, end);
    ManualTime time;
    PlanillasRepositoryLimites limites;
    // Runs on the manual clock, so a deadline passes without a real wait.
    limites.consulta = 2s;
    Fixture f(limites);
    // Tells the list handlers whether the record exists, and is set through keep when the fake
    // handles the POST.
    auto stored = std::make_shared<bool>(false);
    auto reads = std::make_shared<int>(0);
    // lookup 2: the service keeps nothing though the answer is lost.
    const auto keep = [stored, lookup] { *stored = lookup != 2; };
    // With lookup 1 the first read is answered and later ones get a 500: a list read before the
    // POST is good, and the look-up after it fails.
    const auto listing = [reads, lookup](const QByteArray &body) {
        ++*reads;
        if (lookup == 1 && *reads > 1)
            return FakeResponse::text(500, "x");
        return FakeResponse::json(200, body);
    };
    QString createPath;
    // Indexed by the create code. The close has an empty answer because it reads none.
    const QByteArray created[] = {R"({"generados": 1})", "", R"({"id_proceso": 9, "id_organizacion": 1, "tipo": "cts", "periodo_ref": "202505"})",
                                  json(trabajador(9, "40123456"))};
    if (create == 0) {
        createPath = "/api/auth/planillas/periodos/202505/generar";
        // For a generation the trace to look for is a month that was empty and now has a line.
        f.fake.on("GET", kMov, [=](const FakeRequest &) { return listing(*stored ? "[" + linea(1) + "]" : "[]"); });
    } else if (create == 1) {
        createPath = "/api/auth/planillas/periodos/202505/cerrar";
        f.fake.on("GET", "/api/auth/planillas/periodos", [=](const FakeRequest &) {
            // A close adds no record; it shows as the state of the same period changing from
            // abierto to cerrado.
            const QJsonObject p{{"id_periodo", 1}, {"id_organizacion", 1}, {"periodo", "202505"},
                                {"estado", *stored ? "cerrado" : "abierto"}};
            return listing(json(QJsonArray{p}));
        });
        // The month has a line, so a reload of it finds nothing to generate.
        f.fake.on("GET", kMov, FakeResponse::json(200, "[" + linea(1) + "]"));
    } else if (create == 2) {
        createPath = "/api/auth/planillas/beneficios";
        f.fake.on("GET", createPath, [=](const FakeRequest &) {
            // An older, closed run of the same type and period is already listed. The look-up must
            // not take it for the new one: the row where nothing is stored expects notIssued with
            // this run present.
            QJsonArray runs{QJsonObject{{"id_proceso", 1}, {"id_organizacion", 1}, {"tipo", "cts"}, {"periodo_ref", "202505"}, {"estado", "cerrado"}}};
            if (*stored)
                runs.append(QJsonDocument::fromJson(created[2]).object());
            return listing(json(runs));
        });
    } else {
        createPath = kWorkers;
        f.fake.on("GET", kWorkers, [=](const FakeRequest &) {
            QJsonArray items{trabajador(1, "1")};
            if (*stored)
                items.append(trabajador(9, "40123456"));
            return listing(json(QJsonObject{{"items", items}}));
        });
    }
    f.fake.onCreate("POST", createPath, scenario, created[create], QStringLiteral("No permitido"), keep);

    std::shared_ptr<Watched<IssueEnd>> watched;
    PlanillasController *c = f.controller.get();
    // The four creates return different result types that share an end member, and this turns them
    // into one task type so that one watched pointer can hold any of them. The task is taken by
    // value and therefore lives in the coroutine frame while it is awaited.
    const auto endOf = [](auto task) -> QCoro::Task<IssueEnd> {
        auto r = co_await std::move(task);
        co_return r.end;
    };
    if (create == 0)
        watched = startWatched(endOf(c->generarPlanilla("202505")));
    else if (create == 1)
        watched = startWatched(endOf(c->cerrarPeriodo("202505")));
    else if (create == 2)
        watched = startWatched(endOf(c->crearBeneficio("202505", "cts")));
    else {
        TrabajadorPlanilla t;
        // The blanks are deliberate: the service lists 40123456, so the look-up has to compare the
        // trimmed number.
        t.numeroDocumento = QStringLiteral(" 40123456 ");
        watched = startWatched(endOf(c->createTrabajador(t)));
    }
    QVERIFY(driveOnManualTime(time, watched, 5s));
    // Checked before the value is read, because a task that threw has no result to dereference.
    QVERIFY2(!watched->error, qPrintable(describeException(watched->error)));
    int expected = end;
    // A close reads no answer: its 200 that is not JSON is the close done.
    if (create == 1 && scenario == FakeWriteScenario::notJsonAfterCreate)
        expected = int(IssueEnd::issued);
    QCOMPARE(int(*watched->value), expected);
    // One POST whatever the ending: a lost answer is settled by reading the list, since sending
    // again could create a second record.
    QCOMPARE(f.fake.requestsTo("POST", createPath).size(), 1);
    // Failed and unknown endings must lower the busy flags too, or the screen would stay locked on
    // them.
    QVERIFY(!c->generandoPlanilla());
    QVERIFY(!c->loadingMovimiento());
}

// In these rows the service has handled the upload, but the client gets no usable answer.
void TstPlanillasController::attachSentOnce_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::newRow("drop after create") << FakeWriteScenario::dropAfterCreate;
    QTest::newRow("502") << FakeWriteScenario::badGatewayAfterCreate;
    QTest::newRow("504") << FakeWriteScenario::gatewayTimeoutAfterCreate;
    QTest::newRow("held past the deadline") << FakeWriteScenario::holdAfterCreate;
}

void TstPlanillasController::attachSentOnce()
{
    QFETCH(FakeWriteScenario, scenario);
    ManualTime time;
    PlanillasRepositoryLimites limites;
    // Shortened so that the held answer runs into the deadline after two steps of the manual
    // clock.
    limites.larga = 2s;
    Fixture f(limites);
    const QString path = "/api/auth/planillas/periodos/202505/movimiento/7/sustento";
    f.fake.onCreate("POST", path, scenario, R"({"ok": true})", QStringLiteral("No"));
    // Registered so that a look-up would be answered; the last check counts it and expects none.
    f.fake.on("GET", kMov, FakeResponse::json(200, "[" + linea(7) + "]"));
    auto watched = startWatched(f.controller->uploadSustentoMovimiento("%PDF", "a.pdf", 7, "202505"));
    QVERIFY(driveOnManualTime(time, watched, 1s));
    QVERIFY(!watched->error);
    // Unlike the creates, an upload with a lost answer is not settled by a look-up, so it stays
    // unknown and the message has to say so.
    QCOMPARE(int(watched->value->end), int(IssueEnd::unknown));
    QCOMPARE(watched->value->message, PlanillasController::sustentoDesconocidoText());
    QCOMPARE(f.fake.requestsTo("POST", path).size(), 1);
    QCOMPARE(f.fake.requestsTo("GET", kMov).size(), 0); // no look-up
}

void TstPlanillasController::dniPause()
{
    ManualTime time;
    Fixture f;
    f.fake.on("GET", "/api/auth/dni/40123456/", FakeResponse::json(200, R"({"ok": true, "nombre": "Ana"})"));
    f.fake.on("GET", "/api/auth/dni/40123457/", FakeResponse::json(200, R"({"ok": true, "nombre": " "})"));
    PlanillasController &c = *f.controller;
    // Seven digits are not a complete number and lead to no request. The next line trims to eight
    // digits and starts the pause.
    c.onDniChanged("4012345");
    c.onDniChanged(" 40123456");
    // The pause is 500 ms: at 499 nothing has been sent, and the next millisecond releases the
    // request.
    time.advance(499ms);
    QCOMPARE(f.fake.requests().size(), 0);
    time.advance(1ms);
    // The clock is manual but the exchange with the fake is real, so the result has to be waited
    // for.
    QVERIFY(QTest::qWaitFor([&] { return c.dniResult().has_value(); }, 5000));
    QCOMPARE(c.dniResult()->nombre, QStringLiteral("Ana"));
    QVERIFY(!c.loadingDni());
    c.onDniChanged("40123456"); // the same DNI with its result held: nothing
    time.advance(600ms);
    QCOMPARE(f.fake.requests().size(), 1);
    // An incomplete number clears the old result at once, so a name is never shown beside a number
    // it does not belong to.
    c.onDniChanged("123");
    QVERIFY(!c.dniResult());
    // An empty name keeps no result but is handed back.
    const std::optional<DniLookupResult> empty = runTask(c.lookupDni("40123457"));
    QVERIFY(empty.has_value());
    QVERIFY(!c.dniResult());
    // A pending pause ends with the controller.
    c.onDniChanged("40123456");
    // Destroys the controller inside the pause. Advancing a full second afterwards would fire a
    // surviving timer, so the count of 1 is the request from the start of the test.
    f.controller.reset();
    time.advance(1s);
    QCOMPARE(f.fake.requestsTo("GET", "/api/auth/dni/40123456/").size(), 1);
}

// The login's objects go while requests are out: every request ends, and
// nothing touches the controller after it is gone.
void TstPlanillasController::disposedWithRequestsInFlight()
{
    // Built by hand instead of with Fixture, so that each layer can be destroyed at a chosen
    // moment while the fake stays alive.
    FakeService fake;
    fake.on("GET", kWorkers, FakeResponse::never());
    fake.on("GET", kMov, FakeResponse::never());
    fake.on("GET", kResumen, FakeResponse::json(200, R"({"estado": "abierto"})"));
    auto api = std::make_unique<PlanillasApi>(
        fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QString(); });
    auto repository = std::make_unique<PlanillasRepository>(*api);
    auto controller = std::make_unique<PlanillasController>(*repository);
    auto workers = startWatched(controller->loadTrabajadores());
    auto month = startWatched(controller->loadMovimientoPeriodo("202505"));
    // Waits until the worker list, the lines and the summary are out, so that the teardown really
    // meets open requests. More may come from pages asked ahead.
    QVERIFY(QTest::qWaitFor([&] { return fake.requests().size() >= 3; }, 5000));
    // Users go before what they use: the controller, then the repository, then the API.
    controller.reset();
    repository.reset();
    api.reset();
    // The two answers never come, so the tasks can only end because the teardown ends their
    // requests. A coroutine left suspended would run into this timeout.
    QVERIFY(QTest::qWaitFor([&] { return workers->done && month->done; }, 5000));
}

KORVAN_TEST_MAIN(TstPlanillasController)

} // namespace tst_planillas_controller

#include "tst_planillas_controller.moc"
