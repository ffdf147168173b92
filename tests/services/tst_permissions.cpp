/*
 * Checks which modules a user may open, first on the permission value parsed from a profile and
 * then through the notifier that loads that profile over HTTP. The gate table and the
 * field-reading test need no service: they turn JSON text into a UserPermissions and question it.
 * The notifier tests save a token in StorageService, point the notifier at a fake service and
 * compare its permissions after the load. StorageService keeps state between tests, so these tests
 * install a new fake secure store and reset the memory before saving, and flush as their last
 * step.
 */
#include "fake_secure_store.h"
#include "fake_service.h"
#include "models/user_permissions.h"
#include "routes/auth_routes.h"
#include "services/session/permissions_notifier.h"
#include "services/storage/storage_service.h"
#include "task_runner.h"
#include "temp_preferences.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QSignalSpy>

namespace tst_permissions {

using namespace test_routes;
using namespace test_support;

namespace {
// Text that does not parse gives an empty object here, so a typing error in a test profile looks
// like a user without grants, not like a parse error.
UserPermissions fromJson(const QByteArray &json)
{
    return UserPermissions::fromMe(QJsonDocument::fromJson(json).object());
}
} // namespace

class TstPermissions : public QObject
{
    Q_OBJECT
private slots:
    void gate_data();
    void gate();
    void readsProfileFields();
    void closedUntilLoaded();
    void notifierLoad_data();
    void notifierLoad();
    void laterLoadWinsOverEarlierAnswer();
};

void TstPermissions::gate_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("module");
    QTest::addColumn<bool>("allowed");
    const QByteArray holder = "{\"es_titular\":true}";
    const QByteArray oper = "{\"rol_app\":\"operador\",\"modulos_permitidos\":[\"fina_pagos\"]}";
    // This profile has no module list, so access comes from es_titular alone. The next row shows
    // that it does not reach oper_gasto.
    QTest::newRow("holder opens any office module") << holder << "stag_igv" << true;
    QTest::newRow("holder is not a driver") << holder << "oper_gasto" << false;
    QTest::newRow("driver: operator module") << oper << "oper_gasto" << true;
    QTest::newRow("driver: settings") << oper << "configuracion" << true;
    // The role wins over the list: the same grant opens fina_pagos in the row below, where the
    // profile names no role.
    QTest::newRow("driver: granted office module refused") << oper << "fina_pagos" << false;
    QTest::newRow("granted id") << QByteArray("{\"modulos_permitidos\":[\"fina_pagos\"]}") << "fina_pagos" << true;
    // The granted id differs by a capital and a trailing blank, so normalising both before
    // comparing would wrongly open the module.
    QTest::newRow("ids compare exactly") << QByteArray("{\"modulos_permitidos\":[\"Fina_pagos \"]}") << "fina_pagos"
                                         << false;
    QTest::newRow("not granted") << QByteArray("{\"modulos_permitidos\":[\"fina_pagos\"]}") << "fina_cobros" << false;
    QTest::newRow("home always") << QByteArray("{}") << "inicio" << true;
    QTest::newRow("old billing id") << QByteArray("{\"modulos_permitidos\":[\"fact_ventas\"]}") << "fact_facturar"
                                    << true;
    QTest::newRow("operations open the dashboard")
        << QByteArray("{\"modulos_permitidos\":[\"fact_operaciones\"]}") << "fact_dashboard" << true;
    QTest::newRow("dashboard does not open operations")
        << QByteArray("{\"modulos_permitidos\":[\"fact_dashboard\"]}") << "fact_operaciones" << false;
    QTest::newRow("old operations id") << QByteArray("{\"modulos_permitidos\":[\"fact_webhooks\"]}")
                                       << "fact_operaciones" << true;
    // The gate's own table lacks the navigation tables' templates and general ids.
    QTest::newRow("old templates id") << QByteArray("{\"modulos_permitidos\":[\"fact_modelos\"]}") << "fact_operaciones"
                                      << false;
    QTest::newRow("old general id") << QByteArray("{\"modulos_permitidos\":[\"reportes_carga_fiscal\"]}")
                                    << "reportes_eventuales" << false;
}

void TstPermissions::gate()
{
    QFETCH(QByteArray, profile);
    QFETCH(QString, module);
    QFETCH(bool, allowed);
    QCOMPARE(fromJson(profile).canAccessModule(module), allowed);
}

void TstPermissions::readsProfileFields()
{
    // The arrays mix types on purpose: the number 3 becomes the text "3" among the modules, while
    // the text "2" becomes the number 2 in the other list and "x" is dropped.
    const UserPermissions p = fromJson("{\"es_titular\":\"true\",\"rol_app\":\"ADMIN\",\"puede_confirmar\":true,"
                                       "\"modulos_permitidos\":[\"a\",3],\"ejecutoras_permitidas\":[1,\"2\",\"x\"]}");
    QVERIFY(!p.esTitular); // the text "true" is not the boolean
    QVERIFY(p.puedeConfirmar);
    QVERIFY(!p.puedeGestionarUsuarios);
    QCOMPARE(p.modulosPermitidos, (QStringList{"a", "3"}));
    QCOMPARE(*p.ejecutorasPermitidas, (QList<qint64>{1, 2}));
    QVERIFY(p.loaded);
    QVERIFY(!fromJson("{}").ejecutorasPermitidas); // missing: no restriction
    // An empty array gives a list that is present but empty. It must not collapse into the missing
    // case above, which means no restriction.
    QCOMPARE(*fromJson("{\"ejecutoras_permitidas\":[]}").ejecutorasPermitidas, QList<qint64>{});
    // The e-mail tells the user's own membership apart; blank is none.
    QCOMPARE(fromJson("{\"email\":\" Ana@Sur.pe \"}").email, std::optional<QString>("Ana@Sur.pe"));
    QCOMPARE(fromJson("{\"email\":\"  \"}").email, std::nullopt);
    QCOMPARE(p.email, std::nullopt);
}

void TstPermissions::closedUntilLoaded()
{
    for (const UserPermissions &p : {UserPermissions::defaultValue(), UserPermissions::failedLoad()}) {
        QVERIFY(p.canAccessModule("inicio"));
        QVERIFY(p.canAccessModule("configuracion"));
        QVERIFY(!p.canAccessModule("fina_pagos"));
        QVERIFY(!p.canAccessModule("oper_gasto"));
        // The list has to be present and empty, since an absent one would lift the restriction
        // before a profile is known.
        QVERIFY(p.ejecutorasPermitidas && p.ejecutorasPermitidas->isEmpty());
    }
}

void TstPermissions::notifierLoad_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("opensPagos");
    QTest::newRow("profile read") << true << 200 << true << true;
    // loaded is true after a refused or failed request too, so it says that a load with a token
    // has ended, not that a profile was read.
    QTest::newRow("refused token") << true << 401 << true << false;
    QTest::newRow("server error") << true << 500 << true << false;
    QTest::newRow("no token") << false << 200 << false << false;
}

void TstPermissions::notifierLoad()
{
    QFETCH(bool, signedIn);
    QFETCH(int, status);
    QFETCH(bool, loaded);
    QFETCH(bool, opensPagos);
    TempPreferences prefs;
    StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
    // Tokens kept in memory from an earlier row could otherwise sign in the row that expects none.
    StorageService::resetMemoryForTests();
    if (signedIn)
        runTask(StorageService::saveTokens("acc", std::nullopt, false));
    FakeService fake;
    // The body grants fina_pagos whatever the status, so the 401 and 500 rows fail if the body is
    // used without looking at the status.
    fake.on("GET", kAuthMe, FakeResponse::json(status, "{\"modulos_permitidos\":[\"fina_pagos\"]}"));

    PermissionsNotifier notifier(fake.baseUrl());
    // Connected before load(), because the count must cover the whole run: one signal in each row,
    // even when no request is sent.
    QSignalSpy spy(&notifier, &PermissionsNotifier::changed);
    runTask(notifier.load());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(notifier.permissions().loaded, loaded);
    QCOMPARE(notifier.canAccessModule("fina_pagos"), opensPagos);
    QCOMPARE(fake.requests().size(), signedIn ? 1 : 0);
    runTask(StorageService::flushSecureStore());
}

void TstPermissions::laterLoadWinsOverEarlierAnswer()
{
    TempPreferences prefs;
    StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
    StorageService::resetMemoryForTests();
    runTask(StorageService::saveTokens("acc", std::nullopt, false));
    FakeService fake;
    fake.on("GET", kAuthMe, FakeResponse::json(200, "{\"modulos_permitidos\":[\"viejo\"]}").after(200));
    PermissionsNotifier notifier(fake.baseUrl());
    // load() is called first, which makes it the older of the two sources. Its delayed answer
    // grants "viejo" and must not replace the "nuevo" applied below once the task has finished.
    auto slow = notifier.load();
    notifier.applyFromMe(QJsonDocument::fromJson("{\"modulos_permitidos\":[\"nuevo\"]}").object());
    runTask(std::move(slow));
    QVERIFY(notifier.canAccessModule("nuevo"));
    QVERIFY(!notifier.canAccessModule("viejo"));
    runTask(StorageService::flushSecureStore());
}

KORVAN_TEST_MAIN(TstPermissions)

} // namespace tst_permissions

#include "tst_permissions.moc"
