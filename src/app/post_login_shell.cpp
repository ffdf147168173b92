/*
 * Runs one signed-in session from the first time it is shown until logout or expiry. The first
 * show event queues start(), which loads the rights behind a spinner and then builds the content:
 * an activity scope around the module providers, the update host and the shell switcher. Logout
 * and expiry both clear the thumbnail caches, revoke push and only then run the creator's action,
 * which may delete this shell. Code that resumes after a wait therefore checks that the shell
 * still exists, or works on copies.
 */
#include "app/post_login_shell.h"

#include "app/app_update_host.h"
#include "app/session_activity_scope.h"
#include "config/api_config.h"
#include "core/async/async.h"
#include "features/modules/servicios/ui/servicio_adjunto_thumb_cache.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/navigation/controllers/shell_variant_notifier.h"
#include "app/shell/modules_providers_scope.h"
#include "app/shell/shell_switcher.h"
#include "features/modules/notificaciones/services/notificaciones_push_service.h"
#include "services/auth/auth_service.h"
#include "services/session/permissions_notifier.h"
#include "services/storage/storage_service.h"
#include "widgets/circular_progress_indicator.h"

#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QWidget *centredSpinner()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

} // namespace

// Builds just the spinner; loading the rights waits for the first show event.
PostLoginShell::PostLoginShell(QString userLabel, QString initialModule, AsyncAction onLogout,
                               AsyncAction onSessionExpired, bool syncLocalizacionOnStart, AppNotifiers notifiers,
                               QWidget *parent)
    : QWidget(parent), m_userLabel(std::move(userLabel)), m_initialModule(std::move(initialModule)),
      m_onLogout(std::move(onLogout)), m_onSessionExpired(std::move(onSessionExpired)),
      m_syncLocalizacionOnStart(syncLocalizacionOnStart), m_notifiers(notifiers),
      m_permissions(new PermissionsNotifier(ApiConfig::baseUrl(), this)), m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("PostLoginShell"));
    m_stack->addWidget(centredSpinner());
}

PostLoginShell::~PostLoginShell() = default;

SessionActivityScope *PostLoginShell::activityScope() const
{
    return m_activityScope;
}

ModulesProvidersScope *PostLoginShell::providersScope() const
{
    return m_providersScope;
}

void PostLoginShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; without this flag each one would
    // load the rights and build the content anew.
    if (m_started)
        return;
    m_started = true;
    // After the first frame, as the spinner must be on screen first.
    QTimer::singleShot(0, this, [this] { startDetached(start(), QStringLiteral("[PostLoginShell]")); });
}

QCoro::Task<void> PostLoginShell::start()
{
    // The shell may be deleted while the rights load, so no member is touched after the wait until
    // this has been checked.
    const AliveGuard alive(this);
    co_await m_permissions->load();
    if (!alive)
        co_return;
    m_ready = true;
    buildReadyContent();
    // Emitted after the content is built, so listeners find both scopes in place.
    emit readyChanged();
    // AppSessionRoot passes true after a sign-in and false after a restore, where it has already
    // handled the region settings.
    if (m_syncLocalizacionOnStart)
        startDetached(syncLocalizacionFromMe(), QStringLiteral("[PostLoginShell] sync:"));
    startDetached(NotificacionesPushService::syncForCurrentUser(m_permissions->permissions().esTitular),
                  QStringLiteral("[PostLoginShell] push:"));
}

void PostLoginShell::buildReadyContent()
{
    m_shellVariant = new ShellVariantNotifier(this);
    // Not waited for: the switcher is built while the stored preference may still be loading.
    startDetached(m_shellVariant->load(), QStringLiteral("[PostLoginShell] shell preferences:"));

    // The module objects live as long as this login; the shell below them
    // is swapped in place when the rights or the shell preference change.
    QPointer<PostLoginShell> self(this);
    auto *content = new ModulesProvidersScope([self](ModulesProviders &providers) -> QWidget * {
        // Two forms of the same logout: this one starts it detached and returns at once, the one
        // below hands back a task the caller can await. Both do nothing when the shell is gone.
        const auto onLogout = [self] {
            if (self)
                startDetached(self->logout(), QStringLiteral("[PostLoginShell] logout:"));
        };
        const auto logout = [self]() -> QCoro::Task<void> { return logoutOf(self); };
        auto *switcher = new ShellSwitcher({providers, self->m_permissions, self->m_shellVariant, self->m_userLabel,
                                            onLogout, self->m_notifiers, logout},
                                           self->m_initialModule);
        // The update check runs once per process, after the shell's first frame.
        return new AppUpdateHost(switcher);
    });
    m_providersScope = content;

    // A plain lambda: the coroutine gets its inputs as parameters, since the
    // closure may be gone when it resumes.
    m_activityScope = new SessionActivityScope(content, [self] { return endExpiredSession(self); });
    // The spinner page stays in the stack, hidden behind the content.
    m_stack->addWidget(m_activityScope);
    m_stack->setCurrentWidget(m_activityScope);
}

// The caches and the push registration are cleared even when the shell is already gone; only the
// creator's action needs it. The pointer is a parameter, so it lives in the coroutine's frame.
QCoro::Task<void> PostLoginShell::endExpiredSession(QPointer<PostLoginShell> shell)
{
    clearFinanzasDocumentosThumbCache();
    clearServicioAdjuntoThumbCache();
    co_await NotificacionesPushService::revokeOnLogout();
    // Checked after the wait, during which the shell may have been deleted.
    if (shell && shell->m_onSessionExpired) {
        // The creator's action replaces this shell: keep a copy.
        const AsyncAction action = shell->m_onSessionExpired;
        co_await action();
    }
}

QCoro::Task<void> PostLoginShell::logout()
{
    // The creator's action replaces this shell: keep a copy, touch nothing after.
    const AsyncAction action = m_onLogout;
    // Thumbnails belong to this login.
    clearFinanzasDocumentosThumbCache();
    clearServicioAdjuntoThumbCache();
    // Comes before the action, because the one from AppSessionRoot wipes the stored tokens. From
    // this wait on the shell may be gone, so only the local copy is used.
    co_await NotificacionesPushService::revokeOnLogout();
    if (action)
        co_await action();
}

// Turns a shell that may be gone into a task that is always valid to await: with a null pointer it
// finishes at once.
QCoro::Task<void> PostLoginShell::logoutOf(QPointer<PostLoginShell> shell)
{
    if (!shell)
        co_return;
    // A QCoro task starts running when called, so logout() has copied its action before it first
    // suspends.
    QCoro::Task<void> running = shell->logout();
    co_await std::move(running);
}

// Fetches the user's data again and takes the rights and the region settings from it. With no
// token, or a blank one, it changes nothing.
QCoro::Task<void> PostLoginShell::syncLocalizacionFromMe()
{
    const AliveGuard alive(this);
    try {
        const TokenPair tokens = co_await StorageService::getTokens();
        if (!tokens.accessToken || tokens.accessToken->trimmed().isEmpty())
            co_return;
        const AuthService auth(ApiConfig::baseUrl());
        const QJsonObject me = co_await auth.getMe(*tokens.accessToken, StorageService::getOrganizationId());
        if (!alive)
            co_return;
        // Needs the shell alive, hence the check above. The region step after it uses no member,
        // so it needs no second check.
        m_permissions->applyFromMe(me);
        if (auto *ajustes = AjustesLocalizacionNotifier::instance())
            co_await syncLocalizacionFromMeMap(*ajustes, me);
    } catch (...) {
        // The first load's rights and the region settings stay as they were.
    }
}
