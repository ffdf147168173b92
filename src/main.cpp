#include "app/app_startup.h"
#include "app/theme_mode_notifier.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"

#include "config/build_config.h"

#include <QApplication>
#include <QWidget>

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

    // The frame of the signed-in and signed-out screens comes with the root view.
    QWidget window;
    window.setWindowTitle(QStringLiteral("korvanDAltrum"));
    window.resize(1280, 800);
    scheduleStartupLoads(&window, {&themeMode, &ajustesLocalizacion, &notificacionesPrefs});
    window.show();

    const int code = app.exec();
    AjustesLocalizacionNotifier::clearInstance(&ajustesLocalizacion);
    return code;
}
