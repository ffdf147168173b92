/*
 * Sets a new password from the e-mailed token and code, then ends the recovery on the sign-in
 * screen. The constructor fills the base class's columns, closes them with finishPage and chains
 * the fields by the Enter key. A submit checks the input in a fixed order, goes busy and awaits
 * the service; success leaves through endOnSignIn, failure shows the error and releases the form.
 * The back button takes its own route, one page at a time where it can.
 */
#include "features/auth/presentation/reset_password_page.h"

#include "config/api_config.h"
#include "core/async/async.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "features/auth/presentation/auth_kit.h"
#include "services/auth/auth_service.h"
#include "widgets/sheet_layout_parts.h"

#include <QPointer>
#include <QVBoxLayout>

ResetPasswordPage::ResetPasswordPage(ReturnToSignIn backToSignIn, QWidget *parent)
    : AuthPasswordPage(QStringLiteral("ResetPasswordPage"), std::move(backToSignIn), parent)
{
    QVBoxLayout *column = headerColumn();
    column->addWidget(makeAuthIcon(QStringLiteral("lock_reset"), 72), 0, Qt::AlignHCenter);
    column->addWidget(fixedGap(16));
    column->addWidget(makeAuthTitle(QStringLiteral("Nueva contraseña")));
    column->addWidget(fixedGap(8));
    column->addWidget(
        makeAuthSubtitle(QStringLiteral("Ingresá el código de 6 dígitos del correo y elegí una contraseña nueva.")));

    QVBoxLayout *cl = cardColumn();
    m_token = new AuthTextField(QStringLiteral("Token del enlace"), QStringLiteral("link"),
                                QStringLiteral("Pegá el token del correo"));
    cl->addWidget(m_token);
    cl->addWidget(fixedGap(14));
    m_code = new AuthTextField(QStringLiteral("Código de verificación *"), QStringLiteral("pin"),
                               QStringLiteral("6 dígitos"));
    // Stops the input at six characters; a shorter code is caught in onSubmit.
    m_code->edit()->setMaxLength(6);
    m_code->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    cl->addWidget(m_code);
    auto *counter = makeAuthSubtitle(QStringLiteral("0/6"));
    QFont cf = counter->font();
    cf.setPixelSize(12);
    counter->setFont(cf);
    counter->setAlignment(Qt::AlignRight);
    // Three typed characters show as "3/6". The label is the connection's context object, so the
    // handler goes when the label does.
    connect(m_code->edit(), &QLineEdit::textChanged, counter,
            [counter](const QString &t) { counter->setText(QStringLiteral("%1/6").arg(t.size())); });
    cl->addWidget(counter);
    cl->addWidget(fixedGap(6));
    m_password = new AuthTextField(QStringLiteral("Nueva contraseña *"), QStringLiteral("lock"), {}, true);
    cl->addWidget(m_password);
    cl->addWidget(fixedGap(14));
    m_confirm = new AuthTextField(QStringLiteral("Repetir contraseña *"), QStringLiteral("lock"), {}, true);
    cl->addWidget(m_confirm);
    cl->addWidget(fixedGap(22));
    m_save = new AuthPrimaryButton(QStringLiteral("Guardar contraseña"));
    cl->addWidget(m_save);

    PageHost *host = AppNavigator::host();
    // The back chip shows exactly when there is a page to go back to; this
    // page is about to be pushed, so whatever the host holds now lies beneath it.
    finishPage(host && host->count() >= 1);

    // Four fields make three links: Enter moves down from the first three, and in the last one it
    // submits.
    const QList<AuthTextField *> order{m_token, m_code, m_password, m_confirm};
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        AuthTextField *next = order[i + 1];
        connect(order[i]->edit(), &QLineEdit::returnPressed, this, [next] { next->edit()->setFocus(); });
    }
    auto submit = [this] {
        if (!m_saving)
            startDetached(onSubmit(), QStringLiteral("[ResetPassword]"));
    };
    connect(m_confirm->edit(), &QLineEdit::returnPressed, this, submit);
    connect(m_save, &QPushButton::clicked, this, submit);
    connect(backButton(), &QPushButton::clicked, this, [this] { goToLogin(); });
}

// Locks every field, both eye buttons and the back button together with the flag that submit
// tests, so the values sent cannot be edited during the request.
void ResetPasswordPage::setSaving(bool on)
{
    m_saving = on;
    for (AuthTextField *f : {m_token, m_code, m_password, m_confirm})
        f->setFieldEnabled(!on);
    m_password->setEyeEnabled(!on);
    m_confirm->setEyeEnabled(!on);
    m_save->setLoading(on);
    backButton()->setEnabled(!on);
}

void ResetPasswordPage::goToLogin()
{
    PageHost *host = AppNavigator::host();
    if (!host)
        return;
    // Normally returns to the page beneath. When the host has nothing to pop, the return action is
    // the way out.
    if (!host->pop())
        endOnSignIn();
}

QCoro::Task<void> ResetPasswordPage::onSubmit()
{
    // Token and code lose outer spaces before they are checked, so "12345 " counts as five
    // characters and is refused. The passwords keep their spaces, since those may be part of them.
    const QString token = m_token->text().trimmed();
    const QString code = m_code->text().trimmed();
    const QString password = m_password->text();
    const QString confirm = m_confirm->text();
    // The code's length is checked between the empty fields and the password rules.
    if (token.isEmpty() || code.isEmpty() || password.isEmpty() || confirm.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Completa todos los campos."));
        co_return;
    }
    if (code.size() != 6) {
        MirethFeedback::error(QStringLiteral("El código debe tener 6 dígitos."));
        co_return;
    }
    // The list of required texts is empty because the empty fields were dealt with above; only the
    // password rules are left to check.
    if (const auto problem = newPasswordProblem({}, password, confirm)) {
        MirethFeedback::error(*problem);
        co_return;
    }
    setSaving(true);
    errorBox()->clearError();
    const AliveGuard alive(this);
    try {
        co_await AuthService(ApiConfig::baseUrl()).confirmPasswordReset(code, password, token);
        if (!alive)
            co_return;
        // Comes before endOnSignIn, which removes this page; the controls could not be reached
        // afterwards.
        setSaving(false);
        MirethFeedback::success(QStringLiteral("Contraseña actualizada. Ya podés iniciar sesión."));
        // Leaves the whole recovery rather than one page, so the user does not land on the request
        // form again.
        endOnSignIn();
    } catch (...) {
        // A failed request keeps the typed values, so the user can correct one field and submit
        // again.
        if (alive) {
            setSaving(false);
            errorBox()->setError(mensajeErrorAmigable(std::current_exception()));
        }
    }
}
