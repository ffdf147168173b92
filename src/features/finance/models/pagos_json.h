#pragma once

#include "core/api/api_client.h"
#include "core/api/json_readers.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Readers and labels shared by the payables records.
namespace pagos_json {

// A whole-number id the record cannot do without.
inline qint64 requiredId(const QJsonObject &o, const QString &key)
{
    const std::optional<qint64> id = json::integer(o.value(key));
    if (!id)
        throw DecodeException(key + QStringLiteral(" no es un número entero: ") + json::text(o.value(key)));
    return *id;
}

// A whole-number id that may be missing (0), but never be anything else.
inline qint64 idOr0(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return 0;
    return requiredId(o, key);
}

// The text, or `fallback` when the key is missing or null.
inline QString textOr(const QJsonValue &v, const QString &fallback)
{
    return v.isUndefined() || v.isNull() ? fallback : json::text(v);
}

// No text, or only blanks.
inline bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// "Generica · Especifica" of an economic concept, the one level given, or none.
inline std::optional<QString> nivelesEconomicosLabel(const std::optional<QString> &generica,
                                                     const std::optional<QString> &especifica)
{
    const QString g = generica.value_or(QString()).trimmed();
    const QString e = especifica.value_or(QString()).trimmed();
    if (!g.isEmpty() && !e.isEmpty())
        return g + QStringLiteral(" · ") + e;
    if (!g.isEmpty())
        return g;
    if (!e.isEmpty())
        return e;
    return std::nullopt;
}

} // namespace pagos_json
