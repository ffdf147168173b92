#pragma once

#include "features/lookups/identity_lookups_api.h"
#include "features/modules/conductores/models/conductor.h"
#include "features/registers/register_api.h"

#include <optional>

// The drivers' endpoints, "/api/auth" put in front unless the base URL ends
// with it, plus the DNI lookup (the shared identity look-ups' client).
class ConductoresApi : public RegisterApi<Conductor>
{
public:
    static constexpr int pageSize = 20;

    ConductoresApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId);

    static RegisterApiTable apiTable();

    using RegisterApi::create;
    using RegisterApi::update;
    QCoro::Task<Conductor> create(QString dni, QString nombre, QString licencia)
    {
        return RegisterApi::create(conductorBody(dni, nombre, licencia));
    }
    QCoro::Task<Conductor> update(qint64 id, QString dni, QString nombre, QString licencia)
    {
        return RegisterApi::update(id, conductorBody(dni, nombre, licencia));
    }
    // Never throws but for a cancelled login: a refusal, a broken or
    // unsuccessful answer, a time-out or a network failure all give none.
    QCoro::Task<std::optional<DniLookupResult>> lookupDni(QString dni) { return m_lookups.lookupDni(std::move(dni)); }

    // The body of a create or update, keys in the service's order.
    static QByteArray conductorBody(const QString &dni, const QString &nombre, const QString &licencia);

private:
    IdentityLookupsApi m_lookups;
};
