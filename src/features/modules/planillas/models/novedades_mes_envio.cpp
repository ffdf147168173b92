/*
 * Turns the monthly changes of one worker into the ordered JSON body to be sent. Each key is
 * written whatever its value, so zeros and false go out explicitly.
 */
#include "features/modules/planillas/models/novedades_mes_envio.h"

OrderedJsonObject NovedadesMesEnvio::toJson() const
{
    OrderedJsonObject o;
    // Both branches are wrapped in OrderedJsonValue to give the conditional one common type; an
    // empty optional becomes an explicit null.
    o.insert(QStringLiteral("dias_laborados"), diasLaborados ? OrderedJsonValue(*diasLaborados) : OrderedJsonValue(nullptr));
    o.insert(QStringLiteral("dias_subsidiados"), diasSubsidiados);
    o.insert(QStringLiteral("dias_no_laborados_no_subsidiados"), diasNoLaboradosNoSubsidiados);
    o.insert(QStringLiteral("horas_extra_25"), horasExtra25);
    o.insert(QStringLiteral("horas_extra_35"), horasExtra35);
    o.insert(QStringLiteral("trabajo_feriado_descanso"), trabajoFeriadoDescanso);
    o.insert(QStringLiteral("vacaciones"), vacaciones);
    o.insert(QStringLiteral("bono"), bono);
    o.insert(QStringLiteral("adelanto"), adelanto);
    o.insert(QStringLiteral("otros_descuentos"), otrosDescuentos);
    o.insert(QStringLiteral("otros_ingresos"), otrosIngresos);
    o.insert(QStringLiteral("ingreso_o_cese_en_el_mes"), ingresoOCeseEnElMes);
    // Blank remarks are sent as an empty string, not null.
    o.insert(QStringLiteral("observaciones_mes"), observacionesMes.trimmed());
    return o;
}
