#pragma once

#include "core/time/fecha_lima.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// Every "today" and current month of the billing layer is fechaHoyLima()
// (core/time/fecha_lima.h), so a document issued late in the evening never lands
// in the next day's period.

// A business date as the billing bodies write it: "YYYY-MM-DD".
QString fechaIsoDia(const QDate &fecha);
// An ISO 8601 date or date-time as a business date; a moment with its zone
// is read as Lima's day, one without as written. None when unreadable.
std::optional<QDate> fechaDeIso(const QString &texto);
