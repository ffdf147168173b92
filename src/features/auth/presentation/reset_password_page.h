#pragma once

#include "features/auth/presentation/auth_password_page.h"

#include <qcoro/qcorotask.h>

class AuthPrimaryButton;
class AuthTextField;

// Takes the token of the e-mailed link, the 6-character code and the new
// password twice, and has the service set the new password. The token is only
// ever sent to the service as a body field.
class ResetPasswordPage : public AuthPasswordPage
{
    Q_OBJECT
public:
    explicit ResetPasswordPage(ReturnToSignIn backToSignIn = {}, QWidget *parent = nullptr);

    bool saving() const { return m_saving; }
    AuthTextField *token() const { return m_token; }
    AuthTextField *code() const { return m_code; }
    AuthTextField *newPassword() const { return m_password; }
    AuthTextField *confirmation() const { return m_confirm; }
    AuthPrimaryButton *saveButton() const { return m_save; }

private:
    void setSaving(bool on);
    void goToLogin();
    QCoro::Task<void> onSubmit();

    AuthTextField *m_token;
    AuthTextField *m_code;
    AuthTextField *m_password;
    AuthTextField *m_confirm;
    AuthPrimaryButton *m_save;
    bool m_saving = false;
};
