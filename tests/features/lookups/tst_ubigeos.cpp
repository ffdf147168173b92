/*
 * Checks the ubigeo lookup client, and the resolver layered over it, against a fake HTTP service.
 * A test registers canned answers per method and path, runs the client's coroutines to their end,
 * then compares the returned value or error text and the requests the service recorded. The
 * request log is what proves caching and early stops, because a cached or refused call leaves no
 * entry in it. Each test function, and each data row, builds its own service and client, so
 * routes, cached lists and request counts start afresh. Table-driven tests take their rows from
 * the slot of the same name ending in _data.
 */
#include "fake_service.h"
#include "features/lookups/ubigeo_resolver.h"
#include "features/lookups/ubigeos_api.h"
#include "routes/lookups_routes.h"
#include "task_runner.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_ubigeos {

using namespace test_routes;
using namespace test_support;

namespace {

// The service must stay declared before the client: members are initialised in declaration order
// and the client's initialiser reads service.baseUrl(). Destruction runs in reverse, so the client
// goes while its service still exists.
struct Fixture
{
    FakeService service;
    // The outer lambda creates a new token task each time it is called, by invoking the inner
    // coroutine lambda at once. That inner lambda must stay free of captures: its closure is a
    // temporary, and a coroutine resumed after the closure is gone would read captures that no
    // longer exist.
    UbigeosApi api{service.baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return QString(); }(); },
                   [] { return QString(); }};
};

} // namespace

// Qt Test runs the private slots as tests and calls a matching _data slot first to fill the table,
// so a renamed test needs its _data slot renamed with it.
class TstUbigeos : public QObject
{
    Q_OBJECT
private slots:
    void departmentsCachedOnlyAfterSuccess();
    void provincesAndDistrictsKeyedAsPassed();
    void byIdAndByCode();
    void resolve_data();
    void resolve();
    void disposalEndsCachingCalls_data();
    void disposalEndsCachingCalls();
    void resolver_data();
    void resolver();
};

void TstUbigeos::departmentsCachedOnlyAfterSuccess()
{
    Fixture f;
    // The list is served in order, one answer per request: 503 to the first, the two departments
    // to the second.
    f.service.on("GET", kUbigeosDepartamentos,
                 QList<FakeResponse>{FakeResponse::text(503, "ocupado"), FakeResponse::json(200, "{\"items\":[\"AMAZONAS\",\"LIMA\"]}")});
    QCOMPARE(errorMessage(runTaskError(f.api.getDepartamentos())),
             QStringLiteral("Error obteniendo departamentos (503): ocupado"));
    QCOMPARE(runTask(f.api.getDepartamentos()), QStringList({"AMAZONAS", "LIMA"}));
    QCOMPARE(runTask(f.api.getDepartamentos()), QStringList({"AMAZONAS", "LIMA"}));
    // Three calls but two requests: the 503 left nothing cached, the 200 was stored, and the third
    // call was answered from that store.
    QCOMPARE(f.service.requestsTo("GET", kUbigeosDepartamentos).size(), 2);
    QVERIFY(!f.service.requests().first().hasHeader("authorization")); // no token, no header
}

void TstUbigeos::provincesAndDistrictsKeyedAsPassed()
{
    Fixture f;
    // The two spellings are separate routes, so the test sees whether the name is sent with its
    // case untouched. The space has to travel as %20 inside a path.
    f.service.on("GET", "/api/auth/ubigeos/provincias/LA%20LIBERTAD", FakeResponse::json(200, "{\"items\":[\"TRUJILLO\"]}"));
    f.service.on("GET", "/api/auth/ubigeos/provincias/La%20Libertad", FakeResponse::json(200, "{\"items\":[\"TRUJILLO\"]}"));
    QCOMPARE(runTask(f.api.getProvincias("LA LIBERTAD")), QStringList{"TRUJILLO"});
    QCOMPARE(runTask(f.api.getProvincias("LA LIBERTAD")), QStringList{"TRUJILLO"});
    QCOMPARE(runTask(f.api.getProvincias("La Libertad")), QStringList{"TRUJILLO"});
    // The repeated LA LIBERTAD comes from the cache, while La Libertad is a different key and
    // costs a second request.
    QCOMPARE(f.service.requests().size(), 2);

    // Names never split or change the path.
    f.service.on("GET", ubigeosDistritos("LIMA", "LIMA"), FakeResponse::json(200, "{\"items\":[\"MIRAFLORES\"]}"));
    // An unescaped slash would add a path segment and an unescaped question mark would start the
    // query, so both must arrive percent-encoded. The same holds for the dots and slashes in the
    // next route.
    f.service.on("GET", "/api/auth/ubigeos/distritos/LIMA/A%2FB%3F", FakeResponse::json(200, "{\"items\":[]}"));
    f.service.on("GET", "/api/auth/ubigeos/provincias/..%2F..%2Fclientes", FakeResponse::json(200, "{\"items\":[]}"));
    QCOMPARE(runTask(f.api.getDistritos("LIMA", "LIMA")), QStringList{"MIRAFLORES"});
    QCOMPARE(runTask(f.api.getDistritos("LIMA", "LIMA")), QStringList{"MIRAFLORES"});
    QCOMPARE(runTask(f.api.getDistritos("LIMA", "A/B?")), QStringList{});
    QCOMPARE(runTask(f.api.getProvincias("../../clientes")), QStringList{});
    // Two requests from before plus three here: LIMA/LIMA once although asked twice, A/B? once,
    // and ../../clientes once.
    QCOMPARE(f.service.requests().size(), 5);

    // A 200 answer without "items" has to be an error. An empty "items" array, as in the routes
    // above, is a valid empty list.
    f.service.on("GET", ubigeosProvincias("CUSCO"), FakeResponse::json(200, "{\"data\":[]}"));
    QVERIFY(runTaskError(f.api.getProvincias("CUSCO")));
}

void TstUbigeos::byIdAndByCode()
{
    Fixture f;
    // One path serves every id, so the handler tells them apart by the query: 15 is refused and
    // any other id gets the LIMA record.
    f.service.on("GET", kUbigeosPorId, [](const FakeRequest &r) {
        if (r.query == "id_ubigeo=15")
            return FakeResponse::text(404, "no");
        return FakeResponse::json(200, "{\"id_ubigeo\":\"1501\",\"departamento\":\"LIMA\",\"extra\":1}");
    });
    QCOMPARE(errorMessage(runTaskError(f.api.getUbigeoPorId(15))), QStringLiteral("Ubigeo no encontrado (id=15)"));
    const UbigeoById byId = runTask(f.api.getUbigeoPorId(1501));
    // The service sent the id as the text "1501" and it must come out as a number. The absent
    // codigo_ubigeo reads as an empty string, and the unknown "extra" field is ignored.
    QCOMPARE(byId.idUbigeo, qint64(1501));
    QCOMPARE(byId.codigoUbigeo, QString());
    QCOMPARE(byId.departamento, QStringLiteral("LIMA"));

    // Here the record sits under "data", whereas the lookup by id receives it bare. It carries no
    // id_ubigeo, which is why an id of 0 is expected below.
    f.service.on("GET", ubigeosCodigo("150101"),
                 FakeResponse::json(200, "{\"data\":{\"codigo_ubigeo\":\"150101\",\"distrito\":\"LIMA\"}}"));
    f.service.on("GET", ubigeosCodigo("999999"), FakeResponse::text(404, "no"));
    f.service.on("GET", ubigeosCodigo("500500"), FakeResponse::text(500, "caído"));
    const std::optional<UbigeoData> byCode = runTask(f.api.getByCodigo("150101"));
    QVERIFY(byCode);
    QCOMPARE(byCode->idUbigeo, qint64(0));
    QCOMPARE(byCode->codigoUbigeo, QStringLiteral("150101"));
    // A 404 by code means no such place and gives an empty optional, while a 404 by id is an
    // error. Other failures, such as the 500 below, are still raised.
    QCOMPARE(runTask(f.api.getByCodigo("999999")), std::nullopt);
    QCOMPARE(errorMessage(runTaskError(f.api.getByCodigo("500500"))),
             QStringLiteral("Error obteniendo ubigeo por código (500): caído"));
}

void TstUbigeos::resolve_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("id"); // -1: none
    QTest::newRow("404") << 404 << QByteArray("no") << qint64(-1);
    // An id counts only when "ok" is true. This row and the next send id 3 and still expect none.
    QTest::newRow("ok false") << 200 << QByteArray("{\"ok\":false,\"id_ubigeo\":3}") << qint64(-1);
    QTest::newRow("ok missing") << 200 << QByteArray("{\"id_ubigeo\":3}") << qint64(-1);
    QTest::newRow("ok without id") << 200 << QByteArray("{\"ok\":true}") << qint64(-1);
    // A server error and an unreadable body both end as no id, not as an exception reaching the
    // caller.
    QTest::newRow("500") << 500 << QByteArray("caído") << qint64(-1);
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << qint64(-1);
    QTest::newRow("id as text") << 200 << QByteArray("{\"ok\":true,\"id_ubigeo\":\"1234\"}") << qint64(1234);
}

void TstUbigeos::resolve()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, id);
    Fixture f;
    f.service.on("GET", kUbigeosResolverId, FakeResponse::json(status, body));
    // ignoreMessage also asserts: Qt Test fails the row if this exact debug line is not printed.
    // It must be registered before the call that prints it.
    if (status == 500)
        QTest::ignoreMessage(QtDebugMsg, "[UBIGEO-RESOLVE] Error: Error resolviendo ubigeo (500): caído");
    const std::optional<qint64> got = runTask(f.api.resolverUbigeoId("LA LIBERTAD", "TRUJILLO", ""));
    QCOMPARE(got, id < 0 ? std::nullopt : std::optional<qint64>(id));
    // In a query the space is written as a plus sign, unlike the %20 used in paths.
    QCOMPARE(f.service.requests().first().query, QStringLiteral("departamento=LA+LIBERTAD&provincia=TRUJILLO&distrito"));
}

void TstUbigeos::disposalEndsCachingCalls_data()
{
    QTest::addColumn<int>("list"); // 0 departments, 1 provinces, 2 districts
    QTest::addColumn<bool>("destroyClient"); // else: the login it was made in is disposed of
    // Three lists times two ways of ending the call gives six rows.
    for (int list = 0; list < 3; ++list) {
        QTest::addRow("list %d, client destroyed", list) << list << true;
        QTest::addRow("list %d, login disposed", list) << list << false;
    }
}

// The three lists are cached after their answer: a call in flight when its
// client or login goes must stop without writing that cache, even when the
// answer comes after all.
void TstUbigeos::disposalEndsCachingCalls()
{
    QFETCH(int, list);
    QFETCH(bool, destroyClient);
    FakeService service;
    // A held answer lets the request arrive but keeps the reply back until releaseHeld(), which
    // opens a window for ending the call in mid-flight.
    service.on("GET", kUbigeosDepartamentos, FakeResponse::json(200, "{\"items\":[\"LIMA\"]}").heldBack());
    service.on("GET", ubigeosProvincias("LIMA"), FakeResponse::json(200, "{\"items\":[\"LIMA\"]}").heldBack());
    service.on("GET", ubigeosDistritos("LIMA", "LIMA"), FakeResponse::json(200, "{\"items\":[\"BREÑA\"]}").heldBack());
    auto login = std::make_shared<AbortScope>();
    std::unique_ptr<UbigeosApi> api;
    {
        // The login is the current scope only while the client is being built. The calls below
        // start after this block has ended, so aborting the login can reach them only through what
        // the client kept from its construction.
        const AbortScope::Push push(login);
        api = std::make_unique<UbigeosApi>(
            service.baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }(); },
            [] { return QStringLiteral("12"); });
    }
    // The spy has to exist before the call starts, or an early requestHeld signal would go unseen.
    QSignalSpy held(&service, &FakeService::requestHeld);
    QCoro::Task<QStringList> call = list == 0   ? api->getDepartamentos()
                                    : list == 1 ? api->getProvincias(QStringLiteral("LIMA"))
                                                : api->getDistritos(QStringLiteral("LIMA"), QStringLiteral("LIMA"));
    // Ending the call before its request has arrived would test a different case, so the test goes
    // on only once the service holds it.
    QVERIFY(held.wait(5000));
    if (destroyClient)
        api.reset();
    else
        login->abort();
    // The answer is released after the end on purpose: the call must finish as cancelled even
    // though a good reply is now available.
    service.releaseHeld();
    QVERIFY(errorAs<CancelledException>(runTaskError(std::move(call), 5000)));
    // The rows that destroyed the client have nothing left to ask.
    if (api) {
        // Its login is over: nothing more is asked, from the cache or the service.
        QVERIFY(errorAs<CancelledException>(runTaskError(api->getDepartamentos(), 5000)));
        // The one request is the held one, so the second call stopped before sending.
        QCOMPARE(service.requests().size(), 1);
    }
}

namespace {

const QByteArray kMiraflores = "{\"id_ubigeo\":1501,\"codigo_ubigeo\":\"150122\",\"departamento\":\"LIMA\","
                               "\"provincia\":\"LIMA\",\"distrito\":\"MIRAFLORES\"}";

// The paths of the requests sent, in order.
QStringList pathsOf(const QList<FakeRequest> &requests)
{
    QStringList out;
    for (const FakeRequest &r : requests)
        out << r.path;
    return out;
}

// Flattening a record to one line lets a single text column describe every outcome. The sample
// record becomes 1501/150122/LIMA/LIMA/MIRAFLORES, and an empty optional becomes "none".
QString placeText(const std::optional<UbigeoRecord> &record)
{
    if (!record)
        return QStringLiteral("none");
    return QStringList{QString::number(record->idUbigeo), record->codigoUbigeo, record->departamento,
                       record->provincia, record->distrito}
        .join(QLatin1Char('/'));
}

// What a call ended with, as text: its value, or the failure's message.
template <typename T>
QString outcomeText(Outcome<T> outcome, const std::function<QString(const T &)> &valueText)
{
    // Cancellation arrives as an error too, so it has to be recognised before the general error
    // branch. The value is dereferenced only once no error is left.
    if (errorAs<CancelledException>(outcome.error))
        return QStringLiteral("cancelled");
    if (outcome.error)
        return QStringLiteral("error: ") + errorMessage(outcome.error);
    return valueText(*outcome.value);
}

} // namespace

void TstUbigeos::resolver_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("stillWanted");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("paths");
    const QString codigo = QStringLiteral("/api/auth/ubigeos/codigo/");
    const QString resolverId = kUbigeosResolverId;
    const QString porId = kUbigeosPorId;
    const QString lima = QStringLiteral("1501/150122/LIMA/LIMA/MIRAFLORES");
    QTest::newRow("code found") << "byCodigo" << "150122" << true << lima << QStringList{codigo + "150122"};
    QTest::newRow("unknown code") << "byCodigo" << "999999" << true << "none" << QStringList{codigo + "999999"};
    // A malformed code gives the same "none" as an unknown one; the empty path list is what tells
    // the two apart.
    QTest::newRow("five digits: nothing asked") << "byCodigo" << "15012" << true << "none" << QStringList{};
    QTest::newRow("a letter: nothing asked") << "byCodigo" << "15012A" << true << "none" << QStringList{};
    QTest::newRow("code past its deadline, in the caller's words")
        << "byCodigo" << "777777" << true << "error: La carga de ubigeos se demoró demasiado (timeout)."
        << QStringList{codigo + "777777"};
    QTest::newRow("names past their deadline")
        << "idOf" << "LENTO" << true << "error: La resolución del ubigeo se demoró demasiado (timeout)."
        << QStringList{resolverId};
    QTest::newRow("id past its deadline") << "byId" << "99" << true
                                          << "error: La carga del ubigeo se demoró demasiado (timeout)."
                                          << QStringList{porId};
    // Two steps: the names resolve to id 1501, then that id fetches the record, so the order of
    // the paths matters.
    QTest::newRow("names to their record") << "recordOf" << "MIRAFLORES" << true << lima
                                           << QStringList{resolverId, porId};
    QTest::newRow("unknown names: no second request") << "recordOf" << "NINGUNO" << true << "none"
                                                      << QStringList{resolverId};
    // OTRO resolves to id 15, which the by-id route refuses with 404. The client's own error text
    // must come through the resolver unchanged.
    QTest::newRow("record refused") << "recordOf" << "OTRO" << true << "error: Ubigeo no encontrado (id=15)"
                                    << QStringList{resolverId, porId};
    // The names do resolve here, but the predicate returns false, so the by-id request must not
    // follow.
    QTest::newRow("no longer wanted after the id: nothing more sent")
        << "recordOf" << "MIRAFLORES" << false << "cancelled" << QStringList{resolverId};
}

// The resolver's requests, deadlines and texts over the catalogue.
void TstUbigeos::resolver()
{
    QFETCH(QString, call);
    QFETCH(QString, argument);
    QFETCH(bool, stillWanted);
    QFETCH(QString, outcome);
    QFETCH(QStringList, paths);
    Fixture f;
    f.service.on("GET", ubigeosCodigo("150122"), FakeResponse::json(200, "{\"data\":" + kMiraflores + "}"));
    f.service.on("GET", ubigeosCodigo("999999"), FakeResponse::text(404, "no"));
    f.service.on("GET", ubigeosCodigo("777777"), FakeResponse::never());
    // Matching on the end of the query relies on distrito being the last parameter. A name without
    // a branch of its own, such as MIRAFLORES, gets id 1501.
    f.service.on("GET", kUbigeosResolverId, [](const FakeRequest &r) {
        if (r.query.endsWith("distrito=LENTO"))
            return FakeResponse::never();
        if (r.query.endsWith("distrito=NINGUNO"))
            return FakeResponse::json(200, "{\"ok\":false}");
        const QByteArray id = r.query.endsWith("distrito=OTRO") ? "15" : "1501";
        return FakeResponse::json(200, "{\"ok\":true,\"id_ubigeo\":" + id + "}");
    });
    f.service.on("GET", kUbigeosPorId, [](const FakeRequest &r) {
        if (r.query == "id_ubigeo=99")
            return FakeResponse::never();
        return r.query == "id_ubigeo=1501" ? FakeResponse::json(200, kMiraflores) : FakeResponse::text(404, "no");
    });
    // A short deadline only where no answer ever comes.
    const bool hangs = outcome.contains(QLatin1String("timeout"));
    // Rows expecting a timeout text wait 200 ms; the others get 60 seconds, so a slow machine does
    // not turn them into timeouts. Only the byCodigo text is supplied here, so the timeout texts
    // expected for idOf and byId have to come from the resolver itself.
    const UbigeoResolver resolver(f.api, hangs ? std::chrono::milliseconds(200) : std::chrono::milliseconds(60000),
                                  {.byCodigo = QStringLiteral("La carga de ubigeos se demoró demasiado (timeout).")});
    // The exact std::function type is needed because outcomeText deduces T from this argument as
    // well, and deduction fails for a bare function or lambda.
    const std::function<QString(const std::optional<UbigeoRecord> &)> place = placeText;
    QString got;
    if (call == QLatin1String("byCodigo")) {
        got = outcomeText(runTaskOutcome(resolver.byCodigo(argument)), place);
    } else if (call == QLatin1String("idOf")) {
        const std::function<QString(const std::optional<qint64> &)> id = [](const std::optional<qint64> &v) {
            return v ? QString::number(*v) : QStringLiteral("none");
        };
        got = outcomeText(runTaskOutcome(resolver.idOf("LIMA", "LIMA", argument)), id);
    } else if (call == QLatin1String("byId")) {
        // byId yields a plain record, not an optional, so the lambda lets it convert to the
        // optional that placeText takes.
        const std::function<QString(const UbigeoRecord &)> record = [](const UbigeoRecord &r) { return placeText(r); };
        got = outcomeText(runTaskOutcome(resolver.byId(argument.toLongLong())), record);
    } else {
        // Any call name not matched above lands here, so a new one in the table needs its own
        // branch.
        got = outcomeText(runTaskOutcome(resolver.recordOf("LIMA", "LIMA", argument, [stillWanted] { return stillWanted; })),
                          place);
    }
    QCOMPARE(got, outcome);
    // On a busy machine a short deadline can abort a request before it arrives.
    if (!hangs || !f.service.requests().isEmpty())
        QCOMPARE(pathsOf(f.service.requests()), paths);
}

KORVAN_TEST_MAIN(TstUbigeos)

} // namespace tst_ubigeos

#include "tst_ubigeos.moc"
