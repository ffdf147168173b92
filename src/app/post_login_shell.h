#pragma once

#include "app/shell/shell_dependencies.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class PermissionsNotifier;
class ModulesProvidersScope;
class SessionActivityScope;
class ShellVariantNotifier;
class QStackedLayout;

// The root of everything after sign-in: loads the user's rights (spinner
// until known), then nests the shell preferences, the activity scope and the
// shell. It also runs the logout.
class PostLoginShell : public QWidget
{
    Q_OBJECT
public:
    using AsyncAction = std::function<QCoro::Task<void>()>;

    PostLoginShell(QString userLabel, QString initialModule, AsyncAction onLogout, AsyncAction onSessionExpired,
                   bool syncLocalizacionOnStart, AppNotifiers notifiers = {}, QWidget *parent = nullptr);
    ~PostLoginShell() override;

    const QString &userLabel() const { return m_userLabel; }
    const QString &initialModule() const { return m_initialModule; }
    bool ready() const { return m_ready; }
    PermissionsNotifier *permissionsNotifier() const { return m_permissions; }
    ShellVariantNotifier *shellVariantNotifier() const { return m_shellVariant; }
    SessionActivityScope *activityScope() const;
    ModulesProvidersScope *providersScope() const;

    // The shell's logout command: revokes push, then the creator's action.
    QCoro::Task<void> logout();

signals:
    void readyChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> start();
    QCoro::Task<void> syncLocalizacionFromMe();
    static QCoro::Task<void> endExpiredSession(QPointer<PostLoginShell> shell);
    // The logout awaited, for the settings screens; nothing once the shell is gone.
    static QCoro::Task<void> logoutOf(QPointer<PostLoginShell> shell);
    void buildReadyContent();

    QString m_userLabel;
    QString m_initialModule;
    AsyncAction m_onLogout;
    AsyncAction m_onSessionExpired;
    bool m_syncLocalizacionOnStart;
    AppNotifiers m_notifiers;
    bool m_ready = false;
    bool m_started = false;
    PermissionsNotifier *m_permissions;
    ShellVariantNotifier *m_shellVariant = nullptr;
    QPointer<SessionActivityScope> m_activityScope;
    QPointer<ModulesProvidersScope> m_providersScope;
    QStackedLayout *m_stack;
};
