#pragma once

#include <QString>

// The economic concepts' service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kEconomicos = QStringLiteral("/api/auth/economicos/");
inline const QString kEconomicosPorContexto = QStringLiteral("/api/auth/economicos/por-contexto");

inline QString economicoPath(qint64 id)
{
    return QStringLiteral("/api/auth/economicos/") + QString::number(id);
}

inline QString economicoStatusPath(qint64 id)
{
    return QStringLiteral("/api/auth/economicos/") + QString::number(id) + QStringLiteral("/status");
}

} // namespace test_routes
