#pragma once

#include "features/lookups/identity_lookups_api.h"
#include "features/modules/clientes/models/cliente.h"
#include "features/registers/register_api.h"

#include <QList>

// The customers' endpoints under "/api/auth", plus the RUC lookup (the
// shared identity look-ups' client, the exchange under the default deadline).
class ClientesApi : public RegisterApi<Cliente>
{
public:
    ClientesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId);

    static RegisterApiTable apiTable();

    using RegisterApi::create;
    using RegisterApi::update;
    QCoro::Task<Cliente> create(ClienteInput input) { return RegisterApi::create(clienteBody(input)); }
    QCoro::Task<Cliente> update(qint64 id, ClienteInput input) { return RegisterApi::update(id, clienteBody(input)); }
    QCoro::Task<RucLookupResult> lookupRuc(QString ruc) { return m_lookups.lookupRuc(std::move(ruc), std::nullopt); }

    // The body of a create or update, keys in the service's order.
    static QByteArray clienteBody(const ClienteInput &input);
    // The customers of a list reply body.
    static QList<Cliente> readList(const QByteArray &body);

private:
    IdentityLookupsApi m_lookups;
};
