/*
 * Declares the widget side of a reconciliation view: a small count card and the page that arranges
 * such cards with filters, tables and action buttons. The page owns one state object and keeps
 * plain pointers to its widgets, so a user action goes to the state and the reflejar methods bring
 * the widgets back in line with it. Operations that need a yes or no pass through a replaceable
 * asynchronous confirmer before they run. Two flag arrays and a visibility flag hold what is
 * purely presentation. The public getters hand out the live widgets, not copies.
 */
#pragma once

#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/sire/controllers/sire_conciliacion_state.h"

#include <QColor>
#include <QFrame>
#include <QPointer>

#include <memory>

// Pointers and references are the sole uses of these types below, so incomplete declarations are
// enough. Code that calls a method on a widget returned by a getter has to include that widget's
// own header.
class BusyIconButton;
class ContabilidadRepository;
class ExpandableSearchToolbar;
class KorvanFlowLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class ShellVariantNotifier;
class SireConciliacionTabla;

// A summary card: icon, label and count in its tone, the whole card carrying the tip.
class SireTarjetaResumen : public QFrame
{
    Q_OBJECT
public:
    // Takes both the long and the short label up front, so a later width change needs no text from
    // the caller. Tone and icon have no setter, while the texts can be replaced through setTextos.
    SireTarjetaResumen(QRgb tono, const QString &icono, const QString &etiqueta, const QString &etiquetaCorta,
                       const QString &tooltip, QWidget *parent = nullptr);
    void setConteo(int n);
    void setEstrecha(bool estrecha);
    void setTextos(const QString &etiqueta, const QString &etiquetaCorta, const QString &tooltip);
    QLabel *etiqueta() const { return m_etiqueta; }
    QLabel *conteo() const { return m_conteo; }

private:
    void pintar();

    QColor m_tono;
    QString m_icono;
    // Both label lengths are kept beside the narrow flag, so switching back from narrow to wide
    // loses nothing.
    QString m_larga;
    QString m_corta;
    bool m_estrecha = false;
    // These three pointers have no initialiser, unlike those of the screen, and are indeterminate
    // until the constructor assigns them.
    QLabel *m_icon;
    QLabel *m_etiqueta;
    QLabel *m_conteo;
};

// The reconciliation screen of module "stag_conciliacion": three tabs
// ("Compras", "Ventas", "Bancarización") over one period, the period
// button with its anchored picker, the compare button, the results of the
// current book with its filters and table, the decision panel with the SIRE
// actions, and the bancarización review. It draws SireConciliacionState,
// asks its confirmations and shows its notices; every rule is the state's.
class SireConciliacionScreen : public MonthListPage
{
    Q_OBJECT
public:
    static inline const QString kModulo = QStringLiteral("stag_conciliacion");

    // The repository comes by reference and so must exist, whereas the period store and the
    // notifier are pointers. Leaving out deps passes a value-initialised set, not the one from
    // dependenciasReales.
    SireConciliacionScreen(ContabilidadRepository &repo, FinanzasPeriodoStore *periodos,
                           ShellVariantNotifier *shellVariant, SireConciliacionDependencias deps = {},
                           QWidget *parent = nullptr);
    ~SireConciliacionScreen() override;

    // The method is const but returns a mutable reference, because constness does not pass through
    // unique_ptr: a caller holding a const screen can still change the state.
    SireConciliacionState &state() const { return *m_state; }
    // Static, so the set can be built before the screen exists and handed to its constructor as
    // deps.
    static SireConciliacionDependencias dependenciasReales(QWidget *owner);

    // The tab change of a tap: loads the tab on its first show.
    void seleccionarTab(int tab);
    // What a confirmation is shown for: title and text; the test answers it.
    using Confirmador = std::function<QCoro::Task<bool>(QString titulo, QString texto)>;
    // Replaces the whole confirmer. It returns an awaitable bool, so an answer may arrive after
    // control has gone back to the event loop; its strings are passed by value so that a coroutine
    // keeps its own copies.
    void setConfirmador(Confirmador c) { m_confirmador = std::move(c); }
    static QString textoConfirmacion(const QString &mensaje);

    // Parts the tests and snapshots reach.
    QList<QPushButton *> tabs() const { return m_tabs; }
    BusyIconButton *botonComparar() const { return m_comparar; }
    QWidget *contenidoLibro() const { return m_libro; }
    QWidget *contenidoBancarizacion() const { return m_banc; }
    QLabel *textoVacio() const { return m_vacioTexto; }
    QList<SireTarjetaResumen *> tarjetas() const { return m_tarjetas; }
    QList<SireTarjetaResumen *> tarjetasBancarizacion() const { return m_tarjetasBanc; }
    ExpandableSearchToolbar *toolbar() const { return m_toolbar; }
    QPushButton *filtroEstado() const { return m_filtroEstado; }
    QPushButton *filtroDia() const { return m_filtroDia; }
    QPushButton *filtroFilas() const { return m_filtroFilas; }
    QLabel *conteoFilas() const { return m_conteo; }
    QLabel *avisoCortados() const { return m_avisoCortados; }
    QLabel *sinItems() const { return m_sinItems; }
    // Compras and Ventas have separate tables, so the answer depends on the moment of the call; a
    // pointer kept across a tab change may refer to the other book's table.
    SireConciliacionTabla *tablaActual() const;
    SireConciliacionTabla *tablaBancarizacion() const { return m_tablaBanc; }
    QFrame *franjaTotales() const { return m_franja; }
    QFrame *panelDecision() const { return m_panel; }
    QLabel *tituloDecision() const { return m_tituloDecision; }
    QCheckBox *switchModo() const { return m_modo; }
    QList<BusyIconButton *> acciones() const { return m_acciones; }
    QFrame *bloqueIncierta() const { return m_incierta; }
    BusyIconButton *botonComprobar() const { return m_comprobar; }
    QFrame *filaCierre() const { return m_filaCierre; }
    QCheckBox *switchCierre() const { return m_cierre; }
    BusyIconButton *botonCerrar() const { return m_cerrar; }
    QFrame *bloqueUltimaOp() const { return m_ultimaOp; }
    QFrame *tarjetaRiesgo() const { return m_riesgo; }
    QLabel *montoRiesgo() const { return m_riesgoMonto; }
    QToolButton *botonRiesgo() const { return m_verRiesgo; }
    ExpandableSearchToolbar *toolbarBancarizacion() const { return m_toolbarBanc; }
    QLabel *conteoBancarizacion() const { return m_conteoBanc; }

protected:
    MesesSeleccion mesesFiltro() const override;
    bool guardarPeriodo(const MesesSeleccion &meses) override;
    void periodoElegido(const MesesSeleccion &meses) override;
    void widthChanged() override;

private:
    void construir(ShellVariantNotifier *shellVariant);
    QWidget *construirTabs();
    QFrame *construirCabecera();
    QWidget *construirLibro();
    QWidget *construirFiltros();
    QFrame *construirFranja();
    QFrame *construirPanel();
    QWidget *construirBancarizacion();
    void cargar();
    // The reflejar methods take no arguments and return nothing, so what they draw must already be
    // stored in the state or in a member before the call.
    void reflejar();
    void reflejarTabs();
    void reflejarComparar();
    void reflejarLibro();
    void reflejarFiltros();
    void reflejarFranja();
    void reflejarPanel();
    void reflejarUltimaOp();
    void reflejarBancarizacion();
    void pulsarComparar();
    void confirmarYEjecutar(const QString &titulo, const QString &mensaje, SireOperacion op);
    // One routine serves both filter rows, so button and flag must agree: m_filtroEstadoBanc goes
    // with true, m_filtroEstado with false.
    void abrirMenuEstado(QPushButton *boton, bool bancarizacion);
    void abrirMenuFilas(QPushButton *boton, bool bancarizacion);
    void abrirDia(bool bancarizacion);
    // A static coroutine with a QPointer, since the screen can be destroyed while the task is
    // suspended. The QPointer then reads null, where a captured this would dangle; it has to be
    // checked again after each co_await.
    static QCoro::Task<void> elegirDia(QPointer<SireConciliacionScreen> self, bool bancarizacion);
    // Same name as the member above, but told apart by the leading QPointer. Title and message are
    // taken by value because reference parameters could refer to dead strings once the coroutine
    // resumes.
    static QCoro::Task<void> confirmarYEjecutar(QPointer<SireConciliacionScreen> self, QString titulo, QString mensaje,
                                                SireOperacion op);
    // An empty optional means no day is given, which keeps that case distinct from any day number.
    QString etiquetaDia(std::optional<int> dia) const;
    void syncSubpantalla();

    // Sole owner of the state. Members are destroyed before the QWidget base deletes its child
    // widgets, so nothing triggered by that late deletion may reach the state.
    std::unique_ptr<SireConciliacionState> m_state;
    // Starts empty, and calling an empty std::function throws std::bad_function_call.
    Confirmador m_confirmador;
    KorvanExpertContext::Registration m_subpantalla = 0;
    bool m_cargaInicialHecha = false;

    // From here on the widget pointers start as nullptr and the lists empty, so a getter used
    // before construction has filled them yields null or an empty list.
    QList<QPushButton *> m_tabs;
    QScrollArea *m_scroll = nullptr;
    QFrame *m_cabecera = nullptr;
    PeriodoFiltroButton *m_periodoBoton = nullptr;
    BusyIconButton *m_comparar = nullptr;

    QWidget *m_libro = nullptr;
    QFrame *m_vacio = nullptr;
    QLabel *m_vacioIcono = nullptr;
    QLabel *m_vacioTexto = nullptr;
    QWidget *m_resultado = nullptr;
    QLabel *m_tituloResultado = nullptr;
    QWidget *m_filaTarjetas = nullptr;
    QList<SireTarjetaResumen *> m_tarjetas;
    QWidget *m_filtros = nullptr;
    ExpandableSearchToolbar *m_toolbar = nullptr;
    QPushButton *m_filtroEstado = nullptr;
    QPushButton *m_filtroDia = nullptr;
    QPushButton *m_filtroFilas = nullptr;
    QLabel *m_sinItems = nullptr;
    QLabel *m_conteo = nullptr;
    QLabel *m_avisoCortados = nullptr;
    SireConciliacionTabla *m_tablaCompras = nullptr;
    SireConciliacionTabla *m_tablaVentas = nullptr;

    QFrame *m_franja = nullptr;
    QLabel *m_franjaIcono = nullptr;
    QLabel *m_franjaTitulo = nullptr;
    QLabel *m_franjaOrigen = nullptr;
    QLabel *m_franjaBase = nullptr;
    QLabel *m_franjaIgv = nullptr;

    QFrame *m_panel = nullptr;
    QLabel *m_modoSub = nullptr;
    QCheckBox *m_modo = nullptr;
    QLabel *m_chipEstado = nullptr;
    QLabel *m_veredictoIcono = nullptr;
    QLabel *m_tituloDecision = nullptr;
    QLabel *m_mensajeDecision = nullptr;
    QLabel *m_faseTexto = nullptr;
    QLabel *m_soloLectura = nullptr;
    QLabel *m_enProceso = nullptr;
    QFrame *m_incierta = nullptr;
    QLabel *m_inciertaTexto = nullptr;
    BusyIconButton *m_comprobar = nullptr;
    QFrame *m_avisoRegistro = nullptr;
    BusyIconButton *m_actualizarFase = nullptr;
    QWidget *m_filaAcciones = nullptr;
    QList<BusyIconButton *> m_acciones;
    QFrame *m_filaCierre = nullptr;
    QCheckBox *m_cierre = nullptr;
    BusyIconButton *m_cerrar = nullptr;
    // Two slots for three tabs: only indices 0 and 1 are valid, and an index of 2 would read past
    // the end.
    bool m_cierreActivo[2] = {false, false};
    QFrame *m_ultimaOp = nullptr;
    QPushButton *m_ultimaOpCabecera = nullptr;
    QWidget *m_ultimaOpDetalle = nullptr;
    QLabel *m_uoTicket = nullptr;
    QLabel *m_uoOp = nullptr;
    QLabel *m_uoEstado = nullptr;
    QLabel *m_uoFecha = nullptr;
    QLabel *m_uoMensaje = nullptr;
    QLabel *m_uoSinTicket = nullptr;
    BusyIconButton *m_consultar = nullptr;
    // Also limited to indices 0 and 1. Keeping the flag apart from the single shared detail widget
    // lets the two entries differ.
    bool m_ultimaOpExpandida[2] = {false, false};

    QWidget *m_banc = nullptr;
    QFrame *m_bancVacio = nullptr;
    QLabel *m_bancVacioIcono = nullptr;
    QLabel *m_bancVacioTexto = nullptr;
    QWidget *m_bancResultado = nullptr;
    QLabel *m_bancTitulo = nullptr;
    QToolButton *m_verRiesgo = nullptr;
    // Held separately because QWidget::isVisible() is also false when a parent is hidden, so the
    // widget cannot be relied on to remember the choice.
    bool m_riesgoVisible = false;
    QFrame *m_riesgo = nullptr;
    QLabel *m_riesgoIcono = nullptr;
    QLabel *m_riesgoTitulo = nullptr;
    QLabel *m_riesgoSub = nullptr;
    QLabel *m_riesgoMonto = nullptr;
    QList<SireTarjetaResumen *> m_tarjetasBanc;
    QWidget *m_filaTarjetasBanc = nullptr;
    ExpandableSearchToolbar *m_toolbarBanc = nullptr;
    QPushButton *m_filtroEstadoBanc = nullptr;
    QPushButton *m_filtroDiaBanc = nullptr;
    QPushButton *m_filtroFilasBanc = nullptr;
    QFrame *m_bancSinUmbral = nullptr;
    QLabel *m_bancSinCoincidencia = nullptr;
    QLabel *m_conteoBanc = nullptr;
    SireConciliacionTabla *m_tablaBanc = nullptr;
};
