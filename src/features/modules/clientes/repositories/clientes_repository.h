#pragma once

#include "features/modules/clientes/api/clientes_api.h"
#include "features/registers/register_repository.h"

// The customers' calls under their time-outs; other modules also call the
// RUC lookup and the typed writes directly.
class ClientesRepository : public RegisterRecordRepository<Cliente, ClientesApi>
{
public:
    using RegisterRecordRepository::RegisterRecordRepository;

    QCoro::Task<Cliente> create(ClienteInput input) { return createBody(ClientesApi::clienteBody(input)); }
    QCoro::Task<Cliente> update(qint64 id, ClienteInput input) { return updateBody(id, ClientesApi::clienteBody(input)); }
    QCoro::Task<RucLookupResult> lookupByRuc(QString ruc)
    {
        return timed([api = &api(), ruc = std::move(ruc)] { return api->lookupRuc(ruc); }, IdentityLookupsApi::rucTimeout);
    }
};
