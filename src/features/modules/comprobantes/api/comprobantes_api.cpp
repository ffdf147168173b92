#include "features/modules/comprobantes/api/comprobantes_api.h"

namespace {

const QString kComprobantes = QStringLiteral("/comprobantes");

} // namespace

ComprobantesApi::ComprobantesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                                 std::chrono::milliseconds deadline)
    : ApiClient(std::move(baseUrl), std::move(getToken), std::move(getOrgId))
    , m_deadline(deadline)
{
}

QCoro::Task<QJsonObject> ComprobantesApi::uploadAdjunto(QByteArray bytes, QString fileName,
                                                        std::optional<QString> contentType)
{
    MultipartFile file{QStringLiteral("file"), std::move(fileName), contentType.value_or(QString()).toUtf8(),
                       std::move(bytes)};
    return upload(kComprobantes + QStringLiteral("/upload-adjunto"), std::move(file),
                  QStringLiteral("Error subiendo adjunto"));
}

QCoro::Task<QJsonObject> ComprobantesApi::uploadXmlFiscal(QByteArray bytes, QString fileName)
{
    MultipartFile file{QStringLiteral("file"), std::move(fileName), QByteArray("application/xml"), std::move(bytes)};
    return upload(kComprobantes + QStringLiteral("/upload-xml-fiscal"), std::move(file),
                  QStringLiteral("Error subiendo XML"));
}

QCoro::Task<QJsonObject> ComprobantesApi::upload(QString path, MultipartFile file, QString failurePrefix)
{
    CallOptions options;
    options.deadline = m_deadline;
    QList<MultipartFile> files{std::move(file)};
    QCoro::Task<HttpResponse> sending = sendMultipart(urlUnderApiAuth(path), {}, std::move(files), options);
    const HttpResponse r = co_await std::move(sending);
    if (r.status < 200 || r.status >= 300)
        throw ApiException(r.status, r.body,
                           failurePrefix + QStringLiteral(" (%1): ").arg(r.status) + QString::fromUtf8(r.body));
    const QJsonValue answer = decodeJson(r.body);
    if (!answer.isObject())
        throw DecodeException(QStringLiteral("FormatException: la respuesta de la subida no es un objeto JSON"));
    co_return answer.toObject();
}
