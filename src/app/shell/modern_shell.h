#pragma once

#include "app/shell/shell_dependencies.h"
#include "features/modules/navigation/domain/module_catalog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class CenteredContent;
class GroupTopNavBar;
class ModuleContentHost;
class OfficeShellNavigation;
class ShellNavButton;
class ShellTween;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QLabel;

// The modern shell's domains, in rail order; each is a section of the catalogue.
enum class AppDomain { inicio, datos, operacion, finanzas, contabilidad, facturacion, resultados, reportes, documentos,
                       configuracion };

struct AppDomainInfo
{
    AppDomain domain;
    QString label; // the section title
    QString railIcon;
};

const QList<AppDomainInfo> &appDomains();
const AppDomainInfo &appDomainInfo(AppDomain domain);
// Inicio and Ajustes hold one module each; the other eight are group domains.
bool isGroupDomain(AppDomain domain);
// The domain of a (possibly old) module id; ids in no section give inicio.
AppDomain domainForModuleId(const QString &moduleId);

// The modern office shell: a rail of domains, a panel with the active
// domain's modules between fixed Inicio and Ajustes tiles, and a rounded
// canvas with the module's screen under the domain's module icons. The same
// layout at every window size. It follows the navigation bus while it lives.
class ModernShell : public QWidget
{
    Q_OBJECT
public:
    explicit ModernShell(ShellDependencies deps, const QString &initialModule = QStringLiteral("inicio"),
                         QWidget *parent = nullptr);
    ~ModernShell() override;

    const QString &selectedModuleId() const { return m_selectedModuleId; }
    AppDomain activeDomain() const { return m_activeDomain; }
    AppDomain lastGroupDomain() const { return m_lastGroupDomain; }
    bool panelVisible() const { return m_panelVisible; }
    const std::optional<QString> &empresaScrollAnchor() const;

    // The domain's modules the user may open; none until the rights are loaded.
    QList<ModuleItem> modulesForDomain(AppDomain domain) const;
    QList<AppDomain> visibleMultiModuleDomains() const;
    // The domain the panel lists.
    AppDomain panelDomain() const;

    QList<ShellNavButton *> railButtons() const;
    QList<ShellNavButton *> panelTiles() const;
    QToolButton *panelToggle() const { return m_toggle; }
    // The bar is made anew for each selected module; none while it is hidden.
    GroupTopNavBar *topNavBar() const;
    ModuleContentHost *contentHost() const { return m_host; }
    QWidget *canvas() const { return m_canvas; }

    void selectRailDomain(AppDomain domain);
    void selectPanelTile(const QString &moduleId);
    void selectFromTopBar(const QString &moduleId);
    void togglePanel();

signals:
    // The module on screen changed (the help assistant follows it).
    void currentModuleChanged(const QString &moduleId);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void navigateFromBus(const QString &moduleId);
    void rebuild();
    void applyNavigationFixes();
    void moveTo(const QString &moduleId);
    bool loaded() const;
    void rebuildRail(const QList<AppDomain> &domains);
    void rebuildPanel(AppDomain domain, const QList<ModuleItem> &modules);
    void rebuildTopBar();
    void fixTabOrder();
    void placeCanvas();
    void fadeInContent();

    const ShellDependencies m_deps;

    QString m_selectedModuleId;
    AppDomain m_activeDomain = AppDomain::inicio;
    bool m_panelVisible = true;
    AppDomain m_lastGroupDomain = AppDomain::datos;
    std::optional<QString> m_lastSyncedModuleId;
    bool m_rebuilding = false;

    OfficeShellNavigation *m_rules;
    QToolButton *m_toggle;
    QWidget *m_railList;
    QVBoxLayout *m_railLayout;
    QList<AppDomain> m_railDomains;
    QWidget *m_panel;
    ShellTween *m_panelWidth;
    QWidget *m_panelContent;
    ShellNavButton *m_inicioTile;
    ShellNavButton *m_ajustesTile;
    QLabel *m_domainLabel;
    QWidget *m_panelList;
    QVBoxLayout *m_panelListLayout;
    std::optional<AppDomain> m_panelListDomain;
    QStringList m_panelListIds;
    QScrollArea *m_canvasArea;
    QWidget *m_canvasHolder;
    QWidget *m_canvas;
    ShellTween *m_canvasLeftMargin;
    QWidget *m_canvasColumn;
    QVBoxLayout *m_canvasColumnLayout;
    QPointer<GroupTopNavBar> m_topBar;
    QString m_topBarModuleId;
    QList<int> m_topBarIndexes;
    ModuleContentHost *m_host;
    CenteredContent *m_content;
    QString m_shownModuleId;
};
