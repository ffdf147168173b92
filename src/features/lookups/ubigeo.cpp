/*
 * Reads one ubigeo record from JSON: the id goes through requiredInteger(), which can fail the
 * whole read, while the code and names are taken as text, untrimmed.
 */
#include "features/lookups/ubigeo.h"

#include "core/api/json_readers.h"
#include "core/api/register_api_client.h"

UbigeoRecord UbigeoRecord::fromJson(const QJsonObject &json)
{
    UbigeoRecord u;
    u.idUbigeo = register_json::requiredInteger(json, QStringLiteral("id_ubigeo"));
    u.codigoUbigeo = json::text(json.value(QStringLiteral("codigo_ubigeo")));
    u.departamento = json::text(json.value(QStringLiteral("departamento")));
    u.provincia = json::text(json.value(QStringLiteral("provincia")));
    u.distrito = json::text(json.value(QStringLiteral("distrito")));
    return u;
}
