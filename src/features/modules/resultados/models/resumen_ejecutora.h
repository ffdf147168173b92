#pragma once

#include "core/formatting/decimal.h"

#include <QHash>
#include <QJsonObject>
#include <QList>

// The per-unit results summary of one tax period, as the results service
// computes it. Amounts are soles; every amount reads a JSON number or a text
// holding a plain decimal number (a thousands comma does not read: 0), every
// id a JSON number (truncated) or an integer text (0 otherwise).

struct ResumenIgvEjecutora
{
    Decimal ventasGravadas;
    Decimal igvDebito;
    Decimal comprasGravadas;
    Decimal igvCredito;
    Decimal detracciones;
    Decimal igvPorPagar;

    static ResumenIgvEjecutora fromJson(const QJsonObject &json);
    bool operator==(const ResumenIgvEjecutora &) const = default;
};

struct ResumenRentaEjecutora
{
    Decimal baseImponible;
    // A fraction (0.015).
    double tasaAplicada = 0;
    Decimal pagoCuenta;

    static ResumenRentaEjecutora fromJson(const QJsonObject &json);
    bool operator==(const ResumenRentaEjecutora &) const = default;
};

struct ServicioResumenEjecutora
{
    qint64 idServicio = 0;
    Decimal costoOperativo;
    // The service's part of the administrative pool.
    Decimal administrativoProrrateado;
    Decimal igvPorPagar;
    // The income-tax advance the service answers for.
    Decimal rentaPagoCuenta;

    static ServicioResumenEjecutora fromJson(const QJsonObject &json);
    bool operator==(const ServicioResumenEjecutora &) const = default;
};

struct EjecutoraResumenAnalitico
{
    qint64 idEjecutora = 0;
    // The unit's share of the organisation's freight, as a fraction.
    double participacionFlete = 0;
    // IGV included.
    Decimal fleteTotal;
    Decimal costoOperativo;
    Decimal administrativoProrrateado;
    ResumenIgvEjecutora resumenIgv;
    ResumenRentaEjecutora resumenRenta;
    QList<ServicioResumenEjecutora> servicios;

    // Throws DecodeException when `resumen_igv` or `resumen_renta` is there
    // but not an object (null reads as an empty block).
    static EjecutoraResumenAnalitico fromJson(const QJsonObject &json);
    bool operator==(const EjecutoraResumenAnalitico &) const = default;
};

struct ResumenEjecutorasResponse
{
    // The organisation's administrative cost pool of the period.
    Decimal poolAdministrativo;
    // Only object items are read; a missing key or a non-list gives none.
    QList<EjecutoraResumenAnalitico> ejecutoras;

    static ResumenEjecutorasResponse fromJson(const QJsonObject &json);
    bool operator==(const ResumenEjecutorasResponse &) const = default;

    // The services of every unit by id, in list order; a repeated id keeps its last entry.
    QHash<qint64, ServicioResumenEjecutora> administrativoPorServicio() const;
};

namespace resumen_ejecutora {

// The summary's amount rule: a number as it is, any other value's text
// (null: empty) as a C-locale decimal; 0 when it does not read.
Decimal num(const QJsonValue &valor);
// The same rule for a rate or share, kept as a double (it is a factor, not an amount).
double fraccion(const QJsonValue &valor);
// The summary's id rule: a number truncated, any other value's text as an integer; 0 otherwise.
qint64 entero(const QJsonValue &valor);

} // namespace resumen_ejecutora
