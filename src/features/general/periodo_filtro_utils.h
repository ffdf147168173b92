#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

// Months are texts "YYYY-MM", so sorting them as texts sorts them in time. A
// month set is a QStringList without duplicates; none (and, unless a function
// says otherwise, an empty list) means all months.
using MesesSeleccion = std::optional<QStringList>;

// The current local month from appClock(): year padded to 4 digits, "-", month padded to 2.
QString mesActualYyyyMm();

// The key a screen compares to decide whether its period changed: "all" for
// all months, otherwise the months sorted ascending and joined with ",".
QString periodoFiltroStoreKey(const MesesSeleccion &meses);

// "Todos los meses", the long label of the one month, or "<n> meses".
QString periodoFiltroLabel(const MesesSeleccion &meses);

// The long name of month 1..12 ("Enero" … "Diciembre"); `fuera` for any other number.
QString nombreMesLargo(int mes, const QString &fuera);
// "Septiembre 2025"; a text that is not "<year>-<month 1..12>" comes back unchanged.
QString formatMesLabelLargo(const QString &mes);
// "Sep 2025"; the same rule with the short month names.
QString formatMesChipLabel(const QString &mes);

// The one month of the set, or none for all months or several.
std::optional<QString> mesApiUnicoDesdeMeses(const MesesSeleccion &meses);
// None for all months; otherwise the latest month.
std::optional<QString> mesReferenciaParaCarga(const MesesSeleccion &meses);
// None for all months; otherwise the earliest month.
std::optional<QString> mesAperturaDesdeMeses(const MesesSeleccion &meses);

// Day 1 of a "<year>-<month 1..12>" text (two integer parts); none for any other text.
std::optional<QDate> primerDiaDeMesTexto(const QString &mes);
// Whether the date's month is in the set. Callers let every date pass for all months.
bool fechaEnMesesSeleccionados(QDate fecha, const QStringList &meses);
// True when the payment date or any present expense date is in the months.
bool pagoAgrupadoEnMesesSeleccionados(QDate fechaPago, const QList<std::optional<QDate>> &fechasGastos,
                                      const QStringList &meses);

namespace periodo_detail {
inline std::optional<QDate> asOptionalDate(const QDate &date)
{
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}
inline std::optional<QDate> asOptionalDate(const std::optional<QDate> &date)
{
    return date;
}
} // namespace periodo_detail

// The services whose service date falls in the months (all of them for none;
// a present empty set keeps none), sorted by descending id. Works on any
// service record with `idServicio` and `fechaServicio` (a QDate or optional QDate).
template <typename Servicio>
QList<Servicio> serviciosEnMeses(const QList<Servicio> &servicios, const MesesSeleccion &meses)
{
    QList<Servicio> out;
    if (!meses) {
        // Every service: the list itself, shared rather than copied record by record.
        out = servicios;
    } else {
        // Counted first, so the records kept are copied once, into a list of their size.
        std::vector<const Servicio *> kept;
        for (const Servicio &s : servicios) {
            const std::optional<QDate> fecha = periodo_detail::asOptionalDate(s.fechaServicio);
            if (fecha && fechaEnMesesSeleccionados(*fecha, *meses))
                kept.push_back(&s);
        }
        out.reserve(qsizetype(kept.size()));
        for (const Servicio *s : kept)
            out.append(*s);
    }
    const auto byIdDesc = [](const Servicio &a, const Servicio &b) { return a.idServicio > b.idServicio; };
    // Lists usually come ordered already; moving whole records costs more than the check.
    if (!std::is_sorted(out.cbegin(), out.cend(), byIdDesc))
        std::stable_sort(out.begin(), out.end(), byIdDesc);
    return out;
}
