/*
 * Checks that stored preferences reach their notifiers only after the window has shown a frame and
 * a delay has passed. The test stores values that differ from the defaults, schedules the loads,
 * then reads the notifiers before and after show().
 */
#include "ui_test_main.h"
#include "app/app_startup.h"
#include "services/preferences/theme_mode_notifier.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"
#include "services/storage/storage_service.h"
#include "temp_preferences.h"

#include <QElapsedTimer>
#include <QWidget>
#include <QTest>

namespace tst_app_startup {

using namespace std::chrono_literals;

class TstAppStartup : public QObject
{
    Q_OBJECT
private slots:
    void settingsLoadOnlyAfterFirstFrameAndDelay();
};

void TstAppStartup::settingsLoadOnlyAfterFirstFrameAndDelay()
{
    TempPreferences prefs;
    StorageService::setThemeMode(QStringLiteral("dark"));
    StorageService::setNotifInboxEnabled(false);

    ThemeModeNotifier theme;
    AjustesLocalizacionNotifier ajustes;
    NotificacionesPrefsNotifier notif;
    QWidget window;
    scheduleStartupLoads(&window, {&theme, &ajustes, &notif}, {60ms, 120ms});

    // Nothing loads before the window has shown a frame.
    QTest::qWait(100);
    // The 100 ms wait outlasts the first delay of 60 ms, so a delay counted from the scheduling
    // call would already show dark here.
    QCOMPARE(theme.themeMode(), ThemeMode::system);
    QVERIFY(!ajustes.current());

    QElapsedTimer sinceShow;
    window.show();
    sinceShow.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Only notif, the last in the list, is waited for; theme and ajustes must have loaded by then.
    QTRY_VERIFY_WITH_TIMEOUT(notif.loaded(), 10000);
    QVERIFY(sinceShow.elapsed() >= 60);
    QCOMPARE(theme.themeMode(), ThemeMode::dark);
    QVERIFY(ajustes.current());
    QCOMPARE(ajustes.current()->currencyCode(), QStringLiteral("PEN"));
    QVERIFY(!notif.showOnLogin());
    QVERIFY(loadTimeZoneDatabase());
}

KORVAN_UI_TEST_MAIN(TstAppStartup)

} // namespace tst_app_startup

#include "tst_app_startup.moc"
