#include "core/time/fecha_lima.h"

#include "core/time/clock.h"

#include <QTimeZone>

QDate fechaLima(const QDateTime &momento)
{
    static const QTimeZone lima = [] {
        QTimeZone zone(QByteArrayLiteral("America/Lima"));
        // Lima keeps UTC-5 all year; the fixed offset stands in where no zone database is installed.
        return zone.isValid() ? zone : QTimeZone(-5 * 3600);
    }();
    return momento.toTimeZone(lima).date();
}

QDate fechaHoyLima()
{
    return fechaLima(appClock().nowUtc());
}
