#include "core/api/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMetaType>
#include <QVariant>
#include <cmath>

namespace {

void writeString(const QString &s, QByteArray &out)
{
    out += '"';
    const QByteArray utf8 = s.toUtf8();
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += QByteArray::number(u, 16).rightJustified(2, '0');
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void writeNumber(const QJsonValue &v, QByteArray &out)
{
    const QVariant var = v.toVariant();
    const int type = var.typeId();
    if (type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong) {
        out += QByteArray::number(var.toLongLong());
        return;
    }
    const double d = v.toDouble();
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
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
        out += QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
        break;
    case QJsonValue::Object:
        out += QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
        break;
    }
}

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
}

OrderedJsonObject::OrderedJsonObject(std::initializer_list<std::pair<QString, OrderedJsonValue>> items)
{
    for (const auto &[k, v] : items)
        insert(k, v);
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const OrderedJsonValue &value)
{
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
