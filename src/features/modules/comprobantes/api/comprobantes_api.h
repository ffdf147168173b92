#pragma once

#include "core/api/api_client.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

// The client of the purchase-voucher endpoints ("/comprobantes", under
// "/api/auth"). Uploads send one multipart part "file" and keep the core
// client's whole-call deadline, so no caller waits on them for ever.
class ComprobantesApi : public ApiClient
{
public:
    static constexpr std::chrono::milliseconds kDeadline{60000};

    ComprobantesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                    std::chrono::milliseconds deadline = kDeadline);

    // A stored attachment; the answer holds its "id_archivo". No content
    // type sends the bytes as "application/octet-stream".
    QCoro::Task<QJsonObject> uploadAdjunto(QByteArray bytes, QString fileName,
                                           std::optional<QString> contentType = std::nullopt);
    // A voucher's XML, sent as "application/xml".
    QCoro::Task<QJsonObject> uploadXmlFiscal(QByteArray bytes, QString fileName);

private:
    QCoro::Task<QJsonObject> upload(QString path, MultipartFile file, QString failurePrefix);

    std::chrono::milliseconds m_deadline;
};
