/*
 * Tests customers from the JSON record up to the controller, against a fake HTTP service and a
 * clock moved by hand. Calls go through the controller, or at times straight to the repository,
 * and the checks compare the requests received with the items, errors and change signals that
 * result. Throttling depends on that clock: it stands still unless a test advances it, so a second
 * plain refresh would be skipped and tests force it instead. Answers given as a list are handed
 * out in turn, and one marked heldBack() waits for releaseHeld().
 */
#include "core/time/clock.h"
#include "fake_service.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "register_test_support.h"
#include "routes/clientes_routes.h"
#include "routes/lookups_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QSignalSpy>

namespace tst_clientes {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// The one record with an e-mail address, which the e-mail search in filtering() relies on.
const QByteArray kAlfa = "{\"id_cliente\":1,\"ruc_cliente\":\"20123456789\",\"razon_social\":\"ALFA BETA\",\"es_activo\":true,\"email\":\"ventas@alfa.pe\"}";
// The accents in the name and the digits 0456 inside the RUC serve the search rows.
const QByteArray kJose = "{\"id_cliente\":2,\"ruc_cliente\":\"10456789012\",\"razon_social\":\"JOSÉ PÉREZ\",\"es_activo\":true}";
// Its name would sort first, so it would show up at once if inactive customers slipped into a
// list.
const QByteArray kInactive = "{\"id_cliente\":3,\"ruc_cliente\":\"20999999999\",\"razon_social\":\"AAA INACTIVA\",\"es_activo\":false}";
// es_activo is the text "true" rather than the JSON literal, so this record counts as inactive.
const QByteArray kTextActive = "{\"id_cliente\":4,\"ruc_cliente\":\"20888888888\",\"razon_social\":\"AAA TEXTO\",\"es_activo\":\"true\"}";

using Fixture = RegisterFixture<ClientesApi, ClientesRepository, ClientesController>;

} // namespace

// Qt Test runs each private slot, filling the rows of a data-driven test from the slot of the same
// name ending in _data.
class TstClientes : public QObject
{
    Q_OBJECT
private slots:
    void readsRecords_data();
    void readsRecords();
    void nonIntegerIdFailsTheLoad();
    void listWithoutItemsKeepsPreviousList();
    void refreshThrottleAndForce();
    void forcedRefreshDuringLoad_data();
    void forcedRefreshDuringLoad();
    void filtering_data();
    void filtering();
    void createNormalisesAndReloads();
    void createWithoutRucSendsNothing();
    void deactivateThenReloads();
    void rucLookupRules();
    void fetchFailureWording();
    void lateAnswerTimesOut();
};

void TstClientes::readsRecords_data()
{
    // displayName is the full name and shortName the one that prefers the commercial name. fiscal
    // says whether the optional tax data is expected to be present at all.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<bool>("fiscal");
    QTest::newRow("id as integer text") << QByteArray("{\"id_cliente\":\"17\",\"razon_social\":\"ACME\",\"es_activo\":true}")
                                        << qint64(17) << true << "ACME" << "ACME" << false;
    // With no usable name both forms fall back to "Cliente" and the id. A missing es_activo reads
    // as inactive.
    QTest::newRow("no names") << QByteArray("{\"id_cliente\":17,\"razon_social\":\"\"}") << qint64(17) << false
                              << "Cliente 17" << "Cliente 17" << false;
    // The commercial name is trimmed and wins for the short name, while the display name stays
    // with razon_social.
    QTest::newRow("commercial name first for short name")
        << QByteArray("{\"id_cliente\":5,\"razon_social\":\"RAZON\",\"nombre_comercial\":\"  MARCA \",\"es_activo\":true}")
        << qint64(5) << true << "RAZON" << "MARCA" << false;
    // The two names treat blanks differently: the display name returns the two spaces untouched,
    // since the text is not empty, while the short name passes on to "MARCA".
    QTest::newRow("blank razon social still counts for the list name")
        << QByteArray("{\"id_cliente\":6,\"razon_social\":\"  \",\"nombre_comercial\":\"MARCA\"}") << qint64(6) << false << "  "
        << "MARCA" << false;
    // The number 1 does not count as true.
    QTest::newRow("active only for the literal") << QByteArray("{\"id_cliente\":7,\"es_activo\":1}") << qint64(7) << false
                                                 << "Cliente 7" << "Cliente 7" << false;
    // An empty object is treated like an absent one, and so, in the next row, is one holding just
    // an id of 0 and empty texts.
    QTest::newRow("empty fiscal object") << QByteArray("{\"id_cliente\":8,\"fiscal_laravel_avanzado\":{}}") << qint64(8)
                                         << false << "Cliente 8" << "Cliente 8" << false;
    QTest::newRow("fiscal id 0 and empty texts")
        << QByteArray("{\"id_cliente\":9,\"fiscal_laravel_avanzado\":{\"fiscora_client_id\":0,\"distrito\":\"\"}}") << qint64(9)
        << false << "Cliente 9" << "Cliente 9" << false;
    // A real value is enough to keep the tax data, and its id may also arrive as text, "33" giving
    // 33.
    QTest::newRow("fiscal data kept")
        << QByteArray("{\"id_cliente\":10,\"fiscal_laravel_avanzado\":{\"fiscora_client_id\":\"33\",\"codigo_ubigeo\":\"150101\"}}")
        << qint64(10) << false << "Cliente 10" << "Cliente 10" << true;
    // An absent id reads as 0 without an error, unlike an id that is present but not an integer,
    // which makes the load fail in nonIntegerIdFailsTheLoad().
    QTest::newRow("absent id") << QByteArray("{\"razon_social\":\"SIN ID\"}") << qint64(0) << false << "SIN ID" << "SIN ID"
                               << false;
}

void TstClientes::readsRecords()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, id);
    QFETCH(bool, active);
    QFETCH(QString, displayName);
    QFETCH(QString, shortName);
    QFETCH(bool, fiscal);
    const Cliente c = Cliente::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(c.idCliente, id);
    QCOMPARE(c.esActivo, active);
    QCOMPARE(c.displayName(), displayName);
    QCOMPARE(c.displayShortName(), shortName);
    QCOMPARE(c.fiscalLaravelAvanzado.has_value(), fiscal);
    // One row alone expects tax data, so its id can stand here as a constant.
    if (fiscal)
        QCOMPARE(c.fiscalLaravelAvanzado->fiscoraClientId, std::optional<qint64>(33));
}

void TstClientes::nonIntegerIdFailsTheLoad()
{
    Fixture f;
    // The first record is valid, yet the "12a" in the second rejects the whole list: no partial
    // list is shown.
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(kAlfa + ",{\"id_cliente\":\"12a\"}")));
    runTask(f.controller.refresh());
    QVERIFY(f.controller.error().has_value());
    QVERIFY(f.controller.items().isEmpty());
}

void TstClientes::listWithoutItemsKeepsPreviousList()
{
    Fixture f;
    // Three answers for three loads: a good list, a 200 whose JSON has no "items", and a 500. The
    // last two must report an error and keep the customer already loaded.
    f.service.on("GET", kClientes,
                 QList<FakeResponse>{FakeResponse::json(200, listOf(kAlfa)), FakeResponse::json(200, "{\"data\":[]}"),
                                     FakeResponse::text(500, "fallo interno")});
    runTask(f.controller.refresh());
    QCOMPARE(f.controller.items().size(), 1);
    // Forced, because the clock has not moved since the first load and a plain refresh would be
    // throttled.
    runTask(f.controller.refresh(true));
    QVERIFY(f.controller.error().has_value());
    QCOMPARE(f.controller.items().size(), 1);
    runTask(f.controller.refresh(true));
    QCOMPARE(f.controller.error(), std::optional<QString>("Exception: Error listando clientes (500): fallo interno"));
    QCOMPARE(f.controller.items().size(), 1);
    QVERIFY(!f.controller.loading());
    // The register headers.
    const FakeRequest first = f.service.requestsTo("GET", kClientes).first();
    QCOMPARE(first.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(first.header("x-organization-id"), QByteArray("12"));
    QCOMPARE(first.header("content-type"), QByteArray("application/json"));
}

void TstClientes::refreshThrottleAndForce()
{
    Fixture f;
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(kAlfa)));
    QSignalSpy spy(&f.controller, &ClientesController::changed);
    runTask(f.controller.refresh());
    // 200 ms after a load a plain refresh is dropped: no request and no further signal, so the spy
    // stays at 2.
    f.clock.advanceMs(200);
    runTask(f.controller.refresh());
    QCOMPARE(f.service.requestsTo("GET", kClientes).size(), 1);
    QCOMPARE(spy.count(), 2); // start and end of the one load
    // Forcing ignores the throttle, even with no time passed since the skipped call.
    runTask(f.controller.refresh(true));
    QCOMPARE(f.service.requestsTo("GET", kClientes).size(), 2);
    // 600 ms after the last load a plain refresh goes out again, which puts the limit between 200
    // and 600 ms.
    f.clock.advanceMs(600);
    runTask(f.controller.refresh());
    QCOMPARE(f.service.requestsTo("GET", kClientes).size(), 3);
}

void TstClientes::forcedRefreshDuringLoad_data()
{
    // loads is the total number of list requests expected, the first load included.
    QTest::addColumn<bool>("saveDuringLoad");
    QTest::addColumn<int>("loads");
    QTest::newRow("a save finished during the load: one more, shared") << true << 2;
    QTest::newRow("no write: the running load is fresh enough") << false << 1;
}

void TstClientes::forcedRefreshDuringLoad()
{
    QFETCH(bool, saveDuringLoad);
    QFETCH(int, loads);
    Fixture f;
    // The first answer is held and has just one customer, as if read before the save. The second
    // has both, so the number of items tells which load a caller ended up with.
    f.service.on("GET", kClientes,
                 QList<FakeResponse>{FakeResponse::json(200, listOf(kAlfa)).heldBack(),
                                     FakeResponse::json(200, listOf(kAlfa + "," + kJose))});
    f.service.on("POST", kClientes, FakeResponse::json(201, "{\"data\":" + kJose + "}"));
    // A QCoro task starts running when it is called, so the first load is already under way when
    // the next line asks for another.
    QCoro::Task<void> first = f.controller.refresh();
    QCoro::Task<void> plain = f.controller.refresh(); // shares the running load
    if (saveDuringLoad) {
        ClienteInput input;
        input.ruc = QStringLiteral("10456789012");
        // Finishes while the list is still held, and itself asks for a reload. That reload and the
        // two forced refreshes below must share one request, which keeps the total at 2.
        runTask(f.controller.createCliente(input));
        QVERIFY(f.controller.loading()); // the first load still runs
    }
    QCoro::Task<void> forcedA = f.controller.refresh(true);
    QCoro::Task<void> forcedB = f.controller.refresh(true);
    // A single held answer shows that the follow-up load waits for the running one instead of
    // overtaking it.
    QTRY_COMPARE(f.service.heldCount(), 1);
    f.service.releaseHeld();
    // Tasks can be moved but not copied, hence std::move.
    runTask(std::move(plain));
    runTask(std::move(forcedA));
    // What a forced refresh hands back is never older than the save.
    QCOMPARE(f.controller.items().size(), saveDuringLoad ? 2 : 1);
    runTask(std::move(forcedB));
    runTask(std::move(first));
    QTRY_VERIFY(!f.controller.loading());
    // With the save there are 2 loads, the held one and a shared follow-up. Without it both forced
    // calls settle for the running load, which gives 1.
    QCOMPARE(f.service.requestsTo("GET", kClientes).size(), loads);
}

void TstClientes::filtering_data()
{
    // expected lists the names in the order in which they must appear.
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no search: active only, by name") << "" << QStringList{"ALFA BETA", "JOSÉ PÉREZ"};
    // Spaces around and between the words are reduced before matching, so this finds "ALFA BETA".
    QTest::newRow("blank runs") << "  alfa   beta " << QStringList{"ALFA BETA"};
    QTest::newRow("accents are not folded") << "jose" << QStringList{};
    QTest::newRow("accented search") << "josé" << QStringList{"JOSÉ PÉREZ"};
    QTest::newRow("digits inside the RUC") << "0456" << QStringList{"JOSÉ PÉREZ"};
    QTest::newRow("e-mail") << "VENTAS@" << QStringList{"ALFA BETA"};
    // Both records whose names begin with AAA would match, but neither is active.
    QTest::newRow("inactive never") << "aaa" << QStringList{};
}

void TstClientes::filtering()
{
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    Fixture f;
    // Sent out of name order and with both inactive records, so that sorting and filtering each
    // have work to do.
    f.service.on("GET", kClientes,
                 FakeResponse::json(200, listOf(kJose + "," + kInactive + "," + kAlfa + "," + kTextActive)));
    runTask(f.controller.refresh());
    // items() keeps all four records; dropping the inactive ones is left to activeFiltered() and
    // activeItems().
    QCOMPARE(f.controller.items().size(), 4);
    f.controller.setSearch(search);
    QCOMPARE(f.controller.search(), search);
    QCOMPARE(displayNames(f.controller.activeFiltered()), expected);
    // Pickers of other screens see every active customer whatever the search.
    QCOMPARE(displayNames(f.controller.activeItems()), QStringList({"ALFA BETA", "JOSÉ PÉREZ"}));
}

void TstClientes::createNormalisesAndReloads()
{
    Fixture f;
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(kAlfa)));
    f.service.on("POST", kClientes, FakeResponse::json(201, "{\"data\":" + kJose + "}"));
    ClienteInput input;
    // Just the digits of the RUC are kept, giving 20123456789. The name loses its extra spaces and
    // is put in upper case, ñ included, the blank commercial name becomes null, and the e-mail is
    // trimmed and put in lower case.
    input.ruc = QStringLiteral(" 20-123 456-789 ");
    input.razonSocial = QStringLiteral("  transportes   ñandú ");
    input.nombreComercial = QStringLiteral("   ");
    input.email = QStringLiteral(" Ventas@Alfa.PE ");
    const Cliente saved = runTask(f.controller.createCliente(input));
    // The returned customer comes from the service's answer, which is why its id is 2 although the
    // input describes someone else.
    QCOMPARE(saved.idCliente, qint64(2));
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kClientes);
    QCOMPARE(posts.size(), 1);
    // Compared byte by byte, so the order of the keys is fixed too. Fields left unset go out as
    // null, while "ubicacion" is absent when no location was given.
    QCOMPARE(posts.first().body,
             QByteArray("{\"ruc_cliente\":\"20123456789\",\"razon_social\":\"TRANSPORTES ÑANDÚ\",\"nombre_comercial\":null,"
                        "\"direccion\":null,\"telefono\":null,\"email\":\"ventas@alfa.pe\"}"));
    // A forced reload follows without being awaited.
    QTRY_COMPARE(f.service.requestsTo("GET", kClientes).size(), 1);

    // With a location the object is appended last, and the parts not given are written as null.
    ClienteInput located = input;
    located.ubicacion = ClienteUbicacionInput{QStringLiteral("150101"), QStringLiteral("LIMA"), std::nullopt, std::nullopt};
    QVERIFY(ClientesApi::clienteBody(located).endsWith(
        ",\"ubicacion\":{\"codigo_ubigeo\":\"150101\",\"departamento\":\"LIMA\",\"provincia\":null,\"distrito\":null}}"));
}

void TstClientes::createWithoutRucSendsNothing()
{
    Fixture f;
    ClienteInput input;
    // The text has no digits, so nothing is left of the RUC after normalising. The error comes
    // before any request.
    input.ruc = QStringLiteral("sin-ruc");
    QCOMPARE(errorMessage(runTaskError(f.controller.createCliente(input))), QStringLiteral("El RUC del cliente es obligatorio."));
    QVERIFY(f.service.requests().isEmpty());
}

void TstClientes::deactivateThenReloads()
{
    Fixture f;
    f.service.on("GET", kClientes, FakeResponse::json(200, listOf(kAlfa)));
    // The body is not JSON, yet the 200 counts as success: the answer's text is not parsed.
    f.service.on("DELETE", clientePath(1), FakeResponse::text(200, "ok, no es JSON"));
    f.service.on("DELETE", clientePath(2), FakeResponse::text(409, "{\"detail\":\"Tiene servicios\"}"));
    runTask(f.controller.deactivateCliente(1));
    // The reload has already arrived when the task ends, unlike the one after a create, which has
    // to be waited for.
    QCOMPARE(f.service.requestsTo("GET", kClientes).size(), 1); // awaited reload
    QCOMPARE(errorMessage(runTaskError(f.controller.deactivateCliente(2))),
             QStringLiteral("Error enviando a papelera (409): {\"detail\":\"Tiene servicios\"}"));
    QCOMPARE(f.service.requestsTo("GET", kClientes).size(), 1); // no reload after a failure
}

void TstClientes::rucLookupRules()
{
    Fixture f;
    f.service.on("GET", rucLookup("20123456789"),
                 FakeResponse::json(200, "{\"ruc\":\"20123456789\",\"razon_social\":\"  ALFA SAC \",\"distrito\":null}"));
    QSignalSpy spy(&f.controller, &ClientesController::changed);
    // The lookup path is registered for the bare number, so the blanks must have been trimmed
    // before the request.
    const std::optional<RucLookupResult> found = runTask(f.controller.lookupRuc("  20123456789 "));
    QVERIFY(found);
    QCOMPARE(found->razonSocial, QStringLiteral("ALFA SAC"));
    // A null field reads as an empty string.
    QCOMPARE(found->distrito, QString());
    QVERIFY(!f.controller.rucLoading());
    // One signal when the lookup starts and one when it ends.
    QCOMPARE(spy.count(), 2);

    // Within 500 ms of the last attempt: none, nothing sent, even for another RUC.
    f.clock.advanceMs(300);
    QCOMPARE(runTask(f.controller.lookupRuc("20999999999")), std::nullopt);
    f.clock.advanceMs(600);
    // 900 ms after the first lookup the throttle has passed, but ten digits are one too few: an
    // error is set and nothing is sent.
    QCOMPARE(runTask(f.controller.lookupRuc("2012345678")), std::nullopt);
    QCOMPARE(f.controller.rucError(), std::optional<QString>("El RUC debe tener exactamente 11 dígitos."));
    // A refused RUC counts as an attempt.
    f.clock.advanceMs(100);
    // A valid RUC, but just 100 ms after the refused one, so it is skipped and the service has
    // still seen a single request.
    QCOMPARE(runTask(f.controller.lookupRuc("20123456789")), std::nullopt);
    QCOMPARE(f.service.requests().size(), 1);

    // 600 ms after the refusal another lookup may go out, and this time the failure of the service
    // itself is reported.
    f.clock.advanceMs(600);
    f.service.on("GET", rucLookup("20111111111"), FakeResponse::text(404, "no existe"));
    QCOMPARE(runTask(f.controller.lookupRuc("20111111111")), std::nullopt);
    QCOMPARE(f.controller.rucError(), std::optional<QString>("Exception: Error consultando RUC (404): no existe"));
}

void TstClientes::fetchFailureWording()
{
    Fixture f;
    f.service.on("GET", clientePath(5), FakeResponse::text(404, "no encontrado"));
    // The repository raises the error to its caller. The silent fetch of the controller turns the
    // same 404 into no value and leaves error() unset, so no message shows.
    QCOMPARE(errorMessage(runTaskError(f.repository.fetchById(5))), QStringLiteral("Error cargando cliente (404): no encontrado"));
    QCOMPARE(runTask(f.controller.fetchClienteByIdSilently(5)), std::nullopt);
    QVERIFY(!f.controller.error());
}

void TstClientes::lateAnswerTimesOut()
{
    Fixture f;
    f.service.on("GET", kClientes,
                 QList<FakeResponse>{FakeResponse::json(200, listOf(kAlfa)), FakeResponse::json(200, listOf(kJose)).heldBack()});
    runTask(f.controller.refresh());
    QCOMPARE(displayNames(f.controller.items()), QStringList{"ALFA BETA"});
    // Only the load whose answer is held back runs on a short deadline.
    f.repository.setTimeout(100ms);
    // Has to be forced because the clock stands still. The answer is held, so the load ends at the
    // 100 ms limit and the first list stays.
    runTask(f.controller.refresh(true));
    QCOMPARE(f.controller.error(),
             std::optional<QString>("Exception: La carga de clientes se demoró demasiado (timeout)."));
    // The answer is still held after the timeout. It is released now and events run for 100 ms, so
    // that it has the chance to arrive late.
    QCOMPARE(f.service.heldCount(), 1);
    f.service.releaseHeld();
    processEventsFor(100);
    QCOMPARE(displayNames(f.controller.items()), QStringList{"ALFA BETA"}); // the late answer changed nothing
}

KORVAN_TEST_MAIN(TstClientes)

} // namespace tst_clientes

#include "tst_clientes.moc"
