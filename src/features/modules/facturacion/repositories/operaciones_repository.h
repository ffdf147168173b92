/*
 * Gathers the resend queue, the bank-payment queries and the webhook calls behind one object with
 * one client and one time limit. It owns a ReenvioService built on that same client, and the queue
 * methods and reenvioService() share it. The client itself is not owned and must outlive this
 * object and its running tasks.
 */
#pragma once

#include "features/modules/facturacion/models/bancarizacion.h"
#include "features/modules/facturacion/models/facturacion_webhook.h"
#include "features/modules/facturacion/models/reenvio_cola.h"
#include "features/modules/facturacion/services/reenvio_service.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

class FacturacionApi;

// The billing operations over the login's client, each call under its
// time-out (the platform's TimeoutException, no text of its own).
class OperacionesRepository
{
public:
    static constexpr std::chrono::milliseconds kTimeout{45000};
    // Rows asked for per page, not a limit on the total: 250 queued rows take three pages.
    static constexpr int kFilasPorPaginaReenvio = 100;

    // Explicit, so that a client is not silently turned into a repository where one is expected. A
    // `timeout` given here replaces kTimeout for the resend service as well.
    explicit OperacionesRepository(FacturacionApi &api, std::chrono::milliseconds timeout = kTimeout);

    FacturacionApi &api() { return m_api; }
    // The very service the queue methods use, not a copy. The reference is valid as long as this
    // repository lives.
    ReenvioService &reenvioService() { return m_reenvio; }

    // Every row of the queue, read in pages of 100.
    QCoro::Task<ReenvioColaPagina> listarPendientesReenvio();
    // Asks the resend service for the count, without reading the rows through
    // listarPendientesReenvio.
    QCoro::Task<qint64> contarPendientesReenvio();

    // Both dates are plain text and are passed on unchecked, so the caller must give them in the
    // form the service expects.
    QCoro::Task<BancarizacionEstadisticas> obtenerEstadisticasBancarizacion(QString fechaDesde, QString fechaHasta);
    QCoro::Task<QList<DocumentoSinBancarizacion>> listarDocumentosSinBancarizacion(QString fechaDesde,
                                                                                  QString fechaHasta);
    QCoro::Task<QList<BancarizacionMedioPago>> listarMediosPagoBancarizacion();

    // ---- webhooks ----
    QCoro::Task<QList<FacturacionWebhook>> listarWebhooks();
    QCoro::Task<FacturacionWebhook> crearWebhook(QJsonObject body);
    QCoro::Task<FacturacionWebhook> actualizarWebhook(qint64 id, QJsonObject body);
    // Gives no value back: finishing without an exception is the sign of success.
    QCoro::Task<void> eliminarWebhook(qint64 id);
    QCoro::Task<QJsonObject> probarWebhook(qint64 id);
    QCoro::Task<FacturacionWebhookEntregas> listarWebhookEntregas(qint64 id);

private:
    FacturacionApi &m_api;
    // Fixed at construction; changing the limit takes a new repository.
    std::chrono::milliseconds m_timeout;
    ReenvioService m_reenvio;
};
