#pragma once

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class AuthErrorBox;
class AuthTabBar;
class AuthPrimaryButton;
class AuthTextField;
class QCheckBox;
class QPushButton;
class QStackedWidget;
struct AuthLoginResponse;

// The first screen without a valid login: sign in, or create an account with
// a registration token. It builds nothing of the signed-in program: whoever
// shows it hears of a sign-in through `signedIn`.
class AuthScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AuthScreen(QWidget *parent = nullptr);

    int tabIndex() const;
    bool loggingIn() const { return m_loggingIn; }
    bool registering() const { return m_registering; }

    // Named parts, for keyboard focus and tests.
    AuthTextField *loginEmail() const { return m_loginEmail; }
    AuthTextField *loginPassword() const { return m_loginPassword; }
    QCheckBox *rememberMe() const { return m_rememberMe; }
    AuthPrimaryButton *loginButton() const { return m_loginButton; }
    // The registration page's parts are made on first use.
    AuthTextField *registerToken() { ensureRegisterTab(); return m_regToken; }
    AuthTextField *registerEmail() { ensureRegisterTab(); return m_regEmail; }
    AuthTextField *registerName() { ensureRegisterTab(); return m_regName; }
    AuthTextField *registerPassword() { ensureRegisterTab(); return m_regPassword; }
    AuthTextField *registerConfirm() { ensureRegisterTab(); return m_regConfirm; }
    AuthPrimaryButton *registerButton() { ensureRegisterTab(); return m_registerButton; }
    AuthTabBar *tabBar() const { return m_tabs; }
    AuthErrorBox *errorBox() const { return m_error; }

signals:
    // The login is stored; `displayName` greets the user.
    void signedIn(const QString &displayName);
    // The recovery pages are done: a fresh sign-in screen is wanted as the only page.
    void freshScreenRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshLogo();
    void fitPagesToCurrent();
    void buildLoginTab(QWidget *tab);
    void ensureRegisterTab();
    void setTab(int index);
    void setLoggingIn(bool on);
    void setRegistering(bool on);
    QCoro::Task<void> loadRememberMe();
    QCoro::Task<void> onLoginPressed();
    QCoro::Task<void> onRegisterPressed();

    AuthTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    AuthTextField *m_loginEmail = nullptr;
    AuthTextField *m_loginPassword = nullptr;
    QCheckBox *m_rememberMe = nullptr;
    AuthPrimaryButton *m_loginButton = nullptr;
    QPushButton *m_forgotButton = nullptr;
    AuthTextField *m_regToken = nullptr;
    AuthTextField *m_regEmail = nullptr;
    AuthTextField *m_regName = nullptr;
    AuthTextField *m_regPassword = nullptr;
    AuthTextField *m_regConfirm = nullptr;
    AuthPrimaryButton *m_registerButton = nullptr;
    QWidget *m_registerPage = nullptr;
    AuthErrorBox *m_error = nullptr;
    bool m_loggingIn = false;
    bool m_registering = false;
    bool m_shown = false;
    QWidget *m_logoBox = nullptr;
    int m_logoWidth = 0;
};
