#include "features/modules/vehiculos/models/vehiculo.h"

#include "core/api/json_readers.h"
#include "core/api/register_api_client.h"
#include "features/general/text_normalizers.h"

#include <limits>

namespace {

std::optional<int> toInt(std::optional<qint64> n)
{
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
    return std::nullopt;
}

// Trimmed, cut to its first ten characters (a date-time to its date); none when empty.
std::optional<QString> dateOf(const QJsonValue &v)
{
    const std::optional<QString> text = json::trimmedText(v);
    if (!text)
        return std::nullopt;
    return text->left(10);
}

} // namespace

Vehiculo Vehiculo::fromJson(const QJsonObject &json)
{
    Vehiculo v;
    v.idVehiculo = register_json::requiredInteger(json, QStringLiteral("id_vehiculo"));
    v.placa = json::text(json.value(QStringLiteral("placa")));
    v.nombreVehiculo = json::optText(json.value(QStringLiteral("nombre_vehiculo")));
    v.marca = json::optText(json.value(QStringLiteral("marca")));
    v.modelo = json::optText(json.value(QStringLiteral("modelo")));
    v.anio = toInt(json::integer(json.value(QStringLiteral("anio"))));
    v.tipo = json::optText(json.value(QStringLiteral("tipo")));
    v.constancia = json::optText(json.value(QStringLiteral("constancia")));
    v.capacidadKg = decimalOf(json.value(QStringLiteral("capacidad_kg")));
    v.costoAdquisicionSinIgv = decimalOf(json.value(QStringLiteral("costo_adquisicion_sin_igv")));
    v.fechaInicioUso = dateOf(json.value(QStringLiteral("fecha_inicio_uso")));
    v.tasaDepreciacionAnual = decimalOf(json.value(QStringLiteral("tasa_depreciacion_anual")));
    v.fechaBaja = dateOf(json.value(QStringLiteral("fecha_baja")));
    v.esActivo = json::isTrue(json.value(QStringLiteral("es_activo")));
    return v;
}

QString Vehiculo::displayName() const
{
    const auto filled = [](const std::optional<QString> &t) { return t && !t->isEmpty(); };
    if (filled(nombreVehiculo))
        return *nombreVehiculo;
    if (filled(marca) && filled(modelo))
        return *marca + QLatin1Char(' ') + *modelo;
    if (filled(marca))
        return *marca;
    return QStringLiteral("Vehículo ") + placa;
}

QString Vehiculo::listLabel() const
{
    QString label = TextNormalizers::placaDisplay(placa).value_or(placa.trimmed());
    label += QStringLiteral(" · ") + displayName();
    const QString tuce = constancia.value_or(QString()).trimmed();
    if (!tuce.isEmpty())
        label += QStringLiteral(" · TUCE ") + tuce;
    return label;
}
