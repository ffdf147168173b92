/*
 * Turns month texts and month sets into labels, comparison keys, single months and date checks.
 * Both label styles share one parser and differ only in the table of names, while the date checks
 * write a date as a month text and look for that text in the set. Where the argument is an
 * optional set, an absent and an empty one give the same result; the date checks take a plain
 * list, and there an empty one matches nothing.
 */
#include "features/general/periodo_filtro_utils.h"

#include "core/time/clock.h"

#include <QSet>

#include <array>

namespace {

// Entry 0 is January, so callers first check that the month is 1 to 12 and then subtract 1.
const std::array<QString, 12> &nombresLargos()
{
    static const std::array<QString, 12> names{
        QStringLiteral("Enero"),   QStringLiteral("Febrero"),    QStringLiteral("Marzo"),
        QStringLiteral("Abril"),   QStringLiteral("Mayo"),       QStringLiteral("Junio"),
        QStringLiteral("Julio"),   QStringLiteral("Agosto"),     QStringLiteral("Septiembre"),
        QStringLiteral("Octubre"), QStringLiteral("Noviembre"),  QStringLiteral("Diciembre")};
    return names;
}

const std::array<QString, 12> &nombresCortos()
{
    static const std::array<QString, 12> names{
        QStringLiteral("Ene"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Abr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Ago"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dic")};
    return names;
}

// An optional sign and ASCII digits; anything else (or an overflow) reads as 0.
int integerOrZero(const QString &text)
{
    if (text.isEmpty())
        return 0;
    int start = (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+')) ? 1 : 0;
    // A sign with no digits after it is no number either.
    if (start == text.size())
        return 0;
    for (int i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

QString formatMesLabel(const QString &mes, const std::array<QString, 12> &names)
{
    // "2025-09" splits into "2025" and "09"; the latter reads as 9 and picks entry 8. A second
    // dash, as in a negative year, gives three parts and the text comes back as it is.
    const QStringList parts = mes.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return mes;
    const int year = integerOrZero(parts.at(0));
    const int month = integerOrZero(parts.at(1));
    if (month < 1 || month > 12)
        return mes;
    return names.at(month - 1) + QLatin1Char(' ') + QString::number(year);
}

QString mesDeFecha(QDate fecha)
{
    // The month is padded to two digits because the set is searched for the exact text: March 2025
    // has to read "2025-03", not "2025-3".
    return QString::number(fecha.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(fecha.month(), 2, 10, QLatin1Char('0'));
}

bool todos(const MesesSeleccion &meses)
{
    return !meses || meses->isEmpty();
}

} // namespace

QString mesActualYyyyMm()
{
    // Local time comes before the date is taken, since the two can differ by a month: 02:00 UTC on
    // 1 February is still January five hours west.
    const QDate today = appClock().nowUtc().toLocalTime().date();
    return QStringLiteral("%1-%2").arg(today.year(), 4, 10, QLatin1Char('0')).arg(today.month(), 2, 10, QLatin1Char('0'));
}

QString periodoFiltroStoreKey(const MesesSeleccion &meses)
{
    if (todos(meses))
        return QStringLiteral("all");
    // Sorting a copy makes the key independent of the order of selection: "2025-03" then "2025-01"
    // gives "2025-01,2025-03".
    QStringList sorted = *meses;
    sorted.sort();
    return sorted.join(QLatin1Char(','));
}

QString periodoFiltroLabel(const MesesSeleccion &meses)
{
    if (todos(meses))
        return QStringLiteral("Todos los meses");
    if (meses->size() == 1)
        return formatMesLabelLargo(meses->first());
    return QString::number(meses->size()) + QStringLiteral(" meses");
}

std::optional<QDate> primerDiaDeMesTexto(const QString &mes)
{
    const QStringList partes = mes.split(QLatin1Char('-'));
    if (partes.size() != 2)
        return std::nullopt;
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes.at(0).toInt(&okAnio);
    const int m = partes.at(1).toInt(&okMes);
    if (!okAnio || !okMes || m < 1 || m > 12)
        return std::nullopt;
    const QDate primero(anio, m, 1);
    // QDate has no year 0, so "0-05" passes the month check and is turned away here.
    if (!primero.isValid())
        return std::nullopt;
    return primero;
}

QString nombreMesLargo(int mes, const QString &fuera)
{
    return mes >= 1 && mes <= 12 ? nombresLargos().at(mes - 1) : fuera;
}

QString formatMesLabelLargo(const QString &mes)
{
    return formatMesLabel(mes, nombresLargos());
}

QString formatMesChipLabel(const QString &mes)
{
    return formatMesLabel(mes, nombresCortos());
}

std::optional<QString> mesApiUnicoDesdeMeses(const MesesSeleccion &meses)
{
    if (!meses || meses->size() != 1)
        return std::nullopt;
    return meses->first();
}

std::optional<QString> mesReferenciaParaCarga(const MesesSeleccion &meses)
{
    if (todos(meses))
        return std::nullopt;
    // The list is not empty here, so there is an element to dereference. Comparing texts is
    // enough: "2025-02" beats "2024-12".
    return *std::max_element(meses->cbegin(), meses->cend());
}

std::optional<QString> mesAperturaDesdeMeses(const MesesSeleccion &meses)
{
    if (todos(meses))
        return std::nullopt;
    return *std::min_element(meses->cbegin(), meses->cend());
}

bool fechaEnMesesSeleccionados(QDate fecha, const QStringList &meses)
{
    return meses.contains(mesDeFecha(fecha));
}

bool pagoAgrupadoEnMesesSeleccionados(QDate fechaPago, const QList<std::optional<QDate>> &fechasGastos,
                                      const QStringList &meses)
{
    if (fechaEnMesesSeleccionados(fechaPago, meses))
        return true;
    // Expenses without a date are skipped; one dated expense inside the months is enough.
    return std::any_of(fechasGastos.cbegin(), fechasGastos.cend(),
                       [&meses](const std::optional<QDate> &f) { return f && fechaEnMesesSeleccionados(*f, meses); });
}
