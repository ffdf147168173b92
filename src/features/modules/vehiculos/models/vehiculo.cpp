/*
 * Builds a vehicle from the service's JSON and composes the texts that name it on screen. Reading
 * is lenient: an unusable year or amount becomes an absent value, while the id goes through a
 * stricter reader that can throw. displayName() picks the best name available, and listLabel()
 * puts the plate before it and the certificate after it.
 */
#include "features/modules/vehiculos/models/vehiculo.h"

#include "core/api/json_readers.h"
#include "core/api/register_api_client.h"
#include "features/general/text_normalizers.h"

#include <limits>

namespace {

std::optional<int> toInt(std::optional<qint64> n)
{
    // Out of range gives none rather than a wrapped number: 3000000000 does not fit an int and is
    // dropped.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*n);
}

// A JSON number, or a text whose "," are read as "." ("12,5" is 12.5).
std::optional<Decimal> decimalOf(const QJsonValue &v)
{
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    if (v.isString())
        return Decimal::fromString(QString(v.toString()).replace(QLatin1Char(','), QLatin1Char('.')));
    // Null, a missing key, a boolean, an array or an object all end here as no value.
    return std::nullopt;
}

// Trimmed, cut to its first ten characters (a date-time to its date); none when empty.
std::optional<QString> dateOf(const QJsonValue &v)
{
    const std::optional<QString> text = json::trimmedText(v);
    if (!text)
        return std::nullopt;
    // "2024-03-15T08:30:00" gives "2024-03-15". A shorter text is kept whole, and nothing checks
    // that it is a date.
    return text->left(10);
}

} // namespace

Vehiculo Vehiculo::fromJson(const QJsonObject &json)
{
    // These values index the names below by position, so both lists must keep the same order; a
    // field added to one only would shift the later ones.
    enum Field {
        idField, placaField, nombreField, marcaField, modeloField, anioField, tipoField, constanciaField,
        capacidadField, costoField, inicioField, tasaField, bajaField, activoField
    };
    static const json::FieldNames names{"id_vehiculo", "placa", "nombre_vehiculo", "marca", "modelo", "anio", "tipo",
                                        "constancia", "capacidad_kg", "costo_adquisicion_sin_igv", "fecha_inicio_uso",
                                        "tasa_depreciacion_anual", "fecha_baja", "es_activo"};
    const json::Fields fields(json, names);
    Vehiculo v;
    v.idVehiculo = register_json::requiredInteger(fields[idField], u"id_vehiculo");
    v.placa = fields.text(placaField);
    v.nombreVehiculo = fields.optText(nombreField);
    v.marca = fields.optText(marcaField);
    v.modelo = fields.optText(modeloField);
    // Read as 64 bits first, then narrowed by toInt() with its range check.
    v.anio = toInt(json::integer(fields[anioField]));
    v.tipo = fields.optText(tipoField);
    v.constancia = fields.optText(constanciaField);
    v.capacidadKg = decimalOf(fields[capacidadField]);
    v.costoAdquisicionSinIgv = decimalOf(fields[costoField]);
    v.fechaInicioUso = dateOf(fields[inicioField]);
    v.tasaDepreciacionAnual = decimalOf(fields[tasaField]);
    v.fechaBaja = dateOf(fields[bajaField]);
    v.esActivo = fields.isTrue(activoField);
    return v;
}

QString Vehiculo::displayName() const
{
    const auto filled = [](const std::optional<QString> &t) { return t && !t->isEmpty(); };
    if (filled(nombreVehiculo))
        return *nombreVehiculo;
    // Both are needed here. A model without a make is not used: the name falls through to
    // "Vehículo " and the plate.
    if (filled(marca) && filled(modelo))
        return *marca + QLatin1Char(' ') + *modelo;
    if (filled(marca))
        return *marca;
    return QStringLiteral("Vehículo ") + placa;
}

QString Vehiculo::listLabel() const
{
    // A plate that cannot be formatted is shown as stored, only trimmed.
    QString label = TextNormalizers::placaDisplay(placa).value_or(placa.trimmed());
    label += QStringLiteral(" · ") + displayName();
    // Trimmed before the test, so a certificate of blanks adds no TUCE part.
    const QString tuce = constancia.value_or(QString()).trimmed();
    if (!tuce.isEmpty())
        label += QStringLiteral(" · TUCE ") + tuce;
    return label;
}
