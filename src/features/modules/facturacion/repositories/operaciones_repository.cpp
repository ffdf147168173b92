/*
 * Runs the billing operations under a single time limit, by two routes. The resend queue goes
 * through m_reenvio, which received the limit at construction, while the bank-payment queries call
 * the client inside withTimeout.
 */
#include "features/modules/facturacion/repositories/operaciones_repository.h"

#include "core/async/async.h"
#include "features/modules/facturacion/api/facturacion_api.h"

// The resend service gets the same client and limit as the direct calls, so one argument sets the
// deadline for both routes.
OperacionesRepository::OperacionesRepository(FacturacionApi &api, std::chrono::milliseconds timeout)
    : m_api(api), m_timeout(timeout), m_reenvio(api, timeout)
{
}

QCoro::Task<ReenvioColaPagina> OperacionesRepository::listarPendientesReenvio()
{
    // No withTimeout here: m_reenvio already holds the limit. The constant is the size of a page,
    // not a cap on the rows.
    return m_reenvio.listarTodosPendientes(kFilasPorPaginaReenvio);
}

QCoro::Task<qint64> OperacionesRepository::contarPendientesReenvio()
{
    return m_reenvio.contarPendientes();
}

QCoro::Task<BancarizacionEstadisticas> OperacionesRepository::obtenerEstadisticasBancarizacion(QString fechaDesde,
                                                                                              QString fechaHasta)
{
    FacturacionApi &api = m_api;
    // The dates are copied into the lambda, since this function returns before the answer arrives.
    // They go to the client as given, without a check of their format or order.
    return withTimeout([&api, fechaDesde, fechaHasta] { return api.obtenerEstadisticasBancarizacion(fechaDesde, fechaHasta); },
                       m_timeout, QString());
}

QCoro::Task<QList<DocumentoSinBancarizacion>> OperacionesRepository::listarDocumentosSinBancarizacion(
    QString fechaDesde, QString fechaHasta)
{
    FacturacionApi &api = m_api;
    return withTimeout([&api, fechaDesde, fechaHasta] { return api.listarDocumentosSinBancarizacion(fechaDesde, fechaHasta); },
                       m_timeout, QString());
}

QCoro::Task<QList<BancarizacionMedioPago>> OperacionesRepository::listarMediosPagoBancarizacion()
{
    FacturacionApi &api = m_api;
    return withTimeout([&api] { return api.listarMediosPagoBancarizacion(); }, m_timeout, QString());
}
