#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QTimer;

// Wraps the signed-in root: counts the user's presses, wheel turns and keys
// inside it as activity, and ends the login once the idle limit or the
// token's stored expiry has passed (checked every minute and whenever the
// application becomes active again).
class SessionActivityScope : public QWidget
{
    Q_OBJECT
public:
    using ExpiredAction = std::function<QCoro::Task<void>()>;

    SessionActivityScope(QWidget *child, ExpiredAction onExpired, QWidget *parent = nullptr,
                         std::chrono::milliseconds checkInterval = std::chrono::seconds(60));
    ~SessionActivityScope() override;

    QWidget *child() const { return m_child; }
    bool checking() const { return m_checking; }

    // One idle check; does nothing while another is running.
    QCoro::Task<void> checkIdleExpiry();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onUserActivity();
    void onApplicationStateChanged(Qt::ApplicationState state);

    QPointer<QWidget> m_child;
    ExpiredAction m_onExpired;
    QTimer *m_timer = nullptr;
    bool m_checking = false;
    bool m_ended = false;
};
