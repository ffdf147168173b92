#pragma once

#include "core/async/async.h"
#include "core/time/timers.h"
#include "features/modules/facturacion/guias/api/guias_facturacion_api.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Whether a fresh copy of a guide changed its SUNAT state key or description.
bool guiaSunatCambio(const QJsonObject &anterior, const QJsonObject &fresca);
// The row with the fresh keys over it and its effective state recomputed.
QJsonObject guiaFusionada(const QJsonObject &anterior, const QJsonObject &fresca);

// A carrier's guide the service holds whose steps on its trip (recording
// it, attaching its PDF) are not all done yet.
struct GuiaTransportistaPendiente
{
    std::optional<qint64> id;
    QString numero;
    bool viajeRegistrado = false;
    bool pdfResuelto = false;
};

// The dispatch guides of the login: the issued guides of the current
// filters and period, the carrier guides registered outside the app, and
// the SUNAT state of guides in transit kept current by polling. The guide
// forms, the detail and the hub call the guide endpoints through here.
class GuiasController : public QObject
{
    Q_OBJECT
public:
    struct Limites
    {
        std::chrono::milliseconds lista{45000};
        std::chrono::milliseconds registradas{45000};
        std::chrono::milliseconds emision{60000};
        std::chrono::milliseconds detalle{60000};
        std::chrono::milliseconds estado{60000};
        std::chrono::milliseconds archivos{90000};
        std::chrono::milliseconds catalogo{60000};
        std::chrono::milliseconds intervaloPolling{4000};
        // One download of an issued guide's PDF while it is awaited for its trip.
        std::chrono::milliseconds pdfViaje{15000};
    };

    explicit GuiasController(GuiasFacturacionApi &api, QObject *parent = nullptr) : GuiasController(api, Limites{}, parent) {}
    GuiasController(GuiasFacturacionApi &api, Limites limites, QObject *parent = nullptr);
    ~GuiasController() override;

    GuiasFacturacionApi &api() const { return m_api; }

    const QList<QJsonObject> &guias() const { return m_guias; }
    const QList<GuiaRegistradaExterna> &registradasExternas() const { return m_registradasExternas; }
    bool loading() const { return m_loading; }
    bool loadingRegistradas() const { return m_loadingRegistradas; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString> &error() const { return m_error; }
    // The registered guides' last failure; the previous list stays.
    const std::optional<QString> &registradasExternasError() const { return m_registradasError; }
    bool registradasExternasCargadas() const { return m_registradasCargadas; }
    const std::optional<QString> &tipo() const { return m_tipo; }
    const std::optional<QString> &sunatStatus() const { return m_sunatStatus; }
    const std::optional<QString> &fechaDesde() const { return m_fechaDesde; }
    const std::optional<QString> &fechaHasta() const { return m_fechaHasta; }
    // The lists cannot be paged: this many rows may be a cut list ("primeros N").
    bool guiasEnLimite() const { return m_guias.size() >= GuiasFacturacionApi::kLimiteGuias; }
    bool registradasEnLimite() const { return m_registradasExternas.size() >= GuiasFacturacionApi::kLimiteGrtRegistradas; }
    bool pollingActivo() const { return m_polling != nullptr; }
    bool actualizandoEstados() const { return m_actualizandoEstados; }

    // Joins the load running, or starts one. A filter or period changed
    // while it runs makes it load once more with the latest values before it ends.
    QCoro::Task<void> cargar();
    QCoro::Task<void> refresh() { return cargar(); }
    void filtrarPorTipo(std::optional<QString> tipo);
    void filtrarPorStatus(std::optional<QString> sunatStatus);
    // Clears type and state; the period stays.
    void limpiarFiltros();
    // Months "YYYY-MM"; an empty or unreadable set means all dates.
    void setPeriodoMeses(const QSet<QString> &meses);

    QCoro::Task<void> refreshRegistradasExternas();

    // Forwarding; failures reach the caller.
    QCoro::Task<QJsonObject> obtenerGuia(qint64 id);
    QCoro::Task<QByteArray> descargarPdf(qint64 id);
    QCoro::Task<QByteArray> descargarXml(qint64 id);
    // The built-in list when the service gives none in time.
    QCoro::Task<QList<GuiaCatalogoOpcion>> listarMotivosTraslado();

    // Sent once, never retried: a time-out fails as such. On success the
    // list reloads in the background.
    QCoro::Task<QJsonObject> crearGuiaRemision(OrderedJsonObject body);
    QCoro::Task<QJsonObject> crearGuiaTransportista(OrderedJsonObject body);
    // Returns once the list has reloaded.
    QCoro::Task<QJsonObject> actualizarGuia(qint64 id, OrderedJsonObject body);

    // The carrier's guides created but not yet recorded on their trip, by
    // `id_servicio`: a form opened again for that trip resumes their steps
    // instead of sending another guide.
    std::optional<GuiaTransportistaPendiente> guiaPendienteDelViaje(qint64 idServicio) const;
    // Held until both steps are done, then forgotten.
    void guardarGuiaPendiente(qint64 idServicio, const GuiaTransportistaPendiente &guia);
    // The pending guide's PDF, asked up to ten times on this controller's own
    // poll (each download bounded), handed to `subir` for the trip: it goes on
    // after the form closes. A call while one runs for the trip joins it.
    // True when attached, false when it never came; either way the step is
    // done. A failure of `subir` passes on and the step stays pending.
    QCoro::Task<bool> adjuntarPdfPendiente(qint64 idServicio, std::function<QCoro::Task<void>(QByteArray)> subir);
    bool adjuntandoPdf(qint64 idServicio) const;

    // Stops the polling.
    void dispose();

signals:
    void changed();

private:
    QCoro::Task<void> cargarHastaAlDia();
    QCoro::Task<void> cargarUnaVez();
    void cambiarFiltros();
    void sincronizarPollingSunat();
    void onTickPolling();
    QCoro::Task<void> actualizarEstadosSunatEnTransito(bool alFinDeCarga);
    QCoro::Task<std::optional<QJsonObject>> refrescarEstadoGuia(qint64 id);
    bool hayGuiaEnTransito() const;
    QCoro::Task<QJsonObject> trasEmitir(QCoro::Task<QJsonObject> emitiendo, bool esperarRecarga);
    QCoro::Task<bool> pedirYSubirPdf(qint64 idServicio, qint64 guiaId, std::function<QCoro::Task<void>(QByteArray)> subir);

    GuiasFacturacionApi &m_api;
    Limites m_limites;
    QList<QJsonObject> m_guias;
    QList<GuiaRegistradaExterna> m_registradasExternas;
    bool m_loading = false;
    bool m_loadingRegistradas = false;
    bool m_loaded = false;
    std::optional<QString> m_error;
    std::optional<QString> m_registradasError;
    bool m_registradasCargadas = false;
    quint64 m_generacionRegistradas = 0;
    std::optional<QString> m_tipo;
    std::optional<QString> m_sunatStatus;
    std::optional<QString> m_fechaDesde;
    std::optional<QString> m_fechaHasta;
    SharedTask<void> m_cargaEnCurso;
    // A filter or period changed while a load ran.
    bool m_recargaPendiente = false;
    std::unique_ptr<Ticker> m_polling;
    bool m_actualizandoEstados = false;
    std::map<qint64, GuiaTransportistaPendiente> m_pendientesPorViaje;
    std::map<qint64, SharedTask<bool>> m_pdfPorViaje;
};
