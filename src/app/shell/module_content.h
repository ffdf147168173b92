#pragma once

#include "app/shell/shell_dependencies.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ModulesProviders;
class PermissionsNotifier;
class ShellVariantNotifier;
class QStackedLayout;

// What a shell hands to the screen of the module it opens.
struct ModuleContentArgs
{
    QString moduleId;
    // Only for "maes_empresa": the section of the company screen to scroll to.
    std::optional<QString> empresaScrollAnchor;
    // The settings screen reports the title of the sub-page it opens (none: its main page).
    std::function<void(const std::optional<QString> &)> onAjustesRouteChanged;
    // The company screen has scrolled to the anchor; the shell forgets it.
    std::function<void()> onEmpresaScrollConsumed;
    std::function<void()> onLogout;
    // The same logout, awaited, for screens that word its failure.
    std::function<QCoro::Task<void>()> logout;
    QString userLabel;
    // The program's settings notifiers (theme, region, notification choices).
    AppNotifiers notifiers;
    // The navigation preferences: screens draw their own title only when they say so.
    ShellVariantNotifier *shellVariant = nullptr;
    // The user's rights, for screens that read them again (the company screen).
    PermissionsNotifier *permissions = nullptr;
};

// A logout that is not awaited, as a task (for the settings screens that await it).
QCoro::Task<void> runPlainLogout(std::function<void()> logout);

// The screen of a module id; ids whose screen is not built get a placeholder
// that announces the module as under construction.
QWidget *buildModuleContent(ModulesProviders &providers, const ModuleContentArgs &args);

// The placeholder: the module's filled icon, its title and an "En construcción" chip, centred.
class ComingSoonScreen : public QWidget
{
    Q_OBJECT
public:
    ComingSoonScreen(QString title, QString icon, QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &icon() const { return m_icon; }

private:
    QString m_title;
    QString m_icon;
};

// Where a shell places the module's screen. It asks the user's rights before
// building anything, so a refused module's screen is never made and starts no
// load; a screen stays while its module is shown, whatever the shell changes
// around it.
class ModuleContentHost : public QWidget
{
    Q_OBJECT
public:
    ModuleContentHost(ModulesProviders &providers, const PermissionsNotifier *permissions, QWidget *parent = nullptr);

    // Builds the module's screen unless it is on screen already or refused.
    void showModule(const ModuleContentArgs &args);
    // The module shown, or none when the last request was refused.
    const std::optional<QString> &moduleId() const { return m_moduleId; }
    QWidget *screen() const { return m_screen; }

private:
    ModulesProviders &m_providers;
    const PermissionsNotifier *m_permissions;
    QStackedLayout *m_stack;
    QWidget *m_empty;
    QWidget *m_screen = nullptr;
    std::optional<QString> m_moduleId;
};
