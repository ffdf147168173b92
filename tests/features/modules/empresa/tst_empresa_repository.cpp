/*
 * Checks how the repository shares, keeps and forgets answers by counting the HTTP requests that
 * reach a fake service. Each test builds a fresh fixture, starts repository coroutines, runs them
 * to completion, and compares both the results and the number of requests sent. Small factories
 * turn a path or a name from a data row into a repository call, so one test body covers several
 * lookups or changes. The last test drives the state object on top of the repository through a
 * good load and then a failed one.
 */
#include "fake_secure_store.h"
#include "features/modules/empresa/controllers/empresa_datos_state.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "services/storage/storage_service.h"
#include "task_runner.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

#include <functional>

namespace tst_empresa_repository {

using namespace test_routes;
using namespace test_support;

namespace {

using Lookup = std::function<QCoro::Task<QJsonObject>(EmpresaRepository &)>;

// Any path other than the first two falls through to the carrier's guide series, so a new data row
// needs its own branch here or it will silently test the wrong lookup.
Lookup lookupNamed(const QString &path)
{
    if (path == kEmpresaBranches)
        return [](EmpresaRepository &r) { return r.listLaravelBranches(); };
    if (path == kEmpresaSeriesGuiaRemision)
        return [](EmpresaRepository &r) { return r.listSeriesGuiaRemision(); };
    return [](EmpresaRepository &r) { return r.listSeriesGuiaTransportista(); };
}

// QCoro tasks start running when they are called, so both arguments are already under way before
// the first await. Awaiting them in turn only collects the results and does not make the lookups
// run one after the other.
QCoro::Task<QList<QJsonObject>> both(QCoro::Task<QJsonObject> first, QCoro::Task<QJsonObject> second)
{
    QList<QJsonObject> out;
    out << co_await std::move(first);
    out << co_await std::move(second);
    co_return out;
}

// Drops the result so that changes with different return types fit one signature. An exception
// from the awaited task still passes through, which lets the caller tell a failed change from a
// successful one.
template<typename T>
QCoro::Task<void> ignoring(QCoro::Task<T> task)
{
    co_await std::move(task);
}

struct Fixture
{
    Fixture()
        : repository(std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()))
    {
        // Default answers for the lookups; a test that needs a failure or a delayed answer
        // registers the same path again.
        service.on("GET", kEmpresaBranches, FakeResponse::json(200, "{\"items\":[{\"codigo\":\"0000\"}]}"));
        service.on("GET", kEmpresaSeriesGuiaRemision, FakeResponse::json(200, "{\"items\":[\"T001\"]}"));
        service.on("GET", kEmpresaSeriesGuiaTransportista, FakeResponse::json(200, "{\"items\":[\"V001\"]}"));
        service.on("GET", kEmpresaSeriesComprobantes, FakeResponse::json(200, "{\"items\":[\"F001\"]}"));
    }
    // Counts requests that reached the service, so an answer served from the repository's memory,
    // or shared with a running lookup, adds nothing.
    int gets(const QString &path) const { return int(service.requestsTo("GET", path).size()); }

    // Must stay declared before the repository: members are built in declaration order, and the
    // repository's initializer reads the service's base URL.
    FakeService service;
    EmpresaRepository repository;
};

using Change = std::function<QCoro::Task<void>(EmpresaRepository &)>;

Change changeNamed(const QString &name)
{
    if (name == QLatin1String("import"))
        return [](EmpresaRepository &r) { return ignoring(r.importarSunatEstablecimientos()); };
    if (name == QLatin1String("principal"))
        return [](EmpresaRepository &r) { return ignoring(r.upsertLaravelPrincipalBranch({})); };
    // Every other name, including the "create" used by the data rows, ends up here.
    return [](EmpresaRepository &r) {
        EmpresaApi::SucursalNueva s;
        s.codigo = QStringLiteral("0002");
        return ignoring(r.createLaravelBranch(s));
    };
}

// Gives all three change routes the same answer, so a test can pick any change by name without
// knowing its method or path.
void routeChanges(FakeService &service, const FakeResponse &answer)
{
    service.on("POST", kEmpresaImportarEstablecimientos, answer);
    service.on("PUT", kEmpresaBranchPrincipal, answer);
    service.on("POST", kEmpresaBranches, answer);
}

} // namespace

// Qt Test runs each private slot as a test and takes a slot ending in _data as the source of rows
// for the test it is named after. Because Q_OBJECT sits in a .cpp file, the generated .moc must be
// included at the end.
class TstEmpresaRepository : public QObject
{
    Q_OBJECT
private slots:
    void lookupsShareOneRequestAndKeepIt_data();
    void lookupsShareOneRequestAndKeepIt();
    void failureReachesEveryWaiterAndIsNotKept();
    void branchChanges_data();
    void branchChanges();
    void changeDuringALookupKeepsItsAnswer();
    void seriesOfOneType();
    void instrumentsByTypeAreNeverKept();
    void datosStateFollowsOnlySuccessfulLoads();
};

void TstEmpresaRepository::lookupsShareOneRequestAndKeepIt_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("branches") << kEmpresaBranches;
    QTest::newRow("shipper's guide series") << kEmpresaSeriesGuiaRemision;
    QTest::newRow("carrier's guide series") << kEmpresaSeriesGuiaTransportista;
}

void TstEmpresaRepository::lookupsShareOneRequestAndKeepIt()
{
    QFETCH(QString, path);
    Fixture f;
    const Lookup lookup = lookupNamed(path);
    const QList<QJsonObject> answers = runTask(both(lookup(f.repository), lookup(f.repository)));
    QCOMPARE(f.gets(path), 1);
    QCOMPARE(answers.at(0), answers.at(1));
    QVERIFY(!answers.at(0).value(QStringLiteral("items")).toArray().isEmpty());
    QCOMPARE(runTask(lookup(f.repository)), answers.at(0));
    // Counts over every path, so it also shows that the third lookup sent nothing anywhere else.
    QCOMPARE(f.service.requests().size(), 1);
}

void TstEmpresaRepository::failureReachesEveryWaiterAndIsNotKept()
{
    Fixture f;
    f.service.on("GET", kEmpresaBranches,
                 QList<FakeResponse>{FakeResponse::json(503, "caído"), FakeResponse::json(200, "{\"items\":[]}")});
    QCoro::Task<QJsonObject> first = f.repository.listLaravelBranches();
    // Started before the first task is awaited, so it joins the running request and must receive
    // the same error.
    QCoro::Task<QJsonObject> second = f.repository.listLaravelBranches();
    QCOMPARE(errorMessage(runTaskError(std::move(first))), QStringLiteral("Error 503: caído"));
    QCOMPARE(errorMessage(runTaskError(std::move(second))), QStringLiteral("Error 503: caído"));
    QCOMPARE(f.gets(kEmpresaBranches), 1);
    // Had the failure been kept, this call would fail without a request; instead it asks again and
    // gets the second queued answer, a 200.
    runTask(f.repository.listLaravelBranches());
    QCOMPARE(f.gets(kEmpresaBranches), 2);
}

void TstEmpresaRepository::branchChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    // True when the change must make the repository forget its kept lookups. A 200 whose body says
    // ok is false counts as a failure, just like a 500 or 409, and leaves them in place.
    QTest::addColumn<bool>("dropped");
    QTest::newRow("import succeeds") << "import" << 200 << QByteArray("{\"importados\":2}") << true;
    QTest::newRow("principal branch succeeds") << "principal" << 200 << QByteArray("{\"ok\":true}") << true;
    QTest::newRow("new branch succeeds") << "create" << 200 << QByteArray("{\"ok\":true}") << true;
    QTest::newRow("principal branch refused") << "principal" << 500 << QByteArray("{}") << false;
    QTest::newRow("new branch answered without ok") << "create" << 200 << QByteArray("{\"ok\":false}") << false;
    QTest::newRow("import refused") << "import" << 409 << QByteArray("{}") << false;
}

void TstEmpresaRepository::branchChanges()
{
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(bool, dropped);
    Fixture f;
    routeChanges(f.service, FakeResponse::json(status, answer));
    // Fills all three lookups first, so that the change has something to forget.
    runTask(f.repository.listLaravelBranches());
    runTask(f.repository.listSeriesGuiaRemision());
    runTask(f.repository.listSeriesGuiaTransportista());
    const bool failed = bool(runTaskError(changeNamed(change)(f.repository)));
    QCOMPARE(failed, !dropped);
    runTask(f.repository.listLaravelBranches());
    runTask(f.repository.listSeriesGuiaRemision());
    runTask(f.repository.listSeriesGuiaTransportista());
    // One request comes from the first round. After a successful change the second round must ask
    // again, giving 2; after a failed one it is served from memory, leaving 1.
    const int expected = dropped ? 2 : 1;
    QCOMPARE(f.gets(kEmpresaBranches), expected);
    QCOMPARE(f.gets(kEmpresaSeriesGuiaRemision), expected);
    QCOMPARE(f.gets(kEmpresaSeriesGuiaTransportista), expected);
}

void TstEmpresaRepository::changeDuringALookupKeepsItsAnswer()
{
    Fixture f;
    f.service.on("GET", kEmpresaBranches, FakeResponse::json(200, "{\"items\":[\"antes\"]}").heldBack());
    routeChanges(f.service, FakeResponse::json(200, "{\"ok\":true}"));
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    QCoro::Task<QJsonObject> running = f.repository.listLaravelBranches();
    // Waits until the lookup's request has arrived and is being held, so the change surely happens
    // while the lookup is unfinished.
    QVERIFY(held.wait(10000));
    runTask(changeNamed(QStringLiteral("create"))(f.repository));
    // The running lookup is still the one every caller joins.
    QCoro::Task<QJsonObject> joined = f.repository.listLaravelBranches();
    // Exactly one held request proves that the lookup started after the change did not send its
    // own.
    QCOMPARE(f.service.releaseHeld(), 1);
    const QJsonObject answer = runTask(std::move(running));
    QCOMPARE(runTask(std::move(joined)), answer);
    // The answer is kept even though a change succeeded while it was on its way, so the total
    // stays at one request.
    QCOMPARE(runTask(f.repository.listLaravelBranches()), answer);
    QCOMPARE(f.gets(kEmpresaBranches), 1);
}

void TstEmpresaRepository::seriesOfOneType()
{
    Fixture f;
    // Forced lookups ask every time, even while another one runs.
    runTask(both(f.repository.listSeriesComprobantes(QStringLiteral(" FACTURA "), false, true),
                 f.repository.listSeriesComprobantes(QStringLiteral("factura"), false, true)));
    // Asking with ensure sends a request although it is not forced and the same type was just
    // fetched. The type is trimmed and lowercased before it goes into the query, so all three
    // spellings become tipo=factura.
    runTask(f.repository.listSeriesComprobantes(QStringLiteral("Factura"), true));
    const QList<FakeRequest> sent = f.service.requestsTo("GET", kEmpresaSeriesComprobantes);
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(0).query, QStringLiteral("tipo=factura"));
    QCOMPARE(sent.at(1).query, QStringLiteral("tipo=factura"));
    QCOMPARE(sent.at(2).query, QStringLiteral("tipo=factura&ensure=true"));
    // A branch change forgets the kept series, so an unforced ask goes out again.
    QCOMPARE(runTask(f.repository.listSeriesComprobantes(QStringLiteral("factura"))).size(), 1);
    // Still 3, because the unforced lookup was answered from what the earlier ones left behind.
    QCOMPARE(f.service.requestsTo("GET", kEmpresaSeriesComprobantes).size(), 3);
    routeChanges(f.service, FakeResponse::json(200, "{\"ok\":true}"));
    runTask(changeNamed(QStringLiteral("principal"))(f.repository));
    runTask(f.repository.listSeriesComprobantes(QStringLiteral("factura")));
    QCOMPARE(f.service.requestsTo("GET", kEmpresaSeriesComprobantes).size(), 4);
}

void TstEmpresaRepository::instrumentsByTypeAreNeverKept()
{
    Fixture f;
    f.service.on("GET", kEmpresaInstrumentos, FakeResponse::json(200, "{\"items\":[]}"));
    const QStringList tipos{QStringLiteral("tarjeta_credito"), QStringLiteral("linea_credito")};
    runTask(f.repository.getInstrumentosPorTipo(tipos));
    runTask(f.repository.getInstrumentosPorTipo(tipos));
    // Two calls with two types each make four requests: one per type, with nothing reused by the
    // second call.
    QCOMPARE(f.service.requests().size(), 4);
}

// What reads the company record follows its successful loads only; a failed
// reload keeps the record it had and says why.
void TstEmpresaRepository::datosStateFollowsOnlySuccessfulLoads()
{
    // The storage backend and its memory are static, so both are replaced before the state is
    // built, keeping values from other tests in the process out of this one.
    StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
    StorageService::resetMemoryForTests();
    Fixture f;
    f.service.on("GET", kEmpresaDatos,
                 QList<FakeResponse>{FakeResponse::json(200, "{\"data\":{\"ruc\":\"20100070970\",\"coeficiente_renta\":0.0117}}"),
                                     FakeResponse::json(500, "{\"detail\":\"Base de datos caída\"}")});
    EmpresaDatosState state(f.repository, f.service.baseUrl());
    QSignalSpy cargados(&state, &EmpresaDatosState::cargados);
    // The state reports loading from construction, before any load has been asked for.
    QVERIFY(state.loading());
    runTask(state.cargarDatos());
    QCOMPARE(cargados.count(), 1);
    QVERIFY(!state.loading() && !state.error());
    QCOMPARE(state.campos().ruc, QStringLiteral("20100070970"));
    // The JSON number 0.0117 reaches the form field as text with its digits unchanged.
    QCOMPARE(state.campos().coeficienteRenta, QStringLiteral("0.0117"));

    // Receives the queued 500. The task still completes normally, since the failure is reported
    // through error() and not thrown to the caller.
    runTask(state.cargarDatos());
    QCOMPARE(cargados.count(), 1);
    QVERIFY(!state.loading());
    QVERIFY(state.error() && !state.error()->isEmpty());
    QVERIFY(state.datos());
    QCOMPARE(state.campos().ruc, QStringLiteral("20100070970"));
}

KORVAN_TEST_MAIN(TstEmpresaRepository)

} // namespace tst_empresa_repository

#include "tst_empresa_repository.moc"
