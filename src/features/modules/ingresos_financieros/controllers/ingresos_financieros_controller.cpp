/*
 * Loads the financial income of the chosen account and months, and writes new or changed entries
 * through the cobros repository. loadCuentas() reads the accounts and then the income; a change of
 * months in the shared store reloads the income by itself, while a change of account only
 * announces itself. Each load takes a generation number so that only the newest may store its
 * result, and a shared counter tracks the loads running. Each write is followed by a reload before
 * its caller gets the result. As the controller can be destroyed during any wait, the coroutines
 * that use its state check an AliveGuard after resuming.
 */
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/finance/cuentas_empresa_source.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/lista_por_meses.h"

// mesesFiltro() already reads m_periodo here, so that member must be declared before
// m_lastPeriodoKey in the class. Starting from the current key keeps a first signal with the same
// months from causing a reload. Nothing is loaded yet.
IngresosFinancierosController::IngresosFinancierosController(CobrosRepository &cobros, CuentasEmpresaSource &cuentas,
                                                             FinanzasPeriodoStore &periodo, QObject *parent)
    : QObject(parent)
    , m_cobros(cobros)
    , m_cuentasEmpresa(cuentas)
    , m_periodo(periodo)
    , m_lastPeriodoKey(periodoFiltroStoreKey(mesesFiltro()))
{
    connect(&m_periodo, &FinanzasPeriodoStore::changed, this, &IngresosFinancierosController::onPeriodoChanged);
}

// Empty both when no account is chosen and when the chosen id is not in the loaded list; callers
// that need the difference also look at m_idCuentaSeleccionada.
std::optional<CuentaBancaria> IngresosFinancierosController::cuentaSeleccionada() const
{
    if (!m_idCuentaSeleccionada)
        return std::nullopt;
    for (const CuentaBancaria &c : m_cuentas)
        if (c.idCuenta == *m_idCuentaSeleccionada)
            return c;
    return std::nullopt;
}

// Only records the choice: the rows remain those of the former account until loadIngresos() is
// run.
void IngresosFinancierosController::setCuenta(std::optional<qint64> id)
{
    if (id == m_idCuentaSeleccionada)
        return;
    m_idCuentaSeleccionada = id;
    emit changed();
}

MesesSeleccion IngresosFinancierosController::mesesFiltro() const
{
    return m_periodo.mesesMultiYyyyMmPara(kModulo);
}

// No reload here: the store's changed signal brings it through onPeriodoChanged().
void IngresosFinancierosController::setMesesFiltro(const MesesSeleccion &meses)
{
    m_periodo.setMesesMultiPara(kModulo, meses);
}

// Has a value only when the list was cut at the limit, so a complete list needs no "first N"
// notice.
std::optional<int> IngresosFinancierosController::primerosIngresos() const
{
    return m_cortados ? std::optional<int>(kLimiteIngresos) : std::nullopt;
}

void IngresosFinancierosController::onPeriodoChanged()
{
    const QString key = periodoFiltroStoreKey(mesesFiltro());
    // The store keeps months per module and its signal does not say whose changed; an equal key
    // means ours did not.
    if (key == m_lastPeriodoKey)
        return;
    // Stored before emitting, so a slot that sets off the signal again does not start a second
    // load.
    m_lastPeriodoKey = key;
    emit changed();
    startDetached(loadIngresos(), QStringLiteral("[IngresosFinancierosController]"));
}

// Removes the first "Exception: " (11 characters) wherever it stands: "Exception: sin red" becomes
// "sin red". Other text passes unchanged.
QString IngresosFinancierosController::sinPrefijo(const QString &text)
{
    QString out = text;
    const int at = out.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        out.remove(at, 11);
    return out;
}

// Runs the income load inside its own, so m_loadsRunning goes 1, 2, 1, 0 and does not touch 0
// between the two. Every exit with the controller alive must lower the count exactly once, or the
// loading state would never end.
QCoro::Task<void> IngresosFinancierosController::loadCuentas()
{
    const AliveGuard alive(this);
    const quint64 generation = ++m_cuentasGeneration;
    ++m_loadsRunning;
    m_error.reset();
    emit changed();
    bool ok = false;
    try {
        QCoro::Task<QList<CuentaBancaria>> reading = m_cuentasEmpresa.listCuentas();
        const QList<CuentaBancaria> todas = co_await std::move(reading);
        // After destruction even the counter is gone, so this leaves without touching any member.
        if (!alive)
            co_return;
        if (generation == m_cuentasGeneration) {
            m_cuentas = FinanzasCuentaFilters::cuentasOperativas(todas);
            // A single account is chosen without asking, but an earlier choice is kept, even if
            // its id is no longer listed.
            if (m_cuentas.size() == 1 && !m_idCuentaSeleccionada)
                m_idCuentaSeleccionada = m_cuentas.first().idCuenta;
        }
        ok = true;
    } catch (const CancelledException &) {
        // Own catch: a count of loads running, not a busy mark; what was loaded stays.
        if (alive) {
            --m_loadsRunning;
            emit changed();
        }
        co_return;
    } catch (...) {
        if (!alive)
            co_return;
        if (generation == m_cuentasGeneration)
            m_error = sinPrefijo(describeException(std::current_exception()));
    }
    // Skipped after a failure, because loadIngresos() begins by clearing m_error and would wipe
    // the message just stored.
    if (ok) {
        QCoro::Task<void> ingresos = loadIngresos();
        co_await std::move(ingresos);
        if (!alive)
            co_return;
    }
    --m_loadsRunning;
    emit changed();
}

QCoro::Task<void> IngresosFinancierosController::loadIngresos()
{
    const AliveGuard alive(this);
    // If January is still being read when February is asked for, January ends with 1 against 2 and
    // its rows are dropped, though it still lowers the counter.
    const quint64 generation = ++m_ingresosGeneration;
    ++m_loadsRunning;
    m_error.reset();
    emit changed();
    CobrosListQuery query;
    if (const std::optional<CuentaBancaria> c = cuentaSeleccionada())
        query.idInstrumentoLibro = FinanzasCuentaFilters::idInstrumentoLibro(*c);
    // Reached with no account chosen, one not in the list, or one without a ledger instrument. The
    // plain account id is used instead; if that is empty too, the query covers all accounts.
    if (!query.idInstrumentoLibro)
        query.idCuentaEmpresa = m_idCuentaSeleccionada;
    query.soloFinanciero = true;
    query.limit = kLimiteIngresos;
    const MesesSeleccion meses = mesesFiltro();
    // Holds a copy of the query, so each month's read sets its own `mes` without altering the
    // others.
    const std::function<QCoro::Task<QList<Cobro>>(QString)> leer = [this, query](QString mes) {
        CobrosListQuery q = query;
        q.mes = std::move(mes);
        return m_cobros.listCobros(q);
    };
    try {
        QCoro::Task<ListaPorMeses<Cobro>> reading = leerPorMeses<Cobro>(leer, meses, kLimiteIngresos);
        const ListaPorMeses<Cobro> lista = co_await std::move(reading);
        if (!alive)
            co_return;
        if (generation == m_ingresosGeneration) {
            QList<Cobro> kept;
            // With several months chosen, rows dated outside them are dropped, and so are rows
            // without a date: for January and March, a February row goes. With one month or none,
            // the rows are kept as they came.
            for (const Cobro &c : lista.items)
                if (!meses || meses->size() <= 1 || (c.fechaCobro && fechaEnMesesSeleccionados(*c.fechaCobro, *meses)))
                    kept << c;
            m_ingresos = kept;
            // Comes from the reading, not from the rows kept, so a list shorter than the limit
            // after filtering can still be marked as cut.
            m_cortados = lista.cortada;
        }
    } catch (const CancelledException &) {
        // Own catch: a count of loads running, not a busy mark; what was loaded stays.
        if (alive) {
            --m_loadsRunning;
            emit changed();
        }
        co_return;
    } catch (...) {
        if (!alive)
            co_return;
        if (generation == m_ingresosGeneration) {
            m_error = sinPrefijo(describeException(std::current_exception()));
            // Old rows might belong to another account or month, so a failure empties the list,
            // whereas a cancelled load leaves it.
            m_ingresos.clear();
            m_cortados = false;
        }
    }
    --m_loadsRunning;
    emit changed();
}

// The type and origin are fixed here, which makes both new entries and draft edits financial
// income. `medioPago` is not filled in; actualizarIngresoBorrador() sets it.
CobroNuevo IngresosFinancierosController::cobroDe(const IngresoFinancieroNuevo &ingreso)
{
    CobroNuevo cobro;
    cobro.fechaCobro = ingreso.fechaCobro;
    cobro.monto = ingreso.monto;
    cobro.moneda = ingreso.moneda;
    cobro.metodo = ingreso.metodo;
    cobro.idBilletera = ingreso.idBilletera;
    cobro.idInstrumentoLibro = ingreso.idInstrumentoLibro;
    cobro.tipoCobro = QStringLiteral("otros");
    cobro.origenCobro = QStringLiteral("financiero");
    cobro.referencia = ingreso.referencia;
    cobro.nombrePdfVoucher = ingreso.nombrePdfVoucher;
    cobro.cobroFileId = ingreso.cobroFileId;
    cobro.conceptoFinanciero = ingreso.conceptoFinanciero;
    cobro.subtipoFinanciero = ingreso.subtipoFinanciero;
    cobro.confirmarMontoAlto = ingreso.confirmarMontoAlto;
    cobro.idEconomico = ingreso.idEconomico;
    return cobro;
}

// Takes the entry by value so that it lives through the wait. loadIngresos() keeps its failures in
// m_error and does not throw, so a write that succeeded is still returned when the reload fails.
QCoro::Task<Cobro> IngresosFinancierosController::recargarTras(Cobro escrito)
{
    const AliveGuard alive(this);
    QCoro::Task<void> reload = loadIngresos();
    co_await std::move(reload);
    if (!alive)
        throw CancelledException();
    co_return escrito;
}

QCoro::Task<Cobro> IngresosFinancierosController::registrarIngresoFinanciero(IngresoFinancieroNuevo ingreso)
{
    const AliveGuard alive(this);
    QCoro::Task<Cobro> writing = m_cobros.crearCobro(cobroDe(ingreso));
    // A failed write throws from here straight to the caller, with no reload and m_error
    // untouched.
    Cobro creado = co_await std::move(writing);
    if (!alive)
        throw CancelledException();
    QCoro::Task<Cobro> recarga = recargarTras(std::move(creado));
    const Cobro escrito = co_await std::move(recarga);
    co_return escrito;
}

QCoro::Task<Cobro> IngresosFinancierosController::actualizarIngresoBorrador(IngresoFinancieroCambio cambio)
{
    const AliveGuard alive(this);
    CobroBorradorCambio borrador;
    borrador.idCobro = cambio.idCobro;
    borrador.datos = cobroDe(cambio.datos);
    borrador.datos.medioPago = cambio.datos.metodo;
    borrador.idCuentaEmpresa = cambio.idCuentaEmpresa;
    borrador.limpiarVoucher = cambio.limpiarVoucher;
    QCoro::Task<Cobro> writing = m_cobros.actualizarCobroBorrador(borrador);
    Cobro actualizado = co_await std::move(writing);
    if (!alive)
        throw CancelledException();
    QCoro::Task<Cobro> recarga = recargarTras(std::move(actualizado));
    const Cobro escrito = co_await std::move(recarga);
    co_return escrito;
}

QCoro::Task<Cobro> IngresosFinancierosController::confirmarIngresoBorrador(qint64 idCobro)
{
    const AliveGuard alive(this);
    QCoro::Task<Cobro> writing = m_cobros.confirmarCobroBorrador(idCobro);
    Cobro confirmado = co_await std::move(writing);
    if (!alive)
        throw CancelledException();
    QCoro::Task<Cobro> recarga = recargarTras(std::move(confirmado));
    const Cobro escrito = co_await std::move(recarga);
    co_return escrito;
}

// Gives a list in which an entry of this instrument and date can be looked up. The current filter
// is reloaded if it covers both; otherwise, or if that list is cut, one month of the one
// instrument is read apart.
QCoro::Task<QList<Cobro>> IngresosFinancierosController::releerIngresos(qint64 idInstrumentoLibro, QDate fecha)
{
    const AliveGuard alive(this);
    const std::optional<CuentaBancaria> cuenta = cuentaSeleccionada();
    // No chosen account means all of them, which covers any instrument. A chosen id missing from
    // the list covers none.
    const bool cuentaCubre = !m_idCuentaSeleccionada
                             || (cuenta && FinanzasCuentaFilters::idInstrumentoLibro(*cuenta) == idInstrumentoLibro);
    const MesesSeleccion meses = mesesFiltro();
    const bool mesCubre = !meses || meses->isEmpty() || fechaEnMesesSeleccionados(fecha, *meses);
    if (cuentaCubre && mesCubre && !m_cortados) {
        QCoro::Task<void> reload = loadIngresos();
        co_await std::move(reload);
        if (!alive)
            throw CancelledException();
        // The failed reload has emptied m_ingresos; throwing keeps the caller from reading that as
        // "no such entry".
        if (m_error)
            throw AppException(*m_error);
        if (!m_cortados)
            co_return m_ingresos;
    }
    // With January on screen and a date in March, the query asks for March only. The rows go to
    // the caller alone: the shown list, the error and the loading count stay as they were.
    CobrosListQuery query;
    query.idInstrumentoLibro = idInstrumentoLibro;
    query.mes = fecha.toString(QStringLiteral("yyyy-MM"));
    query.soloFinanciero = true;
    query.limit = kLimiteIngresos;
    QCoro::Task<QList<Cobro>> reading = m_cobros.listCobros(query);
    QList<Cobro> lista = co_await std::move(reading);
    if (!alive)
        throw CancelledException();
    co_return lista;
}

// Hands over the repository's own task without waiting on it, so a failure reaches the caller and
// not m_error, and no loading state is shown.
QCoro::Task<VoucherSubido> IngresosFinancierosController::uploadVoucher(QString nombreArchivo, QByteArray bytes)
{
    return m_cobros.uploadVoucher(std::move(nombreArchivo), std::move(bytes));
}

QCoro::Task<std::optional<QByteArray>> IngresosFinancierosController::downloadVoucher(QString fileId,
                                                                                     std::optional<qint64> idCobro,
                                                                                     std::optional<QString> nombre)
{
    return m_cobros.downloadVoucher(std::move(fileId), idCobro, std::move(nombre));
}
