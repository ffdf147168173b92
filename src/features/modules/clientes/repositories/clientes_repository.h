#pragma once

#include "features/modules/clientes/api/clientes_api.h"
#include "features/modules/shared/registers/register_repository.h"

#include <memory>

class ClientesRepository : public RegisterRepository
{
public:
    explicit ClientesRepository(std::unique_ptr<ClientesApi> api,
                                std::chrono::milliseconds timeout = RegisterRepository::defaultTimeout);

    QCoro::Task<QList<Cliente>> list();
    QCoro::Task<Cliente> fetchById(qint64 id);
    QCoro::Task<Cliente> create(ClienteInput input);
    QCoro::Task<Cliente> update(qint64 id, ClienteInput input);
    QCoro::Task<void> deactivate(qint64 id);
    QCoro::Task<RucLookupResult> lookupByRuc(QString ruc);

private:
    std::unique_ptr<ClientesApi> m_api;
};
