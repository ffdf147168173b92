/*
 * Reads JSON leniently at two levels: parsed values, and the raw bytes where the parsed form has
 * lost something. The free readers turn one value into text, a number or a container, with a
 * fallback for a wrong type. For records, a FieldNames sorted once lets Fields locate the wanted
 * members in one pass and then answer by place. The raw scanners pass byte offsets along: each
 * skipper takes the start of a token and returns the offset after it. They follow the structure
 * without validating it, so they expect a document that is valid JSON.
 */
#include "core/api/json_readers.h"
#include "core/api/json_text_list.h"

#include <QCborMap>
#include <QJsonDocument>
#include <QMetaType>
#include <QVariant>
#include <algorithm>
#include <cctype>
#include <cmath>

namespace json {

namespace {
// A number held as an integer is written from its 64-bit value, so digits beyond 2^53 are not
// rounded through a double. The rest use the shortest form that reads back the same, such as
// "0.1".
QString numberText(const QJsonValue &v)
{
    // The stored number as it is (whole or not), without a QVariant on the way.
    const QCborValue number = QCborValue::fromJsonValue(v);
    if (number.isInteger())
        return QString::number(number.toInteger());
    const double d = v.toDouble();
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}
}

QString text(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return numberText(v);
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

std::optional<QString> optText(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return text(v);
}

// Null, a missing key, "" and a text of blanks all end as none, because text() gives the empty
// text for the first two.
std::optional<QString> trimmedText(const QJsonValue &v)
{
    const QString t = text(v).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// The order of the keys is their priority. With keys a and b, {"a":"  ","b":"x"} gives "x": a
// blank value does not stop the search.
std::optional<QString> firstTrimmedText(const QJsonObject &m, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (std::optional<QString> t = trimmedText(m.value(QLatin1String(key))))
            return t;
    }
    return std::nullopt;
}

std::optional<QString> string(const QJsonValue &v)
{
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<qint64> integer(const QJsonValue &v)
{
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The limit is 2^53. Below it a whole double stands for one integer; at 9007199254740992
        // it could also be a rounded 9007199254740993, so it gives none. 12.0 passes as 12 and
        // 12.5 does not.
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.007199254740992e15)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
        // A text is parsed directly as 64 bits, so the 2^53 limit does not apply to it; overflow
        // clears ok and gives none.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<double> number(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

bool isTrue(const QJsonValue &v)
{
    return v.isBool() && v.toBool();
}

QJsonObject object(const QJsonValue &v)
{
    return v.isObject() ? v.toObject() : QJsonObject();
}

QJsonArray array(const QJsonValue &v)
{
    return v.isArray() ? v.toArray() : QJsonArray();
}

// Each name is paired with its place before sorting, so the place survives the new order:
// {"b","a"} gives sorted a, b with places 1, 0. A name should be listed once, since a member fills
// only one place.
FieldNames::FieldNames(std::initializer_list<const char *> names)
{
    std::vector<std::pair<QString, qsizetype>> byName;
    for (const char *name : names)
        byName.emplace_back(QString::fromUtf8(name), qsizetype(byName.size()));
    std::sort(byName.begin(), byName.end());
    for (const auto &[name, place] : byName) {
        m_sorted.emplace_back(name);
        m_place.push_back(place);
    }
}

// Positions are counted in the CBOR view but used on m_object, which works because both keep the
// members in the same order. m_object is never changed afterwards, so the stored indexes stay
// right.
Fields::Fields(const QJsonObject &object, const FieldNames &names)
    : m_object(object)
    , m_at(names.size(), -1)
{
    // The same members seen as CBOR, whose keys compare without becoming QStrings.
    const QCborMap map = QCborMap::fromJsonObject(object);
    const qsizetype count = qsizetype(names.m_sorted.size());
    qsizetype next = 0; // the sorted name a member most likely has
    qsizetype index = 0;
    // Both sides are sorted, so the search resumes after the last match. With names a, c and
    // members a, b, c: a matches at 0, b tries c and then a in vain, and c matches at once. The
    // second loop wraps round to the names before `next`, so a differing sort order costs time,
    // not a match.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it, ++index) {
        const QCborValue key = it.key();
        qsizetype at = -1;
        for (qsizetype i = next; i < count && at < 0; ++i)
            if (key == names.m_sorted[size_t(i)])
                at = i;
        for (qsizetype i = 0; i < next && at < 0; ++i)
            if (key == names.m_sorted[size_t(i)])
                at = i;
        if (at < 0)
            continue;
        m_at[names.m_place[size_t(at)]] = index;
        next = at + 1;
    }
}

QJsonValue Fields::operator[](qsizetype place) const
{
    // The place is not checked here; it must be below the size of the FieldNames given to the
    // constructor.
    const qsizetype at = m_at[place];
    if (at < 0)
        return QJsonValue(QJsonValue::Undefined);
    return (m_object.constBegin() + at).value();
}

QString Fields::text(qsizetype place) const
{
    const qsizetype at = m_at[place];
    if (at < 0)
        return {};
    // A text straight from the parsed data; anything else through the reader.
    const QJsonValueConstRef value = (m_object.constBegin() + at).value();
    if (value.type() == QJsonValue::String)
        return value.toString();
    return json::text(QJsonValue(value));
}

std::optional<QString> Fields::optText(qsizetype place) const
{
    const qsizetype at = m_at[place];
    if (at < 0)
        return std::nullopt;
    const QJsonValue::Type type = (m_object.constBegin() + at).value().type();
    if (type == QJsonValue::Null || type == QJsonValue::Undefined)
        return std::nullopt;
    return text(place);
}

bool Fields::isTrue(qsizetype place) const
{
    const qsizetype at = m_at[place];
    if (at < 0)
        return false;
    const QJsonValueConstRef value = (m_object.constBegin() + at).value();
    return value.type() == QJsonValue::Bool && value.toBool();
}

} // namespace json

namespace json_text {

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipSpace(const QByteArray &d, qsizetype at)
{
    while (at < d.size() && isJsonSpace(d.at(at)))
        ++at;
    return at;
}

// The string token that starts at `at` (an opening quote): its decoded text,
// and `at` moved past the closing quote.
QString readString(const QByteArray &d, qsizetype &at)
{
    const qsizetype start = at;
    ++at;
    bool escaped = false;
    while (at < d.size() && d.at(at) != '"') {
        // A backslash takes the next character with it, so the quote in \" does not end the token.
        if (d.at(at) == '\\') {
            escaped = true;
            ++at;
        }
        ++at;
    }
    // In an unclosed string `at` can run past the end of the data; the text is clamped here, while
    // `at` is not, so callers compare it with >= before reading.
    const qsizetype end = std::min(at, d.size());
    ++at;
    if (!escaped)
        return QString::fromUtf8(d.constData() + start + 1, end - start - 1);
    // Escapes are left to Qt's parser. The token is wrapped in a list so that it forms a document,
    // and its only element is the decoded text.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + d.mid(start, end - start + 1) + "]");
    return wrapped.isArray() ? wrapped.array().at(0).toString() : QString();
}

qsizetype skipStringToken(const QByteArray &d, qsizetype at)
{
    ++at;
    while (at < d.size() && d.at(at) != '"')
        at += d.at(at) == '\\' ? 2 : 1;
    return std::min(at + 1, d.size());
}

bool isNumberChar(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) || QByteArrayView("+-.eE").contains(c);
}

// Past the value that starts at `at` (after blanks).
qsizetype skipJsonValue(const QByteArray &d, qsizetype at)
{
    at = skipSpace(d, at);
    if (at >= d.size())
        return at;
    if (d.at(at) == '"')
        return skipStringToken(d, at);
    if (d.at(at) != '{' && d.at(at) != '[') {
        while (at < d.size() && !QByteArrayView(",:}] \t\r\n").contains(d.at(at)))
            ++at;
        return at;
    }
    // One counter serves braces and brackets alike, which is enough when they are properly nested.
    // Strings are skipped whole, so the bracket inside {"a":["]"]} is not counted.
    int depth = 0;
    while (at < d.size()) {
        const char c = d.at(at);
        if (c == '"') {
            at = skipStringToken(d, at);
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return at + 1;
        ++at;
    }
    return at;
}

// Calls `member(name, valueStart)` for each member of the object at `at`
// ('{'), which returns where the value ends; the result is past the '}'.
template<typename Member>
qsizetype walkObjectMembers(const QByteArray &d, qsizetype at, Member member)
{
    at = skipSpace(d, at + 1);
    while (at < d.size() && d.at(at) == '"') {
        const QString name = readString(d, at);
        at = skipSpace(d, at);
        // Without a colon there is no value to hand over; returning the end of the data also stops
        // the callers' own loops.
        if (at >= d.size() || d.at(at) != ':')
            return d.size();
        // The scan goes on from whatever offset the callback returns, so the callback must skip
        // the whole value even when it has no interest in it.
        at = skipSpace(d, member(name, skipSpace(d, at + 1)));
        if (at < d.size() && d.at(at) == ',')
            at = skipSpace(d, at + 1);
    }
    return std::min(at + 1, d.size());
}

} // namespace

// Walks the root's members, then the elements of the list, then each element's members. For
// {"l":[{"k":1},{"k":1.0},5]} with l and k the flags are false, true, false.
QList<bool> nonIntegerMemberPerElement(const QByteArray &document, QStringView listKey, QStringView key)
{
    QList<bool> flags;
    const qsizetype start = skipSpace(document, 0);
    if (start >= document.size() || document.at(start) != '{')
        return flags;
    walkObjectMembers(document, start, [&](const QString &name, qsizetype value) {
        if (name != listKey || value >= document.size() || document.at(value) != '[')
            return skipJsonValue(document, value);
        // When the key is repeated, a later list replaces the flags of an earlier one.
        flags.clear();
        qsizetype at = skipSpace(document, value + 1);
        while (at < document.size() && document.at(at) != ']') {
            bool fraction = false;
            if (document.at(at) == '{') {
                at = walkObjectMembers(document, at, [&](const QString &inner, qsizetype v) {
                    const qsizetype end = skipJsonValue(document, v);
                    // The first character decides whether this is a number at all. Without that
                    // test `true` would count as having an exponent because of its "e", and so
                    // would a string such as "1.5" because of its dot.
                    if (inner == key && v < document.size() && isNumberChar(document.at(v))) {
                        const QByteArrayView number(document.constData() + v, end - v);
                        fraction = number.contains('.') || number.contains('e') || number.contains('E');
                    }
                    return end;
                });
            } else {
                at = skipJsonValue(document, at);
            }
            // Elements that are not objects get a flag too, so that flag i belongs to element i.
            flags.append(fraction);
            at = skipSpace(document, at);
            if (at < document.size() && document.at(at) == ',')
                at = skipSpace(document, at + 1);
        }
        return std::min(at + 1, document.size());
    });
    return flags;
}

// Each step walks the current object and moves `at` to the value found, an offset into the same
// document. An empty path lists the root's own names. For {"a":{"z":1,"b":2}} and path a the
// result is z, b.
QStringList memberNamesInOrder(const QByteArray &document, const QStringList &path)
{
    qsizetype at = skipSpace(document, 0);
    for (const QString &step : path) {
        if (at >= document.size() || document.at(at) != '{')
            return {};
        std::optional<qsizetype> found;
        walkObjectMembers(document, at, [&](const QString &name, qsizetype value) {
            // The first member of that name is followed; the walk still runs to the end of the
            // object.
            if (!found && name == step)
                found = value;
            return skipJsonValue(document, value);
        });
        if (!found)
            return {};
        at = *found;
    }
    QStringList names;
    if (at >= document.size() || document.at(at) != '{')
        return names;
    walkObjectMembers(document, at, [&](const QString &name, qsizetype value) {
        names.append(name);
        return skipJsonValue(document, value);
    });
    return names;
}

// A flat scan over string tokens, without tracking depth. In {"k":12,"x":{"k":1e2}} the first k is
// an integer and is passed over, and the nested one gives "1e2".
std::optional<QString> nonIntegerNumberOf(const QByteArray &document, QStringView key)
{
    qsizetype at = 0;
    while (at < document.size()) {
        if (document.at(at) != '"') {
            ++at;
            continue;
        }
        // Reading the whole token moves `at` beyond it, so quotes or colons inside a string are
        // never taken for structure.
        const QString name = readString(document, at);
        qsizetype next = skipSpace(document, at);
        // Only a member name is followed by ':'; a string value is not.
        if (next >= document.size() || document.at(next) != ':' || name != key)
            continue;
        next = skipSpace(document, next + 1);
        qsizetype end = next;
        while (end < document.size() && (std::isdigit(static_cast<unsigned char>(document.at(end)))
                                         || QByteArrayView("+-.eE").contains(document.at(end))))
            ++end;
        const QByteArray number = document.mid(next, end - next);
        if (!number.isEmpty() && (number.contains('.') || number.contains('e') || number.contains('E')))
            return QString::fromLatin1(number);
        // When the value is a string, object or list, no number was collected and `end` is its
        // first character, so the scan goes on into it and finds nested members.
        at = end;
    }
    return std::nullopt;
}

} // namespace json_text
