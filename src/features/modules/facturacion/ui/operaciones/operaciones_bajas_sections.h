#pragma once

#include "features/general/ui/record_list_screen.h"
#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"

#include <functional>
#include <optional>

class ModuloAlDiaBanner;
class OperacionesBajasComprobantesModel;
class OperacionesBajasListModel;
class QAbstractItemModel;
class QLabel;
class QListView;
class QTableView;

// What the two lists of the voids tab share: a table from 800 px of list
// width and cards below it over one model, the empty banner, and the
// refresh key. The tab hands them their rows and flags; they never load by
// themselves.
class OperacionesBajasSeccion : public RecordListScreen
{
    Q_OBJECT
public:
    static constexpr int tableFromWidth = 800;

    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    bool showingCards() const { return showingSecondView(); }
    // The banner of the empty state now shown, or none.
    ModuloAlDiaBanner *emptyBanner() const { return m_emptyBanner; }
    // Under the rows: the list stopped before its end. Empty hides it.
    void setAvisoCorte(const QString &texto);
    QLabel *avisoCorte() const { return m_avisoCorte; }

protected:
    explicit OperacionesBajasSeccion(QWidget *parent);

    struct Tabla
    {
        QAbstractItemModel *model = nullptr;
        int cardColumn = 0;
        QList<int> cajas;
        // 0: the columns' widths with their gaps and margins.
        int minWidth = 0;
        int estadoColumn = 0;
        int estadoRole = 0;
        int rowHeight = 56;
        bool uniformCards = true;
        // The key columns kept whole and the wide text ones that give way first.
        QList<int> enteras;
        QList<int> cedentes;
    };
    // `errorPage` is the page in place of the rows when a load fails with none.
    void construir(const Tabla &tabla, QWidget *errorPage);
    // The empty banner, made again only when its look or texts change.
    void mostrarVacio(bool positivo, const std::optional<QString> &titulo, const QString &mensaje,
                      const std::optional<QString> &detalle = std::nullopt);
    QWidget *emptyPage() const { return m_emptyPage; }

    // A row of the table or a card was tapped.
    virtual void filaTocada(int row) = 0;

    QString listSearch() const override { return {}; }
    void setListSearch(const QString &) override {}
    void afterFirstFrame() override {}

private:
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    QWidget *m_emptyPage = nullptr;
    ModuloAlDiaBanner *m_emptyBanner = nullptr;
    QLabel *m_avisoCorte = nullptr;
};

// The communications view of the voids tab: RA communications and voiding
// RC summaries, newest first.
class OperacionesBajasListSection : public OperacionesBajasSeccion
{
    Q_OBJECT
public:
    struct Datos
    {
        QList<OperacionAnulacionItem> items;
        // A KPI filter or a search narrows the items.
        bool filtrosActivos = false;
        // The first load of the period runs.
        bool cargando = false;
    };
    struct Acciones
    {
        std::function<void(bool force, bool silent)> refrescar;
        std::function<void(const OperacionAnulacionItem &)> abrir;
    };
    explicit OperacionesBajasListSection(Acciones acciones, QWidget *parent = nullptr);

    void setDatos(Datos datos);
    OperacionesBajasListModel *listModel() const { return m_model; }

protected:
    bool listLoading() const override { return m_datos.cargando; }
    bool loadingStateShown() const override { return m_datos.cargando && m_datos.items.isEmpty(); }
    std::optional<QString> listError() const override { return std::nullopt; }
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    void syncRows() override;
    void filaTocada(int row) override;

private:
    Acciones m_acciones;
    Datos m_datos;
    OperacionesBajasListModel *m_model = nullptr;
};

// The vouchers view of the voids tab: every voucher of the period with its
// state, channel and verdict. Only a row that can be continued (eligible, or
// with its pending RA found) answers a tap. A failed load keeps the rows
// shown under the error banner; "Reintentar" reloads the vouchers alone.
class OperacionesBajasComprobantesSection : public OperacionesBajasSeccion
{
    Q_OBJECT
public:
    struct Datos
    {
        QList<OperacionesBajaComprobante> filas;
        bool filtrosActivos = false;
        bool cargando = false;
        std::optional<QString> error;
    };
    struct Acciones
    {
        std::function<void(const OperacionesBajaComprobante &)> abrir;
        std::function<void(bool force, bool silent)> refrescar;
        std::function<bool(const OperacionesBajaComprobante &)> puedeContinuar;
        std::function<void()> reintentar;
    };
    explicit OperacionesBajasComprobantesSection(Acciones acciones, QWidget *parent = nullptr);

    void setDatos(Datos datos);
    OperacionesBajasComprobantesModel *listModel() const { return m_model; }
    // The page in place of the rows when the load failed with none.
    QWidget *errorPage() const { return m_errorPage; }

protected:
    bool listLoading() const override { return m_datos.cargando; }
    bool loadingStateShown() const override;
    std::optional<QString> listError() const override { return m_datos.error; }
    void reloadList(bool force) override;
    void retryList() override;
    EmptyState emptyState(bool searching) const override;
    void syncRows() override;
    void filaTocada(int row) override;

private:
    Acciones m_acciones;
    Datos m_datos;
    OperacionesBajasComprobantesModel *m_model = nullptr;
    QWidget *m_errorPage = nullptr;
};
