#pragma once

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The field kinds the services' records are read with. The integer kinds
// throw DecodeException naming the key (never its value); the others never
// fail.
namespace servicio_json {

// A JSON number, truncated towards zero; anything else (a text of digits
// included) throws. `what` names the record in the message.
qint64 requiredInteger(const QJsonObject &json, const QString &key, const QString &what);
// Absent or null is none; otherwise as requiredInteger.
std::optional<qint64> optionalInteger(const QJsonObject &json, const QString &key, const QString &what);
// A JSON number, or the text form of any other value read as a C-locale
// number (optional exponent, blanks around ignored); unreadable gives none.
std::optional<double> optionalNumber(const QJsonValue &value);
// As optionalNumber, after every "," was made a ".": "28,5" is 28.5, "1,250.5" none.
std::optional<double> optionalNumberCommaDecimal(const QJsonValue &value);
// The value's text form; absent or null gives none.
std::optional<QString> optionalText(const QJsonValue &value);
// A business date: the calendar day an ISO 8601 date or date-time is written
// with ("2024-03-05", "2024-03-05T23:30:00-05:00"), never shifted by a zone;
// none for anything else.
std::optional<QDate> optionalDate(const QJsonValue &value);

} // namespace servicio_json
