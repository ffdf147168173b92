#pragma once

#include "core/api/api_client.h"

#include <QJsonObject>

#include <chrono>
#include <optional>

// The members and roles endpoints share their rules: only 200 is a success,
// an error is worded by the answer's `detail` text or the call's own text,
// and the path replaces whatever path the base URL holds. The token and the
// organisation are read at every call; every call keeps the whole-call deadline.
class AccesoApiClient : public ApiClient
{
public:
    static constexpr std::chrono::milliseconds defaultDeadline{60000};

    AccesoApiClient(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                    std::chrono::milliseconds deadline = defaultDeadline);

    bool isSuccessStatus(int status) const override { return status == 200; }

    // The `detail` of a JSON object body when it is a text, else `fallback`.
    static QString errorText(const QByteArray &body, const QString &fallback);

protected:
    // The answer as a JSON object; any other status or body fails with `fallback`'s rule.
    QCoro::Task<QJsonObject> callObject(QByteArray method, QString path, std::optional<QByteArray> body,
                                        QString fallback);
    // The answer's status only.
    QCoro::Task<void> callStatus(QByteArray method, QString path, QString fallback);

private:
    QCoro::Task<HttpResponse> call(QByteArray method, QString path, std::optional<QByteArray> body, QString fallback);

    std::chrono::milliseconds m_deadline;
};
