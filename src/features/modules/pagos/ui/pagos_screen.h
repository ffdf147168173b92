#pragma once

#include "features/general/ui/record_list_screen.h"
#include "features/modules/pagos/domain/pagos_claves_expandidas.h"
#include "features/modules/pagos/domain/pagos_listado_filtros.h"
#include "features/modules/pagos/ui/pagos_screen_state.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class ExpandableSearchToolbar;
class FinancialKpiRowWithClearOverlay;
class FinanzasTesoreriaSync;
class ModuleScreenTitle;
class ModulesProviders;
class OneShotTimer;
class PagosAccionesPago;
class PagosBandaSeleccion;
class PagosController;
class PagosErrorBanner;
class PagosListadoCaches;
class PagosKpiFila;
class PagosVistaModoBar;
class PermissionsNotifier;
class PorPagarNarrowExpedienteMesRow;
class QLabel;
class QStackedWidget;
class ShellVariantNotifier;

// The payables screen ("fina_pagos"): the expenses still to pay and the
// payment operations registered against them, under one search, the dossier
// filter, the KPI selections and the listing state. It reads everything from
// the login's PagosController and reloads by itself as the record list base
// does, at most every 8 s unless forced (first frame, window activation,
// treasury counter moved), never while a sheet covers it.
//
// Where the listing views, the KPI row and the selection plug in (stable):
// - setVistaListado(area, widget): the view shown in the listing area for
//   `compacta` (area narrower than 800), `tabla` (800 and wider) and
//   `porOperacion` ("Pagados" › "Por operación", every width). The screen
//   chooses the area; the view reads listado() / lookupCtrl() / state().
// - setKpiStrip(widget): the KPI strip, inside the "Limpiar filtros" overlay
//   (shown while a KPI selection is set; it calls limpiarFiltrosKpiPagar()).
// - setBandaSeleccion(widget): the floating selection band, laid over the
//   bottom edge, right-aligned; its owner shows or hides it.
// - state() / setFiltros() / setListadoVista() / setPagadosPorOperacion() /
//   setSeleccion(): the screen state; the setters rebuild and notify.
// - listado(): this build's pipeline result (the search, the ten KPI bases,
//   the filtered listing); listadoCambiado() when a build made a new one,
//   reconstruido() after every build (selection, expansion, view changes).
// - cachesInvalidados(limpiarMiniaturas): a view drops what it caches of the
//   listing (partition, block index); a reload or a save asks it.
// - recargaConPurga(): after recargarPagosLimpiandoCache's reload succeeded
//   while shown: the selection purge runs there.
// - setHojaAbierta(bool): a sheet of the screen covers it (no self-refresh);
//   the payment flows (PagosAccionesPago) set it around their sheets.
// - expedientesExpandidos() / subgruposPagoColapsados() /
//   gruposPagadoExpandidos(): the three expansion sets.
class PagosScreen : public RecordListScreen
{
    Q_OBJECT
public:
    enum class AreaListado { compacta = 0, tabla = 1, porOperacion = 2 };
    static constexpr int narrowBelowWidth = 720;
    static constexpr int tablaFromWidth = 800;
    static constexpr std::chrono::milliseconds autoRefreshCada{8000};
    static constexpr std::chrono::milliseconds searchDebounce{280};

    PagosScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant, const PermissionsNotifier *permisos,
                QWidget *parent = nullptr);
    ~PagosScreen() override;

    ModulesProviders &providers() const { return m_providers; }
    PagosController &controller() const { return m_controller; }
    const PermissionsNotifier *permisos() const { return m_permisos; }

    // ---- State
    const PagosScreenState &state() const { return m_state; }
    PagosScreenState &mutableState() { return m_state; }
    void setFiltros(const PagosFiltros &filtros);
    void setListadoVista(PagosListadoVista vista);
    void setPagadosPorOperacion(bool porOperacion);
    void setSeleccion(const PagosSeleccion &seleccion);
    void setFiltroExpediente(const std::optional<QString> &clave);
    // Clears the eight KPI selections; the dossier filter, the search and the listing state stay.
    void limpiarFiltrosKpiPagar();
    PagosClavesExpandidas &expedientesExpandidos() const { return *m_expedientesExpandidos; }
    PagosClavesExpandidas &subgruposPagoColapsados() const { return *m_subgruposPagoColapsados; }
    PagosClavesExpandidas &gruposPagadoExpandidos() const { return *m_gruposPagadoExpandidos; }

    // ---- Pipeline
    // The search box's text as the listing reads it ("id 12" gives the payment id).
    PagosBusqueda busqueda() const;
    // The controller index for the lists as they are now.
    std::shared_ptr<const PagosCtrlLookup> lookupCtrl();
    // This build's result; never null after the first build.
    std::shared_ptr<const PagosListadoResultado> listado() const { return m_listado; }

    // ---- Hook points
    void setVistaListado(AreaListado area, QWidget *view);
    QWidget *vistaListado(AreaListado area) const;
    AreaListado areaListado() const { return m_area; }
    void setKpiStrip(QWidget *strip);
    QWidget *kpiStrip() const { return m_kpiStrip; }
    void setBandaSeleccion(QWidget *banda);
    // A sheet of the screen opens over it or closes; uncovered, it may reload as a build does.
    void setHojaAbierta(bool abierta);

    // ---- Reloads
    // Clears the listing caches, reloads the controller and, when the reload
    // ended well with the screen still shown, asks the selection purge.
    QCoro::Task<void> recargarPagosLimpiandoCache(bool limpiarMiniaturasVoucher = false);
    void invalidarCachesListadoPagos(bool limpiarMiniaturasVoucher = false);
    // Rebuilds now (what a notification of the controller does).
    void rebuild();

    // ---- Parts, for tests and the views
    ExpandableSearchToolbar *searchToolbar() const { return m_toolbar; }
    PorPagarNarrowExpedienteMesRow *expedienteMesRow() const { return m_expedienteMes; }
    PagosErrorBanner *errorBanner() const { return m_errorBanner; }
    PagosVistaModoBar *vistaModoBar() const { return m_vistaModoBar; }
    FinancialKpiRowWithClearOverlay *kpiOverlay() const { return m_kpiOverlay; }
    QWidget *emptyPage() const { return m_emptyPage; }
    QLabel *emptyTitleLabel() const { return m_emptyTitle; }
    QLabel *emptyTextLabel() const { return m_emptyText; }
    QWidget *sinCuentasPage() const { return m_sinCuentasPage; }
    QLabel *avisoCorte() const { return m_avisoCorte; }
    QStackedWidget *vistas() const { return m_vistas; }
    bool narrow() const;

    // ---- Payment actions, for the views
    PagosKpiFila *kpiFila() const { return m_kpiFila; }
    PagosBandaSeleccion *bandaSeleccion() const { return m_bandaPagos; }
    PagosAccionesPago &accionesPago() const { return *m_accionesPago; }
    void toggleGastoSeleccion(const GastoPendiente &linea, bool marcar);
    bool lineaEstaSeleccionada(const GastoPendiente &linea) const;
    bool gastoPermiteSeleccionEnUi(const GastoPendiente &linea, const Pago *pago = nullptr) const;
    void abrirPagoConsultaDesdeLinea(const GastoPendiente &linea, const std::optional<Pago> &pago = std::nullopt);
    void abrirBorradorDesdeGrupo(const PagoConGastosGrupo &grupo);
    void abrirVouchersDeLinea(const GastoPendiente &linea);
    void abrirVoucherPagoDeGrupo(const PagoConGastosGrupo &grupo);

signals:
    void listadoCambiado();
    void reconstruido();
    void cachesInvalidados(bool limpiarMiniaturasVoucher);
    void recargaConPurga();

protected:
    bool listLoading() const override;
    std::optional<QString> listError() const override;
    QString listSearch() const override;
    void setListSearch(const QString &text) override;
    void reloadList(bool force) override;
    void refreshByUser() override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override;
    int listRowCount() const override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onSearchPagosChanged();
    void runPipeline();
    void scheduleKpiPagarSanity();
    void updateChrome();
    void updateAreaListado();
    void placeBanda();
    QWidget *buildEmptyPage();
    QWidget *buildSinCuentasPage();

    ModulesProviders &m_providers;
    PagosController &m_controller;
    QPointer<FinanzasTesoreriaSync> m_tesoreria;
    QPointer<ShellVariantNotifier> m_shellVariant;
    const PermissionsNotifier *m_permisos;

    PagosScreenState m_state;
    PagosClavesExpandidas *m_expedientesExpandidos;
    PagosClavesExpandidas *m_subgruposPagoColapsados;
    PagosClavesExpandidas *m_gruposPagadoExpandidos;
    std::unique_ptr<OneShotTimer> m_searchDebounce;

    std::shared_ptr<const PagosCtrlLookup> m_ctrlLookup;
    std::optional<PagosCtrlLookup::Clave> m_ctrlLookupHash;
    PagosFuenteListado m_fuente;
    // What the current listing was built for; none after an invalidation.
    struct Entradas
    {
        PagosCtrlLookup::Clave clave;
        PagosFiltros filtros;
        PagosBusqueda busqueda;
        bool operator==(const Entradas &) const = default;
    };
    std::optional<Entradas> m_listadoPara;
    std::shared_ptr<const PagosListadoResultado> m_listado;
    bool m_enRebuild = false;
    bool m_otraVez = false;

    ModuleScreenTitle *m_title = nullptr;
    PagosErrorBanner *m_errorBanner = nullptr;
    ExpandableSearchToolbar *m_toolbar = nullptr;
    PorPagarNarrowExpedienteMesRow *m_expedienteMes = nullptr;
    QWidget *m_kpiSlot = nullptr;
    QWidget *m_kpiStrip = nullptr;
    FinancialKpiRowWithClearOverlay *m_kpiOverlay = nullptr;
    PagosVistaModoBar *m_vistaModoBar = nullptr;
    QLabel *m_avisoCorte = nullptr;
    QStackedWidget *m_vistas = nullptr;
    std::array<QWidget *, 3> m_slots{};
    std::array<QWidget *, 3> m_vistasSet{};
    AreaListado m_area = AreaListado::tabla;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyText = nullptr;
    QWidget *m_sinCuentasPage = nullptr;
    QPointer<QWidget> m_banda;

    // Listing views
signals:
    // Taps the views leave to the payment flows: a line opened read-only, an
    // expense's voucher, a group's vouchers, a draft operation opened.
    void consultaPedida(const GastoPendiente &linea, const std::optional<Pago> &pago);
    void voucherPedido(const GastoPendiente &linea);
    void vouchersPedidos(const QList<GastoPendiente> &lineas);
    void pagoPedido(const PagoConGastosGrupo &bloque, const QList<GastoPendiente> &gastos);

private:
    void montarVistasListado();
    void alimentarVistasListado();
    void marcasVistasListado();
    PagosSeleccionContexto contextoSeleccion(const PagosCtrlLookup &ctrl) const;
    bool permiteSeleccionEnUi(const GastoPendiente &linea, const Pago *pago);
    void alternarSeleccion(const GastoPendiente &linea, bool marcar);
    // Shared by the views; emptied on cachesInvalidados.
    std::shared_ptr<PagosListadoCaches> m_cachesListado;
    // What the views were last fed with; another value feeds them again.
    struct AlimentadoCon
    {
        const void *listado = nullptr;
        const void *ctrl = nullptr;
        bool porOperacion = false;
        bool agrupada = false;
        bool operator==(const AlimentadoCon &) const = default;
    };
    AlimentadoCon m_alimentado;
    // KPI row, selection band and payment actions
    void montarAccionesPago();
    // The listing views' taps: read-only opening, vouchers, a draft operation.
    void conectarTapsListado();
    void mostrarKpiPagos();
    void mostrarBandaPagos();
    void seleccionDesdeAcciones();
    PagosKpiFila *m_kpiFila = nullptr;
    PagosBandaSeleccion *m_bandaPagos = nullptr;
    PagosAccionesPago *m_accionesPago = nullptr;
    // What the KPI row and the band last showed, so a build that changed neither leaves them be.
    std::optional<std::pair<const PagosListadoResultado *, bool>> m_kpiMostrado;
    std::optional<std::tuple<PagosCtrlLookup::Clave, QList<qint64>, QStringList, PagosListadoVista>> m_bandaMostrada;
};
