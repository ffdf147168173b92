#pragma once

#include "features/modules/servicios/models/servicio.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The remote service's findings on a service, as the sheet words them.
struct ServicioObservacionesPorEtapa
{
    QStringList remitente;
    QStringList transportista;
    QStringList ticket;
    QStringList servicio;

    // The list under one of the four keys ("remitente", "transportista",
    // "ticket", "servicio"); any other key gives none.
    QStringList value(const QString &etapa) const;
    bool operator==(const ServicioObservacionesPorEtapa &) const = default;
};

// "remitente", "transportista", "ticket" or "servicio".
QString servicioEtapaDeValidacion(const QJsonObject &record);
// The message shown for a record; none when it has nothing to show.
std::optional<QString> servicioMensajeLegibleValidacion(const QJsonObject &record);
// The validations, or when there are none the `validaciones` list of the
// service's `docs_json`, grouped by stage in the order of the source.
ServicioObservacionesPorEtapa servicioObservacionesPorEtapa(const QList<QJsonObject> &validaciones,
                                                            const Servicio *servicio);
