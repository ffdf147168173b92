/*
 * Drives sign-in, session restore, registration and password recovery through the real widgets,
 * with a fake service answering the requests. A test first gives m_fake its replies, then calls
 * startApp(), picks up pages with waitFor() and acts on them by mouse, keys or setText(). It
 * judges the result by toasts, by the requests the fake recorded, by what StorageService holds and
 * by which page AppNavigator's host has on top. The application's style sheet is shared state as
 * well: it begins as the small start sheet and is the whole one once a session opens. init() and
 * cleanup() set up and take down the session around each test.
 */
#include "ui_test_main.h"
#include "app_session_fixture.h"
#include "app/app_frame.h"
#include "app/app_update_host.h"
#include "app/app_session_root.h"
#include "app/korvan_theme_applier.h"
#include "app/post_login_shell.h"
#include "app/session_activity_scope.h"
#include "services/preferences/theme_mode_notifier.h"
#include "config/api_config.h"
#include "core/time/clock.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "fake_secure_store.h"
#include "fake_service.h"
#include "features/auth/presentation/auth_kit.h"
#include "features/auth/presentation/auth_screen.h"
#include "features/auth/presentation/forgot_password_page.h"
#include "features/auth/presentation/reset_password_page.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "app/shell/modules_providers_scope.h"
#include "app/shell/shell_switcher.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"
#include "routes/auth_routes.h"
#include "services/session/permissions_notifier.h"
#include "services/storage/storage_service.h"
#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"
#include "theme/korvan_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTest>

namespace tst_auth_flow {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {
// The nombre of two blanks is deliberate: after this reply the shell has to greet by e-mail. The
// access token "acc" comes back in the authorization header of the logout request.
const QByteArray kLoginOk =
    "{\"token_acceso\":\"acc\",\"token_refresco\":\"ref\",\"fecha_expiracion\":\"2026-01-16T12:00:00Z\","
    "\"id_usuario\":7,\"email\":\"ana@x.pe\",\"nombre\":\"  \",\"id_organizacion\":\"12\"}";
const QByteArray kMe = "{\"nombre\":\"Ana Quispe\",\"email\":\"ana@x.pe\",\"modulos_permitidos\":[\"fina_pagos\"],"
                       "\"timezone\":\"America/Lima\",\"locale\":\"es-PE\",\"moneda_preferida\":\"usd\"}";
// A module controller stand-in that counts its lives and first loads.
struct ProbeController
{
    // Shared by all instances, so it has to be back at 0 after a logout for the next login to
    // count exactly 1.
    static inline int alive = 0;
    ProbeController() { ++alive; }
    ~ProbeController() { --alive; }
    // Counted for each instance, so a controller made for a new login starts again from 0.
    int loads = 0;
};

// How many times each widget is polished: its first polish, and each style
// change that polishes it again.
class PolishCounter : public QObject
{
public:
    // The keys are bare addresses used only for lookup and never dereferenced, so entries of
    // widgets destroyed during the count simply stay.
    QHash<const QObject *, int> counts;

protected:
    // Installed on the application, this sees the events of every object in the main thread, so
    // the widget test has to come before the cast. A style change that arrives before the first
    // polish is left out, since the Polish event still to come will count that widget. Returning
    // false lets each event go on to its receiver.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched->isWidgetType()
            && (event->type() == QEvent::Polish
                || (event->type() == QEvent::StyleChange
                    && static_cast<QWidget *>(watched)->testAttribute(Qt::WA_WState_Polished))))
            ++counts[watched];
        return false;
    }
};
} // namespace

// QObject has to stay the first base, as moc requires. The fixture supplies the members used here
// but not declared, such as m_fake, m_frame and m_clock.
class TstAuthFlow : public QObject, protected AppSessionFixture
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void signInThenLogoutReturnsToSignIn();
    void moduleObjectsLiveForOneLogin();
    void failedSignInKeepsInputAndSendsOnce();
    void emptySignInIsRefusedWithToast();
    void restoreRefreshesOnceThenIdleEndsLogin();
    void signInScreenIsPolishedOnce();
    void pagesBeforeSessionLookTheSameOnStartSheet_data();
    void pagesBeforeSessionLookTheSameOnStartSheet();
    void scopedSubtreeBringsWholeSheet();
    void registration_data();
    void registration();
    void registrationSuccessFillsSignIn();
    void recoveryPages();
    void snapshots();

private:
    void startApp();
    // Looks below m_frame for up to 10 seconds, running the event loop, until the first T found is
    // also visible. Null comes back only if no T existed at the last look, so callers check the
    // pointer before use. T needs its own Q_OBJECT, or the search and the warning would go by its
    // base class.
    template<typename T>
    T *waitFor()
    {
        T *found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = m_frame->findChild<T *>()) != nullptr && found->isVisible(); }, 10000);
        if (!found)
            qWarning("waited in vain for %s", T::staticMetaObject.className());
        return found;
    }
    // Gives an empty string while no toast is up, so the retrying compares can call it before the
    // toast appears.
    QString lastToast() const
    {
        MirethFloatingToast *t = MirethFeedback::currentToast();
        return t ? t->message() : QString();
    }

};

void TstAuthFlow::init()
{
    setUpAppSession();
}

void TstAuthFlow::cleanup()
{
    tearDownAppSession();
}

// Replies and stored values have to be in place before this call, because a stored login sends
// requests as soon as the app starts, without any click. The QVERIFY returns from this helper
// only; the calling test goes on and meets the failure in its own checks.
void TstAuthFlow::startApp()
{
    m_frame = std::make_unique<AppFrame>(appNotifiers(), createAppSessionRoot());
    m_frame->resize(1100, 820);
    m_frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
}

// Follows one login from an empty store to logout, checking at each stage the page, the style
// sheet, the requests and the stored values.
void TstAuthFlow::signInThenLogoutReturnsToSignIn()
{
    m_fake->on("POST", kAuthLogin, FakeResponse::json(200, kLoginOk));
    m_fake->on("GET", kAuthMe, FakeResponse::json(200, kMe));
    m_fake->on("POST", kAuthLogout, FakeResponse::json(200, "{}"));
    startApp();
    AuthScreen *auth = waitFor<AuthScreen>();
    QVERIFY(auth);
    QVERIFY(m_fake->requests().isEmpty()); // no stored login: nothing was asked
    // Becomes null when the screen is destroyed, which is how the check further down tells a
    // replaced page from a hidden one.
    QPointer<AuthScreen> firstAuth(auth);

    // The sign-in has the start sheet; the session the whole one, kept after logout.
    KorvanThemeApplier *applier = KorvanThemeApplier::of(m_frame.get());
    QVERIFY(applier);
    // Asked of the applier rather than assumed, so the compares hold whichever of the two themes
    // is in force.
    const KorvanThemeData theme = applier->darkInForce() ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    QCOMPARE(qApp->styleSheet(), KorvanTheme::startStyleSheet(theme));
    // The whole sheet must be the longer one; if both were the same text, the later compare could
    // not show that the sheet had changed.
    QVERIFY(KorvanTheme::styleSheet(theme).size() > qApp->styleSheet().size());

    QTest::keyClicks(auth->loginEmail()->edit(), "  Ana@X.pe ");
    QTest::keyClicks(auth->loginPassword()->edit(), "clave secreta");
    QTest::mouseClick(auth->loginButton(), Qt::LeftButton);

    PostLoginShell *shell = waitFor<PostLoginShell>();
    QVERIFY(shell);
    QCOMPARE(shell->userLabel(), QStringLiteral("ana@x.pe")); // blank nombre: greeted by e-mail
    QCOMPARE(qApp->styleSheet(), KorvanTheme::styleSheet(theme));
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("¡Bienvenido ana@x.pe!"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(shell->ready(), 10000);
    QVERIFY(shell->permissionsNotifier()->canAccessModule("fina_pagos"));
    // The region settings of the profile were applied after the first load.
    QTRY_VERIFY_WITH_TIMEOUT(m_ajustes->current() && m_ajustes->current()->currencyCode() == "USD", 10000);
    QCOMPARE(StorageService::getOrganizationId().value_or(""), QStringLiteral("12"));
    QCOMPARE(m_fake->requestsTo("POST", kAuthLogin).at(0).body,
             QByteArray("{\"email\":\"ana@x.pe\",\"password\":\"clave secreta\",\"recordar_sesion\":false}"));
    QTRY_VERIFY(!firstAuth); // the sign-in page was replaced, not hidden
    // One way in: the signed-in root sits in the session root, the only page.
    QCOMPARE(AppNavigator::host()->count(), 1);
    QCOMPARE(AppNavigator::host()->top()->objectName(), QStringLiteral("AppSessionRoot"));
    QVERIFY(AppNavigator::host()->top()->isAncestorOf(shell));

    auto *logout = m_frame->findChild<QPushButton *>(QStringLiteral("ShellLogoutButton"));
    QVERIFY(logout);
    QTest::mouseClick(logout, Qt::LeftButton);
    AuthScreen *again = waitFor<AuthScreen>();
    QVERIFY(again);
    QCOMPARE(AppNavigator::host()->count(), 1);
    QCOMPARE(m_fake->requestsTo("POST", kAuthLogout).size(), 1);
    // The logout request still carries the token of the login, although the store is empty by the
    // end of the test. Erasing the token before the request is built would break this.
    QCOMPARE(m_fake->requestsTo("POST", kAuthLogout).at(0).header("authorization"), QByteArray("Bearer acc"));
    QCOMPARE(qApp->styleSheet(), KorvanTheme::styleSheet(theme));
    QVERIFY(!runTask(StorageService::getTokens()).accessToken);
    QVERIFY(!StorageService::getOrganizationId());
}

void TstAuthFlow::moduleObjectsLiveForOneLogin()
{
    // The quotes in the pattern limit the change to the token value. Both logins are of the same
    // user, so the token is what sets the second apart from the first.
    const QByteArray secondLogin = QByteArray(kLoginOk).replace("\"acc\"", "\"acc-2\"");
    m_fake->on("POST", kAuthLogin, QList<FakeResponse>{FakeResponse::json(200, kLoginOk), FakeResponse::json(200, secondLogin)});
    m_fake->on("GET", kAuthMe, FakeResponse::json(200, kMe));
    m_fake->on("POST", kAuthLogout, FakeResponse::json(200, "{}"));
    startApp();

    QString firstKey;
    // The second round starts from the sign-in screen that the first round's logout left, within
    // the same frame, so anything that outlived the first login would show here.
    for (int login = 0; login < 2; ++login) {
        AuthScreen *auth = waitFor<AuthScreen>();
        QVERIFY(auth);
        auth->loginEmail()->setText("ana@x.pe");
        auth->loginPassword()->setText("clave");
        QTest::mouseClick(auth->loginButton(), Qt::LeftButton);
        PostLoginShell *shell = waitFor<PostLoginShell>();
        QVERIFY(shell);
        QTRY_VERIFY_WITH_TIMEOUT(shell->providersScope() && shell->providersScope()->child(), 10000);
        // The update host wraps the shell switcher.
        auto *updateHost = qobject_cast<AppUpdateHost *>(shell->providersScope()->child());
        QVERIFY(updateHost && qobject_cast<ShellSwitcher *>(updateHost->child()));
        ModulesProviders &providers = shell->providersScope()->providers();
        QVERIFY(providers.hasAccessToken());
        if (login == 0)
            firstKey = providers.scopeKey();
        else
            QVERIFY(providers.scopeKey() != firstKey); // a new login, a new scope

        // This registers how to build the controller and how to load it first, but builds nothing:
        // existing() stays null until get() makes the one instance, which later calls return
        // again.
        providers.provide<ProbeController>([](ModulesProviders &) { return std::make_unique<ProbeController>(); },
                                           [](ProbeController &c) { ++c.loads; });
        QVERIFY(!providers.existing<ProbeController>());
        ProbeController *controller = &providers.get<ProbeController>();
        QCOMPARE(&providers.get<ProbeController>(), controller);
        QCOMPARE(ProbeController::alive, 1);
        QTRY_COMPARE(controller->loads, 1); // the first load starts once, after creation
        // Another 20 ms of events gives a second load the chance to run before the count is
        // compared again.
        processEventsFor(20);
        QCOMPARE(controller->loads, 1);

        // The scope is watched through a QPointer because logout destroys it. The plain controller
        // pointer must not be used past that point, so only the static count is read afterwards.
        QPointer<ModulesProvidersScope> scope(shell->providersScope());
        QTest::mouseClick(m_frame->findChild<QPushButton *>(QStringLiteral("ShellLogoutButton")), Qt::LeftButton);
        QVERIFY(waitFor<AuthScreen>());
        QTRY_VERIFY(!scope);
        QCOMPARE(ProbeController::alive, 0); // dropped with the login
    }
}

void TstAuthFlow::failedSignInKeepsInputAndSendsOnce()
{
    // The reply is held back for 150 ms so that the second click and the Return key arrive while
    // the first request is still under way.
    m_fake->on("POST", kAuthLogin,
               FakeResponse::json(401, "{\"detail\":\"Correo o contraseña incorrectos\"}").after(150));
    startApp();
    AuthScreen *auth = waitFor<AuthScreen>();
    QVERIFY(auth);
    auth->loginEmail()->setText("ana@x.pe");
    auth->loginPassword()->setText("mala");
    QTest::mouseClick(auth->loginButton(), Qt::LeftButton);
    QTest::mouseClick(auth->loginButton(), Qt::LeftButton);
    QTest::keyClick(auth->loginPassword()->edit(), Qt::Key_Return);
    QVERIFY(auth->loggingIn());
    QVERIFY(!auth->loginEmail()->edit()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!auth->loggingIn(), 10000);
    // Two clicks and one Return make three attempts, yet one request may go out.
    QCOMPARE(m_fake->requestsTo("POST", kAuthLogin).size(), 1);
    // The text shown is the detail field of the 401 reply, unchanged.
    QCOMPARE(auth->errorBox()->text(), QStringLiteral("Correo o contraseña incorrectos"));
    QVERIFY(auth->errorBox()->isVisible());
    QCOMPARE(auth->loginPassword()->text(), QStringLiteral("mala"));
    QVERIFY(auth->loginButton()->isEnabled());
    // The error stays on the other tab until the next attempt.
    auth->tabBar()->setCurrentIndex(1);
    QVERIFY(auth->errorBox()->isVisible());
}

void TstAuthFlow::emptySignInIsRefusedWithToast()
{
    startApp();
    AuthScreen *auth = waitFor<AuthScreen>();
    QVERIFY(auth);
    // Blanks rather than empty strings, to show that a field holding nothing else counts as not
    // filled in.
    auth->loginEmail()->setText("   ");
    auth->loginPassword()->setText("   ");
    QTest::mouseClick(auth->loginButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Completa correo y contraseña."), 10000);
    QVERIFY(m_fake->requests().isEmpty());
    QVERIFY(MirethFeedback::currentToast()->closeButton()); // errors can be closed
}

void TstAuthFlow::restoreRefreshesOnceThenIdleEndsLogin()
{
    // The order matters: the tokens and session data are saved, then flushed to the secure store,
    // and only then is the memory cleared. Without the flush first, the login might not be there
    // to restore.
    runTask(StorageService::saveTokens("viejo", QStringLiteral("ref"), true));
    StorageService::saveSessionMeta("2026-01-15T20:00:00Z", true);
    runTask(StorageService::flushSecureStore());
    StorageService::resetMemoryForTests(); // a restart: the vault holds the login
    // The replies are given in order. The first profile request, sent with the old token "viejo",
    // gets 401; that leads to one refresh, and the profile is asked for again with "nuevo".
    m_fake->on("GET", kAuthMe, QList<FakeResponse>{FakeResponse::json(401, "{}"), FakeResponse::json(200, kMe)});
    m_fake->on("POST", kAuthRefresh,
               FakeResponse::json(200, "{\"token_acceso\":\"nuevo\",\"fecha_expiracion\":\"2026-01-15T23:00:00Z\"}"));

    startApp();
    PostLoginShell *shell = waitFor<PostLoginShell>();
    QVERIFY(shell);
    QCOMPARE(shell->userLabel(), QStringLiteral("Ana Quispe"));
    QCOMPARE(m_fake->requestsTo("POST", kAuthRefresh).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(shell->ready(), 10000);
    QCOMPARE(m_fake->requestsTo("GET", kAuthMe).last().header("authorization"), QByteArray("Bearer nuevo"));

    // Four hours and a second without activity end the login.
    m_clock.advanceSecs(4 * 3600 + 1);
    // The check is called directly after the clock is moved, so the test does not depend on when
    // the app would next run it by itself.
    runTask(shell->activityScope()->checkIdleExpiry());
    QVERIFY(waitFor<AuthScreen>());
    QVERIFY(!runTask(StorageService::getTokens()).accessToken);
    QVERIFY(m_fake->requestsTo("POST", kAuthLogout).isEmpty()); // expiry tells the service nothing
}

void TstAuthFlow::signInScreenIsPolishedOnce()
{
    startApp();
    QPointer<AuthScreen> first(waitFor<AuthScreen>());
    QVERIFY(first);
    PolishCounter counter;
    // Installed only now, when the first screen is already up, so its polishing is not counted and
    // the numbers belong to the fresh screen.
    qApp->installEventFilter(&counter);
    // A fresh screen, made by the root as after the recovery pages.
    emit first->freshScreenRequested();
    QTRY_VERIFY(!first);
    AuthScreen *auth = waitFor<AuthScreen>();
    QVERIFY(auth);
    // The window check and 50 ms of events let late style changes arrive while the filter is still
    // counting.
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
    test_support::processEventsFor(50);
    qApp->removeEventFilter(&counter);

    QList<QWidget *> widgets = auth->findChildren<QWidget *>();
    // findChildren() leaves out the widget it is called on, so the screen is added by hand.
    widgets << auth;
    int polished = 0;
    for (const QWidget *w : widgets) {
        const int times = counter.counts.value(w);
        // Adds 1 for a widget polished at all, however often; a widget the filter never saw reads
        // as 0. The total is checked after the loop, because an empty count would pass every check
        // inside it.
        polished += times > 0;
        // Qt's own side buttons of a line edit are polished again by their
        // edit's style sheet, whatever the screen does.
        if (qstrcmp(w->metaObject()->className(), "QLineEditIconButton") == 0)
            continue;
        QVERIFY2(times <= 1, qPrintable(QStringLiteral("%1 \"%2\" polished %3 times")
                                            .arg(QLatin1String(w->metaObject()->className()), w->objectName())
                                            .arg(times)));
    }
    QVERIFY(polished > 20); // the screen was shown, and counted

    // The registration page is made when it is first wanted.
    QCOMPARE(auth->findChildren<AuthTextField *>().size(), 2);
    auth->tabBar()->setCurrentIndex(1);
    QCOMPARE(auth->findChildren<AuthTextField *>().size(), 7);
    QTRY_VERIFY(auth->registerToken()->isVisible());
}

// Every page shown before a session, grabbed on the start sheet and on the
// whole one, pixel for pixel.
void TstAuthFlow::pagesBeforeSessionLookTheSameOnStartSheet_data()
{
    // Two themes by two widths give four rows, named like "dark 390". The narrow width stands for
    // a phone window, where labels are the first to be cut.
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    for (const bool dark : {false, true}) {
        for (const int width : {390, 1280})
            QTest::addRow("%s %d", dark ? "dark" : "light", width) << dark << width;
    }
}

void TstAuthFlow::pagesBeforeSessionLookTheSameOnStartSheet()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0); // the caret stays put between grabs
    // Runs on every way out, including the early return of a failed check, so the changed flash
    // time does not leak into later tests.
    const auto restoreFlash = qScopeGuard([flashTime] { QApplication::setCursorFlashTime(flashTime); });
    startApp();
    runTask(m_theme->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
    m_frame->resize(width, 820);
    AuthScreen *auth = waitFor<AuthScreen>();
    QVERIFY(auth);
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    QCOMPARE(qApp->styleSheet(), KorvanTheme::startStyleSheet(theme));

    // Sets the sheet straight on the application, past the theme applier. Layout requests posted
    // by the change are delivered before the grab, or the picture could show the geometry of the
    // previous sheet.
    const auto grabOn = [&](const QString &sheet) {
        qApp->setStyleSheet(sheet);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        processEventsFor(20);
        return m_frame->grab().toImage();
    };
    // Grabs the start sheet first and the whole one second, so the whole sheet stays in force
    // until the next call. The saved snapshot therefore shows the page on the whole sheet.
    const auto sameOnBothSheets = [&](const char *page) {
        const QImage start = grabOn(KorvanTheme::startStyleSheet(theme));
        const QImage full = grabOn(KorvanTheme::styleSheet(theme));
        saveSnapshot(m_frame.get(), QStringLiteral("auth_start_sheet_%1_%2_%3")
                                        .arg(QLatin1String(page), dark ? "dark" : "light")
                                        .arg(width));
        // The null test is needed because two null images compare equal and would pass as the same
        // look.
        return !start.isNull() && start == full;
    };
    QVERIFY2(sameOnBothSheets("login"), "login");
    // Both labels whole, in a phone window too.
    AuthTabBar *tabs = auth->tabBar();
    QCOMPARE(tabs->count(), 2);
    for (int i = 0; i < tabs->count(); ++i)
        QCOMPARE(tabs->shownTabText(i), tabs->tabText(i));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(auth->tabIndex(), 1);
    QTest::qWait(300); // past the tab cross-fade
    QVERIFY2(sameOnBothSheets("register"), "register");
    PageHost *host = AppNavigator::host();
    // The recovery pages are pushed directly, without going through the links, since only their
    // look matters here.
    host->push(new ForgotPasswordPage);
    QVERIFY2(sameOnBothSheets("forgot"), "forgot");
    host->push(new ResetPasswordPage);
    QVERIFY2(sameOnBothSheets("reset"), "reset");
}

// A widget that asks for the compact scope must bring in the whole sheet even with nobody signed
// in. No events are run between setScope() and the checks, so the switch has to happen within the
// call.
void TstAuthFlow::scopedSubtreeBringsWholeSheet()
{
    startApp();
    KorvanThemeApplier *applier = KorvanThemeApplier::of(m_frame.get());
    QVERIFY(applier && !applier->fullStyleSheetInForce());
    // Declared after the frame was made and local to the test, so it is destroyed first and takes
    // itself out of its parent.
    QWidget compact(m_frame.get());
    KorvanTheme::setScope(&compact, KorvanThemeScope::compactSheet);
    QVERIFY(applier->fullStyleSheetInForce());
    QCOMPARE(qApp->styleSheet(), KorvanTheme::styleSheet(applier->darkInForce() ? KorvanTheme::korvanThemeDark()
                                                                                 : KorvanTheme::korvanThemeLight()));
}

// Each row breaks one rule and keeps the others, so its toast can come from one check only.
// "1234567" is confirmed correctly and fails on length alone. "12345678" against "12345678 " is
// long enough on both sides and fails because the trailing blank counts.
void TstAuthFlow::registration_data()
{
    QTest::addColumn<QStringList>("fields"); // token, e-mail, name, password, confirmation
    QTest::addColumn<QString>("toast");
    QTest::newRow("missing name") << QStringList{"tk", "a@x.pe", " ", "12345678", "12345678"}
                                  << "Completa todos los campos.";
    QTest::newRow("missing confirmation") << QStringList{"tk", "a@x.pe", "Ana", "12345678", ""}
                                          << "Completa todos los campos.";
    QTest::newRow("seven characters") << QStringList{"tk", "a@x.pe", "Ana", "1234567", "1234567"}
                                      << "La contraseña debe tener al menos 8 caracteres.";
    QTest::newRow("trailing blank differs") << QStringList{"tk", "a@x.pe", "Ana", "12345678", "12345678 "}
                                            << "Las contraseñas no coinciden.";
}

void TstAuthFlow::registration()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, toast);
    startApp();
    AuthScreen *auth = waitFor<AuthScreen>();
    QVERIFY(auth);
    auth->tabBar()->setCurrentIndex(1);
    // The order has to match the fields column of the data, since the loop pairs the two lists by
    // index.
    const QList<AuthTextField *> inputs{auth->registerToken(), auth->registerEmail(), auth->registerName(),
                                        auth->registerPassword(), auth->registerConfirm()};
    for (int i = 0; i < inputs.size(); ++i)
        inputs[i]->setText(fields[i]);
    QTest::mouseClick(auth->registerButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), toast, 10000);
    // Every row is refused before anything is sent to the service.
    QVERIFY(m_fake->requests().isEmpty());
}

void TstAuthFlow::registrationSuccessFillsSignIn()
{
    m_fake->on("POST", kAuthRegisterWithToken, FakeResponse::json(201, "{}"));
    startApp();
    AuthScreen *auth = waitFor<AuthScreen>();
    QVERIFY(auth);
    auth->tabBar()->setCurrentIndex(1);
    auth->registerToken()->setText(" tk ");
    auth->registerEmail()->setText(" Nuevo@X.pe ");
    // Typed key by key, unlike the other fields, to check that the name gets its capitals during
    // input: "ana maria" reads "Ana Maria" before the form is sent.
    QTest::keyClicks(auth->registerName()->edit(), "ana maria");
    QCOMPARE(auth->registerName()->text(), QStringLiteral("Ana Maria"));
    auth->registerPassword()->setText("12345678");
    auth->registerConfirm()->setText("12345678");
    QTest::keyClick(auth->registerConfirm()->edit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(auth->tabIndex(), 0, 10000);
    // The sign-in field gets the address trimmed but with its capitals, while the request body
    // below has it in lower case as well.
    QCOMPARE(auth->loginEmail()->text(), QStringLiteral("Nuevo@X.pe"));
    QCOMPARE(auth->loginPassword()->text(), QStringLiteral("12345678"));
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Cuenta creada. Ahora inicia sesión."), 10000);
    // Compared byte for byte, so the order of the keys matters too. The confirmation is not part
    // of the body.
    QCOMPARE(m_fake->requests().at(0).body,
             QByteArray("{\"token_registro\":\"tk\",\"email\":\"nuevo@x.pe\",\"password\":\"12345678\",\"nombre\":\"Ana Maria\"}"));
}

void TstAuthFlow::recoveryPages()
{
    m_fake->on("POST", kAuthPasswordResetRequest, FakeResponse::json(202, ""));
    m_fake->on("POST", kAuthPasswordReset, FakeResponse::json(200, "{}"));
    m_fake->on("POST", kAuthLogin, FakeResponse::json(200, kLoginOk));
    m_fake->on("GET", kAuthMe, FakeResponse::json(200, kMe));
    startApp();
    AuthScreen *auth = waitFor<AuthScreen>();
    QVERIFY(auth);
    QPointer<AuthScreen> firstAuth(auth);
    // The link is found by its visible text, so a change of wording makes this null and fails the
    // check below.
    auto *forgotLink = [&]() -> QPushButton * {
        for (QPushButton *b : auth->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("¿Olvidaste tu contraseña?"))
                return b;
        return nullptr;
    }();
    QVERIFY(forgotLink);
    QTest::mouseClick(forgotLink, Qt::LeftButton);
    ForgotPasswordPage *forgot = waitFor<ForgotPasswordPage>();
    QVERIFY(forgot);

    QTest::mouseClick(forgot->sendButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Ingresa tu correo primero."), 10000);
    QVERIFY(m_fake->requests().isEmpty());

    QTest::mouseClick(forgot->haveCodeButton(), Qt::LeftButton);
    ResetPasswordPage *reset = waitFor<ResetPasswordPage>();
    QVERIFY(reset);
    reset->token()->setText("tok");
    // Five digits between blanks: neither the seven characters nor the five digits make a valid
    // code, so the page stays open with the toast.
    reset->code()->setText(" 12345 ");
    reset->newPassword()->setText("nueva-clave");
    reset->confirmation()->setText("nueva-clave");
    QTest::mouseClick(reset->saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("El código debe tener 6 dígitos."), 10000);

    // Back returns to the forgot-password page.
    QTest::mouseClick(reset->backButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(AppNavigator::host()->top() == forgot, 10000);
    QTest::mouseClick(forgot->haveCodeButton(), Qt::LeftButton);
    reset = nullptr;
    // The second page is taken from the top of the host. waitFor() could find the page just left
    // for as long as that still exists.
    QTRY_VERIFY_WITH_TIMEOUT((reset = qobject_cast<ResetPasswordPage *>(AppNavigator::host()->top())), 10000);
    // The blanks around the token must be gone in the request body, which expects "tok".
    reset->token()->setText(" tok ");
    reset->code()->setText("654321");
    reset->newPassword()->setText("nueva-clave");
    reset->confirmation()->setText("nueva-clave");
    QTest::keyClick(reset->confirmation()->edit(), Qt::Key_Return);
    // A fresh sign-in screen as the only page, in the session root.
    QTRY_VERIFY_WITH_TIMEOUT(!firstAuth, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(AppNavigator::host()->count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Contraseña actualizada. Ya podés iniciar sesión."), 10000);
    QCOMPARE(m_fake->requestsTo("POST", kAuthPasswordReset).at(0).body,
             QByteArray("{\"token\":\"tok\",\"codigo\":\"654321\",\"nueva_password\":\"nueva-clave\"}"));

    // And it signs in like the first one.
    AuthScreen *fresh = waitFor<AuthScreen>();
    QVERIFY(fresh);
    // The fresh screen starts without a password; the one just set has to be typed again.
    QVERIFY(fresh->loginPassword()->text().isEmpty());
    fresh->loginEmail()->setText("ana@x.pe");
    fresh->loginPassword()->setText("nueva-clave");
    QTest::mouseClick(fresh->loginButton(), Qt::LeftButton);
    QVERIFY(waitFor<PostLoginShell>());
}

void TstAuthFlow::snapshots()
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("snapshots are taken only when KORVAN_SNAPSHOT_DIR is set");
    startApp();
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        const QString suffix = mode == ThemeMode::light ? "light" : "dark";
        runTask(m_theme->setThemeMode(mode));
        PageHost *host = AppNavigator::host();
        // Clears the recovery pages that the previous theme's round left on the host, so both
        // rounds start from a lone sign-in screen.
        host->pushAndRemoveAll(new AuthScreen);
        auto *auth = qobject_cast<AuthScreen *>(host->top());
        auth->errorBox()->setError("Correo o contraseña incorrectos");
        // Raised together with the error box before the first wait, so that the login picture
        // shows both kinds of error with long text.
        MirethFeedback::error("No hay conexión con el servidor o la consulta tardó demasiado. Verificá tu red e intentá de nuevo.");
        QTest::qWait(400);
        saveSnapshot(m_frame.get(), "auth_login_" + suffix);
        auth->tabBar()->setCurrentIndex(1);
        QTest::qWait(250); // past the tab cross-fade
        saveSnapshot(m_frame.get(), "auth_register_" + suffix);
        host->push(new ForgotPasswordPage);
        QTest::qWait(50);
        saveSnapshot(m_frame.get(), "auth_forgot_" + suffix);
        host->push(new ResetPasswordPage);
        QTest::qWait(50);
        saveSnapshot(m_frame.get(), "auth_reset_" + suffix);
    }
}

KORVAN_UI_TEST_MAIN(TstAuthFlow)

} // namespace tst_auth_flow

#include "tst_auth_flow.moc"
