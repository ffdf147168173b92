#pragma once

#include "features/modules/facturacion/base/api/facturacion_api.h"

#include "features/modules/facturacion/operaciones/models/bancarizacion.h"
#include "features/modules/facturacion/operaciones/models/facturacion_webhook.h"
#include "features/modules/facturacion/operaciones/models/operacion_baja.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"
#include "features/modules/facturacion/operaciones/models/reenvio_cola.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

// The billing client of operations: the dashboard, voiding communications and
// daily summaries, resends and attention alerts, bancarización and webhooks.
class OperacionesFacturacionApi : public FacturacionApi
{
public:
    OperacionesFacturacionApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
        : FacturacionApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId)) {}

    // ---- operations dashboard, voiding communications and daily summaries ----
    // The page size of the RA and RC lists.
    static constexpr int kPorPaginaOperaciones = 100;

    // "mes" for a month; else "desde"/"hasta" of the reference month's year
    // (today in Lima for the current year, else 31 December).
    static url_rules::QueryItems queryPanelPeriodo(const std::optional<QString> &mesReferencia,
                                                   const std::optional<QString> &mes);
    QCoro::Task<QJsonObject> obtenerPanelLiteRaw(std::optional<QString> mesReferencia, std::optional<QString> mes,
                                                 std::chrono::milliseconds deadline = kDeadline);
    // None for a refused status, an answer that is no JSON or a broken
    // transfer; only a cancellation or the deadline fails.
    QCoro::Task<std::optional<QJsonObject>> obtenerEstadoSunatPeriodo(std::optional<QString> mesReferencia,
                                                                      std::optional<QString> mes,
                                                                      std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QList<QJsonObject>> listarDocumentosTipoPeriodo(QString fechaDesde, QString fechaHasta, int porPagina,
                                                                FactDocumentType tipo, int pagina = 1,
                                                                std::chrono::milliseconds deadline = kDeadline);
    // Normalised rows of one page (100 rows a page).
    QCoro::Task<QList<QJsonObject>> listarBajas(QString mes, int pagina = 1);
    QCoro::Task<QJsonObject> obtenerBaja(qint64 id);
    QCoro::Task<QJsonObject> obtenerEstadoBaja(qint64 id);
    // The four below are sent once, never retried; a 2xx reply whose "ok" is
    // false fails with mensajeUsuarioFacturacion's text.
    QCoro::Task<QJsonObject> enviarBaja(qint64 id);
    QCoro::Task<QJsonObject> crearBaja(QList<BajaDetalle> detalles, QString fechaGeneracion);
    QCoro::Task<QList<QJsonObject>> listarResumenes(QString mes, int pagina = 1);
    // The decoded reply, not unwrapped; "ok" false fails.
    QCoro::Task<QJsonObject> obtenerEstadoResumen(qint64 id);
    QCoro::Task<QJsonObject> enviarResumenDiario(qint64 id);
    QCoro::Task<QJsonObject> crearResumenDiario(QString fechaResumen, bool enviarAutomatico);
    QCoro::Task<QJsonObject> crearResumenAnulacionBoletas(QList<ResumenAnulacionBoleta> boletas, QString fechaResumen);

    // ---- resends, attention alerts and bancarización ----
    // Sent once, never retried; "ok" false fails as for the notes.
    QCoro::Task<QJsonObject> reenviarDocumento(qint64 id, FactDocumentType tipo);
    QCoro::Task<void> crearAlertaAtencionEmision(QString codigo, QString cuerpo, QString externalId,
                                                 std::optional<qint64> idServicio, QString numeroCompleto,
                                                 QString titulo);
    QCoro::Task<ReenvioPendientesRespuesta> listarPendientesReenvio(int limit, int offset = 0);
    QCoro::Task<BancarizacionEstadisticas> obtenerEstadisticasBancarizacion(QString fechaDesde, QString fechaHasta);
    QCoro::Task<QList<DocumentoSinBancarizacion>> listarDocumentosSinBancarizacion(QString fechaDesde,
                                                                                  QString fechaHasta);
    QCoro::Task<QList<BancarizacionMedioPago>> listarMediosPagoBancarizacion();

    // ---- webhooks ----
    // Creation and update refuse a "url" that is not https ("La URL del
    // webhook debe usar https://.") and send nothing. The creation is sent
    // once, never retried: a duplicate would deliver every event twice.
    QCoro::Task<QList<FacturacionWebhook>> listarWebhooks(std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<FacturacionWebhook> crearWebhook(FacturacionWebhookEntrada entrada,
                                                 std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<FacturacionWebhook> actualizarWebhook(qint64 id, FacturacionWebhookEntrada entrada,
                                                      std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<void> eliminarWebhook(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    // The unwrapped answer: its "success" and "error" tell the test's outcome.
    QCoro::Task<QJsonObject> probarWebhook(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    // The first page only (the service offers no other): `enLimite` says it came back full.
    QCoro::Task<FacturacionWebhookEntregas> listarWebhookEntregas(qint64 id,
                                                                  std::chrono::milliseconds deadline = kDeadline);

private:
    // POST sent once; refused status or "ok" false fails; `desenvolver` unwraps the payload.
    QCoro::Task<QJsonObject> enviarOperacionUnaVez(QString path, std::optional<QByteArray> body, bool desenvolver);
};
