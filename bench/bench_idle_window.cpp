// A signed-in window that sits still: signs in through the sign-in screen
// against the fake service, prints "signed-in" once the shell is ready, then
// does nothing until it is killed. scripts/measure-idle-cpu.sh measures it
// from outside.
//   bench_idle_window [--modern] [--chip] [--minimised | --hidden]

#include "app/app_frame.h"
#include "app/app_session_root.h"
#include "app/post_login_shell.h"
#include "services/preferences/theme_mode_notifier.h"
#include "config/api_config.h"
#include "fake_secure_store.h"
#include "fake_service.h"
#include "features/auth/presentation/auth_kit.h"
#include "features/auth/presentation/auth_screen.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"
#include "services/storage/storage_service.h"
#include "temp_preferences.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

// The expiry lies decades ahead, so it does not fall within a measurement.
const QByteArray kLogin = "{\"token_acceso\":\"acc\",\"token_refresco\":\"ref\",\"fecha_expiracion\":\"2099-01-01T00:00:00Z\","
                          "\"id_usuario\":7,\"email\":\"ana@x.pe\",\"nombre\":\"Ana Quispe\",\"id_organizacion\":\"12\"}";
const QByteArray kMe = "{\"nombre\":\"Ana Quispe\",\"email\":\"ana@x.pe\",\"es_titular\":true,"
                       "\"timezone\":\"America/Lima\",\"locale\":\"es-PE\",\"moneda_preferida\":\"PEN\"}";

} // namespace

int main(int argc, char **argv)
{
    // No platform is forced here; the window opens on the one the environment gives.
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Made before the first StorageService call and kept until main returns, though nothing names
    // it again.
    TempPreferences prefs;
    if (args.contains(QStringLiteral("--modern")))
        StorageService::setShellVariant(QStringLiteral("modern"));
    if (args.contains(QStringLiteral("--chip")))
        StorageService::setKorvanExpertButtonStyle(QStringLiteral("compact"));
    StorageService::setSecureBackend(std::make_shared<FakeSecureStore>());
    FakeService fake;
    fake.on("POST", "/api/auth/login", FakeResponse::json(200, kLogin));
    fake.on("GET", "/api/auth/me", FakeResponse::json(200, kMe));
    // The store, the canned replies and the base URL are all set before the frame and its session
    // root exist.
    ApiConfig::setBaseUrlForTests(fake.baseUrl());

    ThemeModeNotifier theme;
    AjustesLocalizacionNotifier ajustes;
    AjustesLocalizacionNotifier::setInstance(&ajustes);
    NotificacionesPrefsNotifier notif;
    int code = 0;
    {
        // The inner block destroys the frame before the notifiers whose addresses it was given,
        // and before the instance is cleared below.
        AppFrame frame(AppNotifiers{&theme, &ajustes, &notif}, createAppSessionRoot());
        frame.resize(1280, 800);
        frame.show();
        auto *poll = new QTimer(&frame);
        poll->setInterval(20);
        bool pressed = false;
        // The reference captures stay valid because these locals live until exec() returns.
        QObject::connect(poll, &QTimer::timeout, &frame, [&] {
            // Two phases: until the button is pressed each tick looks for the sign-in screen,
            // afterwards for the shell. The flag keeps the sign-in to a single click.
            if (!pressed) {
                auto *auth = frame.findChild<AuthScreen *>();
                if (auth && auth->isVisible()) {
                    auth->loginEmail()->setText(QStringLiteral("ana@x.pe"));
                    auth->loginPassword()->setText(QStringLiteral("clave"));
                    auth->loginButton()->click();
                    pressed = true;
                }
                return;
            }
            auto *shell = frame.findChild<PostLoginShell *>();
            if (!shell || !shell->ready())
                return;
            // Left running, the 20 ms timer would wake the process 50 times a second and show up
            // in the idle figure.
            poll->stop();
            // With both options given, minimising wins. The window state is changed before the
            // line is printed, so a script waiting for that line starts after the request.
            if (args.contains(QStringLiteral("--minimised")))
                frame.showMinimized();
            else if (args.contains(QStringLiteral("--hidden")))
                frame.hide();
            std::puts("signed-in");
            // Output to a pipe is buffered and the process is killed rather than ended, so without
            // the flush the line might never arrive.
            std::fflush(stdout);
        });
        poll->start();
        code = app.exec();
    }
    AjustesLocalizacionNotifier::clearInstance(&ajustes);
    return code;
}
