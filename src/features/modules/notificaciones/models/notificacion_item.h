#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One notification of the service.
struct NotificacionItem
{
    qint64 idNotificacion = 0;
    QString tipo;
    QString titulo;
    QString cuerpo;
    QJsonObject payload;

    // Throws DecodeException when a required id is missing or not a JSON
    // number, or `id_actor` is neither null nor a number.
    static NotificacionItem fromJson(const QJsonObject &json);

    // The payload's `deep_link` trimmed; none when missing, null or blank.
    std::optional<QString> deepLink() const;
};

// One page of the list: the items in the service's order and its counts.
struct NotificacionesLista
{
    QList<NotificacionItem> items;
    int noLeidas = 0;
    int total = 0;
};
