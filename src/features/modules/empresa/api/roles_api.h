#pragma once

#include "features/modules/empresa/api/acceso_api_client.h"

#include <QStringList>

// The organisation's roles and the module catalogue ("/api/auth/roles").
class RolesApi : public AccesoApiClient
{
public:
    using AccesoApiClient::AccesoApiClient;

    static const QString &path();

    // "roles" and "modulos_catalogo".
    QCoro::Task<QJsonObject> listar();
    QCoro::Task<QJsonObject> crear(QString nombre, QStringList modulos, bool puedeConfirmar);
    QCoro::Task<QJsonObject> actualizar(qint64 idRol, QStringList modulos, bool puedeConfirmar);
    QCoro::Task<void> eliminar(qint64 idRol);

    // Keys in the service's order; the name only for a new role, trimmed.
    static QByteArray rolBody(const std::optional<QString> &nombre, const QStringList &modulos, bool puedeConfirmar);
};
