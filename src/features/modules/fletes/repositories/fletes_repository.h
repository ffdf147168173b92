/*
 * Puts a time limit on the API's freight rate calls. Reading passes a page deadline to the API
 * itself, while the writes wrap their call in a lambda that timed() receives together with the
 * limit for that operation.
 */
#pragma once

#include "features/modules/fletes/api/fletes_api.h"
#include "features/registers/register_repository.h"

// The freight rates' calls, each under the register time-out with its message.
// A duplicate refusal passes through unchanged, like every failure that is
// not a time-out.
class FletesRepository : public RegisterRecordRepository<Flete, FletesApi>
{
public:
    using RegisterRecordRepository::RegisterRecordRepository;

    QCoro::Task<QList<Flete>> list(std::optional<qint64> idCliente = std::nullopt)
    {
        return api().list(idCliente, pageDeadline());
    }
    QCoro::Task<qint64> create(FleteNuevo nuevo)
    {
        // This function returns before the write is done, so the lambda owns the new rate; it
        // holds only a pointer to the API, which must outlive the call.
        return timed([api = &api(), nuevo = std::move(nuevo)] { return api->create(nuevo); },
                     api().table().create.timeout);
    }
    QCoro::Task<qint64> update(qint64 idFlete, QString moneda, std::optional<Decimal> montoBase)
    {
        return timed([api = &api(), idFlete, moneda = std::move(moneda), montoBase] {
            return api->update(idFlete, moneda, montoBase);
        }, api().table().update.timeout);
    }
    QCoro::Task<QJsonObject> updatePrecio(qint64 idFlete, Decimal nuevoMonto)
    {
        return timed([api = &api(), idFlete, nuevoMonto] { return api->updatePrecio(idFlete, nuevoMonto); },
                     FletesApi::precioTimeout);
    }
    QCoro::Task<void> deactivate(qint64 idFlete)
    {
        return timed([api = &api(), idFlete] { return api->deactivate(idFlete); }, api().table().deactivate.timeout);
    }
};
