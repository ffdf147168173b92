#pragma once

#include <QString>

// The drivers' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kConductores = QStringLiteral("/api/auth/conductores/");

inline QString conductorPath(qint64 id)
{
    return QStringLiteral("/api/auth/conductores/") + QString::number(id) + QLatin1Char('/');
}

} // namespace test_routes
