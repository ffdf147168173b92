/*
 * Offers two ways on from a forgotten password: sending a link to an e-mail address, or going
 * straight to the code entry. The sending flag is up from the request until its outcome and stops
 * a second one from starting.
 */
#pragma once

#include "features/auth/presentation/auth_password_page.h"

#include <qcoro/qcorotask.h>

class AuthPrimaryButton;
class AuthTextField;
class QPushButton;

// Asks for the account's e-mail and has the service send a reset link.
class ForgotPasswordPage : public AuthPasswordPage
{
    Q_OBJECT
public:
    // An empty action is allowed: the recovery then ends by popping pages.
    explicit ForgotPasswordPage(ReturnToSignIn backToSignIn = {}, QWidget *parent = nullptr);

    bool sending() const { return m_sending; }
    AuthTextField *email() const { return m_email; }
    AuthPrimaryButton *sendButton() const { return m_send; }
    QPushButton *haveCodeButton() const { return m_haveCode; }

private:
    void setSending(bool on);
    QCoro::Task<void> onSendPressed();

    AuthTextField *m_email;
    AuthPrimaryButton *m_send;
    QPushButton *m_haveCode;
    bool m_sending = false;
};
