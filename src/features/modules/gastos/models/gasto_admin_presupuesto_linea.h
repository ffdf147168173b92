#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// One line of the yearly administrative budget.
struct GastoAdminPresupuestoLinea
{
    qint64 idLinea = 0;
    qint64 idEconomico = 0;
    Decimal monto;
    QString descripcion;
    int anio = 0;
    // 1..12, ascending, no repeats; all twelve when the service names none.
    QList<int> meses;
    QString economicoDetalle;
    QString economicoGrupo;
    QString economicoGenerica;
    QString economicoEspecifica;

    // Throws DecodeException when `id_linea`, `id_economico`, `monto` or
    // `anio` holds anything but a number. Without `anio`, the year of the
    // clock's local date.
    static GastoAdminPresupuestoLinea fromJson(const QJsonObject &json);
    // "Todo el año", "Sin meses", or the months' short names joined by ", ".
    QString mesesLabel() const;

    bool operator==(const GastoAdminPresupuestoLinea &) const = default;
};

// One concept of a budget save.
struct GastoAdminPresupuestoItem
{
    qint64 idEconomico = 0;
    Decimal monto;
    QList<int> meses; // 1..12, ascending, at least one

    bool operator==(const GastoAdminPresupuestoItem &) const = default;
};
