#pragma once

#include "core/formatting/decimal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <initializer_list>
#include <optional>

// The reading rules of the receivables records. Only a bad id fails a
// record (DecodeException); every other unreadable value takes its default.
namespace cobros_json {

// Present: the key exists with a non-null value.
bool present(const QJsonValue &v);
// The first of the keys that is present, even when its value then fails to
// read; undefined when none is.
QJsonValue firstPresent(const QJsonObject &o, std::initializer_list<const char *> keys);

// The value's text form when present; not trimmed.
std::optional<QString> text(const QJsonValue &v);
// The text form trimmed; none when absent or empty.
std::optional<QString> trimmed(const QJsonValue &v);
// The first key whose text, trimmed, is not empty, trimmed.
std::optional<QString> firstNonEmpty(const QJsonObject &o, std::initializer_list<const char *> keys);

// An integer, or a decimal integer text; absent reads as 0; anything else
// fails the record, named by `key`.
qint64 strictInteger(const QJsonObject &o, const char *key);
// An integer, or a text that parses as one; none otherwise.
std::optional<qint64> lenientInteger(const QJsonValue &v);

// A JSON number, or a text with "." as its decimal point; none otherwise.
std::optional<Decimal> optionalNumber(const QJsonValue &v);
// A JSON number, or a text with every "," read as "."; 0 otherwise.
Decimal numberOrZero(const QJsonValue &v);

// A service date-time (a time without zone is UTC); none when unreadable.
std::optional<QDateTime> dateTime(const QJsonValue &v);

// A JSON boolean as it is; a number is true unless 0; a text is true when it
// reads "true" or "1"; absent is false.
bool flag(const QJsonValue &v);

// An object as it is; a non-blank text that decodes to an object; none
// otherwise (a text that does not decode is ignored).
std::optional<QJsonObject> objectOrJsonText(const QJsonValue &v);

} // namespace cobros_json
