#pragma once

#include <QString>

// How the module reads a weight unit written on a ticket or a service: "TN",
// "T" or any unit containing "TON" are tonnes; "KG", "KGS" and "KILO" are
// kilograms; anything else is another unit. Compared trimmed and in upper
// case; what an absent unit means is the caller's rule.
namespace servicios_unidad_peso {

enum class UnidadPeso { toneladas, kilos, otra };

UnidadPeso leer(const QString &unidad);
inline bool esKilos(const QString &unidad) { return leer(unidad) == UnidadPeso::kilos; }

} // namespace servicios_unidad_peso
