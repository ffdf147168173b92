/*
 * Reads a driver from the service's JSON and gives it a name to show, falling back to its id when
 * the name is empty.
 */
#include "features/modules/conductores/models/conductor.h"

#include "core/api/json_readers.h"
#include "core/api/register_api_client.h"

Conductor Conductor::fromJson(const QJsonObject &json)
{
    // These values index `names` below, so both lists must keep the same order; swapping two
    // entries in one of them would load the wrong field without an error.
    enum Field { idField, dniField, nombreField, licenciaField, activoField };
    static const json::FieldNames names{"id_conductor", "dni_conductor", "nombre_conductor", "licencia_conductor",
                                        "es_activo"};
    const json::Fields fields(json, names);
    Conductor c;
    c.idConductor = register_json::requiredInteger(fields[idField], u"id_conductor");
    c.dniConductor = fields.text(dniField);
    c.nombreConductor = fields.text(nombreField);
    c.licenciaConductor = fields.text(licenciaField);
    c.esActivo = fields.isTrue(activoField);
    return c;
}

QString Conductor::displayName() const
{
    return nombreConductor.isEmpty() ? QStringLiteral("Conductor %1").arg(idConductor) : nombreConductor;
}
