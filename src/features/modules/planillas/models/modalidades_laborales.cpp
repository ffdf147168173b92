/*
 * Classifies a worker's labour modality and picks the texts shown for it. The family functions
 * first normalise the modality and then map it to "rh", "locacion" or "plame", and the three
 * yes/no checks and the amount label build on that single mapping. The label functions instead
 * look the normalised key up in the fixed table and give the normalised text back when the table
 * lacks it.
 */
#include "features/modules/planillas/models/modalidades_laborales.h"

namespace {

// The comparison is exact, so the caller passes text already trimmed and lower-cased. The pointer
// leads into the static table and stays valid; nullptr means the key is not listed.
const ModalidadLaboral *modalidadDe(const QString &normalizada)
{
    for (const ModalidadLaboral &m : modalidadesLaborales()) {
        if (m.key == normalizada)
            return &m;
    }
    return nullptr;
}

QString normalizada(const std::optional<QString> &modalidad)
{
    // Only an absent modality becomes "planilla"; a present but blank one normalises to an empty
    // string, which callers handle themselves.
    return modalidad.value_or(QStringLiteral("planilla")).trimmed().toLower();
}

} // namespace

const QList<ModalidadLaboral> &modalidadesLaborales()
{
    // Built once, on the first call. "planilla" has to stay first, because the label functions use
    // the first entry for blank text.
    static const QList<ModalidadLaboral> tabla{
        {QStringLiteral("planilla"), QStringLiteral("Planilla (contrato de trabajo)"), QStringLiteral("Planilla"),
         QStringLiteral("plame")},
        {QStringLiteral("recibo_honorarios"), QStringLiteral("Recibo por honorarios (RH)"), QStringLiteral("RH"),
         QStringLiteral("rh")},
        {QStringLiteral("locacion_servicios"), QStringLiteral("Locación de servicios"), QStringLiteral("Locación"),
         QStringLiteral("locacion")},
        {QStringLiteral("cas"), QStringLiteral("CAS (Contrato Administrativo de Servicios)"), QStringLiteral("CAS"),
         QStringLiteral("plame")},
        {QStringLiteral("practicante"), QStringLiteral("Modalidad formativa (practicante)"),
         QStringLiteral("Practicante"), QStringLiteral("plame")},
        {QStringLiteral("obra_servicio"), QStringLiteral("Contrato por obra o servicio específico"),
         QStringLiteral("Obra/servicio"), QStringLiteral("plame")},
        {QStringLiteral("tiempo_parcial"), QStringLiteral("Tiempo parcial"), QStringLiteral("Tiempo parcial"),
         QStringLiteral("plame")},
    };
    return tabla;
}

QString familiaDeModalidad(const std::optional<QString> &modalidad)
{
    const QString m = normalizada(modalidad);
    if (m == QLatin1String("recibo_honorarios"))
        return QStringLiteral("rh");
    if (m == QLatin1String("locacion_servicios"))
        return QStringLiteral("locacion");
    // Blank and unknown modalities land here too. The table's `familia` is not consulted, so a new
    // entry outside "plame" also needs a branch above.
    return QStringLiteral("plame");
}

bool esFamiliaPlame(const std::optional<QString> &modalidad)
{
    return familiaDeModalidad(modalidad) == QLatin1String("plame");
}

bool esFamiliaRh(const std::optional<QString> &modalidad)
{
    return familiaDeModalidad(modalidad) == QLatin1String("rh");
}

bool esFamiliaLocacion(const std::optional<QString> &modalidad)
{
    return familiaDeModalidad(modalidad) == QLatin1String("locacion");
}

QString labelMontoBase(const std::optional<QString> &modalidad)
{
    const QString familia = familiaDeModalidad(modalidad);
    if (familia == QLatin1String("rh"))
        return QStringLiteral("Honorario mensual");
    if (familia == QLatin1String("locacion"))
        return QStringLiteral("Monto del servicio");
    return QStringLiteral("Remuneración básica");
}

QString labelModalidadLaboral(const QString &modalidad)
{
    const QString m = modalidad.trimmed().toLower();
    if (m.isEmpty())
        return modalidadesLaborales().first().label;
    const ModalidadLaboral *found = modalidadDe(m);
    // For example, " CAS " finds the "cas" entry, while " Otro " comes back as "otro".
    return found ? found->label : m;
}

QString labelModalidadLaboralCorto(const std::optional<QString> &modalidad)
{
    const QString m = normalizada(modalidad);
    if (m.isEmpty())
        return modalidadesLaborales().first().labelCorto;
    const ModalidadLaboral *found = modalidadDe(m);
    return found ? found->labelCorto : m;
}
