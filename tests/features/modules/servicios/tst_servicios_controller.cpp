/*
 * Tests the services repository and controller together with a real ServiciosApi that talks to a
 * FakeService: timeouts and their texts, reading the whole paged list, refreshes after writes, and
 * the downloads and catalogue lists kept in memory. A test builds a Fixture, registers answers on
 * its service, runs tasks and then compares results and the number of requests that arrived.
 * Answers that are held back keep a call open until releaseHeld, so a test can let a limit run out
 * or start more work meanwhile. Where the overlap matters, the test waits for the requestHeld
 * signal before it goes on.
 */
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/repositories/servicios_repository.h"
#include "register_test_support.h"
#include "routes/servicios_routes.h"
#include "task_runner.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QUrlQuery>

#include <memory>
#include <numeric>

namespace tst_servicios_controller {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// `more` is raw JSON members without a leading comma: servicioRow(9, "\"codigo\":\"A\"") gives
// {"id_servicio":9,"id_organizacion":1,"codigo":"A"}.
QByteArray servicioRow(int id, const QByteArray &more = QByteArray())
{
    return QByteArray("{\"id_servicio\":") + QByteArray::number(id) + ",\"id_organizacion\":1"
        + (more.isEmpty() ? QByteArray() : "," + more) + "}";
}

// Services first..last as one page of the list, with the count the service gives.
QByteArray pageOf(int first, int last, std::optional<int> total)
{
    // When first is above last the loop adds nothing and the page is an empty list, which is what
    // a page past the end looks like.
    QList<QByteArray> rows;
    for (int id = first; id <= last; ++id)
        rows << servicioRow(id);
    QByteArray body = listOf(rows);
    // The total is spliced in before the last character, so this relies on listOf ending with the
    // closing brace. Without a total the member is left out altogether.
    if (total)
        body.insert(body.size() - 1, ",\"total\":" + QByteArray::number(*total));
    return body;
}

// Gives 0 when the query has no page or one that is not a number; real pages count from 1.
int pageNumber(const FakeRequest &request)
{
    return QUrlQuery(request.query).queryItemValue(QStringLiteral("page")).toInt();
}

// Answers the list by page number; `failing` pages answer 500.
void servePages(FakeService &service, int count, std::optional<int> total, int failing = 0)
{
    // The handler runs on later requests, after this function has returned, so it copies its
    // values. Calling servePages again on the same service puts new answers in place of the old
    // ones.
    service.on("GET", kServicios, [count, total, failing](const FakeRequest &request) {
        const int n = pageNumber(request);
        // failing = 0 means that no real page fails. A request without a page number also reads as
        // 0 and so gets the 500.
        if (n == failing)
            return FakeResponse::json(500, "{\"detail\":\"Caído\"}");
        // With count 250, page 3 runs from 201 to min(300, 250) = 250, a short page; page 4 would
        // run from 301 to 250 and is empty.
        const int first = (n - 1) * 100 + 1;
        const int last = std::min(n * 100, count);
        return FakeResponse::json(200, pageOf(first, last, total));
    });
}

// Pages in the order the service recorded them, which need not be ascending because several may be
// asked at once.
QList<int> pagesAsked(const FakeService &service)
{
    QList<int> out;
    for (const FakeRequest &r : service.requestsTo("GET", kServicios))
        out << pageNumber(r);
    return out;
}

QList<qint64> idsOf(const QList<Servicio> &items)
{
    QList<qint64> out;
    for (const Servicio &s : items)
        out << s.idServicio;
    return out;
}

// Cuts the wait before a token retry to 5 ms so that tests do not sit through it; the other limits
// keep their defaults.
ServiciosApi::Times apiTimes()
{
    ServiciosApi::Times t;
    t.tokenRetryWait = 5ms;
    return t;
}

// The service lives in the base class, so it exists before the repository asks for its base URL
// and outlives the repository on teardown. The repository takes ownership of the client.
struct Fixture : RegisterServiceFixture
{
    explicit Fixture(ServiciosRepository::Deadlines deadlines = {}, ServiciosApi::Times times = apiTimes())
        : repository(std::make_unique<ServiciosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId(), times),
                     deadlines)
    {
    }
    ServiciosRepository repository;
};

// For tests that must run into the repository's own limit. Deadlines other than these two keep
// their defaults.
ServiciosRepository::Deadlines shortStandard()
{
    ServiciosRepository::Deadlines d;
    d.standard = 250ms;
    d.catalogo = 250ms;
    return d;
}

} // namespace

// Qt Test calls a slot once for each row that the slot of the same name ending in _data provides.
// The class has no data members, so no test depends on what another left behind.
class TstServiciosController : public QObject
{
    Q_OBJECT
private slots:
    void repositoryTimeoutTexts_data();
    void repositoryTimeoutTexts();
    void absorbedTimeouts();
    void otherFailuresPassUnchanged();
    void listAdjuntosKeepsNewestStage();
    void listAllPages_data();
    void listAllPages();
    void listAllEndsOnItsOwn_data();
    void listAllEndsOnItsOwn();
    void pendingCarrierGuideReadsEveryPage();

    void loadHoldsEveryPageAndKeepsListOnFailure();
    void loadTimeoutText();
    void refreshGuardAndForce();
    void forcedRefreshDuringLoadIsNeverStale();
    void activeFiltered();
    void writesRefresh_data();
    void writesRefresh();
    void failedWriteDoesNotRefresh();
    void autoConfirmAnswerCheck();
    void downloadMemo();
    void downloadMemoKeepsOnlyBytes_data();
    void downloadMemoKeepsOnlyBytes();
    void catalogueFetchedOnce();
    void disposeSilencesRunningLoad();
};

// Each text opens with the name of the action, whether the limit that ran out belongs to the
// repository or to the client below it.
void TstServiciosController::repositoryTimeoutTexts_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("message");
    QTest::newRow("read, own deadline") << 0 << "Obtener servicio se demoró demasiado (timeout).";
    QTest::newRow("shipper reading past its 45 s") << 1 << "Automático remitente se demoró demasiado (timeout).";
    QTest::newRow("ticket confirmation's body limit, repository's text")
        << 2 << "Confirmar automático ticket peso se demoró demasiado (timeout).";
    QTest::newRow("upload's head limit, repository's text") << 3 << "Subir adjunto se demoró demasiado (timeout).";
}

void TstServiciosController::repositoryTimeoutTexts()
{
    QFETCH(int, which);
    QFETCH(QString, message);
    // Short only where the answer is held back: the repository's limit for
    // rows 0 and 1, the client's body or head limit for rows 2 and 3.
    ServiciosRepository::Deadlines deadlines;
    ServiciosApi::Times times = apiTimes();
    if (which <= 1)
        deadlines = shortStandard();
    else if (which == 2)
        times.confirmTicketBody = 250ms;
    else
        times.uploadHead = 250ms;
    Fixture f(deadlines, times);
    // All routes are registered in every row; `which` decides which one is used.
    const FakeResponse held = FakeResponse::json(200, "{\"id_servicio\":7}").heldBack();
    f.service.on("GET", servicioPath(7), held);
    f.service.on("POST", kAutoRemitente, held);
    // This body is sent in pieces instead of being held whole, so that the answer has begun and
    // the limit on the body is the one that runs out.
    f.service.on("POST", "/api/auth/servicios/7/auto/ticket-peso/confirm",
                 FakeResponse::json(200, "{\"id_servicio\":7}").inSteps(3));
    f.service.on("POST", "/api/auth/servicios/7/adjuntos/otro", held);
    std::exception_ptr error;
    if (which == 0)
        error = runTaskError(f.repository.getById(7));
    else if (which == 1)
        error = runTaskError(f.repository.autoProposeRemitente("x", "g.pdf", std::nullopt));
    else if (which == 2)
        error = runTaskError(f.repository.autoConfirmTicketPeso("x", "t.jpg", 7, TicketPesoConfirmado()));
    else
        error = runTaskError(f.repository.uploadAdjunto("x", "a.pdf", 7, std::nullopt, QStringLiteral("otro")));
    // The type is checked as well as the text, so an ordinary failure that happened to carry the
    // same words would not pass.
    QVERIFY(errorAs<TimeoutException>(error));
    QCOMPARE(errorMessage(error), message);
    f.service.releaseHeld();
}

// Two reads turn their own timeout into an empty result instead of an error: the catalogue gives
// an empty list, the download gives no bytes.
void TstServiciosController::absorbedTimeouts()
{
    Fixture f(shortStandard());
    f.service.on("GET", kCatalogoCarga, FakeResponse::json(200, "{}").heldBack());
    f.service.on("GET", "/api/auth/servicios/7/archivos/3/download", FakeResponse{200, "pdf", {}}.heldBack());
    QCOMPARE(runTask(f.repository.listDescripcionesCargaCatalogo()), QStringList());
    QCOMPARE(runTask(f.repository.downloadAdjunto(7, 3)), std::nullopt);
    f.service.releaseHeld();
}

// The catalogue read absorbs a timeout but not a refusal: its 500 must still reach the caller,
// with action, status and the service's detail in the text.
void TstServiciosController::otherFailuresPassUnchanged()
{
    Fixture f;
    f.service.on("GET", kCatalogoCarga, FakeResponse::json(500, "{\"detail\":\"x\"}"));
    f.service.on("GET", servicioPath(7), FakeResponse::json(404, "{\"detail\":\"No existe\"}"));
    QCOMPARE(errorMessage(runTaskError(f.repository.getById(7))), QStringLiteral("Obtener servicio falló (404): No existe"));
    QCOMPARE(errorMessage(runTaskError(f.repository.listDescripcionesCargaCatalogo())),
             QStringLiteral("Catálogo descripciones de carga falló (500): x"));
}

// Links 7 and 9 share the type ticket_peso, so 7 gives way to 9. Link 2 is the single one of its
// type and stays, which leaves 2 and 9.
void TstServiciosController::listAdjuntosKeepsNewestStage()
{
    Fixture f;
    f.service.on("GET", "/api/auth/servicios/7/adjuntos",
                 FakeResponse::json(200, listOf({"{\"id_vinculo\":7,\"id_archivo\":70,\"tipo_doc\":\"ticket_peso\"}",
                                                 "{\"id_vinculo\":2,\"id_archivo\":20,\"tipo_doc\":\"otro\"}",
                                                 "{\"id_vinculo\":9,\"id_archivo\":90,\"tipo_doc\":\"ticket_peso\"}"})));
    QList<qint64> links;
    for (const ServicioAdjunto &a : runTask(f.repository.listAdjuntos(7)))
        links << a.idVinculo;
    QCOMPARE(links, QList<qint64>({2, 9}));
}

void TstServiciosController::listAllPages_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("withTotal");
    QTest::addColumn<int>("failing");
    // The pages that must have been asked, in ascending order.
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<int>("mayAskPast"); // pages past the end that may go out before it is known
    // 250 services at 100 a page make three pages, known as soon as page 1 brings the total.
    QTest::newRow("three pages from the total") << 250 << true << 0 << QList<int>{1, 2, 3} << 0;
    // 300 is exactly three full pages. Waiting for a short page would ask for a fourth; the total
    // makes that needless.
    QTest::newRow("total fills the last page: no empty page asked") << 300 << true << 0 << QList<int>{1, 2, 3} << 0;
    QTest::newRow("seven pages, a few at a time") << 650 << true << 0 << QList<int>{1, 2, 3, 4, 5, 6, 7} << 0;
    QTest::newRow("one short page") << 40 << true << 0 << QList<int>{1} << 0;
    // The end shows when page 3 comes back with 50 rows. By then up to pagesInFlight - 1 later
    // pages may already have gone out.
    QTest::newRow("no total: until a short page") << 250 << false << 0 << QList<int>{1, 2, 3} << pagesInFlight - 1;
    // Page 3 is in flight with page 2; when page 2's failure comes first it may be stopped before it is sent.
    QTest::newRow("a failed page fails the list") << 250 << true << 2 << QList<int>{1, 2} << 1;
}

void TstServiciosController::listAllPages()
{
    QFETCH(int, count);
    QFETCH(bool, withTotal);
    QFETCH(int, failing);
    QFETCH(QList<int>, asked);
    QFETCH(int, mayAskPast);
    Fixture f;
    // The total sent is the true count or none at all, which makes the reader find the end in one
    // of two ways.
    servePages(f.service, count, withTotal ? std::optional<int>(count) : std::nullopt, failing);
    const auto outcome = runTaskOutcome(f.repository.listAll());
    QList<int> pages = pagesAsked(f.service);
    // Pages in flight together can arrive in any order, so they are sorted before the comparison.
    std::sort(pages.begin(), pages.end());
    // Together with the next check this is exact when mayAskPast is 0. In the failing row pages 1
    // and 2 must be there and one more may be.
    QVERIFY(pages.size() <= asked.size() + mayAskPast);
    QCOMPARE(pages.mid(0, asked.size()), asked);
    for (const FakeRequest &r : f.service.requests())
        QVERIFY(r.query.contains(QLatin1String("page_size=100")));
    // A failed list has no value, so the item checks below must not run.
    if (failing) {
        QCOMPARE(errorMessage(outcome.error), QStringLiteral("Listar servicios falló (500): Caído"));
        return;
    }
    QVERIFY(!outcome.error);
    QCOMPARE(outcome.value->items.size(), count);
    // With the count, the first and last ids show that the pages were joined by page number,
    // whatever order their answers came in.
    QCOMPARE(outcome.value->items.first().idServicio, 1);
    QCOMPARE(outcome.value->items.last().idServicio, count);
}

// The services' list goes through the same paged-list reader: a service that
// never ends it still ends the load, at once or at the ceiling (here 500).
void TstServiciosController::listAllEndsOnItsOwn_data()
{
    QTest::addColumn<int>("shape"); // 0: same page forever, 1: endless new pages, 2: total 10^9 with short pages
    QTest::addColumn<int>("items"); // -1: the load fails as too long
    QTest::addColumn<int>("mostAsked");
    // Page 2 brings ids 1 to 100 again and nothing new, so the list ends with 100 items and no
    // error.
    QTest::newRow("same page forever") << 0 << 100 << 5;
    // Five pages of 100 reach the ceiling of 500, so a sixth must not be asked and the load fails.
    QTest::newRow("endless new pages") << 1 << -1 << 5;
    // The total on page 1 is already far above the ceiling, so the load fails after a single
    // request.
    QTest::newRow("total 10^9 with short pages") << 2 << -1 << 1;
}

void TstServiciosController::listAllEndsOnItsOwn()
{
    QFETCH(int, shape);
    QFETCH(int, items);
    QFETCH(int, mostAsked);
    Fixture f;
    // Set before the load starts. It also appears in the error text below, so the two numbers go
    // together.
    f.repository.setFullListCeiling(500);
    f.service.on("GET", kServicios, [shape](const FakeRequest &request) {
        const int n = pageNumber(request);
        if (shape == 0)
            return FakeResponse::json(200, pageOf(1, 100, std::nullopt));
        // Page 3 holds 201 to 300: each page is full and new, so neither a short page nor a repeat
        // ends the list.
        if (shape == 1)
            return FakeResponse::json(200, pageOf(100 * n - 99, 100 * n, std::nullopt));
        // Each page has one service, its id being the page number; a reader that trusted the total
        // would go on almost without end.
        return FakeResponse::json(200, pageOf(n, n, 1000000000));
    });
    // Must be set before the load. Qt Test swallows the warning when it comes and fails the test
    // when it does not, so this also checks that the early end is logged.
    if (shape == 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[RegisterPaging\\] /servicios/: la página 2 solo repite.*"));

    const auto outcome = runTaskOutcome(f.repository.listAll());

    if (items < 0)
        QCOMPARE(errorMessage(outcome.error),
                 QStringLiteral("Listar servicios falló: la lista tiene más de 500 registros, demasiados para cargarla completa."));
    else
        QCOMPARE(outcome.value->items.size(), items);
    const QList<int> pages = pagesAsked(f.service);
    QVERIFY(pages.size() <= mostAsked);
    // Bounds the page numbers too, not just how many requests were made: with 100 a page, page 5
    // is the last one below the ceiling.
    QVERIFY(*std::max_element(pages.begin(), pages.end()) <= 5);
}

void TstServiciosController::pendingCarrierGuideReadsEveryPage()
{
    Fixture f;
    // The order shifts between pages: a service seen on page 1 comes again on
    // page 2, which also holds service 120 twice.
    f.service.on("GET", kServicios, [](const FakeRequest &request) {
        // Page 2 starts at 100, the last id of page 1, and the extra row repeats 120. Those are
        // the 2 repeats in the warning.
        QByteArray second = pageOf(100, 150, 150);
        // replace() changes each closing bracket it finds, so this relies on the body having just
        // the one that ends the list.
        second.replace("]", "," + servicioRow(120) + "]");
        return FakeResponse::json(200, pageNumber(request) == 1 ? pageOf(1, 100, 150) : second);
    });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[RegisterPaging\\] /servicios/: 2 registros llegaron repetidos.*"));
    const ServiciosPage all = runTask(f.repository.listPendientesGrt());
    // Expected ids 1 to 150, each once and in order, after the repeats are dropped.
    QList<qint64> each(150);
    std::iota(each.begin(), each.end(), 1);
    QCOMPARE(idsOf(all.items), each);
    QCOMPARE(all.total, 150);
    // The filter must go with each page, not just the first, or later pages would bring services
    // that are not pending.
    for (const FakeRequest &r : f.service.requests()) {
        QVERIFY(r.query.contains(QLatin1String("page_size=100&pendiente_grt=true")));
        QVERIFY(!r.query.contains(QLatin1String("search")));
    }
}

void TstServiciosController::loadHoldsEveryPageAndKeepsListOnFailure()
{
    Fixture f;
    servePages(f.service, 250, 250);
    // The controller works on the fixture's repository, so it is declared after the fixture and
    // goes away first.
    ServiciosController controller(f.repository);
    runTask(controller.refresh(true));
    QCOMPARE(controller.items().size(), 250);
    QCOMPARE(controller.activeFiltered().size(), 250);
    // Counts finished loads: it stays at 1 after the failed one below.
    QCOMPARE(controller.loadCount(), 1);
    QVERIFY(!controller.error());

    // Same list, but now page 3 answers 500, so the load fails although other pages can be read.
    servePages(f.service, 250, 250, 3);
    runTask(controller.refresh(true));
    QCOMPARE(controller.items().size(), 250); // kept, never partly replaced
    // The controller puts "Exception: " before the repository's text. The failure ends up in
    // error() and is not thrown at the caller of refresh.
    QCOMPARE(controller.error(), std::optional<QString>("Exception: Listar servicios falló (500): Caído"));
    QVERIFY(!controller.loading());
    QCOMPARE(controller.loadCount(), 1);
}

// A load that runs past the 250 ms limit must end like any other failure: a text in error() and
// loading() back to false, with nothing left waiting on the held answer.
void TstServiciosController::loadTimeoutText()
{
    Fixture f(shortStandard());
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(1, 3, 3)).heldBack());
    ServiciosController controller(f.repository);
    runTask(controller.refresh(true));
    QCOMPARE(controller.error(), std::optional<QString>("Exception: La carga de servicios se demoró demasiado (timeout)."));
    QVERIFY(!controller.loading());
    f.service.releaseHeld();
}

void TstServiciosController::refreshGuardAndForce()
{
    Fixture f;
    servePages(f.service, 3, 3);
    ServiciosController controller(f.repository);
    runTask(controller.refresh());
    QCOMPARE(f.requestsTo("GET", kServicios), 1);
    // The fixture's clock is moved by hand, so the test does not wait. 200 ms after a load a plain
    // refresh is still skipped, without a request or a signal.
    f.clock.advanceMs(200);
    // Created after the first load, so it counts just the signals of the refreshes that follow.
    QSignalSpy changed(&controller, &RegisterController::changed);
    runTask(controller.refresh());
    QCOMPARE(f.requestsTo("GET", kServicios), 1);
    QCOMPARE(changed.count(), 0);
    runTask(controller.refresh(true));
    QCOMPARE(f.requestsTo("GET", kServicios), 2);
    QCOMPARE(changed.count(), 2); // load started, load ended
    // 500 ms after the forced load the guard has passed and a plain refresh asks again.
    f.clock.advanceMs(500);
    runTask(controller.refresh());
    QCOMPARE(f.requestsTo("GET", kServicios), 3);
}

// A forced refresh asked while a load that began before a write is running
// waits for one more load, never hands back the older list, and all such
// refreshes share that one load.
void TstServiciosController::forcedRefreshDuringLoadIsNeverStale()
{
    Fixture f;
    // Answers are given in turn. The held one has services 1 and 2, the next also has 3, so the
    // ids tell which load the controller kept.
    f.service.on("GET", kServicios, QList<FakeResponse>{FakeResponse::json(200, pageOf(1, 2, 2)).heldBack(),
                                                   FakeResponse::json(200, pageOf(1, 3, 3))});
    f.service.on("PUT", servicioPath(1), FakeResponse::json(200, "{}"));
    ServiciosController controller(f.repository);
    // A QCoro task starts running when it is called, so the load is under way before anything
    // waits for it.
    QCoro::Task<void> first = controller.refresh(true);
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    // The request may already be held when the spy is asked, hence the count first. Going on
    // earlier could let the write overtake the load, and there would be nothing stale to test.
    QVERIFY(held.count() > 0 || held.wait(5000));
    // The write finishes while the old load is still held, and asks for a background refresh of
    // its own.
    QCoro::Task<void> second = controller.updateServicio(1, ServicioSeleccionGuia());
    runTask(std::move(second));
    // Both start before the release, so they meet the old load still running and must not settle
    // for its answer.
    QCoro::Task<void> forcedA = controller.refresh(true);
    QCoro::Task<void> forcedB = controller.refresh(true);
    f.service.releaseHeld();
    runTask(std::move(forcedA));
    runTask(std::move(forcedB));
    runTask(std::move(first));
    QCOMPARE(idsOf(controller.items()), QList<qint64>({1, 2, 3}));
    QTRY_VERIFY_WITH_TIMEOUT(!controller.loading(), 5000);
    // One request for the old load and one for the load shared by the write's refresh and both
    // forced ones.
    QCOMPARE(f.requestsTo("GET", kServicios), 2);
}

void TstServiciosController::activeFiltered()
{
    Fixture f;
    // Each row holds the search text in a different field, in mixed case or inside a longer word.
    // Row 11 is inactive, row 12 splits the text over two fields, and row 3 has it in
    // observaciones.
    f.service.on("GET", kServicios,
                 FakeResponse::json(200, listOf({servicioRow(1, "\"codigo\":\"EXP-12\""),
                                                 servicioRow(9, "\"codigo\":\"EXP-120\""),
                                                 servicioRow(4, "\"origen\":\"Almacén exp-12 norte\""),
                                                 servicioRow(5, "\"cliente_nombre\":\"CLIENTE EXP-12\""),
                                                 servicioRow(6, "\"numero_guia_remision\":\"exp-12x\""),
                                                 servicioRow(7, "\"numero_guia_transportista\":\"Exp-12\""),
                                                 servicioRow(8, "\"vehiculo_placa\":\"EXP-12\""),
                                                 servicioRow(10, "\"destino\":\"EXP-12\""),
                                                 servicioRow(11, "\"codigo\":\"EXP-12\",\"es_activo\":false"),
                                                 servicioRow(12, "\"codigo\":\"EXP-1\",\"origen\":\"2\""),
                                                 servicioRow(3, "\"observaciones\":\"EXP-12\"")})));
    ServiciosController controller(f.repository);
    runTask(controller.refresh(true));
    // Highest id first, whatever the order of the answer, and without the inactive 11.
    QCOMPARE(idsOf(controller.activeFiltered()), QList<qint64>({12, 10, 9, 8, 7, 6, 5, 4, 3, 1}));
    // Outer spaces and case do not count, and a part of a field is enough: EXP-120 and exp-12x
    // match. Row 3 drops out because observaciones is not searched, and row 12 because its codigo
    // is just EXP-1.
    controller.setSearch(QStringLiteral("  Exp-12 "));
    QCOMPARE(idsOf(controller.activeFiltered()), QList<qint64>({10, 9, 8, 7, 6, 5, 4, 1}));
    // Row 12 has EXP-1 as codigo and 2 as origen. A search that reaches across two fields must not
    // match it.
    controller.setSearch(QStringLiteral("exp-1   2"));
    QVERIFY(controller.activeFiltered().isEmpty());
    // Pickers see every active service, whatever the search.
    QCOMPARE(idsOf(controller.activeItems()), QList<qint64>({12, 10, 9, 8, 7, 6, 5, 4, 3, 1}));
    // The list as the service sent it, inactive ones included.
    QCOMPARE(controller.items().size(), 11);
}

void TstServiciosController::writesRefresh_data()
{
    QTest::addColumn<int>("which");
    // True when the call returns after the new list is in place, false when the refresh goes on
    // after the call has returned.
    QTest::addColumn<bool>("awaited");
    QTest::newRow("update: background") << 0 << false;
    QTest::newRow("shipper patch: background") << 1 << false;
    QTest::newRow("virtual ticket: background") << 2 << false;
    QTest::newRow("create: background") << 3 << false;
    QTest::newRow("bin: awaited") << 4 << true;
    QTest::newRow("confirm complete: awaited") << 5 << true;
}

void TstServiciosController::writesRefresh()
{
    QFETCH(int, which);
    QFETCH(bool, awaited);
    Fixture f;
    // The second answer lacks service 1, so the list itself shows when the refresh after the write
    // has landed.
    f.service.on("GET", kServicios, QList<FakeResponse>{FakeResponse::json(200, pageOf(1, 2, 2)), FakeResponse::json(200, pageOf(2, 2, 1))});
    f.service.on("PUT", servicioPath(1), FakeResponse::json(200, "{}"));
    f.service.on("PATCH", "/api/auth/servicios/1/remitente", FakeResponse::json(200, "{}"));
    f.service.on("POST", "/api/auth/servicios/1/virtual/ticket-peso", FakeResponse::json(200, "{\"ok\":true}"));
    f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":3}"));
    f.service.on("PATCH", "/api/auth/servicios/1/status", FakeResponse::json(200, "{}"));
    f.service.on("POST", "/api/auth/servicios/1/confirmar-completo", FakeResponse::json(200, "{}"));
    ServiciosController controller(f.repository);
    runTask(controller.refresh(true));
    QCOMPARE(controller.items().size(), 2);
    switch (which) {
    case 0: runTask(controller.updateServicio(1, ServicioSeleccionGuia())); break;
    case 1: runTask(controller.patchRemitente(1, ServicioRemitentePatch())); break;
    case 2: QVERIFY(runTask(controller.virtualTicketPeso(1, ServicioTicketVirtualInput())).value("ok").toBool()); break;
    case 3: QCOMPARE(runTask(controller.createServicio(ServicioSeleccionGuia())), 3); break;
    case 4: runTask(controller.setActive(1)); break;
    case 5: runTask(controller.confirmarServicioCompleto(1)); break;
    }
    // An awaited write is checked at once, with no further waiting; that is the whole difference
    // between the two kinds. The others are polled for up to 5 seconds.
    if (awaited)
        QCOMPARE(idsOf(controller.items()), QList<qint64>({2})); // fresh on return
    else
        QTRY_COMPARE_WITH_TIMEOUT(idsOf(controller.items()), QList<qint64>({2}), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!controller.loading(), 5000);
    // The first load and one refresh: a write must not cause two.
    QCOMPARE(f.requestsTo("GET", kServicios), 2);
}

// A refused write passes its error to the caller and leaves the list as it was, with no second
// request for it.
void TstServiciosController::failedWriteDoesNotRefresh()
{
    Fixture f;
    servePages(f.service, 2, 2);
    f.service.on("PATCH", "/api/auth/servicios/1/status", FakeResponse::json(409, "{\"detail\":\"Facturado\"}"));
    ServiciosController controller(f.repository);
    runTask(controller.refresh(true));
    QCOMPARE(errorMessage(runTaskError(controller.setActive(1))), QStringLiteral("Cambiar estado falló (409): Facturado"));
    QCOMPARE(f.requestsTo("GET", kServicios), 1);
}

void TstServiciosController::autoConfirmAnswerCheck()
{
    Fixture f;
    servePages(f.service, 2, 2);
    // The first answer is a 200 without id_servicio and must count as a failure. The second gives
    // the id as 1.0, which must be read as 1.
    f.service.on("POST", "/api/auth/servicios/1/auto/transportista/confirm",
                 QList<FakeResponse>{FakeResponse::json(200, "{\"ok\":true,\"estado\":\"completo\"}"),
                                     FakeResponse::json(200, "{\"id_servicio\":1.0}")});
    ServiciosController controller(f.repository);
    runTask(controller.refresh(true));
    const QString message =
        errorMessage(runTaskError(controller.autoConfirmTransportista("x", "g.pdf", 1, QStringLiteral("V1"), std::nullopt)));
    // The answer is quoted with its keys in alphabetical order, so estado comes before ok although
    // the body has them the other way round.
    QCOMPARE(message, QStringLiteral("Respuesta inválida: {estado: completo, ok: true}"));
    // Gives a background refresh time to show itself before the count is taken, since the call
    // itself would not wait for it.
    test_support::processEventsFor(50);
    QCOMPARE(f.requestsTo("GET", kServicios), 1);
    QCOMPARE(runTask(controller.autoConfirmTransportista("x", "g.pdf", 1, QStringLiteral("V1"), std::nullopt)), 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", kServicios), 2, 5000);
}

void TstServiciosController::downloadMemo()
{
    Fixture f;
    const QString path = QStringLiteral("/api/auth/servicios/7/archivos/3/download");
    f.service.on("GET", path, FakeResponse{200, "%PDF-uno", {}}.heldBack());
    ServiciosController controller(f.repository);
    QCOMPARE(ServiciosController::downloadCacheKey(7, 3), QStringLiteral("7::3"));
    // Both calls are made before the answer is released, so the second must join the first one's
    // request instead of sending its own.
    QCoro::Task<std::optional<QByteArray>> a = controller.downloadAdjunto(7, 3);
    QCoro::Task<std::optional<QByteArray>> b = controller.downloadAdjunto(7, 3);
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    QVERIFY(held.count() > 0 || held.wait(5000));
    f.service.releaseHeld();
    QCOMPARE(runTask(std::move(a)), std::optional<QByteArray>("%PDF-uno"));
    QCOMPARE(runTask(std::move(b)), std::optional<QByteArray>("%PDF-uno"));
    QCOMPARE(f.requestsTo("GET", path), 1);
    // Now the bytes come from memory, and the request count stays at 1.
    QCOMPARE(runTask(controller.downloadAdjunto(7, 3)), std::optional<QByteArray>("%PDF-uno"));
    QCOMPARE(f.requestsTo("GET", path), 1);

    // The new answer alone changes nothing for the caller; it is the invalidation that makes the
    // next download ask again.
    f.service.on("GET", path, FakeResponse{200, "%PDF-dos", {}});
    controller.invalidarDownloadCache(7, 3);
    QCOMPARE(runTask(controller.downloadAdjunto(7, 3)), std::optional<QByteArray>("%PDF-dos"));
    QCOMPARE(f.requestsTo("GET", path), 2);

    // Bytes put in by hand, as after an upload, are served without a request. No answer is
    // registered for file 4, so asking would not give them.
    controller.seedAdjuntoDownloadCache(7, 4, "%PDF-subido");
    QCOMPARE(runTask(controller.downloadAdjunto(7, 4)), std::optional<QByteArray>("%PDF-subido"));
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/auth/servicios/7/archivos/4/download")), 0);
}

void TstServiciosController::downloadMemoKeepsOnlyBytes_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("refused") << "404";
    QTest::newRow("timed out") << "timeout";
    QTest::newRow("connection dropped") << "drop";
}

void TstServiciosController::downloadMemoKeepsOnlyBytes()
{
    QFETCH(QString, failure);
    // Just the timeout row gets the short limits; the other two fail through what the service
    // does.
    Fixture f(failure == QLatin1String("timeout") ? shortStandard() : ServiciosRepository::Deadlines());
    const QString path = QStringLiteral("/api/auth/servicios/7/archivos/3/download");
    QList<FakeResponse> answers;
    if (failure == QLatin1String("404"))
        answers << FakeResponse::json(404, "{}");
    else if (failure == QLatin1String("drop"))
        answers << FakeResponse::drop() << FakeResponse::drop(); // Qt sends a GET once more on a dropped connection
    else
        answers << FakeResponse{200, "tarde", {}}.heldBack();
    // Last in the queue, so it reaches the second download if the first failure was not
    // remembered.
    answers << FakeResponse{200, "%PDF", {}};
    f.service.on("GET", path, answers);
    ServiciosController controller(f.repository);
    const auto outcome = runTaskOutcome(controller.downloadAdjunto(7, 3));
    // No bytes in any of the rows: the refusal and the timeout give an empty optional, the dropped
    // connection gives an error.
    QVERIFY(!outcome.value || !outcome.value->has_value());
    QCOMPARE(bool(outcome.error), failure == QLatin1String("drop"));
    f.service.releaseHeld();
    f.repository.setDeadlines(ServiciosRepository::Deadlines()); // the answer that comes gets the production limit
    // Counted here and not written as a fixed number, because the dropped row has already sent
    // more than one request.
    const int asked = f.requestsTo("GET", path);
    QCOMPARE(runTask(controller.downloadAdjunto(7, 3)), std::optional<QByteArray>("%PDF"));
    QCOMPARE(f.requestsTo("GET", path), asked + 1);
}

void TstServiciosController::catalogueFetchedOnce()
{
    Fixture f;
    const QString path = kCatalogoCarga;
    // The third answer must not be seen: Otra would turn up if the kept list were fetched again.
    f.service.on("GET", path, QList<FakeResponse>{FakeResponse::json(500, "{\"detail\":\"x\"}"),
                                                 FakeResponse::json(200, "{\"items\":[\"Arena\"]}").heldBack(),
                                                 FakeResponse::json(200, "{\"items\":[\"Otra\"]}")});
    ServiciosController controller(f.repository);
    QVERIFY(!errorMessage(runTaskError(controller.listDescripcionesCargaCatalogo())).isEmpty()); // not kept
    // Two calls at once share the held request, as with downloads.
    QCoro::Task<QStringList> a = controller.listDescripcionesCargaCatalogo();
    QCoro::Task<QStringList> b = controller.listDescripcionesCargaCatalogo();
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    QVERIFY(held.count() > 0 || held.wait(5000));
    f.service.releaseHeld();
    QCOMPARE(runTask(std::move(a)), QStringList({"Arena"}));
    QCOMPARE(runTask(std::move(b)), QStringList({"Arena"}));
    QCOMPARE(runTask(controller.listDescripcionesCargaCatalogo()), QStringList({"Arena"}));
    // The failed request and the shared one. The call just above was served from memory.
    QCOMPARE(f.requestsTo("GET", path), 2);
    // Another limit is another list, asked and kept on its own.
    f.service.on("GET", path, FakeResponse::json(200, "{\"items\":[\"Arena\",\"Ripio\"]}"));
    // The second call with 400 must come from memory, which the count of 3 below confirms.
    QCOMPARE(runTask(controller.listDescripcionesCargaCatalogo(400)), QStringList({"Arena", "Ripio"}));
    QCOMPARE(runTask(controller.listDescripcionesCargaCatalogo(400)), QStringList({"Arena", "Ripio"}));
    // The default list is still Arena, so the longer list did not take its place.
    QCOMPARE(runTask(controller.listDescripcionesCargaCatalogo()), QStringList({"Arena"}));
    QCOMPARE(f.requestsTo("GET", path), 3);
    QCOMPARE(f.service.requests().last().query, QStringLiteral("limit=400"));
}

// After dispose the running load still ends and fills the list, but it sends no more changed
// signals.
void TstServiciosController::disposeSilencesRunningLoad()
{
    Fixture f;
    f.service.on("GET", kServicios, FakeResponse::json(200, pageOf(1, 2, 2)).heldBack());
    ServiciosController controller(f.repository);
    QSignalSpy changed(&controller, &RegisterController::changed);
    QCoro::Task<void> loading = controller.refresh(true);
    // The signal for the start of the load has already come by the time refresh returns its task.
    QCOMPARE(changed.count(), 1);
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    // Makes sure the load is really waiting on the service when dispose is called.
    QVERIFY(held.count() > 0 || held.wait(5000));
    controller.dispose();
    f.service.releaseHeld();
    runTask(std::move(loading));
    // Still the one from the start; a normal load would have sent a second one at its end.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller.items().size(), 2);
    QVERIFY(controller.disposed());
}

KORVAN_TEST_MAIN(TstServiciosController)

} // namespace tst_servicios_controller

#include "tst_servicios_controller.moc"
