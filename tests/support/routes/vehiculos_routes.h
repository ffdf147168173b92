#pragma once

#include <QString>

// The vehicles' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kVehiculos = QStringLiteral("/api/auth/vehiculos/");

inline QString vehiculoPath(qint64 id)
{
    return QStringLiteral("/api/auth/vehiculos/") + QString::number(id) + QLatin1Char('/');
}

} // namespace test_routes
