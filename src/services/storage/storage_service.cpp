/*
 * Keeps the login tokens, the login metadata and the user's preferences. Tokens live in memory
 * and, for a remembered login, in the platform vault; everything else goes straight to
 * PreferenceStore. Token changes update memory at once and queue the vault work behind earlier
 * jobs, so callers do not wait for the vault when saving or clearing. getTokens answers from
 * memory and reads the vault only when memory holds neither token. A vault failure is treated as a
 * missing value, so the run goes on with the tokens in memory.
 */
#include "services/storage/storage_service.h"

#include "core/async/async.h"
#include "core/async/async_result.h"
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "services/storage/preference_store.h"
#include "services/storage/secure_store.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

const QString kRememberMe = QStringLiteral("remember_me");
const QString kRememberedEmail = QStringLiteral("remembered_email");
const QString kSelectedOrganizationId = QStringLiteral("selected_organization_id");
const QString kSessionExpiresAtIso = QStringLiteral("session_expires_at_iso");
const QString kSessionRememberMe = QStringLiteral("session_remember_me");
const QString kSessionLastActivityMs = QStringLiteral("session_last_activity_ms");
const QString kThemeMode = QStringLiteral("theme_mode");
const QString kShellNavigationVariant = QStringLiteral("shell_navigation_variant");
const QString kNavShowTitleBreadcrumbBar = QStringLiteral("nav_show_title_breadcrumb_bar");
const QString kNavShowModuleIconsBar = QStringLiteral("nav_show_module_icons_bar");
const QString kNavShowKorvanExpertButton = QStringLiteral("nav_show_korvan_expert_button");
const QString kKorvanExpertButtonStyle = QStringLiteral("korvan_expert_button_style");
const QString kModernHubFabStyle = QStringLiteral("modern_hub_fab_style");
const QString kNotifInboxEnabled = QStringLiteral("notif_inbox_enabled");
const QString kNotifSystemEnabled = QStringLiteral("notif_system_enabled");
const QString kNotifActividadEnabled = QStringLiteral("notif_actividad_enabled");
const QString kNotifVencimientosEnabled = QStringLiteral("notif_vencimientos_enabled");

// These two keys name vault entries; the ones above belong to the preference store.
const QString kAccessToken = QStringLiteral("access_token");
const QString kRefreshToken = QStringLiteral("refresh_token");

const QString kKeychainService = QStringLiteral("korvanDAltrum");
// setCachedRol treats a role equal to this dash as no role and removes the stored one.
const QString kNoRole = QStringLiteral("\u2014");

std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    return text ? trimmedOrNone(*text) : std::nullopt;
}

// The id is appended as it is, so "42" ends the key with _42; writers, readers and removers must
// all pass it trimmed or they would address different keys.
QString keyCachedRolUsuarioApp(const QString &orgId)
{
    return QStringLiteral("empresa_cached_rol_usuario_app_") + orgId;
}

QString keyCachedRolFiscora(const QString &orgId)
{
    return QStringLiteral("empresa_cached_rol_fiscora_") + orgId;
}

QString keyCertificadoFiscalOk(const QString &orgId)
{
    return QStringLiteral("empresa_cert_fiscal_ok_") + orgId;
}

QString keySireValidacionOk(const QString &orgId)
{
    return QStringLiteral("empresa_sire_validacion_ok_") + orgId;
}

// The token pair of the run. Every change by saveTokens or clearTokens bumps
// the generation, so a vault read that started earlier cannot overwrite it.
struct TokenMemory
{
    // With both tokens none, getTokens turns to the vault, so an empty pair can mean not loaded
    // yet as well as signed out.
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    quint64 generation = 0;

    // Replaces both tokens together; passing none for one drops it. The generation rises even when
    // the values are unchanged.
    void set(std::optional<QString> access, std::optional<QString> refresh)
    {
        accessToken = std::move(access);
        refreshToken = std::move(refresh);
        ++generation;
    }
};

TokenMemory &memory()
{
    static TokenMemory m;
    return m;
}

// An already completed result, used as the first tail so the first job starts without waiting.
AsyncResult<void> finishedResult()
{
    AsyncResult<void> r;
    r.setValue();
    return r;
}

// The vault, reached one job at a time: each job waits for the one before
// it, so a deletion queued after a write always lands after it.
struct SecureStoreState
{
    std::shared_ptr<SecureStoreBackend> backend;
    std::chrono::milliseconds timeout = StorageService::defaultSecureCallTimeout;
    AsyncResult<void> tail = finishedResult(); // done when the last queued job is
    // Limits the warning to one per backend; setSecureBackend clears it.
    bool reportedUnavailable = false;
    SharedTask<TokenPair> vaultRead;
};

SecureStoreState &secure()
{
    static SecureStoreState s;
    return s;
}

// secureCall calls this inside its try block, so a failure to create the store is reported like
// any failed job.
std::shared_ptr<SecureStoreBackend> backend()
{
    auto &s = secure();
    if (!s.backend)
        s.backend = makeKeychainSecureStore(kKeychainService);
    return s.backend;
}

void reportUnavailable(const std::exception_ptr &error)
{
    auto &s = secure();
    if (s.reportedUnavailable)
        return;
    s.reportedUnavailable = true;
    // Backend texts name the key and the failure, never the stored value.
    qWarning().noquote() << "[Storage] Secure store unavailable; tokens stay in memory for this run:"
                         << describeException(error);
}

enum class SecureOp { Read, Write, Remove };

// Holds the backend and the texts for as long as the job runs, also after its
// caller has stopped waiting.
QCoro::Task<std::optional<QString>> runSecureOp(std::shared_ptr<SecureStoreBackend> store, SecureOp op, QString key,
                                                QString value)
{
    switch (op) {
    case SecureOp::Read:
        co_return co_await store->read(key);
    case SecureOp::Write:
        co_await store->write(key, value);
        break;
    case SecureOp::Remove:
        co_await store->remove(key);
        break;
    }
    co_return std::nullopt;
}

// Every access to the vault: queued behind the previous job, bounded, and
// never failing. A job that hit its bound is abandoned; its late answer is
// dropped by withTimeout and the next job starts.
QCoro::Task<std::optional<QString>> secureCall(SecureOp op, QString key, QString value = {})
{
    auto &s = secure();
    // No wait separates reading the tail from replacing it, so calls A, B, C form a chain: B waits
    // for A's result and C for B's, in call order.
    const AsyncResult<void> previous = s.tail;
    AsyncResult<void> mine;
    s.tail = mine;
    co_await previous;

    std::optional<QString> answer;
    try {
        // Backend and time limit are looked up after the wait, so a setter called while this job
        // was queued still applies to it.
        answer = co_await withTimeout(runSecureOp(backend(), op, key, value), secure().timeout,
                                      QStringLiteral("secure store did not answer in time"));
    } catch (...) {
        // The caller sees a failure or time-out as none, the same as a missing key.
        reportUnavailable(std::current_exception());
        answer.reset();
    }
    // Reached after success and failure alike; if it were skipped, the next job and
    // flushSecureStore would wait for ever.
    mine.setValue();
    co_return answer;
}

QCoro::Task<void> secureJob(SecureOp op, QString key, QString value)
{
    co_await secureCall(op, std::move(key), std::move(value));
}

// Queued at once (so in call order) and not waited for.
void queueSecure(SecureOp op, const QString &key, const QString &value = {})
{
    // The order holds because secureJob runs up to its first wait right here, and by then
    // secureCall has joined the tail.
    startDetached(secureJob(op, key, value), QStringLiteral("[Storage]"));
}

void deletePersistedTokensOnly()
{
    queueSecure(SecureOp::Remove, kAccessToken);
    queueSecure(SecureOp::Remove, kRefreshToken);
}

// Removes the two cached roles; the certificate and SIRE flags of the organisation stay stored.
void removeCachedEmpresaRolesForOrg(const QString &orgId)
{
    if (orgId.isEmpty())
        return;
    PreferenceStore::remove(keyCachedRolUsuarioApp(orgId));
    PreferenceStore::remove(keyCachedRolFiscora(orgId));
}

QCoro::Task<TokenPair> readVaultTokens()
{
    // Noted before the first wait. If the read starts at 3 and saveTokens raises it to 4, the
    // vault answer is dropped and the saved pair returned.
    const quint64 generation = memory().generation;
    const auto access = trimmedOrNone(co_await secureCall(SecureOp::Read, kAccessToken));
    const auto refresh = trimmedOrNone(co_await secureCall(SecureOp::Read, kRefreshToken));
    auto &m = memory();
    // A pair saved or cleared while the vault was read is newer than the vault.
    // Named pairs, not braced temporaries: gcc 12 mishandles those in co_return.
    TokenPair pair;
    if (m.generation != generation) {
        pair.accessToken = m.accessToken;
        pair.refreshToken = m.refreshToken;
        co_return pair;
    }
    // Assigned directly and not through set(), so the generation stays: loading the vault is not a
    // new login. Once a token is found, later getTokens calls answer from memory.
    m.accessToken = access;
    m.refreshToken = refresh;
    pair.accessToken = access;
    pair.refreshToken = refresh;
    co_return pair;
}

// ISO 8601 with any number of fraction digits; Qt reads at most milliseconds
// and rounds longer fractions, so they are cut to three digits first. A text
// without a zone is UTC, as every other service time is read.
std::optional<QDateTime> parseExpiry(const QString &text)
{
    // The first three digits are captured and the rest dropped: 10:20:30.1234567 becomes
    // 10:20:30.123.
    static const QRegularExpression longFraction(QStringLiteral("(\\d{2}:\\d{2}:\\d{2}\\.\\d{3})\\d+"));
    QString iso = text;
    iso.replace(longFraction, QStringLiteral("\\1"));
    QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // Relabels the clock time without converting it: 10:00 without a zone becomes 10:00 UTC, while
    // 10:00+02:00 keeps its offset and ends as 08:00 UTC below.
    if (parsed.timeSpec() == Qt::LocalTime)
        parsed = QDateTime(parsed.date(), parsed.time(), Qt::UTC);
    return parsed.toUTC();
}

std::optional<QString> storedTrimmed(const QString &key)
{
    const auto value = PreferenceStore::getString(key);
    return value ? trimmedOrNone(*value) : std::nullopt;
}

// keyFor selects which role is written. A blank role or the dash removes the key, so getCachedRol
// then reports none.
void setCachedRol(const QString &orgId, const QString &rol, QString (*keyFor)(const QString &))
{
    const QString id = orgId.trimmed();
    if (id.isEmpty())
        return;
    const QString value = rol.trimmed();
    if (value.isEmpty() || value == kNoRole)
        PreferenceStore::remove(keyFor(id));
    else
        PreferenceStore::setString(keyFor(id), value);
}

std::optional<QString> getCachedRol(const QString &orgId, QString (*keyFor)(const QString &))
{
    const QString id = orgId.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return storedTrimmed(keyFor(id));
}

// Stores just true; false removes the key, since getOrgFlag reads a missing key as false.
void setOrgFlag(const std::optional<QString> &orgId, bool flag, QString (*keyFor)(const QString &))
{
    const auto id = trimmedOrNone(orgId);
    if (!id)
        return;
    if (flag)
        PreferenceStore::setBool(keyFor(*id), true);
    else
        PreferenceStore::remove(keyFor(*id));
}

bool getOrgFlag(const std::optional<QString> &orgId, QString (*keyFor)(const QString &))
{
    const auto id = trimmedOrNone(orgId);
    if (!id)
        return false;
    return PreferenceStore::getBool(keyFor(*id)).value_or(false);
}

QString stringOr(const QString &key, const QString &fallback)
{
    return PreferenceStore::getString(key).value_or(fallback);
}

// The fallback also covers text that getBool cannot read, such as "yes".
bool boolOr(const QString &key, bool fallback)
{
    return PreferenceStore::getBool(key).value_or(fallback);
}

} // namespace

// Tokens and login metadata.

QCoro::Task<TokenPair> StorageService::getTokens()
{
    // One token is enough to answer from memory. After clearTokens both are none and the vault is
    // read again, but those reads queue behind the removals.
    const auto &m = memory();
    if (m.accessToken || m.refreshToken) {
        TokenPair pair;
        pair.accessToken = m.accessToken;
        pair.refreshToken = m.refreshToken;
        co_return pair;
    }
    // Callers that arrive while the vault is being read share that read.
    const auto readVault = [] { return readVaultTokens(); };
    QCoro::Task<TokenPair> read = secure().vaultRead.run(readVault);
    TokenPair pair = co_await std::move(read);
    co_return pair;
}

QCoro::Task<void> StorageService::saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken,
                                             bool persist)
{
    auto &m = memory();
    // Memory changes first, so a getTokens right after this sees the new pair whatever the vault
    // does.
    m.set(trimmedOrNone(accessToken), trimmedOrNone(refreshToken));
    if (persist) {
        // A missing token is removed from the vault, so no token of an earlier login stays paired
        // with the new one.
        if (m.accessToken)
            queueSecure(SecureOp::Write, kAccessToken, *m.accessToken);
        else
            queueSecure(SecureOp::Remove, kAccessToken);
        if (m.refreshToken)
            queueSecure(SecureOp::Write, kRefreshToken, *m.refreshToken);
        else
            queueSecure(SecureOp::Remove, kRefreshToken);
    } else {
        // Also removes what an earlier remembered login left in the vault.
        deletePersistedTokensOnly();
    }
    co_return;
}

QCoro::Task<void> StorageService::clearTokens()
{
    memory().set(std::nullopt, std::nullopt);
    // The roles are found through the selected organisation, so this must run before that key is
    // removed below.
    removeCachedEmpresaRolesForOrg(PreferenceStore::getString(kSelectedOrganizationId).value_or(QString()).trimmed());
    deletePersistedTokensOnly();
    clearSessionMeta();
    PreferenceStore::remove(kSelectedOrganizationId);
    co_return;
}

QCoro::Task<void> StorageService::clearAll()
{
    // clearTokens alone leaves the remembered email in place; this drops it as well.
    PreferenceStore::remove(kRememberMe);
    PreferenceStore::remove(kRememberedEmail);
    co_await clearTokens();
}

void StorageService::saveSessionMeta(const QString &expiresAtIso, bool rememberMe)
{
    PreferenceStore::setString(kSessionExpiresAtIso, expiresAtIso.trimmed());
    PreferenceStore::setBool(kSessionRememberMe, rememberMe);
    // A sign-in counts as activity, so the idle time starts from here.
    touchSessionActivity();
}

void StorageService::updateSessionExpiration(const QString &expiresAtIso)
{
    // The remember-me flag and the last activity keep their values, as a refresh continues the
    // same login.
    PreferenceStore::setString(kSessionExpiresAtIso, expiresAtIso.trimmed());
}

void StorageService::clearSessionMeta()
{
    PreferenceStore::remove(kSessionExpiresAtIso);
    PreferenceStore::remove(kSessionRememberMe);
    PreferenceStore::remove(kSessionLastActivityMs);
}

// None for a missing, blank or unparsable text; isSessionExpiredLocally then relies on the idle
// limit alone.
std::optional<QDateTime> StorageService::getSessionExpiresAt()
{
    const auto text = storedTrimmed(kSessionExpiresAtIso);
    return text ? parseExpiry(*text) : std::nullopt;
}

bool StorageService::getSessionRememberMe()
{
    return boolOr(kSessionRememberMe, false);
}

void StorageService::touchSessionActivity()
{
    // Uses appClock, as isSessionExpiredLocally does, so both sides of the idle comparison come
    // from one clock.
    PreferenceStore::setInt(kSessionLastActivityMs, appClock().nowMsSinceEpoch());
}

std::optional<QDateTime> StorageService::getSessionLastActivity()
{
    const auto ms = PreferenceStore::getInt(kSessionLastActivityMs);
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

void StorageService::saveRememberMe(const QString &email, bool rememberMe)
{
    PreferenceStore::setBool(kRememberMe, rememberMe);
    const QString trimmed = email.trimmed();
    // The flag is stored either way, but the email only when it is wanted and not blank; otherwise
    // an older email is removed too.
    if (rememberMe && !trimmed.isEmpty())
        PreferenceStore::setString(kRememberedEmail, trimmed);
    else
        PreferenceStore::remove(kRememberedEmail);
}

StorageService::RememberMe StorageService::getRememberMe()
{
    return RememberMe{boolOr(kRememberMe, false), PreferenceStore::getString(kRememberedEmail)};
}

void StorageService::setOrganizationId(const std::optional<QString> &organizationId)
{
    // None or blank text clears the selection. The cached roles of the previous organisation stay,
    // unlike in clearTokens.
    if (const auto id = trimmedOrNone(organizationId))
        PreferenceStore::setString(kSelectedOrganizationId, *id);
    else
        PreferenceStore::remove(kSelectedOrganizationId);
}

std::optional<QString> StorageService::getOrganizationId()
{
    return storedTrimmed(kSelectedOrganizationId);
}

// Per-organisation values.

void StorageService::setCachedRolUsuarioAppForOrg(const QString &organizationId, const QString &rol)
{
    setCachedRol(organizationId, rol, keyCachedRolUsuarioApp);
}

std::optional<QString> StorageService::getCachedRolUsuarioAppForOrg(const QString &organizationId)
{
    return getCachedRol(organizationId, keyCachedRolUsuarioApp);
}

void StorageService::setCachedRolFiscoraForOrg(const QString &organizationId, const QString &rol)
{
    setCachedRol(organizationId, rol, keyCachedRolFiscora);
}

std::optional<QString> StorageService::getCachedRolFiscoraForOrg(const QString &organizationId)
{
    return getCachedRol(organizationId, keyCachedRolFiscora);
}

void StorageService::setCertificadoFiscalSubidoParaOrg(const std::optional<QString> &organizationId, bool subido)
{
    // A blank or missing organisation id writes nothing, and the getter answers false for it.
    setOrgFlag(organizationId, subido, keyCertificadoFiscalOk);
}

bool StorageService::getCertificadoFiscalSubidoParaOrg(const std::optional<QString> &organizationId)
{
    return getOrgFlag(organizationId, keyCertificadoFiscalOk);
}

void StorageService::setSireCredencialesValidadasParaOrg(const std::optional<QString> &organizationId, bool validadas)
{
    setOrgFlag(organizationId, validadas, keySireValidacionOk);
}

bool StorageService::getSireCredencialesValidadasParaOrg(const std::optional<QString> &organizationId)
{
    return getOrgFlag(organizationId, keySireValidacionOk);
}

// Preferences.

QString StorageService::getThemeMode() { return stringOr(kThemeMode, QStringLiteral("system")); }
void StorageService::setThemeMode(const QString &mode) { PreferenceStore::setString(kThemeMode, mode); }

QString StorageService::getShellVariant() { return stringOr(kShellNavigationVariant, QStringLiteral("classic")); }
void StorageService::setShellVariant(const QString &variant)
{
    PreferenceStore::setString(kShellNavigationVariant, variant);
}

// The bars and the button default to true, so a fresh store shows them.
bool StorageService::getShowTitleBreadcrumbBar() { return boolOr(kNavShowTitleBreadcrumbBar, true); }
void StorageService::setShowTitleBreadcrumbBar(bool show) { PreferenceStore::setBool(kNavShowTitleBreadcrumbBar, show); }

bool StorageService::getShowModuleIconsBar() { return boolOr(kNavShowModuleIconsBar, true); }
void StorageService::setShowModuleIconsBar(bool show) { PreferenceStore::setBool(kNavShowModuleIconsBar, show); }

bool StorageService::getShowKorvanExpertButton() { return boolOr(kNavShowKorvanExpertButton, true); }
void StorageService::setShowKorvanExpertButton(bool show) { PreferenceStore::setBool(kNavShowKorvanExpertButton, show); }

QString StorageService::getKorvanExpertButtonStyle() { return stringOr(kKorvanExpertButtonStyle, QStringLiteral("pill")); }
void StorageService::setKorvanExpertButtonStyle(const QString &style)
{
    PreferenceStore::setString(kKorvanExpertButtonStyle, style);
}

QString StorageService::getModernHubFabStyle() { return stringOr(kModernHubFabStyle, QStringLiteral("gradient_pulse")); }
void StorageService::setModernHubFabStyle(const QString &style) { PreferenceStore::setString(kModernHubFabStyle, style); }

// The inbox, actividad and vencimientos switches start on, while getNotifSystemEnabled starts off.
bool StorageService::getNotifInboxEnabled() { return boolOr(kNotifInboxEnabled, true); }
void StorageService::setNotifInboxEnabled(bool enabled) { PreferenceStore::setBool(kNotifInboxEnabled, enabled); }

bool StorageService::getNotifActividadEnabled() { return boolOr(kNotifActividadEnabled, true); }
void StorageService::setNotifActividadEnabled(bool enabled) { PreferenceStore::setBool(kNotifActividadEnabled, enabled); }

bool StorageService::getNotifVencimientosEnabled() { return boolOr(kNotifVencimientosEnabled, true); }
void StorageService::setNotifVencimientosEnabled(bool enabled)
{
    PreferenceStore::setBool(kNotifVencimientosEnabled, enabled);
}

bool StorageService::getNotifSystemEnabled() { return boolOr(kNotifSystemEnabled, false); }

// Wiring.

void StorageService::setSecureBackend(std::shared_ptr<SecureStoreBackend> backend)
{
    // A job already running keeps the old backend through its own shared_ptr; later jobs use the
    // new one, and its first failure is logged again. Passing null brings back the keychain store
    // on next use.
    auto &s = secure();
    s.backend = std::move(backend);
    s.reportedUnavailable = false;
}

void StorageService::setSecureCallTimeout(std::chrono::milliseconds timeout)
{
    // Applies to jobs that have yet to start; a running one keeps the limit it got.
    secure().timeout = timeout;
}

QCoro::Task<void> StorageService::flushSecureStore()
{
    // Jobs queued while waiting extend the tail; wait for those too.
    while (!secure().tail.isDone()) {
        // Copied because secureCall replaces the member while this waits.
        const AsyncResult<void> tail = secure().tail;
        co_await tail;
    }
}

void StorageService::resetMemoryForTests()
{
    // Vault and preferences stay, so the next getTokens reads the vault as a new run would. The
    // answer of a vault read under way is dropped because the generation has risen.
    memory().set(std::nullopt, std::nullopt);
}
