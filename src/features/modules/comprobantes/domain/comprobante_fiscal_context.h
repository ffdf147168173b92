#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago.h"
#include "features/finance/models/pago_con_gastos_grupo.h"
#include "features/modules/comprobantes/domain/fila_rendicion_fiscal.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

#include <QJsonObject>
#include <QList>
#include <QSet>

#include <functional>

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

// Through which payment, and in which mode, an expense row's purchase
// vouchers are justified. Pure: the records are read, never changed.

struct ComprobanteFiscalContext
{
    std::optional<qint64> idPago;
    // The row's vouchers are summed per payment (para todos).
    bool usaAgregacionFiscalPorPago = false;
    FilaRendicionFiscal fila;
};

// An application line and the payment it belongs to.
struct LineaPagoOperacion
{
    GastoPendiente linea;
    Pago pago;
};

std::optional<Pago> pagoDesdeLista(qint64 idPago, const QList<Pago> &pagos);
// The row's line: by application id when it has one (none when no line
// has it), else by the reference payment, else the expense's first line.
std::optional<LineaPagoOperacion> pagoOperacionLineaParaGasto(const GastoPendiente &gasto,
                                                              const QList<PagoConGastosGrupo> &pagosConLineas);
// The row of one application line: descriptive fields of `base`, amounts,
// application and payment of the line.
GastoPendiente gastoFilaLineaAplicacionComprobantes(const GastoPendiente &base, const GastoPendiente &linea,
                                                    const Pago &pago);
// A copy with its voucher mode and reference payment taken from its own
// fields, a sibling row of the same payment and the payments.
GastoPendiente normalizarGastoPagoComprobanteDesdeFuentes(const GastoPendiente &gasto, const QList<GastoPendiente> &todos,
                                                         const QList<Pago> &pagos);
// The normalised mode the row is justified in, or none.
std::optional<QString> modoComprobanteEfectivoDeGasto(const GastoPendiente &gasto, const QList<GastoPendiente> &hermanos,
                                                      const QList<Pago> &pagos,
                                                      const QList<PagoConGastosGrupo> &pagosConLineas);
// One voucher per expense.
bool pagoOperacionEsPorGasto(const GastoPendiente &gasto, const QList<Pago> &pagos,
                             const QList<PagoConGastosGrupo> &pagosConLineas);
bool gastoEsPagoModoParaTodos(const GastoPendiente &gasto, const QList<GastoPendiente> &hermanos,
                              const QList<Pago> &pagos, const QList<PagoConGastosGrupo> &pagosConLineas);
ComprobanteFiscalContext resolveComprobanteFiscalContext(const GastoPendiente &gasto,
                                                         const QList<GastoPendiente> &hermanos, const QList<Pago> &pagos,
                                                         const QList<PagoConGastosGrupo> &pagosConLineas);

// A search of expense rows by id.
using BuscarGastoBase = std::function<std::optional<GastoPendiente>(qint64 idGasto)>;

// The application lines that require a voucher, one row per line or free
// group, from the payments with their lines (the pending rows only when
// there are none). `ejecutoras` limits the rows to those executing units: none
// admits every row, an empty set none, so a caller that has not read the
// user's permissions yet passes an empty set. It only presents: the service
// must itself limit `/pagos` and `/comprobantes` to the caller's units.
QList<GastoPendiente> expandirLineasAplicacionRequierenComprobante(const std::optional<QSet<qint64>> &ejecutoras,
                                                                  const BuscarGastoBase &buscarBase,
                                                                  const QList<GastoPendiente> &pendientes,
                                                                  const QList<GastoPendiente> &todos,
                                                                  const QList<Pago> &pagos,
                                                                  const QList<PagoConGastosGrupo> &pagosConLineas);
