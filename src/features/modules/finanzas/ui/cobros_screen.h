#pragma once

#include "features/modules/finanzas/cobros_listado.h"
#include "features/modules/finanzas/cobros_seleccion.h"
#include "features/modules/finanzas/ui/cobros_vista_host.h"
#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/finanzas/ui/registrar_cobro_sheet_params.h"

#include <QPointer>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CobrosController;
class CobrosListadoArea;
class EconomicosRepository;
class ExpandableSearchToolbar;
class FacetKpiStrip;
class FinanzasTesoreriaSync;
class ModuleScreenTitle;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ShellVariantNotifier;

// The collections screen ("fina_cobros"): the services still to collect and
// the collections registered, for the account and months of its toolbar.
// Services are ticked to register one collection over them, drafts to
// confirm them together; both open the register-collection sheet through
// the opener the screen is given. It reloads by itself as the record list
// base does, at most every 8 s unless forced (first frame, activation, the
// treasury counter moved), never under its sheet nor while the months reload.
// The list views reach it through CobrosVistaHost.
class CobrosScreen : public MonthListScreen, public CobrosVistaHost
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds autoRefreshCada{8000};
    static constexpr int compactBelowWidth = 720;

    struct Deps
    {
        CobrosController &controller;
        FinanzasPeriodoStore *periodo = nullptr;
        FinanzasTesoreriaSync *tesoreria = nullptr;
        ShellVariantNotifier *shellVariant = nullptr;
        // The sheet's concept list is read once before it opens; none: not preloaded.
        EconomicosRepository *economicos = nullptr;
    };

    explicit CobrosScreen(Deps deps, QWidget *parent = nullptr);
    ~CobrosScreen() override;

    CobrosController &controller() const { return m_controller; }
    void setSheetOpener(RegistrarCobroSheetOpener opener) { m_opener = std::move(opener); }

    // ---- State
    const CobrosListadoEstado &estado() const { return m_estado; }
    const CobrosSeleccion &seleccion() const { return m_seleccion; }
    // This rebuild's listing; never null.
    const CobrosListado &listado() const { return *m_listado; }
    CobrosVista vista() const { return m_estado.vista; }
    void setVista(CobrosVista vista);
    void setCobradoPorServicio(bool porServicio);
    void setFiltrosKpi(const CobrosKpiFiltros &filtros);
    // The voucher thumbnails the views share (one per login); set before the views are.
    void setMiniaturasVoucher(CobrosMiniaturasVoucher *miniaturas);
    // "cobrados" in the Cobrado view, else "por cobrar".
    QString cobrosListadoLabel() const;
    // Rebuilds the listing and everything drawn from it.
    void rebuild();

    // ---- Selection (a refusal is told to the user; nothing changes then)
    void toggleServicioSeleccion(const ServicioPendiente &servicio, bool seleccionar);
    void toggleSeleccionDesdeItem(const CobrosListadoItem &row, bool seleccionar) override;
    void toggleCobroBorradorSeleccion(const Cobro &cobro, bool seleccionar);
    void toggleSeleccionBorradorDesdeItem(const CobrosListadoItem &row, bool seleccionar) override;
    void clearSeleccion();

    // ---- Openings of the register-collection sheet (each completes when it closes)
    QCoro::Task<void> openRegistrarCobro(QList<ServicioPendiente> servicios);
    QCoro::Task<void> openRegistrarCobroBorrador(QList<ServicioPendiente> servicios, QList<Cobro> cobros,
                                                 InstrumentoFinanciero instrumento,
                                                 RegistrarCobroSheetContexto contexto = RegistrarCobroSheetContexto::porCobrar,
                                                 bool soloLectura = false);
    QCoro::Task<void> abrirBorradorDesdeCobro(Cobro cobro);
    QCoro::Task<void> abrirDetalleCobroConfirmado(Cobro cobro);
    QCoro::Task<void> confirmarBorradoresSeleccionados(QList<Cobro> borradores);
    // A row's consultation of its confirmed collection; none for other rows.
    std::function<void()> onTapAbrirConsultaCobroConfirmadoDesdeItem(const CobrosListadoItem &row) override;
    QCoro::Task<bool> asegurarCuentasParaRegistrarCobro();

    // ---- Parts, for tests and the list views
    ExpandableSearchToolbar *searchToolbar() const { return m_toolbar; }
    QComboBox *cuentaCombo() const { return m_cuenta; }
    FacetKpiStrip *kpiStrip() const { return m_kpi; }
    QLabel *avisoCorte() const { return m_avisoCorte; }
    QWidget *vistaModoBar() const { return m_vistaModo; }
    QPushButton *vistaModoBoton(bool porServicio) const { return porServicio ? m_modoServicio : m_modoLista; }
    CobrosListadoArea *listadoArea() const { return m_area; }
    // The floating action shown, or null.
    QWidget *fab() const { return m_fab; }
    const CobrosFab &fabEstado() const { return m_fabEstado; }

    // ---- What the list views ask (CobrosVistaHost)
    CobrosVista vistaListado() const override { return m_estado.vista; }
    bool cobradoPorServicio() const override { return m_estado.cobradoPorServicio; }
    bool itemEstaSeleccionado(const CobrosListadoItem &item) const override;
    bool itemPuedeSeleccionarseParaCobro(const CobrosListadoItem &item) const override;
    bool itemPuedeSeleccionarseParaConfirmar(const CobrosListadoItem &item) const override;
    bool itemMuestraCheckboxDesactivadoPagoTotal(const CobrosListadoItem &item) const override;
    void openBorradorDesdeCobro(const Cobro &cobro) override;
    void openDetalleCobroConfirmado(const Cobro &cobro) override;
    const QSet<QString> &gruposCobradoExpandidos() const override { return m_gruposExpandidos; }
    void toggleGrupoCobradoExpandido(const QString &clave) override;
    void refreshAll() override;
    const QList<Cobro> &cobrosPeriodo() const override;
    QCoro::Task<std::optional<QByteArray>> downloadVoucherCobro(QString referencia, std::optional<qint64> idCobro,
                                                                std::optional<QString> nombre) override;
    CobrosMiniaturasVoucher &miniaturasVoucher() override { return *m_miniaturas; }
    void setCubiertoPorDialogo(bool cubierto) override { setCoveredBySheet(cubierto); }
    void mostrarError(const QString &texto) override;

protected:
    bool listLoading() const override;
    std::optional<QString> listError() const override;
    QString listSearch() const override { return m_estado.busqueda; }
    void setListSearch(const QString &text) override;
    void reloadList(bool force) override;
    void refreshByUser() override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override;
    int listRowCount() const override;
    void resetKpiFilters() override { m_estado.filtros.limpiar(); }
    void kpiFiltersCleared() override { rebuild(); }
    void widthChanged() override;

private:
    QCoro::Task<void> abrirCobroExistente(Cobro cobro, bool soloLectura);
    void warn(const QString &texto);
    void aplicarCambio(const CobrosSeleccion::Cambio &cambio);
    void rebuildListado();
    void mostrarCuentas();
    void ajustarFiltros();
    void mostrarKpi();
    void mostrarVistaModo();
    void mostrarFab();
    void elegirKpi(int donut, const QVariant &valor);
    QCoro::Task<void> precargarEconomicos();
    QCoro::Task<void> abrirHoja(RegistrarCobroSheetParams params);
    void runDetached(QCoro::Task<void> task);

    CobrosController &m_controller;
    QPointer<FinanzasTesoreriaSync> m_tesoreria;
    QPointer<ShellVariantNotifier> m_shellVariant;
    EconomicosRepository *m_economicos;
    RegistrarCobroSheetOpener m_opener;

    CobrosListadoEstado m_estado;
    CobrosSeleccion m_seleccion;
    QSet<QString> m_gruposExpandidos;
    // The login's thumbnails; a screen made without them keeps its own.
    std::unique_ptr<CobrosMiniaturasVoucher> m_miniaturasPropias;
    // Reset first thing in the destructor: the children's last signals find it expired.
    std::shared_ptr<bool> m_vivo = std::make_shared<bool>(true);
    CobrosMiniaturasVoucher *m_miniaturas = nullptr;
    QList<CobrosListadoItem> m_filas;
    std::unique_ptr<CobrosListado> m_listado;
    CobrosFab m_fabEstado;
    bool m_enRebuild = false;

    QVBoxLayout *m_column = nullptr;
    ModuleScreenTitle *m_title = nullptr;
    ExpandableSearchToolbar *m_toolbar = nullptr;
    QComboBox *m_cuenta = nullptr;
    QWidget *m_filtros = nullptr;
    QWidget *m_periodo = nullptr;
    FacetKpiStrip *m_kpi = nullptr;
    QLabel *m_avisoCorte = nullptr;
    QWidget *m_vistaModo = nullptr;
    QPushButton *m_modoLista = nullptr;
    QPushButton *m_modoServicio = nullptr;
    CobrosListadoArea *m_area = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_emptyText = nullptr;
    QPointer<QWidget> m_fab;
};
