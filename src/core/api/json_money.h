#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QJsonValue>

#include <optional>

// Tolerant readers for the amounts and dates of treasury records.
namespace json {

// A number (its shortest decimal form, so 1.005 stays 1.005), or a text
// holding one with "." or "," as its decimal point; anything else gives none.
std::optional<Decimal> decimal(const QJsonValue &v);
// decimal(), or zero.
Decimal decimalOr0(const QJsonValue &v);

// A business date: the leading "YYYY-MM-DD" of a date or date-time text,
// as written (never shifted by a zone); anything else gives none.
std::optional<QDate> plainDate(const QJsonValue &v);
// A service date-time (parseBackendDateTime); none when unreadable.
std::optional<QDateTime> dateTime(const QJsonValue &v);

} // namespace json
