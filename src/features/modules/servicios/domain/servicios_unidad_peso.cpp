#include "features/modules/servicios/domain/servicios_unidad_peso.h"

namespace servicios_unidad_peso {

UnidadPeso leer(const QString &unidad)
{
    const QString u = unidad.trimmed().toUpper();
    if (u == QLatin1String("TN") || u == QLatin1String("T") || u.contains(QLatin1String("TON")))
        return UnidadPeso::toneladas;
    if (u == QLatin1String("KG") || u == QLatin1String("KGS") || u == QLatin1String("KILO"))
        return UnidadPeso::kilos;
    return UnidadPeso::otra;
}

} // namespace servicios_unidad_peso
