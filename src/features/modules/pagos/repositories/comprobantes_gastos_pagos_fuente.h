/*
 * Lets code that knows only the ComprobantesGastosFuente interface use the payables repository,
 * with no state besides a reference to it.
 */
#pragma once

#include "features/modules/comprobantes/controllers/comprobantes_gastos_fuente.h"

// A declaration is enough for the reference member, so the repository's header is included only in
// the source file.
class PagosRepository;

// The vouchers listing's payables lists, read through the payables repository.
class ComprobantesGastosPagosFuente : public ComprobantesGastosFuente
{
public:
    explicit ComprobantesGastosPagosFuente(PagosRepository &repository) : m_repository(repository) {}

    QCoro::Task<QList<GastoPendiente>> listarGastos(bool soloPendienteComprobante, int limit) override;
    QCoro::Task<QList<PagoConGastosGrupo>> listarPagosAgrupados(int limit) override;
    QCoro::Task<QList<Pago>> listarPagos(bool soloComprobanteModoParaTodos, bool soloRequierenComprobante,
                                         int limit) override;
    QCoro::Task<QList<qint64>> cerrarRendicionPorExcepcion(QList<qint64> idsGasto, QString motivo) override;

private:
    // Not owned: the repository must outlive this object.
    PagosRepository &m_repository;
};
