#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

// The amounts of a client's example trip.
struct ServicioImportesEjemplo
{
    Decimal baseImponible;
    Decimal totalFactura;
    Decimal detraccion;
    std::optional<double> pesoTicket;
    // Upper case; "TN" unless the service says otherwise.
    QString unidadTicket = QStringLiteral("TN");

    static const ServicioImportesEjemplo &vacio();
    static ServicioImportesEjemplo fromApi(const std::optional<QJsonObject> &map);
    friend bool operator==(const ServicioImportesEjemplo &, const ServicioImportesEjemplo &) = default;
};

// The example trip a template preview fills its variables from.
struct PlantillaContextoEjemplo
{
    QMap<QString, QString> contexto;
    std::optional<qint64> idServicioEjemplo;
    std::optional<QString> codigoServicio;
    ServicioImportesEjemplo importes;
    std::optional<QString> fechaEmision;

    // An "id_servicio_ejemplo" that is neither a number nor null throws.
    static PlantillaContextoEjemplo fromApi(const QJsonObject &map);

    bool tieneDatos() const;
    std::optional<QString> etiquetaFuente() const;
    friend bool operator==(const PlantillaContextoEjemplo &, const PlantillaContextoEjemplo &) = default;
};
