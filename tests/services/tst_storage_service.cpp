/*
 * Checks how tokens, session data and preferences are kept: tokens in memory and, when asked, in a
 * secure vault, the rest in a plain preference store. A test either fills a store directly and
 * reads through StorageService, or writes through StorageService and looks at the resulting keys
 * and vault calls. Vault changes are queued, so a test flushes before it inspects the vault, and
 * resetting the memory plays the part of a restart. init() gives each test row new preferences, a
 * new vault and a clock at noon UTC; cleanup() finishes the vault work before these go away.
 */
#include "services/storage/storage_service.h"

#include "core/time/clock.h"
#include "fake_secure_store.h"
#include "services/storage/preference_store.h"
#include "task_runner.h"
#include "temp_preferences.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include "test_main.h"

#include <ctime>
#include <functional>

namespace tst_storage_service {

using namespace std::chrono_literals;
using namespace test_support;

namespace {

// Records every log line of a test while still passing it on.
class LogCapture
{
public:
    // qInstallMessageHandler takes a plain function pointer, so the handler finds its list through
    // static members. That allows one live capture at a time: a second would take over the lines
    // of the first and leave s_lines null when it ends. s_lines is set before the handler is
    // installed, so it has a target from its first call.
    LogCapture()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        s_previous = m_previous;
    }
    // Undoes both steps of the constructor. If they were left in place, a later log line would be
    // appended to a list that no longer exists.
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList lines() const { return m_lines; }
    // Counts the lines that contain the text, not its occurrences: a line holding it twice counts
    // once.
    int count(const QString &part) const { return int(m_lines.filter(part).size()); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_lines)
            s_lines->append(message);
        if (s_previous)
            s_previous(type, context, message);
    }

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

// A null QVariant is the tables' way to write an absent value, while one holding empty text stays
// a present, empty string. The token rows need both, since "no refresh token" and "an empty
// refresh token" are separate inputs.
std::optional<QString> optionalText(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
}

// Empty text stands for none in the tables.
std::optional<QString> noneIfEmpty(const QString &s)
{
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

int countOf(const QStringList &calls, const QString &call)
{
    return int(calls.count(call));
}

// sync() first writes pending changes out, so the text is what the file holds at this moment. A
// file that cannot be opened, for instance because nothing was written yet, gives empty text.
QByteArray preferenceFileText()
{
    PreferenceStore::settings().sync();
    QFile f(PreferenceStore::filePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

class TstStorageService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveTokensThenRestart_data();
    void saveTokensThenRestart();
    void vaultReadIsTrimmedAndKeptInMemory();
    void hangingVaultAnswersNoneAfterTwoBoundedReads();
    void failingVaultKeepsTokensInMemoryAndLogsOnce();
    void saveThenClearLeavesNoTokenInVault();
    void vaultReadDoesNotOverwriteNewerPair_data();
    void vaultReadDoesNotOverwriteNewerPair();
    void clearKeepsWhatItKeeps_data();
    void clearKeepsWhatItKeeps();

    void sessionExpiry_data();
    void sessionExpiry();
    void sessionMetaAndActivity();
    void rememberMe_data();
    void rememberMe();
    void organizationId_data();
    void organizationId();
    void cachedRolesPerOrganization_data();
    void cachedRolesPerOrganization();
    void flagsPerOrganization_data();
    void flagsPerOrganization();
    void preferencesDefaultsAndKeys();

private:
    std::unique_ptr<TempPreferences> m_prefs;
    // init() hands the same object to StorageService, so a test can fill it, make it hang or fail,
    // and read its call list from outside.
    std::shared_ptr<FakeSecureStore> m_vault;
    ManualClock m_clock;
};

void TstStorageService::initTestCase()
{
    // A zone away from UTC, so a text read as local time would show.
    qputenv("TZ", "America/Lima");
    // Makes the C library take up the changed TZ before the first test converts a date.
    tzset();
}

void TstStorageService::init()
{
    m_prefs = std::make_unique<TempPreferences>();
    m_vault = std::make_shared<FakeSecureStore>();
    StorageService::setSecureBackend(m_vault);
    // hangingVaultAnswersNoneAfterTwoBoundedReads shortens this limit and does not restore it, so
    // each test starts by putting the default back.
    StorageService::setSecureCallTimeout(StorageService::defaultSecureCallTimeout);
    // With no pair in memory, the first getTokens() of a test has to go to the vault, as after a
    // restart.
    StorageService::resetMemoryForTests();
    m_clock.set(QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC));
    setAppClock(&m_clock);
}

void TstStorageService::cleanup()
{
    // A failed check leaves its test function early, possibly with the vault still hanging.
    // Releasing it first keeps the flush below from waiting on calls that do not answer.
    m_vault->setHanging(false);
    runTask(StorageService::flushSecureStore());
    setAppClock(nullptr);
    m_prefs.reset();
}

void TstStorageService::saveTokensThenRestart_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QVariant>("refresh"); // null: none
    QTest::addColumn<bool>("persist");
    QTest::addColumn<QString>("memAccess"); // empty: none
    QTest::addColumn<QString>("memRefresh");
    QTest::addColumn<bool>("survivesRestart");

    QTest::newRow("persisted, trimmed, empty refresh deletes its key")
        << " tok-a \n" << QVariant(QStringLiteral("")) << true << "tok-a" << "" << true;
    QTest::newRow("persisted pair") << "tok-a" << QVariant(QStringLiteral(" tok-r ")) << true << "tok-a" << "tok-r"
                                    << true;
    QTest::newRow("not persisted deletes the vault keys")
        << "tok-a" << QVariant() << false << "tok-a" << "" << false;
    // The blank access token is trimmed to nothing, which leaves a refresh token alone. That must
    // still count as a pair in memory, or getTokens() would turn to the vault.
    QTest::newRow("refresh token only, from memory") << "  " << QVariant(QStringLiteral("tok-r")) << false << ""
                                                     << "tok-r" << false;
}

// Follows one pair through three stages: the answer from memory right after the save, the vault's
// contents after the flush, and the answer after a simulated restart.
void TstStorageService::saveTokensThenRestart()
{
    QFETCH(QString, access);
    QFETCH(QVariant, refresh);
    QFETCH(bool, persist);
    QFETCH(QString, memAccess);
    QFETCH(QString, memRefresh);
    QFETCH(bool, survivesRestart);

    // Leftovers of an earlier login. A save that is not persisted, or that has no refresh token,
    // must delete them; otherwise an old token would come back after the restart.
    m_vault->data() = {{"access_token", "old-a"}, {"refresh_token", "old-r"}};
    runTask(StorageService::saveTokens(access, optionalText(refresh), persist));

    const TokenPair now = runTask(StorageService::getTokens());
    QCOMPARE(now.accessToken, noneIfEmpty(memAccess));
    QCOMPARE(now.refreshToken, noneIfEmpty(memRefresh));
    QVERIFY2(m_vault->calls().filter("read").isEmpty(), "a pair in memory is answered without the vault");

    runTask(StorageService::flushSecureStore());
    // Built from the trimmed values, with no entry for a missing token: the vault must lack that
    // key, not hold empty text under it. Without persist the map stays empty, so both old keys
    // must be gone.
    QMap<QString, QString> expectedVault;
    if (persist) {
        if (!memAccess.isEmpty())
            expectedVault.insert("access_token", memAccess);
        if (!memRefresh.isEmpty())
            expectedVault.insert("refresh_token", memRefresh);
    }
    QCOMPARE(m_vault->data(), expectedVault);
    // The tokens must stay out of the plain preference file, whichever way persist is set.
    const QByteArray prefs = preferenceFileText();
    QVERIFY(!prefs.contains("tok-a") && !prefs.contains("tok-r"));

    StorageService::resetMemoryForTests();
    const TokenPair restarted = runTask(StorageService::getTokens());
    // Once the memory is reset the vault alone can answer, so a pair that was not persisted reads
    // as none.
    QCOMPARE(restarted.accessToken, survivesRestart ? noneIfEmpty(memAccess) : std::nullopt);
    QCOMPARE(restarted.refreshToken, survivesRestart ? noneIfEmpty(memRefresh) : std::nullopt);
}

void TstStorageService::vaultReadIsTrimmedAndKeptInMemory()
{
    // The refresh entry exists but holds only blanks, and that must read as no token. The access
    // token shows that other values are trimmed as well.
    m_vault->data() = {{"access_token", "  tok-a "}, {"refresh_token", "   "}};
    const TokenPair first = runTask(StorageService::getTokens());
    QCOMPARE(first.accessToken, std::optional<QString>("tok-a"));
    QCOMPARE(first.refreshToken, std::nullopt);
    QCOMPARE(m_vault->calls(), QStringList({"read access_token", "read refresh_token"}));

    // With the vault emptied, a second answer of "tok-a" can only come from memory. The call count
    // staying at 2 confirms that no further read was made.
    m_vault->data().clear();
    const TokenPair second = runTask(StorageService::getTokens());
    QCOMPARE(second.accessToken, std::optional<QString>("tok-a"));
    QCOMPARE(m_vault->calls().size(), 2);
}

void TstStorageService::hangingVaultAnswersNoneAfterTwoBoundedReads()
{
    StorageService::setSecureCallTimeout(50ms);
    m_vault->data() = {{"access_token", "tok-a"}, {"refresh_token", "tok-r"}};
    m_vault->setHanging(true);

    QElapsedTimer elapsed;
    elapsed.start();
    const TokenPair pair = runTask(StorageService::getTokens());
    QCOMPARE(pair.accessToken, std::nullopt);
    QCOMPARE(pair.refreshToken, std::nullopt);
    // The reads run one after the other with a 50 ms bound each, so about 100 ms pass; 90 leaves
    // room for timers that fire slightly early.
    QVERIFY2(elapsed.elapsed() >= 90, "each of the two reads waits for its bound");
    // Bounded by the short limit set here, not by the default one.
    QVERIFY(elapsed.elapsed() < 2 * StorageService::defaultSecureCallTimeout.count());
    QCOMPARE(m_vault->calls(), QStringList({"read access_token", "read refresh_token"}));

    // The abandoned reads now answer with the tokens: nobody takes them.
    m_vault->setHanging(false);
    // Gives the event loop a moment to deliver the late answers before the vault is emptied.
    processEventsFor(10);
    // Emptied so that a token in the next answer could only stem from the abandoned reads, which
    // must not have filled the memory.
    m_vault->data().clear();
    const TokenPair after = runTask(StorageService::getTokens());
    QCOMPARE(after.accessToken, std::nullopt);
    QCOMPARE(after.refreshToken, std::nullopt);
}

void TstStorageService::failingVaultKeepsTokensInMemoryAndLogsOnce()
{
    // Installed before the first vault call, so that the single expected log line cannot be
    // missed.
    LogCapture log;
    m_vault->setFailing(true);
    // Both values share the part "tok-secret", which lets one search cover the two tokens in the
    // log and in the preference file.
    runTask(StorageService::saveTokens("tok-secret-a", QStringLiteral("tok-secret-r"), true));
    const TokenPair inMemory = runTask(StorageService::getTokens());
    QCOMPARE(inMemory.accessToken, std::optional<QString>("tok-secret-a"));
    QCOMPARE(inMemory.refreshToken, std::optional<QString>("tok-secret-r"));
    runTask(StorageService::flushSecureStore());

    StorageService::resetMemoryForTests();
    const TokenPair restarted = runTask(StorageService::getTokens());
    QCOMPARE(restarted.accessToken, std::nullopt);
    runTask(StorageService::clearTokens());
    runTask(StorageService::flushSecureStore());

    // Two writes from the save, two reads after the restart and two removals from the clear make
    // six. Each call is still tried after earlier failures, yet they leave one log line between
    // them.
    QCOMPARE(m_vault->calls().size(), 6);
    QCOMPARE(log.count("[Storage]"), 1);
    QCOMPARE(log.count("tok-secret"), 0);
    QVERIFY(!preferenceFileText().contains("tok-secret"));
}

void TstStorageService::saveThenClearLeavesNoTokenInVault()
{
    // Slow writes: without the queue the deletions would land first.
    m_vault->setWriteDelayMs(30);
    runTask(StorageService::saveTokens("tok-a", QStringLiteral("tok-r"), true));
    runTask(StorageService::clearTokens());
    runTask(StorageService::flushSecureStore());

    QVERIFY(m_vault->data().isEmpty());
    // The list shows the order in which the vault was called: both writes come before both
    // removals, although clearTokens() was called without flushing first. The check below adds
    // that no two calls overlapped.
    QCOMPARE(m_vault->calls(), QStringList({"write access_token", "write refresh_token", "remove access_token",
                                            "remove refresh_token"}));
    QCOMPARE(m_vault->maxConcurrent(), 1);
}

void TstStorageService::vaultReadDoesNotOverwriteNewerPair_data()
{
    QTest::addColumn<bool>("saveMeanwhile"); // else: clear meanwhile
    QTest::addColumn<QString>("expAccess");
    QTest::addColumn<QString>("expRefresh");
    QTest::newRow("saved while reading") << true << "new-a" << "new-r";
    QTest::newRow("cleared while reading") << false << "" << "";
}

// Starts reading the old pair from a vault that does not answer, changes the tokens meanwhile, and
// then lets the vault answer. The waiting calls must return the newer state, which after a clear
// means no tokens at all.
void TstStorageService::vaultReadDoesNotOverwriteNewerPair()
{
    QFETCH(bool, saveMeanwhile);
    QFETCH(QString, expAccess);
    QFETCH(QString, expRefresh);

    m_vault->data() = {{"access_token", "old-a"}, {"refresh_token", "old-r"}};
    m_vault->setHanging(true);
    // Both calls wait at the same time and must share one vault read; the count of "read
    // access_token" below checks that.
    auto first = StorageService::getTokens();
    auto second = StorageService::getTokens();
    if (saveMeanwhile)
        runTask(StorageService::saveTokens("new-a", QStringLiteral("new-r"), false));
    else
        runTask(StorageService::clearTokens());
    // Released only after the save or clear, so that the old values arrive last and have the
    // chance to overwrite the newer state.
    m_vault->setHanging(false);

    for (auto *pending : {&first, &second}) {
        const TokenPair pair = runTask(std::move(*pending));
        QCOMPARE(pair.accessToken, noneIfEmpty(expAccess));
        QCOMPARE(pair.refreshToken, noneIfEmpty(expRefresh));
    }
    QCOMPARE(countOf(m_vault->calls(), "read access_token"), 1);

    // The waiting calls have answered correctly by now. This further call checks that the old pair
    // was not left in memory either.
    const TokenPair later = runTask(StorageService::getTokens());
    QCOMPARE(later.accessToken, noneIfEmpty(expAccess));
    QCOMPARE(later.refreshToken, noneIfEmpty(expRefresh));
}

void TstStorageService::clearKeepsWhatItKeeps_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("kept");

    // The role keys end in 12, the organization selected in the test. The role of organization 13
    // is in the list of kept keys, so a clear may remove the selected organization's roles only.
    const QStringList login = {"session_expires_at_iso", "session_remember_me", "session_last_activity_ms",
                               "selected_organization_id", "empresa_cached_rol_usuario_app_12",
                               "empresa_cached_rol_fiscora_12"};
    // The two empresa_..._ok_12 flags belong to the selected organization too, but unlike its
    // cached roles they outlive both kinds of clear.
    const QStringList preferences = {"theme_mode", "shell_navigation_variant", "nav_show_title_breadcrumb_bar",
                                     "nav_show_module_icons_bar", "nav_show_korvan_expert_button",
                                     "korvan_expert_button_style", "modern_hub_fab_style", "notif_inbox_enabled",
                                     "notif_system_enabled", "notif_actividad_enabled", "notif_vencimientos_enabled",
                                     "empresa_cert_fiscal_ok_12", "empresa_sire_validacion_ok_12",
                                     "empresa_cached_rol_usuario_app_13"};
    // These two keys are what sets the clears apart: clearTokens() keeps them and clearAll()
    // removes them.
    const QStringList remembered = {"remember_me", "remembered_email"};

    QTest::newRow("clearTokens") << false << login << preferences + remembered;
    QTest::newRow("clearAll") << true << login + remembered << preferences;
}

void TstStorageService::clearKeepsWhatItKeeps()
{
    QFETCH(bool, all);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, kept);

    for (const QString &key : removed + kept)
        PreferenceStore::setString(key, "x");
    // Written after the loop, which has stored "x" under this key as well. With "x" selected, the
    // role keys ending in 12 would not belong to the current organization. The blanks also check
    // that the id is trimmed before the key names are built from it.
    PreferenceStore::setString("selected_organization_id", " 12 ");
    runTask(StorageService::saveTokens("tok-a", QStringLiteral("tok-r"), true));

    runTask(all ? StorageService::clearAll() : StorageService::clearTokens());

    for (const QString &key : removed)
        QVERIFY2(!PreferenceStore::contains(key), qPrintable(key));
    for (const QString &key : kept)
        QVERIFY2(PreferenceStore::contains(key), qPrintable(key));
    // The preferences are checked right after the clear, but the vault removals are queued and
    // need this flush first.
    runTask(StorageService::flushSecureStore());
    QVERIFY(m_vault->data().isEmpty());
    m_vault->clearCalls();
    const TokenPair pair = runTask(StorageService::getTokens());
    QCOMPARE(pair.accessToken, std::nullopt);
    QCOMPARE(pair.refreshToken, std::nullopt);
}

void TstStorageService::sessionExpiry_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QDateTime>("expected"); // invalid: none

    const QDateTime noon(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    QTest::newRow("Z") << "2026-01-15T12:00:00Z" << noon;
    // initTestCase() sets a zone five hours behind UTC, so reading this text as local time would
    // give 17:00 UTC and fail the row.
    QTest::newRow("no zone is UTC") << "2026-01-15T12:00:00" << noon;
    // 07:00 at five hours behind UTC is the same moment as noon UTC.
    QTest::newRow("offset") << "2026-01-15T07:00:00-05:00" << noon;
    QTest::newRow("blanks around") << "  2026-01-15T12:00:00Z \n" << noon;
    // Of .123456 the first three digits are kept as 123 ms and the rest is dropped.
    QTest::newRow("microseconds") << "2026-01-15T12:00:00.123456+00:00" << noon.addMSecs(123);
    // Rounding would carry this over to 12:00:01.000; cutting after three digits gives 999 ms.
    QTest::newRow("long fraction cut, not rounded") << "2026-01-15T12:00:00.9999999Z" << noon.addMSecs(999);
    // The digit counts as tenths, so .5 is 500 ms and not 5. The text has no zone either, so the
    // UTC rule applies along with it.
    QTest::newRow("short fraction") << "2026-01-15T12:00:00.5" << noon.addMSecs(500);
    QTest::newRow("not a date") << "mañana" << QDateTime();
    QTest::newRow("impossible date") << "2026-13-40T00:00:00Z" << QDateTime();
    QTest::newRow("blank") << "   " << QDateTime();
}

void TstStorageService::sessionExpiry()
{
    QFETCH(QString, stored);
    QFETCH(QDateTime, expected);
    PreferenceStore::setString("session_expires_at_iso", stored);
    const auto read = StorageService::getSessionExpiresAt();
    // An invalid QDateTime in the table means that no expiry may be returned. The checks after
    // this block need a value, hence the early return.
    if (!expected.isValid()) {
        QCOMPARE(read, std::nullopt);
        return;
    }
    QVERIFY(read);
    // QDateTime compares moments and not zones, so the next line alone would accept the right
    // moment in local time.
    QCOMPARE(read->timeSpec(), Qt::UTC);
    QCOMPARE(*read, expected);
}

void TstStorageService::sessionMetaAndActivity()
{
    // The 789 ms are there to catch a stamp stored in whole seconds, which would not equal the
    // clock.
    m_clock.set(QDateTime(QDate(2026, 1, 15), QTime(12, 0, 0, 789), Qt::UTC));
    StorageService::saveSessionMeta(" 2026-01-15T13:00:00Z ", true);
    QCOMPARE(PreferenceStore::getString("session_expires_at_iso"), std::optional<QString>("2026-01-15T13:00:00Z"));
    QCOMPARE(StorageService::getSessionRememberMe(), true);
    QCOMPARE(StorageService::getSessionLastActivity(), std::optional<QDateTime>(m_clock.nowUtc()));

    // Taken before the clock moves, because updateSessionExpiration() may change the expiry only.
    // The activity must still equal this older moment until touchSessionActivity() is called.
    const QDateTime touchedAt = m_clock.nowUtc();
    m_clock.advanceSecs(90);
    StorageService::updateSessionExpiration("2026-01-15T14:00:00Z ");
    QCOMPARE(StorageService::getSessionExpiresAt(),
             std::optional<QDateTime>(QDateTime(QDate(2026, 1, 15), QTime(14, 0), Qt::UTC)));
    QCOMPARE(StorageService::getSessionLastActivity(), std::optional<QDateTime>(touchedAt));
    StorageService::touchSessionActivity();
    QCOMPARE(StorageService::getSessionLastActivity(), std::optional<QDateTime>(m_clock.nowUtc()));

    // After the clear both times read as none, while the remember-me flag has no such state and
    // reads false.
    StorageService::clearSessionMeta();
    QCOMPARE(StorageService::getSessionExpiresAt(), std::nullopt);
    QCOMPARE(StorageService::getSessionRememberMe(), false);
    QCOMPARE(StorageService::getSessionLastActivity(), std::nullopt);
}

void TstStorageService::rememberMe_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("stored"); // empty: key removed

    QTest::newRow("trimmed") << "  ana@korvan.pe \t" << true << "ana@korvan.pe";
    QTest::newRow("not remembered removes") << "ana@korvan.pe" << false << "";
    QTest::newRow("blank removes") << "   " << true << "";
}

void TstStorageService::rememberMe()
{
    QFETCH(QString, email);
    QFETCH(bool, remember);
    QFETCH(QString, stored);
    // With an older address in place, the rows that expect none prove that the key is removed and
    // not merely left unwritten.
    PreferenceStore::setString("remembered_email", "old@korvan.pe");
    StorageService::saveRememberMe(email, remember);
    const auto got = StorageService::getRememberMe();
    QCOMPARE(got.rememberMe, remember);
    QCOMPARE(got.email, noneIfEmpty(stored));
}

void TstStorageService::organizationId_data()
{
    QTest::addColumn<QVariant>("id"); // null: none
    QTest::addColumn<QString>("expected");
    QTest::newRow("trimmed") << QVariant(QStringLiteral(" 7 ")) << "7";
    QTest::newRow("blank removes") << QVariant(QStringLiteral("  ")) << "";
    QTest::newRow("none removes") << QVariant() << "";
}

void TstStorageService::organizationId()
{
    QFETCH(QVariant, id);
    QFETCH(QString, expected);
    PreferenceStore::setString("selected_organization_id", "old");
    StorageService::setOrganizationId(optionalText(id));
    QCOMPARE(StorageService::getOrganizationId(), noneIfEmpty(expected));
    // Checked apart from the getter, which could also answer none for a blank value still stored
    // under the key.
    QCOMPARE(PreferenceStore::contains("selected_organization_id"), !expected.isEmpty());
}

void TstStorageService::cachedRolesPerOrganization_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("fiscora");
    QTest::newRow("app role") << "empresa_cached_rol_usuario_app_" << false;
    QTest::newRow("Fiscora role") << "empresa_cached_rol_fiscora_" << true;
}

void TstStorageService::cachedRolesPerOrganization()
{
    QFETCH(QString, prefix);
    QFETCH(bool, fiscora);
    // The two kinds of role have setters and getters of matching signatures, so pointers choose
    // the pair and one body tests both.
    const auto set = fiscora ? &StorageService::setCachedRolFiscoraForOrg
                             : &StorageService::setCachedRolUsuarioAppForOrg;
    const auto get = fiscora ? &StorageService::getCachedRolFiscoraForOrg
                             : &StorageService::getCachedRolUsuarioAppForOrg;

    set(" 12 ", " Administrador ");
    // The id and the role are trimmed on writing and the id again on reading, so " 12 " and "12 "
    // lead to the same key.
    QCOMPARE(PreferenceStore::getString(prefix + "12"), std::optional<QString>("Administrador"));
    QCOMPARE(get("12 "), std::optional<QString>("Administrador"));

    set("12", QStringLiteral("\u2014"));
    // A lone dash, U+2014, counts as no role: it removes the value stored just before, as blank
    // text does below.
    QVERIFY(!PreferenceStore::contains(prefix + "12"));
    set("12", "Contador");
    set("12", "  ");
    QVERIFY(!PreferenceStore::contains(prefix + "12"));

    set("  ", "Administrador");
    // The calls above have removed what they stored, so not a single key may be left. A blank id
    // that wrote to the bare prefix would show up here.
    QVERIFY(PreferenceStore::settings().allKeys().isEmpty());
    QCOMPARE(get("  "), std::nullopt);
}

void TstStorageService::flagsPerOrganization_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("sire");
    QTest::newRow("fiscal certificate") << "empresa_cert_fiscal_ok_" << false;
    QTest::newRow("SIRE credentials") << "empresa_sire_validacion_ok_" << true;
}

void TstStorageService::flagsPerOrganization()
{
    QFETCH(QString, prefix);
    QFETCH(bool, sire);
    // As with the roles, pointers pick one of two matching pairs so that both flags go through the
    // same steps.
    const auto set = sire ? &StorageService::setSireCredencialesValidadasParaOrg
                          : &StorageService::setCertificadoFiscalSubidoParaOrg;
    const auto get = sire ? &StorageService::getSireCredencialesValidadasParaOrg
                          : &StorageService::getCertificadoFiscalSubidoParaOrg;

    QCOMPARE(get(QStringLiteral("12")), false);
    set(QStringLiteral(" 12 "), true);
    QCOMPARE(PreferenceStore::getBool(prefix + "12"), std::optional<bool>(true));
    QCOMPARE(get(QStringLiteral("12")), true);
    // The flag set for 12 must not show for another organization, which reads the default of
    // false.
    QCOMPARE(get(QStringLiteral("13")), false);
    set(QStringLiteral("12"), false);
    // False is kept as the absence of the key; the getter's default then gives the same answer.
    QVERIFY(!PreferenceStore::contains(prefix + "12"));

    set(std::nullopt, true);
    set(QStringLiteral("  "), true);
    // Neither a missing nor a blank id may leave a key behind, not even the prefix on its own.
    QVERIFY(PreferenceStore::settings().allKeys().isEmpty());
    PreferenceStore::setBool(prefix, true); // what a blank id would read
    QCOMPARE(get(std::nullopt), false);
    QCOMPARE(get(QStringLiteral(" ")), false);
}

// Runs each preference through the same steps: the getter gives the fallback on an empty store, a
// new value lands under the expected key, and the getter then returns it. A new preference needs
// only a table row whose other value differs from its fallback.
void TstStorageService::preferencesDefaultsAndKeys()
{
    struct Pref
    {
        const char *key;
        QVariant fallback;
        QVariant other;
        std::function<QVariant()> get;
        std::function<void(const QVariant &)> set; // empty: no setter
    };
    using S = StorageService;
    // These helpers wrap plain function pointers so that text and flag preferences fit one table
    // of QVariant functions. The inner lambdas capture the pointer by value, because the helper's
    // parameter is gone by the time they run.
    const auto text = [](QString (*g)()) { return [g] { return QVariant(g()); }; };
    const auto flag = [](bool (*g)()) { return [g] { return QVariant(g()); }; };
    const auto setText = [](void (*s)(const QString &)) { return [s](const QVariant &v) { s(v.toString()); }; };
    const auto setFlag = [](void (*s)(bool)) { return [s](const QVariant &v) { s(v.toBool()); }; };
    const std::vector<Pref> prefs = {
        {"theme_mode", "system", "dark", text(S::getThemeMode), setText(S::setThemeMode)},
        {"shell_navigation_variant", "classic", "modern", text(S::getShellVariant), setText(S::setShellVariant)},
        {"nav_show_title_breadcrumb_bar", true, false, flag(S::getShowTitleBreadcrumbBar),
         setFlag(S::setShowTitleBreadcrumbBar)},
        {"nav_show_module_icons_bar", true, false, flag(S::getShowModuleIconsBar), setFlag(S::setShowModuleIconsBar)},
        {"nav_show_korvan_expert_button", true, false, flag(S::getShowKorvanExpertButton),
         setFlag(S::setShowKorvanExpertButton)},
        {"korvan_expert_button_style", "pill", "compact", text(S::getKorvanExpertButtonStyle),
         setText(S::setKorvanExpertButtonStyle)},
        {"modern_hub_fab_style", "gradient_pulse", "orbit_glass", text(S::getModernHubFabStyle),
         setText(S::setModernHubFabStyle)},
        {"notif_inbox_enabled", true, false, flag(S::getNotifInboxEnabled), setFlag(S::setNotifInboxEnabled)},
        {"notif_actividad_enabled", true, false, flag(S::getNotifActividadEnabled),
         setFlag(S::setNotifActividadEnabled)},
        {"notif_vencimientos_enabled", true, false, flag(S::getNotifVencimientosEnabled),
         setFlag(S::setNotifVencimientosEnabled)},
        {"notif_system_enabled", false, true, flag(S::getNotifSystemEnabled), {}},
    };

    // The fallbacks need a store without any of these keys, so this loop ends before the next one
    // writes its first value.
    for (const Pref &p : prefs)
        QVERIFY2(p.get() == p.fallback, p.key);
    for (const Pref &p : prefs) {
        if (p.set) {
            p.set(p.other);
            // Compared as text, since QSettings may hand a stored bool back as the word "true" or
            // "false".
            QVERIFY2(PreferenceStore::settings().value(p.key).toString() == p.other.toString(), p.key);
        } else {
            // The row without a setter, notif_system_enabled, is written straight to the store, so
            // that its getter is still tested with a value other than the fallback.
            PreferenceStore::setBool(p.key, p.other.toBool());
        }
        QVERIFY2(p.get() == p.other, p.key);
    }
    // Texts are kept as given; their readers map unknown values.
    S::setThemeMode(" Oscuro ");
    QCOMPARE(S::getThemeMode(), QStringLiteral(" Oscuro "));
}

KORVAN_TEST_MAIN(TstStorageService)

} // namespace tst_storage_service

#include "tst_storage_service.moc"
