/*
 * Runs the payment flows of the payables screen as coroutines: it turns the ticked expenses into a
 * decision, waits for a menu, sheet or dialog, and applies the outcome to the selection and the
 * listing. The rules come from free functions such as decidirRegistroPago and
 * prepararAperturaPago, fed with a lookup taken from the environment; the methods act on their
 * answers. The register button starts at abrirMenuBorradorONuevoPago, and its payment paths end in
 * openRegistrarPagoBorrador for an existing payment or abrirSheetNuevo for a new one. The flows
 * share the selection, the count of open sheets and the flag of the read-only opening.
 */
#include "features/modules/pagos/ui/pagos_acciones_pago.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/excepcion_sheet.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/models/pago_vouchers.h"
#include "features/modules/pagos/ui/pagos_borrador_fab_menu.h"
#include "features/modules/pagos/ui/pagos_vouchers_grupo.h"
#include "services/session/permissions_notifier.h"

#include <QTimeZone>

namespace {

// Handed to the sheet instead of 0.85 when a payment is opened only for reading.
constexpr double kAltoSoloLectura = 0.92;

// Today's date in Lima, whatever zone the machine is set to. At 03:00 UTC on the 2nd it is 22:00
// on the 1st there, so the result is the 1st.
QDate hoyEnLima()
{
    // Built once, on the first call. If the system's time zone data does not know the name, a
    // fixed offset of five hours behind UTC takes its place.
    static const QTimeZone lima = [] {
        QTimeZone zone(QByteArrayLiteral("America/Lima"));
        return zone.isValid() ? zone : QTimeZone(-5 * 3600);
    }();
    return appClock().nowUtc().toTimeZone(lima).date();
}

// A download of the documents dialog; a named coroutine, so nothing it
// reads lives in a lambda's closure.
QCoro::Task<std::optional<QByteArray>> descargarVoucherDePago(QPointer<PagosController> controller, QString fileId,
                                                        std::optional<QString> nombre, std::optional<qint64> idPago)
{
    // The dialog may ask for the bytes after the controller has gone; the weak pointer turns that
    // into no document.
    if (!controller)
        co_return std::nullopt;
    co_return co_await controller->downloadVoucherPago(fileId, nombre, idPago);
}

// The first voucher of the payment that gives bytes, else the payment's own
// by its id; then its thumbnail. Any failure gives none.
QCoro::Task<std::optional<QByteArray>> miniaturaDeGrupo(QPointer<PagosController> controller, PagoConGastosGrupo grupo)
{
    // After the loop this holds either a non-empty file or nothing, which is what the fallback
    // below tests.
    std::optional<QByteArray> bytes;
    for (const PagoVoucherRef &ref : pagoVoucherRefsDesdeGrupo(grupo)) {
        // Tested on every pass, since the controller can disappear during the previous download.
        if (!controller)
            co_return std::nullopt;
        try {
            bytes = co_await controller->repository().downloadVoucher(ref.fileId, ref.nombre, grupo.pago.idPago);
        } catch (const CancelledException &) {
            // Own catch: a data routine that returns a value; a stop gives none.
            co_return std::nullopt;
        } catch (...) {
            // A failed download counts as no file, and the loop goes on to the next voucher.
            bytes.reset();
        }
        if (bytes && !bytes->isEmpty())
            break;
        // An empty file becomes none; otherwise the fallback, which only looks for a missing
        // value, would be skipped after the last voucher.
        bytes.reset();
    }
    // Reached when no reference gave bytes, which includes a group without references. A
    // cancellation here lands in the general catch and also ends as none.
    if (!bytes && controller) {
        try {
            bytes = co_await controller->downloadVoucherPago(QString(), grupo.pago.nombrePdfVoucher, grupo.pago.idPago);
        } catch (...) {
            bytes.reset();
        }
    }
    if (!bytes || bytes->isEmpty())
        co_return std::nullopt;
    co_return co_await finanzasArchivoBytesToThumbPng(*bytes);
}

// Rethrows the stored exception to recover its type: an AppException gives its toString, another
// std::exception its what() read as UTF-8. Anything else passes the empty catch and gets the
// general operation text. The pointer must hold an exception, as rethrowing a null one is
// undefined.
QString textoDeFallo(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return textoErrorSinException(e.toString());
    } catch (const std::exception &e) {
        return textoErrorSinException(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return operationFailureText(error);
}

} // namespace

// The controller is kept by reference and must outlive this object, while the screen is held
// weakly. In the environment, lookup, vista and pagadosPorOperacion are called without a test and
// have to be set, as has deps to open a sheet; reconstruir, invalidarCaches and hojaAbierta may be
// left empty.
PagosAccionesPago::PagosAccionesPago(QWidget *pantalla, PagosController &controller, PagosAccionesEntorno entorno,
                                     QObject *parent)
    : QObject(parent)
    , m_pantalla(pantalla)
    , m_controller(controller)
    , m_entorno(std::move(entorno))
{
}

// Keeps a guard on the actions besides the plain pointer, so the destructor can tell whether there
// is still an object to call.
PagosAccionesPago::HojaCubierta::HojaCubierta(PagosAccionesPago &acciones)
    : m_acciones(&acciones)
    , m_alive(&acciones)
{
    acciones.cubrir(+1);
}

PagosAccionesPago::HojaCubierta::~HojaCubierta()
{
    // The actions go with their screen: nothing is left to uncover then.
    if (m_alive)
        m_acciones->cubrir(-1);
}

// Counts the open covers and reports only the passage between none and some. A menu takes the
// count from 0 to 1 and reports true; the sheet it opens makes 2 and closing that makes 1, both
// silent; the menu's end gives 0 and reports false. The count never drops below zero.
void PagosAccionesPago::cubrir(int cambio)
{
    const bool antes = m_hojasAbiertas > 0;
    m_hojasAbiertas = std::max(0, m_hojasAbiertas + cambio);
    const bool ahora = m_hojasAbiertas > 0;
    if (antes != ahora && m_entorno.hojaAbierta)
        m_entorno.hojaAbierta(ahora);
}

// Asks for a visible screen, not merely an existing one: isVisible is also false when a parent is
// hidden, so a flow stops if the user has moved to another view meanwhile.
bool PagosAccionesPago::pantallaPresente() const
{
    return m_pantalla && m_pantalla->isVisible();
}

PagosSeleccionContexto PagosAccionesPago::contexto(const PagosCtrlLookup &ctrl) const
{
    return PagosSeleccionContexto{ctrl, m_entorno.vista(), m_entorno.pagadosPorOperacion()};
}

PagosCuentas PagosAccionesPago::cuentas() const
{
    return PagosCuentas{m_controller.cuentas(), m_controller.cuentaSeleccionada(), m_controller.cuentaDetracciones()};
}

void PagosAccionesPago::toggleGastoSeleccion(const GastoPendiente &linea, bool marcar)
{
    // Holding the shared pointer in a local keeps this lookup alive for the whole call, even if
    // the screen replaces its own in between. The other methods do the same.
    const auto ctrl = m_entorno.lookup();
    const PagosToggleResultado r = m_seleccion.toggleGastoSeleccion(contexto(*ctrl), linea, marcar);
    if (r.aviso)
        MirethFeedback::warning(*r.aviso);
    // The warning and the change are tested apart, so a result may carry both, and the screen is
    // rebuilt only when the selection really changed.
    if (r.cambio && m_entorno.reconstruir)
        m_entorno.reconstruir();
}

bool PagosAccionesPago::lineaEstaSeleccionada(const GastoPendiente &linea) const
{
    return m_seleccion.lineaEstaSeleccionada(m_entorno.vista(), linea);
}

bool PagosAccionesPago::gastoPermiteSeleccionEnUi(const GastoPendiente &linea, const Pago *explicito) const
{
    const auto ctrl = m_entorno.lookup();
    const PagosSeleccionContexto ctx = contexto(*ctrl);
    // The leading :: picks the free function; without it the member of the same name would hide it
    // and the call would not compile.
    return ::gastoPermiteSeleccionEnUi(ctx, linea, pagoOperacionParaSeleccion(ctx, linea, explicito));
}

QList<GastoPendiente> PagosAccionesPago::gastosSeleccionados() const
{
    const auto ctrl = m_entorno.lookup();
    return m_seleccion.gastosSeleccionados(contexto(*ctrl));
}

void PagosAccionesPago::clearSelectedGastos()
{
    // Tests only that the screen exists, so a hidden one still has its selection emptied.
    if (!m_pantalla)
        return;
    m_seleccion.clear();
    if (m_entorno.reconstruir)
        m_entorno.reconstruir();
}

void PagosAccionesPago::purgaSeleccion()
{
    const auto ctrl = m_entorno.lookup();
    // The purge comes first in the condition, so it runs even without a rebuild hook; the rebuild
    // follows only if the purge reports a change.
    if (m_seleccion.purgaSeleccionGastosNoSeleccionables(contexto(*ctrl)) && m_entorno.reconstruir)
        m_entorno.reconstruir();
}

std::optional<CuentaBancaria> PagosAccionesPago::cuentaParaRegistrarPago() const
{
    return ::cuentaParaRegistrarPago(cuentas(), gastosSeleccionados());
}

bool PagosAccionesPago::puedeCerrarPorExcepcion() const
{
    // The dependencies are asked for on each call, so rights that finish loading later count from
    // the next call on. Without a notifier the answer is no.
    const PermissionsNotifier *permisos = m_entorno.deps ? m_entorno.deps().permisos : nullptr;
    return permisos && permisos->permissions().loaded && permisos->permissions().puedeConfirmar;
}

QCoro::Task<void> PagosAccionesPago::abrirMenuBorradorONuevoPago(QWidget *boton)
{
    using Accion = PagosDecisionRegistro::Accion;
    const QList<GastoPendiente> s = gastosSeleccionados();
    const std::optional<CuentaBancaria> cuenta = cuentaParaRegistrarPago();
    // Without expenses or without an account the press does nothing, and no message is shown.
    if (s.isEmpty() || !cuenta)
        co_return;
    const auto ctrl = m_entorno.lookup();
    const PagosDecisionRegistro d = decidirRegistroPago(*ctrl, m_entorno.vista(), s);
    // The account chosen here goes only to the menu and to the flows that may start a new payment;
    // an existing payment gets its account from prepararAperturaPago.
    switch (d.accion) {
    case Accion::pagoDirectoDesdePagados:
        co_await abrirPagoDirectoDesdePagados(s);
        break;
    case Accion::menu:
        co_await mostrarModalPagosRegistrados(boton, s, *cuenta, d.permitirExcepcion, d.relacionados, d.conSaldo);
        break;
    case Accion::nuevoPago:
        co_await openRegistrarPagoNuevo(s, *cuenta);
        break;
    case Accion::abrirBorrador:
        // Relies on the decision carrying a draft whenever it names this action.
        co_await openRegistrarPagoBorrador(*d.borrador, d.gastosBorrador);
        break;
    case Accion::registrarPago:
        co_await openRegistrarPago(s, *cuenta);
        break;
    }
}

// Opens an existing payment in the sheet, to edit or only to read. prepararAperturaPago settles
// the lines and the account; its warning ends the flow, and it can also decline to open without
// one.
QCoro::Task<void> PagosAccionesPago::openRegistrarPagoBorrador(PagoConGastosGrupo grupo, QList<GastoPendiente> gastos,
                                                              bool soloLectura)
{
    const AliveGuard alive(this);
    const auto ctrl = m_entorno.lookup();
    const PagosAperturaPago a = prepararAperturaPago(*ctrl, cuentas(), grupo, gastos, soloLectura);
    if (a.aviso) {
        MirethFeedback::warning(*a.aviso);
        co_return;
    }
    if (!a.abre() || !pantallaPresente())
        co_return;
    RegistrarPagoEntrada in;
    in.gastos = a.lineas;
    in.cuentas = m_controller.cuentas();
    in.cuentaDetracciones = m_controller.cuentaDetracciones();
    in.cuentaInicial = *a.cuenta;
    // The group is rebuilt around the prepared lines, so the sheet sees the same expenses here as
    // in gastos.
    in.grupo = PagoConGastosGrupo{grupo.pago, a.lineas};
    in.contexto = contextoSheetDeVista(m_entorno.vista());
    in.soloLectura = soloLectura;
    in.hoy = hoyEnLima();
    // The callback runs while the sheet is being awaited, when the screen may already be gone,
    // hence its own checks. The selection is purged rather than cleared, so expenses that can
    // still be selected stay ticked. The last rebuild comes after the caches are invalidated, so
    // it does not draw from the old entries.
    RegistrarPagoSheetArgs args{std::move(in), [this, alive] {
                                    if (!alive || !m_pantalla)
                                        return;
                                    purgaSeleccion();
                                    if (m_entorno.invalidarCaches)
                                        m_entorno.invalidarCaches(false);
                                    if (m_entorno.reconstruir)
                                        m_entorno.reconstruir();
                                }};
    const HojaCubierta cubierta(*this);
    co_await abrirRegistrarPagoSheet(m_pantalla, m_entorno.deps(), std::move(args),
                                     soloLectura ? kAltoSoloLectura : 0.85);
}

// Opens the confirmed payment behind a table line for reading. A payment passed in wins over the
// one the lookup finds for the line, and a line that does not count as read-only is ignored.
QCoro::Task<void> PagosAccionesPago::abrirPagoConfirmadoSoloLecturaDesdeLinea(GastoPendiente linea,
                                                                             std::optional<Pago> pago)
{
    // A second request while the first is still open is dropped, so two sheets cannot stack.
    if (m_abriendoPagoConsulta)
        co_return;
    const auto ctrl = m_entorno.lookup();
    const Pago *dado = pago ? &*pago : nullptr;
    if (!esLineaSoloLecturaPagoConfirmado(linea, dado, m_entorno.vista(), m_entorno.pagadosPorOperacion()))
        co_return;
    const Pago *elegido = dado ? dado : pagoOperacionDeLinea(*ctrl, linea);
    if (!elegido)
        co_return;
    // The sheet needs the payment with its group, so the group is searched by payment id and the
    // first match is copied.
    std::optional<PagoConGastosGrupo> grupo;
    for (const PagoConGastosGrupo &g : ctrl->listas().pagosAgrupados)
        if (g.pago.idPago == elegido->idPago) {
            grupo = g;
            break;
        }
    if (!grupo) {
        MirethFeedback::warning(QStringLiteral("No se encontró el pago confirmado."));
        co_return;
    }
    const AliveGuard alive(this);
    // Raised after the last early return, so none of the exits above can leave it set and block
    // later openings.
    m_abriendoPagoConsulta = true;
    try {
        co_await openRegistrarPagoBorrador(*grupo, {}, true);
    } catch (...) {
        // The object may have been destroyed during the wait, so the flag is touched only behind
        // the guard, here and on the normal path.
        if (alive)
            m_abriendoPagoConsulta = false;
        // The caller still receives the failure; the catch exists only to lower the flag.
        throw;
    }
    if (alive)
        m_abriendoPagoConsulta = false;
}

QCoro::Task<void> PagosAccionesPago::abrirPagoDirectoDesdePagados(QList<GastoPendiente> seleccion)
{
    const auto ctrl = m_entorno.lookup();
    const PagosAperturaDirecta d = pagoDirectoDesdePagados(*ctrl, seleccion);
    if (d.aviso) {
        if (pantallaPresente())
            MirethFeedback::warning(*d.aviso);
        co_return;
    }
    // With neither a warning nor a group, nothing is opened.
    if (d.grupo)
        co_await openRegistrarPagoBorrador(*d.grupo, seleccion);
}

QCoro::Task<void> PagosAccionesPago::openRegistrarPagoNuevo(QList<GastoPendiente> seleccion, CuentaBancaria cuenta)
{
    const auto ctrl = m_entorno.lookup();
    // The sheet gets these filtered lines, not the raw selection; if none is left, a warning takes
    // its place. The new-payment step of openRegistrarPago passes its selection as it is.
    const QList<GastoPendiente> lineas = lineasNuevoPago(*ctrl, seleccion);
    if (lineas.isEmpty()) {
        MirethFeedback::warning(kAvisoSinSaldoNuevoPago);
        co_return;
    }
    co_await abrirSheetNuevo(lineas, cuenta);
}

QCoro::Task<void> PagosAccionesPago::openRegistrarPago(QList<GastoPendiente> seleccion, CuentaBancaria cuenta)
{
    using Paso = PagosRegistroSeleccion::Paso;
    const AliveGuard alive(this);
    const auto ctrl = m_entorno.lookup();
    const PagosRegistroSeleccion r = decidirRegistrarSeleccion(*ctrl, seleccion);
    switch (r.paso) {
    case Paso::nada:
        co_return;
    case Paso::aviso:
        MirethFeedback::warning(r.aviso);
        co_return;
    case Paso::nuevo:
        co_await abrirSheetNuevo(seleccion, cuenta);
        co_return;
    case Paso::buscarBorrador:
        break;
    }
    std::optional<Pago> pago;
    // The loaded lists are tried first, and only a draft missing from them costs a request.
    if (const Pago *enListas = pagoDesdeListasPagos(*ctrl, *r.idBorrador))
        pago = *enListas;
    if (!pago) {
        try {
            const PagoConItemsDetalle detalle = co_await m_controller.obtenerPagoConItems(*r.idBorrador);
            if (!alive)
                co_return;
            pago = detalle.pago;
        } catch (...) {
            // Not found; the warning below says so.
        }
    }
    // Repeated here because a failed request jumps over the check inside the try.
    if (!alive || !pantallaPresente())
        co_return;
    // Also receives an empty payment when the search failed; the dereference below relies on a
    // warning being given in that case.
    if (const std::optional<QString> aviso = avisoBorradorNoDisponible(pago)) {
        MirethFeedback::warning(*aviso);
        co_return;
    }
    co_await openRegistrarPagoBorrador(PagoConGastosGrupo{*pago, seleccion}, seleccion);
}

// Opens the sheet for a new payment: unlike the draft opener, it sets no group in the entry and
// takes the account from the caller.
QCoro::Task<void> PagosAccionesPago::abrirSheetNuevo(QList<GastoPendiente> lineas, CuentaBancaria cuenta)
{
    if (!pantallaPresente())
        co_return;
    const AliveGuard alive(this);
    RegistrarPagoEntrada in;
    in.gastos = std::move(lineas);
    in.cuentas = m_controller.cuentas();
    in.cuentaDetracciones = m_controller.cuentaDetracciones();
    in.cuentaInicial = std::move(cuenta);
    in.contexto = contextoSheetDeVista(m_entorno.vista());
    in.hoy = hoyEnLima();
    // The whole selection is emptied here, where an existing payment only purges it. The screen
    // needs no test of its own, since clearSelectedGastos makes it.
    RegistrarPagoSheetArgs args{std::move(in), [this, alive] {
                                    if (!alive)
                                        return;
                                    clearSelectedGastos();
                                    if (m_entorno.invalidarCaches)
                                        m_entorno.invalidarCaches(false);
                                }};
    const HojaCubierta cubierta(*this);
    co_await abrirRegistrarPagoSheet(m_pantalla, m_entorno.deps(), std::move(args));
}

// Waits for the menu and carries out the answer. The button is held weakly because it can be
// replaced while the menu is open; if it is gone afterwards, the answer is dropped.
QCoro::Task<void> PagosAccionesPago::mostrarModalPagosRegistrados(QPointer<QWidget> boton,
                                                                 QList<GastoPendiente> seleccion,
                                                                 CuentaBancaria cuenta, bool permitirExcepcion,
                                                                 QList<PagoConGastosGrupo> relacionados, bool conSaldo)
{
    using Tipo = PagosBorradorFabMenu::Eleccion::Tipo;
    if (!boton)
        co_return;
    const AliveGuard alive(this);
    // Worked out before the menu, as it decides whether the exception is offered; the same list
    // then goes to the exception flow.
    const QList<GastoPendiente> desfase = gastosConDesfaseParaExcepcion(seleccion);
    // Over the menu and whatever it opens next.
    const HojaCubierta cubierta(*this);
    // conSaldo decides whether a new payment is offered. The exception needs both the decision's
    // consent and mismatched expenses to appear, and the user's right to be enabled.
    const PagosBorradorFabMenu::Eleccion e = co_await PagosBorradorFabMenu::elegir(
        boton, relacionados, conSaldo, permitirExcepcion && !desfase.isEmpty(), puedeCerrarPorExcepcion());
    if (!alive || !boton || !pantallaPresente())
        co_return;
    switch (e.tipo) {
    case Tipo::cerrar:
        break;
    case Tipo::elegirPago: {
        // Only the chosen payment's expenses that are also ticked go to the sheet; without any in
        // common, a warning is shown instead.
        const QList<GastoPendiente> delBloque = gastosDeBloqueEnSeleccion(*e.pago, idsDeGastos(seleccion));
        if (delBloque.isEmpty())
            MirethFeedback::warning(QStringLiteral("El pago no incluye los gastos que tienes seleccionados."));
        else
            co_await openRegistrarPagoBorrador(*e.pago, delBloque);
        break;
    }
    case Tipo::excepcion:
        co_await aplicarExcepcionTesoreriaDesdeMenu(desfase);
        break;
    case Tipo::nuevoPago:
        co_await openRegistrarPagoNuevo(seleccion, cuenta);
        break;
    }
}

QCoro::Task<void> PagosAccionesPago::aplicarExcepcionTesoreriaDesdeMenu(QList<GastoPendiente> gastos)
{
    // The service refuses it too; the client does not even offer it.
    if (gastos.isEmpty() || !puedeCerrarPorExcepcion() || !m_pantalla)
        co_return;
    const AliveGuard alive(this);
    std::optional<QString> motivo;
    {
        // The inner block ends this cover as soon as the sheet answers, before the closing
        // operation starts. Coming from the menu, the menu's own cover still holds.
        const HojaCubierta cubierta(*this);
        motivo = co_await ExcepcionSheet::show(m_pantalla, ExcepcionSheetContexto::pagos, false,
                                               resumenExcepcionDesdeGastos(gastos));
    }
    // No reason means the sheet was left without confirming.
    if (!motivo || !alive || !pantallaPresente())
        co_return;
    QList<qint64> ids;
    for (const GastoPendiente &g : gastos)
        ids.append(g.idGasto);
    OperationOptions opciones;
    opciones.words = textoDeFallo;
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    // The reason and the ids are copied into the callable, so the work does not depend on this
    // coroutine's locals.
    std::function<QCoro::Task<qsizetype>()> work = [this, m = *motivo, ids] { return cerrarPorExcepcion(m, ids); };
    const OperationOutcome<qsizetype> r = co_await runOperation<qsizetype>(alive, std::move(opciones), work);
    if (!r.done() || !alive || !pantallaPresente())
        co_return;
    if (*r.value == 0)
        MirethFeedback::warning(kAvisoExcepcionSinCierre);
    else
        MirethFeedback::success(mensajeCierreExcepcion(*r.value));
}

// Closes the expenses, empties the selection and reloads. Returns how many were closed, or 0 if
// none was or the object has gone. If two of three ids are closed, it returns 2 and the whole
// selection is still emptied.
QCoro::Task<qsizetype> PagosAccionesPago::cerrarPorExcepcion(QString motivo, QList<qint64> ids)
{
    const AliveGuard alive(this);
    const QList<qint64> cerrados = co_await m_controller.cerrarGastosSinPago(motivo, ids);
    if (!alive || cerrados.isEmpty())
        co_return 0;
    // Emptied before the reload is awaited, so closed expenses do not stay ticked meanwhile. After
    // that wait only a local is read, so no further check is needed.
    m_seleccion.clear();
    if (m_entorno.reconstruir)
        m_entorno.reconstruir();
    co_await m_controller.recargarDatos(false);
    co_return cerrados.size();
}

QCoro::Task<void> PagosAccionesPago::verVoucherGasto(GastoPendiente gasto)
{
    if (!pantallaPresente())
        co_return;
    const auto ctrl = m_entorno.lookup();
    // A fiscal document only gets a notice; otherwise the dialog opens if there is something to
    // show, and nothing happens if not.
    const PagoVoucherDeGasto v = voucherDeGasto(*ctrl, gasto);
    if (v.tipo == PagoVoucherDeGasto::Tipo::fiscal)
        MirethFeedback::info(kAvisoComprobanteFiscal);
    else if (v.apertura)
        co_await abrirApertura(*v.apertura);
}

QCoro::Task<void> PagosAccionesPago::abrirVoucherPagoPdfDesdeGrupo(PagoConGastosGrupo grupo)
{
    if (!pantallaPresente())
        co_return;
    if (const std::optional<PagoVoucherApertura> a = vouchersDesdeGrupo(grupo))
        co_await abrirApertura(*a);
}

QCoro::Task<void> PagosAccionesPago::abrirVouchersDeGrupo(QList<GastoPendiente> lineas)
{
    if (!pantallaPresente())
        co_return;
    const AliveGuard alive(this);
    std::optional<GastoPendiente> linea;
    {
        // Ends before verVoucherGasto runs, which makes its own cover when it opens the dialog.
        const HojaCubierta cubierta(*this);
        linea = co_await abrirVoucherMejorDesdeGrupoGastos(m_pantalla, &m_controller, std::move(lineas));
    }
    // Without payment vouchers, the first line with one of its own.
    if (alive && linea)
        co_await verVoucherGasto(*linea);
}

QCoro::Task<void> PagosAccionesPago::abrirApertura(PagoVoucherApertura apertura)
{
    QList<FinanzasDocumentoItem> items;
    // The loaders capture this weak pointer and a copy of their entry, never the actions object,
    // so they can run after it is gone.
    const QPointer<PagosController> controller(&m_controller);
    for (const PagoVoucherEntrada &e : std::as_const(apertura.entradas)) {
        FinanzasDocumentoItem item;
        item.id = e.clave;
        item.titulo = e.titulo;
        item.subtitulo = e.nombre;
        item.nombreArchivo = e.nombreGuardar;
        item.dialogGuardarTitulo = QStringLiteral("Guardar voucher");
        // Nothing is downloaded here; the bytes are fetched when the item's loader is called.
        item.cargarBytes = [controller, e] { return descargarVoucherDePago(controller, e.fileId, e.nombre, e.idPago); };
        items.append(std::move(item));
    }
    const HojaCubierta cubierta(*this);
    co_await showFinanzasDocumentosHub(m_pantalla, std::move(items), apertura.titulo, apertura.subtitulo);
}

QCoro::Task<std::optional<QByteArray>> PagosAccionesPago::miniaturaVoucherGrupo(PagoConGastosGrupo grupo)
{
    // A group without any voucher reference is answered at once and never reaches the thumbnail
    // store.
    if (!grupoPagoTieneVoucherRef(grupo))
        co_return std::nullopt;
    const QPointer<PagosController> controller(&m_controller);
    // Named before the await: gcc 12 destroys a callable temporary inside a co_await twice.
    PagosMiniaturasVoucher::Carga carga = [controller, grupo] { return miniaturaDeGrupo(controller, grupo); };
    // Requests go by payment id, with the download handed over as a callable that runs only if the
    // store calls it.
    co_return co_await m_miniaturas.miniatura(grupo.pago.idPago, std::move(carga));
}
