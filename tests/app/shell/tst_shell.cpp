/*
 * Tests the office shells, the switcher between them and the operator shell, the module screens
 * they host, and the objects each login owns. Most tests build a ModulesProviders for one login,
 * register the module factories, set the rights with applyFromMe() and then drive a shell directly
 * or through ModuleNavigationBus. Objects come into being on the first get(), while existing()
 * looks without creating, and several tests rest on that difference. The bus is process-wide and
 * reset around each slot. Providers, permissions and the variant notifier are declared before the
 * shell that points at them, so they outlive it. Changes that settle after an event loop turn are
 * checked with the QTRY macros.
 */
#include "fake_secure_store.h"
#include "fake_service.h"
#include "features/modules/comprobantes/ui/comprobantes_screen.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_sheet.h"
#include "widgets/module_sheets.h"
#include "features/modules/empresa/ui/empresa_screen.h"
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"
#include "features/modules/facturacion/cotizaciones/api/cotizaciones_facturacion_api.h"
#include "features/modules/facturacion/guias/api/guias_facturacion_api.h"
#include "features/modules/facturacion/operaciones/api/operaciones_facturacion_api.h"
#include "features/modules/facturacion/plantillas/api/plantillas_facturacion_api.h"
#include "features/modules/facturacion/base/controllers/configuracion_controller.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/comprobantes/controllers/facturacion_controller.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"
#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "app/shell/module_content.h"
#include "features/modules/facturacion/ui/detracciones/detracciones_screen.h"
#include "features/modules/contabilidad/ui/renta_ejercicio_screen.h"
#include "app/shell/modules_providers_registry.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/facturacion/cotizaciones/controllers/cotizacion_conversiones.h"
#include "app/shell/modern_shell.h"
#include "app/shell/modules_shell.h"
#include "app/shell/shell_switcher.h"
#include "features/operador/navigation/operador_shell.h"
#include "app/shell/group_top_nav_bar.h"
#include "app/shell/classic_shell_menu.h"
#include "services/session/permissions_notifier.h"
#include "services/storage/storage_service.h"
#include "register_ui_test_support.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "ui_test_main.h"

#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QPointer>
#include <QTest>
#include <QSignalSpy>

namespace tst_shell {

using namespace test_support;

namespace {

// An empty role leaves the rol_app key out altogether instead of sending an empty string. With
// titular set, the module list may stay empty and the account holder still sees the full menu.
QJsonObject me(const QStringList &modules, const QString &rol = {}, bool titular = false)
{
    QJsonObject o{{"modulos_permitidos", QJsonArray::fromStringList(modules)}, {"es_titular", titular}};
    if (!rol.isEmpty())
        o.insert("rol_app", rol);
    return o;
}

// A plain type that the switcher test registers itself. Its address is what counts: the same
// address after a shell swap shows that the login's objects were kept.
struct SharedThing
{
    int value = 7;
};

// A billing client is one per login: the same object for every lookup, on the
// login's base URL, and another one for the next login.
template <typename Client>
void unClientePorLogin(ModulesProviders &login, ModulesProviders &siguiente)
{
    // Both logins are alive during the comparison, so different addresses really mean two objects
    // and not one address used twice over time.
    Client &api = login.get<Client>();
    QCOMPARE(&login.get<Client>(), &api);
    QCOMPARE(api.baseUrl(), QStringLiteral("http://127.0.0.1:9"));
    QVERIFY(&siguiente.get<Client>() != &api);
}

} // namespace

class TstShell : public QObject
{
    Q_OBJECT
private slots:
    // Reset before as well as after, so a slot starts with no target and no anchor even when an
    // earlier one stopped halfway at a failed check.
    void init() { ModuleNavigationBus::resetForTests(); }
    void cleanup() { ModuleNavigationBus::resetForTests(); }

    void placeholders_data();
    void placeholders();
    void hostBuildsNothingForARefusedModule();
    void detractionsScreenForBothIds();
    void vouchersScreenOpensTheVoucherSheet();
    void billingClientIsOnePerLogin();
    void billingObjectsShareTheLoginClient();
    void operationsDashboardWarmsOnlyWithAToken();
    void invoicingObjectsArePerLogin();
    void quoteConversionsAreHeldPerLogin();
    void switcherPicksAndSwapsShells();
    void menuSections_data();
    void menuSections();
    void classicTitles_data();
    void classicTitles();
    void navBarLayout_data();
    void navBarLayout();
    void navBarScrollsToTheSelectedButton();
    void classicRecentsAndBus();
    void companyAnchorsReachTheScreen();
    void oneAccountingClientPerLogin();
    void modernDomains();
};

// Qt Test pairs each _data slot with the slot of the same name and runs it once per row. The two
// ids that resolve to nothing take the title and icon of the home entry; the old report id is
// still mapped to a row of its own.
void TstShell::placeholders_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::newRow("hidden entry") << "archivos_pagos" << "Pagos" << "request_quote";
    QTest::newRow("unknown id") << "xyz" << "Inicio" << "home";
    QTest::newRow("old report id") << "reportes_carga_fiscal" << "Eventuales" << "assignment";
    QTest::newRow("old id without a row") << "fact_ventas" << "Inicio" << "home";
    QTest::newRow("catalogue id") << "reportes_subsidio_s4" << "Subsidio" << "local_gas_station";
}

void TstShell::placeholders()
{
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, icon);
    // No module factories are registered: a placeholder is built without any of the login's
    // objects.
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    // The screen is made without a parent, so the unique_ptr has to delete it.
    std::unique_ptr<QWidget> screen(buildModuleContent(providers, {.moduleId = id}));
    auto *placeholder = qobject_cast<ComingSoonScreen *>(screen.get());
    QVERIFY(placeholder);
    QCOMPARE(placeholder->title(), title);
    QCOMPARE(placeholder->icon(), icon);
    QVERIFY(placeholder->findChild<QLabel *>("ComingSoonChip"));
    QCOMPARE(placeholder->findChild<QLabel *>("ComingSoonChip")->text(), QStringLiteral("En construcción"));
}

// Both ids open the detractions screen, on the months of one scope.
void TstShell::detractionsScreenForBothIds()
{
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    for (const QString id : {QStringLiteral("fact_detracciones"), QStringLiteral("fina_detracciones")}) {
        // Owned inside the loop, so each screen is destroyed before the next one is built and
        // before the providers it reads.
        std::unique_ptr<QWidget> screen(buildModuleContent(providers, {.moduleId = id}));
        auto *detracciones = qobject_cast<DetraccionesScreen *>(screen.get());
        // The message carries the id, since the loop would otherwise hide which of the two failed.
        QVERIFY2(detracciones, qPrintable(id));
        QVERIFY(!qobject_cast<ComingSoonScreen *>(screen.get()));
    }
    // The income-tax screen is in the table too, on its own scope of the store.
    std::unique_ptr<QWidget> renta(buildModuleContent(providers, {.moduleId = QStringLiteral("stag_renta_ejercicio")}));
    QVERIFY(qobject_cast<RentaEjercicioScreen *>(renta.get()));
}

// The vouchers screen is in the table and opens the voucher sheet; a sheet
// dismissed saved nothing, so the selection stays.
void TstShell::vouchersScreenOpensTheVoucherSheet()
{
    TempPreferences prefs;
    PageHostWindow window;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    std::unique_ptr<QWidget> screen(buildModuleContent(providers, {.moduleId = QStringLiteral("fina_comprobantes")}));
    auto *comprobantes = qobject_cast<ComprobantesScreen *>(screen.get());
    QVERIFY(comprobantes);
    // Set before the sheet opens, so the size check at the end can tell whether dismissing it
    // cleared the selection.
    comprobantes->model().seleccionGastos = {QStringLiteral("g:1")};
    GastoPendiente gasto;
    gasto.idGasto = 1;
    // The coroutine stays suspended while the sheet is open, so its task is held here and not
    // awaited yet. Waiting for it at this point would block, because nothing would have dismissed
    // the dialog.
    QCoro::Task<void> apertura = comprobantes->abrirComprobante(ComprobantesListadoItem::deGasto(gasto));
    NuevoComprobanteSheet *sheet = nullptr;
    // The assignment inside the macro is intended: the search is repeated while events run, until
    // the sheet exists, and the pointer found is kept.
    QTRY_VERIFY((sheet = comprobantes->findChild<NuevoComprobanteSheet *>()));
    // With no main expense, value_or supplies a default one, so the test fails on the id and does
    // not read an empty optional.
    QCOMPARE(sheet->state().gastoPrincipal().value_or(GastoPendiente()).idGasto, qint64(1));
    auto *dialog = qobject_cast<ModuleSheetDialog *>(sheet->window());
    QVERIFY(dialog);
    QVERIFY(!dialog->isSideSheet());
    // Rejecting the dialog is what lets the held task finish; runTask then waits for its end
    // before the selection is read.
    dialog->reject();
    runTask(std::move(apertura));
    QCOMPARE(comprobantes->model().seleccionGastos.size(), 1);
}

// A refusal must leave the host empty: no screen, no module id and not even a placeholder. Grants
// here hold one module, so the clients module is refused and the payables module opens.
void TstShell::hostBuildsNothingForARefusedModule()
{
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    // The payables screen reads the login's objects.
    registerModuleProviders(providers);
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    permissions.applyFromMe(me({"fina_pagos"}));
    ModuleContentHost host(providers, &permissions);

    host.showModule({.moduleId = "maes_clientes"});
    QVERIFY(!host.screen());
    QCOMPARE(host.moduleId(), std::nullopt);
    QVERIFY(!host.findChild<ComingSoonScreen *>());

    host.showModule({.moduleId = "fina_pagos"});
    // The QPointer shows both outcomes below: the same widget after a repeated request, and null
    // once another module has replaced it.
    QPointer<QWidget> pagos = host.screen();
    QVERIFY(pagos);
    // The same module again keeps its screen (and what the user did on it).
    host.showModule({.moduleId = "fina_pagos"});
    QCOMPARE(host.screen(), pagos.data());
    // Home opens although it is not among the granted modules, and the previous screen is deleted
    // before showModule returns.
    host.showModule({.moduleId = "inicio"});
    QVERIFY(!pagos);
    QCOMPARE(host.moduleId(), std::optional<QString>("inicio"));
}

void TstShell::switcherPicksAndSwapsShells()
{
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    // The factory has to be registered before get(), which runs it and keeps the result for this
    // login.
    providers.provide<SharedThing>([](ModulesProviders &) { return std::make_unique<SharedThing>(); });
    SharedThing *thing = &providers.get<SharedThing>();
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    permissions.applyFromMe(me({"fina_pagos"}));
    ShellVariantNotifier variant;
    // Set before the switcher is built, so it starts on the classic shell whatever the default
    // variant is.
    runTask(variant.setVariant(ShellVariant::classic));

    ShellSwitcher switcher({providers, &permissions, &variant, "Ana", {}});
    QCOMPARE(switcher.shellKind(), ShellSwitcher::ShellKind::classic);
    auto *classic = qobject_cast<ModulesShell *>(switcher.shell());
    QVERIFY(classic);
    ModuleNavigationBus::goToModule("fina_pagos");
    QCOMPARE(classic->moduleId(), QStringLiteral("fina_pagos"));

    // The swap below deletes the classic shell, so from there on this guarded pointer is the one
    // to test, not the raw one.
    QPointer<QWidget> old(classic);
    // No wait is needed after this: by the time the task has finished, the new shell is in place
    // and the old one is gone.
    runTask(variant.setVariant(ShellVariant::modern));
    QCOMPARE(switcher.shellKind(), ShellSwitcher::ShellKind::modern);
    QVERIFY(!old);
    auto *modern = qobject_cast<ModernShell *>(switcher.shell());
    QVERIFY(modern);
    QCOMPARE(modern->selectedModuleId(), QStringLiteral("inicio")); // a new shell starts at home
    // The new shell follows the bus although the old one cleared on its way out.
    ModuleNavigationBus::goToModule("fina_pagos");
    QCOMPARE(modern->selectedModuleId(), QStringLiteral("fina_pagos"));
    // existing() would return null if the swap had dropped the object, whereas get() would quietly
    // make another.
    QCOMPARE(providers.existing<SharedThing>(), thing); // module objects survive the swap

    // A driver gets the operator shell whatever the preference says.
    permissions.applyFromMe(me({}, "operador"));
    QCOMPARE(switcher.shellKind(), ShellSwitcher::ShellKind::operador);
    QCOMPARE(switcher.shell()->objectName(), QStringLiteral("OperadorShell"));
    // The operator shell took the bus before the office one went.
    QVERIFY(ModuleNavigationBus::hasTarget());
    // An office id, which the operator shell drops: the request reaches it but the home module
    // stays.
    ModuleNavigationBus::goToModule("fina_pagos");
    QCOMPARE(qobject_cast<OperadorShell *>(switcher.shell())->moduleId(), QStringLiteral("inicio"));
}

// Each row gives the rights and the exact menu expected, in order. The rows hold the rule that
// sections without a permitted module disappear, and that home and settings need no grant once the
// rights are loaded.
void TstShell::menuSections_data()
{
    QTest::addColumn<QStringList>("granted");
    QTest::addColumn<bool>("titular");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("expected"); // "Section: ids"
    // Before loading, even home and settings are left out, so an empty menu is different from the
    // menu of a user with no grants.
    QTest::newRow("not loaded") << QStringList{"maes_clientes"} << false << false << QStringList{};
    QTest::newRow("clientes and pagos")
        << QStringList{"maes_clientes", "fina_pagos"} << false << true
        << QStringList{"Inicio: inicio", "Datos: maes_clientes", "Finanzas: fina_pagos", "Ajustes: configuracion"};
    // The hidden entry is never listed; old ids open what the per-user gate maps.
    QTest::newRow("hidden and old ids")
        << QStringList{"archivos_pagos", "fact_webhooks", "fact_modelos", "fina_cobros"} << false << true
        << QStringList{"Inicio: inicio", "Finanzas: fina_cobros", "Facturación: fact_operaciones",
                       "Ajustes: configuracion"};
    QTest::newRow("nothing granted") << QStringList{} << false << true
                                     << QStringList{"Inicio: inicio", "Ajustes: configuracion"};
    // An account holder has an empty list and still gets every section below; archivos_pagos stays
    // hidden even here.
    QTest::newRow("account holder") << QStringList{} << true << true
                                    << QStringList{"Inicio: inicio",
                                                   "Datos: maes_empresa maes_clientes maes_proveedores maes_conductores "
                                                   "maes_vehiculos maes_fletes maes_ejecutoras maes_economicos",
                                                   "Operación: oper_servicios oper_gastos",
                                                   "Finanzas: fina_gastos_admin fina_ingresos_administrativos "
                                                   "fina_cobros fina_pagos fina_comprobantes fina_caja_bancos",
                                                   "Facturación: fact_dashboard fact_facturar fact_detracciones "
                                                   "fact_guias fact_cotizaciones fact_operaciones",
                                                   "Contabilidad: stag_igv stag_renta_ejercicio stag_planillas "
                                                   "stag_sire_compras stag_sire_ventas stag_conciliacion "
                                                   "stag_declaraciones",
                                                   "Resultados: resultados_rentabilidad resultados_productividad "
                                                   "resultados_carga_fiscal",
                                                   "Reportes: reportes_servicios reportes_eventuales reportes_cuentas "
                                                   "reportes_subsidio_s4 reportes_devolucion_isc",
                                                   "Documentos: archivos_servicios", "Ajustes: configuracion"};
}

// Each section is flattened into one string, so a single comparison covers the section order, the
// titles and the modules inside. A section stores indexes into moduleCatalog(), which are turned
// back into ids first.
void TstShell::menuSections()
{
    QFETCH(QStringList, granted);
    QFETCH(bool, titular);
    QFETCH(bool, loaded);
    QFETCH(QStringList, expected);
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    // For the unloaded row the profile is not applied at all, which leaves the notifier in its
    // initial state.
    if (loaded)
        permissions.applyFromMe(me(granted, {}, titular));
    QStringList actual;
    for (const ModuleSection &section : ModulesShell::filterSections(&permissions)) {
        QStringList ids;
        for (int index : section.indexes)
            ids << moduleCatalog()[index].id;
        actual << section.title + ": " + ids.join(' ');
    }
    QCOMPARE(actual, expected);
}

// The section is shown for an ordinary module or a settings sub-page, and hidden when it would
// repeat the title. The hidden entry is the exception: its section falls back to home and is not
// shown although its title differs.
void TstShell::classicTitles_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("ajustesTitle");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("showSection");
    QTest::newRow("cobros") << "fina_cobros" << "" << "Finanzas" << "Cobros" << true;
    QTest::newRow("inicio") << "inicio" << "" << "Inicio" << "Inicio" << false;
    QTest::newRow("settings main page") << "configuracion" << "" << "Ajustes" << "Ajustes" << false;
    // The spaces around the sub-page name are expected to be trimmed.
    QTest::newRow("settings sub-page") << "configuracion" << "  Desconfirmar movimientos " << "Ajustes"
                                       << "Desconfirmar movimientos" << true;
    QTest::newRow("blank sub-page") << "configuracion" << "   " << "Ajustes" << "Ajustes" << false;
    QTest::newRow("hidden entry") << "archivos_pagos" << "" << "Inicio" << "Pagos" << false;
}

void TstShell::classicTitles()
{
    QFETCH(QString, id);
    QFETCH(QString, ajustesTitle);
    QFETCH(QString, section);
    QFETCH(QString, title);
    QFETCH(bool, showSection);
    // An empty column stands for no sub-page and becomes nullopt. The row made of spaces is not
    // empty, so it goes through as a real string and titlesFor() itself has to treat it as blank.
    const ClassicShellTitles titles = ModulesShell::titlesFor(
        moduleIndexForId(id), ajustesTitle.isEmpty() ? std::nullopt : std::optional<QString>(ajustesTitle));
    QCOMPARE(titles.section, section);
    QCOMPARE(titles.title, title);
    QCOMPARE(titles.showSection, showSection);
}

// A box for n buttons measures n × 56 + 16: 4 give 240 and 8 give 464. At 700 a ninth button makes
// the bar scroll inside the eight-button box; at 450 a fifth does so inside the four-button box,
// although 5 × 56 + 16 = 296 would fit the width. At 200 the box shrinks to 176, 24 less than the
// width; the same step from 90 would give 66, so the last row holds the floor of 80.
void TstShell::navBarLayout_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("scroll");
    QTest::addColumn<double>("box");
    QTest::newRow("1000, 4: centred row") << 1000.0 << 4 << false << 240.0;
    QTest::newRow("700, 8: row") << 700.0 << 8 << false << 464.0;
    QTest::newRow("700, 9: scrolls") << 700.0 << 9 << true << 464.0;
    QTest::newRow("450, 5: scrolls") << 450.0 << 5 << true << 240.0;
    QTest::newRow("200, 4: too wide") << 200.0 << 4 << true << 176.0;
    QTest::newRow("90, 2: at least 80") << 90.0 << 2 << true << 80.0;
}

void TstShell::navBarLayout()
{
    QFETCH(double, width);
    QFETCH(int, count);
    QFETCH(bool, scroll);
    QFETCH(double, box);
    // The layout comes from a free function of width and count, so no widget is built here.
    const GroupTopNavBarLayout layout = groupTopNavBarLayout(width, count);
    QCOMPARE(layout.scrollForm, scroll);
    QCOMPARE(layout.boxWidth, box);
}

void TstShell::navBarScrollsToTheSelectedButton()
{
    QWidget window;
    window.resize(700, 200);
    auto *bar = new GroupTopNavBar(&window);
    bar->setGeometry(0, 0, 700, 56);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // These are catalogue indexes, not positions: index 1 sits at position 0. The selected value
    // passed to setEntries and the value given to onSelect are both catalogue indexes.
    const QList<int> nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
    QList<int> pressed;
    const auto at = [](int i) { return moduleCatalog()[i]; };
    const auto onSelect = [&pressed](int i) { pressed << i; };
    bar->setEntries(nine, 3, at, onSelect, &ClassicShellMenu::paintModuleIcon);
    QVERIFY(bar->currentLayout().scrollForm);
    // Nine buttons need 9 × 56 + 16 = 520 and the box shows 464, which leaves 56 to scroll.
    QCOMPARE(bar->maximumScrollExtent(), 9 * 56 + 16 - 464);
    // Lets events run first, so that a scroll started by the first setEntries would show up in the
    // check.
    processEventsFor(260);
    QCOMPARE(bar->scrollOffset(), 0); // nothing scrolls on the first appearance

    // Index 3 is at position 2, and (2 - 1.5) × 56 = 28, within the extent of 56.
    bar->setEntries(nine, 3, at, onSelect, &ClassicShellMenu::paintModuleIcon); // third entry
    QTRY_COMPARE(bar->scrollOffset(), 28);
    // Index 9 is at position 8: (8 - 1.5) × 56 = 364, far past the extent, so the offset ends at
    // 56.
    bar->setEntries(nine, 9, at, onSelect, &ClassicShellMenu::paintModuleIcon); // clamped to the extent
    QTRY_COMPARE(bar->scrollOffset(), bar->maximumScrollExtent());
    bar->setEntries(nine, 1, at, onSelect, &ClassicShellMenu::paintModuleIcon); // (0 - 1.5) × 56 clamps to 0
    QTRY_COMPARE(bar->scrollOffset(), 0);
    QVERIFY(bar->buttons().at(0)->selected());

    // The wheel moves the list at once, clamped.
    QWheelEvent wheel(QPointF(20, 20), bar->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -90), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so the offset can be compared right away,
    // unlike the selection scrolls above that need a wait. The list was at 0 and ends at its limit
    // of 56.
    QApplication::sendEvent(bar->scrollArea()->viewport(), &wheel);
    QCOMPARE(bar->scrollOffset(), 56);

    // An index that is not among the entries highlights nothing.
    bar->setEntries(nine, 30, at, onSelect, &ClassicShellMenu::paintModuleIcon);
    for (AnimatedNavPill *button : bar->buttons())
        QVERIFY(!button->selected());
    // The button at position 4 stands for index 5, so getting 5 back shows that the callback
    // receives the catalogue index.
    QTest::mouseClick(bar->buttons().at(4), Qt::LeftButton);
    QCOMPARE(pressed, QList<int>{5});
    QCOMPARE(bar->buttons().at(4)->toolTip(), moduleCatalog()[5].title);
}

// Follows one classic shell through its recent list, bus requests, company anchors, the icons bar
// and the loss of a right. The steps build on each other: each starts from the module and rights
// the previous one left.
void TstShell::classicRecentsAndBus()
{
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    permissions.applyFromMe(me({}, {}, true));
    ShellVariantNotifier variant;
    ModulesShell shell({providers, &permissions, &variant, "Ana", {}});
    // Connected after the shell is built, so the count below covers the selections made in this
    // test and nothing from construction.
    QSignalSpy synced(&shell, &ModulesShell::currentModuleChanged);
    for (const char *id : {"fina_cobros", "oper_servicios", "fina_pagos", "stag_igv", "maes_clientes"})
        shell.selectModuleIndex(moduleIndexForId(id));
    // Newest first and at most four: fina_cobros was opened first and has been pushed out by the
    // fifth selection.
    QCOMPARE(shell.recentIndexes(), QList<int>({2, 22, 15, 9}));
    // Home is not recorded as recent, yet the change is still signalled: five modules plus home
    // make the six signals counted below.
    shell.selectModuleIndex(0);
    QCOMPARE(shell.recentIndexes(), QList<int>({2, 22, 15, 9}));
    QCOMPARE(synced.count(), 6);
    QCOMPARE(synced.last().at(0).toString(), QStringLiteral("inicio"));
    // Keeps the first appearance of each index and leaves out home: the second 13 and the 0 go,
    // the rest stay in order.
    QCOMPARE(ClassicShellMenu::quickAccessIndexes({13, 0, 13, 2, 5, 7}), QList<int>({13, 2, 5, 7}));

    ModuleNavigationBus::goToModule("fact_emitidos");
    // The request also unfolds the menu section that holds the module it opened.
    QCOMPARE(shell.moduleIndex(), 17);
    QCOMPARE(shell.expandedSection(), std::optional<QString>("Facturación"));
    // An unknown id leads the classic shell home, where the operator shell would ignore it.
    ModuleNavigationBus::goToModule("xyz");
    QCOMPARE(shell.moduleId(), QStringLiteral("inicio"));
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::tarjetas);
    QCOMPARE(shell.empresaScrollAnchor(), std::optional<QString>("tarjetas"));
    // The module on screen again: a new anchor still arrives.
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::billeteras);
    QCOMPARE(shell.empresaScrollAnchor(), std::optional<QString>("billeteras"));
    // Moving to another module drops the anchor, so a later visit to the company screen does not
    // inherit it.
    shell.selectModuleIndex(moduleIndexForId("maes_clientes"));
    QCOMPARE(shell.empresaScrollAnchor(), std::nullopt);

    // The icons bar of "Operación" needs both of its modules.
    permissions.applyFromMe(me({"oper_servicios"}));
    shell.selectModuleIndex(moduleIndexForId("oper_servicios"));
    // One of the two modules is on screen and permitted, but a bar with a single choice is left
    // out.
    QVERIFY(shell.moduleIconsBarIndexes().isEmpty());
    permissions.applyFromMe(me({"oper_servicios", "oper_gastos"}));
    QCOMPARE(shell.moduleIconsBarIndexes(), QList<int>({9, 10}));
    // The rights still allow both modules here, so the empty result comes from the preference
    // alone.
    runTask(variant.setShowModuleIconsBar(false));
    QVERIFY(shell.moduleIconsBarIndexes().isEmpty());

    // A refused module gives way to the landing module after the frame.
    permissions.applyFromMe(me({"maes_clientes"}));
    // The fallback goes to home and not to the clients module, although that is the one granted.
    // It happens after the current call, hence the wait.
    QTRY_COMPARE(shell.moduleId(), QStringLiteral("inicio"));
}

// Follows an anchor from the bus through the shell to the company screen. The anchor is used once:
// after the screen has taken it, both the shell and the bus must have forgotten it, or the next
// visit would jump to the same tab.
void TstShell::companyAnchorsReachTheScreen()
{
    TempPreferences prefs;
    // The store is replaced and its memory cleared before the token is saved, so the token lands
    // in the fake store and nothing from an earlier test remains.
    StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
    StorageService::resetMemoryForTests();
    runTask(StorageService::saveTokens(QStringLiteral("acc"), std::nullopt, false));
    FakeService fake;
    fake.on("GET", "/api/auth/empresa/datos", FakeResponse::json(200, "{\"ruc\":\"20100070970\"}"));
    fake.on("GET", "/api/auth/me", FakeResponse::json(200, "{\"es_titular\":true,\"rol_app\":\"TITULAR\"}"));
    ModulesProviders providers(fake.baseUrl());
    PermissionsNotifier permissions(fake.baseUrl());
    registerModuleProviders(providers);
    permissions.applyFromMe(me({}, {}, true));
    ShellVariantNotifier variant;
    ModulesShell shell({providers, &permissions, &variant, "Ana", {}});
    shell.resize(1200, 800);
    shell.show();
    // The landing module comes first once the rights are known, even over a module opened before.
    shell.selectModuleIndex(moduleIndexForId("maes_clientes"));
    // This wait must come first: without it the pending landing change could replace the company
    // screen opened below.
    QTRY_COMPARE(shell.moduleId(), QStringLiteral("inicio"));

    // From another module: the company screen opens on the loans tab, and the shell forgets the anchor.
    shell.selectModuleIndex(moduleIndexForId("maes_clientes"));
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::aportes);
    // Guarded, because the waits below run events and the shell might delete the screen meanwhile.
    const QPointer<EmpresaScreen> screen = qobject_cast<EmpresaScreen *>(shell.contentHost()->screen());
    QVERIFY(screen);
    // Waits for both copies of the anchor to be cleared, the shell's and the bus's.
    QTRY_VERIFY_WITH_TIMEOUT(!shell.empresaScrollAnchor() && !ModuleNavigationBus::empresaScrollAnchor(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(screen && !screen->loadingDatos(), 10000);
    // Group 1 comes from the anchor; the visit without one at the end stays on group 0.
    QCOMPARE(screen->selectedGroup(), 1);

    // Onto the screen on show: the shell builds nothing, the anchor still arrives.
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::billeteras);
    // The wait also ends if the screen is deleted, so the next check reports that loss instead of
    // a null pointer being read.
    QTRY_VERIFY(!screen || screen->finanzasTab() == std::optional<int>(3));
    QVERIFY(screen);
    QTRY_VERIFY(!shell.empresaScrollAnchor());
    QCOMPARE(shell.contentHost()->screen(), screen.data());

    // Opened by the user: no anchor.
    shell.selectModuleIndex(moduleIndexForId("maes_clientes"));
    // Going through another module first is what makes a new screen; asking for the module already
    // on show would keep the old one with its tab.
    shell.selectModuleIndex(moduleIndexForId("maes_empresa"));
    auto *fresh = qobject_cast<EmpresaScreen *>(shell.contentHost()->screen());
    QVERIFY(fresh);
    QTRY_VERIFY_WITH_TIMEOUT(!fresh->loadingDatos(), 10000);
    QCOMPARE(fresh->selectedGroup(), 0);
    runTask(StorageService::flushSecureStore());
}

// The login's one accounting repository: made once, it asks the login's
// origin under "/api/auth" with the token in force; a new login makes a new one.
void TstShell::oneAccountingClientPerLogin()
{
    TempPreferences prefs;
    StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
    StorageService::resetMemoryForTests();
    runTask(StorageService::saveTokens(QStringLiteral("acc"), std::nullopt, false));
    FakeService fake;
    fake.on("GET", "/api/auth/contabilidad/sire/compras", FakeResponse::json(200, R"({"items":[{"row_crc":"a"}]})"));
    ContabilidadRepository *first = nullptr;
    {
        // The block is the first login's lifetime: its providers and their repository are
        // destroyed at the closing brace, before the next login begins.
        ModulesProviders providers(fake.baseUrl());
        registerModuleProviders(providers);
        first = &providers.get<ContabilidadRepository>();
        QCOMPARE(&providers.get<ContabilidadRepository>(), first);
        QCOMPARE(runTask(first->listarCompras(QStringLiteral("202503"))).size(), 1);
        QCOMPARE(fake.requests().size(), 1);
        // The period travels as a query parameter, and the token saved above as a bearer header.
        QCOMPARE(fake.requests().first().query, QStringLiteral("periodo=202503"));
        QCOMPARE(fake.requests().first().header("authorization"), QByteArray("Bearer acc"));
    }
    ModulesProviders next(fake.baseUrl());
    registerModuleProviders(next);
    // Registering stores the factory without running it. Comparing addresses with the first
    // repository would prove little, because freed memory can be handed out again.
    QVERIFY(!next.existing<ContabilidadRepository>());
    QCOMPARE(runTask(next.get<ContabilidadRepository>().listarCompras(QStringLiteral("202504"))).size(), 1);
    // One request from each login: making the second repository asked the server for nothing
    // extra.
    QCOMPARE(fake.requests().size(), 2);
    runTask(StorageService::flushSecureStore());
}

// Starts without rights, grants two modules and then checks how the rail, the panel and the
// selected module move separately. Requests for modules the user may not open are accepted for a
// moment and then undone.
void TstShell::modernDomains()
{
    TempPreferences prefs;
    ModulesProviders providers(QStringLiteral("http://127.0.0.1:9"));
    PermissionsNotifier permissions(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(providers);
    ShellVariantNotifier variant;
    ModernShell shell({providers, &permissions, &variant, "Ana", {}});
    QCOMPARE(shell.selectedModuleId(), QStringLiteral("inicio"));
    QVERIFY(shell.railButtons().isEmpty()); // nothing until the rights are loaded
    QCOMPARE(shell.panelTiles().size(), 2);
    // A request into a group domain before the rights arrive is undone after the frame.
    ModuleNavigationBus::goToModule("fina_cobros");
    // The undoing is deferred, so the selected module needs a wait and not a direct comparison.
    QTRY_COMPARE(shell.selectedModuleId(), QStringLiteral("inicio"));

    permissions.applyFromMe(me({"fina_cobros", "fact_facturar"}));
    QStringList rail;
    // Rail buttons are identified by their tooltips. Home has none on the rail, so the two grants
    // give exactly two buttons.
    for (ShellNavButton *button : shell.railButtons())
        rail << button->toolTip();
    QCOMPARE(rail, QStringList({"Finanzas", "Facturación"}));
    // Choosing a domain opens its permitted module, here the single one granted in billing.
    shell.selectRailDomain(AppDomain::facturacion);
    QCOMPARE(shell.selectedModuleId(), QStringLiteral("fact_facturar"));
    QVERIFY(!shell.topNavBar()); // one module only: no bar
    // The active domain and the panel's domain are two separate states: home becomes active while
    // the panel keeps listing billing, and no rail button is lit because none stands for home.
    shell.selectPanelTile("inicio");
    QCOMPARE(shell.activeDomain(), AppDomain::inicio);
    QCOMPARE(shell.panelDomain(), AppDomain::facturacion);
    for (ShellNavButton *button : shell.railButtons())
        QVERIFY(!button->selected());

    ModuleNavigationBus::goToModule("fact_emitidos");
    // The requested id is mapped to the granted billing module, so the selection is not the id
    // that was sent.
    QCOMPARE(shell.selectedModuleId(), QStringLiteral("fact_facturar"));
    QCOMPARE(shell.activeDomain(), AppDomain::facturacion);
    ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::tarjetas);
    // The anchor is stored as soon as the request arrives, before the company module is refused
    // for want of a grant.
    QCOMPARE(shell.empresaScrollAnchor(), std::optional<QString>("tarjetas"));
    QTRY_COMPARE(shell.selectedModuleId(), QStringLiteral("inicio")); // refused, back to the landing module
    // The domain does not follow the id's prefix: this fina_ id belongs to billing, and the hidden
    // archivos_ entry below counts as home.
    QCOMPARE(domainForModuleId("fina_detracciones"), AppDomain::facturacion);
    QCOMPARE(domainForModuleId("reportes_rentabilidad"), AppDomain::reportes);
    QCOMPARE(domainForModuleId("archivos_pagos"), AppDomain::inicio);
}

void TstShell::billingClientIsOnePerLogin()
{
    ModulesProviders login(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(login);
    // Both logins use the same base URL, so a shared client could not be explained by equal
    // settings; the separation has to come from the login object.
    ModulesProviders siguiente(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(siguiente);
    unClientePorLogin<ComprobantesFacturacionApi>(login, siguiente);
    unClientePorLogin<GuiasFacturacionApi>(login, siguiente);
    unClientePorLogin<OperacionesFacturacionApi>(login, siguiente);
    unClientePorLogin<PlantillasFacturacionApi>(login, siguiente);
    unClientePorLogin<CotizacionesFacturacionApi>(login, siguiente);
}

void TstShell::billingObjectsShareTheLoginClient()
{
    ModulesProviders login(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(login);
    // Getting the controller also makes what it depends on. The checks below follow the links from
    // controller to repository to client and compare each with what the login itself hands out.
    OperacionesController &operaciones = login.get<OperacionesController>();
    QCOMPARE(&operaciones.repository(), &login.get<OperacionesRepository>());
    QCOMPARE(&login.get<OperacionesRepository>().api(), &login.get<OperacionesFacturacionApi>());
    // The resend service is the exception to sharing: each of the two repositories has its own.
    QVERIFY(&login.get<EmitidosRepository>().reenvioService() != &login.get<OperacionesRepository>().reenvioService());
    // Made without a load: nothing is asked until a screen asks.
    QVERIFY(!login.get<EmitidosController>().loading());
    QVERIFY(!operaciones.loadingReenvios());
    // Asked through existing(), since get() would create the controller and the check could not
    // fail.
    QVERIFY(login.existing<ConfiguracionController>() == nullptr);
    login.get<ConfiguracionController>();
    QVERIFY(login.existing<ConfiguracionController>() != nullptr);
}

// Two logins against one server: the first has no token and must send nothing, the second has one
// and loads the panel as soon as its controller is made.
void TstShell::operationsDashboardWarmsOnlyWithAToken()
{
    TempPreferences prefs;
    StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
    StorageService::resetMemoryForTests();
    FakeService fake;
    fake.on("GET", "/api/v1/facturacion/panel", FakeResponse::json(200, "{\"ok\":true,\"data\":{}}"));
    {
        ModulesProviders sinToken(fake.baseUrl());
        registerModuleProviders(sinToken);
        runTask(sinToken.load());
        sinToken.get<OperacionesController>();
        // Lets events run, so that a request wrongly started by the controller would have a chance
        // to reach the server before the count.
        processEventsFor(20);
        QCOMPARE(fake.requestsTo("GET", "/api/v1/facturacion/panel").size(), 0);
    }
    // The token is saved before the second login is loaded and its controller made, because the
    // controller's creation is what starts the request.
    runTask(StorageService::saveTokens(QStringLiteral("acc"), std::nullopt, false));
    ModulesProviders login(fake.baseUrl());
    registerModuleProviders(login);
    runTask(login.load());
    OperacionesController &operaciones = login.get<OperacionesController>();
    QTRY_VERIFY(operaciones.dashboardLoaded());
    // The current month, as the month and as its reference.
    QCOMPARE(operaciones.dashboardMes(), operaciones.dashboardMesReferencia());
    // The server counts across both logins, so 1 means a single request from the second and none
    // from the first.
    QCOMPARE(fake.requestsTo("GET", "/api/v1/facturacion/panel").size(), 1);
}

void TstShell::invoicingObjectsArePerLogin()
{
    {
        // The inner block ends the login, which the listener check after it depends on.
        ModulesProviders login(QStringLiteral("http://127.0.0.1:9"));
        registerModuleProviders(login);
        FacturacionController &facturacion = login.get<FacturacionController>();
        QCOMPARE(&facturacion.repository(), &login.get<FacturacionRepository>());
        QCOMPARE(&login.get<FacturacionRepository>().api(), &login.get<ComprobantesFacturacionApi>());
        QCOMPARE(&login.get<PlantillasFacturacionRepository>().api(), &login.get<PlantillasFacturacionApi>());
        QCOMPARE(&login.get<CotizacionesFacturacionRepository>().api(), &login.get<CotizacionesFacturacionApi>());
        QCOMPARE(&login.get<GuiasController>().api(), &login.get<GuiasFacturacionApi>());
        // Making the objects above registered this listener on the process-wide bus, so it must
        // not outlive the login that owns them.
        QVERIFY(ModuleNavigationBus::hasLibroVentasListener());
    }
    // The login's end lets go of the sales-book listener.
    QVERIFY(!ModuleNavigationBus::hasLibroVentasListener());
}

void TstShell::quoteConversionsAreHeldPerLogin()
{
    ModulesProviders login(QStringLiteral("http://127.0.0.1:9"));
    registerModuleProviders(login);
    // One holder per login, whichever sheet asks for it, over the login's repository.
    CotizacionConversiones &conversiones = login.get<CotizacionConversiones>();
    QCOMPARE(&login.get<CotizacionConversiones>(), &conversiones);
    // A holder just made has no conversion under way, so it answers yes for an id it has not met
    // before.
    QVERIFY(conversiones.puedeOfrecer(7));
}

// Stays inside the namespace, where TstShell can be named directly; the moc include follows the
// class it belongs to.
KORVAN_UI_TEST_MAIN(TstShell)

} // namespace tst_shell

#include "tst_shell.moc"
