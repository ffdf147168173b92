#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class AjustesLocalizacionNotifier;
class NotificacionesPrefsNotifier;
class PermissionsNotifier;
class ShellVariantNotifier;
class ThemeModeNotifier;

// What the settings pages read and call; each may be missing in a test.
struct AjustesDeps
{
    ThemeModeNotifier *themeMode = nullptr;
    AjustesLocalizacionNotifier *localizacion = nullptr;
    NotificacionesPrefsNotifier *notificacionesPrefs = nullptr;
    PermissionsNotifier *permissions = nullptr;
    ShellVariantNotifier *shellVariant = nullptr;
    // The service's base URL for the pages that call it.
    QString serviceBaseUrl;
    // The profile write's deadline (the authentication client's 15 s).
    std::chrono::milliseconds perfilLimit{15000};
    // Both un-confirmation calls' deadline.
    std::chrono::milliseconds desconfirmacionLimit{60000};
    // The program's version and build number; the build's own when unset.
    std::optional<std::pair<QString, QString>> version;
    // The modern shell runs its narrow layout, the one with the hub button
    // (never on the desktop, which always uses the wide one).
    bool hubButtonLayout = false;
};

class QWidget;

// The logout of both settings screens: the question, then the logout awaited;
// its failure is told as "Error: " and the failure's wording.
QCoro::Task<void> ajustesPreguntarYCerrarSesion(QWidget *owner, std::function<QCoro::Task<void>()> logout);

// The version line of the settings screens: "Versión <v> (<build>)".
QString ajustesVersionText(const AjustesDeps &deps);
