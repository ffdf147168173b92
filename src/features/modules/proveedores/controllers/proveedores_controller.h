#pragma once

#include "features/lookups/ruc_lookup_gate.h"
#include "features/modules/proveedores/models/proveedor.h"
#include "features/modules/proveedores/repositories/proveedores_repository.h"
#include "features/registers/register_store_controller.h"

#include <QList>

#include <exception>

// A supplier just created, and how its bank accounts went.
struct ProveedorCreado
{
    Proveedor proveedor;
    // The first account the service did not take (the others were still sent).
    std::exception_ptr cuentaFallida;
};

// The suppliers of this login, every page of them, in the service's order.
class ProveedoresController : public RegisterStoreController<Proveedor, ProveedoresRepository>
{
    Q_OBJECT
public:
    explicit ProveedoresController(ProveedoresRepository &repository, QObject *parent = nullptr);
    // Defined with the constructor: the register store's templates are compiled
    // there once, not in every file that owns or deletes a controller.
    ~ProveedoresController() override;

    // Keyed by id, searched by name, RUC and e-mail, never sorted.
    static RegisterRecordRules<Proveedor> rules();

    bool rucLoading() const { return m_ruc.loading(); }
    const std::optional<QString> &rucError() const { return m_ruc.error(); }
    RucLookupGate<RucLookupResult> &rucGate() { return m_ruc; }

    // The RUC reduced to its digits (none: "El RUC del proveedor es
    // obligatorio."), names and address upper-cased, phone and e-mail cleaned.
    static ProveedorInput normalized(ProveedorInput input);

    // Normalised as an update is; then each account in order, a refusal not
    // stopping the others. The accounts go out even when the caller has gone
    // away meanwhile: only the end of the login stops them. A forced reload follows.
    QCoro::Task<ProveedorCreado> createProveedor(ProveedorInput input, QList<CuentaProveedorInput> cuentas = {});
    // Completes once the update was answered; a forced reload follows, not awaited.
    QCoro::Task<void> updateProveedor(qint64 id, ProveedorInput input);
    // Completes after the status change and a reload.
    QCoro::Task<void> deactivateProveedor(qint64 id) { return deactivateRecord(id); }
    QCoro::Task<std::optional<RucLookupResult>> lookupRuc(const QString &ruc);

private:
    RucLookupGate<RucLookupResult> m_ruc;
};
