/*
 * Drives the classic and modern office shells as a user would, by mouse, keyboard and navigation
 * bus, and checks that they offer just the granted modules. The first test signs in through the
 * whole application frame against canned replies, then swaps the shell while the session stays
 * alive. The other two build a shell directly, with rights applied by hand and no login. The bus
 * and the application style are shared by the whole process, so they are reset around the tests.
 */
#include "app/app_frame.h"
#include "app/app_update_host.h"
#include "app/app_session_root.h"
#include "app/post_login_shell.h"
#include "services/preferences/theme_mode_notifier.h"
#include "config/api_config.h"
#include "core/time/clock.h"
#include "fake_secure_store.h"
#include "fake_service.h"
#include "features/auth/presentation/auth_kit.h"
#include "features/auth/presentation/auth_screen.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "app/shell/animated_shell_title.h"
#include "app/shell/classic_shell_menu.h"
#include "app/shell/group_top_nav_bar.h"
#include "app/shell/modern_shell.h"
#include "app/shell/module_content.h"
#include "app/shell/modules_providers_registry.h"
#include "app/shell/modules_providers_scope.h"
#include "app/shell/modules_shell.h"
#include "app/shell/shell_switcher.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"
#include "services/session/permissions_notifier.h"
#include "services/storage/storage_service.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "app_session_fixture.h"

#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

namespace tst_office_shells {

using namespace test_support;

namespace {

const QByteArray kLoginOk =
    "{\"token_acceso\":\"acc\",\"token_refresco\":\"ref\",\"fecha_expiracion\":\"2026-01-16T12:00:00Z\","
    "\"id_usuario\":7,\"email\":\"ana@x.pe\",\"nombre\":\"Ana\",\"id_organizacion\":\"12\"}";
// The four modules are listed in the order in which both shells are expected to offer them, so
// comparisons against this set also check the order.
const QByteArray kMe = "{\"nombre\":\"Ana\",\"email\":\"ana@x.pe\",\"es_titular\":false,"
                       "\"modulos_permitidos\":[\"maes_clientes\",\"oper_servicios\",\"fina_cobros\",\"fina_pagos\"]}";

// Keeps the order of the entries, so a comparison fails on a misplaced module as well as on a
// missing or extra one.
QStringList ids(const QList<ShellNavButton *> &entries)
{
    QStringList out;
    for (const ShellNavButton *entry : entries)
        out << entry->moduleId();
    return out;
}

// Gives the first entry with that id, or null when the module is not offered.
ShellNavButton *entryFor(const QList<ShellNavButton *> &entries, const QString &id)
{
    for (ShellNavButton *entry : entries)
        if (entry->moduleId() == id)
            return entry;
    return nullptr;
}

// A null bar counts as one without buttons, since a shell may have no bar at the moment. The empty
// list is spelled out with its type so that both branches of the conditional match.
AnimatedNavPill *pillFor(GroupTopNavBar *bar, const QString &id)
{
    for (AnimatedNavPill *button : bar ? bar->buttons() : QList<AnimatedNavPill *>())
        if (button->moduleId() == id)
            return button;
    return nullptr;
}

// Never a titular, so the module list alone decides what is open.
QJsonObject me(const QStringList &modules)
{
    return QJsonObject{{"modulos_permitidos", QJsonArray::fromStringList(modules)}, {"es_titular", false}};
}

} // namespace

// `QObject` has to stay the first base, as moc requires. The fixture is a protected base, which
// gives the tests direct use of members such as `m_fake` and `m_frame`.
class TstOfficeShells : public QObject, protected AppSessionFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void signedInUserGetsOnlyPermittedModulesInBothShells();
    void keyboardReachesEveryModuleEntry();
    void snapshots_data();
    void snapshots();

private:
};

// Runs before each test function and again for each data row, so no row inherits a module request
// from the one before.
void TstOfficeShells::init()
{
    ModuleNavigationBus::resetForTests();
    setUpAppSession();
}

// Also runs when a check has ended a test early. The session goes first and the bus after it; the
// style sheet is cleared because `snapshots` sets it on the application, not on its own shell.
void TstOfficeShells::cleanup()
{
    tearDownAppSession();
    ModuleNavigationBus::resetForTests();
    qApp->setStyleSheet({});
}

void TstOfficeShells::signedInUserGetsOnlyPermittedModulesInBothShells()
{
    // The replies are in place before the frame exists, so no request can go out ahead of them.
    m_fake->on("POST", "/api/auth/login", FakeResponse::json(200, kLoginOk));
    m_fake->on("GET", "/api/auth/me", FakeResponse::json(200, kMe));
    m_frame = std::make_unique<AppFrame>(appNotifiers(),
                                         createAppSessionRoot());
    m_frame->resize(1100, 820);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    AuthScreen *auth = nullptr;
    // The assignment is part of the retried condition: each attempt searches again, so the pointer
    // is filled in once the screen has been created. The same pattern finds the post-login shell
    // below.
    QTRY_VERIFY_WITH_TIMEOUT((auth = m_frame->findChild<AuthScreen *>()) && auth->isVisible(), 10000);
    auth->loginEmail()->setText("ana@x.pe");
    auth->loginPassword()->setText("clave");
    QTest::mouseClick(auth->loginButton(), Qt::LeftButton);
    PostLoginShell *root = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((root = m_frame->findChild<PostLoginShell *>()) && root->ready(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(root->providersScope() && root->providersScope()->child(), 10000);
    // The nesting is fixed: providers scope, update host, switcher, then the current shell. Going
    // down it step by step makes a failed cast show which layer is not as expected.
    auto *updateHost = qobject_cast<AppUpdateHost *>(root->providersScope()->child());
    QVERIFY(updateHost);
    auto *switcher = qobject_cast<ShellSwitcher *>(updateHost->child());
    QVERIFY(switcher);

    // Classic shell, wide window: the side panel lists exactly the granted modules.
    auto *classic = qobject_cast<ModulesShell *>(switcher->shell());
    QVERIFY(classic);
    QVERIFY(classic->wideLayout());
    // Retried because the landing is a deferred correction and may arrive after the shell is first
    // found.
    QTRY_COMPARE(classic->moduleId(), QStringLiteral("inicio"));
    const QStringList granted{"maes_clientes", "oper_servicios", "fina_cobros", "fina_pagos"};
    QCOMPARE(ids(classic->sidePanel()->sectionModuleEntries()), granted);
    QCOMPARE(classic->sidePanel()->sectionHeaders(), QStringList({"DATOS", "OPERACIÓN", "FINANZAS"}));
    QVERIFY(classic->sidePanel()->settingsEntry()->isVisible());

    // From the menu, then the icons bar: both Finanzas modules, Pagos pressed.
    QTest::mouseClick(entryFor(classic->sidePanel()->sectionModuleEntries(), "fina_cobros"), Qt::LeftButton);
    QCOMPARE(classic->moduleId(), QStringLiteral("fina_cobros"));
    QCOMPARE(classic->moduleIconsBarIndexes(), QList<int>({14, 15}));
    QVERIFY(classic->moduleIconsBar()->isVisible());
    QTest::mouseClick(pillFor(classic->moduleIconsBar(), "fina_pagos"), Qt::LeftButton);
    QCOMPARE(classic->moduleId(), QStringLiteral("fina_pagos"));
    // The shell's own id and the content host's id are checked apart, since the selection could
    // change without the content following. The host's id is optional, hence the wrapped expected
    // value.
    QCOMPARE(classic->contentHost()->moduleId(), std::optional<QString>("fina_pagos"));
    QCOMPARE(classic->shellTitle()->text(), QStringLiteral("Finanzas  ›  Pagos"));

    // Narrow window: the drawer opens from the menu button and closes after a choice.
    m_frame->resize(560, 820);
    // The layout switches only once the resize has been handled, so the change is awaited and not
    // read at once.
    QTRY_VERIFY(!classic->wideLayout());
    QVERIFY(!classic->sidePanel()->isVisible());
    QTest::mouseClick(classic->menuButton(), Qt::LeftButton);
    QVERIFY(classic->drawer() && classic->drawer()->isOpen());
    // The drawer has a menu of its own, separate from the side panel, and must apply the same
    // rights.
    QCOMPARE(ids(classic->drawer()->menu()->sectionModuleEntries()), granted);
    QTest::mouseClick(entryFor(classic->drawer()->menu()->sectionModuleEntries(), "maes_clientes"), Qt::LeftButton);
    QCOMPARE(classic->moduleId(), QStringLiteral("maes_clientes"));
    QVERIFY(!classic->drawer()->isOpen());

    // The bus: normalised ids are followed, a refused module gives way to Inicio.
    ModuleNavigationBus::goToModule("oper_servicios");
    QCOMPARE(classic->moduleId(), QStringLiteral("oper_servicios"));
    // This module is not among the four granted. The bus request is followed by a deferred
    // correction, so the result is awaited, whereas the granted module above is compared straight
    // away.
    ModuleNavigationBus::goToModule("stag_igv");
    QTRY_COMPARE(classic->moduleId(), QStringLiteral("inicio"));
    QCOMPARE(classic->contentHost()->moduleId(), std::optional<QString>("inicio"));

    // Modern: swapped in place, the login and its module objects stay.
    m_frame->resize(1100, 820);
    // The guarded pointers turn null when their object is destroyed, which is how the test tells a
    // replaced shell from a surviving scope. They must be taken before the swap.
    QPointer<ModulesProvidersScope> scope(root->providersScope());
    ModulesProviders *providers = &scope->providers();
    QPointer<ModulesShell> oldShell(classic);
    runTask(root->shellVariantNotifier()->setVariant(ShellVariant::modern));
    // The old shell must already be gone here, so `classic` no longer points to a live object and
    // cannot be used from this point on.
    QVERIFY(!oldShell);
    QVERIFY(scope);
    // The address is compared as well: the scope could survive and still hold a rebuilt set of
    // providers, which would lose the modules' state.
    QCOMPARE(&scope->providers(), providers);
    QCOMPARE(m_frame->findChild<PostLoginShell *>(), root);
    auto *modern = qobject_cast<ModernShell *>(switcher->shell());
    QVERIFY(modern);
    QCOMPARE(modern->selectedModuleId(), QStringLiteral("inicio"));
    QStringList rail;
    for (ShellNavButton *button : modern->railButtons())
        rail << button->toolTip();
    QCOMPARE(rail, QStringList({"Datos", "Operación", "Finanzas"}));
    // Flattens the domains in rail order. Despite the method's name, domains with a single granted
    // module must be included too: without Datos, `maes_clientes` would be absent from the result.
    QStringList offered;
    for (const AppDomain domain : modern->visibleMultiModuleDomains())
        for (const ModuleItem &item : modern->modulesForDomain(domain))
            offered << item.id;
    QCOMPARE(offered, granted);

    // Position 2 is Finanzas, as the rail check above has just established. Choosing a domain
    // opens its first granted module, here `fina_cobros`.
    QTest::mouseClick(modern->railButtons().at(2), Qt::LeftButton);
    QCOMPARE(modern->selectedModuleId(), QStringLiteral("fina_cobros"));
    // The panel puts `inicio` before and `configuracion` after the modules of the active domain,
    // and leaves out those of other domains.
    QCOMPARE(ids(modern->panelTiles()), QStringList({"inicio", "fina_cobros", "fina_pagos", "configuracion"}));
    QVERIFY(modern->topNavBar());
    QTest::mouseClick(pillFor(modern->topNavBar(), "fina_pagos"), Qt::LeftButton);
    QCOMPARE(modern->selectedModuleId(), QStringLiteral("fina_pagos"));
    QCOMPARE(modern->activeDomain(), AppDomain::finanzas);
    QCOMPARE(modern->contentHost()->moduleId(), std::optional<QString>("fina_pagos"));

    // A bus request can cross domains, so the active domain has to follow the module and the top
    // bar has to be re-evaluated.
    ModuleNavigationBus::goToModule("maes_clientes");
    QCOMPARE(modern->selectedModuleId(), QStringLiteral("maes_clientes"));
    QCOMPARE(modern->activeDomain(), AppDomain::datos);
    QVERIFY(!modern->topNavBar()); // Datos offers one module only
    // Another module outside the granted set: the modern shell must fall back to `inicio` just as
    // the classic one did.
    ModuleNavigationBus::goToModule("fact_facturar");
    QTRY_COMPARE(modern->selectedModuleId(), QStringLiteral("inicio"));
}

// Walks both shells by keyboard with the same three grants. The notifiers are declared before the
// shells that receive their addresses, so they are destroyed after them. Each shell has its own
// block, so the first is gone before the second is built.
void TstOfficeShells::keyboardReachesEveryModuleEntry()
{
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    permissions.applyFromMe(me({"maes_proveedores", "fina_cobros", "fina_pagos"}));
    ShellVariantNotifier variant;

    {
        ModulesShell shell({providers, &permissions, &variant, "Ana", {}});
        shell.resize(1100, 800);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        QTRY_COMPARE(shell.moduleId(), QStringLiteral("inicio"));
        // Expanding a section by keyboard, then its modules with the arrows and Enter.
        ShellNavButton *home = shell.sidePanel()->homeButton();
        home->setFocus(Qt::TabFocusReason);
        // Keys go to whichever widget holds the focus at that moment, so a break in the focus
        // chain shows up as a wrong property or module further on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // Datos header
        QCOMPARE(QApplication::focusWidget()->property("sectionTitle").toString(), QStringLiteral("Datos"));
        // The section has to be expanded first; the next Down key then steps from its header to
        // the first module under it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // Proveedores
        QCOMPARE(QApplication::focusWidget()->property("moduleId").toString(), QStringLiteral("maes_proveedores"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(shell.moduleId(), QStringLiteral("maes_proveedores"));
        // Jumps to Finanzas by index, since the icons bar needs that group active before it has a
        // pill for `fina_cobros`.
        shell.selectModuleIndex(moduleIndexForId("fina_cobros"));
        AnimatedNavPill *cobros = pillFor(shell.moduleIconsBar(), "fina_cobros");
        cobros->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cobros, Qt::Key_Right);
        // This is the keypad Enter, a different key code from the Return used above; the pill has
        // to accept it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QCOMPARE(shell.moduleId(), QStringLiteral("fina_pagos"));
    }
    {
        ModernShell shell({providers, &permissions, &variant, "Ana", {}});
        shell.resize(1100, 800);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        shell.railButtons().first()->setFocus(Qt::TabFocusReason); // Datos
        // With no Operación module granted, the rail holds only Datos and Finanzas, so a single
        // Down reaches Finanzas. Return then opens its first module.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // Finanzas
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(shell.selectedModuleId(), QStringLiteral("fina_cobros"));
        ShellNavButton *pagos = entryFor(shell.panelTiles(), "fina_pagos");
        pagos->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pagos, Qt::Key_Space);
        QCOMPARE(shell.selectedModuleId(), QStringLiteral("fina_pagos"));
        // Relies on the focus still being among the panel tiles after Space has changed the
        // selection, so that Up moves from Pagos back to Cobros.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(shell.selectedModuleId(), QStringLiteral("fina_cobros"));
    }
}

// Two shells, two themes and two sizes give eight rows. The row name is built from the values:
// modern, dark and 420 wide, which is not above 720, gives "modern_dark_narrow". That name also
// goes into the snapshot's name, so it must stay unique.
void TstOfficeShells::snapshots_data()
{
    QTest::addColumn<bool>("modern");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QSize>("size");
    for (const bool modern : {false, true})
        for (const bool dark : {false, true})
            for (const QSize size : {QSize(1280, 800), QSize(420, 760)})
                QTest::addRow("%s_%s_%s", modern ? "modern" : "classic", dark ? "dark" : "light",
                              size.width() > 720 ? "wide" : "narrow")
                    << modern << dark << size;
}

void TstOfficeShells::snapshots()
{
    QFETCH(bool, modern);
    QFETCH(bool, dark);
    QFETCH(QSize, size);
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    // Palette and style sheet are set before the shell is built, so its widgets start out with the
    // row's theme.
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    permissions.applyFromMe(me({"maes_clientes", "maes_proveedores", "fina_cobros", "fina_pagos",
                                "fina_caja_bancos", "archivos_servicios", "stag_igv"}));
    ShellVariantNotifier variant;
    // Declared after the providers and notifiers, so the shell is destroyed before the objects it
    // was given.
    std::unique_ptr<QWidget> shell;
    if (modern)
        shell = std::make_unique<ModernShell>(ShellDependencies{providers, &permissions, &variant, "ana@x.pe", {}});
    else
        shell = std::make_unique<ModulesShell>(ShellDependencies{providers, &permissions, &variant, "ana@x.pe", {}});
    shell->resize(size);
    shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
    // Gives deferred work such as the landing a chance to run first; a landing that came later
    // would replace the module requested next.
    processEventsFor(50);
    ModuleNavigationBus::goToModule("fina_pagos");
    // The cast is null for the modern shell, which therefore stays on `fina_pagos`. The classic
    // one goes through three more modules and ends on `fina_cobros`, with its menu opened if the
    // window is narrow.
    if (auto *classic = qobject_cast<ModulesShell *>(shell.get())) {
        classic->selectModuleIndex(moduleIndexForId("maes_clientes"));
        classic->selectModuleIndex(moduleIndexForId("archivos_servicios"));
        classic->selectModuleIndex(moduleIndexForId("fina_cobros"));
        if (!classic->wideLayout())
            classic->toggleMenu();
    }
    // Handles the events raised by the last selection and menu toggle before the picture is taken.
    processEventsFor(500);
    // A null result passes only when `KORVAN_SNAPSHOT_DIR` is unset or empty. Once a folder is
    // named, failing to produce the picture fails the row.
    QVERIFY(!saveSnapshot(shell.get(), QStringLiteral("office_shell_%1").arg(QTest::currentDataTag())).isNull()
            || qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"));
}

KORVAN_UI_TEST_MAIN(TstOfficeShells)

} // namespace tst_office_shells

#include "tst_office_shells.moc"
