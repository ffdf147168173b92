/*
 * Keeps the accounts, pending services and collections shown for the chosen months, with search
 * indexes beside the lists, and emits changed when there is something to redraw. A change of
 * months reloads both lists, a change of account reloads the collections, and a write reloads both
 * after it succeeds. Period loads go through cargarDelPeriodo, which uses sequence counters and a
 * check of the current selection to drop late answers. Coroutines hold an AliveGuard because the
 * controller can be destroyed while they wait.
 */
#include "features/modules/finanzas/cobros_controller.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/async/alive_guard.h"
#include "features/finance/cuentas_empresa_source.h"
#include "features/modules/cobros/repositories/cobros_repository.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/lista_por_meses.h"

#include <QJsonObject>

#include <algorithm>
#include <map>

namespace {

const QString kTag = QStringLiteral("[CobrosController]");
const QString kDemoraCuentas = QStringLiteral("La carga de cuentas se demoró demasiado (timeout).");

// A record without a date is in no month. The selection is dereferenced unchecked, so callers must
// pass one that is set.
bool enMeses(const std::optional<QDate> &fecha, const MesesSeleccion &meses)
{
    return fecha && fechaEnMesesSeleccionados(*fecha, *meses);
}

QStringList tiposCuenta()
{
    return {QStringLiteral("cuenta_bancaria")};
}

// The day is taken after converting to local time, since the two can differ: 02:00 UTC on 1 May is
// still 30 April at UTC-5.
std::optional<QDate> fechaLocal(const std::optional<QDateTime> &fecha)
{
    if (!fecha)
        return std::nullopt;
    return fecha->toLocalTime().date();
}

// Missing optional fields become empty strings, so they add no text to match. The order is the one
// the list arrived in.
RecordSearchRules<ServicioPendiente> reglasPendientes()
{
    RecordSearchRules<ServicioPendiente> r;
    r.id = [](const ServicioPendiente &s) { return s.idServicio; };
    r.texts = [](const ServicioPendiente &s, const NoRelatedRecords &) {
        return QStringList{s.clienteLabel(),           s.codigo.value_or(QString()), s.numeroGuiaRemision.value_or(QString()),
                           s.origen.value_or(QString()), s.destino.value_or(QString()), s.ejecutoraNombre.value_or(QString()),
                           s.descripcionCorta()};
    };
    r.order = RecordOrder::asServed;
    return r;
}

RecordSearchRules<Cobro> reglasCobros()
{
    RecordSearchRules<Cobro> r;
    r.id = [](const Cobro &c) { return c.idCobro; };
    r.texts = [](const Cobro &c, const NoRelatedRecords &) {
        return QStringList{c.terceroNombre.value_or(QString()),         c.terceroNroDoc.value_or(QString()),
                           c.clienteServicioNombre.value_or(QString()), c.clienteServicioNroDoc.value_or(QString()),
                           c.servicioGuia.value_or(QString()),          c.referencia.value_or(QString()),
                           c.ejecutoraNombre.value_or(QString())};
    };
    r.order = RecordOrder::asServed;
    return r;
}

} // namespace

// periodoKey() reads m_periodo during initialisation, so m_periodo has to be declared before
// m_periodoKeyActual in the class.
CobrosController::CobrosController(CobrosRepository &repository, CuentasEmpresaSource &empresa,
                                   FinanzasPeriodoStore &periodo, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_empresa(empresa)
    , m_periodo(periodo)
    , m_periodoKeyActual(periodoKey())
    , m_indicePendientes(reglasPendientes())
    , m_indiceContexto(reglasPendientes())
    , m_indiceCobros(reglasCobros())
{
    // Ends with this object: a disposed controller hears no more month changes.
    connect(&m_periodo, &FinanzasPeriodoStore::changed, this, &CobrosController::onPeriodoChanged);
}

// A text form of the month selection, used both to notice a real change and to tell whether an
// answer still fits the months on screen.
QString CobrosController::periodoKey() const
{
    return periodoFiltroStoreKey(mesesFiltro());
}

MesesSeleccion CobrosController::mesesFiltro() const
{
    return m_periodo.mesesMultiYyyyMmPara(kModulo);
}

void CobrosController::setMesesFiltro(const MesesSeleccion &meses)
{
    const QString key = periodoFiltroStoreKey(meses);
    if (key == m_periodoKeyActual)
        return;
    // Taken before the store is written, so its own notice finds nothing new.
    m_periodoKeyActual = key;
    m_periodo.setMesesMultiPara(kModulo, meses);
    emit changed();
    startDetached(recargarPorPeriodo(), kTag);
}

// The key is that of this module's months, so a notice that leaves them as they were reloads
// nothing.
void CobrosController::onPeriodoChanged()
{
    const QString key = periodoKey();
    if (key == m_periodoKeyActual)
        return;
    m_periodoKeyActual = key;
    emit changed();
    startDetached(recargarPorPeriodo(), kTag);
}

// The account is part of the collections query and not of the pending services one, so just the
// collections are read again.
void CobrosController::setInstrumentoLibro(std::optional<qint64> id)
{
    if (id == m_idInstrumentoLibro)
        return;
    m_idInstrumentoLibro = id;
    emit changed();
    startDetached(loadCobros(), kTag);
}

// Looks the chosen id up in the loaded accounts. An id that is not among them gives none, and
// loadCobros then asks without an account filter.
std::optional<InstrumentoFinanciero> CobrosController::instrumentoCuentaSeleccionada() const
{
    if (!m_idInstrumentoLibro)
        return std::nullopt;
    for (const InstrumentoFinanciero &i : m_cuentas)
        if (i.idInstrumento == *m_idInstrumentoLibro)
            return i;
    return std::nullopt;
}

bool CobrosController::esCuentaDetracciones(const InstrumentoFinanciero &instrumento)
{
    const QJsonValue subtipo = instrumento.metaJson.value(QStringLiteral("subtipo"));
    // A missing or null subtype is passed on as none rather than as an empty string; other JSON
    // values are turned into text.
    const std::optional<QString> texto =
        subtipo.isUndefined() || subtipo.isNull() ? std::nullopt : std::optional<QString>(subtipo.toVariant().toString());
    return FinanzasCuentaFilters::esInstrumentoDetraccionesPorSubtipo(instrumento.alias, texto);
}

QList<InstrumentoFinanciero> CobrosController::cuentasInstrumentoHabituales() const
{
    QList<InstrumentoFinanciero> out;
    for (const InstrumentoFinanciero &i : m_cuentas)
        if (!esCuentaDetracciones(i))
            out << i;
    return out;
}

// The period list is searched before the context list, so a service present in both is returned as
// the period list has it.
std::optional<ServicioPendiente> CobrosController::servicioPendientePorId(qint64 idServicio) const
{
    for (const QList<ServicioPendiente> *lista : {&m_pendientes, &m_pendientesContexto})
        for (const ServicioPendiente &s : *lista)
            if (s.idServicio == idServicio)
                return s;
    return std::nullopt;
}

InstrumentoFinanciero CobrosController::instrumentoDesdeCuentaEmpresa(const CuentaBancaria &cuenta)
{
    InstrumentoFinanciero i;
    // Falls back to the account's own id when there is no usable instrument id: with idInstrumento
    // 0 and idCuenta 12 the result is 12, and a blank bank name then gives the alias "Cuenta #12".
    i.idInstrumento = cuenta.idInstrumento && *cuenta.idInstrumento >= 1 ? *cuenta.idInstrumento : cuenta.idCuenta;
    i.idOrganizacion = 0;
    i.tipo = QStringLiteral("cuenta_bancaria");
    const QString banco = cuenta.banco.trimmed();
    i.alias = banco.isEmpty() ? QStringLiteral("Cuenta #") + QString::number(i.idInstrumento) : banco;
    i.moneda = cuenta.moneda;
    if (!banco.isEmpty())
        i.banco = banco;
    i.esActivo = cuenta.esActivo;
    i.puedeSerLibro = true;
    // Stored under the key that esCuentaDetracciones reads, so accounts built here can be
    // classified like those that come as instruments.
    i.metaJson = QJsonObject{{QStringLiteral("subtipo"), cuenta.tipoCuenta.trimmed().toLower()}};
    return i;
}

QCoro::Task<void> CobrosController::refreshAll()
{
    const AliveGuard alive(this);
    co_await loadCuentas();
    if (!alive || m_error)
        co_return;
    co_await refreshListados();
}

// The lists are read one after the other; a failure in the first is kept in m_error by its loader
// and does not stop the second.
QCoro::Task<void> CobrosController::refreshListados()
{
    const AliveGuard alive(this);
    co_await loadPendientes();
    if (!alive)
        co_return;
    co_await loadCobros();
}

QCoro::Task<void> CobrosController::loadCuentas()
{
    const std::function<QCoro::Task<void>()> start = [this] { return loadCuentasImpl(); };
    co_await m_cuentasEnCurso.run(start);
}

QCoro::Task<void> CobrosController::loadCuentasImpl()
{
    const AliveGuard alive(this);
    m_loading = true;
    m_error.reset();
    emit changed();
    try {
        co_await resolverCuentasInstrumento();
    } catch (const CancelledException &) {
        // Cancellation is passed on instead of being shown as an error text.
        throw;
    } catch (...) {
        if (!alive)
            co_return;
        m_error = textoPropioDelFallo(std::current_exception());
    }
    if (!alive)
        co_return;
    // The lists come after the accounts because loadCobros resolves the chosen account against
    // m_cuentas.
    co_await loadPendientes();
    if (!alive)
        co_return;
    co_await loadCobros();
    if (!alive)
        co_return;
    m_loading = false;
    emit changed();
}

QCoro::Task<bool> CobrosController::ensureCuentasInstrumento()
{
    // Accounts already in memory are enough and no request is made. Otherwise the result tells
    // whether the read left at least one.
    if (!m_cuentas.isEmpty())
        co_return true;
    const AliveGuard alive(this);
    co_await resolverCuentasInstrumento();
    if (!alive)
        co_return false;
    emit changed();
    co_return !m_cuentas.isEmpty();
}

QCoro::Task<void> CobrosController::resolverCuentasInstrumento()
{
    const AliveGuard alive(this);
    // Merges both sources by instrument id, so an account that comes from both appears once.
    std::map<qint64, InstrumentoFinanciero> porId;
    // Each request may fail on its own: the other still gives what it has.
    try {
        const QList<CuentaBancaria> cuentas = co_await withTimeout([this] { return m_empresa.listCuentas(); },
                                                                   m_limiteCuentas, kDemoraCuentas);
        if (!alive)
            co_return;
        for (const CuentaBancaria &c : cuentas) {
            // Inactive bank accounts are skipped, though the same id can still come in from the
            // second request.
            if (!c.esActivo)
                continue;
            const InstrumentoFinanciero i = instrumentoDesdeCuentaEmpresa(c);
            if (i.idInstrumento > 0)
                porId[i.idInstrumento] = i;
        }
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
    }
    if (!alive)
        co_return;
    try {
        const QList<InstrumentoFinanciero> instrumentos = co_await withTimeout(
            [this] { return m_empresa.getInstrumentosPorTipo(tiposCuenta()); }, m_limiteCuentas, kDemoraCuentas);
        if (!alive)
            co_return;
        // Runs second on purpose of the merge: an instrument with the same id replaces the entry
        // built from the bank account.
        for (const InstrumentoFinanciero &i : instrumentos)
            if (i.idInstrumento >= 1)
                porId[i.idInstrumento] = i;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
    }
    if (!alive)
        co_return;
    QList<InstrumentoFinanciero> ordenadas;
    for (const auto &[id, i] : porId)
        ordenadas << i;
    // Sorts by alias and then bank. The map yields ascending ids and the sort is stable, so equal
    // keys stay in id order. The comparison is case-sensitive, which puts "Zeta" before "banco".
    const auto clave = [](const InstrumentoFinanciero &i) { return i.alias + QLatin1Char(' ') + i.banco.value_or(QString()); };
    std::stable_sort(ordenadas.begin(), ordenadas.end(),
                     [&clave](const InstrumentoFinanciero &a, const InstrumentoFinanciero &b) { return clave(a) < clave(b); });
    // An empty result, as when both requests fail, keeps the accounts already known.
    if (!ordenadas.isEmpty())
        m_cuentas = ordenadas;
    // A chosen account that is no longer in the list is deselected.
    if (m_idInstrumentoLibro && !instrumentoCuentaSeleccionada())
        m_idInstrumentoLibro.reset();
}

// Shared path of both period loads. The caller raises its counter first and passes it by
// reference: a load that starts at 4 and finds 5 after waiting has been overtaken, and returns
// none. It leaves m_loading alone then, because the newer load is using it. On success m_loading
// stays true and the caller lowers it once its list is stored.
template <typename T>
QCoro::Task<std::optional<std::pair<QList<T>, bool>>>
CobrosController::cargarDelPeriodo(const int &seq, std::function<QCoro::Task<QList<T>>(QString mes)> leer, int limite,
                                   std::function<bool()> vigente, std::function<std::optional<QDate>(const T &)> fecha)
{
    const AliveGuard alive(this);
    const int generacion = seq;
    const MesesSeleccion meses = mesesFiltro();
    m_loading = true;
    m_error.reset();
    emit changed();
    // Each period load also restarts the context lists. They run detached, so the period list does
    // not wait for them.
    loadContexto();
    std::optional<ListaPorMeses<T>> lista;
    try {
        lista = co_await leerPorMeses<T>(leer, meses, limite);
    } catch (const CancelledException &) {
        co_return std::nullopt;
    } catch (...) {
        // The guard goes first: seq refers to a member of the controller and must not be read once
        // that is gone.
        if (!alive || generacion != seq)
            co_return std::nullopt;
        m_error = textoPropioDelFallo(std::current_exception());
        m_loading = false;
        emit changed();
        co_return std::nullopt;
    }
    if (!alive || generacion != seq)
        co_return std::nullopt;
    // Here no newer load of this list has started, yet the selection has moved on, so the answer
    // is dropped and this load has to end the loading state itself.
    if (!vigente()) {
        m_loading = false;
        emit changed();
        co_return std::nullopt;
    }
    std::pair<QList<T>, bool> leido{{}, lista->cortada};
    // With several months the records are checked again by date: for March and May, one from April
    // or without a date is left out. With one month or no selection the list is kept as served.
    if (meses && meses->size() > 1) {
        for (const T &r : std::as_const(lista->items))
            if (enMeses(fecha(r), meses))
                leido.first << r;
    } else {
        leido.first = std::move(lista->items);
    }
    co_return leido;
}

QCoro::Task<void> CobrosController::loadCobros()
{
    const AliveGuard alive(this);
    // Raised before anything is read, which makes earlier collection loads still in flight stale.
    ++m_seqCobros;
    // Takes the id from the loaded accounts and not from the raw selection, so an id that is not
    // in the list never reaches the query. It is evaluated again in vigente to compare with the
    // noted one.
    const auto cuentaNotada = [this] {
        const std::optional<InstrumentoFinanciero> cuenta = instrumentoCuentaSeleccionada();
        return cuenta ? std::optional<qint64>(cuenta->idInstrumento) : std::nullopt;
    };
    const std::optional<qint64> idNotado = cuentaNotada();
    const QString key = periodoKey();
    const std::function<QCoro::Task<QList<Cobro>>(QString)> leer = [this, idNotado](QString mes) {
        CobrosListQuery q;
        q.idInstrumentoLibro = idNotado;
        q.mes = mes;
        q.excluirFinanciero = true;
        q.limit = kLimiteCobros;
        return m_repository.listCobros(q);
    };
    // The account and the months the answer was asked for are still the ones shown.
    const std::function<bool()> vigente = [this, key, idNotado, cuentaNotada] {
        return key == periodoKey() && idNotado == cuentaNotada();
    };
    const std::function<std::optional<QDate>(const Cobro &)> fecha = [](const Cobro &c) { return c.fechaCobro; };
    std::optional<std::pair<QList<Cobro>, bool>> leido =
        co_await cargarDelPeriodo<Cobro>(m_seqCobros, leer, kLimiteCobros, vigente, fecha);
    if (!alive || !leido)
        co_return;
    // List, index and cut flag are replaced together with no wait between them, and changed is
    // emitted last, so listeners do not see a new list with an old index.
    m_cobros = std::move(leido->first);
    m_indiceCobros.setItems(m_cobros);
    m_cobrosCortados = leido->second;
    m_loading = false;
    emit changed();
}

QCoro::Task<void> CobrosController::loadPendientes()
{
    const AliveGuard alive(this);
    ++m_seqPendientes;
    const QString key = periodoKey();
    const std::function<QCoro::Task<QList<ServicioPendiente>>(QString)> leer = [this](QString mes) {
        return m_repository.listServiciosPendientes(mes, true);
    };
    // Just the months are compared, since the account plays no part in this query.
    const std::function<bool()> vigente = [this, key] { return key == periodoKey(); };
    // A service without a date is in none of several months.
    const std::function<std::optional<QDate>(const ServicioPendiente &)> fecha = [](const ServicioPendiente &s) {
        return fechaLocal(s.fechaServicio);
    };
    std::optional<std::pair<QList<ServicioPendiente>, bool>> leido =
        co_await cargarDelPeriodo<ServicioPendiente>(m_seqPendientes, leer, kLimitePendientes, vigente, fecha);
    if (!alive || !leido)
        co_return;
    m_pendientes = std::move(leido->first);
    m_indicePendientes.setItems(m_pendientes);
    m_pendientesCortados = leido->second;
    m_loading = false;
    emit changed();
}

void CobrosController::loadContexto()
{
    startDetached(loadCobrosParaAcumulado(), kTag);
    startDetached(loadPendientesContexto(), kTag);
}

// Context lists: no notice of their own, a failure leaves them empty; the
// last to finish wins.
QCoro::Task<void> CobrosController::loadCobrosParaAcumulado()
{
    const AliveGuard alive(this);
    // Neither months nor account are set, so these collections do not follow the selection on
    // screen.
    CobrosListQuery q;
    q.excluirFinanciero = true;
    q.limit = kLimiteCobros;
    QList<Cobro> lista;
    try {
        lista = co_await m_repository.listCobros(q);
    } catch (const CancelledException &) {
        co_return;
    } catch (...) {
    }
    if (!alive)
        co_return;
    // The list counts as cut when it reaches the limit, even if exactly that many records exist.
    // After a failure it is empty and counts as whole.
    m_acumuladoCortado = lista.size() >= kLimiteCobros;
    m_cobrosParaAcumulado = std::move(lista);
}

QCoro::Task<void> CobrosController::loadPendientesContexto()
{
    const AliveGuard alive(this);
    QList<ServicioPendiente> lista;
    try {
        lista = co_await m_repository.listServiciosPendientes(QString(), false);
    } catch (const CancelledException &) {
        co_return;
    } catch (...) {
    }
    if (!alive)
        co_return;
    // The index is rebuilt with the list, also when a failure left it empty, so searches do not
    // return records the list has lost.
    m_pendientesContexto = std::move(lista);
    m_indiceContexto.setItems(m_pendientesContexto);
}

QCoro::Task<void> CobrosController::recargarPorPeriodo()
{
    const AliveGuard alive(this);
    // Of two quick month changes, run 1 stops at its next check because the counter is already 2,
    // and run 2 does the rest. An overtaken run leaves m_recargandoPeriodo raised for the newer
    // one to lower.
    const int generacion = ++m_seqPeriodo;
    m_recargandoPeriodo = true;
    emit changed();
    co_await loadPendientes();
    if (!alive || generacion != m_seqPeriodo)
        co_return;
    co_await loadCobros();
    if (!alive || generacion != m_seqPeriodo)
        co_return;
    m_recargandoPeriodo = false;
    emit changed();
}

// Waits for a write and then reloads both lists before handing back its result. A QCoro task
// starts when it is created, so the write is already under way on entry. If it fails, its
// exception passes through and nothing is reloaded; a failed reload goes to m_error and the result
// is still returned.
template <typename T>
QCoro::Task<T> CobrosController::escribirYRecargar(QCoro::Task<T> escritura)
{
    const AliveGuard alive(this);
    T resultado = co_await std::move(escritura);
    // The write has already succeeded at this point, so a CancelledException from here means the
    // controller is gone, not that nothing was saved.
    if (!alive)
        throw CancelledException();
    co_await refreshListados();
    if (!alive)
        throw CancelledException();
    co_return resultado;
}

QCoro::Task<Cobro> CobrosController::registrarCobro(CobroNuevo cobro)
{
    // A service's collection: the administrative-income codes are not this form's.
    cobro.conceptoFinanciero.reset();
    cobro.origenCobro.reset();
    cobro.subtipoFinanciero.reset();
    return escribirYRecargar(m_repository.crearCobro(std::move(cobro)));
}

QCoro::Task<Cobro> CobrosController::actualizarCobroBorrador(CobroBorradorCambio cambio)
{
    // Cleared whatever the caller put there, so editing a draft through this controller does not
    // send a company account.
    cambio.idCuentaEmpresa.reset();
    return escribirYRecargar(m_repository.actualizarCobroBorrador(std::move(cambio)));
}

QCoro::Task<Cobro> CobrosController::confirmarCobroBorrador(qint64 idCobro)
{
    return escribirYRecargar(m_repository.confirmarCobroBorrador(idCobro));
}

QCoro::Task<ExcepcionCobro> CobrosController::aplicarExcepcionCobro(qint64 idCobro, QString motivo)
{
    return escribirYRecargar(m_repository.aplicarExcepcionCobro(idCobro, std::move(motivo)));
}

QCoro::Task<DetraccionResolverResult> CobrosController::resolverDetraccion(qint64 idServicio, QString modo)
{
    return escribirYRecargar(m_repository.resolverDetraccion(idServicio, std::move(modo)));
}

// Goes straight to the repository: voucher transfers reload no list and do not touch the loading
// or error state.
QCoro::Task<VoucherSubido> CobrosController::uploadVoucherCobro(QString nombre, QByteArray bytes)
{
    return m_repository.uploadVoucher(std::move(nombre), std::move(bytes));
}

QCoro::Task<std::optional<QByteArray>> CobrosController::downloadVoucherCobro(QString referencia,
                                                                               std::optional<qint64> idCobro,
                                                                               std::optional<QString> nombre)
{
    return m_repository.downloadVoucher(std::move(referencia), idCobro, std::move(nombre));
}
