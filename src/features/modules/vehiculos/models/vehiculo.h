#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One vehicle of the company's fleet with the data for its depreciation.
// Texts are kept as the service sent them (only the two dates are trimmed).
struct Vehiculo
{
    qint64 idVehiculo = 0;
    QString placa;
    std::optional<QString> nombreVehiculo;
    std::optional<QString> marca;
    std::optional<QString> modelo;
    std::optional<int> anio;
    std::optional<QString> tipo;
    // The MTC certificate number (shown as TUCE).
    std::optional<QString> constancia;
    // Kilograms.
    std::optional<Decimal> capacidadKg;
    std::optional<Decimal> costoAdquisicionSinIgv;
    // "YYYY-MM-DD": a date-time is cut to its date.
    std::optional<QString> fechaInicioUso;
    // A fraction: 0.2 is 20 % a year.
    std::optional<Decimal> tasaDepreciacionAnual;
    // The month until which it depreciates.
    std::optional<QString> fechaBaja;
    bool esActivo = false;

    // Throws DecodeException when `id_vehiculo` is a text that is not an integer.
    static Vehiculo fromJson(const QJsonObject &json);
    // What a paged list tells records apart by.
    qint64 recordId() const { return idVehiculo; }

    // The name, else make and model, else the make, else "Vehículo <plate>".
    // Nothing is trimmed: a name of blanks still counts.
    QString displayName() const;
    // "ABC-123 · TRACTO 1 · TUCE 15M210456789" (the TUCE part only with a certificate).
    QString listLabel() const;

    bool operator==(const Vehiculo &) const = default;
};

// What a create or an update sends. The controller normalises plate,
// certificate and the four texts; everything else goes as given.
struct VehiculoInput
{
    QString placa;
    QString nombreVehiculo;
    QString marca;
    QString modelo;
    std::optional<int> anio;
    QString tipo;
    QString constancia;
    std::optional<Decimal> capacidadKg;
    std::optional<Decimal> costoAdquisicionSinIgv;
    std::optional<QString> fechaInicioUso;
    // Never absent: the sheet sends 0.2 when its field is empty.
    Decimal tasaDepreciacionAnual = Decimal::fromUnits(2000);
    std::optional<QString> fechaBaja;

    bool operator==(const VehiculoInput &) const = default;
};
