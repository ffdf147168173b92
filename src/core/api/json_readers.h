#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// Tolerant readers for service answers: a wrong type gives the fallback,
// never an exception.
namespace json {

// The value as text: strings as they are, whole numbers without a fraction,
// booleans as "true"/"false", objects and lists as compact JSON; null or a
// missing key gives the empty text.
QString text(const QJsonValue &v);
// As text(), but null or missing gives none.
std::optional<QString> optText(const QJsonValue &v);
// text() trimmed; none when the result is empty.
std::optional<QString> trimmedText(const QJsonValue &v);

// A JSON string only; anything else gives none.
std::optional<QString> string(const QJsonValue &v);

// A whole number, or a text that parses as one after trimming.
std::optional<qint64> integer(const QJsonValue &v);
// A number, or a text that parses as one (C locale) after trimming.
std::optional<double> number(const QJsonValue &v);
// True only for the literal true.
bool isTrue(const QJsonValue &v);

QJsonObject object(const QJsonValue &v);
QJsonArray array(const QJsonValue &v);

} // namespace json
