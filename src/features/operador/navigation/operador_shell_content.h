#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class AjustesLocalizacionNotifier;
class ModulesProviders;
class NotificacionesPrefsNotifier;
class PermissionsNotifier;
class ShellVariantNotifier;
class ThemeModeNotifier;
class QWidget;

// What the operator screens are built from: this login's module objects, the
// program's notifiers, the user's e-mail and the logout.
struct OperadorShellDeps
{
    ModulesProviders *providers = nullptr;
    PermissionsNotifier *permissions = nullptr;
    ShellVariantNotifier *shellVariant = nullptr;
    ThemeModeNotifier *themeMode = nullptr;
    AjustesLocalizacionNotifier *localizacion = nullptr;
    NotificacionesPrefsNotifier *notificacionesPrefs = nullptr;
    QString email;
    std::function<QCoro::Task<void>()> logout;
    // The operator clients' deadline per request.
    std::chrono::milliseconds viajesLimit{25000};
};

// The screen of one operator module; a centred label for the modules whose
// screens are not built here.
QWidget *buildOperadorShellContent(const QString &moduleId, const OperadorShellDeps &deps);
