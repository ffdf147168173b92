/*
 * Applies the customer rules to the shared register store and sends customer writes through it. A
 * create or update passes `normalized()`, becomes a request body in `ClientesApi::clienteBody` and
 * goes to the register controller's record calls. The RUC lookup runs through `m_ruc`, which also
 * holds the loading and error state that the header's getters give.
 */
#include "features/modules/clientes/controllers/clientes_controller.h"

#include "features/registers/register_commercial_data.h"


RegisterRecordRules<Cliente> ClientesController::rules()
{
    // Matched by position: id, active flag, name, then the further search texts. A missing e-mail
    // becomes an empty text.
    return {[](const Cliente &c) { return c.idCliente; }, [](const Cliente &c) { return c.esActivo; },
            [](const Cliente &c) { return c.displayName(); },
            [](const Cliente &c) { return QStringList{c.rucCliente, c.email.value_or(QString())}; }};
}

ClientesController::~ClientesController() = default;

ClientesController::ClientesController(ClientesRepository &repository, QObject *parent)
    : RegisterStoreController(repository, rules(), parent)
{
}

QList<Cliente> ClientesController::filterActive(const QList<Cliente> &items, const QString &search)
{
    // A short-lived store with the same rules does the filtering, so the controller's own items
    // and search stay as they are.
    RegisterStore<Cliente> store(rules());
    store.setItems(items);
    return store.filtered(search);
}

ClienteInput ClientesController::normalized(ClienteInput input)
{
    return normalizedCommercialData(std::move(input), QStringLiteral("El RUC del cliente es obligatorio."));
}

// Coroutines, so a missing RUC fails the task rather than the call.
QCoro::Task<Cliente> ClientesController::createCliente(ClienteInput input)
{
    QCoro::Task<Cliente> write = createRecord(ClientesApi::clienteBody(normalized(std::move(input))));
    co_return co_await std::move(write);
}

QCoro::Task<Cliente> ClientesController::updateCliente(qint64 id, ClienteInput input)
{
    QCoro::Task<Cliente> write = updateRecord(id, ClientesApi::clienteBody(normalized(std::move(input))));
    co_return co_await std::move(write);
}

QCoro::Task<std::optional<RucLookupResult>> ClientesController::lookupRuc(const QString &ruc)
{
    return m_ruc.lookupFor(this, &repository(), ruc);
}
