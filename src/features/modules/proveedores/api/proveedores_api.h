#pragma once

#include "features/finance/models/cuenta_bancaria.h"
#include "features/lookups/identity_lookups_api.h"
#include "features/modules/proveedores/models/proveedor.h"
#include "features/registers/register_api.h"

#include <QList>

// The suppliers' endpoints under "/api/auth", their bank accounts and the
// RUC lookup (the shared identity look-ups' client). Each HTTP exchange is
// bounded on its own as well, the RUC lookup's too.
class ProveedoresApi : public RegisterApi<Proveedor>
{
public:
    // What the full list asks a page for (the payables picker reads pages of
    // this size too); a shorter page is the last one.
    static constexpr int pageSize = 100;
    static constexpr std::chrono::milliseconds exchangeDeadline{12000};

    ProveedoresApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId);

    static RegisterApiTable apiTable();

    using RegisterApi::create;
    using RegisterApi::update;
    QCoro::Task<Proveedor> create(ProveedorInput input) { return RegisterApi::create(proveedorBody(input)); }
    QCoro::Task<Proveedor> update(qint64 id, ProveedorInput input) { return RegisterApi::update(id, proveedorBody(input)); }
    // The bin: the status change to inactive (never back).
    QCoro::Task<void> setActive(qint64 id);
    // What the register's repository calls for the bin.
    QCoro::Task<void> deactivate(qint64 id) { return setActive(id); }
    QCoro::Task<RucLookupResult> lookupRuc(QString ruc) { return m_lookups.lookupRuc(std::move(ruc), exchangeDeadline); }

    // `items` absent or null is no account; any other `items` that is not a list fails.
    QCoro::Task<QList<CuentaBancaria>> listCuentasProveedor(qint64 id);
    QCoro::Task<CuentaBancaria> createCuentaProveedor(qint64 id, CuentaProveedorInput cuenta);
    QCoro::Task<void> deleteCuentaProveedor(qint64 id, qint64 idCuenta);

    // The body of a create or update, keys in the service's order.
    static QByteArray proveedorBody(const ProveedorInput &input);
    // The account body: bank, type and currency; number and CCI trimmed, only when not empty.
    static QByteArray cuentaBody(const CuentaProveedorInput &cuenta);
    // The accounts of an account-list reply.
    static QList<CuentaBancaria> readCuentas(const QJsonValue &reply);
    // The suppliers of a list reply body.
    static QList<Proveedor> readList(const QByteArray &body);

    static inline const QString cuentasListTimeout = QStringLiteral("La carga de cuentas se demoró demasiado (timeout).");
    static inline const QString cuentaCreateTimeout = QStringLiteral("El guardado de la cuenta se demoró demasiado (timeout).");
    static inline const QString cuentaDeleteTimeout = QStringLiteral("La eliminación se demoró demasiado (timeout).");

private:
    static CallOptions exchange(const QString &timeoutText);
    static QString cuentasPath(qint64 id);

    IdentityLookupsApi m_lookups;
};
