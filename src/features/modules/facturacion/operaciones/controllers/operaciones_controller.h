#pragma once

#include "core/api/user_notice.h"

#include <QSet>
#include <memory>

#include "core/api/issue_once.h"
#include "features/modules/facturacion/operaciones/models/bancarizacion.h"
#include "features/modules/facturacion/operaciones/models/reenvio_cola.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "features/modules/facturacion/operaciones/models/operacion_baja.h"
#include "features/modules/facturacion/operaciones/models/operacion_resumen.h"
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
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

    // Loads a tab on its first show: 1 resends, 3 voids, 4 bancarización; any other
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

    // ---- dashboard ----
    const std::optional<OperacionesKpis> &kpis() const { return m_kpis; }
    // The types whose rows failed to load (shown failed, not empty) and
    // those whose rows stop short of their count.
    const QStringList &tiposDetalleFallidos() const { return m_tiposDetalleFallidos; }
    const QStringList &tiposDetalleCortados() const { return m_tiposDetalleCortados; }
    // A call for another period while one runs is remembered as one rerun
    // with the latest period; the screen never keeps a month it did not ask for.
    QCoro::Task<void> refreshDashboard(bool force = false, std::optional<QString> mes = std::nullopt,
                                       std::optional<QString> mesReferencia = std::nullopt);
    QCoro::Task<void> cargarDetalleComprobantesDashboard(bool force = false);
    void warmDashboard(std::optional<QString> mes = std::nullopt, std::optional<QString> mesReferencia = std::nullopt);

    // ---- voiding communications and daily summaries ----
    static constexpr std::chrono::milliseconds kPlazoEstadoFinal{45000};
    void setPlazoEstadoFinal(std::chrono::milliseconds plazo) { m_plazoEstadoFinal = plazo; }

    const QList<OperacionResumen> &resumenes() const { return m_resumenes; }
    const ResumenRcColaResumen &resumenRcCola() const { return m_resumenRcCola; }
    // The lists stopped before their end: the screens say "primeros N".
    bool resumenesCortados() const { return m_resumenesCortados; }
    bool boletasPendientesCortadas() const { return m_boletasPendientesCortadas; }
    const QList<OperacionBaja> &bajas() const { return m_bajas; }
    const QList<OperacionResumen> &rcAnulaciones() const { return m_rcAnulaciones; }
    const QList<OperacionesBajaComprobante> &comprobantesBajas() const { return m_comprobantesBajas; }
    // The period's communications indexed for the pending-RA search, rebuilt with every change of bajas().
    const OperacionesBajaRaIndice &indiceBajasRa() const { return m_indiceBajasRa; }
    // Either list of the voids tab stopped before its end: the
    // communications (RA and voiding RC) or the period's vouchers.
    bool bajasCortadas() const { return m_comunicacionesBajasCortadas || m_comprobantesBajasCortados; }
    bool comunicacionesBajasCortadas() const { return m_comunicacionesBajasCortadas; }
    bool comprobantesBajasCortados() const { return m_comprobantesBajasCortados; }
    QList<OperacionAnulacionItem> anulacionesUnificadas() const;

    QCoro::Task<OperacionBaja> obtenerDetalleBaja(qint64 id);
    QCoro::Task<OperacionBaja> consultarEstadoBaja(qint64 id);
    QCoro::Task<std::optional<OperacionBaja>> esperarEstadoFinalBaja(qint64 id,
                                                                     std::function<void(const QString &)> onEstado);

    QCoro::Task<void> refreshResumenes();
    QCoro::Task<void> refreshBoletasPendientesResumenCount();
    QCoro::Task<void> crearResumen(QString fechaResumen, bool enviarAutomatico);
    QCoro::Task<ResumenRcDetalle> consultarEstadoResumen(qint64 id);
    QCoro::Task<ResumenRcDetalle> obtenerDetalleResumen(qint64 id);
    QCoro::Task<std::optional<OperacionResumen>> esperarEstadoFinalResumen(
        qint64 id, std::function<void(const QString &)> onEstado);

    // ---- voids tab ----
    // Only the newest of overlapping refreshes writes the lists.
    QCoro::Task<void> refreshBajas(bool force = false, bool silent = false);
    // All months or none: a failing month fails the whole load.
    QCoro::Task<void> refreshBajasMeses(QStringList meses);
    // The voucher rows alone (the voids tab's "Reintentar" forces it); an
    // older reload's answer is dropped.
    QCoro::Task<void> refreshComprobantesBajas(bool force = false);

    // Sent once, never retried. After a time-out or a lost answer of the two
    // creations the tab is reloaded with force before anything is offered
    // again, so the service's own state decides.
    QCoro::Task<void> enviarBaja(qint64 id);
    QCoro::Task<OperacionBaja> crearBajaRaComprobante(OperacionesBajaComprobante comprobante, QString motivo);
    QCoro::Task<void> enviarResumen(qint64 id);
    QCoro::Task<OperacionResumen> crearRcAnulacionComprobante(OperacionesBajaComprobante comprobante, QString motivo);

    // The creates of the sheets, sent once (issueOnce) under `dueno`. The
    // snapshot is read just before the send; after a lost answer only a
    // record it did not hold that names this voucher (RA lines, RC
    // documents) on its day, or an RC of the day for the daily summary,
    // counts as made. `comprobando` hears the checking text. Whenever the
    // answer was lost the voids tab (or the summaries) is reloaded.
    QCoro::Task<IssueResult<OperacionBaja>> emitirBajaRa(const QObject *dueno, OperacionesBajaComprobante comprobante,
                                                         QString motivo, std::function<void(const QString &)> comprobando);
    QCoro::Task<IssueResult<OperacionResumen>> emitirRcAnulacion(const QObject *dueno,
                                                                 OperacionesBajaComprobante comprobante, QString motivo,
                                                                 std::function<void(const QString &)> comprobando);
    QCoro::Task<IssueResult<OperacionResumen>> emitirResumenDiario(const QObject *dueno, QString dia,
                                                                   bool enviarAutomatico,
                                                                   std::function<void(const QString &)> comprobando);
    // Sends each of `ids` the month's list still shows sendable, once and in
    // order; the first failure stops the batch and passes on. After a lost
    // answer the next batch reads the month again before it sends (and
    // fails when that read fails). The number sent.
    QCoro::Task<int> enviarResumenesUnaVez(QList<qint64> ids);

    // How a communication's send (RA or RC "enviar", which may repeat)
    // ended, with its state read after it.
    enum class Comunicacion { ra, rc };
    struct EnvioComunicacion
    {
        // Where the send ended: refused by the service (nothing sent, sending
        // stays open), SUNAT's answer in the state read after it, or no state
        // (sending stays closed until the state is asked again).
        enum class Fin { aceptada, rechazada, pendiente, sinConfirmar, rehusada };

        // The send's answer came (false: it was lost, the service may have it).
        bool respondio = true;
        // The service answered the send with a refusal.
        bool rehusada = false;
        // The state read after the send.
        std::optional<QString> estado;
        bool sinConfirmar() const { return !rehusada && !estado.has_value(); }
        Fin fin() const;
        // Refused, or no state: what the user reads.
        QString aviso;
        // Which communication was sent: the words of its acceptance and rejection.
        Comunicacion tipo = Comunicacion::ra;
        // What the user reads at the end: SUNAT's description of a rejection
        // (else the kind's rejection), its acceptance, the pending note, or
        // `aviso`; told as an error when rejected or without a state.
        QString textoFinal(const std::optional<QString> &descripcionSunat) const;
        bool esError() const { return fin() != Fin::aceptada && fin() != Fin::pendiente; }
        // The end as the sheet tells it.
        UserNotice avisoFinal(const std::optional<QString> &descripcionSunat) const
        {
            return {esError() ? UserNotice::Kind::error : UserNotice::Kind::success, textoFinal(descripcionSunat)};
        }
    };
    // What a detail sheet's footer offers for one communication: its
    // actions as the send's standing and the record's state allow, and the
    // note while the send's outcome is unknown.
    struct PieComunicacion
    {
        bool enviar = false;
        bool consultar = false;
        std::optional<QString> aviso;
    };
    PieComunicacion pieComunicacion(Comunicacion tipo, qint64 id, bool estadoPermiteEnviar,
                                    bool estadoPermiteConsultar) const
    {
        const bool incierto = envioIncierto(tipo, id);
        PieComunicacion pie{!incierto && estadoPermiteEnviar, incierto || estadoPermiteConsultar, std::nullopt};
        if (incierto)
            pie.aviso = textoEnvioIncierto();
        return pie;
    }
    // Where each communication's send stands: after a send whose outcome is
    // unknown (its answer never came, or the state read after it failed) only
    // the state ask is offered, until a state read answers.
    bool envioIncierto(Comunicacion tipo, qint64 id) const;
    // "Enviar a SUNAT" of an RA or RC: enviarBaja or enviarResumen, then
    // `estado` (the sheet's state read); the end is kept for envioIncierto.
    QCoro::Task<EnvioComunicacion> enviarComunicacion(Comunicacion tipo, qint64 id,
                                                      std::function<QCoro::Task<QString>()> estado);
    // What a sheet says while a send's outcome is unknown.
    static QString textoEnvioIncierto();
    // Sends once through `envio` and then asks `estado`; a refusal ends
    // refused in the client's words (no state asked), a lost answer or a
    // failed state read ends without a state.
    static QCoro::Task<EnvioComunicacion> enviarComunicacion(std::function<QCoro::Task<void>()> envio,
                                                             std::function<QCoro::Task<QString>()> estado);

    // One more look after an unknown end, with the same reloads.
    QCoro::Task<IssueResult<OperacionBaja>> comprobarBajaRa(const QObject *dueno, IssueResult<OperacionBaja> previo);
    QCoro::Task<IssueResult<OperacionResumen>> comprobarResumen(const QObject *dueno, IssueResult<OperacionResumen> previo,
                                                                bool anulacion);
    // The user's words for a failure of these flows: the service's reason, or
    // a plain sentence; never an exception's own text.
    static QString textoUsuario(const std::exception_ptr &error);

signals:
    void changed();

private:
    struct BancarizacionDatos;
    static QCoro::Task<BancarizacionDatos> cargarBancarizacion(OperacionesRepository *repository, QString desde,
                                                               QString hasta);

    struct PeriodoDashboard
    {
        std::optional<QString> mes;
        std::optional<QString> mesReferencia;
        friend bool operator==(const PeriodoDashboard &, const PeriodoDashboard &) = default;
    };
    struct RerunDashboard
    {
        bool force = false;
        PeriodoDashboard periodo;
    };
    QCoro::Task<void> refreshDashboardImpl(bool force, PeriodoDashboard periodo);
    QCoro::Task<void> completarDashboardEnBackground(PeriodoDashboard periodo);
    PeriodoDashboard periodoCargado() const { return {m_dashboardMes, m_dashboardMesReferencia}; }
    QCoro::Task<void> refreshComprobantesBajas(bool force, bool silent, quint64 generacion);
    void alertarObservacionesSunatBajas(const QList<OperacionesBajaComprobante> &comprobantes);
    QCoro::Task<void> recargarBajasTrasRespuestaPerdida(std::exception_ptr error);
    // Awaits a void creation sent once; after a lost answer the voids tab is
    // reloaded with force before the failure goes on.
    QCoro::Task<QJsonObject> crearAnulacion(QCoro::Task<QJsonObject> creando);
    // The sends themselves, without the reload of crearAnulacion.
    QCoro::Task<OperacionBaja> enviarBajaRaUnaVez(OperacionesBajaComprobante comprobante, QString motivo, bool recargar);
    QCoro::Task<OperacionResumen> enviarRcAnulacionUnaVez(OperacionesBajaComprobante comprobante, QString motivo,
                                                          bool recargar);
    // After an end that was not the send's own answer: the lists again.
    void recargarTrasEmision(bool bajas, bool resumenes);

    OperacionesRepository &m_repository;

    std::optional<OperacionesKpis> m_kpis;
    bool m_refrescandoDashboard = false;
    PeriodoDashboard m_dashboardRefrescando;
    std::optional<RerunDashboard> m_dashboardRerun;
    bool m_completandoDashboard = false;
    PeriodoDashboard m_dashboardCompletando;
    std::optional<PeriodoDashboard> m_completarRerun;
    QStringList m_tiposDetalleFallidos;
    QStringList m_tiposDetalleCortados;

    std::chrono::milliseconds m_plazoEstadoFinal{kPlazoEstadoFinal};
    QList<OperacionResumen> m_resumenes;
    // A batch send lost an answer: the next one reads the month first.
    bool m_releerResumenesAntesDeEnviar = false;
    ResumenRcColaResumen m_resumenRcCola;
    bool m_resumenesCortados = false;
    bool m_boletasPendientesCortadas = false;
    QList<OperacionBaja> m_bajas;
    QList<OperacionResumen> m_rcAnulaciones;
    QList<OperacionesBajaComprobante> m_comprobantesBajas;
    OperacionesBajaRaIndice m_indiceBajasRa;
    // Voucher key and notice kind of every attention alert posted in this login.
    std::shared_ptr<QSet<QString>> m_alertasBajasEnviadas = std::make_shared<QSet<QString>>();
    // The communications whose send's outcome is unknown ("ra:<id>", "rc:<id>").
    QSet<QString> m_enviosInciertos;
    bool m_comunicacionesBajasCortadas = false;
    bool m_comprobantesBajasCortados = false;
    // Every refresh of the voids tab takes the next number.
    quint64 m_generacionBajas = 0;
    quint64 m_generacionComprobantes = 0;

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
