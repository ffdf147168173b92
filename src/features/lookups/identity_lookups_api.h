#pragma once

#include "features/lookups/identity_lookups.h"
#include "core/api/register_api_client.h"

#include <chrono>
#include <optional>

// The identity look-ups the registers share: RUC, DNI, plate and a carrier's
// MTC registration by RUC. Typed text is one encoded path segment, so it
// never changes the path ("", "." and ".." are refused before sending).
// The RUC path carries "/api/auth" itself and follows the base URL as it is;
// the other three go under "/api/auth" unless the base URL ends with it.
class IdentityLookupsApi : public RegisterApiClient
{
public:
    static constexpr std::chrono::milliseconds dniDeadline{12000};
    static constexpr std::chrono::milliseconds defaultPlacaDeadline{12000};
    static constexpr std::chrono::milliseconds defaultMtcDeadline{20000};
    static inline const QString rucTimeout = QStringLiteral("La consulta de RUC se demoró demasiado (timeout).");

    using RegisterApiClient::RegisterApiClient;

    // A refusal fails with "Error consultando RUC (<status>): <body>", an
    // answer that is not an object with DecodeException. Without
    // `exchangeDeadline` the exchange keeps the client's default deadline and
    // text; with it, that limit fails with `rucTimeout`. Callers choose:
    // customers and suppliers bound the exchange differently.
    QCoro::Task<RucLookupResult> lookupRuc(QString ruc, std::optional<std::chrono::milliseconds> exchangeDeadline);

    // None of these throws but for a cancelled login: a refusal, an unusable
    // answer, the deadline or a network failure all give none.
    QCoro::Task<std::optional<DniLookupResult>> lookupDni(QString dni);
    QCoro::Task<std::optional<PlacaLookupResult>> lookupPlaca(QString placa);
    QCoro::Task<std::optional<MtcRucLookupResult>> lookupMtcPorRuc(QString ruc);

    // The plate and MTC deadlines, counted from the sending (for calls started from now on).
    void setPlacaDeadline(std::chrono::milliseconds deadline) { m_placaDeadline = deadline; }
    void setMtcDeadline(std::chrono::milliseconds deadline) { m_mtcDeadline = deadline; }

    // The result of a decoded DNI answer; none unless it reports success.
    static std::optional<DniLookupResult> readDniAnswer(const QJsonValue &answer, const QString &askedDni);
    // The result of a decoded plate answer: the `data` object, else the whole answer.
    static std::optional<PlacaLookupResult> readPlacaAnswer(const QJsonValue &answer);
    // The result of a decoded MTC answer: the whole answer.
    static std::optional<MtcRucLookupResult> readMtcAnswer(const QJsonValue &answer);

private:
    // The 2xx body of a GET under "/api/auth" decoded, or none (refusal,
    // deadline, network). A `logTag` logs the URL before sending.
    QCoro::Task<std::optional<QJsonValue>> lookupJson(QString pathFormat, QString key,
                                                      std::chrono::milliseconds deadline, QString logTag);

    std::chrono::milliseconds m_placaDeadline = defaultPlacaDeadline;
    std::chrono::milliseconds m_mtcDeadline = defaultMtcDeadline;
};
