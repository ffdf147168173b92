#pragma once

#include <QString>

#include <optional>

// Date filters of the SIRE tables: rows carry ISO dates (YYYY-MM-DD, maybe
// with a time after), users type day/month/year. Unreadable text never
// matches and never fails.

// Whether a row's date text matches the search text (the caller trims the
// date and trims and lower-cases the search).
bool sireFechaCoincideBusqueda(const QString &fecha, const QString &busqueda);

// The day of the month of an ISO or day/month/year text; none when neither.
std::optional<int> sireDiaDelMesDesdeFecha(const QString &fecha);

bool sireFechaCoincideDiaDelMes(const QString &fecha, int dia);
