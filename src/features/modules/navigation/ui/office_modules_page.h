#pragma once

#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ModuleContentHost;
class ModulesProviders;
class PermissionsNotifier;
class QLabel;
class QListWidget;

// The office page until the classic and modern shells take its place: the
// modules the user may open, by section, beside the content host. It follows
// requests of the navigation bus while it is on screen.
class OfficeModulesPage : public QWidget
{
    Q_OBJECT
public:
    OfficeModulesPage(ModulesProviders &providers, PermissionsNotifier *permissions, ShellVariant variant,
                      QString userLabel, std::function<void()> onLogout, const QString &initialModule,
                      ShellVariantNotifier *shellVariant = nullptr, QWidget *parent = nullptr);
    ~OfficeModulesPage() override;

    ShellVariant variant() const { return m_variant; }
    int moduleIndex() const { return m_moduleIndex; }
    QString moduleId() const;
    const std::optional<QString> &empresaScrollAnchor() const { return m_empresaScrollAnchor; }
    ModuleContentHost *contentHost() const { return m_host; }
    QListWidget *menu() const { return m_menu; }
    // Catalogue indexes the menu offers, in menu order.
    QList<int> offeredIndexes() const;

    void selectModuleIndex(int index);

private:
    void navigateFromBus(const QString &moduleId, const std::optional<QString> &anchor);
    void rebuildMenu();
    void applyPermissions();
    void showCurrent();

    ModulesProviders &m_providers;
    PermissionsNotifier *m_permissions;
    ShellVariant m_variant;
    ShellVariantNotifier *m_shellVariant;
    QString m_userLabel;
    std::function<void()> m_onLogout;
    int m_moduleIndex = 0;
    bool m_initialLandingApplied = false;
    std::optional<QString> m_empresaScrollAnchor;
    ModuleNavigationBus::Registration m_busRegistration = 0;
    QListWidget *m_menu;
    ModuleContentHost *m_host;
};
