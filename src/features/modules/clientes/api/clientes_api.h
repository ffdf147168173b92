#pragma once

#include "features/modules/clientes/models/cliente.h"
#include "features/modules/shared/registers/register_api_client.h"

#include <QList>

// The customers' endpoints under "/api/auth".
class ClientesApi : public RegisterApiClient
{
public:
    using RegisterApiClient::RegisterApiClient;

    QCoro::Task<QList<Cliente>> list();
    QCoro::Task<Cliente> getById(qint64 id);
    QCoro::Task<Cliente> create(ClienteInput input);
    QCoro::Task<Cliente> update(qint64 id, ClienteInput input);
    QCoro::Task<void> deactivate(qint64 id);
    QCoro::Task<RucLookupResult> lookupRuc(QString ruc);

    // The body of a create or update, keys in the service's order.
    static QByteArray clienteBody(const ClienteInput &input);
    // The customers of a list reply body.
    static QList<Cliente> readList(const QByteArray &body);
};
