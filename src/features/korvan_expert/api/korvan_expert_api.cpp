#include "features/korvan_expert/api/korvan_expert_api.h"

#include "core/errors/app_exception.h"

#include <QJsonObject>

KorvanExpertApi::KorvanExpertApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                                 std::chrono::milliseconds timeout)
    : ApiClient(std::move(baseUrl), getToken, getOrgId)
    , m_getToken(std::move(getToken))
    , m_getOrgId(std::move(getOrgId))
    , m_timeout(timeout)
{
}

QString KorvanExpertApi::sesionNoValidaText()
{
    return QStringLiteral("Sesión no válida. Vuelve a iniciar sesión.");
}

QString KorvanExpertApi::timeoutText()
{
    return QStringLiteral("El servidor tardó demasiado. Verifica Groq o, si usas Ollama, que el servicio esté "
                          "activo (AI_PROVIDER_FALLBACK=ollama).");
}

QString KorvanExpertApi::respuestaInvalidaText()
{
    return QStringLiteral("Respuesta inválida del servidor");
}

QUrl KorvanExpertApi::consultarUrl() const
{
    return urlPlain(QStringLiteral("/api/auth/ayuda/consultar"));
}

QCoro::Task<KorvanExpertReply> KorvanExpertApi::consultar(KorvanExpertRequest request)
{
    const AliveGuard alive(lifetime());
    const auto scope = lifetime().scopeForCall();
    // Read once, and not through `cond ? co_await … : …`: gcc 12 destroys the
    // result of a co_await inside a conditional expression twice.
    QString token;
    if (m_getToken)
        token = co_await m_getToken();
    if (!alive)
        throw CancelledException();
    if (token.trimmed().isEmpty())
        throw AppException(sesionNoValidaText());
    const QString orgId = m_getOrgId ? m_getOrgId() : QString();

    const QUrl url = consultarUrl();
    HttpRequest http;
    http.method = "POST";
    http.url = url;
    http.headers = buildHeaders(token, orgId, true);
    http.body = request.toJson().toJson();
    http.deadline = m_timeout;
    http.timeoutMessage = timeoutText();
    // Only locals after this: the reply outlives nothing of the client.
    const HttpResponse response = co_await sendHttpInScope(scope, std::move(http));

    // Decoded before the status is looked at: an error page that is not JSON
    // reads as an invalid reply too.
    QJsonValue decoded;
    try {
        decoded = decodeJson(response.body);
    } catch (const DecodeException &) {
        throw AppException(respuestaInvalidaText());
    }
    if (!decoded.isObject())
        throw AppException(respuestaInvalidaText());
    const QJsonObject reply = decoded.toObject();
    if (response.status != 200)
        throw ApiException(response.status, response.body, korvanExpertFormatHttpError(response.status, reply, url));
    co_return KorvanExpertReply::fromJson(reply);
}
