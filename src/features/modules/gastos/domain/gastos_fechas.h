#pragma once

#include "features/general/periodo_filtro_utils.h"

#include <QDate>
#include <QString>

#include <optional>

// Expense dates travel as plain "YYYY-MM-DD" dates: never instants, never
// rolled over into the next month.
namespace gastos_fechas {

// Exactly four digits, "-", two, "-", two (blanks around allowed) naming a
// day the month has; none otherwise.
std::optional<QDate> parseYYYYMMDD(const QString &text);
// Year padded to 4 digits, month and day to 2, joined by "-".
QString fmtDate(QDate fecha);
// A card's date: "—" when blank; the date of an ISO date or date-time as
// written (no zone conversion); any other text trimmed, unchanged.
QString fmtFechaGastoEv(const QString &fechaGasto);

struct RangoFechas
{
    QString desde;
    QString hasta;
    bool operator==(const RangoFechas &) const = default;
};
// The first and last day of a "YYYY-MM" month; none for any other text.
std::optional<RangoFechas> rangoFechasDesdeMesUnico(const QString &mes);
// All months let every row pass; otherwise the text's first seven
// characters must be one of the months.
bool fechaGastoEnPeriodo(const QString &fechaGasto, const MesesSeleccion &meses);

} // namespace gastos_fechas
