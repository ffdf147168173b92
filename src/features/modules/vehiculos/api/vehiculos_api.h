#pragma once

#include "features/lookups/identity_lookups_api.h"
#include "features/modules/vehiculos/models/vehiculo.h"
#include "features/registers/register_api.h"

#include <chrono>
#include <optional>

// The vehicles' endpoints, "/api/auth" put in front unless the base URL ends
// with it, plus the plate lookup and the carriers' MTC lookup by RUC (the
// shared identity look-ups' client).
class VehiculosApi : public RegisterApi<Vehiculo>
{
public:
    static constexpr int pageSize = 20;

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
    QCoro::Task<std::optional<PlacaLookupResult>> lookupPlaca(QString placa)
    {
        return m_lookups.lookupPlaca(std::move(placa));
    }
    QCoro::Task<std::optional<MtcRucLookupResult>> lookupMtcPorRuc(QString ruc)
    {
        return m_lookups.lookupMtcPorRuc(std::move(ruc));
    }

    // Each lookup's deadline, counted from the sending (for calls started from now on).
    void setPlacaDeadline(std::chrono::milliseconds deadline) { m_lookups.setPlacaDeadline(deadline); }
    void setMtcDeadline(std::chrono::milliseconds deadline) { m_lookups.setMtcDeadline(deadline); }

    // A create leaves out every absent value; keys in the service's order.
    static QByteArray createBody(const VehiculoInput &values);
    // As a create, except that the four depreciation entries always go, an
    // absent one as null, so an update can clear them.
    static QByteArray updateBody(const VehiculoInput &values);
    static url_rules::QueryItems binQuery(const std::optional<QString> &fechaBaja);

private:
    IdentityLookupsApi m_lookups;
};
