#pragma once

#include <QString>

// The expenses' service paths (under the services' prefix).
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

inline const QString kGastosEventuales = QStringLiteral("/api/auth/servicios/gastos-eventuales");
inline const QString kGastosEventualesDescripciones = QStringLiteral("/api/auth/servicios/gastos-eventuales/descripciones");
inline const QString kPresupuestoAdmin = QStringLiteral("/api/auth/servicios/gastos-recurrentes-admin/presupuesto");

inline QString gastosRecurrentesPath(qint64 id)
{
    return QStringLiteral("/api/auth/servicios/") + QString::number(id) + QStringLiteral("/gastos-recurrentes");
}

inline QString gastosRecurrentesConfirmarPath(qint64 id)
{
    return QStringLiteral("/api/auth/servicios/") + QString::number(id) + QStringLiteral("/gastos-recurrentes/confirmar");
}

} // namespace test_routes
