/*
 * Drives the period actions and the worker detail card through the real controller, repository and
 * API client against a fake HTTP service. Each test registers the answers, starts an action and
 * checks three things: what the user is told, whether the action is open again, and which requests
 * reached the service. The main subject is a write whose answer is lost. It must be sent once,
 * then settled by a look-up or left as unknown. Handlers share flags with the test, so later reads
 * reflect what an earlier write did.
 */
#include "features/modules/planillas/controllers/planilla_detalle_linea.h"
#include "features/modules/planillas/controllers/planillas_acciones_periodo.h"
#include "fake_service.h"
#include "manual_task.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_planillas_acciones {

using namespace std::chrono_literals;
using namespace test_support;
using Accion = PlanillasAccionesPeriodo::Accion;

namespace {

// The month is part of every route, so the tests have to pass "202505" to the actions and to
// setContexto for the answers to be found.
const QString kBase = QStringLiteral("/api/auth/planillas/periodos/202505");
const QString kMov = kBase + "/movimiento";

// The movement id is ten times the worker id, so worker 1 has movement 10; the attach route below
// depends on that.
QByteArray linea(int id, const QString &nombre = {}, bool conSustento = true)
{
    QJsonObject o{{"id_movimiento", id * 10}, {"id_trabajador", id}, {"id_periodo", 1}, {"ingresos", 1000},
                  {"nombre_completo", nombre.isEmpty() ? QStringLiteral("P%1").arg(id) : nombre},
                  {"requiere_sustento", true}, {"tiene_sustento", conSustento}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Builds the whole chain afresh for one test, so neither routes nor an open line carry over to the
// next.
struct Fixture
{
    explicit Fixture(PlanillasRepositoryLimites limites = {})
        : api(fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
              [] { return QStringLiteral("1"); })
        , repository(api, limites)
        , controller(repository)
        , acciones(controller)
        , detalle(controller)
    {
        // Answers for reads that are not the subject of a test. A test that needs another period
        // listing registers its own after construction.
        fake.on("GET", kBase + "/resumen", FakeResponse::json(200, R"({"estado": "abierto", "cantidad_trabajadores": 2})"));
        fake.on("GET", "/api/auth/planillas/periodos", FakeResponse::json(200, "[]"));
        fake.on("GET", kBase + "/declaracion", FakeResponse::json(200, "{}"));
    }
    // The three reads of one worker's detail.
    void detalleDe(int id, const QString &observacion, bool held = false)
    {
        // The note tells the test whose detail is on show, which is how a late answer for another
        // worker would be noticed.
        FakeResponse cambios = FakeResponse::json(
            200, QJsonDocument(QJsonObject{{"id_periodo", 1}, {"id_trabajador", id}, {"observaciones_mes", observacion}, {"adelanto", id * 100}}).toJson());
        // Only this one of the three answers can be held; the service keeps it until releaseHeld
        // is called.
        if (held)
            cambios = cambios.heldBack();
        fake.on("GET", QStringLiteral("%1/cambios-mes/%2").arg(kBase).arg(id), cambios);
        fake.on("GET", QStringLiteral("%1/trabajador/%2").arg(kBase).arg(id),
                FakeResponse::json(200, R"({"trabajador": {"asignacion_familiar": true}})"));
        fake.on("GET", QStringLiteral("%1/trabajador/%2/detalle-tecnico").arg(kBase).arg(id),
                FakeResponse::json(200, R"({"ingresos": [], "descuentos": [], "aportes": []})"));
    }
    // Members are initialised in this order, whatever the initialiser list says. Each is built
    // from the one before it or from the controller, so moving one up would hand over an object
    // that does not exist yet.
    FakeService fake;
    PlanillasApi api;
    PlanillasRepository repository;
    PlanillasController controller;
    PlanillasAccionesPeriodo acciones;
    PlanillaDetalleLinea detalle;
};

} // namespace

// The tests run in one thread with the fake service, so waiting is done through helpers that keep
// the event loop going.
class TstPlanillasAcciones : public QObject
{
    Q_OBJECT
private slots:
    void closeAndRun_data();
    void closeAndRun();
    void unknownThenCheckAgain();
    void attachLost_data();
    void attachLost();
    void saveKeepsTheLineOpen();
    void quickSwitchDropsTheFirstAnswer();
    void otherReloadsCloseTheLine();
};

// Every ending of the service for the close and the run, each with the
// look-up finding it done (0), not done (1) or failing (2): one request
// until the state is known, whether the action is open, and the text.
void TstPlanillasAcciones::closeAndRun_data()
{
    QTest::addColumn<int>("accion");
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::addColumn<int>("lookup");
    const QList<FakeWriteScenario> perdidas{FakeWriteScenario::dropAfterCreate, FakeWriteScenario::badGatewayAfterCreate,
                                            FakeWriteScenario::gatewayTimeoutAfterCreate,
                                            FakeWriteScenario::holdAfterCreate, FakeWriteScenario::notJsonAfterCreate};
    const char *lookups[] = {"look-up finds it", "look-up finds nothing", "look-up fails"};
    // The run gets 5 x 3 + 2 = 17 rows and the close 4 x 3 + 2 = 14, since it skips one scenario.
    for (int a = 0; a < 2; ++a) {
        const char *nombre = a == 0 ? "run" : "close";
        for (const FakeWriteScenario s : perdidas) {
            // A close reads no answer: a 200 that is not JSON is the close done.
            if (a == 1 && s == FakeWriteScenario::notJsonAfterCreate)
                continue;
            for (int l = 0; l < 3; ++l)
                QTest::newRow(qPrintable(QString("%1: %2, %3").arg(nombre, fake_write::name(s), lookups[l])))
                    << a << s << l;
        }
        // In this row and the next the service's answer settles the matter; the expectations do
        // not consult the look-up value.
        QTest::newRow(qPrintable(QString("%1: 200 ok false").arg(nombre))) << a << FakeWriteScenario::refusedOkFalse << 0;
        QTest::newRow(qPrintable(QString("%1: answered").arg(nombre))) << a << FakeWriteScenario::answered << 0;
    }
}

void TstPlanillasAcciones::closeAndRun()
{
    QFETCH(int, accion);
    QFETCH(FakeWriteScenario, scenario);
    QFETCH(int, lookup);
    ManualTime time;
    PlanillasRepositoryLimites limites;
    limites.consulta = 2s;
    Fixture f(limites);
    // Shared pointers because the handlers copy their captures: the write and the later reads must
    // see the same flag and the same counter.
    auto stored = std::make_shared<bool>(false);
    auto reads = std::make_shared<int>(0);
    // Called by the fake write. Only look-up 1 leaves nothing stored; with 2 the write did happen,
    // but the reads cannot show it.
    const auto keep = [stored, lookup] { *stored = lookup != 1; };
    const auto listing = [reads, lookup](const QByteArray &body) {
        ++*reads;
        // The first read still succeeds, so the failure hits a later read and not the start of the
        // action.
        if (lookup == 2 && *reads > 1)
            return FakeResponse::text(500, "x");
        return FakeResponse::json(200, body);
    };
    QString path;
    if (accion == 0) {
        path = kBase + "/generar";
        // Two lines once stored, the same number as in the answer's count, so the success text is
        // identical whether it comes from the answer or from the look-up.
        f.fake.on("GET", kMov, [=](const FakeRequest &) {
            return listing(*stored ? "[" + linea(1) + "," + linea(2) + "]" : QByteArray("[]"));
        });
        f.fake.onCreate("POST", path, scenario, R"({"trabajadores_procesados": 2})", QStringLiteral("No hay personas activas"),
                        keep);
    } else {
        path = kBase + "/cerrar";
        // The close is recognised by the period's state in the listing, not by its lines.
        f.fake.on("GET", "/api/auth/planillas/periodos", [=](const FakeRequest &) {
            const QJsonObject p{{"id_periodo", 1}, {"id_organizacion", 1}, {"periodo", "202505"},
                                {"estado", *stored ? "cerrado" : "abierto"}};
            return listing(QJsonDocument(QJsonArray{p}).toJson(QJsonDocument::Compact));
        });
        f.fake.on("GET", kMov, FakeResponse::json(200, "[" + linea(1) + "]"));
        f.fake.onCreate("POST", path, scenario, "{}", QStringLiteral("Faltan documentos de RH"), keep);
    }
    PlanillasAccionesPeriodo &a = f.acciones;
    const Accion cual = accion == 0 ? Accion::generar : Accion::cerrar;
    QVERIFY(a.abierta(cual));
    auto watched = startWatched(accion == 0 ? a.generar("202505") : a.cerrar("202505"));
    // Stops waiting once the request has arrived. The done check ends the wait early if the action
    // finishes without sending, and the request count further down then fails.
    QVERIFY(QTest::qWaitFor([&] { return f.fake.requestsTo("POST", path).size() == 1 || watched->done; }, 5000));
    QVERIFY(!a.abierta(cual)); // closed from the send
    QVERIFY(driveOnManualTime(time, watched, 5s));
    QVERIFY(!watched->error);
    // A lost answer must not lead to a second POST, because the first may have taken effect.
    QCOMPARE(f.fake.requestsTo("POST", path).size(), 1);

    const QString exito = accion == 0 ? QStringLiteral("Planilla generada (2 personas)") : PlanillasAccionesPeriodo::textoCierre();
    const IssueWords words = accion == 0 ? PlanillasController::palabrasGeneracion() : PlanillasController::palabrasCierre();
    // One of the two texts is set in each branch below: a toast for success, a notice for anything
    // else.
    std::optional<QString> expectedToast;
    std::optional<QString> expectedAviso;
    bool abierta = true;
    // The order matters: a clear answer comes first, and only a lost one is judged by the look-up.
    // Found gives the success, not found reopens the action, and a failed look-up keeps it closed.
    if (scenario == FakeWriteScenario::answered) {
        expectedToast = exito;
    } else if (scenario == FakeWriteScenario::refusedOkFalse) {
        expectedAviso = accion == 0 ? QStringLiteral("No hay personas activas") : QStringLiteral("Faltan documentos de RH");
    } else if (lookup == 0) {
        expectedToast = exito;
    } else if (lookup == 1) {
        expectedAviso = issueNotIssuedText(words);
    } else {
        expectedAviso = issueUnknownText(words);
        abierta = false;
    }
    // The outer optional is the finished task, the inner one the toast, which is empty when there
    // is a notice.
    QCOMPARE(*watched->value, expectedToast);
    QCOMPARE(a.aviso(), expectedAviso);
    QCOMPARE(a.abierta(cual), abierta);
    QCOMPARE(a.porComprobar(), !abierta);
    // Notices are for users, so words from an exception or an HTTP status must not show through.
    if (a.aviso()) {
        QVERIFY(!a.aviso()->contains(QStringLiteral("Exception")));
        QVERIFY(!a.aviso()->contains(QStringLiteral("Gateway")));
    }
    // A successful close also has to leave the month's summary loaded.
    if (expectedToast && accion == 1)
        QVERIFY(f.controller.resumen().has_value());
}

// An unknown close stays closed; one more look that finds it opens nothing
// twice and gives the success.
void TstPlanillasAcciones::unknownThenCheckAgain()
{
    ManualTime time;
    PlanillasRepositoryLimites limites;
    limites.consulta = 2s;
    Fixture f(limites);
    auto stored = std::make_shared<bool>(false);
    // Separate from the stored flag so that the listing works before the close, fails right after
    // it and can be repaired later in the test.
    auto failing = std::make_shared<bool>(false);
    f.fake.on("GET", "/api/auth/planillas/periodos", [=](const FakeRequest &) {
        if (*failing)
            return FakeResponse::text(500, "x");
        const QJsonObject p{{"id_periodo", 1}, {"id_organizacion", 1}, {"periodo", "202505"},
                            {"estado", *stored ? "cerrado" : "abierto"}};
        return FakeResponse::json(200, QJsonDocument(QJsonArray{p}).toJson(QJsonDocument::Compact));
    });
    f.fake.on("GET", kMov, FakeResponse::json(200, "[" + linea(1) + "]"));
    const QString path = kBase + "/cerrar";
    // Both flags change inside the write: the period is closed on the service, but the look-up
    // that follows gets a 500.
    f.fake.onCreate("POST", path, FakeWriteScenario::gatewayTimeoutAfterCreate, "{}", QStringLiteral("No"), [=] {
        *stored = true;
        *failing = true;
    });
    auto first = startWatched(f.acciones.cerrar("202505"));
    QVERIFY(driveOnManualTime(time, first, 5s));
    QVERIFY2(!first->error, qPrintable(describeException(first->error)));
    QVERIFY(f.acciones.porComprobar());
    QVERIFY(!f.acciones.abierta(Accion::cerrar));
    // Generating is blocked as well, since a run must not start while the month may already be
    // closed.
    QVERIFY(!f.acciones.abierta(Accion::generar));
    *failing = false;
    // The listing answers again and says "cerrado", so this second look gives the normal success
    // text.
    auto again = startWatched(f.acciones.comprobarDeNuevo());
    QVERIFY(driveOnManualTime(time, again, 5s));
    QCOMPARE(*again->value, std::optional<QString>(PlanillasAccionesPeriodo::textoCierre()));
    QVERIFY(!f.acciones.porComprobar());
    QVERIFY(!f.acciones.aviso());
    // Still one: checking again only reads.
    QCOMPARE(f.fake.requestsTo("POST", path).size(), 1);
}

void TstPlanillasAcciones::attachLost_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    QTest::newRow("drop after create") << FakeWriteScenario::dropAfterCreate;
    QTest::newRow("502") << FakeWriteScenario::badGatewayAfterCreate;
    QTest::newRow("504") << FakeWriteScenario::gatewayTimeoutAfterCreate;
    QTest::newRow("held past the deadline") << FakeWriteScenario::holdAfterCreate;
}

// A lost attach: one request, the card says the outcome is unknown and
// offers the attach again (a second upload replaces the one document).
void TstPlanillasAcciones::attachLost()
{
    QFETCH(FakeWriteScenario, scenario);
    ManualTime time;
    PlanillasRepositoryLimites limites;
    // The upload is governed by this limit, not by the one for look-ups; a short value lets the
    // held answer run out in little time.
    limites.larga = 2s;
    Fixture f(limites);
    f.fake.on("GET", kMov, FakeResponse::json(200, "[" + linea(1, {}, false) + "]"));
    f.detalleDe(1, "x");
    const QString path = kBase + "/movimiento/10/sustento";
    f.fake.onCreate("POST", path, scenario, R"({"ok": true})", QStringLiteral("No"));
    // Loads the month first, because the card is opened with a line taken from the controller's
    // list.
    runTask(f.controller.loadMovimientoPeriodo("202505"));
    f.detalle.setContexto("202505", false);
    f.detalle.abrir(f.controller.movimientos().first());
    // Waits for the detail reads to end, so that the upload is the only work in progress.
    QVERIFY(QTest::qWaitFor([&] { return !f.detalle.cargando(); }, 5000));
    auto watched = startWatched(f.detalle.adjuntar("%PDF-1.4", "rh.pdf"));
    QVERIFY(driveOnManualTime(time, watched, 1s));
    // The task ends with a result and not an exception: the lost answer is reported as a value
    // whose end is unknown.
    QVERIFY(watched->value->done());
    QCOMPARE(int(watched->value->value->end), int(IssueEnd::unknown));
    QCOMPARE(f.detalle.avisoSustento(), std::optional<QString>(PlanillasController::sustentoDesconocidoText()));
    QCOMPARE(f.fake.requestsTo("POST", path).size(), 1);
    QVERIFY(!f.detalle.sustentoEnCurso()); // the attach is offered again
    QVERIFY(f.detalle.seleccionada().has_value());
}

// Save: PUT of the changes, POST of the recalculation, the month read again;
// the card stays on the same worker, says so and reads its detail again.
void TstPlanillasAcciones::saveKeepsTheLineOpen()
{
    Fixture f;
    // Set by the recalculation and visible in the worker's name, so the new name proves that the
    // month was read after the recalculation and not before.
    auto recalculado = std::make_shared<bool>(false);
    f.fake.on("GET", kMov, [recalculado](const FakeRequest &) {
        return FakeResponse::json(200, "[" + linea(1) + "," + linea(2, *recalculado ? "Beto recalculado" : "Beto") + "]");
    });
    f.fake.on("POST", kBase + "/recalcular", [recalculado](const FakeRequest &) {
        *recalculado = true;
        return FakeResponse::json(200, "{}");
    });
    f.fake.on("PUT", kBase + "/cambios-mes/2", FakeResponse::json(200, R"({"id_periodo": 1, "id_trabajador": 2})"));
    f.detalleDe(2, "nota");
    runTask(f.controller.loadMovimientoPeriodo("202505"));
    f.detalle.setContexto("202505", false);
    f.detalle.abrir(f.controller.movimientos().at(1));
    QVERIFY(QTest::qWaitFor([&] { return !f.detalle.cargando(); }, 5000));
    QVERIFY2(!f.detalle.error(), qPrintable(f.detalle.error().value_or(QString())));
    // Attached after the opening, so it counts only what the save emits.
    QSignalSpy exito(&f.detalle, &PlanillaDetalleLinea::exito);
    NovedadesMesEnvio e;
    e.bono = *Decimal::fromString(u"179.49");
    runTask(f.detalle.guardarYRecalcular(e));
    const QList<FakeRequest> puts = f.fake.requestsTo("PUT", kBase + "/cambios-mes/2");
    QCOMPARE(puts.size(), 1);
    // Unset changes are sent as null, not left out, and dias_laborados leads. A key-sorted JSON
    // object would begin with bono.
    QVERIFY(puts.first().body.startsWith(R"({"dias_laborados":null,)"));
    // The amount travels as a JSON number with its exact decimals, without quotes.
    QVERIFY(puts.first().body.contains(R"("bono":179.49)"));
    QCOMPARE(f.fake.requestsTo("POST", kBase + "/recalcular").size(), 1);
    QVERIFY(f.detalle.seleccionada().has_value());
    QCOMPARE(f.detalle.seleccionada()->idTrabajador, 2);
    QCOMPARE(*f.detalle.seleccionada()->nombreCompleto, QStringLiteral("Beto recalculado"));
    QCOMPARE(exito.size(), 1);
    QCOMPARE(exito.first().first().toString(), PlanillaDetalleLinea::textoGuardado());
    QVERIFY(!f.detalle.cargando());
    // One read from opening the line and one after the save.
    QCOMPARE(f.fake.requestsTo("GET", kBase + "/cambios-mes/2").size(), 2);
}

// Open A, then B before A's detail came: A's answer is dropped, B's shown,
// and a save writes to B only.
void TstPlanillasAcciones::quickSwitchDropsTheFirstAnswer()
{
    Fixture f;
    f.fake.on("GET", kMov, FakeResponse::json(200, "[" + linea(1) + "," + linea(2) + "]"));
    // Holds one of A's answers, so it is certain to arrive after B's.
    f.detalleDe(1, "de A", true);
    f.detalleDe(2, "de B");
    runTask(f.controller.loadMovimientoPeriodo("202505"));
    f.detalle.setContexto("202505", false);
    f.detalle.abrir(f.controller.movimientos().at(0));
    // A's request has to be at the service before the switch; otherwise there would be no late
    // answer to drop.
    QVERIFY(QTest::qWaitFor([&] { return f.fake.heldCount() == 1; }, 5000));
    f.detalle.abrir(f.controller.movimientos().at(1));
    // A's changes are still held, so a value here can only be B's.
    QVERIFY(QTest::qWaitFor([&] { return f.detalle.cambios().has_value(); }, 5000));
    f.fake.releaseHeld();
    // Gives the late answer time to reach the card. Checking at once could succeed merely because
    // it had not been delivered yet.
    QTest::qWait(50);
    QVERIFY(QTest::qWaitFor([&] { return f.fake.heldCount() == 0; }, 5000));
    QCOMPARE(*f.detalle.cambios()->observacionesMes, QStringLiteral("de B"));
    QCOMPARE(f.detalle.seleccionada()->idTrabajador, 2);
}

void TstPlanillasAcciones::otherReloadsCloseTheLine()
{
    Fixture f;
    f.fake.on("GET", kMov, FakeResponse::json(200, "[" + linea(1) + "]"));
    f.detalleDe(1, "x");
    runTask(f.controller.loadMovimientoPeriodo("202505"));
    f.detalle.setContexto("202505", false);
    f.detalle.abrir(f.controller.movimientos().first());
    QVERIFY(QTest::qWaitFor([&] { return !f.detalle.cargando(); }, 5000));
    // The same read that a save makes, but started from outside it: here the card lets go of its
    // line, whose data may be out of date.
    runTask(f.controller.loadMovimientoPeriodo("202505"));
    QVERIFY(!f.detalle.seleccionada());
    // Another month closes it too.
    f.detalle.abrir(f.controller.movimientos().first());
    // The check follows at once, so the line has to close within the call, even with its detail
    // still loading.
    f.detalle.setContexto("202506", false);
    QVERIFY(!f.detalle.seleccionada());
}

KORVAN_TEST_MAIN(TstPlanillasAcciones)

} // namespace tst_planillas_acciones

#include "tst_planillas_acciones.moc"
