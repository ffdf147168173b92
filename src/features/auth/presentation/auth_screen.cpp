/*
 * Shows the sign-in and registration forms as two tabs of one card and runs their requests as
 * detached coroutines. The tab bar leads: its change signal fills the registration page if needed,
 * switches the stack, fits the card and fades the page in. Each submit checks its input first,
 * then raises a busy flag, clears the shared error box and awaits the service. After an await the
 * screen may be gone, so widgets are touched only once the guard has been tested. A successful
 * sign-in is stored and announced through a signal; a successful registration leads back to the
 * sign-in form.
 */
#include "features/auth/presentation/auth_screen.h"

#include "config/api_config.h"
#include "core/async/async.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "features/auth/presentation/auth_kit.h"
#include "features/auth/presentation/auth_style.h"
#include "features/auth/presentation/forgot_password_page.h"
#include "services/auth/auth_service.h"
#include "services/session/session_service.h"
#include "services/storage/storage_service.h"
#include "theme/brand_assets.h"
#include "theme/korvan_style_hooks.h"
#include "widgets/sheet_layout_parts.h"

#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

const QString kTagline = QStringLiteral("Gestión de transporte de carga, de la guía a la factura");
const QString kEmailHint = QStringLiteral("nombre@empresa.pe");

} // namespace

AuthScreen::AuthScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AuthScreen"));
    // Built from the outside in: each part is placed before it gets its own
    // parts, so that no styled widget is moved to a new parent once it is
    // made (a widget with a style sheet of its own is polished again each
    // time it or a parent moves).
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthBg(content, false, 420, 24, this));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(fixedGap(20));
    // The box keeps the logo's place in the column, so refreshLogo can swap the label inside it
    // without touching the rest of the layout.
    m_logoBox = new QWidget;
    auto *logoLayout = new QHBoxLayout(m_logoBox);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_logoBox);
    refreshLogo();
    column->addWidget(fixedGap(14));
    auto *tagline = makeAuthSubtitle(kTagline);
    QFont tf = tagline->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::Medium);
    tagline->setFont(tf);
    column->addWidget(tagline);
    column->addWidget(fixedGap(20));

    auto *cardContent = new QWidget;
    auto *cardLayout = new QVBoxLayout(cardContent);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    column->addWidget(new AuthCard(cardContent, 22));
    m_tabs = new AuthTabBar;
    m_tabs->addTab(QStringLiteral("login"), QStringLiteral("Iniciar sesión"));
    m_tabs->addTab(QStringLiteral("person_add"), QStringLiteral("Crear cuenta"));
    cardLayout->addWidget(m_tabs);
    cardLayout->addWidget(fixedGap(18));
    m_pages = new QStackedWidget;
    cardLayout->addWidget(m_pages);
    // Each page goes into the stack empty: the stack shows (and so polishes)
    // its first page at once. The registration page is filled when it is
    // first wanted: the screen opens on the sign-in form.
    auto *loginPage = new QWidget(m_pages);
    m_pages->addWidget(loginPage);
    buildLoginTab(loginPage);
    m_registerPage = new QWidget(m_pages);
    m_pages->addWidget(m_registerPage);
    // One error box below the stack serves both tabs; it stays put when the page above it changes.
    m_error = new AuthErrorBox(cardContent);
    cardLayout->addSpacing(14);
    cardLayout->addWidget(m_error);

    auto *fade = new QGraphicsOpacityEffect(m_pages);
    // Starts opaque, so the first page shows without a fade; only a tab change runs the animation.
    fade->setOpacity(1.0);
    m_pages->setGraphicsEffect(fade);
    auto *fadeIn = new QPropertyAnimation(fade, "opacity", this);
    fadeIn->setDuration(180);
    fadeIn->setEasingCurve(QEasingCurve::InOutQuad);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    // The order matters: the registration page must have its fields before it shows, and
    // fitPagesToCurrent reads the stack's current index, so it has to follow setCurrentIndex.
    connect(m_tabs, &AuthTabBar::currentChanged, this, [this, fadeIn](int index) {
        if (m_pages->widget(index) == m_registerPage)
            ensureRegisterTab();
        m_pages->setCurrentIndex(index);
        fitPagesToCurrent();
        // A second tab change within the 180 ms starts the fade again from 0; start() alone would
        // leave a running animation as it is.
        fadeIn->stop();
        fadeIn->start();
    });
    fitPagesToCurrent();
}

void AuthScreen::buildLoginTab(QWidget *tab)
{
    auto *l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_loginEmail = new AuthTextField(QStringLiteral("Correo electrónico"), QStringLiteral("email"), kEmailHint, false, tab);
    m_loginEmail->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    l->addWidget(m_loginEmail);
    l->addWidget(fixedGap(14));
    m_loginPassword = new AuthTextField(QStringLiteral("Contraseña"), QStringLiteral("lock"), {}, true, tab);
    l->addWidget(m_loginPassword);
    l->addWidget(fixedGap(6));
    m_rememberMe = new QCheckBox(QStringLiteral("&Recordarme"), tab);
    // Only the state until the first show: loadRememberMe then puts the stored choice in its
    // place.
    m_rememberMe->setChecked(true);
    setKorvanStyleVariant(m_rememberMe, KorvanStyleVariant::switchToggle);
    l->addWidget(m_rememberMe);
    l->addWidget(fixedGap(8));
    m_loginButton = new AuthPrimaryButton(QStringLiteral("Ingresar"), tab);
    l->addWidget(m_loginButton);
    l->addWidget(fixedGap(10));
    m_forgotButton = makeAuthTextButton(QStringLiteral("¿Olvidaste tu contraseña?"), tab);
    l->addWidget(m_forgotButton, 0, Qt::AlignHCenter);
    l->addStretch();

    connect(m_loginEmail->edit(), &QLineEdit::returnPressed, this, [this] { m_loginPassword->edit()->setFocus(); });
    // The Enter key and the button share this check, so a second submit while a request is pending
    // does nothing.
    auto submit = [this] {
        if (!m_loggingIn)
            startDetached(onLoginPressed(), QStringLiteral("[AuthScreen] login:"));
    };
    connect(m_loginPassword->edit(), &QLineEdit::returnPressed, this, submit);
    connect(m_loginButton, &QPushButton::clicked, this, submit);
    connect(m_forgotButton, &QPushButton::clicked, this, [this] {
        PageHost *host = AppNavigator::host();
        if (!host)
            return;
        // The recovery pages end on the pages beneath them, then ask for a fresh sign-in screen.
        QPointer<AuthScreen> self(this);
        // The action can run after this screen has been destroyed, so it holds a QPointer instead
        // of `this`. The pops happen either way; the signal is sent only if the screen is still
        // there.
        host->push(new ForgotPasswordPage([self] {
            if (PageHost *h = AppNavigator::host())
                while (h->pop()) {
                }
            if (self)
                emit self->freshScreenRequested();
        }));
    });
}

// Fills the empty registration page once. m_regToken doubles as the "already built" mark, and the
// header's register accessors come through here first, so they do not hand out null pointers.
void AuthScreen::ensureRegisterTab()
{
    if (m_regToken)
        return;
    QWidget *tab = m_registerPage;
    auto *l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_regToken = new AuthTextField(QStringLiteral("Token de registro *"), QStringLiteral("key"),
                                   QStringLiteral("Pega aquí el token que te envió el admin"), false, tab);
    m_regEmail = new AuthTextField(QStringLiteral("Correo electrónico"), QStringLiteral("email"), kEmailHint, false, tab);
    m_regName = new AuthTextField(QStringLiteral("Nombre completo"), QStringLiteral("person"), {}, false, tab);
    m_regPassword = new AuthTextField(QStringLiteral("Contraseña"), QStringLiteral("lock"), {}, true, tab);
    m_regConfirm = new AuthTextField(QStringLiteral("Repite contraseña"), QStringLiteral("lock"), {}, true, tab);
    // The order of this list sets both the layout and the path of the Enter key: each field passes
    // the focus to the next, and the last one is connected to the submit below.
    const QList<AuthTextField *> fields{m_regToken, m_regEmail, m_regName, m_regPassword, m_regConfirm};
    for (qsizetype i = 0; i < fields.size(); ++i) {
        l->addWidget(fields[i]);
        // The first four fields are followed by 14 px, the fifth by 18 px, which sets the button
        // apart.
        l->addWidget(fixedGap(i + 1 == fields.size() ? 18 : 14));
        if (i + 1 < fields.size()) {
            AuthTextField *next = fields[i + 1];
            connect(fields[i]->edit(), &QLineEdit::returnPressed, this, [next] { next->edit()->setFocus(); });
        }
    }
    // Each word of the name starts with a capital as it is typed.
    connect(m_regName->edit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        // Only a character at the start or right after a space is changed, so "ana de la cruz"
        // becomes "Ana De La Cruz" and capitals inside a word stay as typed.
        QString out = text;
        for (qsizetype i = 0; i < out.size(); ++i)
            if (i == 0 || out.at(i - 1).isSpace())
                out[i] = out.at(i).toUpper();
        // setText moves the cursor to the end, so its position is put back for edits in the middle
        // of the name. The text keeps its length, which keeps that position valid. setText does
        // not emit textEdited, so this handler does not call itself.
        if (out != text) {
            const int cursor = m_regName->edit()->cursorPosition();
            m_regName->edit()->setText(out);
            m_regName->edit()->setCursorPosition(cursor);
        }
    });
    m_registerButton = new AuthPrimaryButton(QStringLiteral("Crear cuenta"), tab);
    l->addWidget(m_registerButton);
    l->addStretch();
    auto submit = [this] {
        if (!m_registering)
            startDetached(onRegisterPressed(), QStringLiteral("[AuthScreen] register:"));
    };
    connect(m_regConfirm->edit(), &QLineEdit::returnPressed, this, submit);
    connect(m_registerButton, &QPushButton::clicked, this, submit);
}

// A vertical policy of Ignored makes the stack leave that page's height out of its size hint. Must
// run again after each page change, since the policies depend on the current index.
void AuthScreen::fitPagesToCurrent()
{
    // A stacked widget is as tall as its tallest page; the card follows the tab in view.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                          i == m_pages->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // Not while the screen is being built: that would polish it before it is placed.
    if (m_pages->isVisible())
        m_pages->adjustSize();
}

// Replaces the logo with a new one when the wanted width changes. Runs from the constructor and
// from every resize, so it has to be cheap when nothing changes.
void AuthScreen::refreshLogo()
{
    // Only the logo follows the window: 55 % of its width, 160 to 280 px.
    const int windowWidth = window() ? window()->width() : width();
    // A 400 px window gives 220; a 200 px window gives 110, raised to 160; a 1000 px window gives
    // 550, cut to 280.
    const int w = std::clamp(int(std::lround(0.55 * windowWidth)), 160, 280);
    // Resizing among windows of 509 px and wider stays at 280 and stops here. m_logoWidth starts
    // at 0, below the smallest result, so the first call always builds a logo.
    if (w == m_logoWidth)
        return;
    m_logoWidth = w;
    auto *layout = m_logoBox->layout();
    // takeAt hands over the item but not the widget it holds, so both are deleted, the widget
    // first because it is reached through the item.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QLabel *logo = BrandAssets::appLogoWidget(this, 0.6 * w, double(w));
    logo->setObjectName(QStringLiteral("AuthLogo"));
    static_cast<QHBoxLayout *>(layout)->addWidget(logo, 0, Qt::AlignHCenter);
}

void AuthScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshLogo();
}

int AuthScreen::tabIndex() const
{
    return m_tabs->currentIndex();
}

// Tells only the tab bar; the stack follows through the currentChanged handler set up in the
// constructor, which keeps the two in step.
void AuthScreen::setTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

void AuthScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The stored values are loaded for the first show only; loading them again when the screen
    // reappears would overwrite what the user has typed.
    if (m_shown)
        return;
    m_shown = true;
    // The zero timer lets the show event finish before the load starts. With `this` as context,
    // the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { startDetached(loadRememberMe(), QStringLiteral("[AuthScreen]")); });
}

// Awaits nothing: the co_return is what makes this a coroutine that startDetached can take. A
// stored e-mail that is missing or blank leaves the field as it is.
QCoro::Task<void> AuthScreen::loadRememberMe()
{
    const StorageService::RememberMe stored = StorageService::getRememberMe();
    m_rememberMe->setChecked(stored.rememberMe);
    if (stored.email && !stored.email->trimmed().isEmpty())
        m_loginEmail->setText(stored.email->trimmed());
    co_return;
}

// Sets the flag the submit check reads together with the state of the controls, so the two cannot
// drift apart.
void AuthScreen::setLoggingIn(bool on)
{
    m_loggingIn = on;
    m_loginEmail->setFieldEnabled(!on);
    m_loginPassword->setFieldEnabled(!on);
    m_loginPassword->setEyeEnabled(!on);
    m_rememberMe->setEnabled(!on);
    m_loginButton->setLoading(on);
    m_forgotButton->setEnabled(!on);
}

// Uses the registration widgets, so ensureRegisterTab must have run; the submit that leads here is
// connected there.
void AuthScreen::setRegistering(bool on)
{
    m_registering = on;
    m_regPassword->setEyeEnabled(!on);
    m_regConfirm->setEyeEnabled(!on);
    m_registerButton->setLoading(on);
}

// Copies the input into locals before the first await, so the rest does not depend on the widgets.
// The e-mail is trimmed; the password is taken exactly as typed.
QCoro::Task<void> AuthScreen::onLoginPressed()
{
    const QString email = m_loginEmail->text().trimmed();
    const QString password = m_loginPassword->text();
    // Returns before setLoggingIn(true), so there is no busy state to undo.
    if (email.isEmpty() || password.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Completa correo y contraseña."));
        co_return;
    }
    const bool remember = m_rememberMe->isChecked();
    setLoggingIn(true);
    m_error->clearError();
    const AliveGuard alive(this);
    try {
        // Named first: gcc 12 destroys a braced temporary inside co_await twice.
        const AuthLoginRequest request{email, password, remember};
        const AuthService auth(ApiConfig::baseUrl());
        const AuthLoginResponse response = co_await auth.login(request);
        // The login is stored before the guard is tested and uses only locals and static calls, so
        // a sign-in that has succeeded is still recorded if the screen went away meanwhile.
        StorageService::saveRememberMe(email, remember);
        // The number is stored as text, 7 as "7"; a response without one passes nullopt, not an
        // empty string.
        StorageService::setOrganizationId(response.idOrganizacion ? std::optional<QString>(QString::number(*response.idOrganizacion))
                                                                  : std::nullopt);
        co_await SessionService::onLoginSuccess(remember, response);
        if (!alive)
            co_return;
        // A missing name and one made of spaces both end up empty here, and the e-mail is shown
        // instead.
        const QString nombre = response.nombre.value_or(QString()).trimmed();
        const QString displayName = nombre.isEmpty() ? response.email : nombre;
        // This screen is leaving: the flag stays set.
        emit signedIn(displayName);
        // Reads only the local displayName, so it does not matter whether a receiver of signedIn
        // has already removed the screen.
        MirethFeedback::success(QStringLiteral("¡Bienvenido ") + displayName + QStringLiteral("!"));
    } catch (...) {
        // Reached when the login call fails and also when a later step throws; either way the form
        // is released for another try.
        if (alive) {
            m_error->setError(mensajeErrorAmigable(std::current_exception()));
            setLoggingIn(false);
        }
    }
}

QCoro::Task<void> AuthScreen::onRegisterPressed()
{
    const QString token = m_regToken->text().trimmed();
    const QString email = m_regEmail->text().trimmed();
    const QString name = m_regName->text().trimmed();
    const QString password = m_regPassword->text();
    const QString confirm = m_regConfirm->text();
    // Takes the three required texts along with both passwords and returns the message to show; an
    // empty optional means the request can go out.
    if (const auto problem = newPasswordProblem({token, email, name}, password, confirm)) {
        MirethFeedback::error(*problem);
        co_return;
    }
    setRegistering(true);
    m_error->clearError();
    const AliveGuard alive(this);
    try {
        // The temporary AuthService lives until the whole co_await expression has finished, so it
        // outlasts the suspension.
        co_await AuthService(ApiConfig::baseUrl()).registerWithToken(email, name, password, token);
        if (alive) {
            MirethFeedback::success(QStringLiteral("Cuenta creada. Ahora inicia sesión."));
            // Registering does not sign in: the new credentials are put into the other form and
            // tab 0, the one added first, is shown, so the user only has to press its button.
            m_loginEmail->setText(email);
            m_loginPassword->setText(password);
            setTab(0);
        }
    } catch (...) {
        if (alive)
            m_error->setError(mensajeErrorAmigable(std::current_exception()));
    }
    // Runs after success and failure alike, unlike the sign-in, which keeps its flag set on
    // success.
    if (alive)
        setRegistering(false);
}
