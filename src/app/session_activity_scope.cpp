#include "app/session_activity_scope.h"

#include "core/async/async.h"
#include "services/session/session_service.h"
#include "services/storage/storage_service.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

SessionActivityScope::SessionActivityScope(QWidget *child, ExpiredAction onExpired, QWidget *parent,
                                           std::chrono::milliseconds checkInterval)
    : QWidget(parent), m_child(child), m_onExpired(std::move(onExpired))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);

    // Application-wide so that presses on popups and dialogs opened from the
    // signed-in root count too; the filter never consumes an event.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &SessionActivityScope::onApplicationStateChanged);

    StorageService::touchSessionActivity();
    m_timer = new QTimer(this);
    m_timer->setInterval(checkInterval);
    connect(m_timer, &QTimer::timeout, this,
            [this] { startDetached(checkIdleExpiry(), QStringLiteral("[Session] idle check:")); });
    m_timer->start();
}

SessionActivityScope::~SessionActivityScope()
{
    qApp->removeEventFilter(this);
}

bool SessionActivityScope::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    // Only what happens in this root's own window or in the windows it opened.
    if (auto *w = qobject_cast<QWidget *>(watched)) {
        QWidget *top = w->window();
        if (top == window() || (top && top->parentWidget() && top->parentWidget()->window() == window()))
            onUserActivity();
    }
    return false;
}

void SessionActivityScope::onUserActivity()
{
    StorageService::touchSessionActivity();
}

void SessionActivityScope::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        startDetached(checkIdleExpiry(), QStringLiteral("[Session] idle check:"));
    else
        StorageService::touchSessionActivity();
}

QCoro::Task<void> SessionActivityScope::checkIdleExpiry()
{
    if (m_checking || m_ended)
        co_return;
    const AliveGuard alive(this);
    m_checking = true;
    try {
        const bool expired = co_await SessionService::isSessionExpiredLocally();
        if (!alive)
            co_return;
        if (expired) {
            // A login ends once, even if the scope outlives the action.
            m_ended = true;
            m_timer->stop();
            co_await SessionService::clearExpiredSession();
            if (alive && m_onExpired) {
                // The action may remove this scope: keep the action alive and
                // touch `this` only through the guard afterwards.
                const ExpiredAction action = m_onExpired;
                co_await action();
            }
        }
    } catch (...) {
        if (alive)
            m_checking = false;
        throw;
    }
    if (alive)
        m_checking = false;
}
