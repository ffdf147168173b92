/*
 * Runs the customer calls of the API client through `timed`, each with its own message for the
 * user when the time runs out. A method wraps its call in a closure and returns the task that
 * `timed` gives, so callers await the service's result directly.
 */
#include "features/modules/clientes/repositories/clientes_repository.h"

ClientesRepository::ClientesRepository(std::unique_ptr<ClientesApi> api, std::chrono::milliseconds timeout)
    : RegisterRepository(timeout)
    , m_api(std::move(api))
{
}

QCoro::Task<QList<Cliente>> ClientesRepository::list()
{
    // The closure holds a plain pointer while `m_api` keeps the ownership, so the repository has
    // to outlive the running call.
    return timed([api = m_api.get()] { return api->list(); },
                 QStringLiteral("La carga de clientes se demoró demasiado (timeout)."));
}

QCoro::Task<Cliente> ClientesRepository::fetchById(qint64 id)
{
    return timed([api = m_api.get(), id] { return api->getById(id); },
                 QStringLiteral("La carga del cliente se demoró demasiado (timeout)."));
}

QCoro::Task<Cliente> ClientesRepository::create(ClienteInput input)
{
    // The input moves into the closure because the parameter ends when this method returns, which
    // can be before the write is done.
    return timed([api = m_api.get(), input = std::move(input)] { return api->create(input); },
                 QStringLiteral("El guardado del cliente se demoró demasiado (timeout)."));
}

QCoro::Task<Cliente> ClientesRepository::update(qint64 id, ClienteInput input)
{
    return timed([api = m_api.get(), id, input = std::move(input)] { return api->update(id, input); },
                 QStringLiteral("La actualización del cliente se demoró demasiado (timeout)."));
}

QCoro::Task<void> ClientesRepository::deactivate(qint64 id)
{
    return timed([api = m_api.get(), id] { return api->deactivate(id); },
                 QStringLiteral("Enviar a papelera se demoró demasiado (timeout)."));
}

QCoro::Task<RucLookupResult> ClientesRepository::lookupByRuc(QString ruc)
{
    return timed([api = m_api.get(), ruc = std::move(ruc)] { return api->lookupRuc(ruc); },
                 QStringLiteral("La consulta de RUC se demoró demasiado (timeout)."));
}
