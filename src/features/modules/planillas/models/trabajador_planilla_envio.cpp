/*
 * Builds the JSON body for creating or editing a worker. The keys common to all workers go in
 * first, then familiaDeModalidad turns modalidadLaboral into a family that decides which further
 * keys follow. Values that do not fit the worker's state, regime or family are replaced or left
 * out, whatever the fields still hold.
 */
#include "features/modules/planillas/models/trabajador_planilla_envio.h"

#include "features/modules/planillas/models/modalidades_laborales.h"

namespace {

OrderedJsonValue textoONulo(const std::optional<QString> &t)
{
    // Naming OrderedJsonValue on both arms gives the conditional a single type; an empty optional
    // becomes an explicit null, not a missing key.
    return t ? OrderedJsonValue(*t) : OrderedJsonValue(nullptr);
}

} // namespace

OrderedJsonObject TrabajadorPlanillaEnvio::toJson() const
{
    OrderedJsonObject o;
    o.insert(QStringLiteral("tipo_documento"), tipoDocumento);
    o.insert(QStringLiteral("numero_documento"), numeroDocumento);
    o.insert(QStringLiteral("nombre_completo"), nombreCompleto);
    o.insert(QStringLiteral("fecha_ingreso"), fechaIngreso);
    o.insert(QStringLiteral("modalidad_laboral"), modalidadLaboral);
    o.insert(QStringLiteral("remuneracion_basica"), remuneracionBasica);
    o.insert(QStringLiteral("es_activo"), esActivo);
    // Derived from esActivo so that the two keys cannot disagree.
    o.insert(QStringLiteral("situacion_laboral"), esActivo ? QStringLiteral("activo") : QStringLiteral("cesado"));
    // An active worker sends null even if fechaCese still holds a date; an inactive one without a
    // date sends null too.
    o.insert(QStringLiteral("fecha_cese"), esActivo ? OrderedJsonValue(nullptr) : textoONulo(fechaCese));
    const QString familia = familiaDeModalidad(modalidadLaboral);
    if (familia == QLatin1String("locacion"))
        o.insert(QStringLiteral("razon_social"), textoONulo(razonSocial));
    if (familia == QLatin1String("plame")) {
        const bool conAfp = regimenPensionario == QLatin1String("AFP");
        o.insert(QStringLiteral("regimen_pensionario"), regimenPensionario);
        // With regime "ONP" and a leftover afp, the key is still written, as null.
        o.insert(QStringLiteral("afp"), conAfp ? textoONulo(afp) : OrderedJsonValue(nullptr));
        o.insert(QStringLiteral("tipo_comision_afp"), conAfp ? textoONulo(tipoComisionAfp) : OrderedJsonValue(nullptr));
        o.insert(QStringLiteral("tipo_seguro_salud"), tipoSeguroSalud);
        o.insert(QStringLiteral("periodicidad_pago"), periodicidadPago);
        o.insert(QStringLiteral("asignacion_familiar"), asignacionFamiliar);
        o.insert(QStringLiteral("otros_ingresos_5ta"), otrosIngresos5ta);
        o.insert(QStringLiteral("aplica_retencion_4ta"), false);
        // Empty, zero and negative values all leave the key out.
        if (jornadaDiasSemana && *jornadaDiasSemana > Decimal())
            o.insert(QStringLiteral("jornada_dias_semana"), *jornadaDiasSemana);
        if (jornadaHorasDia && *jornadaHorasDia > Decimal())
            o.insert(QStringLiteral("jornada_horas_dia"), *jornadaHorasDia);
    } else {
        // Only rh passes the field on; locacion, or a family not named here, sends false.
        o.insert(QStringLiteral("aplica_retencion_4ta"), familia == QLatin1String("rh") && aplicaRetencion4ta);
        o.insert(QStringLiteral("asignacion_familiar"), false);
    }
    return o;
}
