#pragma once

#include "core/api/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One voucher group of a payment's free grouping: the expenses that one
// purchase voucher justifies. The payment keeps its groups in its meta under
// `comprobante_grupos`; screens show each group as one expense row whose meta
// names the payment, the group and its expenses.
struct ComprobanteGrupoAgrupacion
{
    qint64 grupo = 1;
    QList<qint64> idsGasto;

    // Ids below 1 and repeats are dropped, the rest kept in their order; a
    // missing or unreadable group number is 1.
    static ComprobanteGrupoAgrupacion fromJson(const QJsonObject &json);
    // {"grupo", "ids_gasto"}, the ids as held.
    OrderedJsonObject toJson() const;
    // The meta of the group's expense row, its ids sorted.
    QJsonObject metaFilaComprobantes(qint64 idPago) const;

    // The groups of a payment's meta that hold expenses, by group number.
    static QList<ComprobanteGrupoAgrupacion> listaDesdeMetaPago(const std::optional<QJsonObject> &metaPago);

    // Readers of an expense row's meta.
    static bool esFilaGrupo(const std::optional<QJsonObject> &meta);
    static std::optional<qint64> idPagoDesdeMeta(const std::optional<QJsonObject> &meta);
    // Ascending, without repeats.
    static QList<qint64> idsGastoDesdeMeta(const std::optional<QJsonObject> &meta);
    // "gr:<payment>:<group>" for a group row, so the group counts once.
    static std::optional<QString> claveLineaDesdeMeta(const std::optional<QJsonObject> &meta);

    bool operator==(const ComprobanteGrupoAgrupacion &) const = default;
};
