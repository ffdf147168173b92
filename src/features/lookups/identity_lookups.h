#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// What the identity look-ups answer (RUC, DNI, plate, a carrier's MTC
// registration). Customers, suppliers, drivers and vehicles all read them, so
// they stand below every register module.

// The reply of the RUC lookup; every text trimmed, "" when absent.
struct RucLookupResult
{
    QString ruc;
    QString razonSocial;
    QString direccion;
    QString nombreComercial;
    QString ubigeo;
    QString departamento;
    QString provincia;
    QString distrito;

    static RucLookupResult fromJson(const QJsonObject &json);
};

// What the DNI lookup found; every text trimmed, "" when absent.
struct DniLookupResult
{
    QString dni;
    QString nombre;
    QString licencia;

    static DniLookupResult fromJson(const QJsonObject &json);

    bool operator==(const DniLookupResult &) const = default;
};

// What the plate lookup found; texts trimmed, "" when absent.
struct PlacaLookupResult
{
    QString placa;
    QString marca;
    QString modelo;
    std::optional<int> anio;
    QString tipo;
    QString constancia;
    // Which outside sources answered (from the answer's `source` object).
    bool factiliza = false;
    bool mtc = false;

    // Throws DecodeException when `source` is present and not an object (or null).
    static PlacaLookupResult fromJson(const QJsonObject &json);

    // Make, model, certificate or type found; a year alone does not count.
    bool hasDatosVehiculo() const;

    bool operator==(const PlacaLookupResult &) const = default;
};

// A carrier's MTC registration as the lookup by RUC found it; texts trimmed.
struct MtcRucLookupResult
{
    QString ruc;
    QString nroMtc;

    // Throws DecodeException when `source` is present and not an object (or null).
    static MtcRucLookupResult fromJson(const QJsonObject &json);

    bool operator==(const MtcRucLookupResult &) const = default;
};
