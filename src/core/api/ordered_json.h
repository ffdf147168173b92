#pragma once

#include "core/formatting/decimal.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <memory>
#include <variant>
#include <vector>

// Request bodies must keep their keys in the order the service documents;
// QJsonObject sorts them, so payloads are built with these instead.
class OrderedJsonArray;
class OrderedJsonObject;

class OrderedJsonValue
{
public:
    OrderedJsonValue() : m_value(QJsonValue(QJsonValue::Null)) {}
    OrderedJsonValue(const QJsonValue &v) : m_value(v) {}
    OrderedJsonValue(const QString &s) : m_value(QJsonValue(s)) {}
    OrderedJsonValue(const char *s) : m_value(QJsonValue(QString::fromUtf8(s))) {}
    OrderedJsonValue(bool b) : m_value(QJsonValue(b)) {}
    OrderedJsonValue(int n) : m_value(QJsonValue(n)) {}
    OrderedJsonValue(qint64 n) : m_value(QJsonValue(n)) {}
    OrderedJsonValue(double d) : m_value(QJsonValue(d)) {}
    // The one way an amount or quantity goes into a body: a JSON number
    // written from the Decimal's own digits, never through double, with the
    // places the service reads (up to four, trailing zeros dropped): 12.5,
    // 100, 0.0125, -3.
    OrderedJsonValue(Decimal amount);
    OrderedJsonValue(std::nullptr_t) : m_value(QJsonValue(QJsonValue::Null)) {}
    OrderedJsonValue(const OrderedJsonObject &o);
    OrderedJsonValue(const OrderedJsonArray &a);

    // dividend / divisor unrounded, as the shortest double that reads back
    // the same: for the values the service takes beyond the four places a
    // Decimal holds (a price with IGV divided by 1.18). Named at each call so
    // no other amount goes through double.
    static OrderedJsonValue unroundedQuotient(Decimal dividend, Decimal divisor);
    // The amount with at least `places` decimals kept ("6.0" for 6 and 1),
    // for a service that reads the number's written form.
    static OrderedJsonValue withPlaces(Decimal amount, int places);

    void write(QByteArray &out) const;

private:
    struct NumberText
    {
        QByteArray text;
    };
    std::variant<QJsonValue, std::shared_ptr<OrderedJsonObject>, std::shared_ptr<OrderedJsonArray>, NumberText> m_value;
};

class OrderedJsonObject
{
public:
    OrderedJsonObject() = default;
    OrderedJsonObject(std::initializer_list<std::pair<QString, OrderedJsonValue>> items);

    // Adds the key at the end, or replaces its value where it already stands.
    OrderedJsonObject &insert(const QString &key, const OrderedJsonValue &value);
    bool contains(const QString &key) const;
    // Every key of `other` added or replaced, in its order.
    OrderedJsonObject &insertAll(const OrderedJsonObject &other);
    bool isEmpty() const { return m_items.empty(); }
    std::vector<QString> keys() const;

    QByteArray toJson() const;
    void write(QByteArray &out) const;

private:
    std::vector<std::pair<QString, OrderedJsonValue>> m_items;
};

class OrderedJsonArray
{
public:
    OrderedJsonArray() = default;
    OrderedJsonArray(std::initializer_list<OrderedJsonValue> items) : m_items(items) {}

    OrderedJsonArray &append(const OrderedJsonValue &value);
    qsizetype size() const { return qsizetype(m_items.size()); }

    QByteArray toJson() const;
    void write(QByteArray &out) const;

private:
    std::vector<OrderedJsonValue> m_items;
};

// Compact JSON text of a plain value (string escaping and number form as Qt writes them).
void writeJsonScalar(const QJsonValue &v, QByteArray &out);
