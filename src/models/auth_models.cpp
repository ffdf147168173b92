/*
 * Turns the sign-in and refresh messages into JSON and back. The fromJson functions read each key
 * through small helpers that throw DecodeException naming the key, so a caller gets either a
 * complete object or an error. The toJson functions build ordered objects, whose keys stand in the
 * order they are inserted.
 */
#include "models/auth_models.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"

namespace {

QString requiredString(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    // A missing key gives an undefined value, so this one test covers missing, null and other
    // types. An empty string passes.
    if (!v.isString())
        throw DecodeException(QStringLiteral("el campo «%1» falta o no es texto").arg(key));
    return v.toString();
}

std::optional<QString> optionalString(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    // Missing and null both mean no value; a value of another type is still an error.
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        throw DecodeException(QStringLiteral("el campo «%1» no es texto").arg(key));
    return v.toString();
}

qint64 requiredInteger(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    // Only a JSON number counts: an id sent as the text "12" is refused here, unlike
    // id_organizacion below.
    const auto n = v.isDouble() ? json::integer(v) : std::nullopt;
    if (!n)
        throw DecodeException(QStringLiteral("el campo «%1» falta o no es un entero").arg(key));
    return *n;
}

} // namespace

OrderedJsonObject AuthLoginRequest::toJson() const
{
    return OrderedJsonObject{
        {QStringLiteral("email"), email.trimmed().toLower()},
        {QStringLiteral("password"), password},
        {QStringLiteral("recordar_sesion"), recordarSesion},
    };
}

AuthLoginResponse AuthLoginResponse::fromJson(const QJsonObject &json)
{
    AuthLoginResponse r;
    r.tokenAcceso = requiredString(json, QStringLiteral("token_acceso"));
    r.tokenRefresco = optionalString(json, QStringLiteral("token_refresco"));
    r.fechaExpiracion = requiredString(json, QStringLiteral("fecha_expiracion"));
    r.idUsuario = requiredInteger(json, QStringLiteral("id_usuario"));
    r.email = requiredString(json, QStringLiteral("email"));
    r.nombre = optionalString(json, QStringLiteral("nombre"));
    // An integer is taken as it is; anything else is read as integer text.
    const QJsonValue org = json.value(QStringLiteral("id_organizacion"));
    if (org.isDouble())
        r.idOrganizacion = json::integer(org);
    else
        r.idOrganizacion = json::integer(QJsonValue(json::text(org)));
    return r;
}

OrderedJsonObject AuthLoginResponse::toJson() const
{
    OrderedJsonObject o;
    o.insert(QStringLiteral("token_acceso"), tokenAcceso);
    // The key is written even when there is no token, and the same goes for nombre;
    // id_organizacion is the one that is left out when empty.
    o.insert(QStringLiteral("token_refresco"), tokenRefresco ? OrderedJsonValue(*tokenRefresco) : OrderedJsonValue());
    o.insert(QStringLiteral("fecha_expiracion"), fechaExpiracion);
    o.insert(QStringLiteral("id_usuario"), idUsuario);
    o.insert(QStringLiteral("email"), email);
    o.insert(QStringLiteral("nombre"), nombre ? OrderedJsonValue(*nombre) : OrderedJsonValue());
    if (idOrganizacion)
        o.insert(QStringLiteral("id_organizacion"), *idOrganizacion);
    return o;
}

AuthRefreshResponse AuthRefreshResponse::fromJson(const QJsonObject &json)
{
    // The values follow the order of the struct's fields. Both are strings, so swapping them would
    // still compile.
    return AuthRefreshResponse{requiredString(json, QStringLiteral("token_acceso")),
                               requiredString(json, QStringLiteral("fecha_expiracion"))};
}
