/*
 * Serves the vouchers listing by turning plain arguments into the payables repository's query
 * objects and returning its tasks directly. Results and failures reach the caller as the
 * repository gives them, including its time limits. Query fields not set here keep their defaults.
 */
#include "features/modules/pagos/repositories/comprobantes_gastos_pagos_fuente.h"

#include "features/modules/pagos/repositories/pagos_repository.h"

QCoro::Task<QList<GastoPendiente>> ComprobantesGastosPagosFuente::listarGastos(bool soloPendienteComprobante, int limit)
{
    GastosListQuery q;
    q.limit = limit;
    q.pendienteComprobante = soloPendienteComprobante;
    return m_repository.listGastos(q);
}

QCoro::Task<QList<PagoConGastosGrupo>> ComprobantesGastosPagosFuente::listarPagosAgrupados(int limit)
{
    PagosAgrupadosQuery q;
    q.limit = limit;
    return m_repository.listPagosAgrupadosConGastos(q);
}

QCoro::Task<QList<Pago>> ComprobantesGastosPagosFuente::listarPagos(bool soloComprobanteModoParaTodos,
                                                                    bool soloRequierenComprobante, int limit)
{
    PagosListQuery q;
    q.limit = limit;
    // The two filters are passed on separately, and neither is derived from the other.
    q.soloComprobanteModoParaTodos = soloComprobanteModoParaTodos;
    q.soloPagosRequierenComprobante = soloRequierenComprobante;
    return m_repository.listPagos(q);
}

QCoro::Task<QList<qint64>> ComprobantesGastosPagosFuente::cerrarRendicionPorExcepcion(QList<qint64> idsGasto,
                                                                                      QString motivo)
{
    // The closing type is fixed, and no payment id is given because this closing is not tied to a
    // payment.
    return m_repository.cerrarGastosSinPago(std::move(idsGasto), std::move(motivo),
                                            QStringLiteral("comprobantes_excepcion"), std::nullopt);
}
