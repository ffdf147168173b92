/*
 * Starts the resend queue, bancarización and webhook operations and hands their tasks to the
 * caller. Queue reads go through the resend service member, while the other calls run on the
 * operations client inside withTimeout with the shared limit. The methods are plain functions that
 * return a task, so their locals and parameters are gone while the work may still be running; what
 * the work needs is captured in the lambdas.
 */
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"

#include "core/async/async.h"
#include "features/modules/facturacion/operaciones/api/operaciones_facturacion_api.h"

// The clients are kept by reference and must outlive this object. The resend service gets the same
// operations client, voucher client and limit.
OperacionesRepository::OperacionesRepository(OperacionesFacturacionApi &api, ComprobantesFacturacionApi &comprobantes,
                                             GuiasFacturacionApi &guias, std::chrono::milliseconds timeout)
    : m_api(api), m_comprobantes(comprobantes), m_guias(guias), m_timeout(timeout), m_reenvio(api, comprobantes, timeout)
{
}

QCoro::Task<ReenvioColaPagina> OperacionesRepository::listarPendientesReenvio()
{
    // No withTimeout here: the service received the limit at construction.
    return m_reenvio.listarTodosPendientes(kFilasPorPaginaReenvio);
}

QCoro::Task<qint64> OperacionesRepository::contarPendientesReenvio()
{
    return m_reenvio.contarPendientes();
}

QCoro::Task<BancarizacionEstadisticas> OperacionesRepository::obtenerEstadisticasBancarizacion(QString fechaDesde,
                                                                                              QString fechaHasta)
{
    // Capturing this local reference binds the lambda to the client itself, not to the repository
    // or to the local, so it stays valid after the method returns.
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api, fechaDesde, fechaHasta] { return api.obtenerEstadisticasBancarizacion(fechaDesde, fechaHasta); },
                       m_timeout, QString());
}

QCoro::Task<QList<DocumentoSinBancarizacion>> OperacionesRepository::listarDocumentosSinBancarizacion(
    QString fechaDesde, QString fechaHasta)
{
    OperacionesFacturacionApi &api = m_api;
    // Both dates are captured by copy because the parameters end with this call.
    return withTimeout([&api, fechaDesde, fechaHasta] { return api.listarDocumentosSinBancarizacion(fechaDesde, fechaHasta); },
                       m_timeout, QString());
}

QCoro::Task<QList<BancarizacionMedioPago>> OperacionesRepository::listarMediosPagoBancarizacion()
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api] { return api.listarMediosPagoBancarizacion(); }, m_timeout, QString());
}

// ---- webhooks ----

QCoro::Task<QList<FacturacionWebhook>> OperacionesRepository::listarWebhooks()
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api] { return api.listarWebhooks(); }, m_timeout, QString());
}

// A time-out does not tell whether the service created the webhook, so repeating the call may add
// a second one.
QCoro::Task<FacturacionWebhook> OperacionesRepository::crearWebhook(FacturacionWebhookEntrada entrada)
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api, entrada] { return api.crearWebhook(entrada); }, m_timeout, QString());
}

QCoro::Task<FacturacionWebhook> OperacionesRepository::actualizarWebhook(qint64 id, FacturacionWebhookEntrada entrada)
{
    OperacionesFacturacionApi &api = m_api;
    // The lambda holds its own copy of the entry, so later edits by the caller do not reach the
    // request.
    return withTimeout([&api, id, entrada] { return api.actualizarWebhook(id, entrada); }, m_timeout, QString());
}

QCoro::Task<void> OperacionesRepository::eliminarWebhook(qint64 id)
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api, id] { return api.eliminarWebhook(id); }, m_timeout, QString());
}

// Hands back the client's JSON object as it is, leaving its keys to the caller.
QCoro::Task<QJsonObject> OperacionesRepository::probarWebhook(qint64 id)
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api, id] { return api.probarWebhook(id); }, m_timeout, QString());
}

QCoro::Task<FacturacionWebhookEntregas> OperacionesRepository::listarWebhookEntregas(qint64 id)
{
    OperacionesFacturacionApi &api = m_api;
    return withTimeout([&api, id] { return api.listarWebhookEntregas(id); }, m_timeout, QString());
}
