#pragma once

#include <algorithm>

#include "features/modules/facturacion/operaciones/models/bancarizacion.h"
#include "features/modules/facturacion/operaciones/models/facturacion_webhook.h"
#include "features/modules/facturacion/operaciones/models/reenvio_cola.h"
#include "features/modules/facturacion/operaciones/repositories/reenvio_service.h"
#include "features/modules/facturacion/operaciones/models/operacion_baja.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QDate>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class ComprobantesFacturacionApi;
class GuiasFacturacionApi;
class OperacionesFacturacionApi;

// The dashboard figures of one period with the panel they were built from.
struct OperacionesPanelKpis
{
    bool fromCache = false;
    OperacionesKpis kpis;
    QJsonObject panelRaw;
};

// The dashboard rows of a period, per type key.
struct OperacionesDocumentosPeriodo
{
    QMap<QString, QList<OperacionesComprobanteFila>> filas;
    // Types whose load failed: shown as failed, never as empty.
    QStringList fallidos;
    // Types whose rows stop short of their count ("primeros N").
    QStringList cortados;
};

// A list read page by page; `cortada` when it stopped before its end (a
// repeated page, or the ceiling of rows).
template<typename T>
struct OperacionesLista
{
    QList<T> items;
    bool cortada = false;
};

// The vouchers of a voids period; the labels of the types whose list failed.
struct OperacionesComprobantesPeriodo
{
    QList<SunatDocumento> documentos;
    QStringList tiposFallidos;
    bool cortada = false;
};

// The billing operations over the login's operations client (the issued
// documents and guides it lists over theirs), each call under its
// time-out (the platform's TimeoutException, no text of its own).
class OperacionesRepository
{
public:
    static constexpr std::chrono::milliseconds kTimeout{45000};
    static constexpr int kFilasPorPaginaReenvio = 100;

    OperacionesRepository(OperacionesFacturacionApi &api, ComprobantesFacturacionApi &comprobantes,
                          GuiasFacturacionApi &guias, std::chrono::milliseconds timeout = kTimeout);

    OperacionesFacturacionApi &api() { return m_api; }
    ReenvioService &reenvioService() { return m_reenvio; }

    // Every row of the queue, read in pages of 100.
    QCoro::Task<ReenvioColaPagina> listarPendientesReenvio();
    QCoro::Task<qint64> contarPendientesReenvio();

    QCoro::Task<BancarizacionEstadisticas> obtenerEstadisticasBancarizacion(QString fechaDesde, QString fechaHasta);
    QCoro::Task<QList<DocumentoSinBancarizacion>> listarDocumentosSinBancarizacion(QString fechaDesde,
                                                                                  QString fechaHasta);
    QCoro::Task<QList<BancarizacionMedioPago>> listarMediosPagoBancarizacion();

    // ---- webhooks ----
    QCoro::Task<QList<FacturacionWebhook>> listarWebhooks();
    QCoro::Task<FacturacionWebhook> crearWebhook(FacturacionWebhookEntrada entrada);
    QCoro::Task<FacturacionWebhook> actualizarWebhook(qint64 id, FacturacionWebhookEntrada entrada);
    QCoro::Task<void> eliminarWebhook(qint64 id);
    QCoro::Task<QJsonObject> probarWebhook(qint64 id);
    QCoro::Task<FacturacionWebhookEntregas> listarWebhookEntregas(qint64 id);

    // ---- dashboard ----
    static constexpr std::chrono::milliseconds kTimeoutPanel{90000};
    // An entry this old is still used; one a millisecond older is not.
    static constexpr std::chrono::milliseconds kPanelCacheTtl{300000};
    static constexpr int kFilasMaxTipoDashboard = 100;

    // The period's key: month, "|", reference month (absent ones empty).
    static QString panelCacheKey(const std::optional<QString> &mesReferencia, const std::optional<QString> &mes);
    std::optional<std::pair<OperacionesKpis, QJsonObject>> tryPanelCache(const std::optional<QString> &mesReferencia,
                                                                         const std::optional<QString> &mes) const;
    void storePanelCache(const OperacionesKpis &kpis, const std::optional<QString> &mesReferencia,
                         const std::optional<QString> &mes, const QJsonObject &panelRaw);
    void clearPanelCache();
    // A failure stores nothing.
    QCoro::Task<OperacionesPanelKpis> obtenerKpisConPanel(bool usarCache, std::optional<QString> mesReferencia,
                                                          std::optional<QString> mes);
    // The light figures completed with the state summary; a present summary
    // replaces the period's entry.
    QCoro::Task<OperacionesKpis> combinarEstadoSunat(std::optional<QString> mesReferencia, std::optional<QString> mes,
                                                     QJsonObject panelRaw);
    // One type at a time with a yield between; each type's rows read by
    // pages up to its count, under the panel's deadline.
    QCoro::Task<OperacionesDocumentosPeriodo> cargarDocumentosPeriodoDashboard(OperacionesKpis kpis,
                                                                               std::optional<QString> mesReferencia,
                                                                               std::optional<QString> mes);
    static std::pair<QString, QString> rangoPeriodo(const OperacionesKpis &kpis,
                                                    const std::optional<QString> &mesReferencia,
                                                    const std::optional<QString> &mes);

    // ---- voiding communications (RA) ----
    // Every page of the month.
    QCoro::Task<OperacionesLista<OperacionBaja>> listarBajas(QString mes);
    QCoro::Task<OperacionBaja> obtenerBaja(qint64 id);
    QCoro::Task<OperacionBaja> obtenerEstadoBaja(qint64 id);
    QCoro::Task<QJsonObject> enviarBaja(qint64 id);
    QCoro::Task<QJsonObject> crearBaja(QList<BajaDetalle> detalles, QString fechaGeneracion);

    // ---- daily summaries (RC) ----
    QCoro::Task<OperacionesLista<OperacionResumen>> listarResumenes(QString mes);
    QCoro::Task<ResumenRcDetalle> obtenerEstadoResumen(qint64 id);
    QCoro::Task<QJsonObject> enviarResumen(qint64 id);
    QCoro::Task<QJsonObject> crearResumen(QString fechaResumen, bool enviarAutomatico);
    QCoro::Task<QJsonObject> crearResumenAnulacionBoletas(QList<ResumenAnulacionBoleta> boletas, QString fechaResumen);
    // The boletas pending a summary in the last seven days (Lima), every
    // page; the count is their number (the service's total mixes types).
    QCoro::Task<OperacionesLista<SunatDocumento>> listarBoletasPendientesRc();
    // The same read for one issue day, 100 a page: a new summary's preview.
    static constexpr int kPorPaginaBoletasDia = 100;
    QCoro::Task<OperacionesLista<SunatDocumento>> listarBoletasPendientesDia(QDate dia);

    // ---- voids tab ----
    static constexpr std::chrono::milliseconds kTimeoutComprobantesBajas{90000};
    static constexpr int kPorPaginaComprobantesBajas = 200;
    // The month's facturas, boletas and notes, every page, newest first; a
    // type that fails is named and the others stay. No request for a text
    // that is no month.
    QCoro::Task<OperacionesComprobantesPeriodo> listarComprobantesBajasPeriodo(QString mes);

    // No paged list reads more rows than this.
    static constexpr int kTopeFilasOperaciones = 5000;
    // The ceiling of the voids, summaries and pending-boletas lists.
    void setTopeFilas(int filas) { m_topeFilas = std::max(1, filas); }
    int topeFilas() const { return m_topeFilas; }

private:
    struct PanelCacheEntry
    {
        QJsonObject panelRaw;
        OperacionesKpis kpis;
        qint64 guardadoMs = 0;
    };
    using PanelCache = QMap<QString, PanelCacheEntry>;

    OperacionesFacturacionApi &m_api;
    ComprobantesFacturacionApi &m_comprobantes;
    GuiasFacturacionApi &m_guias;
    std::chrono::milliseconds m_timeout;
    int m_topeFilas = kTopeFilasOperaciones;
    ReenvioService m_reenvio;
    // Shared with running loads, which may end after the repository.
    std::shared_ptr<PanelCache> m_panelCache = std::make_shared<PanelCache>();
    std::chrono::milliseconds m_timeoutPanel{kTimeoutPanel};

public:
    // Tests shorten the 90 s deadlines.
    void setTimeoutPanel(std::chrono::milliseconds timeout) { m_timeoutPanel = timeout; }
};
