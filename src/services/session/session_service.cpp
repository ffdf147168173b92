/*
 * Decides at start-up whether a stored login can still be used, and records new ones. A restore
 * first applies the local expiry rules, then asks the profile endpoint, and falls back to one
 * token refresh when the service refuses the token. StorageService holds the tokens and times,
 * while a process-wide counter lets a restore notice a sign-in that happened during one of its
 * waits.
 */
#include "services/session/session_service.h"

#include "config/api_config.h"
#include "core/api/json_readers.h"
#include "core/time/clock.h"
#include "services/auth/auth_service.h"
#include "services/storage/storage_service.h"

namespace {

quint64 &generationCounter()
{
    static quint64 g = 0;
    return g;
}

// Thrown inside a restore when a sign-in happened meanwhile.
class RestoreSuperseded : public AppException
{
public:
    RestoreSuperseded() : AppException(QStringLiteral("restore superseded by a sign-in")) {}
};

// Call it after a wait and before touching the stores; the exception leaves refreshAndReadProfile,
// and restoreIfValid turns it into an empty result.
void ensureCurrent(quint64 generation)
{
    if (generation != generationCounter())
        throw RestoreSuperseded();
}

bool isBlank(const std::optional<QString> &s)
{
    return !s || s->trimmed().isEmpty();
}

// The refresh step of a restore: any failure inside it ends the login.
QCoro::Task<SessionRestoreResult> refreshAndReadProfile(const AuthService &auth, QString refreshToken,
                                                        std::optional<QString> organizationId, quint64 generation)
{
    const AuthRefreshResponse refreshed = co_await auth.refreshSession(refreshToken);
    ensureCurrent(generation);
    const bool rememberMe = StorageService::getSessionRememberMe();
    // Saving replaces the whole pair, so the refresh token is passed again or it would be lost;
    // rememberMe keeps the earlier choice of whether the vault holds it.
    co_await StorageService::saveTokens(refreshed.tokenAcceso, refreshToken, rememberMe);
    StorageService::updateSessionExpiration(refreshed.fechaExpiracion);
    const QJsonObject me = co_await auth.getMe(refreshed.tokenAcceso, organizationId);
    ensureCurrent(generation);
    StorageService::touchSessionActivity();
    const SessionRestoreResult restored{refreshed.tokenAcceso, SessionService::displayNameFromMe(me), me};
    co_return restored;
}

} // namespace

quint64 SessionService::loginGeneration()
{
    return generationCounter();
}

QString SessionService::displayNameFromMe(const QJsonObject &me)
{
    QString name = json::text(me.value(QStringLiteral("nombre"))).trimmed();
    if (name.isEmpty())
        name = json::text(me.value(QStringLiteral("email"))).trimmed();
    return name.isEmpty() ? QStringLiteral("Usuario") : name;
}

QCoro::Task<bool> SessionService::isSessionExpiredLocally()
{
    const TokenPair tokens = co_await StorageService::getTokens();
    if (isBlank(tokens.accessToken))
        co_return true;

    const QDateTime now = appClock().nowUtc();
    // A missing or unreadable expiry skips this check, and the exact expiry instant still counts
    // as valid.
    if (const auto expiresAt = StorageService::getSessionExpiresAt(); expiresAt && now > *expiresAt)
        co_return true;

    const bool rememberMe = StorageService::getSessionRememberMe();
    const auto lastActivity = StorageService::getSessionLastActivity();
    if (!lastActivity) {
        // Without a recorded activity the idle time starts now.
        StorageService::touchSessionActivity();
        co_return false;
    }
    const qint64 elapsedMs = now.toMSecsSinceEpoch() - lastActivity->toMSecsSinceEpoch();
    // Seconds to milliseconds: 1800 becomes 1800000, so exactly 30 minutes idle passes and one
    // millisecond more expires.
    const qint64 limitMs = (rememberMe ? kIdleLimitRememberMeSecs : kIdleLimitSecs) * 1000;
    // Equal to the limit, or negative (a clock set back), is not expired.
    co_return elapsedMs > limitMs;
}

QCoro::Task<void> SessionService::clearExpiredSession()
{
    co_await StorageService::clearTokens();
}

QCoro::Task<void> SessionService::onLoginSuccess(bool rememberMe, AuthLoginResponse response)
{
    // Raised before the tokens are saved, so a restore resuming during the save already sees
    // itself outdated.
    ++generationCounter();
    co_await StorageService::saveTokens(response.tokenAcceso, response.tokenRefresco, rememberMe);
    StorageService::saveSessionMeta(response.fechaExpiracion, rememberMe);
}

QCoro::Task<std::optional<SessionRestoreResult>> SessionService::restoreIfValid(std::optional<QString> baseUrl)
{
    // Taken before the first wait, so a sign-in during the expiry check is noticed too.
    const quint64 generation = generationCounter();
    if (co_await isSessionExpiredLocally()) {
        if (generation == generationCounter())
            co_await clearExpiredSession();
        co_return std::nullopt;
    }
    const TokenPair tokens = co_await StorageService::getTokens();
    if (isBlank(tokens.accessToken))
        co_return std::nullopt;
    const QString accessToken = *tokens.accessToken;

    const AuthService auth(baseUrl.value_or(ApiConfig::baseUrl()));
    const std::optional<QString> organizationId = StorageService::getOrganizationId();

    bool tokenRefused = false;
    try {
        const QJsonObject me = co_await auth.getMe(accessToken, organizationId);
        if (generation != generationCounter())
            co_return std::nullopt;
        StorageService::touchSessionActivity();
        const SessionRestoreResult restored{accessToken, displayNameFromMe(me), me};
        co_return restored;
    } catch (const AuthTokenInvalidException &) {
        // C++ forbids co_await in a catch handler, so the refusal is noted here and the refresh
        // runs after it.
        tokenRefused = true;
    } catch (...) {
        // Unreachable or failing service: the stored login stays valid.
    }
    if (generation != generationCounter())
        co_return std::nullopt;
    if (!tokenRefused) {
        // The profile is unknown here, so the result carries a generic name and no me.
        const SessionRestoreResult restored{accessToken, QStringLiteral("Usuario"), std::nullopt};
        co_return restored;
    }

    // No wait lies between the generation check and this point, so the clearing cannot hit a newer
    // login.
    if (isBlank(tokens.refreshToken)) {
        co_await clearExpiredSession();
        co_return std::nullopt;
    }
    try {
        // auth lives in this coroutine's frame, which stays alive while the refresh, holding a
        // reference to it, is awaited.
        co_return co_await refreshAndReadProfile(auth, *tokens.refreshToken, organizationId, generation);
    } catch (const RestoreSuperseded &) {
        co_return std::nullopt;
    } catch (...) {
        // A refused refresh, a time-out or a lost connection all end the login.
    }
    if (generation == generationCounter())
        co_await clearExpiredSession();
    co_return std::nullopt;
}
