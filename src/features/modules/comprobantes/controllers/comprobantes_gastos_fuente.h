#pragma once

#include "features/finance/models/gasto_pendiente.h"
#include "features/finance/models/pago.h"
#include "features/finance/models/pago_con_gastos_grupo.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>

// The payables lists the vouchers listing reads. The payables library
// implements it over its repository (it builds on this library, so this
// library cannot name the repository itself).
class ComprobantesGastosFuente
{
public:
    virtual ~ComprobantesGastosFuente() = default;

    virtual QCoro::Task<QList<GastoPendiente>> listarGastos(bool soloPendienteComprobante, int limit) = 0;
    virtual QCoro::Task<QList<PagoConGastosGrupo>> listarPagosAgrupados(int limit) = 0;
    virtual QCoro::Task<QList<Pago>> listarPagos(bool soloComprobanteModoParaTodos, bool soloRequierenComprobante,
                                                 int limit) = 0;
    // Closes the justification of these expenses by exception (no payment
    // named): the ids the service closed. Sent once; a lost answer throws as
    // every write does.
    virtual QCoro::Task<QList<qint64>> cerrarRendicionPorExcepcion(QList<qint64> idsGasto, QString motivo) = 0;
};
