/*
 * Wraps the supplier endpoints so that each account call, RUC lookup and single-page read runs
 * under timed() with its own message. Creates and updates are turned into a body first and go
 * through the base class's createBody and updateBody.
 */
#pragma once

#include "features/modules/proveedores/api/proveedores_api.h"
#include "features/registers/register_repository.h"

// The suppliers' calls under their time-outs. list() reads every page;
// list(page, pageSize) one page, for pickers that page on their own.
class ProveedoresRepository : public RegisterRecordRepository<Proveedor, ProveedoresApi>
{
public:
    using RegisterRecordRepository::RegisterRecordRepository;

    using RegisterRecordRepository::list;
    QCoro::Task<QList<Proveedor>> list(int page, int pageSize)
    {
        // The lambda starts the request when timed() invokes it. It holds the API's address and
        // copies of the arguments, so nothing refers to this method's parameters, but the API
        // object itself must outlive the call.
        return timed([api = &api(), page, pageSize] { return api->page(page, pageSize); },
                     api().table().list.timeout);
    }
    QCoro::Task<Proveedor> create(ProveedorInput input) { return createBody(ProveedoresApi::proveedorBody(input)); }
    QCoro::Task<Proveedor> update(qint64 id, ProveedorInput input)
    {
        return updateBody(id, ProveedoresApi::proveedorBody(input));
    }
    QCoro::Task<RucLookupResult> lookupByRuc(QString ruc)
    {
        return timed([api = &api(), ruc = std::move(ruc)] { return api->lookupRuc(ruc); }, IdentityLookupsApi::rucTimeout);
    }

    QCoro::Task<QList<CuentaBancaria>> listCuentasProveedor(qint64 id)
    {
        return timed([api = &api(), id] { return api->listCuentasProveedor(id); }, ProveedoresApi::cuentasListTimeout);
    }
    QCoro::Task<CuentaBancaria> createCuentaProveedor(qint64 id, CuentaProveedorInput cuenta)
    {
        // The account is moved into the lambda, which keeps it for as long as timed() holds the
        // lambda; the API call then receives a copy.
        return timed([api = &api(), id, cuenta = std::move(cuenta)] { return api->createCuentaProveedor(id, cuenta); },
                     ProveedoresApi::cuentaCreateTimeout);
    }
    QCoro::Task<void> deleteCuentaProveedor(qint64 id, qint64 idCuenta)
    {
        return timed([api = &api(), id, idCuenta] { return api->deleteCuentaProveedor(id, idCuenta); },
                     ProveedoresApi::cuentaDeleteTimeout);
    }
};
