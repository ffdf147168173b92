/*
 * Lists the modules the user may open in a side menu and shows the current one in the content
 * host. Menu choices, bus requests and permission changes each set or keep m_moduleIndex and then
 * end in showCurrent(), which swaps a refused module for the landing one and hands the host fresh
 * arguments. A scroll anchor for "maes_empresa" travels beside the index: a bus request sets it,
 * and it is dropped once consumed or when the menu opens another module. The page is a bus target
 * from its constructor to its destructor.
 */
#include "features/modules/navigation/ui/office_modules_page.h"

#include "features/modules/navigation/domain/module_access_rules.h"
#include "features/modules/navigation/domain/module_catalog.h"
#include "features/modules/navigation/ui/module_content.h"
#include "services/session/permissions_notifier.h"
#include "theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Only module rows carry a value under this role. Section headers have none, and that is how the
// rest of the code tells them apart.
constexpr int IndexRole = Qt::UserRole + 1;

// The sections the menu lists: none until the rights are loaded; otherwise
// the shown modules the user may open, sections left empty dropped.
QList<ModuleSection> filterSections(const PermissionsNotifier *permissions)
{
    QList<ModuleSection> visible;
    if (!permissions || !permissions->permissions().loaded)
        return visible;
    const UserPermissions &p = permissions->permissions();
    for (const ModuleSection &section : moduleSections()) {
        // Starts with no indexes, so the section keeps its title, icon and order but gains only
        // the modules that pass below.
        ModuleSection kept{section.title, {}, section.icon};
        for (int index : section.indexes) {
            const QString &id = moduleCatalog()[index].id;
            // Tested before the rights, so a hidden module stays out of the menu even when
            // p.esTitular is set.
            if (hiddenDocumentModuleIds().contains(id))
                continue;
            if (p.esTitular || p.canAccessModule(id))
                kept.indexes << index;
        }
        if (!kept.indexes.isEmpty())
            visible << kept;
    }
    return visible;
}

} // namespace

// `permissions` may be null: the menu then stays empty and the initial module is shown without a
// rights test. The menu and host must exist before showCurrent() runs, as it uses both.
OfficeModulesPage::OfficeModulesPage(ModulesProviders &providers, PermissionsNotifier *permissions,
                                     ShellVariant variant, QString userLabel, std::function<void()> onLogout,
                                     const QString &initialModule, ShellVariantNotifier *shellVariant, QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
    , m_permissions(permissions)
    , m_variant(variant)
    , m_shellVariant(shellVariant)
    , m_userLabel(std::move(userLabel))
    , m_onLogout(std::move(onLogout))
    , m_moduleIndex(moduleIndexForId(initialModule))
    , m_menu(new QListWidget(this))
    , m_host(new ModuleContentHost(providers, permissions, this))
{
    setObjectName(QStringLiteral("OfficeModulesPage"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *side = new QWidget(this);
    side->setFixedWidth(260);
    auto *sideColumn = new QVBoxLayout(side);
    auto *name = new QLabel(m_userLabel, side);
    name->setObjectName(QStringLiteral("ShellUserLabel"));
    name->setWordWrap(true);
    sideColumn->addWidget(name);
    m_menu->setObjectName(QStringLiteral("OfficeModulesMenu"));
    m_menu->setAccessibleName(QStringLiteral("Módulos"));
    sideColumn->addWidget(m_menu, 1);
    auto *logoutButton = new QPushButton(QStringLiteral("Salir"), side);
    logoutButton->setObjectName(QStringLiteral("ShellLogoutButton"));
    sideColumn->addWidget(logoutButton);
    row->addWidget(side);
    row->addWidget(m_host, 1);

    connect(logoutButton, &QPushButton::clicked, this, [this, logoutButton] {
        // Disabled before the callback, so a second click cannot ask for logout again. Nothing in
        // this page enables it again.
        logoutButton->setEnabled(false);
        if (m_onLogout)
            m_onLogout();
    });
    // Enter on the keyboard and a click both open the entry.
    const auto open = [this](QListWidgetItem *item) {
        // A header has no index and is ignored here.
        if (item && item->data(IndexRole).isValid())
            selectModuleIndex(item->data(IndexRole).toInt());
    };
    // One click may emit both signals. The second call finds the index already current, and
    // selectModuleIndex() returns without loading the module twice.
    connect(m_menu, &QListWidget::itemActivated, this, open);
    connect(m_menu, &QListWidget::itemClicked, this, open);
    if (m_permissions)
        connect(m_permissions, &PermissionsNotifier::changed, this, &OfficeModulesPage::applyPermissions);

    // The bus keeps the callback outside this object, so it holds a guarded pointer that turns
    // null when the page is destroyed.
    QPointer<OfficeModulesPage> self(this);
    m_busRegistration = ModuleNavigationBus::setTarget(
        [self](const QString &moduleId, const std::optional<QString> &anchor) {
            if (self)
                self->navigateFromBus(moduleId, anchor);
        });

    rebuildMenu();
    showCurrent();
    // If the rights are already loaded, this moves from the initial module to the landing module
    // at once. Otherwise the initial module stays until changed() brings loaded rights.
    applyPermissions();
}

OfficeModulesPage::~OfficeModulesPage()
{
    ModuleNavigationBus::clearTarget(m_busRegistration);
}

QString OfficeModulesPage::moduleId() const
{
    // The index is used unchecked, so whatever writes m_moduleIndex must first pass it through
    // isValidModuleIndex() or take it from moduleIndexForId().
    return moduleCatalog()[m_moduleIndex].id;
}

// Reads the rows back from the menu instead of filtering again, so the answer is what the user
// sees.
QList<int> OfficeModulesPage::offeredIndexes() const
{
    QList<int> indexes;
    for (int row = 0; row < m_menu->count(); ++row)
        if (const QVariant v = m_menu->item(row)->data(IndexRole); v.isValid())
            indexes << v.toInt();
    return indexes;
}

// Choosing the module already open changes nothing: it is not loaded again and a waiting anchor is
// kept.
void OfficeModulesPage::selectModuleIndex(int index)
{
    if (!isValidModuleIndex(index) || index == m_moduleIndex)
        return;
    m_moduleIndex = index;
    if (moduleId() != QLatin1String("maes_empresa"))
        m_empresaScrollAnchor.reset();
    showCurrent();
}

// Unlike a menu choice, a request for the module already open is shown again, so that a new anchor
// reaches it.
void OfficeModulesPage::navigateFromBus(const QString &requestedId, const std::optional<QString> &anchor)
{
    const QString id = normalizeFacturacionModuleId(requestedId);
    // Dropped first, so a request without an anchor does not inherit the one from an earlier
    // request.
    m_empresaScrollAnchor.reset();
    if (id == QLatin1String("maes_empresa") && anchor && !anchor->isEmpty())
        m_empresaScrollAnchor = anchor;
    m_moduleIndex = moduleIndexForId(id);
    showCurrent();
}

void OfficeModulesPage::rebuildMenu()
{
    // Clearing and refilling change the current row, and listeners of the menu should not see
    // those steps. The selection is lost here and set again by showCurrent().
    const QSignalBlocker blocker(m_menu);
    m_menu->clear();
    for (const ModuleSection &section : filterSections(m_permissions)) {
        auto *header = new QListWidgetItem(section.title, m_menu);
        // Without flags a header can be neither selected nor activated.
        header->setFlags(Qt::NoItemFlags);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        for (int index : section.indexes) {
            const ModuleItem &item = moduleCatalog()[index];
            auto *entry = new QListWidgetItem(MaterialIcons::icon(item.icon), item.title, m_menu);
            entry->setData(IndexRole, index);
            entry->setToolTip(section.title + QStringLiteral(" › ") + item.title);
        }
    }
}

void OfficeModulesPage::applyPermissions()
{
    // Done before the loaded test, so that rights which are no longer loaded empty the menu.
    rebuildMenu();
    if (!m_permissions || !m_permissions->permissions().loaded)
        return;
    const UserPermissions &p = m_permissions->permissions();
    const QString landing = resolveLandingModuleId(QSet<QString>(p.modulosPermitidos.cbegin(), p.modulosPermitidos.cend()),
                                                   p.esTitular);
    // The landing module is applied once, even over a module opened before the rights arrived.
    if (!m_initialLandingApplied) {
        // Later permission changes skip this and keep the open module, unless showCurrent() finds
        // it refused.
        m_initialLandingApplied = true;
        m_moduleIndex = moduleIndexForId(landing);
    }
    showCurrent();
}

void OfficeModulesPage::showCurrent()
{
    // A refused module (from the bus or after new rights) gives way to the landing module.
    if (m_permissions && m_permissions->permissions().loaded && !m_permissions->canAccessModule(moduleId())) {
        const UserPermissions &p = m_permissions->permissions();
        m_moduleIndex = moduleIndexForId(resolveLandingModuleId(
            QSet<QString>(p.modulosPermitidos.cbegin(), p.modulosPermitidos.cend()), p.esTitular));
        // The anchor was meant for the refused module, not for the landing module that replaces
        // it.
        m_empresaScrollAnchor.reset();
    }
    ModuleContentArgs args;
    args.moduleId = moduleId();
    if (args.moduleId == QLatin1String("maes_empresa"))
        args.empresaScrollAnchor = m_empresaScrollAnchor;
    // The content may call back after the page is gone, so the callback must not hold a bare
    // `this`.
    QPointer<OfficeModulesPage> self(this);
    args.onEmpresaScrollConsumed = [self] {
        if (self)
            self->m_empresaScrollAnchor.reset();
    };
    args.onAjustesRouteChanged = [](const std::optional<QString> &) {};
    args.onLogout = m_onLogout;
    args.userLabel = m_userLabel;
    args.shellVariant = m_shellVariant;
    m_host->showModule(args);
    // A header's missing value reads as 0, so without the validity test it would match catalogue
    // index 0. When no row matches, the selection is left alone. Setting the row emits neither a
    // click nor an activation, so it does not lead back into selectModuleIndex().
    for (int row = 0; row < m_menu->count(); ++row)
        if (m_menu->item(row)->data(IndexRole).toInt() == m_moduleIndex && m_menu->item(row)->data(IndexRole).isValid())
            m_menu->setCurrentRow(row);
}
