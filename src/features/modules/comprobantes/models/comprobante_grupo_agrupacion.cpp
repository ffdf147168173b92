/*
 * Turns the voucher groups held in a payment's meta into values, writes each one as the meta of an
 * expense row, and reads such row metas back. Incoming JSON passes through two filters,
 * idsDistintos for id lists and positivo for single numbers, so unusable entries are dropped
 * rather than reported. The keys below are shared by the writer, metaFilaComprobantes, and the row
 * readers, which keeps both ends in step.
 */
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

#include "core/api/json_readers.h"

#include <QJsonArray>

#include <algorithm>

namespace {

const QString kGrupoPago = QStringLiteral("comprobante_grupo_pago");
const QString kGrupo = QStringLiteral("comprobante_grupo");
const QString kGrupoIds = QStringLiteral("comprobante_grupo_ids_gasto");

// The ids of at least 1 in `value` (an array), first appearance kept.
QList<qint64> idsDistintos(const QJsonValue &value)
{
    QList<qint64> ids;
    for (const QJsonValue &v : json::array(value)) {
        // [5, 0, 3, 5] gives [5, 3]: the 0 is out of range and the second 5 is already held.
        const std::optional<qint64> id = json::integer(v);
        if (id && *id >= 1 && !ids.contains(*id))
            ids.append(*id);
    }
    return ids;
}

// No meta, a missing key, an unreadable number and one of 0 or less all end as nullopt, so callers
// test a single condition.
std::optional<qint64> positivo(const std::optional<QJsonObject> &meta, const QString &key)
{
    if (!meta)
        return std::nullopt;
    const std::optional<qint64> n = json::integer(meta->value(key));
    if (!n || *n <= 0)
        return std::nullopt;
    return n;
}

} // namespace

ComprobanteGrupoAgrupacion ComprobanteGrupoAgrupacion::fromJson(const QJsonObject &json)
{
    ComprobanteGrupoAgrupacion g;
    g.grupo = json::integer(json.value(QStringLiteral("grupo"))).value_or(1);
    g.idsGasto = idsDistintos(json.value(QStringLiteral("ids_gasto")));
    return g;
}

OrderedJsonObject ComprobanteGrupoAgrupacion::toJson() const
{
    OrderedJsonArray ids;
    for (const qint64 id : idsGasto)
        ids.append(id);
    return OrderedJsonObject{{QStringLiteral("grupo"), grupo}, {QStringLiteral("ids_gasto"), ids}};
}

QJsonObject ComprobanteGrupoAgrupacion::metaFilaComprobantes(qint64 idPago) const
{
    // A sorted copy leaves idsGasto in its own order, and groups holding [9, 4] and [4, 9] get the
    // same row meta.
    QList<qint64> ordenados = idsGasto;
    std::sort(ordenados.begin(), ordenados.end());
    QJsonArray ids;
    for (const qint64 id : std::as_const(ordenados))
        ids.append(id);
    return QJsonObject{{kGrupoPago, idPago}, {kGrupo, grupo}, {kGrupoIds, ids}};
}

QList<ComprobanteGrupoAgrupacion> ComprobanteGrupoAgrupacion::listaDesdeMetaPago(const std::optional<QJsonObject> &metaPago)
{
    QList<ComprobanteGrupoAgrupacion> grupos;
    if (!metaPago)
        return grupos;
    const QJsonValue lista = metaPago->value(QStringLiteral("comprobante_grupos"));
    // A missing key reads as an undefined value, so this test covers it too.
    if (!lista.isArray())
        return grupos;
    for (const QJsonValue &v : lista.toArray()) {
        if (!v.isObject())
            continue;
        ComprobanteGrupoAgrupacion g = fromJson(v.toObject());
        // Tested after the ids are filtered, so a group with only [0, -1] goes as well.
        if (!g.idsGasto.isEmpty())
            grupos.append(std::move(g));
    }
    // Stable, so groups with an equal number, such as two that fell back to 1, keep the payment's
    // order.
    std::stable_sort(grupos.begin(), grupos.end(),
                     [](const ComprobanteGrupoAgrupacion &a, const ComprobanteGrupoAgrupacion &b) { return a.grupo < b.grupo; });
    return grupos;
}

bool ComprobanteGrupoAgrupacion::esFilaGrupo(const std::optional<QJsonObject> &meta)
{
    // The same two conditions as in claveLineaDesdeMeta: a row has a line key exactly when this is
    // true.
    return positivo(meta, kGrupoPago) && positivo(meta, kGrupo);
}

std::optional<qint64> ComprobanteGrupoAgrupacion::idPagoDesdeMeta(const std::optional<QJsonObject> &meta)
{
    return positivo(meta, kGrupoPago);
}

QList<qint64> ComprobanteGrupoAgrupacion::idsGastoDesdeMeta(const std::optional<QJsonObject> &meta)
{
    if (!meta)
        return {};
    QList<qint64> ids = idsDistintos(meta->value(kGrupoIds));
    // Sorted on reading too, so the result does not depend on how the meta was stored.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<QString> ComprobanteGrupoAgrupacion::claveLineaDesdeMeta(const std::optional<QJsonObject> &meta)
{
    const std::optional<qint64> pago = positivo(meta, kGrupoPago);
    const std::optional<qint64> grupo = positivo(meta, kGrupo);
    if (!pago || !grupo)
        return std::nullopt;
    // Payment 12 and group 3 give "gr:12:3". The payment is part of the key because group numbers
    // can repeat from one payment to another.
    return QStringLiteral("gr:%1:%2").arg(*pago).arg(*grupo);
}
