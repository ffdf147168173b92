/*
 * Declares the calls that sign a user in, renew the access token, read and edit the profile, and
 * handle registration and password resets. Each call is a coroutine that the caller awaits.
 * SessionService::restoreIfValid shows how they combine: getMe with the stored token, then
 * refreshSession when that token is refused, then getMe again with the new one.
 */
#pragma once

#include "models/auth_models.h"

#include <QJsonObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// Client of the authentication and profile endpoints under "/api/auth".
// Holds nothing but its base URL; every failure reaches the caller as an
// AppException with a Spanish text, or as AuthTokenInvalidException.
class AuthService
{
public:
    explicit AuthService(QString baseUrl, std::chrono::milliseconds limit = std::chrono::seconds(15),
                         std::chrono::milliseconds unboundedLimit = std::chrono::seconds(60),
                         std::chrono::milliseconds logoutLimit = std::chrono::seconds(10));

    const QString &baseUrl() const { return m_baseUrl; }

    // Arguments are taken by value so the coroutine keeps its own copies while suspended; the
    // service object itself must outlive the task, since a member coroutine holds only its this
    // pointer.
    QCoro::Task<AuthLoginResponse> login(AuthLoginRequest request) const;
    QCoro::Task<AuthRefreshResponse> refreshSession(QString refreshToken) const;
    QCoro::Task<QJsonObject> getMe(QString accessToken, std::optional<QString> organizationId) const;
    // Never fails.
    QCoro::Task<void> logout(QString accessToken) const;
    QCoro::Task<void> registerWithToken(QString email, QString nombre, QString password, QString tokenRegistro) const;
    QCoro::Task<void> sendPasswordResetEmail(QString email, QString resetBaseUrl) const;
    QCoro::Task<void> confirmPasswordReset(QString codigo, QString nuevaPassword, QString token) const;
    QCoro::Task<void> patchMeLocalizacion(QString localeTag, QString currencyDisplayMode, QString currencyCode,
                                          std::optional<QString> organizationId, QString countryCode,
                                          QString timezone, QString accessToken) const;

private:
    QString m_baseUrl;
    std::chrono::milliseconds m_limit;
    std::chrono::milliseconds m_unboundedLimit;
    std::chrono::milliseconds m_logoutLimit;
};
