#include "features/modules/servicios/api/servicios_api.h"

#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"
#include "features/modules/servicios/api/servicios_api_internal.h"

using namespace servicios_api_internal;

namespace {

OrderedJsonObject presupuestoBody(int anio, const QList<PresupuestoGastoLinea> &lineas)
{
    OrderedJsonArray items;
    for (const PresupuestoGastoLinea &l : lineas) {
        OrderedJsonArray meses;
        for (int mes : l.mesesVigentes)
            meses.append(mes);
        OrderedJsonObject item;
        item.insert(QStringLiteral("id_economico"), l.idEconomico);
        item.insert(QStringLiteral("monto"), l.montoMensual);
        item.insert(QStringLiteral("meses_vigentes"), meses);
        items.append(item);
    }
    OrderedJsonObject body;
    body.insert(QStringLiteral("anio"), anio);
    body.insert(QStringLiteral("items"), items);
    return body;
}

} // namespace

// ---- administrative expenses and budget ----

QCoro::Task<ServiciosMapPage> ServiciosApi::listGastosRecurrentesAdmin(QString fechaDesde, QString fechaHasta, int page)
{
    url_rules::QueryItems query = pagedQuery(page);
    addNonEmpty(query, "fecha_desde", fechaDesde);
    addNonEmpty(query, "fecha_hasta", fechaHasta);
    return mapPageAfter(objectCall("GET", serviciosUrl(kPrefix + QStringLiteral("gastos-recurrentes-admin"), query),
                                   std::nullopt, QStringLiteral("Listar gastos recurrentes administrativos"),
                                   CallOptions{m_times.shortCall}));
}

QCoro::Task<QList<QJsonObject>> ServiciosApi::listPresupuestoGastosAdmin(int anio)
{
    return mapsAfter(objectCall("GET",
                                serviciosUrl(kPrefix + QStringLiteral("gastos-recurrentes-admin/presupuesto"),
                                             {{QStringLiteral("anio"), QString::number(anio)}}),
                                std::nullopt, QStringLiteral("Listar presupuesto gastos administrativos")));
}

QCoro::Task<QList<QJsonObject>> ServiciosApi::guardarPresupuestoGastosAdmin(int anio, QList<PresupuestoGastoLinea> lineas)
{
    return mapsAfter(objectCall("PUT", serviciosUrl(kPrefix + QStringLiteral("gastos-recurrentes-admin/presupuesto")),
                                orderedBodyOf(presupuestoBody(anio, lineas)),
                                QStringLiteral("Guardar presupuesto gastos administrativos")));
}
