/*
 * Runs the module shell with real widgets and checks which module each request ends up showing.
 * Rights go in as profile JSON through applyFromMe, requests arrive from the menu, from a direct
 * showModule call or through the static ModuleNavigationBus, and the result is read back from the
 * page, its content host or the switcher. The bus is shared by the whole process, so it is reset
 * around each test. Snapshots in both themes close the set.
 */
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/modules/navigation/ui/module_content.h"
#include "features/modules/navigation/ui/office_modules_page.h"
#include "features/modules/navigation/ui/shell_switcher.h"
#include "services/session/permissions_notifier.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QtTest>

using namespace test_support;

namespace {

// Builds the profile object that PermissionsNotifier reads. An empty rol leaves the rol_app key
// out altogether instead of sending an empty string, so most tests run with a profile that has no
// role.
QJsonObject me(const QStringList &modules, const QString &rol = {}, bool titular = false)
{
    QJsonObject o{{"modulos_permitidos", QJsonArray::fromStringList(modules)}, {"es_titular", titular}};
    if (!rol.isEmpty())
        o.insert("rol_app", rol);
    return o;
}

// Registered with the providers so that a test can follow one object across a shell swap. Its
// address is what gets compared, since a rebuilt object would hold 7 as well.
struct SharedThing
{
    int value = 7;
};

} // namespace

class TstShell : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each data row too, so a target left behind by one row
    // cannot receive the requests of the next.
    void init() { ModuleNavigationBus::resetForTests(); }
    void cleanup() { ModuleNavigationBus::resetForTests(); }

    void placeholders_data();
    void placeholders();
    void hostBuildsNothingForARefusedModule();
    void officePageOffersPermittedModules();
    void officePageFollowsTheBus();
    void switcherPicksAndSwapsShells();
    void snapshots_data();
    void snapshots();
};

// Each row pairs a requested id with the title and icon of the placeholder it must give. Old ids
// may lead to a current entry, as fina_detracciones does to Detracciones, while ids that match
// nothing, such as xyz or fact_ventas, fall back to Inicio with the home icon.
void TstShell::placeholders_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::newRow("hidden entry") << "archivos_pagos" << "Pagos" << "request_quote";
    QTest::newRow("unknown id") << "xyz" << "Inicio" << "home";
    QTest::newRow("issued documents open billing") << "fact_emitidos" << "Facturar" << "receipt_long";
    QTest::newRow("old detractions id") << "fina_detracciones" << "Detracciones" << "account_balance";
    QTest::newRow("old report id") << "reportes_carga_fiscal" << "Eventuales" << "assignment";
    QTest::newRow("old id without a row") << "fact_ventas" << "Inicio" << "home";
    QTest::newRow("catalogue id") << "stag_declaraciones" << "Declaraciones" << "lock_clock";
}

void TstShell::placeholders()
{
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, icon);
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    // The screen is built without a parent, so the unique_ptr owns it and deletes it at the end of
    // the row.
    std::unique_ptr<QWidget> screen(buildModuleContent(providers, {.moduleId = id}));
    auto *placeholder = qobject_cast<ComingSoonScreen *>(screen.get());
    QVERIFY(placeholder);
    QCOMPARE(placeholder->title(), title);
    QCOMPARE(placeholder->icon(), icon);
    QVERIFY(placeholder->findChild<QLabel *>("ComingSoonChip"));
    QCOMPARE(placeholder->findChild<QLabel *>("ComingSoonChip")->text(), QStringLiteral("En construcción"));
}

// Checks the host on its own, without a page around it: a refused module leaves it with no screen
// and no module id, not with a placeholder.
void TstShell::hostBuildsNothingForARefusedModule()
{
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    permissions.applyFromMe(me({"fina_pagos"}));
    ModuleContentHost host(providers, &permissions);

    host.showModule({.moduleId = "maes_clientes"});
    QVERIFY(!host.screen());
    QCOMPARE(host.moduleId(), std::nullopt);
    QVERIFY(!host.findChild<ComingSoonScreen *>());

    host.showModule({.moduleId = "fina_pagos"});
    // QPointer turns null when the widget is destroyed. The later check runs without returning to
    // the event loop, so the old screen has to be gone by the time showModule returns; a
    // deleteLater would be too late.
    QPointer<QWidget> pagos = host.screen();
    QVERIFY(pagos);
    // The same module again keeps its screen (and what the user did on it).
    host.showModule({.moduleId = "fina_pagos"});
    QCOMPARE(host.screen(), pagos.data());
    // The granted list holds just fina_pagos, yet inicio opens: the landing module needs no grant
    // of its own.
    host.showModule({.moduleId = "inicio"});
    QVERIFY(!pagos);
    QCOMPARE(host.moduleId(), std::optional<QString>("inicio"));
}

void TstShell::officePageOffersPermittedModules()
{
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    OfficeModulesPage page(providers, &permissions, ShellVariant::classic, "Ana", {}, "inicio");
    // Rights not loaded yet: no section is listed.
    QVERIFY(page.offeredIndexes().isEmpty());

    permissions.applyFromMe(me({"maes_clientes", "fina_cobros", "archivos_pagos", "fact_modelos"}));
    // The hidden entry is never offered, and the per-user gate opens nothing for
    // the old templates id.
    QCOMPARE(page.offeredIndexes(), QList<int>({0, 2, 14, 41}));
    // New rights replace the earlier ones instead of adding to them: 2 and 14 disappear and
    // fact_webhooks brings 21.
    permissions.applyFromMe(me({"fact_webhooks"}));
    QCOMPARE(page.offeredIndexes(), QList<int>({0, 21, 41}));

    // The holder flag outweighs the module list, which is empty here.
    permissions.applyFromMe(me({}, {}, true));
    QCOMPARE(page.offeredIndexes().size(), 40); // everything but the three hidden entries

    // Keyboard: arrows and Enter open an entry.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.menu()->setFocus();
    // Menu rows count section headers, so they differ from the catalogue indexes above: Clientes
    // is index 2 but row 4. Down then moves to row 5, Proveedores.
    page.menu()->setCurrentRow(4); // Inicio header, Inicio, Datos header, Empresa, Clientes
    QTest::keyClick(page.menu(), Qt::Key_Down);
    QTest::keyClick(page.menu(), Qt::Key_Return);
    QCOMPARE(page.moduleId(), QStringLiteral("maes_proveedores"));
    auto *screen = qobject_cast<ComingSoonScreen *>(page.contentHost()->screen());
    QVERIFY(screen);
    QCOMPARE(screen->title(), QStringLiteral("Proveedores"));
}

void TstShell::officePageFollowsTheBus()
{
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    permissions.applyFromMe(me({"maes_empresa", "fact_facturar"}));
    // Held by pointer so that the test can destroy the page halfway. The empty callback is spelled
    // out because make_unique cannot deduce a type from plain braces.
    auto page = std::make_unique<OfficeModulesPage>(providers, &permissions, ShellVariant::classic, "Ana",
                                                    std::function<void()>(), "inicio");

    // The grant names fact_facturar and not fact_emitidos, so the request succeeds only if the old
    // id is translated before rights are checked.
    ModuleNavigationBus::goToModule("fact_emitidos"); // normalised by the shell
    QCOMPARE(page->moduleId(), QStringLiteral("fact_facturar"));
    // The anchor travels with the request: cuentasBancarias reaches the page as the text
    // "cuentas". The refused request further down must also clear it, or the landing module would
    // keep a stale scroll position.
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::cuentasBancarias);
    QCOMPARE(page->moduleId(), QStringLiteral("maes_empresa"));
    QCOMPARE(page->empresaScrollAnchor(), std::optional<QString>("cuentas"));
    // A refused module is not built; the shell goes back to its landing module.
    ModuleNavigationBus::goToModule("fina_pagos");
    QCOMPARE(page->moduleId(), QStringLiteral("inicio"));
    QCOMPARE(page->contentHost()->moduleId(), std::optional<QString>("inicio"));
    QCOMPARE(page->empresaScrollAnchor(), std::nullopt);

    // Destroying the page has to take its target off the bus; otherwise the next request would
    // call into a deleted widget.
    page.reset();
    QVERIFY(!ModuleNavigationBus::hasTarget());
    ModuleNavigationBus::goToModule("fact_facturar"); // no shell: dropped, no crash
}

// Follows one switcher through classic, modern and operator shells, checking after each change
// that the old shell is gone, that the bus reaches the right one and that provider objects stay
// alive.
void TstShell::switcherPicksAndSwapsShells()
{
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    providers.provide<SharedThing>([](ModulesProviders &) { return std::make_unique<SharedThing>(); });
    SharedThing *thing = &providers.get<SharedThing>();
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    permissions.applyFromMe(me({"fina_pagos"}));
    ShellVariantNotifier variant;
    // The preference is set before the switcher exists, so the first shell it builds is already
    // the classic one.
    runTask(variant.setVariant(ShellVariant::classic));

    ShellSwitcher switcher(providers, &permissions, &variant, "Ana", {});
    QCOMPARE(switcher.shellKind(), ShellSwitcher::ShellKind::classic);
    auto *classic = qobject_cast<OfficeModulesPage *>(switcher.shell());
    QVERIFY(classic);
    ModuleNavigationBus::goToModule("fina_pagos");
    QCOMPARE(classic->moduleId(), QStringLiteral("fina_pagos"));

    // Tracks the classic shell through the swap; it must be destroyed by the time the setVariant
    // task has finished.
    QPointer<QWidget> old(classic);
    runTask(variant.setVariant(ShellVariant::modern));
    QCOMPARE(switcher.shellKind(), ShellSwitcher::ShellKind::modern);
    QVERIFY(!old);
    // Both office variants are the same class, so the cast alone cannot tell them apart and
    // variant() has to be checked as well.
    auto *modern = qobject_cast<OfficeModulesPage *>(switcher.shell());
    QVERIFY(modern);
    QCOMPARE(modern->variant(), ShellVariant::modern);
    QCOMPARE(modern->moduleId(), QStringLiteral("inicio")); // a new shell starts at home
    // The new shell follows the bus although the old one cleared on its way out.
    ModuleNavigationBus::goToModule("fina_pagos");
    // If the old shell's clearing removed the new shell's target, this request would be dropped
    // and the module would still be inicio.
    QCOMPARE(modern->moduleId(), QStringLiteral("fina_pagos"));
    QCOMPARE(providers.existing<SharedThing>(), thing); // module objects survive the swap

    // A driver gets the operator shell whatever the preference says.
    permissions.applyFromMe(me({}, "operador"));
    // The stored variant is still modern at this point, so the change of shell comes from the role
    // alone. The operator shell registers no bus target, which the last check confirms.
    QCOMPARE(switcher.shellKind(), ShellSwitcher::ShellKind::operador);
    QCOMPARE(switcher.shell()->objectName(), QStringLiteral("OperadorShell"));
    QVERIFY(!ModuleNavigationBus::hasTarget());
}

void TstShell::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TstShell::snapshots()
{
    QFETCH(bool, dark);
    TempPreferences prefs;
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    permissions.applyFromMe(me({"maes_clientes", "fina_cobros", "fina_pagos"}));
    OfficeModulesPage page(providers, &permissions, ShellVariant::classic, "ana@x.pe", {}, "inicio");
    // A fixed size keeps the saved images comparable between runs.
    page.resize(1100, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    ModuleNavigationBus::goToModule("fina_cobros");
    saveSnapshot(&page, QStringLiteral("office_page_%1").arg(dark ? "dark" : "light"));
    // The style sheet belongs to the application, not to the page, so it would carry over into
    // whatever runs next.
    qApp->setStyleSheet({});
}

// The .moc include below is needed because a Q_OBJECT class declared in a .cpp file gets its
// meta-object code there; without it the program does not link.
KORVAN_UI_TEST_MAIN(TstShell)
#include "tst_shell.moc"
