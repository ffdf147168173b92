#pragma once

#include <QString>

#include <optional>

// How the module reads a weight unit written on a ticket, a service or a
// guide: "TN", "T", "TNE" or any unit containing "TON" are tonnes; "KG",
// "KGS", "KGM", "KILO", "KILOS", "KILOGRAMO" and "KILOGRAMOS" are kilograms;
// anything else is another unit. Compared trimmed and in upper
// case; what an absent unit means is the caller's rule.
namespace servicios_unidad_peso {

enum class UnidadPeso { toneladas, kilos, otra };

UnidadPeso leer(const QString &unidad);
inline bool esKilos(const QString &unidad) { return leer(unidad) == UnidadPeso::kilos; }

} // namespace servicios_unidad_peso

// The ticket's weights and the service's kilograms.
namespace servicio_peso {

// To 3 decimals, halves away from zero; NaN and infinities unchanged.
double roundPesoKg(double value);

// A ticket's unit is kilograms for every way of writing them (the module's
// unit reader), tonnes otherwise, an absent unit included: "KG" or "TN", as
// the sheet's drop-downs show it.
QString unidadFormulario(const QString &unidad);
// The service keeps gross, tare and net under `_kg` keys, in kilograms; the
// ticket's weight and the form are in the ticket's unit. Every reader and
// writer of those keys converts here; both ways round to 3 decimals.
double pesoTicketAKg(double value, const QString &unidad);
double pesoKgAUnidadTicket(double kg, const QString &unidad);
std::optional<double> pesoKgAUnidadTicket(const std::optional<double> &kg, const QString &unidad);

} // namespace servicio_peso
