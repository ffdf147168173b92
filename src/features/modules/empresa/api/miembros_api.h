#pragma once

#include "features/modules/empresa/api/acceso_api_client.h"

#include <QList>

// The organisation's members and invitations ("/api/auth/miembros").
class MiembrosApi : public AccesoApiClient
{
public:
    using AccesoApiClient::AccesoApiClient;

    static const QString &path();

    // The members summary.
    QCoro::Task<QJsonObject> listar();
    // The e-mail goes trimmed and in lower case; the answer holds `token_registro`.
    QCoro::Task<QJsonObject> invitar(QString email, QString rolAsignado, QList<qint64> ejecutorasIds);
    // `usar_plantilla_rol` is always true; `ejecutoras_ids` is null when not given.
    QCoro::Task<QJsonObject> actualizar(qint64 idMembresia, std::optional<QString> rolAsignado = std::nullopt,
                                        std::optional<bool> esActivo = std::nullopt,
                                        std::optional<QList<qint64>> ejecutorasIds = std::nullopt);

    static QByteArray invitarBody(const QString &email, const QString &rolAsignado, const QList<qint64> &ejecutorasIds);
    static QByteArray actualizarBody(const std::optional<QString> &rolAsignado, const std::optional<bool> &esActivo,
                                     const std::optional<QList<qint64>> &ejecutorasIds);
};
