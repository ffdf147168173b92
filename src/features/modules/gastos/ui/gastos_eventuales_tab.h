#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/general/ui/record_list_screen.h"
#include "features/modules/gastos/domain/gastos_eventuales_vista.h"

#include <functional>
#include <optional>

class EconomicosController;
class GastosEventualesController;
class GastosEventualesListModel;
class PermissionsNotifier;
class QListView;
class QTableView;

// The Eventual page of the expenses screen: the loaded rows narrowed by the
// screen's search, the scope rule and the user's units, as cards below
// 900 px and as a table from 900 px. Until the catalogue has loaded once no
// row can be told operating or administrative, so the page shows the
// loading (or the catalogue's error) until then. The screen says what the
// search is, how a reload runs and what a tap opens.
class GastosEventualesTab : public RecordListScreen
{
    Q_OBJECT
public:
    static constexpr int tableFromWidth = 900;
    enum class BodyState { loading, error, searchEmpty, otroAmbito, sinMes, sinGastos, table, cards };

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
    };

    explicit GastosEventualesTab(Deps deps, QWidget *parent = nullptr);

    BodyState bodyState() const;
    // The rows after the search and the scope rules, as the views show them.
    const QList<GastoEventual> &visibles() const { return m_visibles; }
    GastosEventualesListModel *listModel() const { return m_model; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }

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
    QList<GastoEventual> m_visibles;
    GastosEventualesListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    QWidget *m_searchPage = nullptr;
    QWidget *m_otroAmbitoPage = nullptr;
    QWidget *m_sinMesPage = nullptr;
    QWidget *m_sinGastosPage = nullptr;
};
