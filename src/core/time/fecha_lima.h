#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

// The business day in Peru: the date of appClock() in America/Lima, so a
// moment late in the evening never lands on the next day.
QDate fechaHoyLima();
// The calendar date of a moment in America/Lima.
QDate fechaLima(const QDateTime &momento);
// Peru's zone (UTC-5 where the system has no zone database).
QTimeZone zonaLima();
