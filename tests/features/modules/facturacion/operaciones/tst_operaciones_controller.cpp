/*
 * Drives the billing operations controller and its repository against a fake HTTP service and
 * checks paging, reload rules, failures and how a communication send ends. A Fixture joins
 * service, API clients, repository and controller; a test queues replies on the service, runs
 * coroutines with runTask, then compares the controller's state with the requests the service
 * received. To overlap two loads, a test holds replies back, starts one load detached, waits for
 * the held count, makes its further calls and only then releases. Where the date matters,
 * ManualTime is set before the Fixture exists.
 */
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "facturacion_test_support.h"

#include "core/async/async.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "fake_service.h"
#include "manual_timers.h"
#include "routes/facturacion_routes.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QUrlQuery>

#include <memory>

namespace tst_operaciones_controller {

using namespace test_routes;
using namespace test_support;

namespace {

QByteArray compacto(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A queue of `total` rows served by limit and offset.
FakeService::Handler colaDe(int total)
{
    // The handler runs long after colaDe has returned, so total is captured by value.
    return [total](const FakeRequest &r) {
        const QUrlQuery q(r.query);
        const int limit = q.queryItemValue(QStringLiteral("limit")).toInt();
        const int offset = q.queryItemValue(QStringLiteral("offset")).toInt();
        QJsonArray items;
        // An offset at or past total gives an empty page. With total 250, limit 100 and offset
        // 200, i runs from 200 to 249 and the rows are numbered 201 to 250.
        for (int i = offset; i < std::min(total, offset + limit); ++i)
            items.append(QJsonObject{{"external_id", i + 1}, {"tipo", "01"}, {"serie", "F001"}, {"numero", i + 1}});
        // The total is that of the whole queue, not of the page, so a reader can tell from any
        // page how far to go.
        return FakeResponse::json(200, compacto(QJsonObject{
                                           {"items", items},
                                           {"paginacion", QJsonObject{{"total", total}}},
                                           {"resumen", QJsonObject{{"total_accionables", total}, {"aceptados", 3}}}}));
    };
}

// Member order matters. The clients need the service's address, the repository is built from the
// clients and the controller from the repository; destruction runs in reverse, so the controller
// goes first and the service last.
struct Fixture
{
    FakeService service;
    // Both callbacks answer from constants, so they add no request to those a test counts.
    std::unique_ptr<facturacion_test::BillingClients> api = std::make_unique<facturacion_test::BillingClients>(
        service.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    OperacionesRepository repository{api->operaciones, api->comprobantes, api->guias};
    std::unique_ptr<OperacionesController> controller = std::make_unique<OperacionesController>(repository);
};

// Queues two replies on each of three routes, different enough to show which load was stored: the
// first has 5 subjects, one document and method 001, the second 9 subjects, no documents and
// method 003. With retener only the first reply of each route is held, so a rerun is answered at
// once.
void servirBancarizacion(FakeService &service, bool retener)
{
    // The first statistics reply is wrapped in ok and data while the second is bare. Tests read 5
    // from one and 9 from the other, so both shapes have to parse.
    FakeResponse stats = FakeResponse::json(200, "{\"ok\":true,\"data\":{\"total_sujetos\":5,\"con_bancarizacion\":4}}");
    FakeResponse docs = FakeResponse::json(200, "{\"items\":[{\"numero_completo\":\"F001-3\",\"monto\":2500}]}");
    FakeResponse medios = FakeResponse::json(200, "{\"items\":[{\"codigo\":\"001\",\"descripcion\":\"Depósito\"}]}");
    // The holding has to be set before the replies are copied into the lists below; a later change
    // would not reach the copies.
    if (retener) {
        stats.heldBack();
        docs.heldBack();
        medios.heldBack();
    }
    service.on("GET", kFacturacionBancarizacionEstadisticas, QList<FakeResponse>{stats, FakeResponse::json(200, "{\"total_sujetos\":9}")});
    service.on("GET", kFacturacionSinBancarizacion, QList<FakeResponse>{docs, FakeResponse::json(200, "{\"items\":[]}")});
    service.on("GET", kFacturacionMediosPago,
               QList<FakeResponse>{medios, FakeResponse::json(200, "{\"items\":[{\"codigo\":\"003\"}]}")});
}

} // namespace

// Qt Test runs the private slots as tests, except that one ending in _data supplies the rows for
// the slot of the same name. Q_OBJECT in a .cpp file is why the generated .moc is included at the
// end.
class TstOperacionesController : public QObject
{
    Q_OBJECT
private slots:
    void defaultsAndPeriods();
    void ensureTabLoadedIgnoresOtherTabs();
    void resendQueueReadsEveryPage();
    void queueTotal_data();
    void queueTotal();
    void forcedRefreshesDuringAListingRunOnce();
    void failedListingEmptiesAndAllowsAnotherLoad();
    void bancarizacionRangeOfTheCurrentMonth();
    void monthChangeDuringBancarizacionLoad();
    void sameMonthForcedDuringLoadDoesNothing();
    void oneFailedBancarizacionRequestStoresNothing();
    void alertBodyAndResend();
    void communicationSendEnds_data();
    void communicationSendEnds();
};

void TstOperacionesController::defaultsAndPeriods()
{
    ManualTime time;
    // 00:30 in UTC on 1 April is still 31 March in Lima.
    time.clock.set(QDateTime(QDate(2025, 4, 1), QTime(0, 30), Qt::UTC));
    // Built after the clock is set, so the default months come from the manual time: 00:30 UTC is
    // 19:30 of the day before in Lima, hence 2025-03 and not 2025-04.
    Fixture f;
    QCOMPARE(f.controller->bajasMesYyyyMm(), QStringLiteral("2025-03"));
    QCOMPARE(f.controller->resumenesMesYyyyMm(), QStringLiteral("2025-03"));
    QCOMPARE(f.controller->bancarizacionMesYyyyMm(), QStringLiteral("2025-03"));
    QVERIFY(!f.controller->reenviosLoaded() && !f.controller->bancarizacionLoaded());
    QCOMPARE(f.controller->reenvioColaResumen(), ReenvioColaResumen());
    QVERIFY(!f.controller->bancarizacionEstadisticas());

    QSignalSpy changed(f.controller.get(), &OperacionesController::changed);
    // Setting the month already held must not emit changed. A different month emits it once and
    // leaves the other periods alone.
    f.controller->setBajasPeriodo(2025, 3);
    f.controller->setResumenesPeriodo(2025, 3);
    f.controller->setBancarizacionPeriodo(2025, 3);
    QCOMPARE(changed.size(), 0);
    f.controller->setBajasPeriodo(2024, 11);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(f.controller->bajasMesYyyyMm(), QStringLiteral("2024-11"));
    QCOMPARE(f.controller->resumenesMesYyyyMm(), QStringLiteral("2025-03"));

    // Printed "Exception: uno Exception: dos": only the first goes.
    const auto error = std::make_exception_ptr(AppException(QStringLiteral("uno Exception: dos")));
    QCOMPARE(OperacionesController::fmtError(error), QStringLiteral("uno Exception: dos"));
}

// No replies are queued here, as none of these tabs may reach the service. Tabs 1 and 4, which do
// load, are used in the tests below.
void TstOperacionesController::ensureTabLoadedIgnoresOtherTabs()
{
    Fixture f;
    for (int tab : {0, 2, 5})
        runTask(f.controller->ensureTabLoaded(tab));
    QCOMPARE(f.service.requests().size(), 0);
}

// 250 rows at 100 a page need offsets 0, 100 and 200, the last page bringing 50. That the final
// row is F001-250 shows the pages were joined in order.
void TstOperacionesController::resendQueueReadsEveryPage()
{
    Fixture f;
    f.service.on("GET", kFacturacionPendientesReenvio, colaDe(250));
    runTask(f.controller->ensureTabLoaded(1));
    QCOMPARE(f.controller->reenvios().size(), 250);
    QCOMPARE(f.controller->reenvios().last().numeroCompleto, QStringLiteral("F001-250"));
    QCOMPARE(f.controller->reenvioColaResumen().totalAccionables, 250);
    QVERIFY(f.controller->reenviosLoaded());
    QStringList queries;
    for (const FakeRequest &r : f.service.requestsTo("GET", kFacturacionPendientesReenvio))
        queries << r.query;
    // Sorting makes the comparison independent of the order in which the requests arrived.
    queries.sort();
    QCOMPARE(queries, (QStringList{"limit=100&offset=0", "limit=100&offset=100", "limit=100&offset=200"}));
    // Loaded: a second look at the tab asks nothing.
    runTask(f.controller->ensureTabLoaded(1));
    QCOMPARE(f.service.requestsTo("GET", kFacturacionPendientesReenvio).size(), 3);
}

// In the first two rows the reply carries one item but a larger total, so counting items would
// give 1 and fail. Only without pagination does the number of rows decide.
void TstOperacionesController::queueTotal_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("total");
    QTest::newRow("pagination says 37") << QByteArray("{\"items\":[{\"id\":1}],\"paginacion\":{\"total\":37}}")
                                        << qint64(37);
    QTest::newRow("total as the text 12") << QByteArray("{\"items\":[{\"id\":1}],\"paginacion\":{\"total\":\"12\"}}")
                                          << qint64(12);
    QTest::newRow("no pagination counts the rows") << QByteArray("{\"items\":[{\"id\":1},{\"id\":2}]}") << qint64(2);
}

void TstOperacionesController::queueTotal()
{
    QFETCH(QByteArray, reply);
    QFETCH(qint64, total);
    Fixture f;
    f.service.on("GET", kFacturacionPendientesReenvio, FakeResponse::json(200, reply));
    QCOMPARE(runTask(f.repository.contarPendientesReenvio()), total);
    // Counting asks for a single row, since the total comes with any page.
    QCOMPARE(f.service.requests().constFirst().query, QStringLiteral("limit=1&offset=0"));
}

// The first listing is held with one row. The unforced call during it is dropped, and the two
// forced ones leave a single pending rerun, which brings two rows: two requests for four calls.
void TstOperacionesController::forcedRefreshesDuringAListingRunOnce()
{
    Fixture f;
    f.service.on("GET", kFacturacionPendientesReenvio,
                 QList<FakeResponse>{FakeResponse::json(200, "{\"items\":[{\"id\":1}]}").heldBack(),
                                     FakeResponse::json(200, "{\"items\":[{\"id\":1},{\"id\":2}]}")});
    startDetached(f.controller->refreshReenvios(), QStringLiteral("[test]"));
    // Waits until the first request has reached the service, so the calls below really overlap it
    // and releaseHeld has something to let go.
    QTRY_COMPARE(f.service.heldCount(), 1);
    // These runTask calls must finish while the first reply is still held, so an overlapping
    // refresh returns without waiting for the running load. If it waited, the release below would
    // not be reached.
    runTask(f.controller->refreshReenvios());
    runTask(f.controller->refreshReenvios(true));
    runTask(f.controller->refreshReenvios(true));
    QVERIFY(f.controller->reenviosRecargaPendiente());
    f.service.releaseHeld();
    QTRY_COMPARE(f.controller->reenvios().size(), 2);
    QTRY_VERIFY(!f.controller->loadingReenvios());
    // Gives a surplus third request time to show up before the requests are counted.
    processEventsFor(50);
    QCOMPARE(f.service.requestsTo("GET", kFacturacionPendientesReenvio).size(), 2);
    QVERIFY(!f.controller->reenviosRecargaPendiente());
}

// The detail text of the 500 reply becomes the error shown. The list stays unloaded after the
// failure, so the next refresh goes out without being forced, and its success clears the error.
void TstOperacionesController::failedListingEmptiesAndAllowsAnotherLoad()
{
    Fixture f;
    f.service.on("GET", kFacturacionPendientesReenvio,
                 QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"Servicio caído\"}"), FakeResponse::json(200, "{\"items\":[{\"id\":1},{\"id\":2},{\"id\":3}]}")});
    runTask(f.controller->refreshReenvios());
    QCOMPARE(f.controller->errorReenvios(), std::optional<QString>(QStringLiteral("Servicio caído")));
    QVERIFY(f.controller->reenvios().isEmpty());
    QVERIFY(!f.controller->reenviosLoaded());
    runTask(f.controller->refreshReenvios());
    QCOMPARE(f.controller->reenvios().size(), 3);
    QVERIFY(!f.controller->errorReenvios());
}

// For the current month the range ends today, 7 March, not on the 31st. The payment methods
// request carries no dates.
void TstOperacionesController::bancarizacionRangeOfTheCurrentMonth()
{
    ManualTime time;
    time.clock.set(QDateTime(QDate(2026, 3, 7), QTime(15, 0), Qt::UTC));
    Fixture f;
    servirBancarizacion(f.service, false);
    runTask(f.controller->ensureTabLoaded(4));
    QCOMPARE(f.service.requestsTo("GET", kFacturacionBancarizacionEstadisticas).constFirst().query,
             QStringLiteral("fecha_desde=2026-03-01&fecha_hasta=2026-03-07"));
    QCOMPARE(f.service.requestsTo("GET", kFacturacionSinBancarizacion).constFirst().query,
             QStringLiteral("tipo_documento=todos&fecha_desde=2026-03-01&fecha_hasta=2026-03-07"));
    QCOMPARE(f.service.requestsTo("GET", kFacturacionMediosPago).constFirst().query, QString());
    QVERIFY(f.controller->bancarizacionLoaded());
    QCOMPARE(f.controller->bancarizacionEstadisticas()->totalSujetos, 5);
    QCOMPARE(f.controller->documentosSinBancarizacion().constFirst().monto, Decimal::fromInteger(2500));
    QCOMPARE(f.controller->mediosPagoBancarizacion().constFirst().descripcion, QStringLiteral("Depósito"));
    // Already loaded, so an unforced refresh sends nothing and the count stays at 1.
    runTask(f.controller->refreshBancarizacion());
    QCOMPARE(f.service.requestsTo("GET", kFacturacionBancarizacionEstadisticas).size(), 1);
}

void TstOperacionesController::monthChangeDuringBancarizacionLoad()
{
    ManualTime time;
    time.clock.set(QDateTime(QDate(2026, 3, 7), QTime(15, 0), Qt::UTC));
    Fixture f;
    servirBancarizacion(f.service, true);
    startDetached(f.controller->refreshBancarizacion(), QStringLiteral("[test]"));
    // Three held replies mean that the three requests are out together, none waiting for another's
    // answer.
    QTRY_COMPARE(f.service.heldCount(), 3);
    f.controller->setBancarizacionPeriodo(2024, 2);
    // The running load is for another month, so this forced call is remembered instead of dropped.
    runTask(f.controller->refreshBancarizacion(true));
    f.service.releaseHeld();
    // March's answer is not stored for February; the remembered rerun loads February.
    QTRY_COMPARE(f.service.requestsTo("GET", kFacturacionBancarizacionEstadisticas).size(), 2);
    QTRY_VERIFY(f.controller->bancarizacionLoaded());
    // A past month runs to its last day, and February 2024 has 29.
    QCOMPARE(f.service.requestsTo("GET", kFacturacionBancarizacionEstadisticas).at(1).query,
             QStringLiteral("fecha_desde=2024-02-01&fecha_hasta=2024-02-29"));
    QCOMPARE(f.controller->bancarizacionEstadisticas()->totalSujetos, 9);
    QVERIFY(f.controller->documentosSinBancarizacion().isEmpty());
    QCOMPARE(f.controller->bancarizacionMesYyyyMm(), QStringLiteral("2024-02"));
}

// Unlike the resend queue, a forced refresh here is not remembered when the load under way is for
// the same month. One statistics request is made and its 5 subjects are kept.
void TstOperacionesController::sameMonthForcedDuringLoadDoesNothing()
{
    Fixture f;
    servirBancarizacion(f.service, true);
    startDetached(f.controller->refreshBancarizacion(), QStringLiteral("[test]"));
    QTRY_COMPARE(f.service.heldCount(), 3);
    runTask(f.controller->refreshBancarizacion(true));
    f.service.releaseHeld();
    QTRY_VERIFY(f.controller->bancarizacionLoaded());
    processEventsFor(50);
    QCOMPARE(f.service.requestsTo("GET", kFacturacionBancarizacionEstadisticas).size(), 1);
    QCOMPARE(f.controller->bancarizacionEstadisticas()->totalSujetos, 5);
}

void TstOperacionesController::oneFailedBancarizacionRequestStoresNothing()
{
    Fixture f;
    servirBancarizacion(f.service, false);
    runTask(f.controller->refreshBancarizacion());
    QCOMPARE(f.controller->bancarizacionEstadisticas()->totalSujetos, 5);
    // Registered after the first load, so the forced reload fails on this route while the other
    // two still answer with their second replies.
    f.service.on("GET", kFacturacionMediosPago, FakeResponse::json(500, "{\"detail\":\"Sin medios\"}"));
    runTask(f.controller->refreshBancarizacion(true));
    QCOMPARE(f.controller->errorBancarizacion(), std::optional<QString>(QStringLiteral("Sin medios")));
    // All or nothing: the second statistics answer (9) was not stored.
    QCOMPARE(f.controller->bancarizacionEstadisticas()->totalSujetos, 5);
    // The second documents reply is empty, so a size of 1 shows that the first list was kept.
    QCOMPARE(f.controller->documentosSinBancarizacion().size(), 1);
    QVERIFY(!f.controller->loadingBancarizacion());
}

void TstOperacionesController::alertBodyAndResend()
{
    Fixture f;
    f.service.on("POST", kFacturacionAlertas, FakeResponse::json(201, "{}"));
    f.service.on("POST", resumenReenviarPath(15),
                 FakeResponse::json(200, "{\"ok\":false,\"error\":\"Ticket vencido\"}"));
    // Blank, empty and absent arguments are left out of the body instead of being sent as empty
    // strings. The comparison is on bytes, so key order counts too: titulo before cuerpo.
    runTask(f.api->operaciones.crearAlertaAtencionEmision(QStringLiteral(" "), QStringLiteral("Cuerpo"), QString(), std::nullopt,
                                              QStringLiteral("  "), QStringLiteral("Título")));
    QCOMPARE(f.service.requests().constFirst().body,
             QString::fromUtf8("{\"titulo\":\"Título\",\"cuerpo\":\"Cuerpo\"}").toUtf8());
    // A 200 reply with ok false counts as a failure, and its error text becomes the exception's
    // message. The single request shows that it is not tried again.
    const std::exception_ptr refused =
        runTaskError(f.repository.reenvioService().reenviarPorTipo(15, FactDocumentType::resumenDiario));
    QCOMPARE(errorMessage(refused), QStringLiteral("Ticket vencido"));
    QCOMPARE(f.service.requestsTo("POST", resumenReenviarPath(15)).size(), 1);
}

// The states vary in case and padding, so " Aceptado " and "ACEPTADO" must both count as accepted.
// After a lost answer the send may still have arrived, so the state read decides. If that read
// fails too, the notice is the uncertain-send text, whereas after an answered send it is the
// read's own error.
void TstOperacionesController::communicationSendEnds_data()
{
    QTest::addColumn<QString>("send");  // ok, lost, refused
    QTest::addColumn<QString>("state"); // the state read after it; "!" fails
    // The enum travels as an int, so the table needs no metatype for it.
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("notice");
    using Fin = OperacionesController::EnvioComunicacion::Fin;
    const QString incierto = OperacionesController::textoEnvioIncierto();
    QTest::newRow("accepted") << "ok" << " Aceptado " << int(Fin::aceptada) << "";
    QTest::newRow("rejected") << "ok" << "rejected" << int(Fin::rechazada) << "";
    QTest::newRow("still pending") << "ok" << "enviado" << int(Fin::pendiente) << "";
    QTest::newRow("lost answer, state read") << "lost" << "ACEPTADO" << int(Fin::aceptada) << "";
    QTest::newRow("lost answer, state fails") << "lost" << "!" << int(Fin::sinConfirmar) << incierto;
    QTest::newRow("answered, state fails") << "ok" << "!" << int(Fin::sinConfirmar)
                                           << "No se pudo leer el estado de la comunicación.";
    // Refused: nothing was sent, so no state is asked and sending stays open.
    QTest::newRow("refused") << "refused" << "aceptado" << int(Fin::rehusada) << "Ya fue enviada.";
}

void TstOperacionesController::communicationSendEnds()
{
    QFETCH(QString, send);
    QFETCH(QString, state);
    QFETCH(int, end);
    QFETCH(QString, notice);
    int stateReads = 0;
    // A coroutine lambda's captures live in the lambda object, not in the coroutine frame. Keeping
    // envio and estado as named locals makes them outlast the task that runTask waits for.
    std::function<QCoro::Task<void>()> envio = [send]() -> QCoro::Task<void> {
        if (send == QLatin1String("lost"))
            throw TimeoutException(QStringLiteral("sin respuesta"));
        if (send == QLatin1String("refused"))
            throw FacturacionApiException(409, QStringLiteral("Ya fue enviada."));
        co_return;
    };
    std::function<QCoro::Task<QString>()> estado = [state, &stateReads]() -> QCoro::Task<QString> {
        // Counted before the possible throw, so a failed read is counted as well.
        ++stateReads;
        if (state == QLatin1String("!"))
            throw AppException(QStringLiteral("No se pudo leer el estado de la comunicación."));
        co_return state;
    };
    const OperacionesController::EnvioComunicacion e = runTask(OperacionesController::enviarComunicacion(envio, estado));
    const bool rehusada = end == int(OperacionesController::EnvioComunicacion::Fin::rehusada);
    QCOMPARE(int(e.fin()), end);
    QCOMPARE(e.sinConfirmar(), end == int(OperacionesController::EnvioComunicacion::Fin::sinConfirmar));
    // Refused, unconfirmed and rejected are errors; accepted and still pending are not.
    QCOMPARE(e.esError(), rehusada || e.sinConfirmar() || end == int(OperacionesController::EnvioComunicacion::Fin::rechazada));
    QCOMPARE(e.aviso, notice);
    // The state is read exactly once, even when the read fails, and not at all after a refusal.
    QCOMPARE(stateReads, rehusada ? 0 : 1);
}

KORVAN_TEST_MAIN(TstOperacionesController)

} // namespace tst_operaciones_controller

#include "tst_operaciones_controller.moc"
