#include "app/shell/shell_switcher.h"

#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/korvan_expert/ui/korvan_expert_compact_button.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_catalog.h"
#include "app/shell/module_content.h"
#include "app/shell/modern_shell.h"
#include "app/shell/modules_shell.h"
#include "services/session/permissions_notifier.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace {

// Until the driver app exists: its placeholder, with the user and the logout.
QWidget *operatorPlaceholder(const QString &userLabel, const std::function<void()> &onLogout)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("OperadorShell"));
    auto *column = new QVBoxLayout(page);
    const ModuleItem &inicio = moduleCatalog().first();
    column->addWidget(new ComingSoonScreen(inicio.title, inicio.selectedIcon, page), 1);
    auto *name = new QLabel(userLabel, page);
    name->setObjectName(QStringLiteral("ShellUserLabel"));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    auto *logoutButton = new QPushButton(QStringLiteral("Salir"), page);
    logoutButton->setObjectName(QStringLiteral("ShellLogoutButton"));
    QObject::connect(logoutButton, &QPushButton::clicked, page, [logoutButton, onLogout] {
        logoutButton->setEnabled(false);
        if (onLogout)
            onLogout();
    });
    column->addWidget(logoutButton, 0, Qt::AlignCenter);
    return page;
}

} // namespace

ShellSwitcher::ShellSwitcher(ShellDependencies deps, QString initialModule, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_initialModule(std::move(initialModule))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("ShellSwitcher"));
    if (m_deps.permissions)
        connect(m_deps.permissions, &PermissionsNotifier::changed, this, &ShellSwitcher::update);
    if (m_deps.shellVariant)
        connect(m_deps.shellVariant, &ShellVariantNotifier::changed, this, &ShellSwitcher::update);
    m_kind = kindFor(m_deps.permissions ? m_deps.permissions->permissions() : UserPermissions::defaultValue(),
                     m_deps.shellVariant ? m_deps.shellVariant->variant() : ShellVariant::classic);
    m_shell = makeShell(m_kind);
    m_stack->addWidget(m_shell);
}

ShellSwitcher::ShellKind ShellSwitcher::kindFor(const UserPermissions &permissions, ShellVariant variant)
{
    if (permissions.esOperador())
        return ShellKind::operador;
    return variant == ShellVariant::modern ? ShellKind::modern : ShellKind::classic;
}

void ShellSwitcher::update()
{
    const ShellKind kind = kindFor(m_deps.permissions ? m_deps.permissions->permissions() : UserPermissions::defaultValue(),
                                   m_deps.shellVariant ? m_deps.shellVariant->variant() : ShellVariant::classic);
    if (kind == m_kind)
        return;
    m_kind = kind;
    // The new shell registers with the bus before the old one is gone; the
    // old one clears only its own registration, so the order does not matter.
    QWidget *next = makeShell(kind);
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    delete std::exchange(m_shell, next);
    emit shellChanged();
}

QWidget *ShellSwitcher::makeShell(ShellKind kind)
{
    if (kind == ShellKind::operador)
        return operatorPlaceholder(m_deps.userLabel, m_deps.onLogout);
    // The help assistant follows the module on screen.
    if (kind == ShellKind::modern) {
        auto *modern = new ModernShell(m_deps, m_initialModule);
        connect(modern, &ModernShell::currentModuleChanged, modern, &syncKorvanExpertFromModuleId);
        syncKorvanExpertFromModuleId(modern->selectedModuleId());
        return modern;
    }
    auto *classic = new ModulesShell(m_deps, m_initialModule);
    connect(classic, &ModulesShell::currentModuleChanged, classic, &syncKorvanExpertFromModuleId);
    syncKorvanExpertFromModuleId(classic->moduleId());
    classic->setAssistantButton(new KorvanExpertCompactButton(m_deps.shellVariant, KorvanExpertCompactVariant::chip));
    return classic;
}
