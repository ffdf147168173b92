#pragma once

#include "core/api/issue_once.h"
#include "features/general/facet_engine.h"
#include "features/general/record_search_index.h"
#include "features/modules/contabilidad/utils/conciliacion_items.h"
#include "features/modules/sire/controllers/sire_libro_controller.h"
#include "features/modules/sire/domain/sire_bancarizacion.h"
#include "features/modules/sire/domain/sire_conciliacion_reglas.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

class ContabilidadRepository;

// What the reconciliation needs from the platform, handed in so the state
// runs without widgets (tests answer them).
struct SireConciliacionDependencias
{
    // The save dialog: title and suggested name; none or blank when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString titulo, QString nombre)> elegirDestino;
    // Writes the bytes (persistSaveFileBytes when empty): the path written, none when nothing was.
    std::function<QCoro::Task<std::optional<QString>>(QByteArray bytes, QString nombre, QString ruta)> guardar;
};

// The SIRE operations sent once.
enum class SireOperacion { aceptar, reemplazar, preliminar, cerrar };

// An item of a reconciliation as the table and its filters read it: the
// service's record and what is computed of it once per load.
struct SireConciliacionFila
{
    // Its place in the loaded list (items carry no id of their own).
    qint64 id = 0;
    QJsonObject item;
    QString sugerencia;
    // The bucket key of the summary cards; "" for "—".
    QString bucket;
    QString fecha;
};

// The state of the reconciliation screen ("stag_conciliacion") for one
// period: per book (purchases and sales) the rows, the saved reconciliation
// and its summary, the proposal, the last SIRE operation, the closing record
// and the phase; the bancarización rows; the filters. It runs the loads and
// the SIRE operations and derives every rule the screen shows. Widget-free:
// the screen draws it, asks the confirmations and shows its notices.
//
// Answers are kept only for the tab and period they were asked for: every
// tab has a generation, moved on by a new period and by each load of it.
class SireConciliacionState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLimiteItems = 10000;
    static constexpr int kTabCompras = 0;
    static constexpr int kTabVentas = 1;
    static constexpr int kTabBancarizacion = 2;

    SireConciliacionState(ContabilidadRepository &repo, SireConciliacionDependencias deps = {},
                          QObject *parent = nullptr);
    ~SireConciliacionState() override;

    int tabIndex() const { return m_tab; }
    // Notifies only on a change.
    void setTabIndex(int tab);
    bool esCompras() const { return m_tab == kTabCompras; }

    int anio() const { return m_anio; }
    int mes() const { return m_mes; }
    // "YYYYMM".
    QString periodo() const;
    void setPeriodo(int anio, int mes);

    bool comparando() const { return m_comparando; }
    bool exportando() const { return m_exportando; }
    bool cargando() const { return m_cargando; }
    bool operando() const { return m_operando; }
    bool actualizandoFases() const { return m_actualizandoFases; }

    const SireLibroConciliacion &libro(bool compras) const { return compras ? m_compras : m_ventas; }
    // The current book: sales whenever the tab is not purchases.
    const SireLibroConciliacion &libroActual() const { return m_tab == kTabCompras ? m_compras : m_ventas; }
    const QList<QJsonObject> &itemsActuales() const { return libroActual().items; }
    const QList<QJsonObject> &listLibro() const { return libroActual().libro; }
    const std::optional<QJsonObject> &resumenActual() const { return libroActual().resumen; }
    const QList<QJsonObject> &propuestaActual() const { return libroActual().propuesta; }
    const std::optional<QJsonObject> &ultimaOperacionActual() const { return libroActual().ultimaOperacion; }
    const std::optional<QJsonObject> &cierreActual() const { return libroActual().cierre; }
    const std::optional<QJsonObject> &faseActual() const { return libroActual().fase; }
    bool conciliacionInterna() const { return libroActual().conciliacionInterna; }

    bool tieneDataParaComparar() const { return !listLibro().isEmpty(); }
    bool propuestaCargada() const { return !propuestaActual().isEmpty(); }
    bool sireYaCargado() const { return sire_conciliacion::sireYaCargado(libroActual()); }
    bool paso1Completado() const;
    bool paso2Completado() const;

    QString ticketActual() const { return sire_conciliacion::ticketActual(libroActual()); }
    bool puedeConsultarTicket() const { return !ticketActual().isEmpty(); }

    bool periodoCerrado() const { return sire_conciliacion::periodoCerrado(libroActual()); }
    bool soloLecturaCompleta() const { return sire_conciliacion::soloLecturaCompleta(libroActual()); }
    bool montosCoincidenConSire() const { return sire_conciliacion::montosCoincidenConSire(libroActual()); }
    bool cuadraAdministrativo() const { return sire_conciliacion::cuadraAdministrativo(libroActual()); }
    QString faseSire() const { return sire_conciliacion::faseSire(faseActual()); }
    QString etiquetaFaseSire() const { return sire_conciliacion::etiquetaFaseSire(faseSire()); }
    QString estadoPeriodoLabel() const { return sire_conciliacion::estadoPeriodoLabel(cierreActual()); }
    bool ambosLibrosEnPreliminar() const;
    bool puedeComparar() const;
    std::optional<QString> motivoBloqueoComparar() const;
    bool puedeAceptar() const { return sire_conciliacion::puedeAceptar(libroActual()); }
    bool puedeReemplazar() const { return sire_conciliacion::puedeReemplazar(libroActual()); }
    bool puedeRegistrarPreliminar() const { return sire_conciliacion::puedeRegistrarPreliminar(libroActual()); }
    bool puedeExportarTxt() const { return sire_conciliacion::puedeExportarTxt(libroActual()); }
    bool puedeCerrarPeriodo() const { return sire_conciliacion::puedeCerrarPeriodo(libroActual()); }
    QString tituloDecisionPeriodo() const { return sire_conciliacion::tituloDecisionPeriodo(libroActual()); }
    QString mensajeEstadoPeriodo() const { return sire_conciliacion::mensajeEstadoPeriodo(libroActual()); }

    // A SIRE operation of the current book whose answer was lost and that
    // nobody could confirm: its actions stay closed until comprobarDeNuevo()
    // tells the outcome.
    bool operacionIncierta() const { return m_incierta[indiceLibro()].has_value(); }
    QString textoOperacionIncierta() const;

    // ---- results table ----
    const std::optional<QString> &estadoMatchFiltro() const { return m_estadoMatchFiltro; }
    void setEstadoMatchFiltro(std::optional<QString> filtro);
    std::optional<int> diaMesFiltro() const { return m_diaMesFiltro; }
    void setDiaMesFiltro(std::optional<int> dia);
    const QString &busqueda() const { return m_busqueda; }
    void setBusqueda(const QString &texto);
    int limitFilas() const { return m_limitFilas; }
    void setLimitFilas(int limite);
    // The current items after the filters and the row limit, in the list's
    // order; worked out once per change of items or filters.
    const QList<SireConciliacionFila> &filasFiltradas() const;
    QList<QJsonObject> itemsFiltrados() const;
    // The summary cards' counts over what the table shows.
    ConciliacionBuckets bucketsFiltrados() const;
    // "primeros N" when the reconciliation filled the items' limit; "" otherwise.
    QString avisoItemsCortados() const;
    // The facet of the summary cards: an item's bucket.
    static facets::Facet<SireConciliacionFila, QString> facetBucket();

    // ---- bancarización ----
    const QList<QJsonObject> &comprasBancarizacion() const { return m_comprasBancarizacion; }
    bool bancarizacionCargada() const { return m_bancarizacionCargada; }
    bool resultadoBancarizacionVisible() const { return m_resultadoBancarizacionVisible; }
    const QList<QJsonObject> &comprasSobreUmbralBancarizacion() const;
    QList<sire_bancarizacion::MontoMoneda> creditoFiscalEnRiesgoBancarizacion() const;
    const QList<QJsonObject> &comprasBancarizacionFiltradas() const;
    struct ConteoBancarizacion
    {
        int bancarizados = 0;
        int sinSustento = 0;
        int total = 0;
    };
    ConteoBancarizacion conteoBancarizacion() const;
    static facets::Facet<QJsonObject, bool> facetMedioPago();
    void mostrarResultadoBancarizacion();
    const std::optional<QString> &estadoBancarizacionFiltro() const { return m_filtroBanc.estado; }
    void setEstadoBancarizacionFiltro(std::optional<QString> filtro);
    std::optional<int> diaMesBancarizacionFiltro() const { return m_filtroBanc.dia; }
    void setDiaMesBancarizacionFiltro(std::optional<int> dia);
    const QString &busquedaBancarizacion() const { return m_filtroBanc.busqueda; }
    void setBusquedaBancarizacion(const QString &texto);
    int limitFilasBancarizacion() const { return m_filtroBanc.limitFilas; }
    void setLimitFilasBancarizacion(int limite);

    // ---- operations: each returns when finished and never throws ----
    QCoro::Task<void> cargarDatosPeriodo();
    QCoro::Task<void> cargarEstadoPeriodo();
    QCoro::Task<void> cargarConciliacion();
    QCoro::Task<void> setConciliacionInterna(bool valor);
    QCoro::Task<void> comparar();
    QCoro::Task<void> ejecutarAceptar();
    QCoro::Task<void> ejecutarReemplazar();
    QCoro::Task<void> ejecutarRegistrarPreliminar();
    QCoro::Task<void> ejecutarCerrarPeriodo();
    // Looks once more whether the operation whose answer was lost took effect.
    QCoro::Task<void> comprobarDeNuevo();
    QCoro::Task<void> consultarTicket();
    QCoro::Task<void> exportarTxt();
    QCoro::Task<void> actualizarFases();

    // What the look-up after a lost answer reads: the phase, the last
    // operation and the closing of the book, as they are now.
    struct FotoSire
    {
        std::optional<QJsonObject> fase;
        std::optional<QJsonObject> ultimaOperacion;
        std::optional<QJsonObject> resumen;
        std::optional<QJsonObject> cierre;
    };
    // Whether what is read now shows the operation took effect.
    static IssueMatch<QJsonObject> coincideOperacion(SireOperacion op, const FotoSire &antes, const FotoSire &ahora);
    static IssueWords palabrasSire();

signals:
    void changed();
    void aviso(SireAvisoTipo tipo, const QString &texto);

private:
    struct Pedido
    {
        int tab = 0;
        quint64 gen = 0;
        QString periodo;
    };
    struct Incierta
    {
        SireOperacion op = SireOperacion::aceptar;
        QString texto;
        std::function<QCoro::Task<IssueResult<QJsonObject>>(const QObject *)> comprobar;
    };

    int indiceLibro() const { return m_tab == kTabCompras ? 0 : 1; }
    SireLibroConciliacion &libroDe(int tab) { return tab == kTabCompras ? m_compras : m_ventas; }
    Pedido pedido() const { return {m_tab, m_gen[std::size_t(m_tab)], periodo()}; }
    bool vigente(const Pedido &p) const { return m_tab == p.tab && m_gen[std::size_t(p.tab)] == p.gen; }
    void avisar(SireAvisoTipo tipo, const QString &texto) { emit aviso(tipo, texto); }
    void cambiaronItems();
    void cambiaronFiltros();
    void cambioBancarizacion();
    void cambiaronFiltrosBancarizacion();

    QCoro::Task<void> pasosCargarDatos(Pedido p);
    QCoro::Task<void> pasosCargarConciliacion(Pedido p);
    QCoro::Task<void> pasosComparar(Pedido p, bool interna);
    QCoro::Task<FotoSire> leerFoto(bool compras, QString periodo);
    QCoro::Task<void> ejecutarSire(SireOperacion op);
    QCoro::Task<void> pasosSire(Pedido p, SireOperacion op);
    QCoro::Task<void> resolverSire(Pedido p, SireOperacion op, IssueResult<QJsonObject> r);
    QCoro::Task<void> pasosConsultarTicket(Pedido p, QString ticket);
    QCoro::Task<void> pasosExportar(Pedido p);
    QCoro::Task<void> pasosFases(QString periodo);
    OperationOptions opcionesOperando(QString textoFallo);

    ContabilidadRepository &m_repo;
    SireConciliacionDependencias m_deps;

    int m_tab = kTabCompras;
    int m_anio = 0;
    int m_mes = 0;
    std::array<quint64, 3> m_gen{};
    quint64 m_cargaSerial = 0;

    bool m_comparando = false;
    bool m_exportando = false;
    bool m_cargando = false;
    bool m_operando = false;
    bool m_actualizandoFases = false;

    SireLibroConciliacion m_compras;
    SireLibroConciliacion m_ventas;
    std::array<std::optional<Incierta>, 2> m_incierta;

    std::optional<QString> m_estadoMatchFiltro;
    std::optional<int> m_diaMesFiltro;
    QString m_busqueda;
    int m_limitFilas = 25;
    // The current items, folded once per load; the filtered rows once per change.
    RecordSearchIndex<SireConciliacionFila> m_indice;
    mutable std::optional<QList<SireConciliacionFila>> m_filtradas;

    QList<QJsonObject> m_comprasBancarizacion;
    bool m_bancarizacionCargada = false;
    bool m_resultadoBancarizacionVisible = false;
    sire_bancarizacion::Filtro m_filtroBanc;
    mutable std::optional<QList<QJsonObject>> m_sobreUmbral;
    mutable std::optional<QList<QJsonObject>> m_bancFiltradas;
};
