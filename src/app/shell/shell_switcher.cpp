/*
 * Picks the one shell widget that fits the user's rights and shell preference and replaces it when
 * that choice changes. Both notifiers lead to update(), which works out the kind again, does
 * nothing to the shell if it is the same, and otherwise builds the new widget, shows it and
 * deletes the old one. A failed profile load yields a page with retry and logout instead of a
 * shell. The office shells also report their current module to the help assistant.
 */
#include "app/shell/shell_switcher.h"

#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/korvan_expert/ui/korvan_expert_compact_button.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "features/modules/navigation/domain/module_catalog.h"
#include "app/shell/module_content.h"
#include "app/shell/modern_shell.h"
#include "app/shell/modules_shell.h"
#include "services/session/permissions_notifier.h"
#include "core/async/async.h"
#include "features/operador/navigation/operador_shell.h"

#include <QPointer>

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace {

// The profile could not be read: try again, or leave.
QWidget *profileRetryPage(PermissionsNotifier *permissions, const std::function<void()> &onLogout)
{
    // Created without a parent; adding it to the switcher's stacked layout gives it one.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("PerfilFallidoPage"));
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    auto *text = new QLabel(QStringLiteral("No se pudo leer tu perfil. Revisa tu conexión e inténtalo de nuevo."), page);
    text->setObjectName(QStringLiteral("PerfilFallidoTexto"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *retry = new QPushButton(QStringLiteral("Reintentar"), page);
    retry->setObjectName(QStringLiteral("PerfilReintentarButton"));
    // The button stays disabled during the attempt. If the load fails again the kind does not
    // change, so this page survives and update() enables the button again, finding it by its
    // object name.
    QObject::connect(retry, &QPushButton::clicked, page, [retry, notifier = QPointer<PermissionsNotifier>(permissions)] {
        if (!notifier)
            return;
        retry->setEnabled(false);
        startDetached(notifier->load(), QStringLiteral("[Shell] permisos"));
    });
    column->addWidget(retry, 0, Qt::AlignCenter);
    auto *logoutButton = new QPushButton(QStringLiteral("Salir"), page);
    logoutButton->setObjectName(QStringLiteral("ShellLogoutButton"));
    QObject::connect(logoutButton, &QPushButton::clicked, page, [logoutButton, onLogout] {
        // Disabled before the callback runs, so a second click cannot ask for another logout.
        logoutButton->setEnabled(false);
        if (onLogout)
            onLogout();
    });
    column->addWidget(logoutButton, 0, Qt::AlignCenter);
    column->addStretch(1);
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
    // The first shell is built here without emitting shellChanged(), which only announces later
    // swaps.
    m_kind = currentKind();
    m_shell = makeShell(m_kind);
    m_stack->addWidget(m_shell);
}

// The failure is tested first, since after a failed load the rights do not tell a driver from an
// office user. The operator test comes next, so a driver with the modern variant still gets the
// operator shell.
ShellSwitcher::ShellKind ShellSwitcher::kindFor(const UserPermissions &permissions, ShellVariant variant,
                                                bool profileFailed)
{
    if (profileFailed)
        return ShellKind::perfilFallido;
    if (permissions.esOperador())
        return ShellKind::operador;
    return variant == ShellVariant::modern ? ShellKind::modern : ShellKind::classic;
}

void ShellSwitcher::update()
{
    const ShellKind kind = currentKind();
    // A change of rights that leaves the kind alone keeps the current widget, and with it the
    // state of its screens.
    if (kind == m_kind) {
        // A retry that failed again: its page takes the next try.
        if (kind == ShellKind::perfilFallido) {
            if (auto *retry = m_shell->findChild<QPushButton *>(QStringLiteral("PerfilReintentarButton")))
                retry->setEnabled(true);
        }
        return;
    }
    m_kind = kind;
    // The new shell registers with the bus before the old one is gone; the
    // old one clears only its own registration, so the order does not matter.
    QWidget *next = makeShell(kind);
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    // `m_shell` already points to the new widget when the old one is destroyed, so shell() does
    // not return a deleted widget.
    delete std::exchange(m_shell, next);
    emit shellChanged();
}

ShellSwitcher::ShellKind ShellSwitcher::currentKind() const
{
    // Without a rights notifier the default rights apply and no failure is reported; without a
    // preference notifier the variant is classic.
    return kindFor(m_deps.permissions ? m_deps.permissions->permissions() : UserPermissions::defaultValue(),
                   m_deps.shellVariant ? m_deps.shellVariant->variant() : ShellVariant::classic,
                   m_deps.permissions && m_deps.permissions->lastLoadFailed());
}

QWidget *ShellSwitcher::makeShell(ShellKind kind)
{
    // This kind comes only from a failed load, which needs a rights notifier, so the pointer is
    // not null here.
    if (kind == ShellKind::perfilFallido)
        return profileRetryPage(m_deps.permissions, m_deps.onLogout);
    if (kind == ShellKind::operador) {
        // The settings screen awaits the logout, so its failure can be told.
        std::function<QCoro::Task<void>()> logout = m_deps.logout;
        // If only the plain callback was given, it is wrapped to fit the awaited form. With
        // neither, `logout` stays empty.
        if (!logout && m_deps.onLogout) {
            const std::function<void()> plain = m_deps.onLogout;
            logout = [plain] { return runPlainLogout(plain); };
        }
        // The operator shell starts on "inicio" whatever initial module the switcher was given.
        return new OperadorShell({.providers = &m_deps.providers,
                                  .permissions = m_deps.permissions,
                                  .shellVariant = m_deps.shellVariant,
                                  .themeMode = m_deps.notifiers.themeMode,
                                  .localizacion = m_deps.notifiers.ajustesLocalizacion,
                                  .notificacionesPrefs = m_deps.notifiers.notificacionesPrefs,
                                  .email = m_deps.userLabel,
                                  .logout = logout},
                                 QStringLiteral("inicio"));
    }
    // The help assistant follows the module on screen.
    if (kind == ShellKind::modern) {
        // A later swap passes the same initial module again, not the one that was on screen.
        auto *modern = new ModernShell(m_deps, m_initialModule);
        connect(modern, &ModernShell::currentModuleChanged, modern, &syncKorvanExpertFromModuleId);
        // The signal is connected after construction, so the module chosen by the constructor has
        // to be reported by hand.
        syncKorvanExpertFromModuleId(modern->selectedModuleId());
        return modern;
    }
    auto *classic = new ModulesShell(m_deps, m_initialModule);
    connect(classic, &ModulesShell::currentModuleChanged, classic, &syncKorvanExpertFromModuleId);
    syncKorvanExpertFromModuleId(classic->moduleId());
    classic->setAssistantButton(new KorvanExpertCompactButton(m_deps.shellVariant, KorvanExpertCompactVariant::chip));
    return classic;
}
