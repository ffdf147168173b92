/*
 * Checks, formats and compares expense dates without applying times or zones. The range built for
 * a single month is what a load sends to the service, while fechaGastoEnPeriodo tests rows by
 * their text alone.
 */
#include "features/modules/gastos/domain/gastos_fechas.h"

#include "core/formatting/dia_mes_anio.h"

#include <QRegularExpression>

namespace gastos_fechas {

std::optional<QDate> parseYYYYMMDD(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString t = text.trimmed();
    // The shape is tested first, so "2024-1-5" never reaches the parser.
    if (!shape.match(t).hasMatch())
        return std::nullopt;
    return parseDiaMesAnio(t);
}

QString fmtDate(QDate fecha)
{
    return QStringLiteral("%1-%2-%3")
        .arg(fecha.year(), 4, 10, QLatin1Char('0'))
        .arg(fecha.month(), 2, 10, QLatin1Char('0'))
        .arg(fecha.day(), 2, 10, QLatin1Char('0'));
}

QString fmtFechaGastoEv(const QString &fechaGasto)
{
    // A date, optionally followed by a time and a zone; the date part must
    // name a real day.
    static const QRegularExpression iso(QStringLiteral(
        "^(\\d{4}-\\d{2}-\\d{2})(?:[T ]\\d{2}(?::\\d{2}(?::\\d{2}(?:[.,]\\d+)?)?)?(?:Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const QString t = fechaGasto.trimmed();
    if (t.isEmpty())
        return QStringLiteral("—");
    const QRegularExpressionMatch m = iso.match(t);
    if (m.hasMatch()) {
        // "2024-02-30T10:00" fits the pattern but names no real day, so it falls through and is
        // returned as written.
        if (const std::optional<QDate> d = parseYYYYMMDD(m.captured(1)))
            return fmtDate(*d);
    }
    return t;
}

std::optional<RangoFechas> rangoFechasDesdeMesUnico(const QString &mes)
{
    if (!mes.contains(QLatin1Char('-')))
        return std::nullopt;
    const QStringList partes = mes.split(QLatin1Char('-'));
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes.value(0).toInt(&okAnio);
    const int m = partes.value(1).toInt(&okMes);
    if (!okAnio || !okMes || m < 1 || m > 12)
        return std::nullopt;
    const QDate primero(anio, m, 1);
    // QDate has no year 0, so "0000-05" ends here.
    if (!primero.isValid())
        return std::nullopt;
    // Stepping back from the next month's first day finds the month's length: 2024-02-01, then
    // 2024-03-01, then 2024-02-29.
    return RangoFechas{fmtDate(primero), fmtDate(primero.addMonths(1).addDays(-1))};
}

bool fechaGastoEnPeriodo(const QString &fechaGasto, const MesesSeleccion &meses)
{
    if (!meses || meses->isEmpty())
        return true;
    // A text under seven characters is in no chosen month.
    return fechaGasto.size() >= 7 && meses->contains(fechaGasto.left(7));
}

} // namespace gastos_fechas
