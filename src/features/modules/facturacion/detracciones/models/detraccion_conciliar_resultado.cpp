/*
 * Reads the JSON answer of a reconciliation upload into a count and five entry lists, and merges
 * two such results into one. The count is read strictly and the lists leniently, so only a
 * malformed "parsed" makes an answer fail.
 */
#include "features/modules/facturacion/detracciones/models/detraccion_conciliar_resultado.h"

#include "core/api/api_client.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace {

// A missing key or a value that is not an array gives an empty list. Elements that are not objects
// are dropped without an error, so the list can be shorter than the array received.
QList<QVariantMap> entradas(const QJsonObject &json, const char *key)
{
    QList<QVariantMap> out;
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isArray())
        return out;
    for (const QJsonValue &item : v.toArray()) {
        if (item.isObject())
            out.append(item.toObject().toVariantMap());
    }
    return out;
}

} // namespace

DetraccionConciliarResultado DetraccionConciliarResultado::fromJson(const QJsonObject &json)
{
    DetraccionConciliarResultado r;
    const QJsonValue parsed = json.value(QLatin1String("parsed"));
    // The fraction is cut toward zero, so 3.9 becomes 3. Absent or null keeps the default 0, while
    // a string such as "3" throws.
    if (parsed.isDouble())
        r.parsed = static_cast<qint64>(std::trunc(parsed.toDouble()));
    else if (!parsed.isUndefined() && !parsed.isNull())
        throw DecodeException(QStringLiteral("La respuesta de la conciliación no se pudo leer."));
    r.matched = entradas(json, "matched");
    r.alreadyPaid = entradas(json, "already_paid");
    r.ambiguous = entradas(json, "ambiguous");
    r.notFound = entradas(json, "not_found");
    r.errors = entradas(json, "errors");
    return r;
}

DetraccionConciliarResultado DetraccionConciliarResultado::fusionar(const DetraccionConciliarResultado &otro) const
{
    DetraccionConciliarResultado r = *this;
    r.parsed += otro.parsed;
    r.matched += otro.matched;
    r.alreadyPaid += otro.alreadyPaid;
    r.ambiguous += otro.ambiguous;
    r.notFound += otro.notFound;
    r.errors += otro.errors;
    return r;
}
