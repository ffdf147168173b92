#pragma once

#include <QString>

// The clients' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kClientes = QStringLiteral("/api/auth/clientes/");

inline QString clientePath(qint64 id)
{
    return QStringLiteral("/api/auth/clientes/") + QString::number(id);
}

inline QString clienteFirmaSelloPath(qint64 id)
{
    return QStringLiteral("/api/auth/clientes/") + QString::number(id) + QStringLiteral("/firma-sello");
}

} // namespace test_routes
