/*
 * Builds the three listing views of the payables screen (a compact list, a table and cards per
 * operation), wires their signals to the screen and hands them their data. montarVistasListado()
 * creates them and makes the connections; from then on listadoCambiado runs a full feed, while
 * reconstruido compares the inputs of the last feed and either feeds again or just refreshes the
 * marks. Ticks from the views come back through alternarSeleccion(), which updates the selection
 * in m_state and rebuilds when something changed. The caches made here are shared by the compact
 * list and the table.
 */
#include "core/ui/mireth_feedback.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/domain/pagos_compacta.h"
#include "features/modules/pagos/domain/pagos_lineas_operacion.h"
#include "features/modules/pagos/domain/pagos_operaciones.h"
#include "features/modules/pagos/ui/pagos_acciones_pago.h"
#include "features/modules/pagos/ui/pagos_compacta_lista.h"
#include "features/modules/pagos/ui/pagos_operaciones_view.h"
#include "features/modules/pagos/ui/pagos_screen.h"
#include "features/modules/pagos/ui/pagos_tabla_view.h"

#include <QStackedLayout>

namespace {

// The compact area: the grouped list, or the empty result in its place.
class PagosCompactaArea : public QWidget
{
public:
    // `caches` is borrowed and must outlive this widget. The list and the empty view are created
    // without a parent; adding them to the stacked layout gives them to this widget.
    PagosCompactaArea(PagosListadoCaches *caches, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        m_pila = new QStackedLayout(this);
        m_lista = new PagosCompactaListaAgrupada(caches);
        m_lista->setObjectName(QStringLiteral("pagosCompactaLista"));
        m_vacio = new PagosSinResultadosView;
        // The list goes in first because a stacked layout shows its first widget until told
        // otherwise.
        m_pila->addWidget(m_lista);
        m_pila->addWidget(m_vacio);
    }
    PagosCompactaListaAgrupada *lista() const { return m_lista; }
    PagosSinResultadosView *vacio() const { return m_vacio; }
    // The cast gives both branches of the conditional a common type; the two view classes are
    // siblings, so the compiler could not pick one itself.
    void mostrarVacio(bool vacio) { m_pila->setCurrentWidget(vacio ? static_cast<QWidget *>(m_vacio) : m_lista); }

private:
    QStackedLayout *m_pila;
    PagosCompactaListaAgrupada *m_lista;
    PagosSinResultadosView *m_vacio;
};

} // namespace

// Meant to run once per screen: a second call would repeat the connections made on the screen's
// own signals, and each listing change would then feed the views twice.
void PagosScreen::montarVistasListado()
{
    m_cachesListado = std::make_shared<PagosListadoCaches>();
    // The lambda holds its own shared_ptr, so the caches stay alive as long as this connection
    // does, even if m_cachesListado is replaced. The views below get the raw pointer.
    connect(this, &PagosScreen::cachesInvalidados, this, [c = m_cachesListado] { c->invalidar(); });

    auto *compacta = new PagosCompactaArea(m_cachesListado.get());
    compacta->lista()->setOnRefresh([this]() { return recargarPagosLimpiandoCache(true); });
    setVistaListado(AreaListado::compacta, compacta);

    auto *tabla = new PagosTablaView;
    tabla->setObjectName(QStringLiteral("pagosTabla"));
    // The table keeps pointers to the screen's own expansion holders, the same ones
    // alimentarVistasListado() gives the compact list, so a group opened in one view is open in
    // the other.
    tabla->setExpansion(m_expedientesExpandidos, m_subgruposPagoColapsados, m_gruposPagadoExpandidos);
    tabla->setCaches(m_cachesListado.get());
    tabla->setVistaSinResultados(new PagosSinResultadosView);
    connect(tabla, &PagosTablaView::seleccionPedida, this, &PagosScreen::alternarSeleccion);
    connect(tabla, &PagosTablaView::consultaPedida, this, &PagosScreen::consultaPedida);
    connect(tabla, &PagosTablaView::vouchersPedidos, this, &PagosScreen::vouchersPedidos);
    connect(tabla, &PagosTablaView::voucherPedido, this, &PagosScreen::voucherPedido);
    setVistaListado(AreaListado::tabla, tabla);

    auto *operaciones = new PagosOperacionesView;
    operaciones->setObjectName(QStringLiteral("pagosOperaciones"));
    connect(operaciones, &PagosOperacionesView::seleccionPedida, this, &PagosScreen::alternarSeleccion);
    // Goes line by line through alternarSeleccion(), so the warnings and rules of a single tick
    // apply here too, and each line that changes the selection triggers its own rebuild.
    connect(operaciones, &PagosOperacionesView::operacionDesmarcada, this, [this](const QList<GastoPendiente> &lineas) {
        for (const GastoPendiente &l : lineas)
            alternarSeleccion(l, false);
    });
    connect(operaciones, &PagosOperacionesView::pagoPedido, this, &PagosScreen::pagoPedido);
    // A payment is at hand on this path, unlike in the compact list, where the same signal can go
    // out with an empty optional.
    connect(operaciones, &PagosOperacionesView::consultaPedida, this,
            [this](const GastoPendiente &linea, const Pago &pago) { emit consultaPedida(linea, pago); });
    connect(operaciones, &PagosOperacionesView::comprobantePedido, this, &PagosScreen::voucherPedido);
    connect(operaciones, &PagosOperacionesView::vouchersPagoPedidos, this, &PagosScreen::abrirVoucherPagoDeGrupo);
    PagosMiniaturaFuente miniaturas;
    // The payment actions (made next, before any card) hold the screen's one thumbnail cache.
    miniaturas.terminada = [this](qint64 idPago) { return m_accionesPago->miniaturas().terminada(idPago); };
    miniaturas.cargar = [this](const PagoConGastosGrupo &grupo) { return m_accionesPago->miniaturaVoucherGrupo(grupo); };
    operaciones->setFuenteMiniaturas(std::move(miniaturas));
    setVistaListado(AreaListado::porOperacion, operaciones);

    connect(this, &PagosScreen::listadoCambiado, this, &PagosScreen::alimentarVistasListado);
    // Selection, expansion and listing-state changes rebuild without a new listing.
    connect(this, &PagosScreen::reconstruido, this, [this] {
        // The pointers serve as identities: a new listing or lookup has another address, so no
        // contents are compared. With the same four values a tick costs a mark refresh; switching
        // "Lista plana" to "Por operación" changes the third value and feeds everything again.
        // Expansion is not part of the comparison, since the table listens to the holders itself.
        const AlimentadoCon ahora{m_listado.get(), m_ctrlLookup.get(), m_state.pagadosPorOperacion,
                                  m_controller.vistaAgrupadaPorExpediente()};
        if (ahora != m_alimentado)
            alimentarVistasListado();
        else
            marcasVistasListado();
    });
}

// Callers keep the shared_ptr from lookupCtrl() in a local while they use the result, so the
// lookup behind `ctrl` cannot go away in the middle of a check.
PagosSeleccionContexto PagosScreen::contextoSeleccion(const PagosCtrlLookup &ctrl) const
{
    const bool pagados = m_state.filtros.listado == PagosListadoVista::pagados;
    // The source rows are passed just for the paid listing; in the other listings the pointer is
    // null.
    return PagosSeleccionContexto{ctrl, m_state.filtros.listado, m_state.pagadosPorOperacion,
                                  pagados ? &m_fuente.filas() : nullptr};
}

// Settles which payment counts for the line in the current listing first, then asks the shared
// rule, so the table, the compact list and the cards agree on what can be ticked.
bool PagosScreen::permiteSeleccionEnUi(const GastoPendiente &linea, const Pago *pago)
{
    const std::shared_ptr<const PagosCtrlLookup> ctrl = lookupCtrl();
    const PagosSeleccionContexto ctx = contextoSeleccion(*ctrl);
    return ::gastoPermiteSeleccionEnUi(ctx, linea, pagoOperacionParaSeleccion(ctx, linea, pago));
}

// The one path by which the three views change the selection. Warning and change are independent
// parts of the result: a refused tick can warn without a rebuild, and an accepted one rebuilds
// whether or not it warned.
void PagosScreen::alternarSeleccion(const GastoPendiente &linea, bool marcar)
{
    const std::shared_ptr<const PagosCtrlLookup> ctrl = lookupCtrl();
    const PagosToggleResultado r = m_state.seleccion.toggleGastoSeleccion(contextoSeleccion(*ctrl), linea, marcar);
    if (r.aviso)
        MirethFeedback::warning(*r.aviso);
    if (r.cambio)
        rebuild();
}

// Feeds the compact list, the table and the cards in turn, whichever is on screen. Without a
// listing it leaves them as they are, and a view that is absent or of another type is skipped by
// its cast.
void PagosScreen::alimentarVistasListado()
{
    if (!m_listado)
        return;
    const std::shared_ptr<const PagosCtrlLookup> ctrl = lookupCtrl();
    const PagosListadoVista vista = m_state.filtros.listado;
    const bool porOperacion = m_state.pagadosPorOperacion;
    const bool agrupada = m_controller.vistaAgrupadaPorExpediente();
    // Recorded from the same locals the views are fed with, so the next reconstruido with equal
    // values takes the cheap path.
    m_alimentado = {m_listado.get(), ctrl.get(), porOperacion, agrupada};
    const QList<GastoPendiente> &filtrados = m_listado->filtrados;

    // These callbacks read m_state when they are called, not when they are made. That is why a
    // changed selection needs no new feed: the views ask again and get the current answer.
    auto marcada = [this](const GastoPendiente &g) {
        return m_state.seleccion.lineaEstaSeleccionada(m_state.filtros.listado, g);
    };
    auto permite = [this](const GastoPendiente &g, const Pago *p) { return permiteSeleccionEnUi(g, p); };
    auto soloLectura = [this](const GastoPendiente &g, const Pago *p) {
        return esLineaSoloLecturaPagoConfirmado(g, p, m_state.filtros.listado, m_state.pagadosPorOperacion);
    };
    // PagosCompactaArea has no Q_OBJECT, so qobject_cast cannot tell it apart; the other two views
    // do use qobject_cast.
    if (auto *area = dynamic_cast<PagosCompactaArea *>(vistaListado(AreaListado::compacta))) {
        PagosCompactaContexto c;
        c.ctrl = ctrl;
        c.vista = vista;
        c.pagadosPorOperacion = porOperacion;
        c.expandidos = m_expedientesExpandidos;
        c.colapsados = m_subgruposPagoColapsados;
        c.gruposPagado = m_gruposPagadoExpandidos;
        c.permiteSeleccion = permite;
        c.estaSeleccionada = marcada;
        c.alternarSeleccion = [this](const GastoPendiente &g, bool marcar) { alternarSeleccion(g, marcar); };
        c.esSoloLectura = soloLectura;
        c.abrirSoloLectura = [this](const GastoPendiente &g, const Pago *p) {
            // A null payment becomes an empty optional, and a present one is copied, so the
            // receiver does not depend on the view's pointer.
            emit consultaPedida(g, p ? std::optional<Pago>(*p) : std::nullopt);
        };
        c.verVoucher = [this](const GastoPendiente &g) { emit voucherPedido(g); };
        c.abrirVouchersGrupo = [this](const QList<GastoPendiente> &gs) { emit vouchersPedidos(gs); };
        const PagosFormaCompacta forma = formaListaCompacta(filtrados.size(), agrupada, vista, porOperacion);
        area->vacio()->setVista(vista);
        // The list is given its data below even when the empty view is in front, so it does not
        // keep rows from an earlier listing.
        area->mostrarVacio(forma == PagosFormaCompacta::vacia);
        if (forma == PagosFormaCompacta::agrupada)
            area->lista()->setDatos(std::move(c), filtrados, true);
        else
            area->lista()->setDatosForma(std::move(c), filtrados, forma);
    }

    if (auto *tabla = qobject_cast<PagosTablaView *>(vistaListado(AreaListado::tabla))) {
        // The empty view was handed over in setVistaSinResultados(), whose layout made it a
        // descendant of the table; that is how findChild reaches it.
        if (auto *vacio = tabla->findChild<PagosSinResultadosView *>())
            vacio->setVista(vista);
        // The expansion keys are left out here on purpose of the split: the table fills them from
        // its holders each time it rebuilds.
        PagosTablaEntrada e;
        e.ctrl = ctrl;
        e.vista = vista;
        e.pagadosPorOperacion = porOperacion;
        e.vistaAgrupada = agrupada;
        e.permiteSeleccion = permite;
        tabla->setDatos(ctrl, std::move(e), filtrados, marcada);
    }

    if (auto *operaciones = qobject_cast<PagosOperacionesView *>(vistaListado(AreaListado::porOperacion))) {
        // Both conditions are needed: the mode flag can stay true while another listing is open.
        // When false, the cards get an empty list but still their loading and error state.
        const bool enUso = vista == PagosListadoVista::pagados && porOperacion;
        PagosOperacionesView::Estado estado;
        estado.cargando = m_controller.cargando();
        estado.hayPagosAgrupados = !m_controller.pagosAgrupados().isEmpty();
        estado.hayGastos = !m_controller.gastos().isEmpty();
        estado.error = m_controller.error().has_value();
        // The blocks are only worked out while the cards are shown.
        operaciones->setBloques(enUso ? bloquesPagosPorOperacionFiltrados(*ctrl, m_state.filtros, busqueda())
                                      : QList<PagoConGastosGrupo>(),
                                estado, marcada, permite, soloLectura, [this] {
                                    // Runs when the cards ask, so it fetches the lookup anew
                                    // instead of holding the one of this feed. The set merges
                                    // selected lines that share an expense id.
                                    const std::shared_ptr<const PagosCtrlLookup> c = lookupCtrl();
                                    QSet<qint64> ids;
                                    for (const GastoPendiente &g : m_state.seleccion.gastosSeleccionados(contextoSeleccion(*c)))
                                        ids.insert(g.idGasto);
                                    return ids;
                                });
    }
}

// The cheap counterpart of alimentarVistasListado(): rows, order and groups stay, and the views
// look up their tick marks again through the callbacks they already hold.
void PagosScreen::marcasVistasListado()
{
    if (auto *area = dynamic_cast<PagosCompactaArea *>(vistaListado(AreaListado::compacta)))
        area->lista()->viewport()->update();
    if (auto *tabla = qobject_cast<PagosTablaView *>(vistaListado(AreaListado::tabla)))
        tabla->marcasCambiadas();
    if (auto *operaciones = qobject_cast<PagosOperacionesView *>(vistaListado(AreaListado::porOperacion)))
        operaciones->marcasCambiadas();
}
