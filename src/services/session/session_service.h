#pragma once

#include "models/auth_models.h"

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// What a restore at start-up hands to the signed-in root.
struct SessionRestoreResult
{
    QString accessToken;
    QString displayName;
    std::optional<QJsonObject> me; // none when the service could not be reached
};

// The rules of the login state: local expiry (token expiry and idle limits),
// clearing, what a sign-in stores, and the restore with one refresh.
class SessionService
{
public:
    static constexpr qint64 kIdleLimitRememberMeSecs = 14400; // 4 h
    static constexpr qint64 kIdleLimitSecs = 1800;            // 30 min

    static QCoro::Task<bool> isSessionExpiredLocally();
    static QCoro::Task<void> clearExpiredSession();
    static QCoro::Task<void> onLoginSuccess(bool rememberMe, AuthLoginResponse response);
    // `baseUrl` defaults to the build-time service origin.
    static QCoro::Task<std::optional<SessionRestoreResult>> restoreIfValid(std::optional<QString> baseUrl = std::nullopt);

    // Bumped by every sign-in. A restore that started before a sign-in stops
    // without touching the stores, so a late restore can never clear or
    // overwrite the login made meanwhile.
    static quint64 loginGeneration();

    // The profile's `nombre`, else its `email` (as text, trimmed); "Usuario" when both are empty.
    static QString displayNameFromMe(const QJsonObject &me);
};
