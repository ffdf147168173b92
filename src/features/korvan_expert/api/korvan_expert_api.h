#pragma once

#include "core/api/api_client.h"
#include "features/korvan_expert/models/korvan_expert_models.h"

#include <chrono>

// The help assistant's one endpoint. It reads the token and organisation once
// per question and maps statuses its own way; its failures carry the texts
// the chat shows: a blank token, a reply that is not a JSON object, a status
// other than 200, an empty answer, and the time-out.
class KorvanExpertApi : public ApiClient
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{45000};

    KorvanExpertApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                    std::chrono::milliseconds timeout = kDefaultTimeout);

    // The base URL without its trailing "/" followed by the path, joined as text.
    QUrl consultarUrl() const;

    QCoro::Task<KorvanExpertReply> consultar(KorvanExpertRequest request);

    static QString sesionNoValidaText();
    static QString timeoutText();
    static QString respuestaInvalidaText();

private:
    TokenProvider m_getToken;
    OrgIdProvider m_getOrgId;
    std::chrono::milliseconds m_timeout;
};
