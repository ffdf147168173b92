/*
 * Joins the payables screen to its payment actions, its KPI row and its floating selection band.
 * State flows in a loop: a tap changes the actions' copy of the selection, the screen takes it
 * over through its setter, and the notification after the build copies it back and refreshes row
 * and band. The row and the band each remember a key of what they last showed, so builds that
 * change nothing relevant skip the refill. Payment flows are coroutines started detached, so the
 * methods that open them return without waiting for the result.
 */
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/finance/ejecutora_scope.h"
#include "features/modules/pagos/domain/pagos_kpi.h"
#include "features/modules/pagos/domain/pagos_registro.h"
#include "features/modules/pagos/ui/pagos_acciones_pago.h"
#include "features/modules/pagos/ui/pagos_banda_seleccion.h"
#include "features/modules/pagos/ui/pagos_kpi_fila.h"
#include "features/modules/pagos/ui/pagos_screen.h"
#include "theme/korvan_theme_binding.h"

namespace {

const QString kAccionesTag = QStringLiteral("[PagosScreen]");

} // namespace

// Meant to run once: a second call would create new widgets and connect every handler again. The
// actions object comes first because the band's callbacks and the connections below use it.
void PagosScreen::montarAccionesPago()
{
    // The actions get callbacks rather than values, so each call reads the screen's filters, index
    // and dependencies as they are at that moment.
    PagosAccionesEntorno e;
    e.lookup = [this] { return lookupCtrl(); };
    e.vista = [this] { return m_state.filtros.listado; };
    e.pagadosPorOperacion = [this] { return m_state.pagadosPorOperacion; };
    e.deps = [this] { return RegistrarPagoDependencias::desde(m_providers, m_permisos); };
    e.reconstruir = [this] { seleccionDesdeAcciones(); };
    e.invalidarCaches = [this](bool limpiarMiniaturas) { invalidarCachesListadoPagos(limpiarMiniaturas); };
    // The actions go with the screen, but a sheet may close while the screen itself is going.
    e.hojaAbierta = [this, alive = AliveGuard(this)](bool abierta) {
        if (alive)
            setHojaAbierta(abierta);
    };
    m_accionesPago = new PagosAccionesPago(this, m_controller, std::move(e), this);

    m_kpiFila = new PagosKpiFila([this] { limpiarFiltrosKpiPagar(); });
    setKpiStrip(m_kpiFila);
    // The donuts' colours come from the theme: a theme change redraws them.
    followKorvanTheme(m_kpiFila, [this] {
        // The listing and the view flag have not changed, so without this reset the key would
        // match and the redraw would be skipped.
        m_kpiMostrado.reset();
        mostrarKpiPagos();
    });

    m_bandaPagos = new PagosBandaSeleccion([this] { m_accionesPago->clearSelectedGastos(); },
                                           [this](QWidget *boton) {
                                               startDetached(m_accionesPago->abrirMenuBorradorONuevoPago(boton),
                                                             kAccionesTag);
                                           });
    m_bandaPagos->hide();
    setBandaSeleccion(m_bandaPagos);

    // A new listing can reach the row through both signals; the key makes the second call return
    // early. The second signal is still needed, since the per-operation flag can change while the
    // listing stays the same.
    connect(this, &PagosScreen::listadoCambiado, this, &PagosScreen::mostrarKpiPagos);
    connect(this, &PagosScreen::reconstruido, this, [this] {
        // The screen's state is the one selection; the actions read a copy taken after every build.
        m_accionesPago->seleccion() = m_state.seleccion;
        // This flag travels the other way, from the actions to the screen state.
        m_state.abriendoPagoConsulta = m_accionesPago->abriendoPagoConsulta();
        mostrarKpiPagos();
        // Has to follow the copy above, because the band asks the actions, not the screen state,
        // which expenses are selected.
        mostrarBandaPagos();
    });
    connect(this, &PagosScreen::recargaConPurga, m_accionesPago, [this] {
        // The purge works on the actions' own copy, so that copy is brought level with the screen
        // first.
        m_accionesPago->seleccion() = m_state.seleccion;
        m_accionesPago->purgaSeleccion();
    });
    connect(this, &PagosScreen::cachesInvalidados, m_accionesPago,
            [this](bool limpiarMiniaturas) { m_accionesPago->miniaturas().invalidar(limpiarMiniaturas); });
}

void PagosScreen::seleccionDesdeAcciones()
{
    setSeleccion(m_accionesPago->seleccion());
}

// The key is the listing's address plus the per-operation flag. With the same listing, going from
// (L, false) to (L, true) refills the row, while a build that only changes the selection stops at
// the comparison.
void PagosScreen::mostrarKpiPagos()
{
    if (!m_kpiFila || !m_listado)
        return;
    const std::pair<const PagosListadoResultado *, bool> para{m_listado.get(), m_state.pagadosPorOperacion};
    if (m_kpiMostrado == para)
        return;
    m_kpiMostrado = para;
    PagosKpiFila::Handlers h;
    h.onFiltros = [this](const PagosFiltros &f) { setFiltros(f); };
    h.onListado = [this](int valor) {
        const PagosCambioListado c =
            cambiarListadoVista(m_state.filtros.listado, valor, m_state.pagadosPorOperacion);
        // Entering or leaving "Pagados" empties the selections and the per-operation view there.
        setListadoVista(c.vista);
    };
    m_kpiFila->mostrarBases(*lookupCtrl(), m_listado->bases, m_state.filtros, m_state.pagadosPorOperacion,
                            EjecutoraScope::ejecutorasPermitidasDesde(m_permisos), std::move(h));
}

// The band pointer is set after the actions object, so this one check covers both.
void PagosScreen::mostrarBandaPagos()
{
    if (!m_bandaPagos)
        return;
    const std::shared_ptr<const PagosCtrlLookup> ctrl = lookupCtrl();
    const QList<GastoPendiente> gastos = m_accionesPago->gastosSeleccionados();
    if (gastos.isEmpty()) {
        // Forgetting the key makes the next non-empty selection fill the band again, even if it
        // equals the last one shown.
        m_bandaMostrada.reset();
        m_bandaPagos->hide();
        return;
    }
    // Index key, expense ids, line keys and listing view together decide a refill: going from ids
    // [4] to [4, 9] rebuilds the content, whereas a build with all four equal only shows and
    // places the band.
    const auto para = std::make_tuple(ctrl->clave(), m_state.seleccion.gastoIds(), m_state.seleccion.lineaKeys(),
                                      m_state.filtros.listado);
    if (m_bandaMostrada != para) {
        m_bandaMostrada = para;
        m_bandaPagos->mostrar(gastos, m_accionesPago->cuentaParaRegistrarPago(),
                              seleccionEsUnicoBorrador(*ctrl, gastos));
        // The band is right-aligned, so its size must be settled before it is placed below.
        m_bandaPagos->adjustSize();
    }
    m_bandaPagos->show();
    placeBanda();
}

void PagosScreen::toggleGastoSeleccion(const GastoPendiente &linea, bool marcar)
{
    m_accionesPago->toggleGastoSeleccion(linea, marcar);
}

bool PagosScreen::lineaEstaSeleccionada(const GastoPendiente &linea) const
{
    return m_accionesPago->lineaEstaSeleccionada(linea);
}

bool PagosScreen::gastoPermiteSeleccionEnUi(const GastoPendiente &linea, const Pago *pago) const
{
    return m_accionesPago->gastoPermiteSeleccionEnUi(linea, pago);
}

void PagosScreen::abrirPagoConsultaDesdeLinea(const GastoPendiente &linea, const std::optional<Pago> &pago)
{
    startDetached(m_accionesPago->abrirPagoConfirmadoSoloLecturaDesdeLinea(linea, pago), kAccionesTag);
}

void PagosScreen::abrirBorradorDesdeGrupo(const PagoConGastosGrupo &grupo)
{
    // Passes an empty expense list, unlike the pagoPedido handler, which hands over the list the
    // view sent.
    startDetached(m_accionesPago->openRegistrarPagoBorrador(grupo, {}), kAccionesTag);
}

void PagosScreen::abrirVouchersDeLinea(const GastoPendiente &linea)
{
    startDetached(m_accionesPago->verVoucherGasto(linea), kAccionesTag);
}

void PagosScreen::abrirVoucherPagoDeGrupo(const PagoConGastosGrupo &grupo)
{
    startDetached(m_accionesPago->abrirVoucherPagoPdfDesdeGrupo(grupo), kAccionesTag);
}

// Call it once, after the actions exist: these are lambda connections, so a repeated call would
// make one tap start its flow twice.
void PagosScreen::conectarTapsListado()
{
    connect(this, &PagosScreen::consultaPedida, this,
            [this](const GastoPendiente &linea, const std::optional<Pago> &pago) { abrirPagoConsultaDesdeLinea(linea, pago); });
    connect(this, &PagosScreen::voucherPedido, this, [this](const GastoPendiente &linea) { abrirVouchersDeLinea(linea); });
    connect(this, &PagosScreen::vouchersPedidos, this, [this](const QList<GastoPendiente> &lineas) {
        startDetached(m_accionesPago->abrirVouchersDeGrupo(lineas), kAccionesTag);
    });
    connect(this, &PagosScreen::pagoPedido, this, [this](const PagoConGastosGrupo &bloque, const QList<GastoPendiente> &gastos) {
        startDetached(m_accionesPago->openRegistrarPagoBorrador(bloque, gastos), kAccionesTag);
    });
}
