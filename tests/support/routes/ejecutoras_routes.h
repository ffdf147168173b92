#pragma once

#include <QString>

// The executing units' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kEjecutoras = QStringLiteral("/api/auth/ejecutoras/");

inline QString ejecutoraPath(qint64 id)
{
    return QStringLiteral("/api/auth/ejecutoras/") + QString::number(id);
}

} // namespace test_routes
