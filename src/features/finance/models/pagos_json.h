#pragma once

#include "core/api/api_client.h"
#include "core/api/json_readers.h"

#include <QJsonObject>
#include <QString>

// Readers shared by the payables records.
namespace pagos_json {

// A whole-number id the record cannot do without.
inline qint64 requiredId(const QJsonObject &o, const QString &key)
{
    const std::optional<qint64> id = json::integer(o.value(key));
    if (!id)
        throw DecodeException(key + QStringLiteral(" no es un número entero: ") + json::text(o.value(key)));
    return *id;
}

// The text, or `fallback` when the key is missing or null.
inline QString textOr(const QJsonValue &v, const QString &fallback)
{
    return v.isUndefined() || v.isNull() ? fallback : json::text(v);
}

} // namespace pagos_json
