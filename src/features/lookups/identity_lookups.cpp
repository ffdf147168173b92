/*
 * Turns the JSON answers of the RUC, DNI, plate and MTC lookups into result structs. Text fields
 * are read through one helper that trims them, the year is narrowed to int or left empty, and the
 * plate and MTC answers are rejected with a DecodeException when their source entry has the wrong
 * type.
 */
#include "features/lookups/identity_lookups.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"

#include <limits>

namespace {

QString lookupText(const QJsonObject &json, const QString &key)
{
    return json::text(json.value(key)).trimmed();
}

// Gives no value instead of a wrapped one: 2147483648 is one above the largest 32-bit int, so it
// comes back empty.
std::optional<int> lookupInt(std::optional<qint64> n)
{
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

// `source` absent or null counts as an empty object; anything else that is
// not an object makes the whole answer unusable.
QJsonObject lookupSourceOf(const QJsonObject &json)
{
    const QJsonValue source = json.value(QStringLiteral("source"));
    if (source.isNull() || source.isUndefined())
        return {};
    if (!source.isObject())
        throw DecodeException(QStringLiteral("La respuesta trae un origen que no es un objeto."));
    return source.toObject();
}

} // namespace

RucLookupResult RucLookupResult::fromJson(const QJsonObject &json)
{
    // The values are matched to the fields by position, so this order must follow the declaration.
    return {lookupText(json, QStringLiteral("ruc")),          lookupText(json, QStringLiteral("razon_social")),
            lookupText(json, QStringLiteral("direccion")),    lookupText(json, QStringLiteral("nombre_comercial")),
            lookupText(json, QStringLiteral("ubigeo")),       lookupText(json, QStringLiteral("departamento")),
            lookupText(json, QStringLiteral("provincia")),    lookupText(json, QStringLiteral("distrito"))};
}

DniLookupResult DniLookupResult::fromJson(const QJsonObject &json)
{
    return {lookupText(json, QStringLiteral("dni")), lookupText(json, QStringLiteral("nombre")),
            lookupText(json, QStringLiteral("licencia"))};
}

PlacaLookupResult PlacaLookupResult::fromJson(const QJsonObject &json)
{
    // Checked first, so a malformed source throws before any field is read.
    const QJsonObject source = lookupSourceOf(json);
    PlacaLookupResult r;
    r.placa = lookupText(json, QStringLiteral("placa"));
    r.marca = lookupText(json, QStringLiteral("marca"));
    r.modelo = lookupText(json, QStringLiteral("modelo"));
    r.anio = lookupInt(json::integer(json.value(QStringLiteral("anio"))));
    r.tipo = lookupText(json, QStringLiteral("tipo"));
    r.constancia = lookupText(json, QStringLiteral("constancia"));
    r.factiliza = json::isTrue(source.value(QStringLiteral("factiliza")));
    r.mtc = json::isTrue(source.value(QStringLiteral("mtc")));
    return r;
}

bool PlacaLookupResult::hasDatosVehiculo() const
{
    // The plate and the year do not count as vehicle data, and neither does a field with only
    // blanks.
    return !marca.trimmed().isEmpty() || !modelo.trimmed().isEmpty() || !constancia.trimmed().isEmpty()
           || !tipo.trimmed().isEmpty();
}

MtcRucLookupResult MtcRucLookupResult::fromJson(const QJsonObject &json)
{
    // Called just for its check; the returned object is not needed.
    lookupSourceOf(json);
    return {lookupText(json, QStringLiteral("ruc")), lookupText(json, QStringLiteral("nro_mtc"))};
}
