/*
 * Writes business dates as zero-padded ISO text and reads ISO dates or date-times back, giving
 * none for text that is blank or does not parse.
 */
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"

#include "core/time/clock.h"

#include <QDateTime>
#include <QTimeZone>

QString fechaIsoDia(const QDate &d)
{
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDate> fechaDeIso(const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // QDate reads the date part of a date-time too: only a bare date goes there.
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    // Text without a zone parses as local time, so its date is kept as written; a 03:00 with "Z"
    // is still the previous day in Lima.
    if (dt.timeSpec() == Qt::LocalTime)
        return dt.date();
    return fechaLima(dt);
}
