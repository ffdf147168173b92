/*
 * Tests how modules are found, allowed, opened and supplied with their objects. The plain rules
 * (catalogue, sections, id renaming, access, stored shell preferences) are checked mostly through
 * data tables. The navigation bus keeps static state, so its tests reset it first and then record
 * what reaches a registered shell or listener. The provider tests save a token, load the container
 * and look objects up, using fakes that log their construction and destruction to show creation
 * order, sharing and disposal. The last provider test uses real controllers against a fake service
 * to show what logging out does to requests still waiting.
 */
#include "core/async/async.h"
#include "fake_service.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/lookups/ubigeos_api.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_access_rules.h"
#include "features/modules/navigation/domain/module_catalog.h"
#include "features/modules/navigation/domain/module_layout_rules.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "fake_secure_store.h"
#include "routes/clientes_routes.h"
#include "routes/lookups_routes.h"
#include "services/storage/storage_service.h"
#include "services/storage/preference_store.h"
#include "task_runner.h"
#include "temp_preferences.h"

#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QSignalSpy>

namespace tst_navigation {

using namespace test_routes;
using namespace test_support;

namespace {

// Stand-ins for a module's client, repository and controller, logging their
// lives into one shared list.
QStringList g_log;

// Its two log entries mark the ends of the chain: the API is made first and must go last, because
// the other fakes hold references to it.
struct FakeApi
{
    FakeApi() { g_log << "api+"; }
    ~FakeApi() { g_log << "api-"; }
};

// Keeps a plain reference, so the API has to outlive it. The container guarantees that by
// disposing in reverse order of creation.
struct FakeRepository
{
    explicit FakeRepository(FakeApi &api) : api(api) { g_log << "repo+"; }
    ~FakeRepository() { g_log << "repo-"; }
    FakeApi &api;
};

// The refresh count shows whether, and how often, the container ran the follow-up registered with
// this type.
struct FakeController
{
    explicit FakeController(FakeRepository &repo) : repo(repo) { g_log << "controller+"; }
    ~FakeController() { g_log << "controller-"; }
    void refresh() { ++refreshes; }
    FakeRepository &repo;
    int refreshes = 0;
};

// Depends on the repository and on the API directly, so a test can compare both addresses with
// those the first controller uses.
struct OtherController
{
    OtherController(FakeRepository &repo, FakeApi &api) : repo(repo), api(api) { g_log << "other+"; }
    ~OtherController() { g_log << "other-"; }
    FakeRepository &repo;
    FakeApi &api;
};

// Each factory receives the container and looks up its own dependencies there, so asking for a
// controller pulls in the repository and the API first. Nothing is built at registration.
void registerFakes(ModulesProviders &p)
{
    p.provide<FakeApi>([](ModulesProviders &) { return std::make_unique<FakeApi>(); });
    p.provide<FakeRepository>([](ModulesProviders &p) { return std::make_unique<FakeRepository>(p.get<FakeApi>()); });
    // The second function is a follow-up, not part of construction: the container queues it after
    // the first lookup, and only when it holds an access token.
    p.provide<FakeController>(
        [](ModulesProviders &p) { return std::make_unique<FakeController>(p.get<FakeRepository>()); },
        [](FakeController &c) { c.refresh(); });
    p.provide<OtherController>([](ModulesProviders &p) {
        return std::make_unique<OtherController>(p.get<FakeRepository>(), p.get<FakeApi>());
    });
}

// Isolated stores for one test: a preference file and an in-memory vault.
struct Stores
{
    // Both members are ready before this body runs, so the storage service gets a live vault and
    // then forgets what an earlier test left in memory.
    Stores()
    {
        StorageService::setSecureBackend(vault);
        StorageService::resetMemoryForTests();
    }
    // Pending writes are finished in the destructor body, while the vault and the preference file
    // still exist; members are destroyed only afterwards.
    ~Stores() { runTask(StorageService::flushSecureStore()); }
    TempPreferences prefs;
    std::shared_ptr<FakeSecureStore> vault = std::make_shared<FakeSecureStore>();
};

} // namespace

// The data slots supply rows to the slot named without the suffix. Bus, storage service and log
// are shared by the whole process, so each test that uses them sets its own starting state and
// does not rely on the order of the slots.
class TstNavigation : public QObject
{
    Q_OBJECT
private slots:
    void normalize_data();
    void normalize();
    void navigationGate_data();
    void navigationGate();
    void landsOnHome();
    void shellPreferencesParse_data();
    void shellPreferencesParse();
    void loadNotifiesOnlyOnChange();
    void settersWriteOnceAndDeriveTitle();

    void catalogueLookups_data();
    void catalogueLookups();
    void catalogueShape();
    void layoutRules_data();
    void layoutRules();
    void busFollowsTheRegisteredShell();
    void busFlagsAndListener();
    void busKeepsTheCompanyAnchor();
    void providersCreateLazilyOnce();
    void providersWithoutTokenQueueNothing_data();
    void providersWithoutTokenQueueNothing();
    void providerFunctionsReadTheStoresEachCall();
    void disposalEndsTheLoginsRequests();
};

void TstNavigation::catalogueLookups_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("sectionTitle");
    QTest::addColumn<bool>("hasSection");
    QTest::newRow("home") << "inicio" << 0 << "Inicio" << true;
    QTest::newRow("customers") << "maes_clientes" << 2 << "Datos" << true;
    // A hidden module keeps its catalogue index but lies in no section. The title lookup then
    // falls back to Inicio, which is why the title and the presence of a section are separate
    // columns.
    QTest::newRow("hidden entry") << "archivos_pagos" << 39 << "Inicio" << false;
    // An unknown id resolves to index 0, the home module, and so has a section, unlike the hidden
    // entry.
    QTest::newRow("unknown id") << "xyz" << 0 << "Inicio" << true;
    // Retired ids still resolve to an index, that of a module in the billing section, so a stored
    // or linked old id does not end up at home.
    QTest::newRow("old billing id") << "fact_emitidos" << 17 << "Facturación" << true;
    QTest::newRow("old general id") << "fina_detracciones" << 18 << "Facturación" << true;
    QTest::newRow("dashboard, last entry") << "fact_dashboard" << 42 << "Facturación" << true;
    QTest::newRow("settings") << "configuracion" << 41 << "Ajustes" << true;
}

void TstNavigation::catalogueLookups()
{
    QFETCH(QString, id);
    QFETCH(int, index);
    QFETCH(QString, sectionTitle);
    QFETCH(bool, hasSection);
    QCOMPARE(moduleIndexForId(id), index);
    // The comparison above returns from the test when it fails, so the expected index used from
    // here on equals the one the lookup gave.
    QCOMPARE(moduleSectionOfIndex(index).has_value(), hasSection);
    QCOMPARE(moduleSectionTitleOfIndex(index), sectionTitle);
}

void TstNavigation::catalogueShape()
{
    const QList<ModuleItem> &catalog = moduleCatalog();
    QCOMPARE(catalog.size(), 43);
    QSet<QString> ids;
    for (const ModuleItem &item : catalog) {
        ids.insert(item.id);
        QVERIFY2(!item.icon.isEmpty() && !item.selectedIcon.isEmpty(), qPrintable(item.id));
    }
    // A set drops duplicates, so 43 distinct ids for 43 entries proves that no id is used twice.
    QCOMPARE(ids.size(), 43);

    // Every index but the hidden ones lies in exactly one section.
    QCOMPARE(moduleSections().size(), 10);
    // Counts how many sections name each index. value(i) gives 0 for an index never counted, so a
    // module left out fails just as one listed twice does. With 3 hidden ids, 40 of the 43 entries
    // must be placed.
    QMap<int, int> seen;
    for (const ModuleSection &section : moduleSections())
        for (int index : section.indexes)
            ++seen[index];
    for (int i = 0; i < catalog.size(); ++i) {
        const bool hidden = hiddenDocumentModuleIds().contains(catalog[i].id);
        QCOMPARE(seen.value(i), hidden ? 0 : 1);
    }
    QCOMPARE(hiddenDocumentModuleIds().size(), 3);

    // Collects module titles in the order the section lists its indexes, so the comparisons below
    // check the order as well as the content.
    const auto titles = [&](const QString &sectionTitle) {
        QStringList out;
        for (const ModuleSection &section : moduleSections())
            if (section.title == sectionTitle)
                for (int index : section.indexes)
                    out << catalog[index].title;
        return out;
    };
    QCOMPARE(titles("Finanzas"),
             QStringList({"Gastos", "Ingresos", "Cobros", "Pagos", "Comprobantes", "Caja/Bancos"}));
    QCOMPARE(titles("Contabilidad").at(2), QStringLiteral("Personal"));
    QCOMPARE(titles("Facturación").first(), QStringLiteral("Dashboard"));
    QCOMPARE(titles("Inicio"), QStringList{"Inicio"});
    QCOMPARE(titles("Ajustes"), QStringList{"Ajustes"});
}

void TstNavigation::layoutRules_data()
{
    // A QVariant can carry "no section" through the data table; the test turns an invalid one into
    // nullopt.
    QTest::addColumn<QVariant>("section"); // invalid: none
    QTest::addColumn<bool>("fullWidth");
    QTest::newRow("Datos") << QVariant("Datos") << false;
    QTest::newRow("Finanzas") << QVariant("Finanzas") << true;
    QTest::newRow("Ajustes") << QVariant("Ajustes") << true;
    QTest::newRow("Resultados") << QVariant("Resultados") << false;
    QTest::newRow("none") << QVariant() << false;
}

void TstNavigation::layoutRules()
{
    QFETCH(QVariant, section);
    QFETCH(bool, fullWidth);
    const std::optional<QString> label = section.isValid() ? std::optional<QString>(section.toString()) : std::nullopt;
    QCOMPARE(isFullWidthSection(label), fullWidth);

    // These four checks do not depend on the row. At a width of 1280, a height of 700 is too low
    // and 720 is enough, while passing true as second argument lets 700 through. A NaN width must
    // give false, not slip past a comparison.
    QVERIFY(!shellUsesWideChrome(QSizeF(1280, 700)));
    QVERIFY(shellUsesWideChrome(QSizeF(1280, 700), true));
    QVERIFY(shellUsesWideChrome(QSizeF(1280, 720)));
    QVERIFY(!shellUsesWideChrome(QSizeF(std::nan(""), 900)));
}

void TstNavigation::busFollowsTheRegisteredShell()
{
    ModuleNavigationBus::resetForTests();
    QStringList first, second;
    // Builds a target that writes to the caller's list, which it holds by reference; both lists
    // therefore outlive the registrations. An entry reads id|anchor, with a dash for no anchor.
    const auto recorder = [](QStringList &log) {
        return [&log](const QString &id, const std::optional<QString> &anchor) { log << id + "|" + anchor.value_or("-"); };
    };

    // No shell yet: dropped.
    ModuleNavigationBus::goToModule("fina_pagos");
    QVERIFY(!ModuleNavigationBus::hasTarget());

    const auto a = ModuleNavigationBus::setTarget(recorder(first));
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::billeteras);
    // A second shell takes over; the first, disposed afterwards, must not clear it.
    const auto b = ModuleNavigationBus::setTarget(recorder(second));
    // The number returned by setTarget identifies a registration. Since b has replaced a, clearing
    // a has no effect and the next requests still reach the second list.
    ModuleNavigationBus::clearTarget(a);
    QVERIFY(ModuleNavigationBus::hasTarget());
    ModuleNavigationBus::goToEmpresa();
    ModuleNavigationBus::goToModule("fact_emitidos"); // passed on unchanged; the shell normalises
    ModuleNavigationBus::clearTarget(b);
    // Dropped like the first request, since no target is left; neither expected list contains it.
    ModuleNavigationBus::goToModule("fina_cobros");

    QCOMPARE(first, QStringList{"maes_empresa|billeteras"});
    QCOMPARE(second, QStringList({"maes_empresa|-", "fact_emitidos|-"}));
    QVERIFY(!ModuleNavigationBus::hasTarget());
}

void TstNavigation::busKeepsTheCompanyAnchor()
{
    ModuleNavigationBus::resetForTests();
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::aportes);
    QVERIFY(!ModuleNavigationBus::empresaScrollAnchor()); // no shell: nothing happens
    QCOMPARE(ModuleNavigationBus::empresaScrollRequest(), quint64(0));

    QStringList log;
    // The shell acts first; the listener (a company screen on show) hears of it afterwards.
    const auto target = ModuleNavigationBus::setTarget([&log](const QString &id, const std::optional<QString> &anchor) {
        log << "shell " + id + "|" + anchor.value_or("-") + "|" + ModuleNavigationBus::empresaScrollAnchor().value_or("-");
    });
    const auto listener = ModuleNavigationBus::setEmpresaAnchorListener(
        [&log](const QString &anchor, quint64 request) { log << QStringLiteral("screen %1 #%2").arg(anchor).arg(request); });
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::aportes);
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::aportes); // the same text again is a new request
    QCOMPARE(ModuleNavigationBus::empresaScrollRequest(), quint64(2));
    // Consuming removes the anchor but leaves the counter alone, so the next request with an
    // anchor is number 3 and not 1.
    ModuleNavigationBus::onEmpresaScrollConsumed();
    QVERIFY(!ModuleNavigationBus::empresaScrollAnchor());
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::cuentasBancarias);
    // The log shows a dash for the held anchor here, so it is already dropped when the shell is
    // called.
    ModuleNavigationBus::goToModule("maes_clientes"); // another module drops it
    QVERIFY(!ModuleNavigationBus::empresaScrollAnchor());
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::billeteras);
    ModuleNavigationBus::forgetEmpresaScrollAnchor();
    QVERIFY(!ModuleNavigationBus::empresaScrollAnchor());
    ModuleNavigationBus::goToEmpresa(); // no anchor: the listener is not told
    ModuleNavigationBus::clearEmpresaAnchorListener(listener + 1); // not its registration
    ModuleNavigationBus::clearEmpresaAnchorListener(listener);
    // With the listener gone only the shell line appears, which is why the expected log ends
    // without a screen entry for tarjetas.
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::tarjetas);
    ModuleNavigationBus::clearTarget(target);

    QCOMPARE(log, QStringList({"shell maes_empresa|aportes|aportes", "screen aportes #1",
                               "shell maes_empresa|aportes|aportes", "screen aportes #2",
                               "shell maes_empresa|cuentas|cuentas", "screen cuentas #3", "shell maes_clientes|-|-",
                               "shell maes_empresa|billeteras|billeteras", "screen billeteras #4", "shell maes_empresa|-|-",
                               "shell maes_empresa|tarjetas|tarjetas"}));
}

void TstNavigation::busFlagsAndListener()
{
    ModuleNavigationBus::resetForTests();
    // Flags set with no shell stay for the screen that consumes them.
    ModuleNavigationBus::goToFacturarEmitidos();
    ModuleNavigationBus::goToOperacionesTab(3);
    QVERIFY(ModuleNavigationBus::pendingFacturarEmitidos());
    // Taking reads and clears in one step: the first call gives true, the second false. The tab
    // works alike, giving 3 and then nothing.
    QVERIFY(ModuleNavigationBus::takePendingFacturarEmitidos());
    QVERIFY(!ModuleNavigationBus::takePendingFacturarEmitidos());
    QCOMPARE(ModuleNavigationBus::takePendingOperacionesTab(), std::optional<int>(3));
    QCOMPARE(ModuleNavigationBus::pendingOperacionesTab(), std::nullopt);

    QStringList requests;
    const auto shell = ModuleNavigationBus::setTarget(
        [&](const QString &id, const std::optional<QString> &) { requests << id; });
    ModuleNavigationBus::goToFacturarEmitidos();
    ModuleNavigationBus::goToOperacionesTab(1);
    // With a shell registered, each call also asks for the module that consumes the flag, so
    // callers need not navigate separately.
    QCOMPARE(requests, QStringList({"fact_facturar", "fact_operaciones"}));
    ModuleNavigationBus::clearTarget(shell);

    // Without a listener only the flag is set.
    ModuleNavigationBus::notifyLibroVentasActualizado();
    QVERIFY(ModuleNavigationBus::libroVentasActualizado());
    int reloads = 0;
    const auto first = ModuleNavigationBus::setLibroVentasListener([&] { ++reloads; });
    // The listeners add 1 and 10 so that the total tells them apart: 10 means the second ran once
    // and the replaced one not at all. 11 would mean that both ran.
    const auto second = ModuleNavigationBus::setLibroVentasListener([&] { reloads += 10; });
    ModuleNavigationBus::clearLibroVentasListener(first); // not its registration any more
    ModuleNavigationBus::notifyLibroVentasActualizado();
    QCOMPARE(reloads, 10);
    ModuleNavigationBus::clearLibroVentasListener(second);
    QVERIFY(!ModuleNavigationBus::hasLibroVentasListener());
    // Telling a listener does not use up the flag. It stays set until something takes it.
    QVERIFY(ModuleNavigationBus::takeLibroVentasActualizado());
    QVERIFY(!ModuleNavigationBus::libroVentasActualizado());
    // The bus outlives this test, so its flags and registrations are cleared again at the end.
    ModuleNavigationBus::resetForTests();
}

void TstNavigation::providersCreateLazilyOnce()
{
    Stores stores;
    runTask(StorageService::saveTokens("tok-1", QStringLiteral("ref"), false));
    // The log is global, so entries from other tests have to go before the exact comparisons
    // below.
    g_log.clear();
    {
        // The container lives in an inner block so that its destruction, and the log entries it
        // causes, can be checked while the stores still exist.
        ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
        registerFakes(providers);
        // Loading reads the stored token, which decides both the scope key and whether follow-ups
        // are queued; it therefore comes before any lookup.
        runTask(providers.load());
        QVERIFY(providers.hasAccessToken());
        // The key holds a hash of the token, so another login gets another scope without the token
        // itself appearing in the key.
        QCOMPARE(providers.scopeKey(), QStringLiteral("authed_") + QString::number(qHash(QStringLiteral("tok-1"))));
        QVERIFY(g_log.isEmpty()); // nothing exists before it is looked up

        FakeController &controller = providers.get<FakeController>();
        QCOMPARE(g_log, QStringList({"api+", "repo+", "controller+"}));
        QCOMPARE(controller.refreshes, 0); // queued, not run inside the lookup
        // Spins the event loop until the queued refresh has run.
        QTRY_COMPARE(controller.refreshes, 1);

        // Later lookups create nothing and queue nothing; other screens share the objects.
        QCOMPARE(&providers.get<FakeController>(), &controller);
        OtherController &other = providers.get<OtherController>();
        QCOMPARE(&other.repo, &controller.repo);
        QCOMPARE(&other.api, &controller.repo.api);
        // Gives a second refresh, had one been queued by mistake, time to show up before the count
        // is compared.
        processEventsFor(10);
        QCOMPARE(controller.refreshes, 1);
        QCOMPARE(g_log, QStringList({"api+", "repo+", "controller+", "other+"}));
        // Leaves only the destructor entries for the comparison after the block.
        g_log.clear();
    }
    // Last made, first disposed.
    QCOMPARE(g_log, QStringList({"other-", "controller-", "repo-", "api-"}));
}

// A missing token and a vault that cannot be read have to end the same way: loaded, but without a
// login.
void TstNavigation::providersWithoutTokenQueueNothing_data()
{
    QTest::addColumn<bool>("failingRead");
    QTest::newRow("no token stored") << false;
    QTest::newRow("token read fails") << true;
}

void TstNavigation::providersWithoutTokenQueueNothing()
{
    QFETCH(bool, failingRead);
    Stores stores;
    // Set before loading, since that is when the token is read.
    stores.vault->setFailing(failingRead);
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    registerFakes(providers);
    runTask(providers.load());
    QVERIFY(providers.isLoaded());
    QVERIFY(!providers.hasAccessToken());
    QCOMPARE(providers.scopeKey(), QStringLiteral("authed_null"));
    // The lookup still builds the controller and its dependencies without a token; only the
    // follow-up is left out.
    FakeController &controller = providers.get<FakeController>();
    processEventsFor(10);
    QCOMPARE(controller.refreshes, 0);
    // existing looks without creating. The repository is there because the controller needed it,
    // while the other controller was never asked for.
    QVERIFY(providers.existing<FakeRepository>());
    QVERIFY(!providers.existing<OtherController>());
}

void TstNavigation::providerFunctionsReadTheStoresEachCall()
{
    Stores stores;
    runTask(StorageService::saveTokens("tok-1", QStringLiteral("ref"), false));
    StorageService::setOrganizationId(QStringLiteral(" 12 "));
    // Both functions are fetched once and called again after the stores change. Had they captured
    // the values, the second round would still give tok-1 and 12.
    const TokenProvider getToken = ModulesProviders::getToken();
    const OrgIdProvider getOrgId = ModulesProviders::getOrgId();
    QCOMPARE(runTask(getToken()), QStringLiteral("tok-1"));
    // The stored " 12 " comes back trimmed, and a removed organisation comes back as an empty
    // string.
    QCOMPARE(getOrgId(), QStringLiteral("12"));
    // A refreshed token and another organisation reach the next request.
    runTask(StorageService::saveTokens("tok-2", QStringLiteral("ref"), false));
    StorageService::setOrganizationId(std::nullopt);
    QCOMPARE(runTask(getToken()), QStringLiteral("tok-2"));
    QCOMPARE(getOrgId(), QString());
}

// Logging out disposes of the login's objects while their requests are still
// waiting for the service: each request ends, each coroutine stops without
// touching the freed objects, and a late answer changes nothing.
void TstNavigation::disposalEndsTheLoginsRequests()
{
    Stores stores;
    runTask(StorageService::saveTokens("tok-1", QStringLiteral("ref"), false));
    FakeService service;
    // Held-back answers keep the three requests open, so the container can be destroyed while each
    // coroutine is still waiting.
    service.on("GET", kClientes, FakeResponse::json(200, "{\"items\":[]}").heldBack());
    service.on("POST", kClientes, FakeResponse::json(201, "{\"data\":{\"id_cliente\":1}}").heldBack());
    service.on("GET", kUbigeosDepartamentos, FakeResponse::json(200, "{\"items\":[\"LIMA\"]}").heldBack());
    // Held by pointer so that the test can destroy the container midway, as logging out does.
    auto providers = std::make_unique<ModulesProviders>(service.baseUrl());
    providers->provide<ClientesRepository>([](ModulesProviders &p) {
        return std::make_unique<ClientesRepository>(std::make_unique<ClientesApi>(p.baseUrl(), p.getToken(), p.getOrgId()));
    });
    providers->provide<ClientesController>(
        [](ModulesProviders &p) { return std::make_unique<ClientesController>(p.get<ClientesRepository>()); },
        [](ClientesController &c) { startDetached(c.refresh(), QStringLiteral("[ClientesController]")); });
    providers->provide<UbigeosApi>(
        [](ModulesProviders &p) { return std::make_unique<UbigeosApi>(p.baseUrl(), p.getToken(), p.getOrgId()); });
    runTask(providers->load());

    // The controller is a QObject, so a QPointer turns null when the container deletes it; a plain
    // pointer would dangle.
    QPointer<ClientesController> controller = &providers->get<ClientesController>(); // its first load starts queued
    ClienteInput input;
    input.ruc = QStringLiteral("20123456789");
    // The coroutine starts at once and suspends at its request. The task is kept so that its
    // outcome can be read after the disposal.
    QCoro::Task<Cliente> create = controller->createCliente(input);
    QCoro::Task<QStringList> departamentos = providers->get<UbigeosApi>().getDepartamentos();
    // Waits until the queued first load, the creation and the department list have all reached the
    // service. Disposing earlier could cancel a request before it was sent.
    QTRY_COMPARE_WITH_TIMEOUT(service.heldCount(), 3, 5000);

    providers.reset();
    QVERIFY(controller.isNull());
    // The waiting coroutine must end with a cancellation. The time limit makes one that never
    // resumes fail instead of hanging the run.
    QVERIFY(errorAs<CancelledException>(runTaskError(std::move(create), 5000)));
    QVERIFY(errorAs<CancelledException>(runTaskError(std::move(departamentos), 5000)));
    // The answers reach connections that were given up; no request follows them.
    service.releaseHeld();
    QCoreApplication::processEvents();
    // Still the three original requests, so nothing was retried or reloaded after the disposal.
    QCOMPARE(service.requests().size(), 3);
}

// Retired ids map to their current module. Current, unknown and empty ids pass through unchanged,
// so callers need not check them first.
void TstNavigation::normalize_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("current");
    QTest::newRow("billing") << "fact_emitidos" << "fact_facturar";
    QTest::newRow("templates") << "fact_modelos" << "fact_operaciones";
    QTest::newRow("general") << "fina_detracciones" << "fact_detracciones";
    QTest::newRow("reports") << "reportes_productividad" << "reportes_servicios";
    QTest::newRow("current id") << "stag_igv" << "stag_igv";
    QTest::newRow("unknown") << "no_existe" << "no_existe";
    QTest::newRow("empty") << "" << "";
}

void TstNavigation::normalize()
{
    QFETCH(QString, id);
    QFETCH(QString, current);
    QCOMPARE(normalizeFacturacionModuleId(id), current);
}

void TstNavigation::navigationGate_data()
{
    QTest::addColumn<QStringList>("granted");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("allowed");
    // Being hidden outweighs a grant: the module is refused although its own id is granted.
    QTest::newRow("hidden catalogue entry") << QStringList{"archivos_pagos"} << "archivos_pagos" << false;
    QTest::newRow("detractions through collections") << QStringList{"fina_cobros"} << "fact_detracciones" << true;
    // This access runs one way: operations opens the dashboard, but the next row shows that the
    // dashboard does not open operations.
    QTest::newRow("dashboard through operations") << QStringList{"fact_operaciones"} << "fact_dashboard" << true;
    QTest::newRow("operations not through dashboard") << QStringList{"fact_dashboard"} << "fact_operaciones" << false;
    // Old ids are honoured among the grants too, so permissions stored under a former name keep
    // opening the module that replaced it.
    QTest::newRow("old billing id") << QStringList{"fact_webhooks"} << "fact_operaciones" << true;
    QTest::newRow("old general id") << QStringList{"reportes_carga_fiscal"} << "reportes_eventuales" << true;
    QTest::newRow("free modules") << QStringList{} << "configuracion" << true;
    QTest::newRow("nothing granted") << QStringList{} << "fina_pagos" << false;
}

void TstNavigation::navigationGate()
{
    QFETCH(QStringList, granted);
    QFETCH(QString, id);
    QFETCH(bool, allowed);
    QCOMPARE(module_access_detail::moduleAllowed(QSet<QString>(granted.begin(), granted.end()), id), allowed);
}

void TstNavigation::landsOnHome()
{
    // Home is the landing module with or without grants, and for either value of the flag.
    QCOMPARE(resolveLandingModuleId({}, false), QStringLiteral("inicio"));
    QCOMPARE(resolveLandingModuleId({"fina_pagos"}, true), QStringLiteral("inicio"));
}

// Each row tests one of three parsers; -1 marks the columns of the other two, which the test then
// skips.
void TstNavigation::shellPreferencesParse_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("hub");
    QTest::addColumn<int>("button");
    QTest::newRow("modern/material/compact") << "modern" << int(ShellVariant::modern) << -1 << -1;
    // Matching is case-sensitive and unrecognised text falls back to a default, here classic.
    QTest::newRow("capitals are not modern") << "Modern" << int(ShellVariant::classic) << -1 << -1;
    // The enum value dash is stored as "material". The text "dash" is therefore unknown and yields
    // the default, gradientPulse.
    QTest::newRow("dash is not a stored hub style") << "dash" << -1 << int(ModernHubFabStyle::gradientPulse) << -1;
    QTest::newRow("material is dash") << "material" << -1 << int(ModernHubFabStyle::dash) << -1;
    QTest::newRow("orbit glass") << "orbit_glass" << -1 << int(ModernHubFabStyle::orbitGlass) << -1;
    QTest::newRow("compact") << "compact" << -1 << -1 << int(KorvanExpertButtonStyle::compact);
    QTest::newRow("other style is pill") << "COMPACT" << -1 << -1 << int(KorvanExpertButtonStyle::pill);
}

void TstNavigation::shellPreferencesParse()
{
    QFETCH(QString, stored);
    QFETCH(int, variant);
    QFETCH(int, hub);
    QFETCH(int, button);
    if (variant >= 0)
        QCOMPARE(int(ShellVariantX::fromStorage(stored)), variant);
    if (hub >= 0)
        QCOMPARE(int(ModernHubFabStyleX::fromStorage(stored)), hub);
    if (button >= 0)
        QCOMPARE(int(KorvanExpertButtonStyleX::fromStorage(stored)), button);
}

void TstNavigation::loadNotifiesOnlyOnChange()
{
    TempPreferences prefs;
    ShellVariantNotifier n;
    QSignalSpy spy(&n, &ShellVariantNotifier::changed);
    PreferenceStore::setString("shell_navigation_variant", "classic");
    PreferenceStore::setBool("nav_show_module_icons_bar", true);
    // The stored values equal the notifier's starting ones, so loading them must stay silent.
    runTask(n.load());
    QCOMPARE(spy.count(), 0);

    PreferenceStore::setString("shell_navigation_variant", "modern");
    PreferenceStore::setString("modern_hub_fab_style", "material");
    // Two preferences changed, but one load reports them with a single signal.
    runTask(n.load());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(n.variant(), ShellVariant::modern);
    QCOMPARE(n.modernHubFabStyle(), ModernHubFabStyle::dash);
}

void TstNavigation::settersWriteOnceAndDeriveTitle()
{
    TempPreferences prefs;
    ShellVariantNotifier n;
    QSignalSpy spy(&n, &ShellVariantNotifier::changed);
    QVERIFY(!n.showModuleScreenTitle());
    runTask(n.setShowTitleBreadcrumbBar(false));
    // Repeating the value must not signal again, so the count below stays at 1.
    runTask(n.setShowTitleBreadcrumbBar(false));
    QCOMPARE(spy.count(), 1);
    // The screen title stands in for the bar: with the classic shell it shows only while the bar
    // is hidden.
    QVERIFY(n.showModuleScreenTitle());
    QCOMPARE(PreferenceStore::getBool("nav_show_title_breadcrumb_bar"), std::optional<bool>(false));

    runTask(n.setShowTitleBreadcrumbBar(true));
    runTask(n.setVariant(ShellVariant::modern));
    QVERIFY(n.showModuleScreenTitle()); // modern shell: always
    runTask(n.setModernHubFabStyle(ModernHubFabStyle::dash));
    QCOMPARE(PreferenceStore::getString("modern_hub_fab_style").value_or(""), QStringLiteral("material"));
    // One signal for each real change: bar off, bar on, modern variant, hub style.
    QCOMPARE(spy.count(), 4);

    // Removing the stored key while the notifier keeps its value makes a write visible: if the
    // setter wrote again, the key would be back.
    PreferenceStore::remove("modern_hub_fab_style");
    runTask(n.setModernHubFabStyle(ModernHubFabStyle::dash)); // same value: no write
    QVERIFY(!PreferenceStore::contains("modern_hub_fab_style"));
}

KORVAN_TEST_MAIN(TstNavigation)

} // namespace tst_navigation

#include "tst_navigation.moc"
