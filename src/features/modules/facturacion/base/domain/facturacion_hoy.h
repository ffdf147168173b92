#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The business day in Peru: the date of appClock() in America/Lima. Every
// "today" and current month of the billing layer reads it, so a document
// issued late in the evening never lands in the next day's period.
QDate fechaHoyLima();
// The calendar date of a moment in America/Lima.
QDate fechaLima(const QDateTime &momento);
// A business date as the billing bodies write it: "YYYY-MM-DD".
QString fechaIsoDia(const QDate &fecha);
// An ISO 8601 date or date-time as a business date; a moment with its zone
// is read as Lima's day, one without as written. None when unreadable.
std::optional<QDate> fechaDeIso(const QString &texto);
