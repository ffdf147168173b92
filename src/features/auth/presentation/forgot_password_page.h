#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

class AuthErrorBox;
class AuthPrimaryButton;
class AuthTextField;
class QPushButton;

// Asks for the account's e-mail and has the service send a reset link.
class ForgotPasswordPage : public QWidget
{
    Q_OBJECT
public:
    explicit ForgotPasswordPage(QWidget *parent = nullptr);

    bool sending() const { return m_sending; }
    AuthTextField *email() const { return m_email; }
    AuthPrimaryButton *sendButton() const { return m_send; }
    QPushButton *haveCodeButton() const { return m_haveCode; }
    QPushButton *backButton() const { return m_back; }
    AuthErrorBox *errorBox() const { return m_error; }

private:
    void setSending(bool on);
    QCoro::Task<void> onSendPressed();

    AuthTextField *m_email;
    AuthPrimaryButton *m_send;
    QPushButton *m_haveCode;
    QPushButton *m_back;
    AuthErrorBox *m_error;
    bool m_sending = false;
};
