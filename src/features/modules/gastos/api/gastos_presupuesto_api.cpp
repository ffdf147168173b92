/*
 * Reads and replaces one year's administrative budget through the shared request helpers of the
 * client. The year travels in the query when reading and in the body when saving. Both calls use
 * the `presupuesto` time limit and report failures under their own label.
 */
#include "features/modules/gastos/api/gastos_eventuales_api.h"

#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"
#include "features/modules/servicios/api/servicios_api_internal.h"

using namespace servicios_api_internal;

namespace {

const QString kPresupuestoPath = QStringLiteral("/api/auth/servicios/gastos-recurrentes-admin/presupuesto");

// Writes the items in list order and filters nothing: a zero amount or an empty month list goes
// out as given. With no items, "items" is still present as an empty array.
OrderedJsonObject presupuestoBody(int anio, const QList<GastoAdminPresupuestoItem> &items)
{
    OrderedJsonArray lista;
    for (const GastoAdminPresupuestoItem &item : items) {
        OrderedJsonArray meses;
        for (int mes : item.meses)
            meses.append(mes);
        OrderedJsonObject o;
        o.insert(QStringLiteral("id_economico"), item.idEconomico);
        o.insert(QStringLiteral("monto"), item.monto);
        o.insert(QStringLiteral("meses_vigentes"), meses);
        lista.append(o);
    }
    OrderedJsonObject body;
    body.insert(QStringLiteral("anio"), anio);
    body.insert(QStringLiteral("items"), lista);
    return body;
}

// Owns the pending call, since it is awaited after the caller has returned. An exception from the
// call or from any one line ends the task, so a partly read budget is not returned.
QCoro::Task<QList<GastoAdminPresupuestoLinea>> lineasAfter(QCoro::Task<QList<QJsonObject>> call)
{
    const QList<QJsonObject> maps = co_await std::move(call);
    QList<GastoAdminPresupuestoLinea> out;
    out.reserve(maps.size());
    for (const QJsonObject &m : maps)
        out.append(GastoAdminPresupuestoLinea::fromJson(m));
    co_return out;
}

} // namespace

QCoro::Task<QList<GastoAdminPresupuestoLinea>> GastosEventualesApi::listPresupuestoGastosAdmin(int anio)
{
    const QUrl url = url_rules::withEncodedQuery(
        urlPlain(kPresupuestoPath), url_rules::encodeQueryForm({{QStringLiteral("anio"), QString::number(anio)}}));
    return lineasAfter(mapsAfter(objectCall("GET", url, std::nullopt, QStringLiteral("Listar presupuesto gastos administrativos"),
                                            m_times.presupuesto)));
}

QCoro::Task<void> GastosEventualesApi::guardarPresupuestoGastosAdmin(int anio, QList<GastoAdminPresupuestoItem> items)
{
    // The limit is passed explicitly, as voidCall would otherwise fall back to the one for writes.
    return voidCall("PUT", urlPlain(kPresupuestoPath), orderedBodyOf(presupuestoBody(anio, items)),
                    QStringLiteral("Guardar presupuesto gastos administrativos"), m_times.presupuesto);
}
