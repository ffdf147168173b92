/*
 * Drives the settings screens (hub, appearance, notifications and operator) as real widgets
 * connected to live notifiers. A Fixture owns the notifiers, puts their addresses into one
 * AjustesDeps and hands that to the screen being checked. Control then runs both ways: a click on
 * a tile, row or choice must reach the notifier, and a change in a notifier must show in the
 * widget. Changes started by a click are mostly polled with the QTRY macros because they may
 * finish on a later turn of the event loop, while changes made through runTask are checked
 * straight away.
 */
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/ajustes/ui/ajustes_operador_screen.h"
#include "features/modules/ajustes/ui/ajustes_screen.h"
#include "features/modules/ajustes/ui/apariencia_screen.h"
#include "features/modules/ajustes/ui/notificaciones_ajustes_screen.h"
#include "features/modules/ajustes/ui/widgets/ajustes_components.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"
#include "services/preferences/theme_mode_notifier.h"
#include "services/session/permissions_notifier.h"

#include "ajustes_ui_support.h"
#include "snapshot.h"
#include "theme_test_support.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include "test_main.h"

namespace tst_ajustes_screens {

using namespace ajustes_test;

namespace {

// Holds what a screen needs for one check. deps keeps pointers to the members below, so a screen
// must not outlive its Fixture. host is declared last and therefore destroyed first, while the
// notifiers that deps points to still exist.
struct Fixture
{
    Fixture()
    {
        // Apply the region before a screen is built, so the screens start with loaded data and the
        // checks can count on Peru, PEN and Lima.
        test_support::runTask(localizacion.apply(AjustesLocalizacion("PE", "es-PE", "America/Lima", "PEN", CurrencyDisplayMode::symbol)));
        deps.themeMode = &theme;
        deps.localizacion = &localizacion;
        deps.notificacionesPrefs = &prefs;
        deps.permissions = &permissions;
        deps.shellVariant = &shell;
        deps.version = std::pair<QString, QString>("1.0.0", "12");
        host.resize(700, 900);
    }
    // Sends the account-holder flag through applyFromMe as JSON. Granting and withdrawing use the
    // same call, so a test can change the right while a screen is open.
    void titular(bool on) { permissions.applyFromMe(QJsonObject{{"es_titular", on}}); }

    Login login{false};
    ThemeModeNotifier theme;
    AjustesLocalizacionNotifier localizacion;
    NotificacionesPrefsNotifier prefs;
    PermissionsNotifier permissions;
    ShellVariantNotifier shell;
    AjustesDeps deps;
    ToastHost host;
};

// Finds a tile by its exact title, or returns null if none bears it. findChildren walks the object
// tree without regard to visibility, so hidden tiles are found too; the hub checks need that to
// ask a tile whether it is hidden.
AjustesSettingsTile *tile(QWidget *root, const QString &title)
{
    for (auto *t : root->findChildren<AjustesSettingsTile *>()) {
        if (t->title() == title)
            return t;
    }
    return nullptr;
}

} // namespace

class TstAjustesScreens : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before each test function and each data row. The current toast is shared
    // across the program, so one left by an earlier test could otherwise be read as the answer of
    // the next.
    void init()
    {
        if (MirethFeedback::currentToast())
            MirethFeedback::currentToast()->close();
    }

    void hubTilesFollowAccountHolder()
    {
        Fixture f;
        // Collects the routes the screen reports. A title means that page was opened, nullopt
        // means the list is back.
        QList<std::optional<QString>> rutas;
        auto *screen = f.host.put(new AjustesScreen("  ana@andino.pe", {}, [&](const std::optional<QString> &r) { rutas << r; }, f.deps));
        screen->resize(f.host.size());
        f.host.show();
        // The holder-only tiles exist from the start and are merely hidden. isHidden() reads the
        // tile's own flag, so it does not depend on whether the window has already appeared.
        QVERIFY(tile(screen, "Notificaciones")->isHidden());
        QVERIFY(tile(screen, "Desconfirmar movimientos")->isHidden());
        f.titular(true);
        QVERIFY(!tile(screen, "Notificaciones")->isHidden());
        QVERIFY(!tile(screen, "Desconfirmar movimientos")->isHidden());
        // Country name, currency and city: PE becomes Peru, and America/Lima is cut to Lima.
        QCOMPARE(screen->regionTile()->subtitle(), QString::fromUtf8("Peru  •  PEN  •  Lima"));
        auto *flag = qobject_cast<AjustesCountryFlag *>(screen->regionTile()->trailing());
        QVERIFY(flag && flag->showsFlag());
        QCOMPARE(screen->versionLine()->text(), QString::fromUtf8("Versión 1.0.0 (12)"));
        // The name was passed with two leading spaces, so an initial of A shows that it is trimmed
        // and put in upper case.
        QCOMPARE(screen->findChild<AjustesUserHeader *>()->initialShown(), QStringLiteral("A"));
        test_support::saveSnapshotsInThemes(&f.host.window, "ajustes_hub");

        tile(screen, "Apariencia")->click();
        QCOMPARE(rutas, (QList<std::optional<QString>>{QStringLiteral("Apariencia")}));
        QVERIFY(qobject_cast<AparienciaScreen *>(screen->page()));
        screen->findChild<QAbstractButton *>("ajustesBack")->click();
        // Going back is reported as a route change too, and page() must be null again afterwards.
        QCOMPARE(rutas.last(), std::nullopt);
        QVERIFY(!screen->page());
    }

    void guardedPagesReturnToTheList_data()
    {
        // Each value serves twice, as the title of the tile to click and as the route expected
        // afterwards.
        QTest::addColumn<QString>("page");
        QTest::newRow("notifications") << "Notificaciones";
        QTest::newRow("un-confirmation") << "Desconfirmar movimientos";
    }
    void guardedPagesReturnToTheList()
    {
        QFETCH(QString, page);
        Fixture f;
        f.titular(true);
        QList<std::optional<QString>> rutas;
        auto *screen = f.host.put(new AjustesScreen("ana", {}, [&](const std::optional<QString> &r) { rutas << r; }, f.deps));
        f.host.show();
        tile(screen, page)->click();
        QCOMPARE(screen->route(), std::optional<QString>(page));
        // Withdraw the right while its page is open. The screen must leave by itself and report
        // nullopt; the check polls because the return need not happen inside this call.
        f.titular(false);
        QTRY_COMPARE(screen->route(), std::nullopt);
        QCOMPARE(rutas.last(), std::nullopt);
    }

    void unknownRegionAndBlankUser()
    {
        Fixture f;
        // XX is not a known country, so the subtitle falls back to the bare code, and the trailing
        // widget stays but shows no flag.
        test_support::runTask(f.localizacion.apply(AjustesLocalizacion("XX", "es-XX", "America/Lima", "PEN", CurrencyDisplayMode::symbol)));
        AjustesScreen screen("   ", {}, {}, f.deps);
        QCOMPARE(screen.regionTile()->subtitle(), QString::fromUtf8("XX  •  PEN  •  Lima"));
        QVERIFY(!qobject_cast<AjustesCountryFlag *>(screen.regionTile()->trailing())->showsFlag());
        auto *header = screen.findChild<AjustesUserHeader *>();
        // A name made of blanks counts as no name: the header falls back to Usuario, and the
        // initial U comes from that word.
        QCOMPARE(header->titleShown(), QStringLiteral("Usuario"));
        QCOMPARE(header->subtitleShown(), QStringLiteral("Cuenta"));
        QCOMPARE(header->initialShown(), QStringLiteral("U"));
        // Copy the deps and swap one pointer, so the second screen meets a notifier that never had
        // a region applied while the first keeps its own.
        AjustesDeps sinRegion = f.deps;
        AjustesLocalizacionNotifier vacio;
        sinRegion.localizacion = &vacio;
        AjustesScreen cargando("x", {}, {}, sinRegion);
        QCOMPARE(cargando.regionTile()->subtitle(), QStringLiteral("Cargando..."));
        QVERIFY(!cargando.regionTile()->trailing());
    }

    void logout_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("fails");
        // The cancelled row leaves fails false because the callback is not expected to run at all.
        QTest::newRow("cancelled") << false << false;
        QTest::newRow("confirmed") << true << false;
        QTest::newRow("failing") << true << true;
    }
    void logout()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, fails);
        Fixture f;
        int calls = 0;
        // This lambda is a coroutine, so its captures live in the closure object and not in the
        // coroutine frame; the closure must outlive the task. calls is raised before the throw, so
        // a failing logout still counts as one call.
        const auto onLogout = [&calls, fails]() -> QCoro::Task<void> {
            ++calls;
            if (fails)
                throw AppException(QStringLiteral("No se pudo borrar la sesión guardada."));
            co_return;
        };
        auto *screen = f.host.put(new AjustesScreen("ana", onLogout, {}, f.deps));
        f.host.show();
        screen->findChild<QAbstractButton *>("ajustesLogout")->click();
        QVERIFY(answer("ajustesLogoutPregunta", confirm));
        QTRY_COMPARE(calls, confirm ? 1 : 0);
        // The exception must end up as a toast that carries its own message behind a prefix, and
        // not be lost in the task.
        if (fails)
            QTRY_COMPARE(toastText(), QStringLiteral("Error: No se pudo borrar la sesión guardada."));
    }

    void aparienciaFollowsTheNotifiers()
    {
        Fixture f;
        auto *page = f.host.put(new AparienciaScreen(f.deps));
        page->resize(f.host.size());
        f.host.show();
        // Starting values: theme choice 2, style 0 (Clásico) and the expert section open. Index 1
        // is dark among the theme choices and modern among the style cards, as the clicks below
        // show.
        QCOMPARE(page->themeChoices()->selected(), 2);
        QCOMPARE(page->styleCards()->selected(), 0);
        QCOMPARE(page->optionsHead()->text(), QStringLiteral("Opciones del modo Clásico"));
        QVERIFY(page->expertSectionShown());
        QCOMPARE(page->expertChoices()->selected(), 0);
        test_support::saveSnapshotsInThemes(&f.host.window, "ajustes_apariencia");

        page->themeChoices()->button(1)->click();
        QTRY_COMPARE(f.theme.themeMode(), ThemeMode::dark);
        QCOMPARE(page->themeChoices()->selected(), 1);

        // The row, not the switch, flips the notifier's value.
        page->expertSwitch()->click();
        // Switching the button off must also fold away the section with its choices, and the next
        // click brings both back.
        QTRY_VERIFY(!f.shell.showKorvanExpertButton());
        QVERIFY(!page->expertSectionShown());
        page->expertSwitch()->toggle()->click();
        QTRY_VERIFY(f.shell.showKorvanExpertButton());
        QVERIFY(page->expertSectionShown());

        page->styleCards()->button(1)->click();
        QTRY_COMPARE(f.shell.variant(), ShellVariant::modern);
        // The heading and the rows under it belong to the chosen style: Moderno replaces Clásico
        // and the title bar switch disappears.
        QCOMPARE(page->optionsHead()->text(), QStringLiteral("Opciones del modo Moderno"));
        QVERIFY(page->titleBarSwitch()->isHidden());
        // The desktop never runs the hub button's layout.
        QVERIFY(!page->hubSectionShown());
    }

    void hubSectionOnlyInTheNarrowModernLayout()
    {
        Fixture f;
        // Set this before the page receives deps. The flag alone is not enough: the section stays
        // hidden until the variant is modern as well.
        f.deps.hubButtonLayout = true;
        AparienciaScreen page(f.deps);
        QVERIFY(!page.hubSectionShown());
        // runTask waits for the change to finish, so the next line can check without polling.
        test_support::runTask(f.shell.setVariant(ShellVariant::modern));
        QVERIFY(page.hubSectionShown());
        page.hubChoices()->button(0)->click();
        QTRY_COMPARE(f.shell.modernHubFabStyle(), ModernHubFabStyle::orbitGlass);
        page.resize(700, 1100);
        test_support::saveSnapshotsInThemes(&page, "ajustes_apariencia_hub", {390, 700});
    }

    void notificacionesRowsFlipTheNotifier()
    {
        Fixture f;
        // The page shows its content to the account holder; the last check of this test withdraws
        // the right and expects the content to go.
        f.titular(true);
        auto *page = f.host.put(new NotificacionesAjustesScreen(f.deps));
        page->resize(f.host.size());
        f.host.show();
        QVERIFY(page->contentShown());
        QTRY_COMPARE(page->permissionState(), NotifPermissionState::notApplicable);
        QVERIFY(page->tarjetas()->value() && page->actividad()->value() && page->vencimientos()->value());
        test_support::saveSnapshotsInThemes(&f.host.window, "ajustes_notificaciones");
        // The switch shows off by mistake: the row still flips the stored value.
        page->tarjetas()->setValue(false);
        page->tarjetas()->click();
        QTRY_VERIFY(!f.prefs.showOnLogin());
        QTRY_COMPARE(toastText(), QStringLiteral("Tarjetas en Inicio: desactivadas"));
        // The activity row depends on the cards row: with the cards off it is disabled and the
        // hint appears.
        QVERIFY(!page->actividad()->isEnabled());
        QVERIFY(page->hint()->isVisible());
        // Disabling the row must not write its preference. The key stays absent, so the user's own
        // choice is untouched when the cards come back.
        QCOMPARE(PreferenceStore::getString("notif_actividad_enabled").has_value(), false);
        test_support::saveSnapshotsInThemes(&f.host.window, "ajustes_notificaciones_apagadas", {390});
        // A click on the switch inside the row must have the same effect as a click on the row.
        page->tarjetas()->toggle()->click();
        QTRY_VERIFY(f.prefs.showOnLogin());
        QVERIFY(page->actividad()->isEnabled());
        page->vencimientos()->click();
        QTRY_VERIFY(!f.prefs.vencimientosEnabled());
        f.titular(false);
        QVERIFY(!page->contentShown());
    }

    void operatorSettings()
    {
        Fixture f;
        auto *screen = f.host.put(new AjustesOperadorScreen("  ", {}, f.deps));
        screen->resize(f.host.size());
        f.host.show();
        // A blank name gives Conductor in both header lines, with C as its initial.
        QCOMPARE(screen->header()->titleShown(), QStringLiteral("Conductor"));
        QCOMPARE(screen->header()->subtitleShown(), QStringLiteral("Conductor"));
        QCOMPARE(screen->header()->initialShown(), QStringLiteral("C"));
        QCOMPARE(screen->monedaYZona(), QString::fromUtf8("PEN  ·  Lima"));
        QCOMPARE(screen->versionLine()->text(), QString::fromUtf8("Versión 1.0.0 (12)"));
        test_support::saveSnapshotsInThemes(&f.host.window, "ajustes_operador");
        screen->themeChoices()->button(1)->click();
        QTRY_COMPARE(f.theme.themeMode(), ThemeMode::dark);

        AjustesLocalizacionNotifier vacio;
        // Swap in a notifier without a region: empresaShown() must turn false, yet the header is
        // still built from the name.
        AjustesDeps sin = f.deps;
        sin.localizacion = &vacio;
        AjustesOperadorScreen otro("pedro", {}, sin);
        QVERIFY(!otro.empresaShown());
        QCOMPARE(otro.header()->initialShown(), QStringLiteral("P"));
    }
};

} // namespace tst_ajustes_screens

using tst_ajustes_screens::TstAjustesScreens;
KORVAN_UI_TEST_MAIN(TstAjustesScreens)
#include "tst_ajustes_screens.moc"
