#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include <optional>

struct Pago;

// The one reading of a purchase-voucher row (the service's JSON map): its
// ids, snapshots, amounts and the expenses it justifies. Missing or odd
// values read as absent, 0 or empty; nothing here fails.

// `gastos_rendicion_snapshot` as a list, or as the JSON text of one.
std::optional<QJsonArray> gastosRendicionSnapshotList(const QJsonObject &comprobante);
std::optional<qint64> primerIdGastoDesdeComprobanteCanonico(const QJsonObject &comprobante);
// Distinct positive ids of `id_gasto`, `ids_gasto` and the snapshot, in order.
QList<qint64> idsGastoListaDesdeComprobanteRowCanonico(const QJsonObject &comprobante);
std::optional<qint64> idAplicacionColumnaComprobanteCanonico(const QJsonObject &comprobante);
std::optional<qint64> idArchivoDesdeComprobanteMapCanonico(const QJsonObject &comprobante);
bool comprobanteTieneCierreExcepcionRendicion(const QJsonObject &comprobante);
// Rows keyed by `id_comprobante`; a row of `segundo` replaces the held one
// but keeps its snapshot and expense ids when it brings none.
QList<QJsonObject> mergeComprobantesPorIdPreferirSegundoCanonico(const QList<QJsonObject> &primero,
                                                                 const QList<QJsonObject> &segundo);

Decimal montoAplicadoDesdeSnapshotMapCanonico(const QJsonObject &entrada);
Decimal maxMontoAplicadoSnapshotParaIdGastoCanonico(const QList<QJsonObject> &comprobantes, qint64 idGasto);
Decimal maxMontoTotalSnapshotParaIdGastoCanonico(const QList<QJsonObject> &comprobantes, qint64 idGasto);
// What a "para_todos" payment applied to the expense; 0 when several
// payments, or none, tell.
Decimal montoAplicadoEnPagoDesdePagosListCanonico(const QList<Pago> &pagos, qint64 idGasto,
                                                  std::optional<qint64> idPago = std::nullopt);

bool comprobanteDetalleLineasDeclaranIdGasto(const QJsonObject &comprobante);
// Gross fiscal amount of the detail lines per expense, aligned to the header.
ImportesPorGasto importesFiscalOperativosPorIdGastoDesdeDetalle(const QJsonObject &comprobante);
Decimal fiscalDesdeDetalleLineasComprobantePorGasto(const QJsonObject &comprobante, qint64 idGasto);
Decimal totalFiscalDeclaradoEnComprobanteCanonico(const QJsonObject &comprobante);

// The expenses the voucher really covers.
QList<qint64> idsGastoVinculoRendicionEstrictoCanonico(const QJsonObject &comprobante);
Decimal fiscalAtribuibleComprobanteAGastoCanonico(const QJsonObject &comprobante, qint64 idGasto);
// Any non-draft; a draft once it has series and number, a file or a line with an amount.
bool comprobanteBorradorTieneSustentoFiscal(const QJsonObject &comprobante);
bool comprobanteLigaIdGastoCanonico(const QJsonObject &comprobante, qint64 idGasto);
bool comprobanteLigaIdAplicacionCanonico(const QJsonObject &comprobante, qint64 idAplicacion);
bool comprobanteLigaLineaAplicacionCanonico(const QJsonObject &comprobante, std::optional<qint64> idAplicacion,
                                            qint64 idGasto, std::optional<qint64> idPago);
QList<qint64> idsGastoRendicionEfectivosDesdeComprobanteCanonico(const QJsonObject &comprobante);
QSet<qint64> idsGastoCubiertosPorComprobantesFromMapsCanonico(const QList<QJsonObject> &comprobantes);
// The row and the vouchers of its lines and payment: drafts with a file
// first, then drafts, then others with a file, then the rest.
QList<QJsonObject> comprobantesVinculadosParaAdjuntoFiscalCanonico(const QJsonObject &comprobante,
                                                                   const QList<QJsonObject> &comprobantes);
// The distinct file ids of those vouchers, in that order.
QList<qint64> idsArchivoAdjuntoCandidatosDesdeComprobante(const QJsonObject &comprobante,
                                                          const QList<QJsonObject> &comprobantes);
std::optional<qint64> idArchivoAdjuntoPreferidoDesdeComprobanteCanonico(const QJsonObject &comprobante,
                                                                        const QList<QJsonObject> &comprobantes);
