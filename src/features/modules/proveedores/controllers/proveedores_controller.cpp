/*
 * Applies the supplier rules between the sheets and the repository: input is normalised, turned
 * into a request body and written through the register store. Creating is the longer path, because
 * the bank accounts can be sent only once the new supplier's id is known. A refused account is
 * handed back in the result instead of thrown, so the caller can tell it from a supplier that was
 * not created.
 */
#include "features/modules/proveedores/controllers/proveedores_controller.h"

#include "core/errors/app_exception.h"
#include "features/registers/register_commercial_data.h"


RegisterRecordRules<Proveedor> ProveedoresController::rules()
{
    RegisterRecordRules<Proveedor> r{[](const Proveedor &p) { return p.idProveedor; },
                                     [](const Proveedor &p) { return p.esActivo; },
                                     [](const Proveedor &p) { return p.displayName(); },
                                     [](const Proveedor &p) { return QStringList{p.rucProveedor, p.email.value_or(QString())}; }};
    r.sortByName = false;
    return r;
}

ProveedoresController::~ProveedoresController() = default;

ProveedoresController::ProveedoresController(ProveedoresRepository &repository, QObject *parent)
    : RegisterStoreController(repository, rules(), parent)
{
}

ProveedorInput ProveedoresController::normalized(ProveedorInput input)
{
    return normalizedCommercialData(std::move(input), QStringLiteral("El RUC del proveedor es obligatorio."));
}

// Coroutines, so a missing RUC fails the task rather than the call.
QCoro::Task<ProveedorCreado> ProveedoresController::createProveedor(ProveedorInput input, QList<CuentaProveedorInput> cuentas)
{
    // Throws before any request is made when no RUC is left, so neither the supplier nor an
    // account is sent.
    const ProveedorInput clean = normalized(std::move(input));
    // The repository lives as long as this login's controller.
    const AliveGuard alive(this);
    // Taken before the first await, so the loop below reaches the repository without going through
    // this controller.
    ProveedoresRepository *repo = &repository();
    QCoro::Task<Proveedor> write = createRecord(ProveedoresApi::proveedorBody(clean));
    const Proveedor saved = co_await std::move(write);
    ProveedorCreado created;
    created.proveedor = saved;
    for (const CuentaProveedorInput &cuenta : cuentas) {
        // Checked again before each account, since the controller may have been destroyed while
        // the previous request was awaited.
        if (!alive)
            throw CancelledException();
        try {
            QCoro::Task<CuentaBancaria> adding = repo->createCuentaProveedor(created.proveedor.idProveedor, cuenta);
            co_await std::move(adding);
        } catch (const CancelledException &) {
            throw; // A stop ends the creation; only a refused account is kept for the caller.
        } catch (...) {
            // With three accounts of which the second and third are refused, all three are sent
            // and the second's exception is the one returned.
            if (!created.cuentaFallida)
                created.cuentaFallida = std::current_exception();
        }
    }
    co_return created;
}

QCoro::Task<void> ProveedoresController::updateProveedor(qint64 id, ProveedorInput input)
{
    const ProveedorInput clean = normalized(std::move(input));
    QCoro::Task<Proveedor> write = updateRecord(id, ProveedoresApi::proveedorBody(clean));
    co_await std::move(write);
}

QCoro::Task<std::optional<RucLookupResult>> ProveedoresController::lookupRuc(const QString &ruc)
{
    return m_ruc.lookupFor(this, &repository(), ruc);
}
