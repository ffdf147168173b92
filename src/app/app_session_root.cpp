#include "app/app_session_root.h"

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
    explicit AppSessionRoot(std::chrono::milliseconds restoreLimit)
        : m_stack(new QStackedLayout(this)), m_restoreLimit(restoreLimit)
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
        showShell(*result);
    }

    static QCoro::Task<void> logoutThenShowAuth(QPointer<AppSessionRoot> root, QString accessToken)
    {
        co_await StorageService::clearAll();
        co_await AuthService(ApiConfig::baseUrl()).logout(accessToken);
        if (root)
            root->showAuthScreen();
    }

    void showShell(const SessionRestoreResult &result)
    {
        QPointer<AppSessionRoot> self(this);
        const QString accessToken = result.accessToken;
        // Plain lambdas that start a coroutine with its inputs as parameters:
        // the closure may be gone by the time the coroutine resumes.
        auto onLogout = [self, accessToken] { return logoutThenShowAuth(self, accessToken); };
        auto onSessionExpired = [self]() -> QCoro::Task<void> {
            if (self)
                self->showAuthScreen();
            co_return;
        };
        m_shell = new PostLoginShell(result.displayName, QStringLiteral("inicio"), onLogout, onSessionExpired, false);
        m_stack->addWidget(m_shell);
        m_stack->setCurrentWidget(m_shell);
    }

    void showAuthScreen()
    {
        auto *auth = new AuthScreen;
        m_stack->addWidget(auth);
        m_stack->setCurrentWidget(auth);
        // The page shown before goes away once the sign-in screen is up.
        for (int i = m_stack->count() - 1; i >= 0; --i) {
            QWidget *w = m_stack->widget(i);
            if (w != auth) {
                m_stack->removeWidget(w);
                w->deleteLater();
            }
        }
        m_shell = nullptr;
    }

    QStackedLayout *m_stack;
    std::chrono::milliseconds m_restoreLimit;
    bool m_booting = true;
    QPointer<PostLoginShell> m_shell;
};

} // namespace

QWidget *createAppSessionRoot(std::chrono::milliseconds restoreLimit)
{
    return new AppSessionRoot(restoreLimit);
}
