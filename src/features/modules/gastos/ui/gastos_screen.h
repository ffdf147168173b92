#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/gastos/domain/gastos_kpi.h"
#include "features/modules/gastos/gastos_ambito.h"
#include "features/modules/gastos/models/gasto_eventual.h"
#include "features/registers/register_controller.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class DualPillToggleButton;
class EconomicosController;
class EjecutorasController;
class ExpandableSearchToolbar;
class FinanzasModalSheetFab;
class FinanzasPeriodoStore;
class FinanzasTesoreriaSync;
class GastosEventualesApi;
class GastosEventualesController;
class GastosEventualesTab;
class GastosKpiStrip;
class GastosPresupuestoAdminTab;
class GastosRecurrentesListModel;
class QListView;
class QTableView;
struct Servicio;
class ServiciosApi;
class ModulesProviders;
class PermissionsNotifier;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ServiciosController;
class ShellVariantNotifier;

// The one screen of both expense modules: the Recurrente page (0) and the
// Eventual page (1) under one search and one month period. The services it
// keeps fresh for the Recurrente page are the record list base's list: its
// self-refresh, with the treasury counter and the window's activation
// forcing a check.
class GastosScreen : public MonthListScreenOver<RegisterController>
{
    Q_OBJECT
public:
    static constexpr int compactBelowWidth = 720;
    // The Recurrente page shows a table from this width of its area, cards below it.
    static constexpr int tableFromWidth = 900;
    enum Tab { recurrente = 0, eventual = 1 };

    GastosScreen(GastosAmbitoModulo ambito, ModulesProviders &providers, ShellVariantNotifier *shellVariant,
                 const PermissionsNotifier *permisos, QWidget *parent = nullptr);
    ~GastosScreen() override;

    GastosAmbitoModulo ambito() const { return m_ambito; }
    QString gastosModuleIdForUi() const { return gastosModuleId(m_ambito); }

    int tab() const { return m_tab; }
    void setTab(int tab);
    QString searchText() const { return m_searchText; }
    // The floating button's label for the scope and tab; none when it is hidden.
    std::optional<QString> fabLabel() const;

    // The administrative Recurrente page: the yearly budget.
    GastosPresupuestoAdminTab *presupuestoTab() const { return m_presupuestoTab; }
    // Opens the budget sheet (administrative scope only); after a save the
    // budget of the saved year is loaded and the treasury screens told.
    void openPresupuestoAdminSheet();
    bool abriendoPresupuesto() const { return m_abriendoPresupuesto; }

    // The KPI strip of the tab shown and its two filter sets.
    GastosKpiStrip *kpiStrip() const { return m_kpi; }
    const gastos_kpi::FiltrosEv &filtrosEv() const { return m_filtrosEv; }
    const gastos_kpi::FiltrosRec &filtrosRec() const { return m_filtrosRec; }
    void setFiltrosEv(gastos_kpi::FiltrosEv filtros);
    void setFiltrosRec(gastos_kpi::FiltrosRec filtros);
    void limpiarFiltrosKpiEv();
    void limpiarFiltrosKpiRec();
    QWidget *recurrentesFiltrosPage() const { return m_recFiltros; }
    QPushButton *recurrentesLimpiarFiltrosButton() const { return m_recLimpiar; }

    ExpandableSearchToolbar *searchToolbar() const { return m_toolbar; }
    DualPillToggleButton *tabButton(int tab) const { return tab == recurrente ? m_recurrenteButton : m_eventualButton; }
    // The floating button shown for the scope and tab, or none.
    FinanzasModalSheetFab *fab() const;
    GastosEventualesTab *eventualTab() const { return m_eventualTab; }
    GastosEventualesController &eventuales() const { return *m_eventuales; }

    // The operating Recurrente page: the services shown (period, search and
    // the user's units), its model, its two views and its empty pages.
    const QList<Servicio> &serviciosRecurrentes() const;
    GastosRecurrentesListModel *recurrentesModel() const { return m_recModel; }
    QTableView *recurrentesTable() const { return m_recTable; }
    QListView *recurrentesCards() const { return m_recCards; }
    QWidget *recurrentesSinServiciosPage() const { return m_recSinServicios; }
    QWidget *recurrentesBusquedaPage() const { return m_recBusqueda; }
    QWidget *recurrentesSinMesPage() const { return m_recSinMes; }
    bool abriendoSheetRecurrente() const { return m_abriendoSheetRecurrente; }
    // Opens the recurring-expenses sheet of a service; a second tap while one
    // is open (or its reload runs) does nothing. After a save the services
    // are reloaded and the treasury screens told.
    void showGastosRecurrentesSheet(const Servicio &servicio);

    // Runs the eventual-expense sheet for a row (none: a new one).
    void showGastoEventualSheet(std::optional<GastoEventual> gasto);
    void loadGastosEventuales();

protected:
    QString listSearch() const override { return m_searchText; }
    void setListSearch(const QString &text) override;
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override;
    void syncRows() override;
    void afterFirstFrame() override;
    // The eventual list is asked again even for the same months.
    void periodoElegido(const MesesSeleccion &meses) override;
    // The filters of the strip shown.
    void resetKpiFilters() override;
    void kpiFiltersCleared() override { rebuild(); }

private:
    QCoro::Task<void> startUp();
    QCoro::Task<void> runGastoEventualSheet(std::optional<GastoEventual> gasto);
    QCoro::Task<void> runGastosRecurrentesSheet(Servicio servicio);
    QCoro::Task<void> runPresupuestoAdminSheet();
    void updateKpiStrip();
    void buildRecurrentePage(StatePages &pages);
    QWidget *recurrenteEmptyPage(const QString &title, const QString &body);
    void rebuild();
    void onPeriodoChanged();
    void onGastosEventualesMutados();
    void updateTabChrome();

    GastosAmbitoModulo m_ambito;
    ServiciosController &m_servicios;
    EconomicosController &m_economicos;
    EjecutorasController &m_ejecutoras;
    GastosEventualesApi &m_api;
    ServiciosApi &m_serviciosApi;
    QPointer<FinanzasTesoreriaSync> m_tesoreria;
    const PermissionsNotifier *m_permisos;
    gastos_kpi::FiltrosEv m_filtrosEv;
    gastos_kpi::FiltrosRec m_filtrosRec;
    // The operating Recurrente page's services of the months, before the KPI filters.
    QList<Servicio> m_periodoRec;
    gastos_kpi::PanelRec m_panelRec;
    bool m_abriendoPresupuesto = false;

    int m_tab = recurrente;
    QString m_searchText;
    QString m_periodoKey;
    GastosEventualesController *m_eventuales = nullptr;
    bool m_abriendoSheetRecurrente = false;

    QVBoxLayout *m_column = nullptr;
    DualPillToggleButton *m_recurrenteButton = nullptr;
    DualPillToggleButton *m_eventualButton = nullptr;
    ExpandableSearchToolbar *m_toolbar = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_recurrentePendiente = nullptr;
    GastosRecurrentesListModel *m_recModel = nullptr;
    QTableView *m_recTable = nullptr;
    QListView *m_recCards = nullptr;
    QWidget *m_recSinServicios = nullptr;
    QWidget *m_recBusqueda = nullptr;
    QWidget *m_recSinMes = nullptr;
    QWidget *m_recFiltros = nullptr;
    QPushButton *m_recLimpiar = nullptr;
    GastosEventualesTab *m_eventualTab = nullptr;
    GastosPresupuestoAdminTab *m_presupuestoTab = nullptr;
    GastosKpiStrip *m_kpi = nullptr;
    FinanzasModalSheetFab *m_fabNuevo = nullptr;
    FinanzasModalSheetFab *m_fabPresupuesto = nullptr;
};
