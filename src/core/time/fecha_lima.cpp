#include "core/time/fecha_lima.h"

#include "core/time/clock.h"

#include <QTimeZone>

QTimeZone zonaLima()
{
    static const QTimeZone lima = [] {
        QTimeZone zone(QByteArrayLiteral("America/Lima"));
        // Lima keeps UTC-5 all year; the fixed offset stands in where no zone database is installed.
        return zone.isValid() ? zone : QTimeZone(-5 * 3600);
    }();
    return lima;
}

QDate fechaLima(const QDateTime &momento)
{
    return momento.toTimeZone(zonaLima()).date();
}

QDate fechaHoyLima()
{
    return fechaLima(appClock().nowUtc());
}
