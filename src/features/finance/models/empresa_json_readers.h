#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The reading rules of the company records. Unlike the tolerant readers in
// core/api, a number key that holds another JSON type fails the whole read
// (DecodeException): the service never sends those, and a wrong id must not
// become 0.
namespace empresa_json {

// The object under "data" when it holds one, the object itself when "data"
// is absent or null; any other "data" fails.
QJsonObject envelope(const QJsonObject &o, const QString &record);

// The text form of the value (20100 gives "20100"); absent or null gives none.
std::optional<QString> text(const QJsonObject &o, const QString &key);
QString textOr(const QJsonObject &o, const QString &key, const QString &fallback);

// Any JSON number, its whole part kept (12 and 12.0 are both 12); absent or
// null gives none; another type fails.
std::optional<qint64> whole(const QJsonObject &o, const QString &key);
// As whole(), but absent or null fails as well.
qint64 requiredWhole(const QJsonObject &o, const QString &key);
// Any JSON number; absent or null gives none; another type fails.
std::optional<double> real(const QJsonObject &o, const QString &key);

// A copy of the object, or an empty map for anything else.
QJsonObject map(const QJsonObject &o, const QString &key);

// Only the boolean false is false.
bool trueUnlessFalse(const QJsonObject &o, const QString &key);
// Only the boolean true is true.
bool trueOnlyWhenTrue(const QJsonObject &o, const QString &key);

// An opening balance: a number, or a text read by the one amount reader; an
// empty, unreadable or other value is 0.
Decimal lenientAmount(const QJsonValue &v);

// A date-time from the value's text form; none when it does not parse.
std::optional<QDateTime> dateTime(const QJsonObject &o, const QString &key);
// A "YYYY-MM-DD" date from the first 10 characters of the value's text form
// (the whole text when shorter); none when it does not parse.
std::optional<QDate> leadingDate(const QJsonObject &o, const QString &key);

} // namespace empresa_json
