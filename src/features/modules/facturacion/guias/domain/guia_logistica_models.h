#pragma once

#include "core/api/ordered_json.h"
#include "features/modules/conductores/models/conductor.h"
#include "features/modules/ejecutoras/models/ejecutora.h"
#include "features/modules/facturacion/guias/models/guia_catalogos.h"
#include "features/modules/vehiculos/models/vehiculo.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A driver's full name as SUNAT's guide wants it: surnames and first names apart.
struct NombreConductorPartes
{
    QString apellidos;
    QString nombres;
    friend bool operator==(const NombreConductorPartes &, const NombreConductorPartes &) = default;
};

// Words split at runs of blanks. One word is a first name; two are a first
// name and a surname; more give the last two as the surnames (Peruvian
// names carry the father's and the mother's surname last).
NombreConductorPartes splitNombreConductor(const QString &nombreCompleto);

// The own-fleet vehicles and drivers of one guide form, chosen from the
// company's registers: an executing unit that only pre-fills, one main
// vehicle and driver with up to two secondary ones each, and the authority
// that issued the vehicles' certificate. A plain value the form owns; the
// two lists are edited in place by the section.
class GuiaLogisticaState
{
public:
    std::optional<qint64> idEjecutora;
    std::optional<qint64> idVehiculo;
    QList<qint64> idsVehiculosSecundarios;
    std::optional<qint64> idConductor;
    QList<qint64> idsConductoresSecundarios;
    QString codEmisor = QStringLiteral("01");

    void clear();
    // The unit's driver and vehicles; the secondary drivers are emptied, the issuer stays.
    void applyEjecutora(const Ejecutora &ejecutora);
    // Pre-fills from flat guide data: ids before plates; changes only what
    // the data determines. Ids that are no JSON number read as none.
    void hydrateFromDatos(const QJsonObject &datos, const QList<Conductor> &conductores,
                          const QList<Vehiculo> &vehiculos);
    // `vehiculo` (with its `secundarios`) and `conductor` or `conductores`,
    // from the records found; the catalogues are every loaded record.
    OrderedJsonObject buildPayload(const QList<Conductor> &conductores, const QList<Vehiculo> &vehiculos) const;
    // The first problem as the message shown, or none.
    std::optional<QString> validateConCatalogo(const QList<Conductor> &conductores) const;

    friend bool operator==(const GuiaLogisticaState &, const GuiaLogisticaState &) = default;
};

// The authorities that issue vehicle certificates (SUNAT catalogue D-37).
const QList<GuiaCatalogoOpcion> &emisoresConstancia();
