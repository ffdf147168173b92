#pragma once

#include "features/lookups/ruc_lookup_gate.h"
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/registers/register_store_controller.h"

#include <QList>

// The customers of this login, shared by every screen that offers them.
class ClientesController : public RegisterStoreController<Cliente, ClientesRepository>
{
    Q_OBJECT
public:
    explicit ClientesController(ClientesRepository &repository, QObject *parent = nullptr);
    // Defined with the constructor: the register store's templates are compiled
    // there once, not in every file that owns or deletes a controller.
    ~ClientesController() override;

    // How the store keys, sorts and searches customers: by name, RUC and e-mail.
    static RegisterRecordRules<Cliente> rules();

    bool rucLoading() const { return m_ruc.loading(); }
    const std::optional<QString> &rucError() const { return m_ruc.error(); }
    RucLookupGate<RucLookupResult> &rucGate() { return m_ruc; }

    // The RUC is reduced to its digits (none: "El RUC del cliente es obligatorio."
    // and nothing is sent); names and address upper-cased; a forced reload follows.
    QCoro::Task<Cliente> createCliente(ClienteInput input);
    QCoro::Task<Cliente> updateCliente(qint64 id, ClienteInput input);
    // Completes after the bin and a reload.
    QCoro::Task<void> deactivateCliente(qint64 id) { return deactivateRecord(id); }
    QCoro::Task<std::optional<RucLookupResult>> lookupRuc(const QString &ruc);
    // None on any failure; changes nothing.
    QCoro::Task<std::optional<Cliente>> fetchClienteByIdSilently(qint64 id) { return fetchSilently(id); }

    // Filters a list as activeFiltered() does, with any search text.
    static QList<Cliente> filterActive(const QList<Cliente> &items, const QString &search);

private:
    static ClienteInput normalized(ClienteInput input);

    RucLookupGate<RucLookupResult> m_ruc;
};
