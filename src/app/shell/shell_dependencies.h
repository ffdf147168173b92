#pragma once

#include <QString>

#include <functional>

class ModulesProviders;
class PermissionsNotifier;
class ShellVariantNotifier;

// What every shell of a signed-in user is built from: the module objects of
// this login, the rights, the shell preference, the user's label and the logout.
struct ShellDependencies
{
    ModulesProviders &providers;
    PermissionsNotifier *permissions = nullptr;
    ShellVariantNotifier *shellVariant = nullptr;
    QString userLabel;
    std::function<void()> onLogout;
};
