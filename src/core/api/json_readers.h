#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QByteArray>
#include <QCborValue>
#include <QVarLengthArray>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <optional>
#include <vector>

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
// trimmedText() of the first key whose value gives one; none when no key does.
std::optional<QString> firstTrimmedText(const QJsonObject &m, std::initializer_list<const char *> keys);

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

// The member names (UTF-8) a record's decoder reads, each known by its place in the
// list as given (an enum of the decoder's, in the same order). Made once per
// decoder (a function-local static); read from any thread.
class FieldNames
{
public:
    FieldNames(std::initializer_list<const char *> names);
    qsizetype size() const { return qsizetype(m_place.size()); }

private:
    friend class Fields;
    // Sorted as a parsed object keeps its members, so one pass meets them in turn.
    std::vector<QCborValue> m_sorted;
    std::vector<qsizetype> m_place; // sorted position → place as given
};

// One pass over an object's members: where each named one is, by its place,
// without a search per name; values read from the parsed data in place
// (no copy of the object, no QJsonValue for a text). Lives within the
// object's decoding.
class Fields
{
public:
    Fields(const QJsonObject &object, const FieldNames &names);
    // What QJsonObject::value(name) gives (undefined when absent).
    QJsonValue operator[](qsizetype place) const;
    // As text(), optText() and isTrue() of operator[].
    QString text(qsizetype place) const;
    std::optional<QString> optText(qsizetype place) const;
    bool isTrue(qsizetype place) const;

private:
    QJsonObject m_object;
    QVarLengthArray<qsizetype, 24> m_at; // member index by place, -1 when absent
};

} // namespace json

// What only the raw text of a JSON document tells: Qt reads 12 and 12.0 as
// the same value, so a rule that accepts only integers looks here.
namespace json_text {

// The first number written with a fraction or an exponent ("12.0", "1e2")
// as the value of a member named `key`, at any depth of `document`; none
// when every such value is written as an integer or is no number. Meant for
// a document that already decoded as valid JSON.
std::optional<QString> nonIntegerNumberOf(const QByteArray &document, QStringView key);

} // namespace json_text
