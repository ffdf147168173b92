/*
 * Sends the authentication requests of the program and turns their outcomes into results or
 * exceptions with text for the user. Each request method except logout describes its endpoint,
 * headers and JSON body and hands them to call, which sends them, checks the status and decodes
 * the reply. A refused token surfaces as AuthTokenInvalidException and other failures as
 * AuthServiceException, so callers can tell a lost session from a passing problem. Logout bypasses
 * call because its outcome is ignored. The coroutines work on copies and not on the service
 * object, so a request in flight does not depend on its lifetime.
 */
#include "services/auth/auth_service.h"

#include "core/api/api_client.h"
#include "core/api/http.h"
#include "core/api/url_rules.h"
#include "core/api/mensaje_error_amigable.h"

#include <QList>

namespace {

// A failure that already carries the text the user should read.
class AuthServiceException : public AppException
{
public:
    using AppException::AppException;
};

// What call needs to know about one endpoint. Only the statuses listed in success count as such,
// and limit becomes the deadline of the request.
struct Endpoint
{
    QByteArray method;
    QString path;
    QList<int> success;
    QString fallback;          // followed by the status and ")"
    QString timeoutText;
    std::chrono::milliseconds limit;
};

QUrl buildUrl(const QString &base, const QString &path)
{
    return url_rules::resolve(base, path);
}

RawHeaders headers(bool hasBody, const QString &token = {}, const std::optional<QString> &orgId = std::nullopt)
{
    RawHeaders h;
    h.emplaceBack("Accept", "application/json");
    if (hasBody)
        h.emplaceBack("Content-Type", "application/json");
    if (!token.isEmpty())
        h.emplaceBack("Authorization", "Bearer " + token.toUtf8());
    // A blank organization id counts as none, so the header is left out instead of being sent
    // empty.
    if (orgId && !orgId->trimmed().isEmpty())
        h.emplaceBack("X-Organization-Id", orgId->trimmed().toUtf8());
    return h;
}

// Tries the sources from the most to the least specific: the message found in a FastAPI error
// body, then the raw body made readable, then the fallback. A login answered with status 503 and
// an empty body gives "Error al iniciar sesión (503)".
QString extractErrorMessage(const HttpResponse &response, const QString &fallback)
{
    const QString body = QString::fromUtf8(response.body);
    if (const auto fromBody = mensajeDesdeCuerpoFastapi(body))
        return *fromBody;
    const QString trimmed = body.trimmed();
    if (!trimmed.isEmpty())
        return mensajeErrorAmigable(trimmed);
    return fallback + QString::number(response.status) + QLatin1Char(')');
}

// The text of an AppException is taken from message(); other exceptions only offer what(), read as
// UTF-8.
QString ownDescription(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppException *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

QJsonObject decodeObject(const QByteArray &body)
{
    const QJsonValue v = decodeJson(body);
    // Without this test toObject() would quietly turn an array or a plain value into an empty
    // object, and the error would show up later as missing fields.
    if (!v.isObject())
        throw DecodeException(QStringLiteral("la respuesta no es un objeto JSON"));
    return v.toObject();
}

// The match is exact, not by range: 201 is a success for the registration but a failure for the
// login.
bool isSuccess(const Endpoint &e, int status)
{
    for (int s : e.success)
        if (s == status)
            return true;
    return false;
}

// Sends and maps every failure by the rules the endpoints share: a time-out
// gives the endpoint's text, a refused token and texts raised here pass
// through, anything else becomes "Error de conexión: …". `refusal` lists the
// statuses that mean the token was refused; `fixedFailure`, when set, words
// every other status.
template<typename T, typename Decode>
QCoro::Task<T> call(QString base, Endpoint endpoint, RawHeaders hdrs, std::optional<QByteArray> body,
                    QList<int> refusal, std::optional<QString> fixedFailure, Decode decode)
{
    // The parameters are taken by value because the coroutine outlives the method that called it,
    // whose endpoint and body are locals. References to them would dangle after the first
    // suspension.
    try {
        HttpRequest req;
        req.method = endpoint.method;
        req.url = buildUrl(base, endpoint.path);
        req.headers = std::move(hdrs);
        req.body = std::move(body);
        req.deadline = endpoint.limit;
        req.timeoutMessage = endpoint.timeoutText;
        const HttpResponse response = co_await sendHttp(std::move(req));
        // Decoding happens inside the try block, so a success status with an unusable body is also
        // reported as "Error de conexión: " plus the reason.
        if (isSuccess(endpoint, response.status))
            co_return decode(response);
        // Refusals are looked for before any text is built, so they win over fixedFailure and over
        // the message in the body.
        for (int s : refusal)
            if (s == response.status)
                throw AuthTokenInvalidException();
        throw AuthServiceException(fixedFailure ? *fixedFailure : extractErrorMessage(response, endpoint.fallback));
    } catch (const TimeoutException &) {
        throw AuthServiceException(endpoint.timeoutText);
    } catch (const AuthTokenInvalidException &) {
        // These two handlers must stay ahead of the one for std::exception, which would otherwise
        // put the connection prefix before texts that are already final and hide the refused
        // token.
        throw;
    } catch (const AuthServiceException &) {
        throw;
    } catch (const std::exception &e) {
        throw AuthServiceException(QStringLiteral("Error de conexión: ") + ownDescription(e));
    }
}


// Fails inside the task, as a refusal from the service would.
QCoro::Task<AuthRefreshResponse> refusedBeforeSending()
{
    throw AuthTokenInvalidException();
    // Not reached, but it makes this function a coroutine. Without it the exception would leave at
    // the call itself instead of being kept in the task until it is awaited.
    co_return AuthRefreshResponse{};
}

// Gives the endpoints without a result a void task. call needs a value to return, so they decode
// to a dummy bool that is dropped here, while exceptions still pass through the await.
QCoro::Task<void> discard(QCoro::Task<bool> task)
{
    co_await std::move(task);
}

QCoro::Task<void> sendIgnoringOutcome(HttpRequest req)
{
    try {
        co_await sendHttp(std::move(req));
    } catch (...) {
        // The login is already cleared locally; the service's answer changes nothing.
    }
}

} // namespace

// Most requests use limit; unboundedLimit serves only the password reset mail and logoutLimit only
// the logout.
AuthService::AuthService(QString baseUrl, std::chrono::milliseconds limit, std::chrono::milliseconds unboundedLimit,
                         std::chrono::milliseconds logoutLimit)
    : m_baseUrl(std::move(baseUrl)), m_limit(limit), m_unboundedLimit(unboundedLimit), m_logoutLimit(logoutLimit)
{
}

QCoro::Task<AuthLoginResponse> AuthService::login(AuthLoginRequest request) const
{
    const Endpoint e{"POST", QStringLiteral("/api/auth/login"), {200}, QStringLiteral("Error al iniciar sesión ("),
                     QStringLiteral("El servidor no responde. Verifica la conexión con el backend de producción."),
                     m_limit};
    // The refusal list is empty, so a 401 here does not count as a refused token and the user
    // reads the message of the reply.
    return call<AuthLoginResponse>(m_baseUrl, e, headers(true), request.toJson().toJson(), {}, std::nullopt,
                                               [](const HttpResponse &r) {
                                                   return AuthLoginResponse::fromJson(decodeObject(r.body));
                                               });
}

QCoro::Task<AuthRefreshResponse> AuthService::refreshSession(QString refreshToken) const
{
    const QString token = refreshToken.trimmed();
    // A blank token is treated as refused without using the network, so callers handle one kind of
    // failure for both cases.
    if (token.isEmpty())
        return refusedBeforeSending();
    const Endpoint e{"POST", QStringLiteral("/api/auth/refresh"), {200}, QStringLiteral("No se pudo renovar la sesión ("),
                     QStringLiteral("El servidor no responde al renovar la sesión."), m_limit};
    const QByteArray body = OrderedJsonObject{{QStringLiteral("token_refresco"), token}}.toJson();
    // Both 400 and 401 mean that the refresh token was refused. Another status, such as 500, gives
    // an AuthServiceException.
    return call<AuthRefreshResponse>(m_baseUrl, e, headers(true), body, {400, 401}, std::nullopt,
                                                 [](const HttpResponse &r) {
                                                     return AuthRefreshResponse::fromJson(decodeObject(r.body));
                                                 });
}

QCoro::Task<QJsonObject> AuthService::getMe(QString accessToken, std::optional<QString> organizationId) const
{
    // The fallback is left empty because the fixed text passed below words every failure status
    // other than 401.
    const Endpoint e{"GET", QStringLiteral("/api/auth/me"), {200}, {}, QStringLiteral("El servidor no responde."), m_limit};
    return call<QJsonObject>(m_baseUrl, e, headers(false, accessToken, organizationId), std::nullopt, {401},
                                         QStringLiteral("Error al obtener información del usuario"),
                                         [](const HttpResponse &r) { return decodeObject(r.body); });
}

QCoro::Task<void> AuthService::logout(QString accessToken) const
{
    HttpRequest req;
    req.method = "POST";
    req.url = buildUrl(m_baseUrl, QStringLiteral("/api/auth/logout"));
    req.headers = headers(false, accessToken);
    req.deadline = m_logoutLimit;
    // The answer's status is not examined, and an error while sending is swallowed, so awaiting
    // this task does not report a failed logout.
    return sendIgnoringOutcome(std::move(req));
}

QCoro::Task<void> AuthService::registerWithToken(QString email, QString nombre, QString password,
                                                 QString tokenRegistro) const
{
    const Endpoint e{"POST", QStringLiteral("/api/auth/register-with-token"), {200, 201},
                     QStringLiteral("Error al crear cuenta con token ("),
                     QStringLiteral("El servidor no responde. Verifica que el backend esté en ejecución."), m_limit};
    // The password is sent exactly as typed, since blanks may belong to it; the other fields are
    // trimmed and the email is also lower-cased.
    const QByteArray body = OrderedJsonObject{
        {QStringLiteral("token_registro"), tokenRegistro.trimmed()},
        {QStringLiteral("email"), email.trimmed().toLower()},
        {QStringLiteral("password"), password},
        {QStringLiteral("nombre"), nombre.trimmed()},
    }.toJson();
    return discard(call<bool>(m_baseUrl, e, headers(true), body, {}, std::nullopt, [](const HttpResponse &) { return true; }));
}

QCoro::Task<void> AuthService::sendPasswordResetEmail(QString email, QString resetBaseUrl) const
{
    // No limit of its own: the program-wide deadline applies.
    const Endpoint e{"POST", QStringLiteral("/api/auth/password-reset/request"), {200, 202},
                     QStringLiteral("Error al enviar correo de recuperación ("),
                     QStringLiteral("El servidor no responde."), m_unboundedLimit};
    const QByteArray body = OrderedJsonObject{
        {QStringLiteral("email"), email.trimmed().toLower()},
        {QStringLiteral("reset_base_url"), resetBaseUrl},
    }.toJson();
    return discard(call<bool>(m_baseUrl, e, headers(true), body, {}, std::nullopt, [](const HttpResponse &) { return true; }));
}

QCoro::Task<void> AuthService::confirmPasswordReset(QString codigo, QString nuevaPassword, QString token) const
{
    const Endpoint e{"POST", QStringLiteral("/api/auth/password/reset"), {200},
                     QStringLiteral("No se pudo restablecer la contraseña ("), QStringLiteral("El servidor no responde."),
                     m_limit};
    // As in the registration, only the password keeps its outer blanks.
    const QByteArray body = OrderedJsonObject{
        {QStringLiteral("token"), token.trimmed()},
        {QStringLiteral("codigo"), codigo.trimmed()},
        {QStringLiteral("nueva_password"), nuevaPassword},
    }.toJson();
    return discard(call<bool>(m_baseUrl, e, headers(true), body, {}, std::nullopt, [](const HttpResponse &) { return true; }));
}

QCoro::Task<void> AuthService::patchMeLocalizacion(QString localeTag, QString currencyDisplayMode, QString currencyCode,
                                                   std::optional<QString> organizationId, QString countryCode,
                                                   QString timezone, QString accessToken) const
{
    const Endpoint e{"PATCH", QStringLiteral("/api/auth/me/localizacion"), {200},
                     QStringLiteral("No se pudo guardar la configuración ("), QStringLiteral("El servidor no responde."),
                     m_limit};
    // The parameters are mostly plain strings in another order than these keys, so a swapped
    // argument would still compile. Codes go out in upper case ("mxn" becomes "MXN") and the
    // display mode in lower case, while the time zone and locale stay unchanged.
    const QByteArray body = OrderedJsonObject{
        {QStringLiteral("timezone"), timezone},
        {QStringLiteral("locale"), localeTag},
        {QStringLiteral("moneda_preferida"), currencyCode.toUpper()},
        {QStringLiteral("pais_codigo"), countryCode.toUpper()},
        {QStringLiteral("moneda_display_modo"), currencyDisplayMode.toLower()},
    }.toJson();
    // This request acts for a logged-in user, so a 401 is reported as a refused token, as in
    // getMe.
    return discard(call<bool>(m_baseUrl, e, headers(true, accessToken, organizationId), body, {401}, std::nullopt,
                              [](const HttpResponse &) { return true; }));
}
