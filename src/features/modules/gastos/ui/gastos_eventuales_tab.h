#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/general/ui/record_list_screen.h"
#include "features/modules/gastos/domain/gastos_eventuales_vista.h"
#include "features/modules/gastos/domain/gastos_kpi.h"

#include <functional>
#include <optional>

class EconomicosController;
class EjecutorasController;
class GastosEventualesController;
class GastosEventualesListModel;
class PermissionsNotifier;
class QLabel;
class QListView;
class QPushButton;
class QTableView;

// The Eventual page of the expenses screen: the loaded rows narrowed by the
// screen's search, the scope rule, the user's units and the screen's KPI
// filters (an id search shows its row whatever the filters), as cards below
// 900 px and as a table from 900 px. Until the catalogue has loaded once no
// row can be told operating or administrative, so the page shows the
// loading (or the catalogue's error) until then. The screen says what the
// search is, how a reload runs and what a tap opens.
class GastosEventualesTab : public RecordListScreen
{
    Q_OBJECT
public:
    static constexpr int tableFromWidth = 900;
    enum class BodyState { loading, error, filtrosEmpty, searchEmpty, otroAmbito, sinMes, sinGastos, table, cards };

    struct Deps
    {
        GastosAmbitoModulo ambito = GastosAmbitoModulo::operativo;
        GastosEventualesController *gastos = nullptr;
        EconomicosController *economicos = nullptr;
        // None: no unit may be seen.
        const PermissionsNotifier *permisos = nullptr;
        std::function<QString()> search;
        std::function<MesesSeleccion()> meses;
        std::function<void()> recargar;
        std::function<void(std::optional<GastoEventual>)> abrir;
        // Names the units of the KPI strip; none: every unit by its id.
        EjecutorasController *ejecutoras = nullptr;
        std::function<gastos_kpi::FiltrosEv()> filtros;
        std::function<void()> limpiarFiltros;
    };

    explicit GastosEventualesTab(Deps deps, QWidget *parent = nullptr);

    BodyState bodyState() const;
    // The rows after the search, the scope rules and the KPI filters, as the views show them.
    const QList<GastoEventual> &visibles() const { return m_panel.visibles; }
    // The KPI strip's figures over the rows after the search and the scope rules.
    const gastos_kpi::PanelEv &panel() const { return m_panel; }
    bool hayFiltrosKpi() const;
    QPushButton *limpiarFiltrosButton() const { return m_limpiarFiltros; }
    GastosEventualesListModel *listModel() const { return m_model; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    // "N de M" when the last load stopped at the client's ceiling.
    QLabel *avisoCorte() const { return m_avisoCorte; }

    // The screen's search or the rows changed.
    void rebuild();

protected:
    bool listLoading() const override;
    std::optional<QString> listError() const override;
    QString listSearch() const override;
    void setListSearch(const QString &) override {}
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override;
    void syncRows() override;
    // The screen starts the loads; the page never reloads by itself.
    void afterFirstFrame() override {}

private:
    bool catalogoCargado() const;
    void buildStates();
    QWidget *emptyPage(const QString &icon, const QString &title, const QString &body);

    Deps m_deps;
    GastosEventualesBusqueda m_busqueda;
    int m_indexedLoad = -1;
    int m_catalogoVisto = -1;
    gastos_kpi::PanelEv m_panel;
    GastosEventualesListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    QWidget *m_filtrosPage = nullptr;
    QPushButton *m_limpiarFiltros = nullptr;
    QWidget *m_searchPage = nullptr;
    QWidget *m_otroAmbitoPage = nullptr;
    QWidget *m_sinMesPage = nullptr;
    QWidget *m_sinGastosPage = nullptr;
    QLabel *m_avisoCorte = nullptr;
};
