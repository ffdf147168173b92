/*
 * Starts the application: builds the notifiers on main's stack, hands their addresses to the frame
 * and the startup loads, and returns the event loop's exit code.
 */
#include "app/app_frame.h"
#include "app/app_session_root.h"
#include "app/app_startup.h"
#include "services/preferences/theme_mode_notifier.h"
#include "config/build_config.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("korvanDAltrum"));
    QCoreApplication::setApplicationName(QStringLiteral("korvanDAltrum"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVAN_APP_VERSION));

    ThemeModeNotifier themeMode;
    AjustesLocalizacionNotifier ajustesLocalizacion;
    AjustesLocalizacionNotifier::setInstance(&ajustesLocalizacion);
    NotificacionesPrefsNotifier notificacionesPrefs;
    const AppNotifiers notifiers{&themeMode, &ajustesLocalizacion, &notificacionesPrefs};

    // The block ends the frame's life before the instance is cleared and the notifiers it was
    // given pointers to are destroyed; code stands outside so that the exit value outlives it.
    int code = 0;
    {
        AppFrame frame(notifiers, createAppSessionRoot(std::chrono::seconds(8), notifiers));
        frame.resize(1280, 800);
        scheduleStartupLoads(&frame, notifiers);
        frame.show();
        code = app.exec();
    }
    AjustesLocalizacionNotifier::clearInstance(&ajustesLocalizacion);
    return code;
}
