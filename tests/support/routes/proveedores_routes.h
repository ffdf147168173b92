#pragma once

#include <QString>

// The suppliers' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kProveedores = QStringLiteral("/api/auth/proveedores/");

inline QString proveedorPath(qint64 id)
{
    return QStringLiteral("/api/auth/proveedores/") + QString::number(id) + QLatin1Char('/');
}

inline QString proveedorStatusPath(qint64 id)
{
    return QStringLiteral("/api/auth/proveedores/") + QString::number(id) + QStringLiteral("/status/");
}

inline QString proveedorCuentasPath(qint64 id)
{
    return QStringLiteral("/api/auth/proveedores/") + QString::number(id) + QStringLiteral("/cuentas");
}

} // namespace test_routes
