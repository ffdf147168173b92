/*
 * Wraps the two transfer calls of the API in withTimeout(), each with its own deadline and its own
 * message for the user. Results and failures of the API pass through without being interpreted
 * here.
 */
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"

#include "core/async/async.h"

QCoro::Task<QList<TransferenciaInternaLine>> CajaBancosRepository::listTransferencias(qint64 idInstrumento, QString mes)
{
    return withTimeout([&] { return m_api.listTransferencias(idInstrumento, mes); }, kListDeadline,
                       QStringLiteral("La carga de transferencias se demoró demasiado (timeout)."));
}

QCoro::Task<void> CajaBancosRepository::crearTransferenciaInterna(TransferenciaNueva transferencia)
{
    return withTimeout([&] { return m_api.crearTransferenciaInterna(transferencia); }, m_limiteCreacion,
                       QStringLiteral("El registro de la transferencia se demoró demasiado (timeout)."));
}
