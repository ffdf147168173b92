#pragma once

#include "app/shell/shell_dependencies.h"
#include "features/modules/navigation/domain/module_catalog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AnimatedShellTitle;
class CenteredContent;
class ClassicShellDrawer;
class ClassicShellMenu;
class GroupTopNavBar;
class ModuleContentHost;
class PermissionsNotifier;
class OfficeShellNavigation;
class ShellTween;
class QToolButton;
class QHBoxLayout;

// The titles the classic shell's bar shows for a module.
struct ClassicShellTitles
{
    QString section;
    QString title;
    bool showSection = false;
};

// The classic office shell: a title bar with the module's section and title,
// the menu of sections as a side panel on wide windows and a drawer on narrow
// ones, the open section's module icons, and the module's screen. It follows
// the navigation bus while it lives.
class ModulesShell : public QWidget
{
    Q_OBJECT
public:
    explicit ModulesShell(ShellDependencies deps, const QString &initialModule = QStringLiteral("inicio"),
                          QWidget *parent = nullptr);
    ~ModulesShell() override;

    // The sections the menu lists: none until the rights are loaded; then the
    // modules the user may open, hidden entries and emptied sections left out.
    static QList<ModuleSection> filterSections(const PermissionsNotifier *permissions);
    static ClassicShellTitles titlesFor(int moduleIndex, const std::optional<QString> &ajustesTitle);

    int moduleIndex() const { return m_moduleIndex; }
    QString moduleId() const;
    const QList<int> &recentIndexes() const { return m_recentIndexes; }
    const std::optional<QString> &expandedSection() const { return m_expandedSection; }
    const std::optional<QString> &empresaScrollAnchor() const;
    const std::optional<QString> &ajustesTitle() const { return m_ajustesTitle; }
    bool wideLayout() const { return m_wide; }
    bool sidePanelOpen() const { return m_sidePanelOpen; }

    // Catalogue indexes of the module icons bar (empty when it is hidden).
    QList<int> moduleIconsBarIndexes() const;
    ModuleContentHost *contentHost() const { return m_host; }
    ClassicShellMenu *sidePanel() const { return m_sidePanel; }
    // Made the first time the drawer opens.
    ClassicShellDrawer *drawer() const { return m_drawer; }
    GroupTopNavBar *moduleIconsBar() const { return m_iconsBar; }
    AnimatedShellTitle *shellTitle() const { return m_title; }
    QWidget *titleBar() const { return m_titleBar; }
    QToolButton *menuButton() const { return m_menuButton; }
    QToolButton *floatingMenuButton() const { return m_floatingMenuButton; }
    QToolButton *homeButton() const { return m_homeButton; }
    QWidget *sectionsPopover() const { return m_sectionsPopover; }

    void selectModuleIndex(int index);
    // The menu buttons' action: toggles the side panel (wide) or opens the drawer (narrow).
    void toggleMenu();
    void showSectionsPopover();
    void removeSectionsPopover();

    // The help assistant's button for the title bar (shown while the preferences ask for it).
    void setAssistantButton(QWidget *button);
    QWidget *assistantButton() const { return m_assistantSlot; }

signals:
    // The module on screen changed (the help assistant follows it).
    void currentModuleChanged(const QString &moduleId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void navigateFromBus(const QString &moduleId);
    void rebuild();
    void applyNavigationFixes();
    bool canAccessIndex(int index) const;
    void updateRecents(int index);
    void applyExpandedSectionFor(int index);
    ClassicShellMenu *makeMenu(bool inDrawer);
    void placeSidePanel();
    void placeFloatingButton();

    const ShellDependencies m_deps;

    int m_moduleIndex = 0;
    QList<int> m_recentIndexes;
    std::optional<QString> m_expandedSection;
    std::optional<QString> m_ajustesTitle;
    bool m_sidePanelOpen = true;
    std::optional<QString> m_lastSyncedModuleId;
    bool m_wide = false;
    bool m_rebuilding = false;

    OfficeShellNavigation *m_rules;
    QWidget *m_sidePanelArea;
    ShellTween *m_sidePanelWidth;
    ClassicShellMenu *m_sidePanel;
    QWidget *m_divider;
    QWidget *m_titleBar;
    QWidget *m_titleRow;
    QToolButton *m_menuButton;
    AnimatedShellTitle *m_title;
    QHBoxLayout *m_titleTrailing;
    QWidget *m_assistantSlot = nullptr;
    QToolButton *m_homeButton;
    QWidget *m_iconsBand;
    GroupTopNavBar *m_iconsBar;
    ModuleContentHost *m_host;
    CenteredContent *m_content;
    QToolButton *m_floatingMenuButton;
    ClassicShellDrawer *m_drawer = nullptr;
    QPointer<QWidget> m_sectionsPopover;
};
