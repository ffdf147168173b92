/*
 * Takes an e-mail address, asks the service to send a reset link and then leaves the page. The
 * constructor fills the base class's columns and closes them with finishPage before it connects
 * the buttons. Someone who already has a code goes on to ResetPasswordPage, which receives the
 * same return action. During a request the busy flag blocks a second one, and after it the guard
 * decides whether the page may still be touched.
 */
#include "features/auth/presentation/forgot_password_page.h"

#include "config/api_config.h"
#include "core/async/async.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "features/auth/presentation/auth_kit.h"
#include "features/auth/presentation/auth_style.h"
#include "features/auth/presentation/reset_password_page.h"
#include "services/auth/auth_service.h"
#include "widgets/sheet_layout_parts.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The shield over an e-mail badge at the top of the page.
QWidget *header(QWidget *context)
{
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(makeAuthIcon(QStringLiteral("shield"), 84), 0, Qt::AlignHCenter);
    l->addWidget(fixedGap(10));
    auto *badge = new QLabel;
    badge->setFixedSize(84, 84);
    // Twice the pixels at a device pixel ratio of 2: 168 real pixels cover 84 logical ones, so the
    // badge stays sharp on dense screens and the painting below counts in logical units.
    QPixmap pm(84 * 2, 84 * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(authColor(context, AuthRole::primary), 0.12));
        p.drawEllipse(QRectF(0, 0, 84, 84));
        const QPixmap icon = authIcon(context, QStringLiteral("email"), authColor(context, AuthRole::primary))
                                 .pixmap(QSize(44, 44), 2.0);
        // The offset of 20 centres the icon: (84 - 44) / 2. The source rectangle counts in the
        // icon's real pixels, so it is taken from the icon itself.
        p.drawPixmap(QRectF(20, 20, 44, 44), icon, QRectF(icon.rect()));
    }
    badge->setPixmap(pm);
    l->addWidget(badge, 0, Qt::AlignHCenter);
    l->addWidget(fixedGap(18));
    l->addWidget(makeAuthTitle(QStringLiteral("Recuperar contraseña")));
    l->addWidget(fixedGap(8));
    l->addWidget(makeAuthSubtitle(
        QStringLiteral("Te enviamos un enlace. Revisa tu bandeja de entrada y también la carpeta de spam.")));
    return w;
}

} // namespace

ForgotPasswordPage::ForgotPasswordPage(ReturnToSignIn backToSignIn, QWidget *parent)
    : AuthPasswordPage(QStringLiteral("ForgotPasswordPage"), std::move(backToSignIn), parent)
{
    headerColumn()->addWidget(header(this));
    QVBoxLayout *cl = cardColumn();
    m_email = new AuthTextField(QStringLiteral("Correo electrónico"), QStringLiteral("email"),
                                QStringLiteral("nombre@empresa.pe"));
    cl->addWidget(m_email);
    cl->addWidget(fixedGap(22));
    m_send = new AuthPrimaryButton(QStringLiteral("Enviar enlace"));
    cl->addWidget(m_send);
    cl->addWidget(fixedGap(10));
    m_haveCode = makeAuthTextButton(QStringLiteral("Ya tengo el código del correo"));
    cl->addWidget(m_haveCode, 0, Qt::AlignHCenter);
    // Has to follow the filling of both columns, because it appends the error box and the card
    // after what they hold.
    finishPage(false);

    auto send = [this] {
        if (!m_sending)
            startDetached(onSendPressed(), QStringLiteral("[ForgotPassword]"));
    };
    connect(m_send, &QPushButton::clicked, this, send);
    connect(m_email->edit(), &QLineEdit::returnPressed, this, send);
    connect(m_haveCode, &QPushButton::clicked, this, [this] {
        // This page stays on the stack beneath the new one, so going back from there returns here.
        if (PageHost *host = AppNavigator::host())
            host->push(new ResetPasswordPage(returnToSignIn()));
    });
    // Goes back one page only; the return action is left for the reset page to use.
    connect(backButton(), &QPushButton::clicked, this, [] {
        if (PageHost *host = AppNavigator::host())
            host->pop();
    });
}

// Also disables the back button, so the user cannot leave by it while the request runs.
void ForgotPasswordPage::setSending(bool on)
{
    m_sending = on;
    m_email->setFieldEnabled(!on);
    m_send->setLoading(on);
    m_haveCode->setEnabled(!on);
    backButton()->setEnabled(!on);
}

QCoro::Task<void> ForgotPasswordPage::onSendPressed()
{
    const QString email = m_email->text().trimmed();
    if (email.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Ingresa tu correo primero."));
        co_return;
    }
    setSending(true);
    errorBox()->clearError();
    const AliveGuard alive(this);
    try {
        co_await AuthService(ApiConfig::baseUrl()).sendPasswordResetEmail(email, ApiConfig::resetBaseUrl());
        if (!alive)
            co_return;
        // The page is released before the pop, which may remove it; nothing below touches a
        // member.
        setSending(false);
        // The wording fits an unknown address too, so the message does not tell whether an account
        // exists.
        MirethFeedback::success(QStringLiteral("Si el correo existe, te enviamos un enlace para restablecer tu clave."));
        if (PageHost *host = AppNavigator::host())
            host->pop();
    } catch (...) {
        if (alive) {
            errorBox()->setError(mensajeErrorAmigable(std::current_exception()));
            setSending(false);
        }
    }
}
