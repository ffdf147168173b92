#pragma once

#include "features/general/ui/record_list_screen.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <functional>
#include <optional>

class EmitidosController;
class EmitidosListModel;
class EmitidosRepository;
class FacturacionListadoErrorPagina;
class FacturacionListadoEstadoPanel;
class FacturacionRepository;
class QLabel;
class QListView;
class QPushButton;
class QTableView;
class CircularProgressIndicator;

// The issued documents of the controller, as cards below 800 px and as a
// 16-column table from 800 px; one model serves both and follows the
// controller's rows in place by document id. Both layouts end with "N de M"
// from the pagination and, while pages remain, "Cargar más". The section
// never loads by itself: the screen that holds it starts the loads.
class EmitidosListSection : public RecordListScreen
{
    Q_OBJECT
public:
    static constexpr int tableFromWidth = 800;
    struct Deps
    {
        EmitidosController &emitidos;
        EmitidosRepository &repositorio;
        FacturacionRepository &facturacion;
        // Opens the detail of a tapped row.
        std::function<void(const SunatDocumento &)> abrirDetalle;
    };
    explicit EmitidosListSection(Deps deps, QWidget *parent = nullptr);

    EmitidosListModel *listModel() const { return m_model; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    QPushButton *cargarMasButton() const { return m_cargarMas; }
    QLabel *conteoLabel() const { return m_conteo; }
    // Says the reading stopped at its page ceiling before any row matched.
    QLabel *avisoLimite() const { return m_limite; }
    // The panel in place of the rows (error or empty), none while rows show.
    FacturacionListadoEstadoPanel *estadoPanel() const;
    bool showingCards() const { return showingSecondView(); }
    // The table's file action for a row ("pdf" or "xml").
    void abrirArchivo(const SunatDocumento &documento, const QString &formato);

protected:
    bool listLoading() const override;
    std::optional<QString> listError() const override;
    QString listSearch() const override;
    void setListSearch(const QString &) override {}
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override;
    void syncRows() override;
    void afterFirstFrame() override {}

private:
    void build();
    void rebuild();
    void syncFooter();
    void abrirFila(const QModelIndex &index);
    QCoro::Task<void> abrirArchivoTask(SunatDocumento documento, QString formato);

    Deps m_deps;
    EmitidosListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    FacturacionListadoErrorPagina *m_errorPagina = nullptr;
    FacturacionListadoEstadoPanel *m_sinDatos = nullptr;
    FacturacionListadoEstadoPanel *m_sinResultados = nullptr;
    QWidget *m_footer = nullptr;
    QLabel *m_limite = nullptr;
    QLabel *m_conteo = nullptr;
    QPushButton *m_cargarMas = nullptr;
    CircularProgressIndicator *m_cargandoMas = nullptr;
};
