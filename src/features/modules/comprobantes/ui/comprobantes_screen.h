#pragma once

#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/ui/comprobante_sheet_opener.h"
#include "features/modules/comprobantes/ui/comprobantes_filas_model.h"
#include "features/modules/finanzas/ui/month_list_screen.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

class ComprobantesApi;
class ComprobantesAvisoBanner;
class ComprobantesBarraSeleccion;
class ComprobantesCierreExcepcionControl;
struct CierreExcepcionFin;
class ComprobantesGastosFuente;
class ComprobantesPagoMesRow;
class ComprobantesMiniaturas;
class ComprobantesVistaFiscalView;
class ComprobantesVistaModoBar;
class ExpandableSearchToolbar;
class FacetKpiStrip;
class FinanzasTesoreriaSync;
class ModuleScreenTitle;
class PermissionsNotifier;
class QComboBox;
class QLabel;
class QListView;
class QTableView;
class QVBoxLayout;
class ShellVariantNotifier;

// "Comprobantes" ("fina_comprobantes"): the expenses treasury paid beside
// the purchase vouchers that justify them, for the module's months. One
// filter bar (search, payment filter, months; the KPI row; the Rendido view
// choice), a table from 800 px and cards below, row ticks and the selection
// bar. It loads on its first frame and when the months change (expenses
// only); it does not refresh by itself.
class ComprobantesScreen : public MonthListScreen
{
    Q_OBJECT
public:
    static inline const QString moduleId = QStringLiteral("fina_comprobantes");
    static constexpr int anchoTabla = 800;
    static inline const QString kPrefijoErrorGastos = QStringLiteral("Gastos por rendir: ");
    // The KPI cards' width for a window width.
    static int kpiComprobantesCardWidth(int anchoVentana);

    struct Deps
    {
        ComprobantesApi &api;
        ComprobantesGastosFuente &fuente;
        FinanzasPeriodoStore *periodo = nullptr;
        ShellVariantNotifier *shellVariant = nullptr;
        // None: the model's executing units are left as they are.
        const PermissionsNotifier *permisos = nullptr;
        FinanzasTesoreriaSync *tesoreria = nullptr;
        ComprobanteSheetOpener abrirComprobante;
        // The treasury voucher PDF of a payment (file reference, name); none
        // leaves the payment's voucher out of the documents.
        std::function<QCoro::Task<std::optional<QByteArray>>(QString, std::optional<QString>)> descargarVoucherPago;
    };
    explicit ComprobantesScreen(Deps deps, QWidget *parent = nullptr);

    ComprobantesListadoModel &model() const { return *m_model; }

    void rebuild();
    // The row's tick; refused with a warning where the row admits none.
    void toggleSeleccion(const ComprobantesListadoItem &item, bool marcar);
    void limpiarSeleccion();
    // A segment of the Rendido view choice.
    void elegirVistaModo(int modo);
    void elegirFiltroPago(const QString &valor);
    // The toolbar's view-mode button: one column, by payment, by dossier.
    void ciclarVistaModo();
    // Clears only the payment filter.
    void quitarFiltroPago();
    // The voucher sheet for a row, or for the selection when none.
    QCoro::Task<void> abrirComprobante(std::optional<ComprobantesListadoItem> fila);
    // After a saved voucher: the selection emptied, vouchers then expenses reloaded.
    QCoro::Task<void> refrescarTrasCambioRendicion();
    // A tap on a confirmed voucher of the Rendido state: its sheet read-only,
    // then the voucher read again in the background. Ignored while one opens.
    QCoro::Task<void> abrirComprobanteConfirmadoSoloLecturaDesdeItem(ComprobantesListadoItem item);
    QCoro::Task<void> abrirComprobanteConfirmadoSoloLectura(QJsonObject fila);
    bool abriendoConsulta() const { return m_abriendoConsulta; }
    // Whether a tap on the row consults its voucher read-only.
    bool esConsultaSoloLectura(const ComprobantesListadoItem &item) const;

    ModuleScreenTitle *titulo() const { return m_title; }
    ComprobantesAvisoBanner *avisoComprobantes() const { return m_avisoComprobantes; }
    ComprobantesAvisoBanner *avisoGastos() const { return m_avisoGastos; }
    QWidget *barraFiltros() const { return m_barraFiltros; }
    ExpandableSearchToolbar *searchToolbar() const { return m_toolbar; }
    QComboBox *pagoCombo() const { return m_pago; }
    ComprobantesPagoMesRow *filaPagoMes() const { return m_pagoMes; }
    // "Mostrando primeros N …" when a list came back cut.
    QLabel *notaCorte() const { return m_notaCorte; }
    // Whether the listing as shown offers grouping by payment.
    bool puedeAgruparPorPago() const { return m_puedeAgruparPorPago; }
    FacetKpiStrip *kpiStrip() const { return m_kpi; }
    ComprobantesVistaModoBar *vistaModoBar() const { return m_vistaModo; }
    ComprobantesFilasModel *filas() const { return m_filas; }
    QTableView *tabla() const { return m_tabla; }
    QListView *tarjetas() const { return m_tarjetas; }
    // The narrow list: the filter bar as its first entry, then the cards.
    QListView *listaCompacta() const { return m_tarjetas; }
    // Expands or folds one group of the cards and the table.
    void alternarGrupo(const QString &expansionKey);
    // A row's documents, a group's, or a payment's voucher in the documents hub.
    QCoro::Task<void> abrirDocumentosFila(ComprobantesListadoItem item);
    QCoro::Task<void> abrirDocumentosGrupo(QList<ComprobantesListadoItem> filas);
    QCoro::Task<void> abrirVoucherPago(comprobantes_agrupacion::VoucherPago voucher);
    QWidget *vistaFiscalPendiente() const { return m_vistaFiscal; }
    // The per-voucher and per-payment views of Rendido (modes 2 and 3).
    ComprobantesVistaFiscalView *vistaFiscal() const;
    ComprobantesMiniaturas *miniaturas() const { return m_miniaturas; }
    ComprobantesBarraSeleccion *barraSeleccion() const { return m_barra; }
    bool barraSeleccionVisible() const;

    // --- The selection band's action ---------------------------------------
    // The band's button over the expenses `gastos` of its build: Rendido
    // confirms drafts, Parcial shows the vouchers registered for them, the
    // other tabs open a new voucher (or, with nothing left to justify, the
    // panel of the drafts linked to them).
    QCoro::Task<void> abrirMenuBorradorOAltaNuevo(QList<GastoPendiente> gastos);
    // The new-voucher sheet for `gastos`; a warning when there are none.
    QCoro::Task<void> abrirNuevo(QList<GastoPendiente> gastos);
    // A voucher chosen in the panel: a draft is edited, a confirmed one
    // consulted, any other shows its documents.
    QCoro::Task<void> abrirComprobanteDesdeMenuFab(QJsonObject comprobante);
    // "Confirmar" in Rendido: one draft opens at once, else the panel.
    QCoro::Task<void> abrirComprobanteDirectoDesdeRendido(bool puedeExcepcion);
    QCoro::Task<void> abrirEdicionComprobanteBorradorCabecera(QJsonObject comprobante,
                                                              comprobantes_banda::ContextoRegistro contexto);
    // Closes the justification of the eligible selected expenses by
    // exception, after asking its reason; true when the service closed any.
    QCoro::Task<bool> cerrarSinComprobante();
    // After a closing whose end is not known: looks once more.
    QCoro::Task<void> comprobarCierreDeNuevo();
    ComprobantesCierreExcepcionControl *cierreExcepcion() const { return m_cierre; }
    bool cerrandoExcepcion() const { return m_cerrandoExcepcion; }

protected:
    bool listLoading() const override;
    std::optional<QString> listError() const override;
    QString listSearch() const override { return m_model->busqueda; }
    void setListSearch(const QString &text) override;
    void reloadList(bool force) override;
    void refreshByUser() override;
    EmptyState emptyState(bool searching) const override;
    bool loadingStateShown() const override;
    int listRowCount() const override;
    void afterFirstFrame() override;
    void resetKpiFilters() override;
    void kpiFiltersCleared() override { rebuild(); }
    bool eventFilter(QObject *watched, QEvent *event) override;
    void widthChanged() override;

private:
    void periodoCambiado();
    void ajustarFiltros();
    void colocarBarraFiltros();
    void leerPeriodo();
    void mostrarKpi();
    void mostrarPago();
    void mostrarToolbar(const QList<ComprobantesListadoItem> &filas);
    void mostrarBarra();
    void colocarBarra();
    bool vistaFiscalActiva() const;
    void pulsarCelda(const QModelIndex &index);
    void pulsarTarjeta(const QModelIndex &index, const QPoint &pos);
    // The row's tap: read-only consultation, else its tick flipped.
    void tocarFila(const ComprobantesListadoItem &item);
    void mostrarFilas(const QList<ComprobantesListadoItem> &filas);
    void colocarBarraEnTarjetas();
    int columnasTarjetas() const;
    void run(QCoro::Task<void> task);
    // The vouchers panel beside the band's button, answered once it closed.
    QCoro::Task<void> mostrarMenuBorradorComprobantes(QList<QJsonObject> filas, bool mostrarNuevo, bool mostrarExcepcion,
                                                      std::function<QCoro::Task<void>(QJsonObject)> onElegir,
                                                      std::function<QCoro::Task<void>()> onNuevo,
                                                      std::optional<QString> subtitulo, QString titulo);
    // The voucher sheet as asked; after a save, the full refresh.
    QCoro::Task<void> mostrarHoja(ComprobanteSheetPeticion peticion);
    void mostrarFin(const CierreExcepcionFin &fin);
    QCoro::Task<void> recargarEnOrden();

    ComprobantesListadoModel *m_model;
    QPointer<FinanzasPeriodoStore> m_store;
    const PermissionsNotifier *m_permisos;
    QPointer<FinanzasTesoreriaSync> m_tesoreria;
    ComprobanteSheetOpener m_opener;
    std::function<QCoro::Task<std::optional<QByteArray>>(QString, std::optional<QString>)> m_descargarVoucher;
    bool m_normalizacionPendiente = false;
    bool m_abriendoConsulta = false;
    bool m_hayFilas = false;

    ModuleScreenTitle *m_title = nullptr;
    ComprobantesAvisoBanner *m_avisoComprobantes = nullptr;
    ComprobantesAvisoBanner *m_avisoGastos = nullptr;
    QWidget *m_barraFiltros = nullptr;
    ExpandableSearchToolbar *m_toolbar = nullptr;
    QWidget *m_acciones = nullptr;
    QComboBox *m_pago = nullptr;
    PeriodoFiltroButton *m_periodo = nullptr;
    ComprobantesPagoMesRow *m_pagoMes = nullptr;
    QLabel *m_notaCorte = nullptr;
    bool m_puedeAgruparPorPago = false;
    FacetKpiStrip *m_kpi = nullptr;
    ComprobantesVistaModoBar *m_vistaModo = nullptr;
    ComprobantesFilasModel *m_filas = nullptr;
    QTableView *m_tabla = nullptr;
    QListView *m_tarjetas = nullptr;
    QPointer<QWidget> m_slotBarra;
    QList<ComprobantesListadoItem> m_filasMostradas;
    QVBoxLayout *m_columna = nullptr;
    QWidget *m_vacio = nullptr;
    QWidget *m_vistaFiscal = nullptr;
    ComprobantesMiniaturas *m_miniaturas = nullptr;
    ComprobantesBarraSeleccion *m_barra = nullptr;
    ComprobantesCierreExcepcionControl *m_cierre = nullptr;
    bool m_cerrandoExcepcion = false;
    bool m_abriendoBorrador = false;
};
