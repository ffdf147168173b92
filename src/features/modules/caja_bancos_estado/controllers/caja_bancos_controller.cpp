/*
 * Keeps the active accounts, the chosen account and that account's movements, and derives totals
 * and balances from them. loadCuentas() fills the accounts and then runs loadMovimientos(), which
 * also runs after a month change or a registered transfer. Each movement load gathers its answers
 * in a Carga and copies them to the members only if no newer load has begun. Two sets of lists
 * result: the range lists hold the whole span of months asked for and feed the closing balance,
 * the visible lists hold the chosen months and feed the totals. changed() tells listeners to read
 * again.
 */
#include "features/modules/caja_bancos_estado/controllers/caja_bancos_controller.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/finance/cuentas_empresa_source.h"
#include "features/finance/models/pago_con_gastos_grupo.h"
#include "features/modules/caja_bancos/repositories/caja_bancos_repository.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_saldo_cierre_cuenta.h"
#include "features/modules/pagos/models/pago_ejecutoras_ui.h"
#include "features/modules/pagos/repositories/pagos_repository.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

const QString kTag = QStringLiteral("[CajaBancosController]");
const QString kDemoraCuentas = QStringLiteral("La carga de cuentas se demoró demasiado (timeout).");

// March 2025 gives "2025-03". The padding matters: months are compared and sorted as text, which
// matches calendar order only at fixed width.
QString mesDe(const QDate &fecha)
{
    return QStringLiteral("%1-%2").arg(fecha.year(), 4, 10, QLatin1Char('0')).arg(fecha.month(), 2, 10, QLatin1Char('0'));
}

// Undated records fall in no month.
template<typename T, typename Fecha>
QList<T> enMeses(const QList<T> &items, const QStringList &meses, Fecha fecha)
{
    QList<T> out;
    for (const T &item : items) {
        const std::optional<QDate> f = fecha(item);
        if (f && meses.contains(mesDe(*f)))
            out << item;
    }
    return out;
}

// These pick the date by which enMeses() places each kind of record in a month.
const auto fechaCobro = [](const Cobro &c) { return c.fechaCobro; };
const auto fechaPago = [](const Pago &p) { return p.fechaPago; };
const auto fechaTransferencia = [](const TransferenciaInternaLine &t) { return t.fechaMovimiento; };

} // namespace

// What one load has gathered, held apart from the members so that a failed or superseded load
// never mixes its records into them. `saldo` stays empty when no opening balance was asked for.
struct CajaBancosController::Carga
{
    QList<Cobro> cobros;
    QList<Pago> pagos;
    QList<PagoConGastosGrupo> grupos;
    QList<TransferenciaInternaLine> transferencias;
    std::optional<Decimal> saldo;
    bool cortada = false;
};

// The repositories and the store are held by reference and must outlive the controller. The
// starting period key is read from m_periodo, so that member has to stay declared before
// m_ultimoPeriodoKey. Nothing is loaded here.
CajaBancosController::CajaBancosController(CuentasEmpresaSource &empresa, CobrosRepository &cobros, PagosRepository &pagos,
                                           CajaBancosRepository &cajaBancos, FinanzasPeriodoStore &periodo, QObject *parent)
    : QObject(parent)
    , m_empresa(empresa)
    , m_cobrosRepo(cobros)
    , m_pagosRepo(pagos)
    , m_cajaBancos(cajaBancos)
    , m_periodo(periodo)
    , m_ultimoPeriodoKey(periodoKey())
{
    // Ends with this object: a disposed controller hears no more month changes.
    connect(&m_periodo, &FinanzasPeriodoStore::changed, this, &CajaBancosController::onPeriodoChanged);
}

// An idInstrumento of 0 with idCuenta 12 gives 12. With neither at least 1 the result is empty,
// and the load then asks for collections alone.
std::optional<qint64> CajaBancosController::instrumentoLibro(const CuentaBancaria &cuenta)
{
    if (cuenta.idInstrumento && *cuenta.idInstrumento >= 1)
        return cuenta.idInstrumento;
    if (cuenta.idCuenta >= 1)
        return cuenta.idCuenta;
    return std::nullopt;
}

// Sorts the choice and walks month by month between its ends: "2025-02" and "2024-11" give
// 2024-11, 2024-12, 2025-01 and 2025-02. The order of choosing does not matter.
QStringList CajaBancosController::mesesPedidos(const MesesSeleccion &meses)
{
    if (!meses || meses->isEmpty())
        return {};
    QStringList orden = *meses;
    orden.sort();
    const QDate primero = QDate::fromString(orden.first() + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    const QDate ultimo = QDate::fromString(orden.last() + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    // If either end cannot be read as a month there is no span to walk, so the sorted choice is
    // used as it is.
    if (!primero.isValid() || !ultimo.isValid())
        return orden;
    QStringList out;
    for (QDate d = primero; d <= ultimo; d = d.addMonths(1))
        out << mesDe(d);
    return out;
}

QString CajaBancosController::periodoKey() const
{
    return periodoFiltroStoreKey(mesesFiltro());
}

MesesSeleccion CajaBancosController::mesesFiltro() const
{
    return m_periodo.mesesMultiYyyyMmPara(kModulo);
}

// Writes only to the store; the reload follows when the store's signal reaches onPeriodoChanged().
void CajaBancosController::setMesesFiltro(const MesesSeleccion &meses)
{
    m_periodo.setMesesMultiPara(kModulo, meses);
}

// The store holds months for several modules, so its signal may concern another one. Comparing
// keys avoids a reload when this module's months are the same as before.
void CajaBancosController::onPeriodoChanged()
{
    const QString key = periodoKey();
    if (key == m_ultimoPeriodoKey)
        return;
    // Stored before notifying, so a listener that triggers the signal again does not start a
    // second load for the same months.
    m_ultimoPeriodoKey = key;
    emit changed();
    startDetached(loadMovimientos(), kTag);
}

// The caller has to run loadMovimientos() afterwards; until then the lists and the opening balance
// belong to the previous account.
void CajaBancosController::setCuenta(std::optional<qint64> idCuenta)
{
    if (idCuenta == m_idCuenta)
        return;
    m_idCuenta = idCuenta;
    emit changed();
}

// Looks only among the loaded active accounts, so an id whose account is no longer active gives
// none, even though the id itself stays selected.
std::optional<CuentaBancaria> CajaBancosController::cuentaSeleccionada() const
{
    if (!m_idCuenta)
        return std::nullopt;
    for (const CuentaBancaria &c : m_cuentas)
        if (c.idCuenta == *m_idCuenta)
            return c;
    return std::nullopt;
}

// Loads accounts first because the movement load looks up the chosen account in m_cuentas. The
// guard is tested after the wait, before any member is touched, since the controller may be gone
// by then.
QCoro::Task<void> CajaBancosController::loadCuentas()
{
    const AliveGuard alive(this);
    m_loading = true;
    m_error.reset();
    emit changed();
    try {
        const QList<CuentaBancaria> todas =
            co_await withTimeout([this] { return m_empresa.listCuentas(); }, m_limiteCuentas, kDemoraCuentas);
        if (!alive)
            co_return;
        QList<CuentaBancaria> activas;
        for (const CuentaBancaria &c : todas)
            if (c.esActivo)
                activas << c;
        m_cuentas = activas;
        // The first active account is only a default; an earlier choice survives a reload.
        if (!m_cuentas.isEmpty() && !m_idCuenta)
            m_idCuenta = m_cuentas.first().idCuenta;
    } catch (const CancelledException &) {
        // A cancellation is passed on, not shown as an error.
        throw;
    } catch (...) {
        if (!alive)
            co_return;
        m_error = textoPropioDelFallo(std::current_exception());
        m_cuentas.clear();
        m_loading = false;
        emit changed();
        co_return;
    }
    // Ends the loading mark itself, unless a newer load still runs.
    co_await loadMovimientos();
}

QCoro::Task<void> CajaBancosController::loadMovimientos()
{
    const AliveGuard alive(this);
    // Each call takes a new number; a load whose number is no longer the latest discards its
    // outcome.
    const int generacion = ++m_generacion;
    const std::optional<CuentaBancaria> cuenta = cuentaSeleccionada();
    const auto vaciar = [this] {
        m_cobros.clear();
        m_pagos.clear();
        m_transferencias.clear();
        m_cobrosRango.clear();
        m_pagosRango.clear();
        m_transferenciasRango.clear();
        m_ejecutorasPorPago.clear();
        m_saldoAnteriorServidor.reset();
        m_cortadas = false;
    };
    // With no account there is nothing to ask for. This is an empty state, not a failure, so the
    // totals read zero instead of none.
    if (!cuenta) {
        vaciar();
        m_movimientosFallidos = false;
        // An older load still running is superseded by this one.
        m_loading = false;
        emit changed();
        co_return;
    }
    m_loading = true;
    m_error.reset();
    emit changed();
    const MesesSeleccion meses = mesesFiltro();
    try {
        QCoro::Task<Carga> cargando = cargarMovimientosDeCuenta(*cuenta, meses);
        Carga carga = co_await std::move(cargando);
        // The guard comes first because the number is a member. A superseded load leaves m_loading
        // alone, as the newer load is in charge of it.
        if (!alive || generacion != m_generacion)
            co_return;
        // With no months chosen everything is kept, undated records included; with months,
        // enMeses() drops the undated ones.
        const QStringList pedidos = mesesPedidos(meses);
        if (pedidos.isEmpty()) {
            m_cobrosRango = carga.cobros;
            m_pagosRango = carga.pagos;
            m_transferenciasRango = carga.transferencias;
        } else {
            m_cobrosRango = enMeses(carga.cobros, pedidos, fechaCobro);
            m_pagosRango = enMeses(carga.pagos, pedidos, fechaPago);
            m_transferenciasRango = enMeses(carga.transferencias, pedidos, fechaTransferencia);
        }
        // Choosing January and March also loads February. It stays in the range lists, so the
        // balance can run through it, but is removed from the visible ones.
        if (meses && !meses->isEmpty()) {
            m_cobros = enMeses(m_cobrosRango, *meses, fechaCobro);
            m_pagos = enMeses(m_pagosRango, *meses, fechaPago);
            m_transferencias = enMeses(m_transferenciasRango, *meses, fechaTransferencia);
        } else {
            m_cobros = m_cobrosRango;
            m_pagos = m_pagosRango;
            m_transferencias = m_transferenciasRango;
        }
        m_saldoAnteriorServidor = carga.saldo ? std::optional<Decimal>(carga.saldo->roundedToCents()) : std::nullopt;
        m_ejecutorasPorPago.clear();
        for (const PagoConGastosGrupo &g : std::as_const(carga.grupos)) {
            QList<std::optional<QString>> nombres;
            for (const GastoPendiente &gasto : g.gastos)
                nombres << gasto.ejecutoraNombre;
            // Payments without a summary get no entry, so a missing key means there is no name to
            // show.
            const QString resumen = ejecutorasResumenDesdeNombres(nombres).value_or(QString());
            if (!resumen.isEmpty())
                m_ejecutorasPorPago.insert(g.pago.idPago, resumen);
        }
        m_cortadas = carga.cortada;
        m_movimientosFallidos = false;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // The failure of an older load is dropped too; otherwise it would wipe the figures of the
        // newer one.
        if (!alive || generacion != m_generacion)
            co_return;
        m_error = textoPropioDelFallo(std::current_exception());
        // Old figures are cleared so they cannot pass for the new selection, and the mark below
        // makes the totals answer none instead of zero.
        vaciar();
        m_movimientosFallidos = true;
    }
    m_loading = false;
    emit changed();
}

// Sends the requests of one account for the whole span of months and joins them in one Carga. It
// writes no member, which leaves loadMovimientos() to decide whether the result still counts. Four
// months with an instrument make sixteen list requests, plus one for the opening balance when
// there is an opening month.
QCoro::Task<CajaBancosController::Carga> CajaBancosController::cargarMovimientosDeCuenta(CuentaBancaria cuenta,
                                                                                         MesesSeleccion meses)
{
    const std::optional<qint64> instrumento = instrumentoLibro(cuenta);
    const std::optional<QString> apertura = mesAperturaDesdeMeses(meses);
    // No months means one round with an empty month, which stands for all of them; an empty list
    // would skip the loop and ask for nothing.
    QStringList pedidos = mesesPedidos(meses);
    if (pedidos.isEmpty())
        pedidos << QString();

    // Shared because every request's coroutine keeps its own hold on the destination while it
    // waits.
    auto carga = std::make_shared<Carga>();
    // Each answer lands in the shared load; one that reaches its limit marks it cut.
    const auto juntar = []<typename T>(QCoro::Task<QList<T>> leyendo, std::shared_ptr<Carga> destino,
                                        QList<T> Carga::*lista, int limite) -> QCoro::Task<void> {
        // Parts are appended as they arrive, so the lists are not in month order.
        QList<T> parte = co_await std::move(leyendo);
        // The size is read before the part is moved away. With a limit of 200, 199 records count
        // as complete and 200 as cut, even if there were exactly 200. One cut part marks the whole
        // load.
        destino->cortada = destino->cortada || parte.size() >= limite;
        ((*destino).*lista).append(std::move(parte));
    };

    // All requests run side by side; the join raises the first failure only
    // once every one has ended.
    std::vector<QCoro::Task<void>> pedidosEnCurso;
    for (const QString &mes : std::as_const(pedidos)) {
        CobrosListQuery q;
        // Without a book instrument the collections are sought by account id.
        q.idInstrumentoLibro = instrumento;
        if (!instrumento)
            q.idCuentaEmpresa = cuenta.idCuenta;
        q.mes = mes;
        q.limit = kLimiteListas;
        q.mesPorFechaOperacion = !mes.isEmpty();
        pedidosEnCurso.push_back(juntar(m_cobrosRepo.listCobros(q), carga, &Carga::cobros, kLimiteListas));
        // Payments, groups and transfers can be asked for only by instrument, so their lists stay
        // empty here.
        if (!instrumento)
            continue;
        PagosListQuery qp;
        qp.idInstrumentoLibro = instrumento;
        qp.mes = mes;
        qp.limit = kLimiteListas;
        pedidosEnCurso.push_back(juntar(m_pagosRepo.listPagos(qp), carga, &Carga::pagos, kLimiteListas));
        PagosAgrupadosQuery qg;
        qg.idInstrumentoLibro = instrumento;
        qg.mes = mes;
        qg.limit = kLimiteListas;
        pedidosEnCurso.push_back(
            juntar(m_pagosRepo.listPagosAgrupadosConGastos(qg), carga, &Carga::grupos, kLimiteListas));
        pedidosEnCurso.push_back(juntar(m_cajaBancos.listTransferencias(*instrumento, mes), carga,
                                        &Carga::transferencias, kLimiteTransferencias));
    }
    // The balance is asked up to a date derived from the opening month, and is what the chosen
    // period starts from.
    if (apertura && instrumento) {
        const QDate hasta = ultimoDiaMesAnteriorYyyyMm(*apertura).date();
        // This lambda is a temporary that is gone while its coroutine still waits. It therefore
        // captures nothing and receives all it needs by value.
        pedidosEnCurso.push_back([](QCoro::Task<Decimal> leyendo, std::shared_ptr<Carga> destino) -> QCoro::Task<void> {
            destino->saldo = co_await std::move(leyendo);
        }(m_pagosRepo.getSaldoInstrumentoLibro(*instrumento, hasta), carga));
    }
    co_await whenAll(std::move(pedidosEnCurso));
    // Moving out is possible only now that the join has ended and no request writes to the load
    // any more.
    co_return std::move(*carga);
}

// Adds the visible collections and the incoming transfers; the opening balance is not part of it.
std::optional<Decimal> CajaBancosController::totalIngresos() const
{
    if (m_movimientosFallidos)
        return std::nullopt;
    Decimal total;
    for (const Cobro &c : m_cobros)
        total += c.monto;
    for (const TransferenciaInternaLine &t : m_transferencias)
        if (t.esEntradaCuenta)
            total += t.monto;
    return total.roundedToCents();
}

std::optional<Decimal> CajaBancosController::totalSalidas() const
{
    if (m_movimientosFallidos)
        return std::nullopt;
    Decimal total;
    // A missing or negative commission counts as zero: a payment of 100 with 3.50 adds 103.50,
    // with -2 it adds 100.
    for (const Pago &p : m_pagos)
        total += p.monto + std::max(p.comisionBancaria.value_or(Decimal()), Decimal());
    for (const TransferenciaInternaLine &t : m_transferencias)
        if (!t.esEntradaCuenta)
            total += t.monto;
    return total.roundedToCents();
}

std::optional<Decimal> CajaBancosController::totalItf() const
{
    if (m_movimientosFallidos)
        return std::nullopt;
    Decimal total;
    for (const Cobro &c : m_cobros)
        total += c.itf.value_or(Decimal());
    for (const Pago &p : m_pagos)
        total += p.itf.value_or(Decimal());
    // Only outgoing transfers add their `itf`; one reported on an incoming transfer is ignored.
    for (const TransferenciaInternaLine &t : m_transferencias)
        if (!t.esEntradaCuenta)
            total += t.itf.value_or(Decimal());
    return total.roundedToCents();
}

// Needs both an opening month in the present filter and a balance brought by the last load.
bool CajaBancosController::usaSaldoAnteriorMes() const
{
    return mesAperturaDesdeMeses(mesesFiltro()).has_value() && m_saldoAnteriorServidor.has_value();
}

// Falls back to the account's initial balance when the service gave none, for instance for an
// account without a book instrument.
Decimal CajaBancosController::saldoAperturaLedger(const CuentaBancaria &cuenta) const
{
    if (usaSaldoAnteriorMes())
        return m_saldoAnteriorServidor->roundedToCents();
    return cuenta.saldoInicial.roundedToCents();
}

// Runs over the range lists, not the visible ones: leaving out a gap month would lose its
// movements from the balance. A cut load gives none because a partial list would yield a wrong
// figure.
std::optional<Decimal> CajaBancosController::saldoCierreLedger(const CuentaBancaria &cuenta) const
{
    if (m_movimientosFallidos || m_cortadas)
        return std::nullopt;
    const MesesSeleccion meses = mesesFiltro();
    // With all months loaded the movements start at the beginning, so the account's initial
    // balance is the opening.
    const Decimal apertura =
        !meses || meses->isEmpty() ? cuenta.saldoInicial.roundedToCents() : saldoAperturaLedger(cuenta);
    try {
        return calcularSaldoCierreCuentaLedger(m_cobrosRango, m_pagosRango, m_transferenciasRango, apertura);
    } catch (const AppException &) {
        // An undated collection or transfer: no balance can place it.
        return std::nullopt;
    }
}

// No account selected gives zero, whereas an account whose balance cannot be known gives none.
std::optional<Decimal> CajaBancosController::saldoCierreKpiActual() const
{
    const std::optional<CuentaBancaria> cuenta = cuentaSeleccionada();
    if (!cuenta)
        return Decimal();
    return saldoCierreLedger(*cuenta);
}

// Opening balance plus the income of the visible months: 500 and 120 give 620. Rounded again after
// the sum.
std::optional<Decimal> CajaBancosController::totalIngresosResumen(const CuentaBancaria &cuenta) const
{
    const std::optional<Decimal> ingresos = totalIngresos();
    if (!ingresos)
        return std::nullopt;
    return (*ingresos + saldoAperturaLedger(cuenta)).roundedToCents();
}

// Hands over the range lists together with the visible months, so the statement can carry its
// balance through gap months. Without a selected account the opening and the currency keep their
// defaults.
EstadoCuentaFuente CajaBancosController::fuenteEstadoCuenta() const
{
    EstadoCuentaFuente f;
    f.cobros = m_cobrosRango;
    f.pagos = m_pagosRango;
    f.transferencias = m_transferenciasRango;
    f.ejecutorasPorPago = m_ejecutorasPorPago;
    f.usaSaldoAnteriorMes = usaSaldoAnteriorMes();
    if (const std::optional<CuentaBancaria> cuenta = cuentaSeleccionada()) {
        f.saldoApertura = saldoAperturaLedger(*cuenta);
        f.moneda = cuenta->moneda;
    }
    f.mesesVisibles = mesesFiltro();
    return f;
}

// Reloading shows the new transfer and its effect on the balances. A failed reload is kept as
// error() and does not reach the caller as if the creation had failed.
QCoro::Task<void> CajaBancosController::registrarTransferenciaInterna(TransferenciaNueva transferencia)
{
    const AliveGuard alive(this);
    co_await m_cajaBancos.crearTransferenciaInterna(std::move(transferencia));
    if (!alive)
        co_return;
    co_await loadMovimientos();
}

// Goes straight to the repository and touches no state, so the selected account and its lists stay
// as they are; failures reach the caller.
QCoro::Task<QList<TransferenciaInternaLine>> CajaBancosController::transferenciasDe(qint64 idInstrumento, QString mes)
{
    return m_cajaBancos.listTransferencias(idInstrumento, std::move(mes));
}
