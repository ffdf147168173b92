#pragma once

#include "features/general/record_list_model.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/facturacion/cotizaciones/domain/cotizaciones_listado.h"
#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/finanzas/ui/month_list_screen.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class FacturacionListadoEstadoPanel;
class FinanzasPeriodoStore;
class ModuleCreateFab;
class ModulesProviders;
class QLabel;
class QLineEdit;
class QListView;
class QTableView;
class QVBoxLayout;

// The quotes of the list, for the table and the cards alike, kept in place by quote.
class CotizacionesListModel : public RecordSnapshotListModel<CotizacionResumen>
{
public:
    enum Column {
        Abrir,
        Numero,
        Emision,
        Vencimiento,
        Ruc,
        Cliente,
        Estado,
        Total,
        Pdf,
        CambiarEstado,
        EnviarCompartir,
        TableColumns,
        Card = TableColumns,
    };

    explicit CotizacionesListModel(QWidget *context, QObject *parent = nullptr);

    // The PDF mark of the screen ("<id>-pdf"), or empty.
    void setPdfOcupado(const QString &marca);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QString cellText(int row, int column) const { return cellData(recordAt(row), column, Qt::DisplayRole).toString(); }

protected:
    QVariant cellData(const CotizacionResumen &c, int column, int role) const override;

private:
    QVariant cardData(const CotizacionResumen &c, int role) const;

    QPointer<QWidget> m_context;
    QString m_pdfOcupado;
};

// What the quotes screen opens; the real sheets unless a test sets its own.
struct CotizacionesAperturas
{
    // The editor; `done` gets true after a save.
    std::function<void(QWidget *, qint64 branchId, qint64 companyId, std::optional<qint64> cotizacionId,
                       const QString &serie, std::function<void(std::optional<bool>)> done)>
        editor;
    // The read-only detail, completing when it closes.
    std::function<QCoro::Task<void>(QWidget *, qint64 cotizacionId, CotizacionResumen fila)> detalle;
    std::function<void(QWidget *anchor, const MesesSeleccion &, std::function<void(const MesesSeleccion &)>)> periodo;
    // A yes-or-no question; true only from its confirm button.
    std::function<QCoro::Task<bool>(QWidget *, GlassPanelPregunta)> preguntar;
};

// The module screen of quotations: the company's quotes as the service
// lists them, narrowed by months, a search and the KPI strip's state and
// client filters, as a table from 900 px and cards below. Rows open the
// editor or the read-only detail, show and save the PDF, send the quote and
// change its state. The latest load started decides the list; a failed one
// empties it for the error panel.
class CotizacionesScreen : public MonthListScreen
{
    Q_OBJECT
public:
    static inline const QString moduleId = QStringLiteral("fact_cotizaciones");
    static constexpr int tableFromWidth = 900;

    CotizacionesScreen(ModulesProviders &providers, ShellVariantNotifier *shellVariant, QWidget *parent = nullptr);
    ~CotizacionesScreen() override;

    void setAperturasForTests(CotizacionesAperturas aperturas) { m_aperturas = std::move(aperturas); }

    // ---- State
    bool loading() const { return m_loading; }
    const std::optional<QString> &loadError() const { return m_error; }
    const QList<CotizacionResumen> &cotizaciones() const { return m_listado.cotizaciones(); }
    const CotizacionesEmision &emision() const { return m_emision; }
    const CotizacionesKpiFiltros &filtrosKpi() const { return m_filtros; }
    const QList<CotizacionResumen> &filtradas() const { return m_filtradas; }
    const QString &marcaPdf() const { return m_marcaPdf; }
    const QString &marcaEnvio() const { return m_marcaEnvio; }
    std::optional<qint64> marcaEstado() const { return m_marcaEstado; }

    // ---- Views
    QLineEdit *buscador() const { return m_buscar; }
    FacturacionKpiToolbar *kpiToolbar() const { return m_kpiToolbar; }
    CotizacionesListModel *listModel() const { return m_model; }
    QTableView *table() const { return m_table; }
    QListView *cardsView() const { return m_cards; }
    bool showingCards() const { return showingSecondView(); }
    ModuleCreateFab *botonNueva() const { return m_fab; }
    QLabel *avisoTotal() const { return m_avisoTotal; }
    // The panel in place of the rows (error or one of the empty kinds), none while rows show.
    FacturacionListadoEstadoPanel *estadoPanel() const;
    // A table cell's widget (Pdf, CambiarEstado, EnviarCompartir) of a row, none elsewhere.
    QWidget *celda(int row, int column) const;
    // The value shown by a metric card ("Activas", "Monto activas", "Facturadas").
    QString valorMetrica(const QString &titulo) const;

    // ---- What the user does
    QCoro::Task<void> loadCotizaciones();
    void abrirEditor(std::optional<qint64> cotizacionId);
    void abrirCotizacion(const CotizacionResumen &c);
    void abrirPdfCotizacion(const CotizacionResumen &c);
    void compartirCotizacionPdf(const CotizacionResumen &c);
    void enviarCotizacion(const CotizacionResumen &c);
    void cambiarEstadoCotizacion(const CotizacionResumen &c, const QString &estado);
    void onEstadoKpiChanged(const std::optional<QString> &estado);
    void onClienteKpiChanged(const std::optional<QString> &cliente);
    // What a tap on a card at `pos` (in the cards' viewport) runs.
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
    bool loadingStateShown() const override { return m_loading && m_listado.cotizaciones().isEmpty(); }
    void syncRows() override;
    void afterFirstFrame() override;
    QWidget *periodoAnchor() const override;
    void resetKpiFilters() override { m_filtros = {}; }
    void kpiFiltersCleared() override { reconstruir(); }
    void widthChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(ShellVariantNotifier &shellVariant);
    void reconstruirBarra();
    void reconstruirKpi();
    void syncCeldas();
    void abrirFila(const QModelIndex &index);
    QCoro::Task<void> leerCredenciales();
    QCoro::Task<void> abrirCotizacionTask(CotizacionResumen c);
    QCoro::Task<void> archivoTask(CotizacionResumen c, bool compartir);
    QCoro::Task<void> enviarTask(CotizacionResumen c);
    QCoro::Task<void> cambiarEstadoTask(CotizacionResumen c, QString estado);
    // The call, its reply read and, after a success, the list reloaded.
    QCoro::Task<void> pedirAccion(std::function<QCoro::Task<QJsonObject>()> llamada, QString exito, QString fallo);

    ModulesProviders &m_providers;
    std::unique_ptr<ShellVariantNotifier> m_variantPropio;
    FacturacionSheetScopeBag m_bag;
    CotizacionesAperturas m_aperturas;

    CotizacionesListado m_listado;
    std::optional<qint64> m_total;
    QList<CotizacionResumen> m_filtradas;
    bool m_loading = true;
    std::optional<QString> m_error;
    quint64 m_cargaGeneracion = 0;
    quint64 m_credencialesGeneracion = 0;
    CotizacionesEmision m_emision;
    CotizacionesKpiFiltros m_filtros;
    QString m_marcaPdf;
    QString m_marcaEnvio;
    std::optional<qint64> m_marcaEstado;
    QString m_periodoAplicado;
    bool m_periodoVisto = false;

    QVBoxLayout *m_barraLayout = nullptr;
    QWidget *m_barra = nullptr;
    QString m_firmaBarra;
    QLineEdit *m_buscar = nullptr;
    QVBoxLayout *m_kpiLayout = nullptr;
    FacturacionKpiToolbar *m_kpiToolbar = nullptr;
    QString m_firmaKpi;
    QString m_entradaKpi;
    quint64 m_clientesVersion = 0;
    FacturacionKpiMedidas m_medidas;
    CotizacionesListModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    QListView *m_cards = nullptr;
    QWidget *m_errorHolder = nullptr;
    FacturacionListadoEstadoPanel *m_errorPanel = nullptr;
    std::optional<QString> m_errorMostrado;
    FacturacionListadoEstadoPanel *m_sinDatos = nullptr;
    FacturacionListadoEstadoPanel *m_sinFiltros = nullptr;
    FacturacionListadoEstadoPanel *m_sinActivas = nullptr;
    FacturacionListadoEstadoPanel *m_sinResultados = nullptr;
    QLabel *m_avisoTotal = nullptr;
    ModuleCreateFab *m_fab = nullptr;
};
