#pragma once

#include "features/modules/servicios/domain/servicios_kpi.h"
#include "features/modules/servicios/ui/servicios_kpi_panel.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/general/periodo_filtro_utils.h"
#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/registers/register_controller.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ClientesController;
class ConductoresController;
class EjecutorasController;
class ExpandableSearchToolbar;
class FinancialKpiRowWithClearOverlay;
class QMenu;
class FinanzasPeriodoStore;
class FletesController;
class ModuleCreateFab;
class ModulesProviders;
class QListView;
class QPushButton;
class QTableView;
class QVBoxLayout;
class ServiciosController;
class ServiciosListModel;
class ShellVariantNotifier;
class VehiculosController;
class ModuleWideDataTableShell;

// How the service sheet closed with a value: saved, or sent to the bin.
enum class ServicioSheetOutcome { saved, deleted };

// Opens the service sheet over `context` for a service (none: a new one) and
// completes when it closes; none when it was dismissed. It receives the
// login's objects, which the sheet and its billing parts look up.
using ServicioSheetOpener = std::function<QCoro::Task<std::optional<ServicioSheetOutcome>>(
    QWidget *context, ModulesProviders &providers, std::optional<Servicio> servicio)>;

// The "oper_servicios" screen: title, search and month button, the KPI row
// with its four filters, and the services of the chosen months as a table
// (list area 800 px or wider) or as cards, with the create button. The list
// states, the self-refresh and the month chrome are the month list base's.
class ServiciosScreen : public MonthListScreenOver<RegisterController>
{
    Q_OBJECT
public:
    static inline const QString moduleId = QStringLiteral("oper_servicios");
    // A list area this wide or wider shows the table.
    static constexpr int tableFromWidth = 800;
    // Windows narrower than this use the compact header.
    static constexpr int compactBelowWidth = 720;
    enum class BodyState { loading, error, kpiEmpty, empty, table, cards };

    ServiciosScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);
    ~ServiciosScreen() override;

    // The sheet's own module hands its opener in; without one nothing opens.
    void setSheetOpener(ServicioSheetOpener opener) { m_opener = std::move(opener); }

    BodyState bodyState() const;
    const servicios_kpi::Filtros &filtros() const { return m_filtros; }
    void setFiltros(servicios_kpi::Filtros filtros);
    bool hayFiltrosKpiActivos() const { return m_filtros.hayActivos(); }
    const servicios_kpi::Panel &panel() const { return m_panel; }
    // `serviciosEnMeses` of the controller's active, searched services.
    const QList<Servicio> &serviciosEnPeriodo() const { return m_periodo; }

    ExpandableSearchToolbar *searchToolbar() const { return m_toolbar; }
    FinancialKpiRowWithClearOverlay *kpiRow() const { return m_kpiRow; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    ServiciosListModel *listModel() const { return m_model; }
    ModuleCreateFab *createButton() const { return m_fab; }

    // Runs the sheet for a service (none: new), then the toast and a forced reload.
    void showServicioSheet(std::optional<Servicio> servicio);

protected:
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override;
    void searchSubmitted() override { rebuild(); }
    void afterFirstFrame() override;
    void resetKpiFilters() override { m_filtros.limpiar(); }
    void kpiFiltersCleared() override { applyFiltros(); }

private:
    QCoro::Task<void> startUp();
    QCoro::Task<void> runSheet(std::optional<Servicio> servicio);
    // The month slice again, then applyFiltros().
    void rebuild();
    // The panel, the list and the KPI row of the month slice under the KPI filters.
    void applyFiltros();
    void updateKpiRow();
    void followKpiMenu(QMenu *menu);
    void refreshMasterData(bool onlyEmpty);
    void buildStates();

    ModulesProviders &m_providers;
    ServiciosController &m_servicios;
    QPointer<ClientesController> m_clientes;
    QPointer<ConductoresController> m_conductores;
    QPointer<EjecutorasController> m_ejecutoras;
    QPointer<VehiculosController> m_vehiculos;
    QPointer<FletesController> m_fletes;
    ServicioSheetOpener m_opener;

    servicios_kpi::Filtros m_filtros;
    servicios_kpi::NombresEjecutora m_nombres;
    QList<Servicio> m_periodo;
    // The facet keys of m_periodo, read with it.
    servicios_kpi::ClavesPeriodo m_claves;
    servicios_kpi::Panel m_panel;

    QVBoxLayout *m_column = nullptr;
    ExpandableSearchToolbar *m_toolbar = nullptr;
    QWidget *m_kpiHost = nullptr;
    FinancialKpiRowWithClearOverlay *m_kpiRow = nullptr;
    // The cards of m_kpiRow, which take new figures in place.
    MetricasServicios m_kpiCards;
    // The open menu of a KPI card: the row waits for it to close before it changes.
    QPointer<QMenu> m_kpiMenu;
    bool m_kpiRowStale = false;
    // A theme swap: the row is made anew, as its colours are read when it is made.
    bool m_kpiRowRemake = false;
    QWidget *m_kpiEmptyPage = nullptr;
    ServiciosListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    ModuleWideDataTableShell *m_tableShell = nullptr;
    QWidget *m_tablePage = nullptr;
    QListView *m_cards = nullptr;
    ModuleCreateFab *m_fab = nullptr;
};
