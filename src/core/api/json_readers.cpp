#include "core/api/json_readers.h"

#include <QJsonDocument>
#include <QMetaType>
#include <QVariant>
#include <cmath>

namespace json {

namespace {
QString numberText(const QJsonValue &v)
{
    const QVariant var = v.toVariant();
    if (var.typeId() == QMetaType::LongLong || var.typeId() == QMetaType::Int
        || var.typeId() == QMetaType::ULongLong)
        return QString::number(var.toLongLong());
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

std::optional<QString> trimmedText(const QJsonValue &v)
{
    const QString t = text(v).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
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
        if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.007199254740992e15)
            return static_cast<qint64>(d);
        return std::nullopt;
    }
    if (v.isString()) {
        bool ok = false;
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

} // namespace json
