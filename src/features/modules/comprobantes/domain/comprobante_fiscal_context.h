#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

#include <QJsonObject>
#include <QList>

#include <optional>

// One application of a payment as its voucher plan remembers it.
struct ComprobanteAplicacionSnapshot
{
    qint64 idGasto = 0;
    std::optional<qint64> idEconomico;
    Decimal montoAplicado;

    // {"id_gasto", "id_economico", "monto_aplicado"}.
    OrderedJsonObject toJson() const;

    bool operator==(const ComprobanteAplicacionSnapshot &) const = default;
};

// The applications of a payment's request items (`id_gasto`, `monto_aplicado`
// as a number or a text with a decimal comma) that name one of `gastos` with
// an amount above 0, in the items' order.
QList<ComprobanteAplicacionSnapshot> snapshotComprobanteAplicacionesDesdeItems(const QList<GastoPendiente> &gastos,
                                                                               const QList<QJsonObject> &items);

// An expense and the amount a payment applies to it.
struct ComprobanteAplicacionPedida
{
    qint64 idGasto = 0;
    Decimal monto;
};

// The same from typed items.
QList<ComprobanteAplicacionSnapshot> snapshotComprobanteAplicaciones(const QList<GastoPendiente> &gastos,
                                                                     const QList<ComprobanteAplicacionPedida> &items);

// The voucher part of a new payment's `meta_json`: none for a single
// expense; "por_gasto" alone for one voucher per expense; with free
// grouping the snapshot and the groups; otherwise "para_todos" with the
// snapshot. None when the snapshot (or, free grouping, the plan) is empty.
std::optional<OrderedJsonObject> buildMetaJsonRegistrarPago(bool unComprobantePorGasto,
                                                            const QList<GastoPendiente> &gastos,
                                                            const std::optional<QList<ComprobanteGrupoAgrupacion>> &grupos,
                                                            const QList<QJsonObject> &items, bool agrupacionLibre,
                                                            bool unSoloGasto);
std::optional<OrderedJsonObject> buildMetaJsonRegistrarPago(bool unComprobantePorGasto,
                                                            const QList<GastoPendiente> &gastos,
                                                            const std::optional<QList<ComprobanteGrupoAgrupacion>> &grupos,
                                                            const QList<ComprobanteAplicacionPedida> &items,
                                                            bool agrupacionLibre, bool unSoloGasto);
