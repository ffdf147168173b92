/*
 * Drives the driver register from controller to HTTP through a fixture that joins the API, the
 * repository and the controller to a fake service. The cases cover reading all pages, searching,
 * creating and updating with normalised fields, and looking up a person by DNI. Each test
 * registers the service's answers first, then runs a controller or repository task and checks both
 * the controller's state and the requests that went out. Time is replaced by a debounce the test
 * fires itself, and overlapping answers are ordered by holding one back.
 */
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "register_test_support.h"
#include "routes/conductores_routes.h"
#include "routes/lookups_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_conductores {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace conductores_test {

// Builds one driver as the service would send it, with a licence made of "Q" and the DNI. The
// values are inserted without JSON escaping, so they must not contain quotes or backslashes.
QByteArray driver(int id, const QByteArray &dni, const QByteArray &nombre, bool active = true)
{
    // The id is filled in first and the three texts together in a single call, so a text that
    // itself contained a marker such as %4 would not be expanded again.
    return QStringLiteral("{\"id_conductor\":%1,\"dni_conductor\":\"%2\",\"nombre_conductor\":\"%3\",\"licencia_conductor\":\"Q%2\","
                          "\"es_activo\":%4}")
        .arg(id)
        .arg(QString::fromUtf8(dni), QString::fromUtf8(nombre), active ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

using Fixture = RegisterFixture<ConductoresApi, ConductoresRepository, ConductoresController>;

} // namespace conductores_test

using namespace conductores_test;

// Qt Test pairs each slot with the _data slot of the same name, so the two must be renamed
// together.
class TstConductores : public QObject
{
    Q_OBJECT
private slots:
    void listReadsEveryPage_data();
    void listReadsEveryPage();
    void readingAndSearch_data();
    void readingAndSearch();
    void writesNormalizeOrRefuse_data();
    void writesNormalizeOrRefuse();
    void dniAnswers_data();
    void dniAnswers();
    void dniEntersPathEncoded();
    void lookupsOverlapAndLastToEndWins();
    void debounce();
};

void TstConductores::listReadsEveryPage_data()
{
    // All three forms of the base address must lead to the same list route, with no doubled
    // "/api/auth" and no doubled slash.
    QTest::addColumn<QString>("baseSuffix");
    QTest::newRow("bare origin") << "";
    QTest::newRow("base under /api/auth") << "/api/auth";
    QTest::newRow("base under /api/auth/") << "/api/auth/";
}

void TstConductores::listReadsEveryPage()
{
    QFETCH(QString, baseSuffix);
    Fixture f({.baseSuffix = baseSuffix});
    // The first page is full at 20 rows, the size asked for, and the second is short at 5, so
    // reading must go on after page 1 and end with 25 drivers.
    QList<QByteArray> first;
    for (int id = 1; id <= 20; ++id)
        first << driver(id, QByteArray::number(10000000 + id), "N" + QByteArray::number(id));
    QList<QByteArray> second;
    for (int id = 21; id <= 25; ++id)
        second << driver(id, QByteArray::number(10000000 + id), "N" + QByteArray::number(id));
    f.service.onPages("GET", kConductores,
                      QList<FakeResponse>{FakeResponse::json(200, listOf(first)), FakeResponse::json(200, listOf(second))});

    runTask(f.controller.refresh());

    QVERIFY(!f.controller.error());
    QCOMPARE(f.controller.items().size(), 25);
    QVERIFY(f.controller.hasAnyConductor());
    const QList<FakeRequest> sent = f.service.requestsTo("GET", kConductores);
    // An empty string means that nothing differs. The queries must be page=1 and page=2, in that
    // order, with inactive drivers left out by the request itself.
    QCOMPARE(pagedRequestsMismatch(sent, 2, QStringLiteral("include_inactive=false&page=%1&page_size=20")), QString());
    QCOMPARE(sent.at(0).header("authorization"), QByteArray("Bearer tok"));
}

void TstConductores::readingAndSearch_data()
{
    // The licence row searches for ANA's exact licence, Q11112222, and still finds nothing,
    // because only the name and the DNI are searched and her DNI lacks the "Q".
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all active, by name; a nameless one by its id") << "" << QStringList{"ANA", "Conductor 7", "ROSA"};
    QTest::newRow("part of a DNI") << "4567" << QStringList{"ROSA"};
    QTest::newRow("a licence number alone finds nothing") << "Q11112222" << QStringList{};
    QTest::newRow("folded name") << "ana" << QStringList{"ANA"};
}

void TstConductores::readingAndSearch()
{
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    Fixture f;
    // The answer mixes well-formed and odd rows. Driver 7 has its id as text and no name, yet is
    // shown as "Conductor 7". Driver 8 has es_activo as the text "true", which does not count as
    // active. Both drivers that must stay hidden have names starting with "AAA", so they would
    // head the list if they slipped through.
    f.service.on("GET", kConductores,
                 FakeResponse::json(200, listOf({driver(1, "12345678", "ROSA"), driver(2, "11112222", "ANA"),
                                                 "{\"id_conductor\":\"7\",\"dni_conductor\":\"99990000\",\"es_activo\":true}",
                                                 "{\"id_conductor\":8,\"nombre_conductor\":\"AAA TEXTO\",\"es_activo\":\"true\"}",
                                                 driver(9, "12345670", "AAA INACTIVO", false)})));
    runTask(f.controller.refresh());
    QVERIFY(!f.controller.error());
    // All five rows are stored, inactive ones included; it is activeFiltered() that removes them
    // and applies the search.
    QCOMPARE(f.controller.items().size(), 5);
    f.controller.setSearch(search);
    QCOMPARE(displayNames(f.controller.activeFiltered()), expected);
}

void TstConductores::writesNormalizeOrRefuse_data()
{
    // Each field has its own rule: the DNI keeps only its digits, the name is trimmed, has inner
    // runs of spaces reduced to one and goes to upper case, and the licence loses all its spaces.
    // A field counts as missing after this step, so "abc-" is an empty DNI.
    QTest::addColumn<QString>("dni");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("licencia");
    QTest::addColumn<QString>("error"); // empty: the write goes out
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("normalized") << " 12.345.678 " << "  rosa   quispe " << " q 1234 5678" << ""
                                << QByteArray("{\"dni_conductor\":\"12345678\",\"nombre_conductor\":\"ROSA QUISPE\","
                                              "\"licencia_conductor\":\"Q12345678\"}");
    QTest::newRow("no digit in the DNI") << "abc-" << "ROSA" << "Q1" << "El DNI del conductor es obligatorio." << QByteArray();
    QTest::newRow("blank name") << "12345678" << "   " << "Q1" << "El nombre del conductor es obligatorio." << QByteArray();
    QTest::newRow("blank licence") << "12345678" << "ROSA" << " " << "La licencia del conductor es obligatoria." << QByteArray();
}

void TstConductores::writesNormalizeOrRefuse()
{
    QFETCH(QString, dni);
    QFETCH(QString, nombre);
    QFETCH(QString, licencia);
    QFETCH(QString, error);
    QFETCH(QByteArray, body);
    Fixture f;
    f.service.on("GET", kConductores, FakeResponse::json(200, listOf({})));
    f.service.on("POST", kConductores, FakeResponse::json(201, "{\"data\":" + driver(5, "12345678", "ROSA QUISPE") + "}"));
    f.service.on("PUT", conductorPath(5), FakeResponse::text(409, "{\"detail\":\"DNI repetido\"}"));

    const std::exception_ptr created = runTaskError(f.controller.createConductor(dni, nombre, licencia));
    if (!error.isEmpty()) {
        // A refusal must come before anything is sent, so not even the list may have been
        // requested.
        QCOMPARE(errorMessage(created), error);
        QCOMPARE(f.service.requests().size(), 0);
        return;
    }
    QVERIFY(!created);
    const QList<FakeRequest> posts = f.service.requestsTo("POST", kConductores);
    QCOMPARE(posts.size(), 1);
    // The body is compared byte by byte, so the order of the keys and the absence of spaces are
    // part of the check.
    QCOMPARE(posts.first().body, body);
    // The forced reload the write started.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("GET", kConductores).size(), 1, 5000);

    // The update is sent with the same valid fields, so the failure comes from the service's 409.
    // Its status and raw body must both appear in the message.
    QCOMPARE(errorMessage(runTaskError(f.controller.updateConductor(5, dni, nombre, licencia))),
             QStringLiteral("Error actualizando conductor (409): {\"detail\":\"DNI repetido\"}"));
}

void TstConductores::dniAnswers_data()
{
    // Rows differ in where the answer puts "ok" and the fields. An "ok" inside data is enough even
    // when the outer one is false, fields missing from data are taken from the outer object, and a
    // missing DNI becomes the one asked for. A 404 is no answer even if its body says ok.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("answered");  // the lookup hands back an answer
    QTest::addColumn<QString>("nombre"); // of the stored result; empty: none stored
    QTest::addColumn<QString>("dni");
    QTest::newRow("ok at the top") << 200 << QByteArray("{\"ok\":true,\"nombre\":\" ANA \",\"licencia\":\"Q1\",\"dni\":\"12345678\"}")
                                   << true << "ANA" << "12345678";
    QTest::newRow("ok inside data, DNI asked for") << 200 << QByteArray("{\"ok\":false,\"data\":{\"ok\":true,\"nombre\":\"ANA\"}}")
                                                   << true << "ANA" << "12345678";
    QTest::newRow("payload falls back to the answer") << 200
                                                      << QByteArray("{\"ok\":true,\"data\":{\"licencia\":\"Q2\"},\"nombre\":\"LUIS\",\"dni\":\"87654321\"}")
                                                      << true << "LUIS" << "87654321";
    QTest::newRow("only ok false") << 200 << QByteArray("{\"ok\":false}") << false << "" << "";
    QTest::newRow("404") << 404 << QByteArray("{\"ok\":true,\"nombre\":\"ANA\"}") << false << "" << "";
    QTest::newRow("not an object") << 200 << QByteArray("[1]") << false << "" << "";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << "" << "";
    QTest::newRow("empty name is handed back, not stored") << 200 << QByteArray("{\"ok\":true,\"nombre\":\"  \"}") << true << ""
                                                           << "12345678";
}

void TstConductores::dniAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, answered);
    QFETCH(QString, nombre);
    QFETCH(QString, dni);
    Fixture f;
    f.service.on("GET", dniLookup("12345678"), FakeResponse::json(status, reply));

    // The typed DNI has spaces around it, while the route is registered without them, so the
    // lookup succeeds only if it trims first.
    const std::optional<DniLookupResult> answer = runTask(f.controller.lookupDni(QStringLiteral(" 12345678 ")));

    QCOMPARE(answer.has_value(), answered);
    if (answer)
        QCOMPARE(answer->dni, dni);
    QVERIFY(!f.controller.dniLoading());
    // An answer without a usable name ends like no answer at all: nothing is stored and the user
    // is told to fill in the form by hand. The caller may still have received the answer itself.
    if (nombre.isEmpty()) {
        QVERIFY(!f.controller.dniResult());
        QCOMPARE(f.controller.dniError(), std::optional<QString>("No se pudo detectar. Completa manualmente."));
    } else {
        QVERIFY(f.controller.dniResult());
        QCOMPARE(f.controller.dniResult()->nombre, nombre);
        QVERIFY(!f.controller.dniError());
    }
}

void TstConductores::dniEntersPathEncoded()
{
    Fixture f;
    // Unencoded, the slash would split the DNI into two path steps and the question mark would
    // start a query, so the request would reach another route.
    f.service.on("GET", "/api/auth/dni/12%2F34%3F56/", FakeResponse::json(200, "{\"ok\":true,\"nombre\":\"ANA\"}"));
    // Another module calling the repository directly gets the same safe path.
    const std::optional<DniLookupResult> direct = runTask(f.repository.lookupByDni(QStringLiteral("12/34?56")));
    QVERIFY(direct);
    QCOMPARE(direct->dni, QStringLiteral("12/34?56"));
    // A DNI that would be a path step gives none, never a failure.
    QVERIFY(!runTask(f.repository.lookupByDni(QStringLiteral(".."))));

    // Not eight digits: the controller refuses without a request.
    for (const QString &typed : {QStringLiteral("1234567"), QStringLiteral("1234-5678"), QStringLiteral("123456789")}) {
        // "1234-5678" holds eight digits but is still refused: the lookup does not strip
        // separators as creating a driver does.
        QVERIFY(!runTask(f.controller.lookupDni(typed)));
        QCOMPARE(f.controller.dniError(), std::optional<QString>("El DNI debe tener exactamente 8 dígitos."));
    }
    // The one request is the encoded lookup above; neither ".." nor the three refused numbers
    // reached the service.
    QCOMPARE(f.service.requests().size(), 1);
}

void TstConductores::lookupsOverlapAndLastToEndWins()
{
    Fixture f;
    f.service.on("GET", dniLookup("11111111"), FakeResponse::json(200, "{\"ok\":true,\"nombre\":\"PRIMERO\"}").heldBack());
    f.service.on("GET", dniLookup("22222222"), FakeResponse::json(200, "{\"ok\":true,\"nombre\":\"SEGUNDO\"}"));
    // The outer optional tells whether the lookup has ended, the inner one whether it found
    // anything.
    std::optional<std::optional<DniLookupResult>> firstAnswer;
    // The lambda captures nothing and receives pointers, because a coroutine's parameters are kept
    // in its frame while captures would live only as long as the lambda object.
    auto run = [](ConductoresController *c, std::optional<std::optional<DniLookupResult>> *out) -> QCoro::Task<void> {
        QCoro::Task<std::optional<DniLookupResult>> lookup = c->lookupDni(QStringLiteral("11111111"));
        *out = co_await std::move(lookup);
    };
    QCoro::Task<void> first = run(&f.controller, &firstAnswer);
    // Once the first answer is held, the first lookup is certainly under way and the second
    // overlaps it.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.heldCount(), 1, 5000);

    // The second is not held up by the first.
    QCOMPARE(runTask(f.controller.lookupDni(QStringLiteral("22222222")))->nombre, QStringLiteral("SEGUNDO"));
    QCOMPARE(f.controller.dniResult()->nombre, QStringLiteral("SEGUNDO"));
    QVERIFY(!firstAnswer);

    f.service.releaseHeld();
    QTRY_VERIFY_WITH_TIMEOUT(firstAnswer.has_value(), 5000);
    // The result stored last stays, even though it belongs to the lookup that started first:
    // nothing discards an older lookup that ends late.
    QCOMPARE(f.controller.dniResult()->nombre, QStringLiteral("PRIMERO"));
}

void TstConductores::debounce()
{
    Fixture f;
    // The answers are given in order: the first lookup fails and the second finds ANA, which lets
    // the same DNI be tried twice.
    f.service.on("GET", dniLookup("12345678"),
                 QList<FakeResponse>{FakeResponse::json(200, "{\"ok\":false}"), FakeResponse::json(200, "{\"ok\":true,\"nombre\":\"ANA\"}")});
    const auto lookups = [&f] { return f.service.requestsTo("GET", dniLookup("12345678")).size(); };

    f.controller.onDniChanged(QStringLiteral(" 12345678 "));
    QVERIFY(f.debounce->pending());
    QCOMPARE(f.debounce->lastDelay, 500ms);
    QCOMPARE(lookups(), 0);
    // Firing by hand stands for the 500 ms pause running out, so the test does not depend on real
    // time.
    f.debounce->fire();
    QTRY_COMPARE_WITH_TIMEOUT(f.controller.dniError(), std::optional<QString>("No se pudo detectar. Completa manualmente."), 5000);
    QCOMPARE(lookups(), 1);

    // The same DNI after a failure: a new lookup after the pause.
    f.controller.onDniChanged(QStringLiteral("12345678"));
    QVERIFY(f.debounce->pending());
    f.debounce->fire();
    QTRY_VERIFY_WITH_TIMEOUT(f.controller.dniResult().has_value(), 5000);
    QCOMPARE(lookups(), 2);

    // The same DNI with a result held: nothing.
    f.controller.onDniChanged(QStringLiteral("12345678"));
    // A held result for this DNI makes another lookup pointless, so not even the pause is started.
    QVERIFY(!f.debounce->pending());

    // Eight digits then a ninth before the pause ends: cancelled, state cleared.
    f.controller.onDniChanged(QStringLiteral("87654321"));
    QVERIFY(f.debounce->pending());
    // The spy is created after the eight-digit change, so it counts only what the ninth digit
    // causes: one notification covering the cancelled pause and the cleared result and error.
    QSignalSpy changed(&f.controller, &RegisterController::changed);
    f.controller.onDniChanged(QStringLiteral("876543210"));
    QVERIFY(!f.debounce->pending());
    QCOMPARE(changed.count(), 1);
    QVERIFY(!f.controller.dniResult());
    QVERIFY(!f.controller.dniError());
    QCOMPARE(lookups(), 2);
}

KORVAN_TEST_MAIN(TstConductores)

} // namespace tst_conductores

#include "tst_conductores.moc"
