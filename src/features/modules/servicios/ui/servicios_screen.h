#pragma once

#include "core/time/refresh_throttle.h"
#include "features/modules/servicios/domain/servicios_kpi.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/general/periodo_filtro_utils.h"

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
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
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
// (list area 800 px or wider) or as cards, with the create button.
class ServiciosScreen : public QWidget
{
    Q_OBJECT
public:
    static inline const QString moduleId = QStringLiteral("oper_servicios");
    // A list area this wide or wider shows the table.
    static constexpr int tableFromWidth = 800;
    // Windows narrower than this use the compact header.
    static constexpr int compactBelowWidth = 720;
    // Time an unforced check waits after the last automatic reload began or the last load ended.
    static constexpr int autoRefreshAfterMs = 5000;

    enum class BodyState { loading, error, kpiEmpty, empty, table, cards };

    ServiciosScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);
    ~ServiciosScreen() override;

    // The sheet's own module hands its opener in; without one nothing opens.
    void setSheetOpener(ServicioSheetOpener opener) { m_opener = std::move(opener); }

    BodyState bodyState() const { return m_bodyState; }
    const servicios_kpi::Filtros &filtros() const { return m_filtros; }
    void setFiltros(servicios_kpi::Filtros filtros);
    bool hayFiltrosKpiActivos() const { return m_filtros.hayActivos(); }
    void limpiarFiltrosKpi();
    const servicios_kpi::Panel &panel() const { return m_panel; }
    // `serviciosEnMeses` of the controller's active, searched services.
    const QList<Servicio> &serviciosEnPeriodo() const { return m_periodo; }
    MesesSeleccion mesesFiltro() const;

    QLineEdit *searchField() const { return m_search; }
    ExpandableSearchToolbar *searchToolbar() const { return m_toolbar; }
    QPushButton *periodoButton() const { return m_periodoButton; }
    FinancialKpiRowWithClearOverlay *kpiRow() const { return m_kpiRow; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    ServiciosListModel *listModel() const { return m_model; }
    QLabel *emptyTitle() const { return m_emptyTitle; }
    QLabel *emptyBody() const { return m_emptyBody; }
    QLabel *errorText() const { return m_errorText; }
    ModuleCreateFab *createButton() const { return m_fab; }
    QWidget *listArea() const;

    // Runs the sheet for a service (none: new), then the toast and a forced reload.
    void showServicioSheet(std::optional<Servicio> servicio);
    void openPeriodoPicker();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> startUp();
    QCoro::Task<void> runSheet(std::optional<Servicio> servicio);
    void rebuild();
    void rebuildKpiRow();
    void followKpiMenu(QMenu *menu);
    void updatePeriodoButton();
    void chooseBody();
    void placeFab();
    void scheduleAutoRefresh(bool force);
    void refreshIfStale(bool force);
    bool isTopView() const;
    void refreshMasterData(bool onlyEmpty);
    QWidget *buildStates();

    ModulesProviders &m_providers;
    ServiciosController &m_servicios;
    QPointer<ClientesController> m_clientes;
    QPointer<ConductoresController> m_conductores;
    QPointer<EjecutorasController> m_ejecutoras;
    QPointer<VehiculosController> m_vehiculos;
    QPointer<FletesController> m_fletes;
    QPointer<FinanzasPeriodoStore> m_periodoStore;
    ServicioSheetOpener m_opener;

    servicios_kpi::Filtros m_filtros;
    servicios_kpi::NombresEjecutora m_nombres;
    QList<Servicio> m_periodo;
    servicios_kpi::Panel m_panel;
    BodyState m_bodyState = BodyState::loading;

    RefreshThrottle m_throttle;
    bool m_autoRefreshScheduled = false;
    bool m_started = false;
    bool m_startupDone = false;
    bool m_sheetOpen = false;

    QVBoxLayout *m_column = nullptr;
    QLineEdit *m_search = nullptr;
    ExpandableSearchToolbar *m_toolbar = nullptr;
    QPushButton *m_periodoButton = nullptr;
    QWidget *m_kpiHost = nullptr;
    FinancialKpiRowWithClearOverlay *m_kpiRow = nullptr;
    // The open menu of a KPI card: the row waits for it to close before it is made again.
    QPointer<QMenu> m_kpiMenu;
    bool m_kpiRowStale = false;
    QStackedWidget *m_states = nullptr;
    QLabel *m_errorText = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyBody = nullptr;
    ServiciosListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    ModuleWideDataTableShell *m_tableShell = nullptr;
    QWidget *m_tablePage = nullptr;
    QListView *m_cards = nullptr;
    ModuleCreateFab *m_fab = nullptr;
};
