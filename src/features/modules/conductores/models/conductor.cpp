#include "features/modules/conductores/models/conductor.h"

#include "core/api/json_readers.h"
#include "core/api/register_api_client.h"

Conductor Conductor::fromJson(const QJsonObject &json)
{
    Conductor c;
    c.idConductor = register_json::requiredInteger(json, QStringLiteral("id_conductor"));
    c.dniConductor = json::text(json.value(QStringLiteral("dni_conductor")));
    c.nombreConductor = json::text(json.value(QStringLiteral("nombre_conductor")));
    c.licenciaConductor = json::text(json.value(QStringLiteral("licencia_conductor")));
    c.esActivo = json::isTrue(json.value(QStringLiteral("es_activo")));
    return c;
}

QString Conductor::displayName() const
{
    return nombreConductor.isEmpty() ? QStringLiteral("Conductor %1").arg(idConductor) : nombreConductor;
}
