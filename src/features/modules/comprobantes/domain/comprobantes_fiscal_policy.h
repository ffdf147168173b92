#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// The rules the vouchers screen and the voucher sheet share about a
// payment's voucher mode, its applications snapshot, free groups and the
// keys that keep fiscal sums from counting one unit twice. Nothing here
// fails on data: odd values read as absent, 0 or empty.

// Lower-cased and trimmed; none when nothing is left.
std::optional<QString> modoComprobantePagoNormalizado(const std::optional<QString> &modo);
// The normalised `comprobante_modo` of the payment's meta.
std::optional<QString> modoComprobanteDePago(const Pago *pago);
bool pagoMetaEsModoParaTodos(const Pago *pago);
bool pagoMetaEsModoAgrupacionLibre(const Pago *pago);
// "por_gasto" or "cada_gasto".
bool pagoMetaEsModoPorGasto(const Pago *pago);

// The reference payment of a row: the confirmed one, else the draft.
std::optional<qint64> idPagoReferenciaDeGasto(const GastoPendiente &gasto);

// The maps of `comprobante_aplicaciones_snapshot`; none when it is not a list.
std::optional<QList<QJsonObject>> snapshotAplicacionesDePago(const Pago &pago);

bool pagoIncluyeIdGasto(const Pago &pago, qint64 idGasto);
// Distinct, positive, ascending.
QList<qint64> idsGastoDesdeSnapshotPago(const Pago &pago);
// The known amount above 0.01, else the expense's first snapshot amount above 0.01.
Decimal montoAplicadoGastoEnPago(qint64 idGasto, std::optional<Decimal> conocido, const Pago &pago);

QList<qint64> idsGastoPlanAgrupacionLibre(const GastoPendiente &gasto);
bool gastoEsFilaGrupoAgrupacionLibre(const GastoPendiente &gasto);
// Each expense's first snapshot entry decides: added when above 0.01.
Decimal montoGrupoPlanAgrupacionLibre(const Pago &pago, const ComprobanteGrupoAgrupacion &grupo);

// A row holding only the descriptive fields of `base` (expense, dates,
// concepts, executing unit, supplier, closures, draft payment); amounts and
// payment links empty.
GastoPendiente gastoDescriptivoDesde(const GastoPendiente &base);

// The group's row, built on `base`: the group's markers in its meta, the
// group amount as paid and applied, justified through the payment.
GastoPendiente gastoAnclaGrupoAgrupacionLibre(const GastoPendiente &base, const Pago &pago,
                                              const ComprobanteGrupoAgrupacion &grupo,
                                              std::optional<Decimal> montoGrupoOverride = std::nullopt);
// The row of the free group that holds the expense. With a context (the
// expenses being registered) a group is taken only whole, unless the
// context is smaller than the group.
std::optional<GastoPendiente> anclaGrupoAgrupacionLibreDesdePagos(const GastoPendiente &gasto, const QList<Pago> &pagos,
                                                                  const std::optional<QSet<qint64>> &idsGastoContexto = std::nullopt);
Decimal pagadoFiscalGrupoAgrupacionLibre(const GastoPendiente &gasto, const QList<Pago> &pagos);
Decimal pagadoFiscalTablaConGrupoInferido(const GastoPendiente &gasto, const QList<Pago> &pagos);
// Vouchers of the group's payment naming exactly the plan's expenses, each
// id once.
Decimal rendidoFiscalGrupoAgrupacionLibre(const GastoPendiente &gasto, const QList<QJsonObject> &comprobantes);

// The row of an expense that stands for the given application or payment;
// none when one is asked for and no row has it.
std::optional<GastoPendiente> gastoPendientePreferidoEnLista(const QList<GastoPendiente> &gastos, qint64 idGasto,
                                                             std::optional<qint64> idPago,
                                                             std::optional<qint64> idAplicacion = std::nullopt);
std::optional<qint64> idPagoFiscalOperacionDesdeGasto(const GastoPendiente &gasto);
// Summed per payment (para todos).
bool gastoUsaAgregacionFiscalPorPagoEnPagos(const GastoPendiente &gasto, const QList<Pago> &pagos);

// "gr:", "pago:", "ap:", "gasto:…:pago:" or "g:": one key per group,
// para-todos payment, application line or expense.
QString claveDedupeSumaFiscalComprobantes(const GastoPendiente &gasto, const QList<Pago> &pagos);
// The first row of each key adds its amount; rounded to cents.
Decimal sumaFiscalDedupeGastos(const QList<GastoPendiente> &gastos, const QList<Pago> &pagos,
                               const std::function<Decimal(const GastoPendiente &)> &monto);
QString claveCoberturaFiscalGastoPago(qint64 idGasto, std::optional<qint64> idPago);

// Expenses that some voucher item line gives an amount above 0.01.
QSet<qint64> idsGastoConImporteDesdeDetalleLineas(const QList<QJsonObject> &lineas);
// The covered expenses are exactly the expected ones; nothing expected is covered.
bool detalleCubreGastosEsperadosParaConfirmar(const QList<QJsonObject> &lineas, const QSet<qint64> &esperados);
