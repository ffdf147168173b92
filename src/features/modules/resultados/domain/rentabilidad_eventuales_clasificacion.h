#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The kind of one expense row of a period (a map the period loader builds:
// `id_gasto`, `monto`, `tipo_gasto`, `id_servicio`, `id_ejecutora`,
// `economico_ambito`, ...): operating eventual, administrative (eventual or
// recurring), or a recurring expense charged nowhere. Texts compared trimmed
// and lower-cased.

// `tipo_gasto`, "eventual" when null.
QString tipoGastoEgresoRentabilidad(const QJsonObject &row);
// `economico_ambito`, "operativo" when null.
QString ambitoEgresoRentabilidad(const QJsonObject &row);
// A recurring row tied to a service, or a recurring row without one that is not administrative.
bool debeExcluirDeEgresosEventualesRentabilidad(const QJsonObject &row);
bool esEgresoAdministrativoRentabilidad(const QJsonObject &row);
bool esEgresoOperativoEventualRentabilidad(const QJsonObject &row);

struct TotalesEventualesRentabilidad
{
    Decimal administrativos;
    Decimal operativos;

    bool operator==(const TotalesEventualesRentabilidad &) const = default;
};
// Sums of the rows whose `monto` is a number above 0, by kind.
TotalesEventualesRentabilidad totalesEventualesRentabilidad(const QList<QJsonObject> &rows);

// No row is in the scope of an empty set; a row without unit is in any
// other set when it is administrative.
bool egresoEnAlcanceEjecutorasRentabilidad(const QJsonObject &row, const QSet<qint64> &ejecutoras);
// Every row when the set is none.
QList<QJsonObject> filtrarEventualesPorAlcanceEjecutoras(const QList<QJsonObject> &rows,
                                                         const std::optional<QSet<qint64>> &ejecutoras);
// The administrative rows, or the operating eventual ones.
QList<QJsonObject> filtrarDetalleEventualesRentabilidad(const QList<QJsonObject> &rows, bool administrativos);

// A row's `monto`: only a JSON number counts; anything else is 0.
Decimal montoSoloNumero(const QJsonValue &valor);
