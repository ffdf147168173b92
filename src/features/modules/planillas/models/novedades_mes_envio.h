#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"

#include <QString>

#include <optional>

// What the monthly changes form sends for one worker: every key, for every
// family (the short form sends the hidden ones with the values they hold).
// Unlike CambiosMesPlanilla::toJson, an empty days-worked field is sent as
// null, so the service takes the month's own count.
struct NovedadesMesEnvio
{
    std::optional<Decimal> diasLaborados;
    Decimal diasSubsidiados;
    Decimal diasNoLaboradosNoSubsidiados;
    Decimal horasExtra25;
    Decimal horasExtra35;
    Decimal trabajoFeriadoDescanso;
    Decimal vacaciones;
    Decimal bono;
    Decimal adelanto;
    Decimal otrosDescuentos;
    Decimal otrosIngresos;
    bool ingresoOCeseEnElMes = false;
    QString observacionesMes;

    // The thirteen keys in the service's order.
    OrderedJsonObject toJson() const;
    bool operator==(const NovedadesMesEnvio &) const = default;
};
