/*
 * Reads a unit from the service's JSON and works out the texts shown for it. The required ids are
 * read strictly and can fail the whole record, while the other fields fall back to an empty or
 * absent value. Both display texts are computed from the fields at the time of the call, so there
 * is no stored label to keep in step.
 */
#include "features/modules/ejecutoras/models/ejecutora.h"

#include "core/api/json_readers.h"
#include "core/api/register_api_client.h"

Ejecutora Ejecutora::fromJson(const QJsonObject &json)
{
    Ejecutora e;
    e.idEjecutora = register_json::requiredInteger(json, QStringLiteral("id_ejecutora"));
    e.nombre = json::text(json.value(QStringLiteral("nombre")));
    e.areaProductiva = json::text(json.value(QStringLiteral("area_productiva")));
    e.unidad = json::text(json.value(QStringLiteral("unidad")));
    e.idResponsable = register_json::requiredInteger(json, QStringLiteral("id_responsable"));
    e.idVehiculoPrincipal = register_json::requiredInteger(json, QStringLiteral("id_vehiculo_principal"));
    e.idVehiculoSecundario = register_json::optionalInteger(json, QStringLiteral("id_vehiculo_secundario"));
    e.esActivo = json::isTrue(json.value(QStringLiteral("es_activo")));
    e.responsableNombre = json::optText(json.value(QStringLiteral("responsable_nombre")));
    e.responsableDni = json::optText(json.value(QStringLiteral("responsable_dni")));
    e.vehiculoPrincipalPlaca = json::optText(json.value(QStringLiteral("vehiculo_principal_placa")));
    e.vehiculoSecundarioPlaca = json::optText(json.value(QStringLiteral("vehiculo_secundario_placa")));
    return e;
}

QString Ejecutora::displayName() const
{
    // The pair is built even when one half is empty. With no area, unit "U1" and name " - U1", the
    // name equals the pair and is passed over, and the result is "U1".
    const QString pair = areaProductiva + QStringLiteral(" - ") + unidad;
    if (!nombre.isEmpty() && nombre != pair)
        return nombre;
    if (!areaProductiva.isEmpty() && !unidad.isEmpty())
        return pair;
    if (!areaProductiva.isEmpty())
        return areaProductiva;
    if (!unidad.isEmpty())
        return unidad;
    return QStringLiteral("Ejecutora %1").arg(idEjecutora);
}

QString Ejecutora::displayResponsable() const
{
    // A name that is present but empty counts as missing, so the DNI gets its turn.
    if (responsableNombre && !responsableNombre->isEmpty())
        return *responsableNombre;
    if (responsableDni && !responsableDni->isEmpty())
        return *responsableDni;
    return QStringLiteral("ID %1").arg(idResponsable);
}
