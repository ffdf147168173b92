/*
 * Builds JSON text whose keys keep the order in which they were inserted. A value holds a plain Qt
 * value, a shared object, a shared array or the finished text of a number, and writing walks that
 * tree, each level appending to the one buffer passed down. Amounts become text when the value is
 * built, so writing copies their digits unchanged. Only toJson() starts a new buffer.
 */
#include "core/api/ordered_json.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMetaType>
#include <QVariant>
#include <cmath>

namespace {

const char *shortEscape(char16_t u)
{
    switch (u) {
    case u'"': return "\\\"";
    case u'\\': return "\\\\";
    case u'\b': return "\\b";
    case u'\f': return "\\f";
    case u'\n': return "\\n";
    case u'\r': return "\\r";
    case u'\t': return "\\t";
    default: return nullptr;
    }
}

// As Qt's writer: UTF-8 text, short escapes, other controls and lone
// surrogates (which UTF-8 cannot carry) as \uXXXX.
void writeString(const QString &s, QByteArray &out)
{
    out += '"';
    const QStringView text(s);
    // Start of the run not yet written. Runs are converted to UTF-8 whole, so both halves of a
    // surrogate pair reach toUtf8() together.
    qsizetype plainFrom = 0;
    const auto flushPlain = [&](qsizetype end) {
        if (end > plainFrom)
            out += text.mid(plainFrom, end - plainFrom).toUtf8();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // a pair is plain text
            continue;
        }
        const char *escape = shortEscape(u);
        if (!escape && u >= 0x20 && !QChar::isSurrogate(u))
            continue;
        flushPlain(i);
        if (escape) {
            out += escape;
        } else {
            out += "\\u";
            out += QByteArray::number(uint(u), 16).rightJustified(4, '0');
        }
        plainFrom = i + 1;
    }
    flushPlain(text.size());
    out += '"';
}

void writeNumber(const QJsonValue &v, QByteArray &out)
{
    const QVariant var = v.toVariant();
    const int type = var.typeId();
    // A number held as an integer is written as one, since a double loses digits past 2^53.
    if (type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong) {
        out += QByteArray::number(var.toLongLong());
        return;
    }
    const double d = v.toDouble();
    // JSON has no form for infinity or NaN.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // A whole double is written without point or exponent, which 'g' could otherwise choose. The
    // bound also keeps the cast within qint64.
    if (std::floor(d) == d && std::fabs(d) < 1e15) {
        out += QByteArray::number(static_cast<qint64>(d));
        return;
    }
    out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

void writeJsonScalar(const QJsonValue &v, QByteArray &out)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += "null";
        break;
    case QJsonValue::Bool:
        out += v.toBool() ? "true" : "false";
        break;
    case QJsonValue::Double:
        writeNumber(v, out);
        break;
    case QJsonValue::String:
        writeString(v.toString(), out);
        break;
    case QJsonValue::Array:
        // What is nested in a plain Qt array or object is written by Qt, so its objects come out
        // with sorted keys; only the ordered types keep insertion order.
        out += QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
        break;
    case QJsonValue::Object:
        out += QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
        break;
    }
}

OrderedJsonValue::OrderedJsonValue(Decimal amount)
{
    // Trimming relies on the point being written: 12.5 goes "12.5000" to "12.5", and 100 goes
    // "100.0000" to "100." to "100". Without a point, the loop would eat the zeros of 100 itself.
    QString text = amount.toString(4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    m_value = NumberText{text.toLatin1()};
}

OrderedJsonValue OrderedJsonValue::withPlaces(Decimal amount, int places)
{
    OrderedJsonValue out(amount);
    QByteArray &text = std::get<NumberText>(out.m_value).text;
    const qsizetype point = text.indexOf('.');
    // Decimals left after trimming. For 6 with one place, "6" has none and is rewritten as "6.0";
    // 12.25 with one place already has two and stays, so asking for fewer places never rounds.
    // More than four places are treated as four.
    const qsizetype have = point < 0 ? 0 : text.size() - point - 1;
    if (have < places)
        text = amount.toString(int(std::min(places, 4))).toLatin1();
    return out;
}

OrderedJsonValue OrderedJsonValue::unroundedQuotient(Decimal dividend, Decimal divisor)
{
    // A zero divisor gives infinity or NaN, which is written as null.
    return OrderedJsonValue(dividend.toDouble() / divisor.toDouble());
}

// The container is copied here, so later changes to the caller's object or array do not reach this
// value. Copies of the value share that one container.
OrderedJsonValue::OrderedJsonValue(const OrderedJsonObject &o) : m_value(std::make_shared<OrderedJsonObject>(o)) {}
OrderedJsonValue::OrderedJsonValue(const OrderedJsonArray &a) : m_value(std::make_shared<OrderedJsonArray>(a)) {}

void OrderedJsonValue::write(QByteArray &out) const
{
    if (const auto *v = std::get_if<QJsonValue>(&m_value))
        writeJsonScalar(*v, out);
    else if (const auto *o = std::get_if<std::shared_ptr<OrderedJsonObject>>(&m_value))
        (*o)->write(out);
    else if (const auto *a = std::get_if<std::shared_ptr<OrderedJsonArray>>(&m_value))
        (*a)->write(out);
    else if (const auto *n = std::get_if<NumberText>(&m_value))
        out += n->text;
}

OrderedJsonObject::OrderedJsonObject(std::initializer_list<std::pair<QString, OrderedJsonValue>> items)
{
    // A repeated key keeps its first place and takes its last value: a=1, b=2, a=3 gives
    // {"a":3,"b":2}.
    for (const auto &[k, v] : items)
        insert(k, v);
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const OrderedJsonValue &value)
{
    // A linear search, as the vector is what holds the order; it also keeps keys unique, which
    // write() relies on.
    for (auto &item : m_items) {
        if (item.first == key) {
            item.second = value;
            return *this;
        }
    }
    m_items.emplace_back(key, value);
    return *this;
}

bool OrderedJsonObject::contains(const QString &key) const
{
    for (const auto &item : m_items)
        if (item.first == key)
            return true;
    return false;
}

OrderedJsonObject &OrderedJsonObject::insertAll(const OrderedJsonObject &other)
{
    // A key both objects have stays where it stood here and takes the other's value.
    for (const auto &item : other.m_items)
        insert(item.first, item.second);
    return *this;
}

std::vector<QString> OrderedJsonObject::keys() const
{
    std::vector<QString> out;
    out.reserve(m_items.size());
    for (const auto &item : m_items)
        out.push_back(item.first);
    return out;
}

QByteArray OrderedJsonObject::toJson() const
{
    QByteArray out;
    write(out);
    return out;
}

void OrderedJsonObject::write(QByteArray &out) const
{
    out += '{';
    bool first = true;
    for (const auto &[k, v] : m_items) {
        if (!first)
            out += ',';
        first = false;
        // Keys are escaped like any string value.
        writeString(k, out);
        out += ':';
        v.write(out);
    }
    out += '}';
}

OrderedJsonArray &OrderedJsonArray::append(const OrderedJsonValue &value)
{
    m_items.push_back(value);
    return *this;
}

QByteArray OrderedJsonArray::toJson() const
{
    QByteArray out;
    write(out);
    return out;
}

void OrderedJsonArray::write(QByteArray &out) const
{
    out += '[';
    bool first = true;
    for (const auto &v : m_items) {
        if (!first)
            out += ',';
        first = false;
        v.write(out);
    }
    out += ']';
}
