/*
 * Covers the life of a login: when it expires locally, how it is restored, how a new sign-in is
 * stored and which name is displayed. SessionService keeps its data through StorageService, so the
 * tests look for the outcome there, in the fake vault and in the requests the fake service
 * recorded. Time comes from a manual clock that init() sets to noon UTC on 15 January 2026 and
 * that moves when a test advances it. Vault changes are queued, so a test flushes before it looks
 * into the vault.
 */
#include "core/time/clock.h"
#include "fake_secure_store.h"
#include "fake_service.h"
#include "routes/auth_routes.h"
#include "services/session/session_service.h"
#include "services/storage/preference_store.h"
#include "services/storage/storage_service.h"
#include "task_runner.h"
#include "temp_preferences.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_session_service {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {
// The blanks around nombre let a restored display name show whether it was trimmed.
const QByteArray kMe = "{\"nombre\":\"  Ana Q \",\"email\":\"ana@x.pe\",\"rol_app\":\"ADMIN\"}";
// This answer brings no new refresh token, so the stored one has to stay in use after a refresh.
const QByteArray kRefreshed = "{\"token_acceso\":\"nuevo\",\"fecha_expiracion\":\"2026-01-16T12:00:00Z\"}";
}

class TstSessionService : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void localExpiry_data();
    void localExpiry();
    void firstCheckWithoutActivityWritesNow();

    void restoreWithoutTokenSendsNothing();
    void restoreWithPassedExpiryClearsWithoutRequest();
    void restoreReadsProfile();
    void restoreRefreshesOnceOn401();
    void restoreEndsLoginWhenRefreshFails_data();
    void restoreEndsLoginWhenRefreshFails();
    void restoreKeepsLoginWhenServiceUnreachable();
    void lateRestoreLeavesNewerLoginAlone();
    void loginSuccessStoresTokensAndMeta();
    void displayName_data();
    void displayName();

private:
    void storeLogin(const QString &expiry, bool rememberMe, const QString &refresh = QStringLiteral("ref"));

    std::unique_ptr<TempPreferences> m_prefs;
    // StorageService is given this same object, so a test can read what was persisted without
    // going through the service.
    std::shared_ptr<FakeSecureStore> m_vault;
    // The application clock points at this member between init() and cleanup(), so it has to live
    // as long as the test object.
    ManualClock m_clock;
};

void TstSessionService::init()
{
    m_prefs = std::make_unique<TempPreferences>();
    m_vault = std::make_shared<FakeSecureStore>();
    StorageService::setSecureBackend(m_vault);
    // Tokens are also held in memory, apart from the vault. Without this reset a test could find
    // the login of the one before it.
    StorageService::resetMemoryForTests();
    m_clock.set(QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC));
    setAppClock(&m_clock);
}

void TstSessionService::cleanup()
{
    // Queued vault work is finished while the manual clock and the temporary preferences are still
    // in place.
    runTask(StorageService::flushSecureStore());
    setAppClock(nullptr);
    m_prefs.reset();
}

// Puts a login in place as of the clock's current time, because saveSessionMeta also stamps the
// last activity. The access token is "acc" in each case, and the closing flush means the vault is
// up to date when the test goes on.
void TstSessionService::storeLogin(const QString &expiry, bool rememberMe, const QString &refresh)
{
    runTask(StorageService::saveTokens(QStringLiteral("acc"), refresh, rememberMe));
    StorageService::saveSessionMeta(expiry, rememberMe);
    runTask(StorageService::flushSecureStore());
}

void TstSessionService::localExpiry_data()
{
    QTest::addColumn<bool>("rememberMe");
    QTest::addColumn<qint64>("idleSecs");
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<bool>("expired");
    // Eight hours after the noon start, so this expiry plays no part in the idle rows: even 14401
    // idle seconds only reach 16:00:01. The idle limits themselves are inclusive, 14400 s with
    // remember-me and 1800 s without, and one second more ends the login.
    const QString later = QStringLiteral("2026-01-15T20:00:00Z");
    QTest::newRow("remember-me 4 h + 1 s") << true << qint64(14401) << later << true;
    QTest::newRow("remember-me exactly 4 h") << true << qint64(14400) << later << false;
    QTest::newRow("without 30 min + 1 s") << false << qint64(1801) << later << true;
    QTest::newRow("without exactly 30 min") << false << qint64(1800) << later << false;
    // The clock goes back to 10:36:40, before the last activity. A negative gap must not count as
    // idle time.
    QTest::newRow("clock set back") << false << qint64(-5000) << later << false;
    QTest::newRow("token expiry passed while active") << true << qint64(0) << "2026-01-15T11:59:59Z" << true;
    // Read as UTC this is one second before the clock's noon. Read in a zone west of UTC it would
    // still lie ahead, and the login would count as valid.
    QTest::newRow("expiry without zone read as UTC") << true << qint64(0) << "2026-01-15T11:59:59" << true;
    QTest::newRow("unreadable expiry: idle limit only") << true << qint64(10) << "mañana" << false;
}

void TstSessionService::localExpiry()
{
    QFETCH(bool, rememberMe);
    QFETCH(qint64, idleSecs);
    QFETCH(QString, expiry);
    QFETCH(bool, expired);
    storeLogin(expiry, rememberMe);
    // storeLogin has just stamped the activity, so advancing afterwards makes the idle time
    // exactly idleSecs. In the reverse order it would be zero in each row.
    m_clock.advanceSecs(idleSecs);
    QCOMPARE(runTask(SessionService::isSessionExpiredLocally()), expired);
}

void TstSessionService::firstCheckWithoutActivityWritesNow()
{
    QVERIFY(runTask(SessionService::isSessionExpiredLocally())); // no token at all
    storeLogin(QStringLiteral("2026-01-15T20:00:00Z"), false);
    // storeLogin has written an activity, so it is taken out again to reach the case of a login
    // that has none.
    PreferenceStore::remove(QStringLiteral("session_last_activity_ms"));
    m_clock.advanceSecs(7200); // far past the idle limit, before the token expiry
    QVERIFY(!runTask(SessionService::isSessionExpiredLocally()));
    // The check itself stores the current time, so the next check measures idleness from this
    // moment.
    QCOMPARE(StorageService::getSessionLastActivity()->toMSecsSinceEpoch(), m_clock.nowMsSinceEpoch());
}

void TstSessionService::restoreWithoutTokenSendsNothing()
{
    FakeService fake;
    QVERIFY(!runTask(SessionService::restoreIfValid(fake.baseUrl())));
    QVERIFY(fake.requests().isEmpty());
}

// The expiry of 11:00 is an hour before the clock's noon, so the stored data alone settles that
// the login is over. The restore then clears tokens, session data and the selected organization
// without asking the service.
void TstSessionService::restoreWithPassedExpiryClearsWithoutRequest()
{
    FakeService fake;
    storeLogin(QStringLiteral("2026-01-15T11:00:00Z"), true);
    StorageService::setOrganizationId(QStringLiteral("12"));
    StorageService::saveRememberMe(QStringLiteral("ana@x.pe"), true);
    QVERIFY(!runTask(SessionService::restoreIfValid(fake.baseUrl())));
    QVERIFY(fake.requests().isEmpty());
    runTask(StorageService::flushSecureStore());
    QVERIFY(m_vault->data().isEmpty());
    QVERIFY(!StorageService::getOrganizationId());
    QVERIFY(!StorageService::getSessionExpiresAt());
    // The remember-me choice and e-mail outlive an expired login.
    QCOMPARE(StorageService::getRememberMe().email.value_or(""), QStringLiteral("ana@x.pe"));
}

void TstSessionService::restoreReadsProfile()
{
    FakeService fake;
    fake.on("GET", kAuthMe, FakeResponse::json(200, kMe));
    storeLogin(QStringLiteral("2026-01-15T20:00:00Z"), true);
    StorageService::setOrganizationId(QStringLiteral("12"));
    // Separates the restore from the login by a minute, so that the last comparison can tell a new
    // activity stamp from the one storeLogin wrote.
    m_clock.advanceSecs(60);
    const auto result = runTask(SessionService::restoreIfValid(fake.baseUrl()));
    QVERIFY(result);
    QCOMPARE(result->accessToken, QStringLiteral("acc"));
    QCOMPARE(result->displayName, QStringLiteral("Ana Q"));
    QCOMPARE(result->me->value("rol_app").toString(), QStringLiteral("ADMIN"));
    QCOMPARE(fake.requests().at(0).header("x-organization-id"), QByteArray("12"));
    QCOMPARE(StorageService::getSessionLastActivity()->toMSecsSinceEpoch(), m_clock.nowMsSinceEpoch());
}

// Follows the full recovery: the profile request gets 401, one refresh returns "nuevo", and the
// profile is asked for again with that token. The new token and expiry replace the stored ones,
// while "ref" stays because the answer names no other refresh token.
void TstSessionService::restoreRefreshesOnceOn401()
{
    FakeService fake;
    fake.on("GET", kAuthMe, QList<FakeResponse>{FakeResponse::json(401, "{}"), FakeResponse::json(200, kMe)});
    fake.on("POST", kAuthRefresh, FakeResponse::json(200, kRefreshed));
    storeLogin(QStringLiteral("2026-01-15T20:00:00Z"), true);

    const auto result = runTask(SessionService::restoreIfValid(fake.baseUrl()));
    QVERIFY(result);
    QCOMPARE(result->accessToken, QStringLiteral("nuevo"));
    QCOMPARE(fake.requestsTo("POST", kAuthRefresh).size(), 1);
    const auto profiles = fake.requestsTo("GET", kAuthMe);
    QCOMPARE(profiles.size(), 2);
    QCOMPARE(profiles.at(1).header("authorization"), QByteArray("Bearer nuevo"));

    const TokenPair tokens = runTask(StorageService::getTokens());
    QCOMPARE(tokens.accessToken.value_or(""), QStringLiteral("nuevo"));
    QCOMPARE(tokens.refreshToken.value_or(""), QStringLiteral("ref"));
    QCOMPARE(*StorageService::getSessionExpiresAt(), QDateTime(QDate(2026, 1, 16), QTime(12, 0), Qt::UTC));
    runTask(StorageService::flushSecureStore());
    QCOMPARE(m_vault->data().value("access_token"), QStringLiteral("nuevo")); // remember-me login stays persisted
}

void TstSessionService::restoreEndsLoginWhenRefreshFails_data()
{
    QTest::addColumn<QString>("refreshToken");
    QTest::addColumn<QList<FakeResponse>>("secondProfile");
    QTest::addColumn<int>("refreshStatus");
    QTest::addColumn<int>("refreshRequests");
    QTest::newRow("refresh refused 400") << "ref" << QList<FakeResponse>{} << 400 << 1;
    // With an empty refresh token there is nothing to send, so the 200 prepared for the refresh
    // goes unused and the expected count is 0.
    QTest::newRow("no refresh token") << "" << QList<FakeResponse>{} << 200 << 0;
    // The refresh works, but the repeated profile request gets 401 again. That must end the login
    // and not start a second refresh, so the count stays at 1.
    QTest::newRow("new token refused too") << "ref" << QList<FakeResponse>{FakeResponse::json(401, "{}")} << 200 << 1;
}

void TstSessionService::restoreEndsLoginWhenRefreshFails()
{
    QFETCH(QString, refreshToken);
    QFETCH(QList<FakeResponse>, secondProfile);
    QFETCH(int, refreshStatus);
    QFETCH(int, refreshRequests);
    FakeService fake;
    fake.on("GET", kAuthMe, QList<FakeResponse>{FakeResponse::json(401, "{}")} + secondProfile);
    fake.on("POST", kAuthRefresh, FakeResponse::json(refreshStatus, refreshStatus == 200 ? kRefreshed : "{}"));
    storeLogin(QStringLiteral("2026-01-15T20:00:00Z"), true, refreshToken);

    QVERIFY(!runTask(SessionService::restoreIfValid(fake.baseUrl())));
    QCOMPARE(fake.requestsTo("POST", kAuthRefresh).size(), refreshRequests);
    const TokenPair tokens = runTask(StorageService::getTokens());
    QVERIFY(!tokens.accessToken && !tokens.refreshToken);
    runTask(StorageService::flushSecureStore());
    QVERIFY(m_vault->data().isEmpty());
}

// A failed connection says nothing about the token, so the login is kept: the result carries the
// stored token, the fallback name and no profile. The activity stamp stays as it was, so a restore
// without an answer does not extend the idle limit.
void TstSessionService::restoreKeepsLoginWhenServiceUnreachable()
{
    storeLogin(QStringLiteral("2026-01-15T20:00:00Z"), false);
    const qint64 activityBefore = StorageService::getSessionLastActivity()->toMSecsSinceEpoch();
    // Makes an unwanted activity stamp visible, yet stays well inside the 30 minutes allowed
    // without remember-me.
    m_clock.advanceSecs(30);
    const auto result = runTask(SessionService::restoreIfValid(FakeService::refusedBaseUrl()));
    QVERIFY(result);
    QCOMPARE(result->accessToken, QStringLiteral("acc"));
    QCOMPARE(result->displayName, QStringLiteral("Usuario"));
    QVERIFY(!result->me);
    QCOMPARE(StorageService::getSessionLastActivity()->toMSecsSinceEpoch(), activityBefore);
    QCOMPARE(runTask(StorageService::getTokens()).accessToken.value_or(""), QStringLiteral("acc"));
}

// The held 401 concerns the token of the older login. When it arrives another login is stored, so
// the restore must give up without refreshing or clearing anything. A refresh would get 400 here,
// the answer that ends a login in the table above.
void TstSessionService::lateRestoreLeavesNewerLoginAlone()
{
    FakeService fake;
    fake.on("GET", kAuthMe, FakeResponse::json(401, "{}").heldBack());
    fake.on("POST", kAuthRefresh, FakeResponse::json(400, "{}"));
    storeLogin(QStringLiteral("2026-01-15T20:00:00Z"), true);
    auto restore = SessionService::restoreIfValid(fake.baseUrl());

    // Meanwhile the user signs in on the sign-in screen.
    AuthLoginResponse fresh;
    fresh.tokenAcceso = QStringLiteral("otro");
    fresh.tokenRefresco = QStringLiteral("otro-ref");
    fresh.fechaExpiracion = QStringLiteral("2026-01-15T22:00:00Z");
    runTask(SessionService::onLoginSuccess(true, fresh));

    // Only then does the old session's check get its answer.
    QTRY_COMPARE_WITH_TIMEOUT(fake.heldCount(), 1, 10000);
    // The wait above is needed because the request must have arrived and be held before there is
    // anything to release.
    fake.releaseHeld();
    QVERIFY(!runTask(std::move(restore)));
    QVERIFY(fake.requestsTo("POST", kAuthRefresh).isEmpty());
    QCOMPARE(runTask(StorageService::getTokens()).accessToken.value_or(""), QStringLiteral("otro"));
    // Had the old restore cleared the session data, the expiry saved by the new login would be
    // gone too.
    QVERIFY(StorageService::getSessionExpiresAt());
}

void TstSessionService::loginSuccessStoresTokensAndMeta()
{
    AuthLoginResponse r;
    // The blanks here and around the expiry below must be gone from what is stored.
    r.tokenAcceso = QStringLiteral(" acc ");
    r.tokenRefresco = QStringLiteral("ref");
    r.fechaExpiracion = QStringLiteral(" 2026-01-15T20:00:00+00:00 ");
    runTask(SessionService::onLoginSuccess(true, r));
    QVERIFY(StorageService::getSessionRememberMe());
    QCOMPARE(*StorageService::getSessionExpiresAt(), QDateTime(QDate(2026, 1, 15), QTime(20, 0), Qt::UTC));
    QCOMPARE(StorageService::getSessionLastActivity()->toMSecsSinceEpoch(), m_clock.nowMsSinceEpoch());
    runTask(StorageService::flushSecureStore());
    QCOMPARE(m_vault->data().value("access_token"), QStringLiteral("acc"));

    // Without remember-me the tokens live in memory only.
    runTask(SessionService::onLoginSuccess(false, r));
    runTask(StorageService::flushSecureStore());
    // The first sign-in had persisted its tokens, so an empty vault shows that signing in without
    // remember-me also deletes what an earlier login left there.
    QVERIFY(m_vault->data().isEmpty());
    QCOMPARE(runTask(StorageService::getTokens()).accessToken.value_or(""), QStringLiteral("acc"));
    StorageService::resetMemoryForTests(); // a restart
    QVERIFY(!runTask(StorageService::getTokens()).accessToken);
}

// The name falls back from nombre to email to the fixed "Usuario". A blank or null nombre counts
// as missing, and the text chosen is trimmed.
void TstSessionService::displayName_data()
{
    QTest::addColumn<QByteArray>("me");
    QTest::addColumn<QString>("name");
    QTest::newRow("nombre") << QByteArray("{\"nombre\":\" Ana \",\"email\":\"a@x.pe\"}") << "Ana";
    QTest::newRow("blank nombre, email") << QByteArray("{\"nombre\":\"  \",\"email\":\" a@x.pe \"}") << "a@x.pe";
    QTest::newRow("null nombre, email") << QByteArray("{\"nombre\":null,\"email\":\"a@x.pe\"}") << "a@x.pe";
    QTest::newRow("neither") << QByteArray("{}") << "Usuario";
}

void TstSessionService::displayName()
{
    QFETCH(QByteArray, me);
    QFETCH(QString, name);
    QCOMPARE(SessionService::displayNameFromMe(QJsonDocument::fromJson(me).object()), name);
}

KORVAN_TEST_MAIN(TstSessionService)

} // namespace tst_session_service

#include "tst_session_service.moc"
