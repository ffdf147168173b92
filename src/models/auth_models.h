#pragma once

#include "core/api/ordered_json.h"
#include "core/errors/app_exception.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The sign-in body.
struct AuthLoginRequest
{
    QString email;
    QString password;
    bool recordarSesion = false;

    // Keys in the order email, password, recordar_sesion; the e-mail trimmed
    // and lower-cased, the password exactly as typed.
    OrderedJsonObject toJson() const;
};

// The sign-in answer. fromJson throws DecodeException when a required key is
// missing or of another type.
struct AuthLoginResponse
{
    QString tokenAcceso;
    std::optional<QString> tokenRefresco;
    QString fechaExpiracion;
    qint64 idUsuario = 0;
    QString email;
    std::optional<QString> nombre;
    std::optional<qint64> idOrganizacion;

    static AuthLoginResponse fromJson(const QJsonObject &json);
    OrderedJsonObject toJson() const;
};

// The refresh answer; it carries no new refresh token.
struct AuthRefreshResponse
{
    QString tokenAcceso;
    QString fechaExpiracion;

    static AuthRefreshResponse fromJson(const QJsonObject &json);
};

// The service refused the token: the only failure on which the login rules
// refresh or clear the login.
class AuthTokenInvalidException : public AppException
{
public:
    AuthTokenInvalidException() : AppException(QStringLiteral("La sesión no es válida o expiró.")) {}
};
