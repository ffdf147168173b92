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
        const std::optional<Decimal> monto = raw.isDouble() ? json::decimal(raw) : std::nullopt;
        if (!monto || *monto <= Decimal())
            continue;
        OrderedJsonObject item;
        const QJsonValue economico = linea.value(QStringLiteral("id_economico"));
        item.insert(QStringLiteral("id_economico"), economico.isUndefined() ? QJsonValue(QJsonValue::Null) : economico);
        item.insert(QStringLiteral("monto"), *monto);
        for (const char *key : {"descripcion", "concepto_compensacion"}) {
            const QJsonValue value = linea.value(QLatin1String(key));
            if (!value.isUndefined() && !value.isNull())
                item.insert(QLatin1String(key), value);
        }
        items.append(item);
    }
    OrderedJsonObject body;
    body.insert(QStringLiteral("items"), items);
    return body;
}

OrderedJsonObject crearGastoBody(const std::optional<QString> &descripcion, const QString &fechaGasto,
                                 qint64 idEconomico, const std::optional<qint64> &idEjecutora, Decimal monto)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("id_ejecutora"), idEjecutora ? OrderedJsonValue(*idEjecutora) : OrderedJsonValue(nullptr));
    body.insert(QStringLiteral("id_economico"), idEconomico);
    body.insert(QStringLiteral("fecha_gasto"), fechaGasto);
    body.insert(QStringLiteral("monto"), monto);
    if (descripcion && !descripcion->trimmed().isEmpty())
        body.insert(QStringLiteral("descripcion"), descripcion->trimmed());
    return body;
}

OrderedJsonObject actualizarGastoBody(const std::optional<QString> &descripcion, const QString &fechaGasto,
                                      qint64 idEconomico, const std::optional<qint64> &idEjecutora, Decimal monto,
                                      bool clearEjecutora)
{
    OrderedJsonObject body;
    if (clearEjecutora)
        body.insert(QStringLiteral("id_ejecutora"), nullptr);
    else if (idEjecutora)
        body.insert(QStringLiteral("id_ejecutora"), *idEjecutora);
    if (!fechaGasto.trimmed().isEmpty())
        body.insert(QStringLiteral("fecha_gasto"), fechaGasto.trimmed());
    body.insert(QStringLiteral("monto"), monto);
    body.insert(QStringLiteral("id_economico"), idEconomico);
    if (descripcion)
        body.insert(QStringLiteral("descripcion"), *descripcion);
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

// ---- eventual expenses ----

QCoro::Task<ServiciosMapPage> ServiciosApi::listGastosEventuales(std::optional<QString> fechaDesde,
                                                                 std::optional<QString> fechaHasta, int page)
{
    url_rules::QueryItems query = pagedQuery(page);
    addNonEmpty(query, "fecha_desde", fechaDesde);
    addNonEmpty(query, "fecha_hasta", fechaHasta);
    return mapPageAfter(objectCall("GET", serviciosUrl(kPrefix + QStringLiteral("gastos-eventuales"), query),
                                   std::nullopt, QStringLiteral("Listar gastos eventuales"),
                                   CallOptions{m_times.shortCall}));
}

QCoro::Task<qint64> ServiciosApi::crearGastoEventual(std::optional<QString> descripcion, QString fechaGasto,
                                                     qint64 idEconomico, std::optional<qint64> idEjecutora, Decimal monto)
{
    QCoro::Task<HttpResponse> sending =
        send("POST", serviciosUrl(kPrefix + QStringLiteral("gastos-eventuales")),
             orderedBodyOf(crearGastoBody(descripcion, fechaGasto, idEconomico, idEjecutora, monto)));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw httpException(QStringLiteral("Registrar gasto eventual"), r);
    co_return wholeIdOf(r, QStringLiteral("id_gasto"));
}

QCoro::Task<void> ServiciosApi::actualizarGastoEventual(qint64 idGasto, std::optional<QString> descripcion,
                                                        QString fechaGasto, qint64 idEconomico,
                                                        std::optional<qint64> idEjecutora, Decimal monto,
                                                        bool clearEjecutora)
{
    return voidCall("PATCH", serviciosUrl(kPrefix + QStringLiteral("gastos-eventuales/") + QString::number(idGasto)),
                    orderedBodyOf(actualizarGastoBody(descripcion, fechaGasto, idEconomico, idEjecutora, monto,
                                                      clearEjecutora)),
                    QStringLiteral("Actualizar gasto eventual"));
}

QCoro::Task<void> ServiciosApi::confirmarGastoEventual(qint64 idGasto)
{
    return voidCall("POST",
                    serviciosUrl(kPrefix + QStringLiteral("gastos-eventuales/") + QString::number(idGasto)
                                 + QStringLiteral("/confirmar")),
                    std::nullopt, QStringLiteral("Confirmar gasto eventual"));
}

QCoro::Task<QStringList> ServiciosApi::listDescripcionesGastosEventuales(qint64 idEconomico)
{
    return textsAfter(objectCall("GET",
                                 serviciosUrl(kPrefix + QStringLiteral("gastos-eventuales/descripciones"),
                                              {{QStringLiteral("id_economico"), QString::number(idEconomico)},
                                               {QStringLiteral("limit"), QStringLiteral("200")}}),
                                 std::nullopt, QStringLiteral("Catálogo descripciones de gasto"),
                                 CallOptions{m_times.shortCall}),
                      true);
}
