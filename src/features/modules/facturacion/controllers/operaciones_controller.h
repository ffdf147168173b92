#pragma once

#include "features/modules/facturacion/models/bancarizacion.h"
#include "features/modules/facturacion/models/reenvio_cola.h"
#include "features/modules/facturacion/models/sunat_documento.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class OperacionesRepository;

// The one notifier behind the billing operations screen and dashboard: the
// state of its areas (dashboard, resends, daily summaries, voids,
// bancarización), each loaded lazily. The three month choices start at the
// current month in Lima.
class OperacionesController : public QObject
{
    Q_OBJECT
public:
    explicit OperacionesController(OperacionesRepository &repository, QObject *parent = nullptr);

    OperacionesRepository &repository() { return m_repository; }

    // Dashboard.
    bool loadingDashboard() const { return m_loadingDashboard; }
    const std::optional<QString> &errorDashboard() const { return m_errorDashboard; }
    bool dashboardLoaded() const { return m_dashboardLoaded; }
    const std::optional<QString> &dashboardMes() const { return m_dashboardMes; }
    const std::optional<QString> &dashboardMesReferencia() const { return m_dashboardMesReferencia; }
    const std::optional<QJsonObject> &panelDashboard() const { return m_panelDashboard; }
    bool loadingDetalleDashboard() const { return m_loadingDetalleDashboard; }
    const std::optional<QString> &detalleDashboardClave() const { return m_detalleDashboardClave; }

    // Daily summaries.
    bool loadingResumenes() const { return m_loadingResumenes; }
    const std::optional<QString> &errorResumenes() const { return m_errorResumenes; }
    bool resumenesLoaded() const { return m_resumenesLoaded; }
    int resumenesAnio() const { return m_resumenesAnio; }
    int resumenesMes() const { return m_resumenesMes; }
    int boletasPendientesResumenCount() const { return m_boletasPendientesResumenCount; }
    const QList<SunatDocumento> &boletasPendientesRc() const { return m_boletasPendientesRc; }

    // Voids.
    bool loadingBajas() const { return m_loadingBajas; }
    bool loadingComprobantesBajas() const { return m_loadingComprobantesBajas; }
    const std::optional<QString> &errorBajas() const { return m_errorBajas; }
    const std::optional<QString> &errorComprobantesBajas() const { return m_errorComprobantesBajas; }
    bool bajasLoaded() const { return m_bajasLoaded; }
    int bajasAnio() const { return m_bajasAnio; }
    int bajasMes() const { return m_bajasMes; }

    // Resends.
    const QList<OperacionReenvioPendiente> &reenvios() const { return m_reenvios; }
    bool loadingReenvios() const { return m_loadingReenvios; }
    bool reenviosRecargaPendiente() const { return m_reenviosRecargaPendiente; }
    const std::optional<QString> &errorReenvios() const { return m_errorReenvios; }
    bool reenviosLoaded() const { return m_reenviosLoaded; }
    const ReenvioColaResumen &reenvioColaResumen() const { return m_reenvioColaResumen; }

    // Bancarización.
    int bancarizacionAnio() const { return m_bancarizacionAnio; }
    int bancarizacionMes() const { return m_bancarizacionMes; }
    bool loadingBancarizacion() const { return m_loadingBancarizacion; }
    const std::optional<QString> &errorBancarizacion() const { return m_errorBancarizacion; }
    bool bancarizacionLoaded() const { return m_bancarizacionLoaded; }
    const std::optional<BancarizacionEstadisticas> &bancarizacionEstadisticas() const
    {
        return m_bancarizacionEstadisticas;
    }
    const QList<DocumentoSinBancarizacion> &documentosSinBancarizacion() const { return m_documentosSinBancarizacion; }
    const QList<BancarizacionMedioPago> &mediosPagoBancarizacion() const { return m_mediosPagoBancarizacion; }

    // Loads a tab on its first show: 1 resends, 4 bancarización; any other
    // index does nothing here.
    QCoro::Task<void> ensureTabLoaded(int tab);

    QString bajasMesYyyyMm() const;
    void setBajasPeriodo(int anio, int mes);
    QString resumenesMesYyyyMm() const;
    void setResumenesPeriodo(int anio, int mes);

    // A forced refresh asked for while one runs is remembered as one rerun.
    QCoro::Task<void> refreshReenvios(bool force = false);
    // Asks for the pending count and notifies; a failure ends silently.
    QCoro::Task<void> refreshPendientesReenvioCount();

    QString bancarizacionMesYyyyMm() const;
    QString bancarizacionFechaDesde() const;
    // Today (Lima) for the current month, else the month's last day.
    QString bancarizacionFechaHasta() const;
    void setBancarizacionPeriodo(int anio, int mes);
    // All three sets or none. An answer counts only while its month is still
    // selected; a forced refresh for another month during a load runs once
    // after it.
    QCoro::Task<void> refreshBancarizacion(bool force = false);

    // The stored text of a failure: without its first "Exception: ".
    static QString fmtError(const std::exception_ptr &error);

signals:
    void changed();

private:
    struct BancarizacionDatos;
    static QCoro::Task<BancarizacionDatos> cargarBancarizacion(OperacionesRepository *repository, QString desde,
                                                               QString hasta);

    OperacionesRepository &m_repository;

    bool m_loadingDashboard = false;
    std::optional<QString> m_errorDashboard;
    bool m_dashboardLoaded = false;
    std::optional<QString> m_dashboardMes;
    std::optional<QString> m_dashboardMesReferencia;
    std::optional<QJsonObject> m_panelDashboard;
    bool m_loadingDetalleDashboard = false;
    std::optional<QString> m_detalleDashboardClave;

    bool m_loadingResumenes = false;
    std::optional<QString> m_errorResumenes;
    bool m_resumenesLoaded = false;
    int m_resumenesAnio;
    int m_resumenesMes;
    int m_boletasPendientesResumenCount = 0;
    QList<SunatDocumento> m_boletasPendientesRc;

    bool m_loadingBajas = false;
    bool m_loadingComprobantesBajas = false;
    std::optional<QString> m_errorBajas;
    std::optional<QString> m_errorComprobantesBajas;
    bool m_bajasLoaded = false;
    int m_bajasAnio;
    int m_bajasMes;

    QList<OperacionReenvioPendiente> m_reenvios;
    bool m_loadingReenvios = false;
    bool m_reenviosRecargaPendiente = false;
    std::optional<QString> m_errorReenvios;
    bool m_reenviosLoaded = false;
    ReenvioColaResumen m_reenvioColaResumen;

    int m_bancarizacionAnio;
    int m_bancarizacionMes;
    bool m_loadingBancarizacion = false;
    std::optional<QString> m_errorBancarizacion;
    bool m_bancarizacionLoaded = false;
    std::optional<BancarizacionEstadisticas> m_bancarizacionEstadisticas;
    QList<DocumentoSinBancarizacion> m_documentosSinBancarizacion;
    QList<BancarizacionMedioPago> m_mediosPagoBancarizacion;
    // A forced refresh for another month came during a load.
    bool m_bancarizacionRecargaPendiente = false;
    int m_bancarizacionCargandoAnio = 0;
    int m_bancarizacionCargandoMes = 0;
};
