#pragma once

#include <QString>

// The session's service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kAuthLogin = QStringLiteral("/api/auth/login");
inline const QString kAuthLogout = QStringLiteral("/api/auth/logout");
inline const QString kAuthRefresh = QStringLiteral("/api/auth/refresh");
inline const QString kAuthMe = QStringLiteral("/api/auth/me");
inline const QString kAuthMeLocalizacion = QStringLiteral("/api/auth/me/localizacion");
inline const QString kAuthRegisterWithToken = QStringLiteral("/api/auth/register-with-token");
inline const QString kAuthPasswordResetRequest = QStringLiteral("/api/auth/password-reset/request");
inline const QString kAuthPasswordReset = QStringLiteral("/api/auth/password/reset");

} // namespace test_routes
