#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class AjustesLocalizacionNotifier;
class ModulesProviders;
class NotificacionesPrefsNotifier;
class ThemeModeNotifier;
class PermissionsNotifier;
class ShellVariantNotifier;

// The three settings notifiers that live for the whole run.
struct AppNotifiers
{
    ThemeModeNotifier *themeMode = nullptr;
    AjustesLocalizacionNotifier *ajustesLocalizacion = nullptr;
    NotificacionesPrefsNotifier *notificacionesPrefs = nullptr;
};

// What every shell of a signed-in user is built from: the module objects of
// this login, the rights, the shell preference, the user's label and the logout.
struct ShellDependencies
{
    ModulesProviders &providers;
    PermissionsNotifier *permissions = nullptr;
    ShellVariantNotifier *shellVariant = nullptr;
    QString userLabel;
    std::function<void()> onLogout;
    // The program's settings notifiers, for the settings screens.
    AppNotifiers notifiers = {};
    // The same logout, awaited: its failure reaches the caller.
    std::function<QCoro::Task<void>()> logout = {};
};
