#pragma once

#include "features/general/record_list_model.h"
#include "features/general/ui/record_list_screen.h"
#include "features/modules/gastos/domain/gastos_kpi.h"
#include "features/modules/gastos/models/gasto_admin_presupuesto_linea.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class EconomicosController;
class GastosEventualesApi;
class QListView;
class QPushButton;

// The budget lines shown as cards, kept by `id_linea`.
class GastosPresupuestoAdminListModel : public RecordSnapshotListModel<GastoAdminPresupuestoLinea>
{
public:
    explicit GastosPresupuestoAdminListModel(QObject *parent = nullptr);

    static QString titulo(const GastoAdminPresupuestoLinea &l);
    static QString subtitulo(const GastoAdminPresupuestoLinea &l);

protected:
    QVariant cellData(const GastoAdminPresupuestoLinea &l, int column, int role) const override;
};

// The Recurrente page of the administrative scope: the yearly budget's lines
// after the screen's search and the eventual KPI filters (each line counts as
// a confirmed row in soles), as cards; a tap opens the whole budget. Loads are
// numbered: the latest started wins, and a failed one keeps the lines shown.
class GastosPresupuestoAdminTab : public RecordListScreen
{
    Q_OBJECT
public:
    enum class BodyState { loading, error, filtrosEmpty, searchEmpty, sinLineas, list };

    struct Deps
    {
        GastosEventualesApi *api = nullptr;
        EconomicosController *economicos = nullptr;
        std::function<QString()> search;
        std::function<gastos_kpi::FiltrosEv()> filtros;
        std::function<void()> limpiarFiltros;
        // The card tap: the budget sheet.
        std::function<void()> abrir;
    };

    explicit GastosPresupuestoAdminTab(Deps deps, QWidget *parent = nullptr);

    const QList<GastoAdminPresupuestoLinea> &lineas() const { return m_lineas; }
    int anio() const { return m_anio; }
    void setAnio(int anio) { m_anio = anio; }
    bool cargando() const { return m_cargando; }
    std::optional<QString> error() const { return m_error; }

    // The lines matching the screen's search: an id search by line or concept
    // id, otherwise by description and concept texts.
    QList<GastoAdminPresupuestoLinea> trasBusqueda() const;
    // The strip's figures and the lines shown.
    const gastos_kpi::PanelEv &panel() const { return m_panel; }
    const QList<GastoAdminPresupuestoLinea> &visibles() const { return m_model->records(); }
    BodyState bodyState() const;
    QListView *cardsView() const { return m_cards; }
    QPushButton *limpiarFiltrosButton() const { return m_limpiarFiltros; }
    QPushButton *retryButton() const { return m_retry; }

    // Loads the year's budget.
    QCoro::Task<void> load();
    void rebuild() { updateListState(); }

signals:
    void changed();

protected:
    bool listLoading() const override { return m_cargando; }
    std::optional<QString> listError() const override;
    QString listSearch() const override;
    void setListSearch(const QString &) override {}
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override { return m_cargando && m_lineas.isEmpty(); }
    void syncRows() override;
    void afterFirstFrame() override {}

private:
    Deps m_deps;
    QList<GastoAdminPresupuestoLinea> m_lineas;
    int m_anio;
    bool m_cargando = false;
    std::optional<QString> m_error;
    int m_carga = 0;
    gastos_kpi::PanelEv m_panel;
    GastosPresupuestoAdminListModel *m_model = nullptr;
    QListView *m_cards = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_limpiarFiltros = nullptr;
    QWidget *m_filtrosPage = nullptr;
    QWidget *m_searchPage = nullptr;
    QWidget *m_sinLineasPage = nullptr;
};

// The budget sheet's height factor and least height: (0.82, 400) on a phone layout, else (0.78, 400).
std::pair<double, int> gastoAdminMasterSheetMetrics(const QWidget *context);
