#pragma once

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class SecureStoreBackend;

struct TokenPair
{
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
};

// The one facade over the preference store, the secure store (tokens only)
// and the in-memory token pair of the run. Token operations are coroutines
// because they may touch the secure store; the others only touch the
// preference store and answer at once.
class StorageService
{
public:
    // Tokens and login metadata.
    static QCoro::Task<TokenPair> getTokens();
    static QCoro::Task<void> saveTokens(const QString &accessToken, const std::optional<QString> &refreshToken,
                                        bool persist);
    static QCoro::Task<void> clearTokens();
    static QCoro::Task<void> clearAll();

    static void saveSessionMeta(const QString &expiresAtIso, bool rememberMe);
    static void updateSessionExpiration(const QString &expiresAtIso);
    static void clearSessionMeta();
    static std::optional<QDateTime> getSessionExpiresAt();
    static bool getSessionRememberMe();
    static void touchSessionActivity();
    static std::optional<QDateTime> getSessionLastActivity();

    static void saveRememberMe(const QString &email, bool rememberMe);
    struct RememberMe
    {
        bool rememberMe = false;
        std::optional<QString> email;
    };
    static RememberMe getRememberMe();

    static void setOrganizationId(const std::optional<QString> &organizationId);
    static std::optional<QString> getOrganizationId();

    // Per-organisation values.
    static void setCachedRolUsuarioAppForOrg(const QString &organizationId, const QString &rol);
    static std::optional<QString> getCachedRolUsuarioAppForOrg(const QString &organizationId);
    static void setCachedRolFiscoraForOrg(const QString &organizationId, const QString &rol);
    static std::optional<QString> getCachedRolFiscoraForOrg(const QString &organizationId);
    static void setCertificadoFiscalSubidoParaOrg(const std::optional<QString> &organizationId, bool subido);
    static bool getCertificadoFiscalSubidoParaOrg(const std::optional<QString> &organizationId);
    static void setSireCredencialesValidadasParaOrg(const std::optional<QString> &organizationId, bool validadas);
    static bool getSireCredencialesValidadasParaOrg(const std::optional<QString> &organizationId);

    // Preferences: stored and returned unchanged; readers map unknown texts.
    static QString getThemeMode();
    static void setThemeMode(const QString &mode);
    static QString getShellVariant();
    static void setShellVariant(const QString &variant);
    static bool getShowTitleBreadcrumbBar();
    static void setShowTitleBreadcrumbBar(bool show);
    static bool getShowModuleIconsBar();
    static void setShowModuleIconsBar(bool show);
    static bool getShowKorvanExpertButton();
    static void setShowKorvanExpertButton(bool show);
    static QString getKorvanExpertButtonStyle();
    static void setKorvanExpertButtonStyle(const QString &style);
    static QString getModernHubFabStyle();
    static void setModernHubFabStyle(const QString &style);
    static bool getNotifInboxEnabled();
    static void setNotifInboxEnabled(bool enabled);
    static bool getNotifActividadEnabled();
    static void setNotifActividadEnabled(bool enabled);
    static bool getNotifVencimientosEnabled();
    static void setNotifVencimientosEnabled(bool enabled);
    static bool getNotifSystemEnabled();

    // Wiring: the vault in use (the keychain by default) and its per-call bound.
    static void setSecureBackend(std::shared_ptr<SecureStoreBackend> backend);
    static constexpr std::chrono::milliseconds defaultSecureCallTimeout{2000};
    static void setSecureCallTimeout(std::chrono::milliseconds timeout);
    // Completes when every queued secure-store job has finished (tests, shutdown).
    static QCoro::Task<void> flushSecureStore();
    // Forgets the in-memory tokens, as a restart would.
    static void resetMemoryForTests();
};
