#pragma once

#include "core/api/issue_once.h"
#include "core/io/local_document.h"
#include "features/general/record_list_model.h"
#include "features/modules/cobros/api/cobros_api.h"
#include "features/modules/cobros/models/detraccion_spot.h"
#include "features/modules/facturacion/detracciones/domain/detracciones_listado.h"
#include "features/modules/facturacion/ui/detracciones/detraccion_deposito_sheet.h"
#include "features/modules/facturacion/ui/detracciones/detraccion_modo_sheet.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/finanzas/ui/month_list_screen.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CobrosRepository;
class FacturacionListadoEstadoPanel;
class FinanzasPeriodoStore;
class FinanzasSelectionGlassFabRow;
class ModuleCreateFab;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTableView;
class QVBoxLayout;
class ShellVariantNotifier;

// The detractions shown, for the table and the cards alike, kept in place by resolution id.
class DetraccionesListModel : public RecordSnapshotListModel<DetraccionSpotItem>
{
public:
    enum Column {
        Seleccion,
        Expediente,
        Fecha,
        Ruc,
        Cliente,
        Comprobante,
        Total,
        Detraccion,
        Asume,
        Pago,
        Estado,
        Constancia,
        Detalle,
        TableColumns,
        Card = TableColumns,
    };
    // The chips of a card, in their order; the state chips follow Pago.
    enum CardChip { ChipAsume, ChipPago, ChipPrimerEstado };

    explicit DetraccionesListModel(QWidget *context, QObject *parent = nullptr);

    void setMarcas(QSet<qint64> seleccion, std::optional<qint64> abriendo);
    // Narrow cards: the state chips without their words, no "Detalle" chip.
    void setCompacta(bool compacta);
    bool seleccionada(const DetraccionSpotItem &d) const { return d.puedeTxtMasivo() && m_seleccion.contains(d.idResolucion); }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }
    // The state chips a card draws (and a table cell names), with "Datos BN" where it opens.
    static QList<DetraccionChip> chipsEstado(const DetraccionSpotItem &d);

protected:
    QVariant cellData(const DetraccionSpotItem &d, int column, int role) const override;

private:
    QVariant cardData(const DetraccionSpotItem &d, int role) const;

    QPointer<QWidget> m_context;
    QSet<qint64> m_seleccion;
    std::optional<qint64> m_abriendo;
    bool m_compacta = false;
};

// What the screen opens; the real dialogs and sheets unless a test sets its own.
struct DetraccionesAperturas
{
    std::function<void(QWidget *anchor, const MesesSeleccion &, std::function<void(const MesesSeleccion &)>)> periodo;
    // The reconciliation files (none or empty: cancelled).
    std::function<QCoro::Task<QList<PlatformFile>>(QWidget *)> archivos;
    // Saves a TXT; false when no place was chosen.
    std::function<QCoro::Task<bool>(QWidget *, QByteArray, QString titulo, QString nombre)> guardarTxt;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *, DetraccionSpotItem, DetraccionModoGuardar)> modo;
    // The client's deposit file; true when "Descargar TXT ayuda" was pressed.
    std::function<QCoro::Task<bool>(QWidget *, QString texto)> ficha;
    std::function<QCoro::Task<void>(QWidget *, QString baseNombre, std::function<QCoro::Task<QByteArray>()>, QString titulo)>
        constancia;
    std::function<QCoro::Task<void>(QWidget *, DetraccionDepositoLoader)> deposito;
};

// The module screen of SPOT detractions: every detraction of the chosen
// months, narrowed by a search and the KPI strip's view, payment and client
// filters, as a table from 800 px and cards below. Rows bearing the company's
// pending deposits are chosen for the bulk TXT; the floating action
// reconciles deposit reports or downloads that TXT. The newest load started
// decides the list; a failed one keeps the rows shown.
class DetraccionesScreen : public MonthListScreen
{
    Q_OBJECT
public:
    static inline const QString periodScope = QStringLiteral("fact_detracciones");
    static constexpr int tableFromWidth = 800;

    DetraccionesScreen(CobrosRepository &repo, FinanzasPeriodoStore *periodo, ShellVariantNotifier *shellVariant,
                       QWidget *parent = nullptr);
    ~DetraccionesScreen() override;

    void setAperturasForTests(DetraccionesAperturas aperturas) { m_aperturas = std::move(aperturas); }

    // ---- State
    bool loading() const { return m_loading; }
    const std::optional<QString> &loadError() const { return m_error; }
    bool busy() const { return m_busy; }
    std::optional<qint64> abriendo() const { return m_abriendo; }
    const QList<DetraccionSpotItem> &items() const { return m_listado.items(); }
    const DetraccionesFiltros &filtros() const { return m_filtros; }
    const DetraccionesVistaDatos &vistaDatos() const { return m_vista; }
    const QList<DetraccionSpotItem> &filtrados() const { return m_vista.filtrados; }
    const QList<qint64> &seleccionadasTxt() const { return m_vista.seleccionadasTxt; }
    const QSet<qint64> &seleccion() const { return m_listado.seleccion(); }
    // The text shown after a lost answer, and whether "Comprobar de nuevo" is offered.
    QString avisoIncierto() const;
    bool puedeComprobar() const;

    // ---- Views
    QLineEdit *buscador() const { return m_buscar; }
    FacturacionKpiToolbar *kpiToolbar() const { return m_kpiToolbar; }
    DetraccionesListModel *listModel() const { return m_model; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    bool showingCards() const { return showingSecondView(); }
    ModuleCreateFab *botonConciliar() const { return m_fabConciliar; }
    ModuleCreateFab *botonTxt() const { return m_fabTxt; }
    FinanzasSelectionGlassFabRow *bandaSeleccion() const { return m_banda; }
    QPushButton *botonComprobar() const { return m_comprobar; }
    FacturacionListadoEstadoPanel *estadoPanel() const;
    QString valorMetrica(const QString &titulo) const;

    // ---- What the user does
    QCoro::Task<void> load();
    void setVista(DetraccionVista vista);
    void setClienteFiltro(const std::optional<QString> &ruc);
    void setPagoFiltro(const std::optional<QString> &pago);
    void alternarSeleccion(const DetraccionSpotItem &d);
    void limpiarSeleccion();
    QCoro::Task<void> generarTxt();
    QCoro::Task<void> conciliar();
    QCoro::Task<void> mostrarFicha(DetraccionSpotItem d);
    QCoro::Task<void> abrirModo(DetraccionSpotItem d);
    QCoro::Task<void> abrirConstancia(DetraccionSpotItem d);
    QCoro::Task<void> onDetalle(DetraccionSpotItem d);
    // "Comprobar de nuevo" after a lost answer.
    QCoro::Task<void> comprobarDeNuevo();
    // A click on a table cell or at `pos` on a card (in the cards' viewport).
    void tocarCelda(int row, int column);
    void tocarTarjeta(int row, const QPointF &pos);

    // Brings the screen in line with its state.
    void reconstruir();

protected:
    bool listLoading() const override { return m_loading; }
    std::optional<QString> listError() const override;
    QString listSearch() const override;
    void setListSearch(const QString &) override {}
    void reloadList(bool force) override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override { return m_loading && m_listado.items().isEmpty(); }
    void syncRows() override;
    void afterFirstFrame() override;
    QWidget *periodoAnchor() const override;
    void periodoPorGuardar(const MesesSeleccion &meses) override;
    void periodoElegido(const MesesSeleccion &meses) override;
    void resetKpiFilters() override { m_filtros = {}; }
    void kpiFiltersCleared() override { reconstruir(); }
    void widthChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One write whose answer was lost: its text and the look-up once more.
    struct Incierto
    {
        QString mensaje;
        std::function<QCoro::Task<IssueResult<bool>>(const QObject *)> comprobar;
        // A mode change keeps closed that service's mode only.
        std::optional<qint64> idServicio;
    };

    void build(ShellVariantNotifier &shellVariant);
    void reconstruirBarra();
    void reconstruirKpi();
    void reconstruirFab();
    void seguirPeriodo();
    void setBusy(bool busy);
    void mostrarIncierto(std::optional<Incierto> incierto);
    QCoro::Task<DetraccionesLista> leerLista();
    // The list read again, for a look-up after a lost answer.
    std::function<QCoro::Task<DetraccionesLista>()> recarga();
    QCoro::Task<void> guardarModo(DetraccionSpotItem d, QString modo);
    QCoro::Task<void> descargarTxtAyuda(DetraccionSpotItem d);

    CobrosRepository &m_repo;
    std::unique_ptr<ShellVariantNotifier> m_variantPropio;
    DetraccionesAperturas m_aperturas;

    DetraccionesListado m_listado;
    DetraccionesFiltros m_filtros;
    DetraccionesVistaDatos m_vista;
    bool m_loading = true;
    std::optional<QString> m_error;
    quint64 m_cargaGeneracion = 0;
    bool m_busy = false;
    std::optional<qint64> m_abriendo;
    std::optional<Incierto> m_incierto;
    QString m_periodoVisto;
    bool m_periodoLeido = false;

    QVBoxLayout *m_barraLayout = nullptr;
    QWidget *m_barra = nullptr;
    QString m_firmaBarra;
    QLineEdit *m_buscar = nullptr;
    QVBoxLayout *m_kpiLayout = nullptr;
    FacturacionKpiToolbar *m_kpiToolbar = nullptr;
    QString m_firmaKpi;
    // The strip's sizes and theme: while they hold, its cards are updated in place.
    QString m_estructuraKpi;
    QList<QPointer<QWidget>> m_kpiMetricas;
    FacturacionKpiMedidas m_medidas;
    QWidget *m_avisoBox = nullptr;
    QLabel *m_avisoTexto = nullptr;
    QPushButton *m_comprobar = nullptr;
    DetraccionesListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    QWidget *m_errorHolder = nullptr;
    FacturacionListadoEstadoPanel *m_errorPanel = nullptr;
    std::optional<QString> m_errorMostrado;
    FacturacionListadoEstadoPanel *m_sinDatos = nullptr;
    ModuleCreateFab *m_fabConciliar = nullptr;
    ModuleCreateFab *m_fabTxt = nullptr;
    FinanzasSelectionGlassFabRow *m_banda = nullptr;
};
