#pragma once

#include "features/lookups/identity_lookups.h"
#include "features/modules/vehiculos/models/vehiculo.h"
#include "features/registers/register_api.h"

#include <chrono>
#include <optional>

// The vehicles' endpoints, "/api/auth" put in front unless the base URL ends
// with it, plus the plate lookup and the carriers' MTC lookup by RUC.
class VehiculosApi : public RegisterApi<Vehiculo>
{
public:
    static constexpr int pageSize = 20;
    static constexpr std::chrono::milliseconds defaultPlacaDeadline{12000};
    static constexpr std::chrono::milliseconds defaultMtcDeadline{20000};

    VehiculosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId);

    static RegisterApiTable apiTable();

    using RegisterApi::create;
    using RegisterApi::deactivate;
    using RegisterApi::update;
    QCoro::Task<Vehiculo> create(const VehiculoInput &values) { return RegisterApi::create(createBody(values)); }
    QCoro::Task<Vehiculo> update(qint64 id, const VehiculoInput &values)
    {
        return RegisterApi::update(id, updateBody(values));
    }
    // The retirement date goes as the query `fecha_baja` only when there is one.
    QCoro::Task<void> deactivate(qint64 id, std::optional<QString> fechaBaja)
    {
        return RegisterApi::deactivate(id, binQuery(fechaBaja));
    }

    // Neither lookup ever throws but for a cancelled login: a refusal, an
    // unusable answer, the deadline or a network failure all give none.
    QCoro::Task<std::optional<PlacaLookupResult>> lookupPlaca(QString placa);
    QCoro::Task<std::optional<MtcRucLookupResult>> lookupMtcPorRuc(QString ruc);

    // Each lookup's deadline, counted from the sending (for calls started from now on).
    void setPlacaDeadline(std::chrono::milliseconds deadline) { m_placaDeadline = deadline; }
    void setMtcDeadline(std::chrono::milliseconds deadline) { m_mtcDeadline = deadline; }

    // A create leaves out every absent value; keys in the service's order.
    static QByteArray createBody(const VehiculoInput &values);
    // As a create, except that the four depreciation entries always go, an
    // absent one as null, so an update can clear them.
    static QByteArray updateBody(const VehiculoInput &values);
    static url_rules::QueryItems binQuery(const std::optional<QString> &fechaBaja);

    // The result of a decoded plate answer: the `data` object, else the whole answer.
    static std::optional<PlacaLookupResult> readPlacaAnswer(const QJsonValue &answer);
    // The result of a decoded MTC answer: the whole answer.
    static std::optional<MtcRucLookupResult> readMtcAnswer(const QJsonValue &answer);

private:
    // The 2xx body of a lookup decoded, or none (refusal, deadline, network).
    QCoro::Task<std::optional<QJsonValue>> lookupJson(QString pathFormat, QString key,
                                                      std::chrono::milliseconds deadline, bool logUrl);

    std::chrono::milliseconds m_placaDeadline = defaultPlacaDeadline;
    std::chrono::milliseconds m_mtcDeadline = defaultMtcDeadline;
};
