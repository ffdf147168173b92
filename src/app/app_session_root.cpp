#include "app/app_session_root.h"

#include "app/korvan_theme_applier.h"
#include "app/post_login_shell.h"
#include "config/api_config.h"
#include "core/async/async.h"
#include "features/auth/presentation/auth_screen.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "services/auth/auth_service.h"
#include "services/session/session_service.h"
#include "services/storage/storage_service.h"
#include "widgets/circular_progress_indicator.h"

#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QWidget *bootScreen()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("BootScreen"));
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(new CircularProgressIndicator, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

class AppSessionRoot : public QWidget
{
public:
    AppSessionRoot(std::chrono::milliseconds restoreLimit, AppNotifiers notifiers)
        : m_stack(new QStackedLayout(this)), m_restoreLimit(restoreLimit), m_notifiers(notifiers)
    {
        setObjectName(QStringLiteral("AppSessionRoot"));
        m_stack->addWidget(bootScreen());
        startDetached(bootstrapSession(), QStringLiteral("[AppSessionRoot]"));
    }

private:
    QCoro::Task<void> bootstrapSession()
    {
        const AliveGuard alive(this);
        try {
            co_await withTimeout(bootstrapSessionInner(), m_restoreLimit, QStringLiteral("restore timed out"));
        } catch (...) {
            // A slow or failed restore shows the sign-in screen.
        }
        if (!alive)
            co_return;
        // A restore that ends after this point is ignored (and SessionService
        // keeps it from touching a login made meanwhile).
        m_booting = false;
        if (!m_shell)
            showAuthScreen();
    }

    QCoro::Task<void> bootstrapSessionInner()
    {
        const AliveGuard alive(this);
        const std::optional<SessionRestoreResult> result = co_await SessionService::restoreIfValid();
        if (!result || !alive || !m_booting)
            co_return;
        if (result->me) {
            if (auto *ajustes = AjustesLocalizacionNotifier::instance())
                co_await syncLocalizacionFromMeMap(*ajustes, *result->me);
        }
        if (!alive || !m_booting)
            co_return;
        showShell(result->displayName, false);
    }

    // The one way into the signed-in root, after a restore or a sign-in; its
    // logout and its expiry both come back here to a fresh sign-in screen.
    void showShell(const QString &displayName, bool syncLocalizacionOnStart)
    {
        QPointer<AppSessionRoot> self(this);
        // Plain lambdas that hand the pointer to a coroutine as a parameter:
        // a coroutine lambda's own captures are gone after its first suspension.
        auto onLogout = [self] { return logoutToSignIn(self); };
        auto onSessionExpired = [self] { return expiryToSignIn(self); };
        // Before the shell is built, so none of its widgets is polished twice.
        if (KorvanThemeApplier *applier = KorvanThemeApplier::of(this))
            applier->useFullStyleSheet();
        m_shell = new PostLoginShell(displayName, QStringLiteral("inicio"), onLogout, onSessionExpired,
                                     syncLocalizacionOnStart, m_notifiers);
        showOnly(m_shell);
    }

    static QCoro::Task<void> logoutToSignIn(QPointer<AppSessionRoot> self)
    {
        const TokenPair tokens = co_await StorageService::getTokens();
        co_await StorageService::clearAll();
        if (tokens.accessToken && !tokens.accessToken->trimmed().isEmpty())
            co_await AuthService(ApiConfig::baseUrl()).logout(*tokens.accessToken);
        if (self)
            self->showAuthScreen();
    }

    static QCoro::Task<void> expiryToSignIn(QPointer<AppSessionRoot> self)
    {
        co_await SessionService::clearExpiredSession();
        if (self)
            self->showAuthScreen();
    }

    void showAuthScreen()
    {
        // Made in place: a screen moved here after it is built is polished again.
        auto *auth = new AuthScreen(this);
        connect(auth, &AuthScreen::signedIn, this,
                [this](const QString &displayName) { showShell(displayName, true); });
        connect(auth, &AuthScreen::freshScreenRequested, this, [this] { showAuthScreen(); });
        showOnly(auth);
        m_shell = nullptr;
    }

    // The page shown before goes away once `page` is up.
    void showOnly(QWidget *page)
    {
        m_stack->addWidget(page);
        m_stack->setCurrentWidget(page);
        for (int i = m_stack->count() - 1; i >= 0; --i) {
            QWidget *w = m_stack->widget(i);
            if (w != page) {
                m_stack->removeWidget(w);
                w->deleteLater();
            }
        }
    }

    QStackedLayout *m_stack;
    std::chrono::milliseconds m_restoreLimit;
    AppNotifiers m_notifiers;
    bool m_booting = true;
    QPointer<PostLoginShell> m_shell;
};

} // namespace

QWidget *createAppSessionRoot(std::chrono::milliseconds restoreLimit, AppNotifiers notifiers)
{
    return new AppSessionRoot(restoreLimit, notifiers);
}
