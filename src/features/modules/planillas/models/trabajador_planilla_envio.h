#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"

#include <QString>

#include <optional>

// What the worker form sends for a create or an edit: the keys of the
// worker's family only, in the service's order (the pension, health,
// periodicity, 5th-category and working-time keys go with plame alone).
struct TrabajadorPlanillaEnvio
{
    QString tipoDocumento = QStringLiteral("DNI");
    QString numeroDocumento;
    QString nombreCompleto;
    QString fechaIngreso;
    QString modalidadLaboral = QStringLiteral("planilla");
    Decimal remuneracionBasica;
    bool esActivo = true;
    // Sent only for an inactive worker; null otherwise.
    std::optional<QString> fechaCese;
    std::optional<QString> razonSocial;
    QString regimenPensionario = QStringLiteral("ONP");
    // Sent only under the AFP regime; null otherwise.
    std::optional<QString> afp;
    std::optional<QString> tipoComisionAfp;
    QString tipoSeguroSalud = QStringLiteral("ESSALUD");
    QString periodicidadPago = QStringLiteral("mensual");
    bool asignacionFamiliar = false;
    bool otrosIngresos5ta = false;
    bool aplicaRetencion4ta = false;
    // Left out unless above zero.
    std::optional<Decimal> jornadaDiasSemana;
    std::optional<Decimal> jornadaHorasDia;

    OrderedJsonObject toJson() const;
    bool operator==(const TrabajadorPlanillaEnvio &) const = default;
};
