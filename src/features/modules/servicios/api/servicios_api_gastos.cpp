/*
 * Builds the calls for the recurring expenses of one trip: reading them, assigning lines and
 * confirming them. The three methods share the path /gastos-recurrentes under the trip's id, and
 * confirming adds /confirmar. Reading runs the answer through mapsAfter, while the two writes are
 * void calls that hand back no data. Only the assignment carries a body, which
 * gastosRecurrentesBody makes from loose JSON lines.
 */
#include "features/modules/servicios/api/servicios_api.h"

#include "core/api/json_money.h"
#include "core/api/json_readers.h"
#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"
#include "features/modules/servicios/api/servicios_api_internal.h"

using namespace servicios_api_internal;

namespace {

OrderedJsonObject gastosRecurrentesBody(const QList<QJsonObject> &lineas)
{
    OrderedJsonArray items;
    for (const QJsonObject &linea : lineas) {
        // Only positive numbers; each goes out as the Decimal it reads as.
        const QJsonValue raw = linea.value(QStringLiteral("monto"));
        // An amount held as text, such as "12.5", is no JSON number, so its line is dropped like a
        // zero or negative one.
        const std::optional<Decimal> monto = raw.isDouble() ? json::decimal(raw) : std::nullopt;
        if (!monto || *monto <= Decimal())
            continue;
        OrderedJsonObject item;
        const QJsonValue economico = linea.value(QStringLiteral("id_economico"));
        // The key is present in each item, as null when the line lacks it, unlike the optional
        // texts below.
        item.insert(QStringLiteral("id_economico"), economico.isUndefined() ? QJsonValue(QJsonValue::Null) : economico);
        item.insert(QStringLiteral("monto"), *monto);
        for (const char *key : {"descripcion", "concepto_compensacion"}) {
            const QJsonValue value = linea.value(QLatin1String(key));
            if (!value.isUndefined() && !value.isNull())
                item.insert(QLatin1String(key), value);
        }
        items.append(item);
    }
    // When no line passes the filter the body is still sent, with an empty items list.
    OrderedJsonObject body;
    body.insert(QStringLiteral("items"), items);
    return body;
}

} // namespace

// ---- recurring expenses of a trip ----

QCoro::Task<QList<QJsonObject>> ServiciosApi::listGastosRecurrentes(qint64 idServicio)
{
    return mapsAfter(objectCall("GET", serviciosUrl(servicioPath(idServicio, QStringLiteral("/gastos-recurrentes"))),
                                std::nullopt, QStringLiteral("Listar gastos recurrentes")));
}

QCoro::Task<void> ServiciosApi::asignarGastosRecurrentes(qint64 idServicio, QList<QJsonObject> lineas)
{
    return voidCall("POST", serviciosUrl(servicioPath(idServicio, QStringLiteral("/gastos-recurrentes"))),
                    orderedBodyOf(gastosRecurrentesBody(lineas)), QStringLiteral("Asignar gastos recurrentes"));
}

QCoro::Task<void> ServiciosApi::confirmarGastosRecurrentes(qint64 idServicio)
{
    return voidCall("POST", serviciosUrl(servicioPath(idServicio, QStringLiteral("/gastos-recurrentes/confirmar"))),
                    std::nullopt, QStringLiteral("Confirmar gastos recurrentes"));
}
