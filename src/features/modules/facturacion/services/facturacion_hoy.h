#pragma once

#include <QDate>
#include <QDateTime>

// The business day in Peru: the date of appClock() in America/Lima. Every
// "today" and current month of the billing layer reads it, so a document
// issued late in the evening never lands in the next day's period.
QDate fechaHoyLima();
// The calendar date of a moment in America/Lima.
QDate fechaLima(const QDateTime &momento);
