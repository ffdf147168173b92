#pragma once

#include "features/general/record_list_model.h"
#include "features/general/ui/record_list_screen.h"
#include "features/modules/facturacion/guias/domain/grt_pendientes_vista.h"

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct FacturacionSheetScopeBag;
class FacturacionListadoEstadoPanel;
class ModuloAlDiaBanner;
class OneShotTimer;
class QListView;
class QTableView;
class ServiciosRepository;

// The trips waiting for a carrier's guide, for the table and the cards alike,
// kept in place by trip.
class GuiaTransportistaListModel : public RecordSnapshotListModel<GrtPendienteItem>
{
public:
    enum Column { Expediente, GuiaRemitente, Remitente, Ruta, Placa, Flujo, TableColumns, Card = TableColumns };

    explicit GuiaTransportistaListModel(QWidget *context, QObject *parent = nullptr);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return data(index(row, column)).toString(); }

protected:
    QVariant cellData(const GrtPendienteItem &item, int column, int role) const override;

private:
    QVariant cardData(const GrtPendienteItem &item, int role) const;

    QPointer<QWidget> m_context;
};

// The guides hub's "Por emitir" view: the trips still waiting for a carrier's
// guide, as a table from 800 px of list width and as cards below. The hub
// hands in its search (sent to the service, 300 ms after the last change),
// months and client (filtered here, on the loaded list); a tap opens the
// carrier-guide form for the trip, read again first. Loads are numbered: only
// the latest started changes the list.
class GuiaTransportistaScreen : public RecordListScreen
{
    Q_OBJECT
public:
    static constexpr int tableFromWidth = 800;
    static constexpr std::chrono::milliseconds busquedaPausa{300};

    struct Entradas
    {
        QString busqueda;
        std::optional<QSet<QString>> mesesFiltro;
        std::optional<QString> clienteDocumentoFiltro;
    };
    // Opens the carrier-guide form on a trip's data; true when a guide was
    // issued or the shipper's guide confirmed in its place.
    using AbrirEmision = std::function<QCoro::Task<bool>(QJsonObject datos)>;
    struct Deps
    {
        ServiciosRepository &servicios;
        AbrirEmision abrirEmision;
        // Told after every good load and after an issue.
        std::function<void()> onBandejaServiciosChanged;
    };

    GuiaTransportistaScreen(Deps deps, Entradas entradas = {}, QWidget *parent = nullptr);
    ~GuiaTransportistaScreen() override;

    // The hub's new inputs: a new search reloads after the pause, new months
    // or client only filter again.
    void setEntradas(Entradas entradas);
    const Entradas &entradas() const { return m_entradas; }

    // A load now (the retry, the refresh key, after an issue).
    QCoro::Task<void> cargar();
    QCoro::Task<void> abrir(GrtPendienteItem item);

    const QList<GrtPendienteItem> &items() const { return m_items; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }

    GuiaTransportistaListModel *listModel() const { return m_model; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    bool showingCards() const { return showingSecondView(); }
    FacturacionListadoEstadoPanel *errorPanel() const { return m_errorPanel; }
    ModuloAlDiaBanner *vacioBanner() const { return m_vacioBanner; }

protected:
    bool listLoading() const override { return m_loading; }
    std::optional<QString> listError() const override { return m_error; }
    QString listSearch() const override { return m_entradas.busqueda; }
    void setListSearch(const QString &) override {}
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    // The spinner only while nothing is shown yet.
    bool loadingStateShown() const override { return m_loading && m_items.isEmpty(); }
    void syncRows() override;
    void afterFirstFrame() override;

private:
    void build();
    void abrirFila(const QModelIndex &index);
    grt_pendientes::Filtro filtro() const;

    Deps m_deps;
    Entradas m_entradas;
    QList<GrtPendienteItem> m_items;
    bool m_loading = false;
    std::optional<QString> m_error;
    int m_generacion = 0;
    bool m_abriendo = false;
    std::unique_ptr<OneShotTimer> m_debounce;

    GuiaTransportistaListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    QWidget *m_errorHolder = nullptr;
    FacturacionListadoEstadoPanel *m_errorPanel = nullptr;
    std::optional<QString> m_errorMostrado;
    QWidget *m_vacioPage = nullptr;
    ModuloAlDiaBanner *m_vacioBanner = nullptr;
    std::optional<grt_pendientes::Vacio> m_vacioMostrado;
};

// The app's opener: the carrier-guide form in the guide issue shell, with
// the sheets' scope taken from the login.
GuiaTransportistaScreen::AbrirEmision guiaTransportistaAbrirEmision(QWidget *context, const FacturacionSheetScopeBag &bag);
