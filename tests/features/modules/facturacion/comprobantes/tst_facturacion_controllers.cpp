/*
 * Runs the invoicing and guide controllers against a scripted local server and checks the requests
 * they send, the state they hold and how often they signal a change. A test queues replies by
 * method and path, builds a client on the fake's base URL and hands it to the controller, then
 * runs a coroutine to its end with runTask or waits with a QTRY macro for a load that started on
 * its own. Replies marked heldBack stay open until releaseHeld, so a test can look at the state in
 * mid load. The navigation bus is static and is reset around the tests. Guide tests create a
 * ManualTime before the controller, so the poll interval passes when the test advances it.
 */
#include "features/modules/facturacion/comprobantes/controllers/facturacion_controller.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"

#include "fake_service.h"
#include "manual_timers.h"
#include "facturacion_test_support.h"
#include "routes/facturacion_routes.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_facturacion_controllers {

using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

using facturacion_test::billingClient;

// The same constants script the replies and count the requests, so a changed route cannot leave a
// test counting a path that nothing serves.
const QString kPendientes = kFacturacionServiciosPendientes;
const QString kRegistrados = kFacturacionServiciosRegistradosExternos;
const QString kGuias = kFacturacionGuias;
const QString kGrt = kFacturacionGrtRegistradasExternas;

// Builds a list reply whose services are numbered from 1: itemsBody(2) gives ok true and two items
// with id_servicio 1 and 2, and itemsBody(0) would give an empty array.
QByteArray itemsBody(int count)
{
    QJsonArray items;
    for (int i = 1; i <= count; ++i)
        items.append(QJsonObject{{QStringLiteral("id_servicio"), i}});
    return QJsonDocument(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("items"), items}})
        .toJson(QJsonDocument::Compact);
}

// The argument is pasted in as raw text, so it has to be a valid JSON array by itself: guias("[]")
// becomes {"ok":true,"items":[]}.
FakeResponse guias(const QByteArray &itemsJson)
{
    return FakeResponse::json(200, "{\"ok\":true,\"items\":" + itemsJson + "}");
}

// Finds a row by id whatever its position. Without a match it returns an empty object, whose
// values read as empty strings, so the comparison that follows fails instead of crashing. A row
// without an id reads as 0.
QJsonObject guiaPorId(const QList<QJsonObject> &rows, int id)
{
    for (const QJsonObject &row : rows) {
        if (row.value(QStringLiteral("id")).toInt() == id)
            return row;
    }
    return {};
}

} // namespace

class TstFacturacionControllers : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup before and after a test slot. Without the reset, a listener
    // left by one test would still answer hasLibroVentasListener in the next.
    void init() { ModuleNavigationBus::resetForTests(); }
    void cleanup() { ModuleNavigationBus::resetForTests(); }

    void pendingLoadIsShared();
    void pendingFailureIsKept();
    void pendingListAtItsLimit();
    void failedRegisteredLoadIsRetried();
    void salesBookReloadsBothInboxes();
    void salesBookListenerOfAnotherOwnerStays();

    void guideLoadIsSharedAndFilterChangeReruns();
    void periodMonths();
    void pollingMergesAcceptedGuide();
    void hungStateCallIsCutByItsDeadline();
    void failedGuideLoadKeepsRows();
    void failedRegisteredGuidesKeepList();
    void issuingReloadsCorrectingWaits();
};

// ---- invoicing inboxes ----

void TstFacturacionControllers::pendingLoadIsShared()
{
    FakeService fake;
    // The first reply stays open so that both calls overlap; the second serves the separate load
    // at the end of the test.
    fake.on("GET", kPendientes,
            QList<FakeResponse>{FakeResponse::json(200, itemsBody(2)).heldBack(), FakeResponse::json(200, itemsBody(2))});
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    FacturacionController c(repository);
    QSignalSpy changed(&c, &FacturacionController::changed);
    QSignalSpy held(&fake, &FakeService::requestHeld);

    // QCoro tasks start running when they are called, so the second call meets the first one's
    // load still in flight. Nothing has run the event loop yet, so the spy below cannot have
    // missed its signal.
    QCoro::Task<void> first = c.refreshPendientes();
    QCoro::Task<void> second = c.refreshPendientes();
    QVERIFY(held.wait(5000));
    QVERIFY(c.loading());
    // One signal for the start of the load, with none added by the call that joined it. The end of
    // the load brings the count to 2.
    QCOMPARE(changed.size(), 1);
    fake.releaseHeld();
    runTask(std::move(first));
    runTask(std::move(second));
    QCOMPARE(fake.requestsTo("GET", kPendientes).size(), 1);
    QVERIFY(!c.loading());
    QCOMPARE(c.pendientes().size(), 2);
    QVERIFY(!c.error());
    QVERIFY(!c.pendientesEnLimite());
    QCOMPARE(changed.size(), 2);

    // The slot is free again: a later call loads anew.
    runTask(c.refreshPendientes());
    QCOMPARE(fake.requestsTo("GET", kPendientes).size(), 2);
}

void TstFacturacionControllers::pendingFailureIsKept()
{
    FakeService fake;
    // The second reply has status 200 but ok false, and that must count as a failure too.
    fake.on("GET", kPendientes,
            QList<FakeResponse>{FakeResponse::json(200, itemsBody(1)),
                                FakeResponse::json(200, "{\"ok\":false,\"error\":\"Sin acceso\"}")});
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    FacturacionController c(repository);
    runTask(c.refreshPendientes());
    QCOMPARE(c.pendientes().size(), 1);
    runTask(c.refreshPendientes());
    QCOMPARE(c.error(), std::optional<QString>(QStringLiteral("Sin acceso")));
    // A failed pending load empties the list, so the one row of the earlier load is gone. The
    // registered vouchers and the guides behave otherwise: they keep their rows beside the error.
    QVERIFY(c.pendientes().isEmpty());
    QVERIFY(!c.loading());
}

void TstFacturacionControllers::pendingListAtItsLimit()
{
    FakeService fake;
    // Exactly as many rows as the limit is enough to raise the flag, since a full page may have
    // been cut short. The two rows of pendingLoadIsShared leave it down.
    fake.on("GET", kPendientes, FakeResponse::json(200, itemsBody(ComprobantesFacturacionApi::kLimitePendientes)));
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    FacturacionController c(repository);
    runTask(c.refreshPendientes());
    QVERIFY(c.pendientesEnLimite());
}

void TstFacturacionControllers::failedRegisteredLoadIsRetried()
{
    FakeService fake;
    // One reply for each request expected, in order. The call that is answered from the loaded
    // list sends nothing and so uses up no reply.
    fake.on("GET", kRegistrados,
            QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"Caído\"}"), FakeResponse::json(200, itemsBody(2)),
                                FakeResponse::json(503, "{\"detail\":\"Mantenimiento\"}")});
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    FacturacionController c(repository);
    QSignalSpy changed(&c, &FacturacionController::changed);

    runTask(c.refreshRegistradosExternos());
    QCOMPARE(c.registradosExternosError(), std::optional<QString>(QStringLiteral("Caído")));
    QVERIFY(!c.registradosExternosCargados());
    // This load signals once in total, while a pending load signals both at its start and at its
    // end.
    QCOMPARE(changed.size(), 1);

    // A failure is no load: the next plain call asks again.
    runTask(c.refreshRegistradosExternos());
    QCOMPARE(fake.requestsTo("GET", kRegistrados).size(), 2);
    QCOMPARE(c.registradosExternos().size(), 2);
    QVERIFY(c.registradosExternosCargados());
    QVERIFY(!c.registradosExternosError());

    // After a success a plain call is content with what is held, so the request count stays at 2.
    // Passing true is what forces a new request.
    runTask(c.refreshRegistradosExternos());
    QCOMPARE(fake.requestsTo("GET", kRegistrados).size(), 2);

    // A forced reload that fails keeps the list beside the error.
    runTask(c.refreshRegistradosExternos(true));
    QCOMPARE(fake.requestsTo("GET", kRegistrados).size(), 3);
    QCOMPARE(c.registradosExternos().size(), 2);
    QCOMPARE(c.registradosExternosError(), std::optional<QString>(QStringLiteral("Mantenimiento")));
    QVERIFY(c.registradosExternosCargados());
}

void TstFacturacionControllers::salesBookReloadsBothInboxes()
{
    FakeService fake;
    fake.on("GET", kPendientes, FakeResponse::json(200, itemsBody(1)));
    fake.on("GET", kRegistrados, FakeResponse::json(200, itemsBody(3)));
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    FacturacionController c(repository);
    // Loaded beforehand on purpose: a plain refresh would now send nothing, so a second request
    // can come only from a forced one.
    runTask(c.refreshRegistradosExternos());
    // The bus was cleared before the test, so this listener was put there by the controller.
    QVERIFY(ModuleNavigationBus::hasLibroVentasListener());

    ModuleNavigationBus::notifyLibroVentasActualizado();
    // Forced: the registered vouchers reload although they were loaded.
    QTRY_COMPARE_WITH_TIMEOUT(fake.requestsTo("GET", kRegistrados).size(), 2, 5000);
    // Waits for the row and not for the request, because the fake counts a request before the
    // controller has read its reply.
    QTRY_COMPARE_WITH_TIMEOUT(c.pendientes().size(), 1, 5000);
    QCOMPARE(fake.requestsTo("GET", kPendientes).size(), 1);
    // The list has three rows before and after the reload, so this holds even if the second reply
    // is still on its way.
    QCOMPARE(c.registradosExternos().size(), 3);

    // Giving up the slot does not wait for the destructor; the controller is still alive when the
    // next line looks.
    c.dispose();
    QVERIFY(!ModuleNavigationBus::hasLibroVentasListener());
}

void TstFacturacionControllers::salesBookListenerOfAnotherOwnerStays()
{
    FakeService fake;
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    int otherCalls = 0;
    {
        // The controller has to be built before the other listener is set, because the bus has a
        // single slot and the later registration takes it.
        FacturacionController first(repository);
        // A newer controller of another login took the slot.
        const ModuleNavigationBus::Registration other =
            ModuleNavigationBus::setLibroVentasListener([&otherCalls] { ++otherCalls; });
        // The handle dies with the block and the listener is still there afterwards, so the
        // registration does not depend on keeping the handle. The controller dies there as well
        // and must leave a slot that is no longer its own.
        Q_UNUSED(other);
    }
    QVERIFY(ModuleNavigationBus::hasLibroVentasListener());
    ModuleNavigationBus::notifyLibroVentasActualizado();
    QCOMPARE(otherCalls, 1);
    // Gives a reload started by mistake the time to reach the fake; without the wait an empty
    // request list would prove nothing.
    test_support::processEventsFor(50);
    QVERIFY(fake.requests().isEmpty());
}

// ---- guides ----

void TstFacturacionControllers::guideLoadIsSharedAndFilterChangeReruns()
{
    ManualTime time;
    FakeService fake;
    fake.on("GET", kGuias,
            QList<FakeResponse>{guias("[{\"id\":1,\"estado_sunat\":\"aceptado\"}]").heldBack(),
                                guias("[{\"id\":2,\"estado_sunat\":\"aceptado\"}]")});
    auto api = billingClient(fake.baseUrl());
    GuiasController c(api->guias);
    QSignalSpy held(&fake, &FakeService::requestHeld);

    // cargar and refresh join the same load. The two filter changes made while it is held must not
    // send a request each, but fold into one rerun when it ends.
    QCoro::Task<void> first = c.cargar();
    QCoro::Task<void> second = c.refresh();
    QVERIFY(held.wait(5000));
    c.filtrarPorTipo(QStringLiteral("09"));
    c.filtrarPorStatus(QStringLiteral("aceptado"));
    // Lets a request sent too early arrive, so that the count of 1 means something.
    processEventsFor(20);
    QCOMPARE(fake.requestsTo("GET", kGuias).size(), 1);
    fake.releaseHeld();
    runTask(std::move(first));
    runTask(std::move(second));

    // One rerun, with the latest filters, before the shared load ends.
    const QList<FakeRequest> sent = fake.requestsTo("GET", kGuias);
    QCOMPARE(sent.size(), 2);
    // The first request left before the filters were set, so it carries the limit alone.
    QCOMPARE(sent.at(0).query, QStringLiteral("limit=50"));
    QCOMPARE(sent.at(1).query, QStringLiteral("limit=50&tipo=09&sunat_status=aceptado"));
    QCOMPARE(c.guias().size(), 1);
    // Id 2 comes from the second reply: the rows of the outdated first answer do not stay.
    QCOMPARE(c.guias().at(0).value(QStringLiteral("id")).toInt(), 2);
    QVERIFY(c.loaded());
    QVERIFY(!c.loading());
    // An accepted guide is final, so there is nothing left to poll for.
    QVERIFY(!c.pollingActivo());

    // Idle: a filter change loads at once; the period stays.
    c.limpiarFiltros();
    QTRY_COMPARE_WITH_TIMEOUT(fake.requestsTo("GET", kGuias).size(), 3, 5000);
    QCOMPARE(fake.requestsTo("GET", kGuias).at(2).query, QStringLiteral("limit=50"));
}

void TstFacturacionControllers::periodMonths()
{
    ManualTime time;
    FakeService fake;
    fake.on("GET", kGuias, QList<FakeResponse>{guias("[{\"id\":1}]"), guias("[]")});
    auto api = billingClient(fake.baseUrl());
    GuiasController c(api->guias);
    const QSet<QString> meses{QStringLiteral("2026-03"), QStringLiteral("2026-01")};

    c.setPeriodoMeses(meses);
    QTRY_VERIFY_WITH_TIMEOUT(c.loaded() && !c.loading(), 5000);
    // The set has no order and a gap: March and January become one range from the first day of the
    // earliest month to the last day of the latest, so February is covered as well.
    QCOMPARE(fake.requests().at(0).query, QStringLiteral("limit=50&fecha_desde=2026-01-01&fecha_hasta=2026-03-31"));
    QCOMPARE(c.fechaDesde(), std::optional<QString>(QStringLiteral("2026-01-01")));

    // The same months while rows are shown: nothing.
    c.setPeriodoMeses(meses);
    processEventsFor(20);
    QCOMPARE(fake.requests().size(), 1);

    // An empty set means all dates.
    c.setPeriodoMeses({});
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!c.loading(), 5000);
    QCOMPARE(fake.requests().at(1).query, QStringLiteral("limit=50"));
    QVERIFY(!c.fechaDesde() && !c.fechaHasta());
    // The second reply has no rows. That is what makes the repeated call below reload, while the
    // same repetition with a row on show did nothing.
    QVERIFY(c.guias().isEmpty());

    // The same (empty) period with no rows and nothing loading reloads.
    c.setPeriodoMeses({});
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 3, 5000);
}

void TstFacturacionControllers::pollingMergesAcceptedGuide()
{
    ManualTime time;
    FakeService fake;
    // Row 1 is still open and must be polled. Row 2 is accepted in capitals and has to count as
    // final as well, or polling could not stop once row 1 is settled.
    fake.on("GET", kGuias,
            guias("[{\"id\":1,\"estado_sunat\":\"en proceso\",\"serie\":\"T001\",\"sunat_description\":\" \"},"
                  "{\"id\":2,\"estado_sunat\":\"ACEPTADO\"}]"));
    const QString estado = kGuias + QStringLiteral("/1/estado");
    // The first answer spells the state with an underscore where the list has a space; both mean
    // the same state, so no change may be signalled.
    fake.on("GET", estado,
            QList<FakeResponse>{FakeResponse::json(200, "{\"data\":{\"id\":1,\"estado_sunat\":\"en_proceso\"}}"),
                                FakeResponse::json(200, "{\"data\":{\"id\":1,\"estado_sunat\":\"aceptado\","
                                                        "\"sunat_description\":\"La guía fue aceptada\"}}")});
    auto api = billingClient(fake.baseUrl());
    GuiasController c(api->guias);
    QSignalSpy changed(&c, &GuiasController::changed);

    runTask(c.cargar());
    QVERIFY(c.pollingActivo());
    // The pass at the end of the load: the same canonical state and an empty description merge nothing.
    QTRY_COMPARE_WITH_TIMEOUT(fake.requestsTo("GET", estado).size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!c.actualizandoEstados(), 5000);
    // These two are the start and the end of the load. The state pass found nothing new and added
    // none.
    QCOMPARE(changed.size(), 2);
    QVERIFY(c.pollingActivo());

    // Nothing is asked before the interval is up.
    time.advance(3999ms);
    processEventsFor(20);
    QCOMPARE(fake.requestsTo("GET", estado).size(), 1);
    // The interval is 4000 ms: after 3999 the timer still waits, and this last one fires it.
    time.advance(1ms);
    QTRY_VERIFY_WITH_TIMEOUT(!c.pollingActivo(), 5000);
    QCOMPARE(fake.requestsTo("GET", estado).size(), 2);
    QCOMPARE(changed.size(), 3);
    const QJsonObject merged = guiaPorId(c.guias(), 1);
    // The state answer has no serie, so T001 must survive from the list row: the answer is merged
    // into the row and does not replace it.
    QCOMPARE(merged.value(QStringLiteral("serie")).toString(), QStringLiteral("T001"));
    // The answer's estado_sunat is stored under sunat_status, the key read here.
    QCOMPARE(merged.value(QStringLiteral("sunat_status")).toString(), QStringLiteral("aceptado"));
    QCOMPARE(merged.value(QStringLiteral("sunat_description")).toString(), QStringLiteral("La guía fue aceptada"));
    QCOMPARE(c.guias().size(), 2);
    // A settled list leaves no timer behind that could wake the controller again.
    QCOMPARE(time.timers.armedCount(), 0);
}

void TstFacturacionControllers::hungStateCallIsCutByItsDeadline()
{
    ManualTime time;
    FakeService fake;
    fake.on("GET", kGuias, guias("[{\"id\":5,\"estado_sunat\":\"enviado\"}]"));
    // This call gets no answer, so its own deadline has to end it. The controller then asks for
    // the guide itself, finds a final state there and stops polling.
    fake.on("GET", kGuias + QStringLiteral("/5/estado"), FakeResponse::never());
    fake.on("GET", kGuias + QStringLiteral("/5"),
            FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":5,\"estado_sunat\":\"RECHAZADO\"}}"));
    auto api = billingClient(fake.baseUrl());
    GuiasController::Limites limites;
    // A short limit only for the call whose answer never comes.
    limites.estado = 300ms;
    GuiasController c(api->guias, limites);

    runTask(c.cargar());
    QVERIFY(c.pollingActivo());
    // The manual time is not advanced in this test, so the 300 ms must run out in real time, well
    // inside the five seconds allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!c.pollingActivo(), 5000);
    QCOMPARE(fake.requestsTo("GET", kGuias + QStringLiteral("/5")).size(), 1);
    // The state is kept as the server wrote it, capitals included, though it is recognised as
    // final.
    QCOMPARE(c.guias().at(0).value(QStringLiteral("sunat_status")).toString(), QStringLiteral("RECHAZADO"));
    QVERIFY(!c.actualizandoEstados());
}

void TstFacturacionControllers::failedGuideLoadKeepsRows()
{
    ManualTime time;
    FakeService fake;
    fake.on("GET", kGuias,
            QList<FakeResponse>{guias("[{\"id\":1,\"estado_sunat\":\"aceptado\"}]"),
                                FakeResponse::json(502, "{\"detail\":\"Pasarela caída\"}")});
    auto api = billingClient(fake.baseUrl());
    GuiasController c(api->guias);
    runTask(c.cargar());
    QVERIFY(!c.error());
    runTask(c.cargar());
    QCOMPARE(c.error(), std::optional<QString>(QStringLiteral("Pasarela caída")));
    QCOMPARE(c.guias().size(), 1);
    // A failed reload does not undo the earlier success: the list still counts as loaded and its
    // row stays beside the error text taken from detail.
    QVERIFY(c.loaded());
    QVERIFY(!c.loading());
    QVERIFY(!c.guiasEnLimite());
}

void TstFacturacionControllers::failedRegisteredGuidesKeepList()
{
    ManualTime time;
    FakeService fake;
    // The first reply has no ok field and is still accepted; the explicit false in the second is
    // what makes it a failure.
    fake.on("GET", kGrt,
            QList<FakeResponse>{FakeResponse::json(200, "{\"items\":[{\"id_servicio\":3}]}"),
                                FakeResponse::json(200, "{\"ok\":false,\"error\":\"Sin SIRE\"}")});
    auto api = billingClient(fake.baseUrl());
    GuiasController c(api->guias);
    QSignalSpy changed(&c, &GuiasController::changed);
    runTask(c.refreshRegistradasExternas());
    QCOMPARE(c.registradasExternas().size(), 1);
    QVERIFY(c.registradasExternasCargadas());
    runTask(c.refreshRegistradasExternas());
    QCOMPARE(c.registradasExternas().size(), 1);
    QCOMPARE(c.registradasExternasError(), std::optional<QString>(QStringLiteral("Sin SIRE")));
    QVERIFY(!c.loadingRegistradas());
    // Two signals for a load, at its start and its end, and a failed load counts like a good one:
    // 2 × 2 = 4.
    QCOMPARE(changed.size(), 4);
}

void TstFacturacionControllers::issuingReloadsCorrectingWaits()
{
    ManualTime time;
    FakeService fake;
    // The held reply serves the reload after creating, the second the reload after correcting. The
    // refused issue between them must take neither.
    fake.on("GET", kGuias,
            QList<FakeResponse>{guias("[{\"id\":1,\"estado_sunat\":\"aceptado\"}]").heldBack(),
                                guias("[{\"id\":1,\"estado_sunat\":\"aceptado\",\"serie\":\"T002\"}]")});
    fake.on("POST", kGuias, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":1}}"));
    fake.on("POST", kGuias + QStringLiteral("-transportista"), FakeResponse::json(200, "{\"ok\":false,\"error\":\"No\"}"));
    fake.on("PUT", kGuias + QStringLiteral("/1"), FakeResponse::json(200, "{\"ok\":true}"));
    auto api = billingClient(fake.baseUrl());
    GuiasController c(api->guias);
    QSignalSpy held(&fake, &FakeService::requestHeld);

    // Creating returns at once; the list reloads behind it.
    QCOMPARE(runTask(c.crearGuiaRemision({})), (QJsonObject{{QStringLiteral("id"), 1}}));
    // The list request is held and nothing has released it, so creating could not have returned
    // had it waited for the reload.
    QVERIFY(held.wait(5000));
    QVERIFY(c.loading());
    fake.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(!c.loading(), 5000);

    // A refused issue reloads nothing.
    QCOMPARE(errorMessage(runTaskError(c.crearGuiaTransportista({}))), QStringLiteral("No"));
    // Leaves time for a reload that should not come, so the count of 1 covers late requests too.
    processEventsFor(20);
    QCOMPARE(fake.requestsTo("GET", kGuias).size(), 1);

    // Correcting returns once the list has reloaded.
    runTask(c.actualizarGuia(1, {}));
    QCOMPARE(fake.requestsTo("GET", kGuias).size(), 2);
    // T002 is in the second reply alone, so the new rows were already in place when the correction
    // returned.
    QCOMPARE(c.guias().at(0).value(QStringLiteral("serie")).toString(), QStringLiteral("T002"));
    QVERIFY(!c.loading());
}

KORVAN_TEST_MAIN(TstFacturacionControllers)

} // namespace tst_facturacion_controllers

#include "tst_facturacion_controllers.moc"
