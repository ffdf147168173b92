#include "features/modules/comprobantes/domain/comprobante_fiscal_context.h"

#include "core/api/json_money.h"
#include "core/api/json_readers.h"

#include <algorithm>

namespace {

OrderedJsonArray snapshotJson(const QList<ComprobanteAplicacionSnapshot> &snapshot)
{
    OrderedJsonArray out;
    for (const ComprobanteAplicacionSnapshot &s : snapshot)
        out.append(s.toJson());
    return out;
}

} // namespace

OrderedJsonObject ComprobanteAplicacionSnapshot::toJson() const
{
    return OrderedJsonObject{{QStringLiteral("id_gasto"), idGasto},
                             {QStringLiteral("id_economico"), idEconomico ? OrderedJsonValue(*idEconomico) : OrderedJsonValue()},
                             {QStringLiteral("monto_aplicado"), montoAplicado}};
}

namespace {

QList<ComprobanteAplicacionPedida> pedidasDeItems(const QList<QJsonObject> &items)
{
    QList<ComprobanteAplicacionPedida> out;
    for (const QJsonObject &item : items)
        out.append({json::integer(item.value(QStringLiteral("id_gasto"))).value_or(0),
                    json::decimalOr0(item.value(QStringLiteral("monto_aplicado")))});
    return out;
}

} // namespace

QList<ComprobanteAplicacionSnapshot> snapshotComprobanteAplicaciones(const QList<GastoPendiente> &gastos,
                                                                     const QList<ComprobanteAplicacionPedida> &items)
{
    QList<ComprobanteAplicacionSnapshot> out;
    for (const ComprobanteAplicacionPedida &item : items) {
        const qint64 id = item.idGasto;
        if (id <= 0 || item.monto <= Decimal())
            continue;
        const auto gasto =
            std::find_if(gastos.cbegin(), gastos.cend(), [id](const GastoPendiente &g) { return g.idGasto == id; });
        if (gasto == gastos.cend())
            continue;
        out.append({id, gasto->idEconomico, item.monto});
    }
    return out;
}

QList<ComprobanteAplicacionSnapshot> snapshotComprobanteAplicacionesDesdeItems(const QList<GastoPendiente> &gastos,
                                                                               const QList<QJsonObject> &items)
{
    return snapshotComprobanteAplicaciones(gastos, pedidasDeItems(items));
}

std::optional<OrderedJsonObject> buildMetaJsonRegistrarPago(bool unComprobantePorGasto,
                                                            const QList<GastoPendiente> &gastos,
                                                            const std::optional<QList<ComprobanteGrupoAgrupacion>> &grupos,
                                                            const QList<QJsonObject> &items, bool agrupacionLibre,
                                                            bool unSoloGasto)
{
    return buildMetaJsonRegistrarPago(unComprobantePorGasto, gastos, grupos, pedidasDeItems(items), agrupacionLibre,
                                      unSoloGasto);
}

std::optional<OrderedJsonObject> buildMetaJsonRegistrarPago(bool unComprobantePorGasto,
                                                            const QList<GastoPendiente> &gastos,
                                                            const std::optional<QList<ComprobanteGrupoAgrupacion>> &grupos,
                                                            const QList<ComprobanteAplicacionPedida> &items,
                                                            bool agrupacionLibre, bool unSoloGasto)
{
    const QString modo = QStringLiteral("comprobante_modo");
    const QString snapshotKey = QStringLiteral("comprobante_aplicaciones_snapshot");
    if (unSoloGasto)
        return std::nullopt;
    if (unComprobantePorGasto && !agrupacionLibre)
        return OrderedJsonObject{{modo, QStringLiteral("por_gasto")}};
    const QList<ComprobanteAplicacionSnapshot> snapshot = snapshotComprobanteAplicaciones(gastos, items);
    if (snapshot.isEmpty())
        return std::nullopt;
    if (agrupacionLibre) {
        if (!grupos)
            return std::nullopt;
        OrderedJsonArray grupoJson;
        for (const ComprobanteGrupoAgrupacion &g : *grupos)
            grupoJson.append(g.toJson());
        return OrderedJsonObject{{modo, QStringLiteral("agrupacion_libre")},
                                 {snapshotKey, snapshotJson(snapshot)},
                                 {QStringLiteral("comprobante_grupos"), grupoJson}};
    }
    return OrderedJsonObject{{modo, QStringLiteral("para_todos")}, {snapshotKey, snapshotJson(snapshot)}};
}
