#pragma once

#include "features/modules/clientes/models/cliente.h"
#include "features/modules/shared/registers/register_controller.h"

#include <QList>

class ClientesRepository;

// The customers of this login, shared by every screen that offers them.
class ClientesController : public RegisterController
{
    Q_OBJECT
public:
    explicit ClientesController(ClientesRepository &repository, QObject *parent = nullptr);

    // Every customer of the last load, inactive ones included, in the service's order.
    const QList<Cliente> &items() const { return m_items; }
    // Active customers narrowed by the list screen's search text, sorted by name.
    QList<Cliente> activeFiltered() const;
    // Active customers, unfiltered: what pickers of other screens offer.
    QList<Cliente> activeItems() const;

    bool rucLoading() const { return m_ruc.loading(); }
    const std::optional<QString> &rucError() const { return m_ruc.error(); }
    RucLookupGate<RucLookupResult> &rucGate() { return m_ruc; }

    // The RUC is reduced to its digits (none: "El RUC del cliente es obligatorio."
    // and nothing is sent); names and address upper-cased; a forced reload follows.
    QCoro::Task<Cliente> createCliente(ClienteInput input);
    QCoro::Task<Cliente> updateCliente(qint64 id, ClienteInput input);
    // Completes after the bin and a reload.
    QCoro::Task<void> deactivateCliente(qint64 id);
    QCoro::Task<std::optional<RucLookupResult>> lookupRuc(const QString &ruc);
    // None on any failure; changes nothing.
    QCoro::Task<std::optional<Cliente>> fetchClienteByIdSilently(qint64 id);

    // Filters a list as activeFiltered() does, with any search text.
    static QList<Cliente> filterActive(const QList<Cliente> &items, const QString &search);

protected:
    QCoro::Task<void> loadItems() override;

private:
    static ClienteInput normalized(ClienteInput input);
    void reloadInBackground();

    ClientesRepository &m_repository;
    QList<Cliente> m_items;
    RucLookupGate<RucLookupResult> m_ruc;
};
