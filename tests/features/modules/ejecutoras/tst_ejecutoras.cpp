/*
 * Runs the ejecutoras controller, repository and API together against a fake HTTP service and
 * checks the requests sent, the list kept and the errors shown. Fixture takes the service,
 * repository and controller from a shared register fixture. A test scripts replies for a method
 * and path, drives a controller coroutine to its end with runTask, then compares the controller's
 * lists with the requests the service recorded. Reads come in pages of 100 that are joined into
 * one list, and successful writes lead to a reload, so the list replies must be scripted before a
 * write too. Decoding is also tested alone, straight from JSON.
 */
#include "core/api/api_client.h"
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "register_test_support.h"
#include "routes/ejecutoras_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_ejecutoras {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace ejecutoras_test {

// The id fills every %1, so a unit can be recognised by its texts: unit(7) has area "AREA 7" and
// unit "U7" and, as its name is empty, is displayed as "AREA 7 - U7".
QByteArray unit(int id, bool active = true)
{
    return QStringLiteral("{\"id_ejecutora\":%1,\"nombre\":\"\",\"area_productiva\":\"AREA %1\",\"unidad\":\"U%1\","
                          "\"id_responsable\":%1,\"id_vehiculo_principal\":%1,\"es_activo\":%2}")
        .arg(id)
        .arg(active ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

// A register of `ids` served in pages of `size`, as the service pages its list.
FakeService::Handler pagedRegister(QList<int> ids, int size = 100)
{
    // The handler owns its copy of the ids, because it is called long after this function has
    // returned.
    return [ids = std::move(ids), size](const FakeRequest &request) {
        const int page = FakeService::pageOf(request);
        QList<QByteArray> rows;
        // Pages count from 1. Of 450 ids, page 5 holds the indexes 400 to 449. With 200 ids, page
        // 3 starts at index 200, which is already the end, so the loop does not run and the page
        // is empty.
        for (int i = (page - 1) * size; i < std::min<int>(int(ids.size()), page * size); ++i)
            rows << unit(ids.at(i));
        return FakeResponse::json(200, listOf(rows));
    };
}

// Both ends are included, and a last below the first gives an empty list: range(1, 0) serves the
// row without units.
QList<int> range(int first, int last)
{
    QList<int> out;
    for (int i = first; i <= last; ++i)
        out << i;
    return out;
}

struct Fixture : RegisterFixture<EjecutorasApi, EjecutorasRepository, EjecutorasController>
{
    using RegisterFixture::RegisterFixture;
    // Counts the list queries sent so far, including those that failed or were still unanswered.
    int listRequests() const { return requestsTo("GET", kEjecutoras); }
};

} // namespace ejecutoras_test

using namespace ejecutoras_test;

// A slot ending in _data supplies the rows for the test of the same name; Qt Test runs that test
// once per row.
class TstEjecutoras : public QObject
{
    Q_OBJECT
private slots:
    void readsEveryPage_data();
    void readsEveryPage();
    void repeatedUnitListedOnce();
    void failedLoadKeepsPreviousList_data();
    void failedLoadKeepsPreviousList();
    void reading_data();
    void reading();
    void search_data();
    void search();
    void writeBodies_data();
    void writeBodies();
    void writeFailuresReachTheCaller();
    void deleteThenReload();
};

// Reading stops at the first page with fewer than 100 units. A total that is a multiple of 100
// therefore costs one more, empty page: 200 units take 3 requests and 1,100 take 12, while 450 end
// with the 50 units of page 5.
void TstEjecutoras::readsEveryPage_data()
{
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("requests");
    QTest::newRow("450 units: five pages") << "" << 450 << 5;
    // The suffix is added to the service's base URL, here and below with a final slash. The
    // requests must still arrive at the same list path, the one the handler is registered for.
    QTest::newRow("200 units: a third, empty page") << "/api/auth" << 200 << 3;
    QTest::newRow("1,100 units: read to the end") << "/api/auth/" << 1100 << 12;
    QTest::newRow("none") << "" << 0 << 1;
}

void TstEjecutoras::readsEveryPage()
{
    QFETCH(QString, baseSuffix);
    QFETCH(int, units);
    QFETCH(int, requests);
    Fixture f({.baseSuffix = baseSuffix});
    f.service.on("GET", kEjecutoras, pagedRegister(range(1, units)));

    runTask(f.controller.refresh());

    QVERIFY(!f.controller.error());
    QCOMPARE(f.controller.items().size(), units);
    QCOMPARE(f.controller.hasAnyEjecutora(), units > 0);
    // The ids run from 1 to `units`, so the last id equals the count when the pages were joined in
    // order, even if their answers overlapped.
    if (units)
        QCOMPARE(f.controller.items().last().idEjecutora, qint64(units)); // in page order
    const QList<FakeRequest> sent = f.service.requestsTo("GET", kEjecutoras);
    // The helper returns a description of the first difference, so an empty string means that the
    // number of requests and their queries are as expected.
    QCOMPARE(pagedRequestsMismatch(sent, requests, QStringLiteral("include_inactive=true&page=%1&page_size=100")), QString());
    QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(sent.first().header("x-organization-id"), QByteArray("12"));

    // Another module's single page: active units only, first page by default.
    runTask(f.repository.api().listPage());
    // Inactive units are asked for by the register's own load, which sends true, but not by a
    // plain listPage call.
    QCOMPARE(f.service.requests().last().query, QStringLiteral("include_inactive=false&page=1&page_size=100"));
}

// 100 ids plus 50 make 150 rows on two pages, with id 100 at the end of the first and the start of
// the second. The joined list must hold 149.
void TstEjecutoras::repeatedUnitListedOnce()
{
    Fixture f;
    // The service's order shifted between the pages: unit 100 comes again on page 2.
    f.service.on("GET", kEjecutoras, pagedRegister(range(1, 100) + range(100, 149)));
    runTask(f.controller.refresh());
    QVERIFY(!f.controller.error());
    QCOMPARE(f.controller.items().size(), 149);
    QCOMPARE(f.controller.activeFiltered().size(), 149);
    f.controller.setSearch(QStringLiteral("area 100"));
    // The search is typed in lower case and still finds the upper-case area. One hit shows that
    // the repeated unit is not listed twice.
    QCOMPARE(displayNames(f.controller.activeFiltered()), QStringList{"AREA 100 - U100"});
}

// Each row makes one page fail in its own way and names the text the user sees. The text depends
// on the kind of failure and the status, not on the body.
void TstEjecutoras::failedLoadKeepsPreviousList_data()
{
    QTest::addColumn<int>("failingPage");
    QTest::addColumn<int>("status"); // 0: no answer (time-out), -1: an undecodable unit
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("500 on the third page") << 3 << 500 << QByteArray("fallo") << "Error del servidor al cargar ejecutoras.";
    QTest::newRow("404") << 2 << 404 << QByteArray("{\"detail\":\"Not Found\"}")
                         << "No se pudo cargar ejecutoras (endpoint no encontrado).";
    QTest::newRow("401") << 1 << 401 << QByteArray("{}") << "Sesión inválida. Vuelve a iniciar sesión.";
    QTest::newRow("403") << 1 << 403 << QByteArray("{}") << "No se pudo cargar ejecutoras.";
    // The body does not decide, whatever it says.
    QTest::newRow("403 whose body names a 500") << 2 << 403 << QByteArray("internal server error: upstream 500")
                                                << "No se pudo cargar ejecutoras.";
    QTest::newRow("400 whose body says not found") << 2 << 400 << QByteArray("responsable not found (404)")
                                                   << "No se pudo cargar ejecutoras.";
    QTest::newRow("no answer") << 1 << 0 << QByteArray()
                               << "La carga de ejecutoras tardó demasiado. Revisá que el API (8100) esté activo y reintentá.";
    QTest::newRow("a responsible id that is not an integer") << 2 << -1 << QByteArray() << "No se pudo cargar ejecutoras.";
}

// Loads a small list, makes the second load fail partway and checks that the first list is still
// there in full, with no pages of the failed load mixed in.
void TstEjecutoras::failedLoadKeepsPreviousList()
{
    QFETCH(int, failingPage);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    Fixture f;
    // Two units are fewer than a full page, so this first load takes exactly one request; the
    // count at the end builds on that.
    f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf({unit(1), unit(2)})));
    runTask(f.controller.refresh());
    QCOMPARE(f.controller.items().size(), 2);

    // 250 units make pages of 100, 100 and 50, so a failure planned for page 3 is really reached.
    const FakeService::Handler full = pagedRegister(range(1, 250));
    f.service.on("GET", kEjecutoras, [&](const FakeRequest &request) {
        if (FakeService::pageOf(request) != failingPage)
            return full(request);
        if (status == 0)
            return FakeResponse::never();
        // The first unit on this page is well formed and the second is not. One undecodable unit
        // fails the whole load instead of being skipped.
        if (status < 0)
            return FakeResponse::json(200, listOf({unit(7), "{\"id_ejecutora\":8,\"id_responsable\":\"x8\"}"}));
        return FakeResponse::text(status, body);
    });
    // Only the page that never answers runs on a short limit: it is the first one.
    if (status == 0)
        f.repository.setTimeout(200ms);
    runTask(f.controller.refresh(true));

    // The error sits in the controller's state: runTask returns normally although the load failed.
    QCOMPARE(f.controller.error(), std::optional<QString>(error));
    QCOMPARE(displayNames(f.controller.items()), QStringList({"AREA 1 - U1", "AREA 2 - U2"}));
    QVERIFY(!f.controller.loading());
    // Every page up to the one that failed; past it, at most the pages out with it (aborted).
    const int most = failingPage == 1 ? 1 : failingPage + pagesInFlight - 1;
    // The leading 1 is the first load. With page 3 failing there are at least 1 + 3 requests, and
    // up to pagesInFlight - 1 more that were already out. Page 1 is fetched alone, so when it
    // fails the total is exactly 2.
    QVERIFY(f.listRequests() >= 1 + failingPage && f.listRequests() <= 1 + most);
}

// The rows walk through the fallbacks. The display name is the unit's own name, else area and
// unit, else whichever of the two exists, else "Ejecutora" with the id. The responsible is shown
// by name, else by document number, else by id.
void TstEjecutoras::reading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("responsable");
    QTest::addColumn<qint64>("secundario"); // -1: none
    QTest::newRow("area and unit") << QByteArray("{\"id_ejecutora\":1,\"nombre\":\"\",\"area_productiva\":\"MINA\",\"unidad\":\"VOLQUETES\","
                                                 "\"id_responsable\":4,\"responsable_nombre\":\"ROSA\",\"id_vehiculo_secundario\":9}")
                                   << "MINA - VOLQUETES" << "ROSA" << qint64(9);
    // A name equal to "area - unit" is shown once, not added to the pair. The secondary vehicle
    // also arrives as the string "9" here and is read as the number 9.
    QTest::newRow("name repeating the pair")
        << QByteArray("{\"id_ejecutora\":1,\"nombre\":\"MINA - VOLQUETES\",\"area_productiva\":\"MINA\",\"unidad\":\"VOLQUETES\","
                      "\"id_responsable\":4,\"responsable_dni\":\"12345678\",\"id_vehiculo_secundario\":\"9\"}")
        << "MINA - VOLQUETES" << "12345678" << qint64(9);
    // Empty strings count as missing, so name and document number are passed over and "ID 4"
    // remains. "nueve" is not a number and leaves the secondary vehicle unset without failing the
    // unit.
    QTest::newRow("own name") << QByteArray("{\"id_ejecutora\":1,\"nombre\":\"FLOTA NORTE\",\"area_productiva\":\"MINA\","
                                            "\"unidad\":\"VOLQUETES\",\"id_responsable\":\"4\",\"responsable_nombre\":\"\","
                                            "\"responsable_dni\":\"\",\"id_vehiculo_secundario\":\"nueve\"}")
                              << "FLOTA NORTE" << "ID 4" << qint64(-1);
    QTest::newRow("area only") << QByteArray("{\"id_ejecutora\":1,\"area_productiva\":\"MINA\",\"id_responsable\":4,"
                                             "\"id_vehiculo_secundario\":null}")
                               << "MINA" << "ID 4" << qint64(-1);
    // A missing responsible id reads as 0, in contrast to one that is present but not a number,
    // which fails a load.
    QTest::newRow("unit only") << QByteArray("{\"id_ejecutora\":1,\"unidad\":\"VOLQUETES\"}") << "VOLQUETES" << "ID 0" << qint64(-1);
    QTest::newRow("nothing") << QByteArray("{\"id_ejecutora\":7}") << "Ejecutora 7" << "ID 0" << qint64(-1);
    // Just an empty name falls through to the next choice; blanks are not trimmed, so two of them
    // are the display name.
    QTest::newRow("blanks count as text") << QByteArray("{\"id_ejecutora\":7,\"nombre\":\"  \"}") << "  " << "ID 0" << qint64(-1);
}

void TstEjecutoras::reading()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, displayName);
    QFETCH(QString, responsable);
    QFETCH(qint64, secundario);
    const Ejecutora e = Ejecutora::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(e.displayName(), displayName);
    QCOMPARE(e.displayResponsable(), responsable);
    // The -1 of the data rows stands for no vehicle and must come out as nullopt, not as a number.
    QCOMPARE(e.idVehiculoSecundario, secundario < 0 ? std::nullopt : std::optional<qint64>(secundario));
}

// Rows search the four units that the test below loads, three active and one inactive; results
// come sorted by display name.
void TstEjecutoras::search_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("everything active, by name") << "" << QStringList{"CAMPO - GRÚAS", "FLOTA NORTE", "MINA - VOLQUETES"};
    // Two units share this main plate, so both are found. The plate is stored in upper case and
    // searched in lower case.
    QTest::newRow("main plate as stored") << "abc123" << QStringList{"FLOTA NORTE", "MINA - VOLQUETES"};
    QTest::newRow("secondary plate") << "xyz789" << QStringList{"FLOTA NORTE"};
    // Blanks around the search are ignored, as is its case.
    QTest::newRow("responsible") << "  rosa  " << QStringList{"MINA - VOLQUETES"};
    // FLOTA NORTE hides its unit "VOLQUETES 2" behind its own name, but the search still looks at
    // the unit.
    QTest::newRow("unit behind an own name") << "volq" << QStringList{"FLOTA NORTE", "MINA - VOLQUETES"};
    QTest::newRow("an inactive match is never listed") << "inactiva" << QStringList{};
}

void TstEjecutoras::search()
{
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    Fixture f;
    f.service.on("GET", kEjecutoras,
                 FakeResponse::json(200, listOf({"{\"id_ejecutora\":1,\"area_productiva\":\"MINA\",\"unidad\":\"VOLQUETES\","
                                                 "\"responsable_nombre\":\"ROSA QUISPE\",\"vehiculo_principal_placa\":\"ABC123\","
                                                 "\"es_activo\":true}",
                                                 "{\"id_ejecutora\":2,\"nombre\":\"FLOTA NORTE\",\"area_productiva\":\"MINA\","
                                                 "\"unidad\":\"VOLQUETES 2\",\"vehiculo_principal_placa\":\"ABC123\","
                                                 "\"vehiculo_secundario_placa\":\"XYZ789\",\"es_activo\":true}",
                                                 "{\"id_ejecutora\":3,\"area_productiva\":\"CAMPO\",\"unidad\":\"GRÚAS\",\"es_activo\":true}",
                                                 "{\"id_ejecutora\":4,\"nombre\":\"INACTIVA\",\"es_activo\":false}"})));
    runTask(f.controller.refresh());
    // The full list includes the inactive unit; leaving it out is the job of the filtered lists.
    QCOMPARE(f.controller.items().size(), 4);
    f.controller.setSearch(search);
    QCOMPARE(displayNames(f.controller.activeFiltered()), expected);
    // Pickers of other screens read every active unit, whatever the screen's search.
    QCOMPARE(f.controller.activeItems().size(), 3);
}

// Each row gives the typed input and the exact body expected from it. Texts are trimmed, runs of
// blanks become one and letters turn upper case: "  mina  norte " is sent as "MINA NORTE".
void TstEjecutoras::writeBodies_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<QString>("nombre"); // "-": none
    QTest::addColumn<qint64>("secundario"); // 0: none
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("create, blanks collapsed, no secondary")
        << false << "  mina  norte " << " volquetes" << "-" << qint64(0)
        << QByteArray("{\"area_productiva\":\"MINA NORTE\",\"unidad\":\"VOLQUETES\",\"id_responsable\":4,\"id_vehiculo_principal\":5}");
    QTest::newRow("create with name and secondary")
        << false << "mina" << "u1" << " flota  norte " << qint64(6)
        << QByteArray("{\"nombre\":\"FLOTA NORTE\",\"area_productiva\":\"MINA\",\"unidad\":\"U1\",\"id_responsable\":4,"
                      "\"id_vehiculo_principal\":5,\"id_vehiculo_secundario\":6}");
    // After trimming nothing is left of the name, so the key is omitted, just as when no name is
    // given.
    QTest::newRow("create, a name of blanks is left out")
        << false << "mina" << "u1" << "   " << qint64(0)
        << QByteArray("{\"area_productiva\":\"MINA\",\"unidad\":\"U1\",\"id_responsable\":4,\"id_vehiculo_principal\":5}");
    // Create and update differ here: a create without a secondary vehicle omits the key, while an
    // update sends an explicit null for it.
    QTest::newRow("update clearing the secondary sends null")
        << true << "mina" << "u1" << "-" << qint64(0)
        << QByteArray("{\"area_productiva\":\"MINA\",\"unidad\":\"U1\",\"id_responsable\":4,\"id_vehiculo_principal\":5,"
                      "\"id_vehiculo_secundario\":null}");
    QTest::newRow("update with a secondary")
        << true << "mina" << "u1" << "-" << qint64(6)
        << QByteArray("{\"area_productiva\":\"MINA\",\"unidad\":\"U1\",\"id_responsable\":4,\"id_vehiculo_principal\":5,"
                      "\"id_vehiculo_secundario\":6}");
}

void TstEjecutoras::writeBodies()
{
    QFETCH(bool, update);
    QFETCH(QString, area);
    QFETCH(QString, unidad);
    QFETCH(QString, nombre);
    QFETCH(qint64, secundario);
    QFETCH(QByteArray, body);
    Fixture f;
    // Scripted because a successful write is followed by a reload of the list, which needs an
    // answer.
    f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf({})));
    f.service.on("POST", kEjecutoras, FakeResponse::json(201, "{\"data\":" + unit(7) + "}"));
    f.service.on("PUT", ejecutoraPath(7), FakeResponse::json(200, "{\"data\":" + unit(7) + "}"));
    // Filled by position: area, responsible 4, main vehicle 5, secondary vehicle, name, unit. The
    // 0 and "-" of the rows become nullopt here, so a name of blanks still reaches the code as a
    // name.
    EjecutoraInput input{area, 4, 5, secundario ? std::optional<qint64>(secundario) : std::nullopt,
                         nombre == "-" ? std::nullopt : std::optional<QString>(nombre), unidad};

    if (update)
        runTask(f.controller.updateEjecutora(7, input));
    else
        runTask(f.controller.createEjecutora(input));

    const QList<FakeRequest> sent = update ? f.service.requestsTo("PUT", ejecutoraPath(7))
                                           : f.service.requestsTo("POST", kEjecutoras);
    QCOMPARE(sent.size(), 1);
    // Compared byte for byte, so the order of the keys counts as well as their values.
    QCOMPARE(sent.first().body, body);
    // The forced reload the write started, not awaited by it.
    QTRY_COMPARE_WITH_TIMEOUT(f.listRequests(), 1, 5000);
}

// A refused write throws to whoever awaits it, unlike a failed load, which ends up in the
// controller's error.
void TstEjecutoras::writeFailuresReachTheCaller()
{
    Fixture f;
    f.service.on("POST", kEjecutoras, FakeResponse::text(409, "{\"detail\":\"Ya existe\"}"));
    f.service.on("DELETE", ejecutoraPath(7), FakeResponse::text(500, "no"));
    const EjecutoraInput input{QStringLiteral("MINA"), 4, 5, std::nullopt, std::nullopt, QStringLiteral("U1")};

    const std::exception_ptr created = runTaskError(f.controller.createEjecutora(input));
    // The message joins the action, the status and the raw body; the JSON in the body is not
    // unpacked.
    QCOMPARE(errorMessage(created), QStringLiteral("Error creando ejecutora (409): {\"detail\":\"Ya existe\"}"));
    const std::exception_ptr deleted = runTaskError(f.controller.deleteEjecutora(7));
    QCOMPARE(errorMessage(deleted), QStringLiteral("Error eliminando ejecutora (500): no"));
    // A reload after a create or update runs on its own, so a wrong one could start after the call
    // has ended. These 50 ms let it show up in the count.
    processEventsFor(50);
    QCOMPARE(f.listRequests(), 0); // no reload after a refused write
}

void TstEjecutoras::deleteThenReload()
{
    Fixture f;
    // The two list replies are used in order: the first load sees units 7 and 8, the reload after
    // the delete sees 8 alone.
    f.service.on("GET", kEjecutoras,
                 QList<FakeResponse>{FakeResponse::json(200, listOf({unit(7), unit(8)})), FakeResponse::json(200, listOf({unit(8)}))});
    f.service.on("DELETE", ejecutoraPath(7), FakeResponse::json(200, "{}"));
    runTask(f.controller.refresh());
    QCOMPARE(f.controller.items().size(), 2);
    // A delete waits for its reload, unlike create and update, so the list can be compared right
    // away without polling.
    runTask(f.controller.deleteEjecutora(7));
    // Completes only after the forced reload.
    QCOMPARE(displayNames(f.controller.items()), QStringList{"AREA 8 - U8"});
    QCOMPARE(f.service.requestsTo("DELETE", ejecutoraPath(7)).size(), 1);
}

KORVAN_TEST_MAIN(TstEjecutoras)

} // namespace tst_ejecutoras

#include "tst_ejecutoras.moc"
