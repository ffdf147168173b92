/*
 * Feeds the payments screen with accounts, expenses, payments and grouped payments, and sends its
 * writes to the repository. A load takes the next number from m_numeroCarga, runs three requests
 * side by side and writes to the controller only while its number is still the latest. What
 * arrives is kept unfiltered by rights in the "Cargados" lists, and aplicarAlcance derives the
 * visible lists from them. Changes in the period store or the treasury sync start a detached
 * reload. After a write the lists are read again, and a write whose outcome is unknown is settled
 * by looking at what the service now holds.
 */
#include "features/modules/pagos/controllers/pagos_controller.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/errors/exception_text.h"
#include "core/api/json_money.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/api/tesoreria_api_exception.h"
#include "features/finance/cuentas_empresa_source.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"

#include <QPointer>
#include <QSet>

#include <vector>

namespace {

const QString kTag = QStringLiteral("[PagosController]");

// Builds the text a timed-out request shows, so "La carga de gastos" gives "La carga de gastos se
// demoró demasiado (timeout)."
QString demora(const char *que)
{
    return QStringLiteral("%1 se demoró demasiado (timeout).").arg(QString::fromUtf8(que));
}

// State words are compared trimmed and without regard to case, so " Borrador" still counts as a
// draft; esConfirmado below follows the same rule.
bool esBorrador(const Pago &p)
{
    return p.estado.trimmed().toLower() == QLatin1String("borrador");
}

bool esConfirmado(const Pago &p)
{
    return p.estado.trimmed().toLower() == QLatin1String("confirmado");
}

const IssueWords kPalabrasBorrador{QStringLiteral("el borrador"), QStringLiteral("Pagos"), QStringLiteral("guardar"), false};

QString noConfirmadoTexto()
{
    return QStringLiteral("El pago no se confirmó; sigue en borrador. Puedes intentarlo de nuevo.");
}

QString confirmacionDesconocidaTexto()
{
    return QStringLiteral("No se pudo comprobar si el pago se confirmó. Comprueba de nuevo antes de volver a confirmar.");
}

// What a create sends per expense: its id and its amount.
QHash<qint64, std::optional<Decimal>> aplicadosEnviados(const PagoRegistro &pago)
{
    QHash<qint64, std::optional<Decimal>> out;
    // An expense that appears twice in the items keeps the amount of its last line, because insert
    // replaces the earlier one.
    for (const PagoItemAplicado &item : pago.items)
        out.insert(item.idGasto, item.montoAplicado);
    return out;
}

QCoro::Task<BorradoresListados> leerBorradores(QPointer<PagosController> controller, QList<qint64> ids)
{
    // The pointer turns null once the controller is destroyed, so a look-up started after that
    // ends as cancelled; crearBorrador does the same before it sends anything.
    if (!controller)
        throw CancelledException();
    QCoro::Task<BorradoresListados> lectura = controller->borradoresConGastos(std::move(ids));
    co_return co_await std::move(lectura);
}

QCoro::Task<Pago> crearBorrador(QPointer<PagosController> controller, PagoRegistro pago)
{
    if (!controller)
        throw CancelledException();
    QCoro::Task<Pago> escritura = controller->repository().crearPago(std::move(pago));
    co_return co_await std::move(escritura);
}

} // namespace

QString textoFalloPago(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the type behind the exception_ptr is tested. A treasury refusal keeps
        // its own message, and other types drop through the empty handler to the wording below.
        std::rethrow_exception(error);
    } catch (const TesoreriaApiException &e) {
        return e.message();
    } catch (...) {
    }
    // A lost answer is worded for the user, never with the failure's own text.
    if (writeOutcome(error) == WriteOutcome::unknown)
        return mensajeErrorAmigable(error);
    return textoSinException(error);
}

// Finds the draft a create left behind when its answer was lost: one absent from the earlier
// reading that holds every expense sent, with no differing amount. Sent 7 at 100 and 9 at 50, a
// new draft 32 with 7 at 100 and 9 without an amount matches; with 7 at 80 it does not. Further
// expenses in the draft do not rule it out.
IssueMatch<Pago> borradorDeEsteEnvio(const PagoRegistro &enviado, const BorradoresListados &antes,
                                     const BorradoresListados &ahora)
{
    const QHash<qint64, std::optional<Decimal>> enviados = aplicadosEnviados(enviado);
    QSet<qint64> previos;
    for (const BorradorListado &b : antes)
        previos.insert(b.idPago);
    QList<const BorradorListado *> candidatos;
    for (const BorradorListado &b : ahora) {
        // With no expenses sent the test below would hold for any new draft, so nothing is taken
        // as a match.
        if (previos.contains(b.idPago) || enviados.isEmpty())
            continue;
        bool todos = true;
        for (auto it = enviados.cbegin(); it != enviados.cend() && todos; ++it) {
            // An expense missing from the draft rules it out, but a missing amount does not:
            // borradoresConGastos stores none when only the expenses list named the draft.
            const auto aplicado = b.aplicados.constFind(it.key());
            if (aplicado == b.aplicados.cend())
                todos = false;
            else if (it.value() && aplicado.value() && *it.value() != *aplicado.value())
                todos = false;
        }
        if (todos)
            candidatos << &b;
    }
    // Two new drafts that both fit cannot be told apart, so neither is claimed as the result of
    // this send.
    if (candidatos.size() > 1)
        return IssueMatch<Pago>::cannotTell();
    if (candidatos.isEmpty())
        return IssueMatch<Pago>::nothingNew();
    const BorradorListado &b = *candidatos.first();
    Pago pago = b.pago.value_or(Pago{});
    // A draft known only through its expenses has no payment record; the result then carries just
    // its id and state, and the other fields keep their defaults.
    if (!b.pago) {
        pago.idPago = b.idPago;
        pago.estado = QStringLiteral("borrador");
    }
    return IssueMatch<Pago>::foundRecord(pago);
}

// What one load gathers; its three requests write here, never into the
// controller, so a load that is no longer the latest leaves no trace.
struct PagosController::Carga
{
    quint64 numero = 0;
    QString mes;
    std::optional<qint64> idInstrumento;
    QList<GastoPendiente> gastos;
    QList<Pago> pagos;
    QList<PagoConGastosGrupo> agrupados;
    // These flags tell a list that came back empty from a request that failed, since both leave
    // the list empty.
    bool gastosOk = false;
    bool pagosOk = false;
    bool agrupadosOk = false;
};

// The last three initializers take a snapshot that the change handlers later compare against. Two
// of them read the period store, one through mesesFiltro(), so m_periodo has to be declared before
// them in the class. The store and the treasury sync are held by reference and must outlive the
// controller's use of them.
PagosController::PagosController(PagosRepository &repository, CuentasEmpresaSource &empresa,
                                 FinanzasPeriodoStore &periodo, FinanzasTesoreriaSync &tesoreria, Limites limites,
                                 QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_empresa(empresa)
    , m_periodo(periodo)
    , m_tesoreria(tesoreria)
    , m_limites(limites)
    , m_periodoKey(periodoFiltroStoreKey(mesesFiltro()))
    , m_mesCajaBancos(periodo.mesYyyyMmPara(kModuloCajaBancos))
    , m_versionTesoreria(tesoreria.version())
{
    m_listeners << connect(&m_periodo, &FinanzasPeriodoStore::changed, this, &PagosController::onPeriodoChanged);
    m_listeners << connect(&m_tesoreria, &FinanzasTesoreriaSync::changed, this, &PagosController::onTesoreriaChanged);
}

PagosController::~PagosController() = default;

// Cuts the links to the period store and the treasury sync, so their changes start no more
// reloads. Requests already under way are not stopped. A second call finds an empty list and does
// nothing.
void PagosController::dispose()
{
    for (const QMetaObject::Connection &c : std::as_const(m_listeners))
        disconnect(c);
    m_listeners.clear();
}

// Looks the id up in the current accounts at each call and returns a copy. An id that is no longer
// listed gives none, which loadCuentas uses to notice that the selection has gone.
std::optional<CuentaBancaria> PagosController::cuentaSeleccionada() const
{
    if (!m_idCuentaSeleccionada)
        return std::nullopt;
    for (const CuentaBancaria &c : m_cuentas)
        if (c.idCuenta == *m_idCuentaSeleccionada)
            return c;
    return std::nullopt;
}

MesesSeleccion PagosController::mesesFiltro() const
{
    return m_periodo.mesesMultiYyyyMmPara(kModulo);
}

void PagosController::setMesesFiltro(const MesesSeleccion &meses)
{
    // Nothing is loaded or emitted here; that happens when the store's changed signal reaches
    // onPeriodoChanged.
    m_periodo.setMesesMultiPara(kModulo, meses);
}

bool PagosController::vistaAgrupadaPorExpediente() const
{
    return m_periodo.vistaAgrupadaPara();
}

void PagosController::setVistaAgrupadaPorExpediente(bool value)
{
    if (value == m_periodo.vistaAgrupadaPara())
        return;
    m_periodo.setVistaAgrupadaPara(value);
    // Only observers are told; switching the grouping sends no request.
    emit changed();
}

void PagosController::toggleVistaAgrupadaPorExpediente()
{
    setVistaAgrupadaPorExpediente(!m_periodo.vistaAgrupadaPara());
}

void PagosController::syncEjecutorasPermitidas(const EjecutorasPermitidas &permitidas)
{
    if (permitidas == m_ejecutorasPermitidas)
        return;
    m_ejecutorasPermitidas = permitidas;
    // Rights arrive after the first load: what that load read is narrowed
    // again here, so the screen never waits for another load to see its rows.
    aplicarAlcance();
    // The revision goes up whenever the visible lists are rebuilt: here, at the end of pull and in
    // aplicarConfirmacion.
    ++m_revisionDatos;
    emit changed();
}

void PagosController::onTesoreriaChanged()
{
    // A signal without a new version is ignored. The version is stored before the reload starts,
    // so a repeated signal for the same version does not start a second one.
    if (m_tesoreria.version() == m_versionTesoreria)
        return;
    m_versionTesoreria = m_tesoreria.version();
    startDetached(recargarDatos(false), kTag);
}

// New months for this module reload the lists. When only the month of the other module moved, the
// rows stay valid and observers are merely told to refresh the balance.
void PagosController::onPeriodoChanged()
{
    const QString key = periodoFiltroStoreKey(mesesFiltro());
    const std::optional<QString> mesCaja = m_periodo.mesYyyyMmPara(kModuloCajaBancos);
    if (key != m_periodoKey) {
        m_periodoKey = key;
        emit changed();
        startDetached(recargarDatos(false), kTag);
    } else if (mesCaja != m_mesCajaBancos) {
        m_mesCajaBancos = mesCaja;
        refreshSaldo();
    }
}

void PagosController::refreshSaldo()
{
    // Sends no request itself: it emits only when the selected account has a ledger instrument, as
    // without one there is no balance to read.
    const std::optional<CuentaBancaria> cuenta = cuentaSeleccionada();
    if (cuenta && FinanzasCuentaFilters::idInstrumentoLibro(*cuenta))
        emit changed();
}

void PagosController::anotarFallo(quint64 numero, const std::exception_ptr &error)
{
    // The first failure in time wins, and an error left from before stays.
    if (numero == m_numeroCarga && !m_error)
        m_error = textoSinException(error);
}

// Reads the accounts, settles the selection and then loads the lists. The accounts come first
// because pull takes its instrument filter from the selected account. The lists are requested even
// when the accounts fail, then without that filter.
QCoro::Task<void> PagosController::loadCuentas()
{
    const AliveGuard alive(this);
    m_error.reset();
    m_cargando = true;
    emit changed();
    const std::function<QCoro::Task<QList<CuentaBancaria>>()> lectura = [this] {
        return withTimeout([this] { return m_empresa.listCuentas(); }, m_limites.cuentas, demora("La carga de cuentas"));
    };
    const OperationOutcome<QList<CuentaBancaria>> todas = co_await runOperation<QList<CuentaBancaria>>(alive, {}, lectura);
    // The controller may have been destroyed during the wait, so no member may be touched before
    // this check; the same holds after the other awaits.
    if (!alive)
        co_return;
    // A stopped read leaves the accounts and the selection as they were and does not mark the
    // accounts as loaded.
    if (todas.stopped()) {
        m_cargando = false;
        emit changed();
        co_return;
    }
    if (todas.done()) {
        // Both results are taken from the complete answer, so the detracciones account is found
        // whether or not it is among the operating ones.
        m_cuentaDetracciones = FinanzasCuentaFilters::cuentaDetracciones(*todas.value);
        m_cuentas = FinanzasCuentaFilters::cuentasOperativas(*todas.value);
        // The user's choice survives a refresh while it is still listed. With accounts 4 and 9 and
        // 9 selected, 9 stays; if the next answer brings only 4, the selection moves to 4.
        if (m_cuentas.isEmpty())
            m_idCuentaSeleccionada.reset();
        else if (!cuentaSeleccionada())
            m_idCuentaSeleccionada = m_cuentas.first().idCuenta;
    } else {
        m_error = textoSinException(todas.exception);
        m_cuentas.clear();
        m_cuentaDetracciones.reset();
        m_idCuentaSeleccionada.reset();
    }
    // Set after a failure too: it says that the read has finished, not that there are accounts.
    m_cuentasCargadas = true;
    try {
        // Taking a new number makes any load still running stale. The requests note their own
        // failures in m_error, so an exception is swallowed here and the loading flag is still
        // cleared below.
        QCoro::Task<Resultado> carga = pull(++m_numeroCarga);
        co_await std::move(carga);
    } catch (...) {
    }
    if (!alive)
        co_return;
    m_cargando = false;
    emit changed();
}

QCoro::Task<void> PagosController::recargarDatos(bool limpiarError, bool silencioso)
{
    QCoro::Task<Resultado> carga = recargar(limpiarError, silencioso);
    co_await std::move(carga);
}

// Runs one numbered load and reports how it went, which borradoresConGastos needs and
// recargarDatos drops. A silent load leaves the loading flag alone. Without limpiarError an
// earlier error stays on screen.
QCoro::Task<PagosController::Resultado> PagosController::recargar(bool limpiarError, bool silencioso)
{
    const AliveGuard alive(this);
    // The number is taken before the first wait, so merely starting a reload makes the earlier
    // ones stale.
    const quint64 numero = ++m_numeroCarga;
    if (limpiarError)
        m_error.reset();
    if (!silencioso) {
        m_cargando = true;
        emit changed();
    }
    Resultado r;
    try {
        QCoro::Task<Resultado> carga = pull(numero);
        r = co_await std::move(carga);
    } catch (...) {
        if (alive && numero == m_numeroCarga) {
            if (!silencioso)
                m_cargando = false;
            emit changed();
        }
        throw;
    }
    // The caller is waiting for a result that no longer exists, so a destroyed controller ends in
    // cancellation and not in an empty answer.
    if (!alive)
        throw CancelledException();
    if (numero != m_numeroCarga)
        co_return r;
    if (!silencioso)
        m_cargando = false;
    emit changed();
    co_return r;
}

// Catches every failure itself, so one failed request does not cost the other two their results; a
// failure shows as gastosOk left false. The other two request methods work the same way.
QCoro::Task<void> PagosController::pedirGastos(std::shared_ptr<Carga> carga)
{
    const AliveGuard alive(this);
    try {
        GastosListQuery q;
        q.mes = carga->mes;
        q.limit = kLimiteGastos;
        // The lambda holds q by reference, which works because q lives in this coroutine's frame
        // until the await below has finished.
        QCoro::Task<QList<GastoPendiente>> lectura =
            withTimeout([&] { return m_repository.listGastos(q); }, m_limites.lista, demora("La carga de gastos"));
        carga->gastos = co_await std::move(lectura);
        carga->gastosOk = true;
    } catch (...) {
        if (alive)
            anotarFallo(carga->numero, std::current_exception());
    }
}

QCoro::Task<void> PagosController::pedirPagos(std::shared_ptr<Carga> carga)
{
    const AliveGuard alive(this);
    try {
        PagosListQuery q;
        // Of the three requests only this one is narrowed to the selected account; with no
        // instrument it asks for all accounts.
        q.idInstrumentoLibro = carga->idInstrumento;
        q.mes = carga->mes;
        q.limit = kLimitePagos;
        QCoro::Task<QList<Pago>> lectura =
            withTimeout([&] { return m_repository.listPagos(q); }, m_limites.lista, demora("La carga de pagos"));
        carga->pagos = co_await std::move(lectura);
        carga->pagosOk = true;
    } catch (...) {
        if (alive)
            anotarFallo(carga->numero, std::current_exception());
    }
}

QCoro::Task<void> PagosController::pedirAgrupados(std::shared_ptr<Carga> carga)
{
    const AliveGuard alive(this);
    try {
        PagosAgrupadosQuery q;
        // No instrument is set, so the groups may include payments of accounts other than the
        // selected one.
        q.mes = carga->mes;
        q.limit = kLimitePagos;
        QCoro::Task<QList<PagoConGastosGrupo>> lectura = withTimeout(
            [&] { return m_repository.listPagosAgrupadosConGastos(q); }, m_limites.lista,
            demora("La carga de pagos agrupados"));
        carga->agrupados = co_await std::move(lectura);
        carga->agrupadosOk = true;
    } catch (...) {
        if (alive)
            anotarFallo(carga->numero, std::current_exception());
    }
}

// Expects numero to be the current m_numeroCarga. An overtaken load returns a default Resultado
// and leaves the lists, cut marks and revision untouched.
QCoro::Task<PagosController::Resultado> PagosController::pull(quint64 numero)
{
    const AliveGuard alive(this);
    // Shared with the three requests, so the gathered data lives until the last of them lets go of
    // it.
    auto carga = std::make_shared<Carga>();
    carga->numero = numero;
    if (const std::optional<CuentaBancaria> cuenta = cuentaSeleccionada())
        carga->idInstrumento = FinanzasCuentaFilters::idInstrumentoLibro(*cuenta);
    const MesesSeleccion meses = mesesFiltro();
    // With several months chosen the requests go out without a month, and the rows are narrowed
    // locally further down.
    carga->mes = mesApiUnicoDesdeMeses(meses).value_or(QString());

    // Started together, in this order; each records its own failure.
    std::vector<QCoro::Task<void>> pedidos;
    pedidos.push_back(pedirGastos(carga));
    pedidos.push_back(pedirPagos(carga));
    pedidos.push_back(pedirAgrupados(carga));
    co_await whenAll(std::move(pedidos));
    // Both checks must come before the first write to a member: one for a destroyed controller,
    // one for a load overtaken during the wait.
    if (!alive)
        throw CancelledException();
    if (numero != m_numeroCarga)
        co_return Resultado{};

    // The cut mark reads the rows as they came, before any local filter.
    m_gastosCortados = carga->gastosOk && ::gastosPosiblementeCortados(carga->gastos.size(), kLimiteGastos);
    // A failed request is never marked as cut, and a list that exactly fills the limit is, since
    // it may have left rows out.
    m_pagosCortados = carga->pagosOk && carga->pagos.size() >= kLimitePagos;
    m_agrupadosCortados = carga->agrupadosOk && carga->agrupados.size() >= kLimitePagos;

    QList<GastoPendiente> gastos = carga->gastos;
    QList<Pago> pagos = carga->pagos;
    QList<PagoConGastosGrupo> agrupados = carga->agrupados;
    // With one month or none the rows are kept as the service sent them.
    if (meses && meses->size() > 1) {
        // The service answered every month: keep the chosen ones. An undated
        // record belongs to no month.
        QList<GastoPendiente> gastosMes;
        for (const GastoPendiente &g : std::as_const(gastos))
            if (g.fechaGasto && fechaEnMesesSeleccionados(*g.fechaGasto, *meses))
                gastosMes << g;
        QList<PagoConGastosGrupo> agrupadosMes;
        QSet<qint64> idsAgrupados;
        // Groups go before payments because the ids kept here decide which payments stay.
        for (const PagoConGastosGrupo &grupo : std::as_const(agrupados)) {
            QList<std::optional<QDate>> fechas;
            for (const GastoPendiente &g : grupo.gastos)
                fechas << g.fechaGasto;
            // The test weighs the payment's date together with those of its expenses; a payment
            // without a date goes in as a null QDate.
            if (pagoAgrupadoEnMesesSeleccionados(grupo.pago.fechaPago.value_or(QDate()), fechas, *meses)) {
                agrupadosMes << grupo;
                idsAgrupados.insert(grupo.pago.idPago);
            }
        }
        QList<Pago> pagosMes;
        for (const Pago &p : std::as_const(pagos))
            if ((p.fechaPago && fechaEnMesesSeleccionados(*p.fechaPago, *meses)) || idsAgrupados.contains(p.idPago))
                pagosMes << p;
        gastos = gastosMes;
        agrupados = agrupadosMes;
        pagos = pagosMes;
    }
    // A failed request left its list empty in carga, so the rows of the previous load are dropped
    // here as well.
    m_gastosCargados = gastos;
    m_pagosCargados = pagos;
    m_agrupadosCargados = agrupados;
    aplicarAlcance();
    ++m_revisionDatos;
    // A failure of the payments request is not reported in the result; it shows only through
    // m_error.
    co_return Resultado{true, carga->gastosOk, carga->agrupadosOk};
}

// Always starts from the loaded lists, not from the visible ones, so widening the rights brings
// rows back without a request. No value in m_ejecutorasPermitidas means no restriction on
// payments. It emits nothing; the callers do.
void PagosController::aplicarAlcance()
{
    m_gastos = EjecutoraScope::filtrarGastos(m_gastosCargados, m_ejecutorasPermitidas);
    m_pagosAgrupados = EjecutoraScope::filtrarPagosAgrupados(m_agrupadosCargados, m_ejecutorasPermitidas);
    if (!m_ejecutorasPermitidas) {
        m_pagos = m_pagosCargados;
        return;
    }
    // A payment is seen only through an expense of the user's units.
    QSet<qint64> visibles;
    // Uses the groups already filtered above, so that order matters. A payment absent from the
    // grouped list stays hidden from a restricted user.
    for (const PagoConGastosGrupo &grupo : std::as_const(m_pagosAgrupados))
        visibles.insert(grupo.pago.idPago);
    m_pagos.clear();
    for (const Pago &p : std::as_const(m_pagosCargados))
        if (visibles.contains(p.idPago))
            m_pagos << p;
}

// Writes a confirmed payment into the loaded lists so the screen shows it before the background
// reload answers. The caller emits changed.
void PagosController::aplicarConfirmacion(const Pago &confirmado)
{
    const qint64 id = confirmado.idPago;
    for (Pago &p : m_pagosCargados)
        if (p.idPago == id)
            p = confirmado;
    // Collected from the groups first, because the flat expenses below may be tied to the payment
    // only through its group.
    QSet<qint64> idsGasto;
    for (PagoConGastosGrupo &grupo : m_agrupadosCargados) {
        if (grupo.pago.idPago != id)
            continue;
        grupo.pago = confirmado;
        for (GastoPendiente &g : grupo.gastos) {
            g = g.conOperacionDePago(confirmado);
            idsGasto.insert(g.idGasto);
        }
    }
    // An expense is updated when it names the payment as its draft, names it as its voucher
    // reference, or belongs to its group. An empty idPagoBorrador equals no id.
    for (GastoPendiente &g : m_gastosCargados)
        if (g.idPagoBorrador == id || g.idPagoReferenciaComprobantes == id || idsGasto.contains(g.idGasto))
            g = g.conOperacionDePago(confirmado);
    aplicarAlcance();
    ++m_revisionDatos;
}

QCoro::Task<Pago> PagosController::registrarPago(PagoRegistro pago)
{
    const AliveGuard alive(this);
    QCoro::Task<Pago> escritura = m_repository.crearPago(std::move(pago));
    const Pago creado = co_await std::move(escritura);
    // The payment exists whether or not the controller does, so the caller still gets it.
    if (!alive)
        co_return creado;
    // The payment is stored: a failed reload must not read as a failed create.
    try {
        co_await recargarDatos(false);
    } catch (...) {
    }
    co_return creado;
}

// Creates a draft through issueOnce, which is given a way to read the drafts holding these
// expenses, a way to send, and a way to recognise this send between two readings. A lost answer
// can then be resolved by looking instead of sending blindly again.
QCoro::Task<IssueResult<Pago>> PagosController::registrarPagoUnaVez(const QObject *owner, PagoRegistro pago,
                                                                    RegistroUnaVez como)
{
    const AliveGuard alive(this);
    QList<qint64> ids;
    for (const PagoItemAplicado &item : std::as_const(pago.items))
        ids << item.idGasto;
    // The callbacks hold this pointer and not the controller itself, so one that runs after its
    // destruction ends as cancelled.
    const QPointer<PagosController> self(this);
    IssueOnceRules<Pago, BorradoresListados> reglas;
    reglas.read = [self, ids] { return leerBorradores(self, ids); };
    reglas.send = [self, pago] { return crearBorrador(self, pago); };
    reglas.match = [pago](const BorradoresListados &antes, const BorradoresListados &ahora) {
        return borradorDeEsteEnvio(pago, antes, ahora);
    };
    reglas.words = kPalabrasBorrador;
    reglas.refusalText = [](const std::exception_ptr &e) { return textoFalloPago(e); };
    reglas.checking = std::move(como.comprobando);
    if (como.ventana)
        reglas.window = *como.ventana;
    QCoro::Task<IssueResult<Pago>> emision = issueOnce(owner, std::move(reglas));
    IssueResult<Pago> r = co_await std::move(emision);
    // An answered create reloads before it returns (the look-up already did).
    if (alive && r.issued() && r.answered) {
        try {
            co_await recargarDatos(false);
        } catch (const CancelledException &) {
            // Cancellation is passed on, while any other reload failure is dropped because the
            // payment has already been issued.
            throw;
        } catch (...) {
        }
    }
    co_return r;
}

QCoro::Task<Pago> PagosController::actualizarPagoBorrador(PagoBorradorCambio cambio, bool recargar)
{
    const AliveGuard alive(this);
    QCoro::Task<Pago> escritura = m_repository.actualizarPagoBorrador(std::move(cambio));
    const Pago guardado = co_await std::move(escritura);
    // The parameter hides the method of the same name, which is why the reload below goes through
    // recargarDatos.
    if (!alive || !recargar)
        co_return guardado;
    try {
        co_await recargarDatos(false);
    } catch (...) {
    }
    co_return guardado;
}

QCoro::Task<Pago> PagosController::confirmarPagoBorrador(qint64 idPago)
{
    const AliveGuard alive(this);
    QCoro::Task<Pago> escritura = m_repository.confirmarPagoBorrador(idPago);
    const Pago pago = co_await std::move(escritura);
    // A 2xx that does not say "confirmado" may or may not have confirmed it.
    if (!esConfirmado(pago))
        throw DecodeException(QStringLiteral("Error confirmando pago: la respuesta no trae el pago confirmado"));
    if (!alive)
        co_return pago;
    // The lists are patched and announced first, then a silent reload runs detached, so the caller
    // does not wait for it and the loading flag does not move.
    aplicarConfirmacion(pago);
    emit changed();
    startDetached(recargarDatos(false, true), kTag);
    co_return pago;
}

// Turns a confirmation into one of several ends: issued when the answer says so, refused when the
// failure is known to have changed nothing, and otherwise whatever leerConfirmacion finds by
// reading the payment back.
QCoro::Task<IssueResult<Pago>> PagosController::confirmarPago(qint64 idPago)
{
    const AliveGuard alive(this);
    std::exception_ptr fallo;
    try {
        QCoro::Task<Pago> confirmando = confirmarPagoBorrador(idPago);
        IssueResult<Pago> hecho;
        hecho.end = IssueEnd::issued;
        hecho.record = co_await std::move(confirmando);
        hecho.answered = true;
        co_return hecho;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a handler, and the read-back
        // below has to wait.
        fallo = std::current_exception();
    }
    if (writeOutcome(fallo) != WriteOutcome::unknown) {
        IssueResult<Pago> rechazo;
        rechazo.end = IssueEnd::refused;
        rechazo.failure = fallo;
        rechazo.message = textoFalloPago(fallo);
        co_return rechazo;
    }
    if (!alive)
        throw CancelledException();
    QCoro::Task<IssueResult<Pago>> lectura = leerConfirmacion(idPago);
    IssueResult<Pago> r = co_await std::move(lectura);
    // The first failure stays attached even when the read-back shows the payment confirmed.
    r.failure = fallo;
    co_return r;
}

// The payment read back: confirmed (applied here), still a draft (not
// confirmed, may be sent again), or unknown when the read fails.
QCoro::Task<IssueResult<Pago>> PagosController::leerConfirmacion(qint64 idPago)
{
    const AliveGuard alive(this);
    IssueResult<Pago> out;
    try {
        QCoro::Task<PagoConItemsDetalle> lectura = m_repository.obtenerPagoConItems(idPago);
        const PagoConItemsDetalle detalle = co_await std::move(lectura);
        // Thrown inside the try on purpose of reaching the handler for cancellation, which passes
        // it on instead of reporting an unknown end.
        if (!alive)
            throw CancelledException();
        if (esConfirmado(detalle.pago)) {
            out.end = IssueEnd::issued;
            out.record = detalle.pago;
            aplicarConfirmacion(detalle.pago);
            emit changed();
            startDetached(recargarDatos(false, true), kTag);
        } else {
            out.end = IssueEnd::notIssued;
            out.message = noConfirmadoTexto();
        }
        co_return out;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
    }
    if (!alive)
        throw CancelledException();
    out.end = IssueEnd::unknown;
    out.message = confirmacionDesconocidaTexto();
    const QPointer<PagosController> self(this);
    // Lets the caller repeat only the read, never the confirmation. Each repeat that fails again
    // brings its own checkAgain.
    out.checkAgain = [self, idPago](const QObject *) -> QCoro::Task<IssueResult<Pago>> {
        // The inner lambda is the coroutine and captures nothing: its pointer and id are
        // parameters, which are copied into the coroutine frame. Captures would live in the lambda
        // object, which is gone once this expression ends.
        return [](QPointer<PagosController> c, qint64 id) -> QCoro::Task<IssueResult<Pago>> {
            if (!c)
                throw CancelledException();
            QCoro::Task<IssueResult<Pago>> otraVez = c->leerConfirmacion(id);
            co_return co_await std::move(otraVez);
        }(self, idPago);
    };
    co_return out;
}

QCoro::Task<QList<qint64>> PagosController::cerrarGastosSinPago(QString motivo, QList<qint64> idsGasto,
                                                                std::optional<qint64> idPago)
{
    const AliveGuard alive(this);
    QCoro::Task<QList<qint64>> escritura =
        m_repository.cerrarGastosSinPago(std::move(idsGasto), std::move(motivo), QStringLiteral("tesoreria"), idPago);
    const QList<qint64> cerrados = co_await std::move(escritura);
    if (!alive)
        co_return cerrados;
    try {
        co_await recargarDatos(false);
    } catch (...) {
    }
    if (!alive)
        co_return cerrados;
    // The treasury is told only when something was really closed, and only after this controller's
    // own reload has ended.
    if (!cerrados.isEmpty())
        m_tesoreria.marcarGastosActualizados();
    co_return cerrados;
}

// Reloads silently and then lists the drafts that hold any of the given expenses, joining three
// loaded lists: the groups give payment and amount, the expenses give draft ids, and the payments
// fill in missing records. It reads the lists from before the rights filter, so a draft hidden
// from the user still counts.
QCoro::Task<BorradoresListados> PagosController::borradoresConGastos(QList<qint64> idsGasto)
{
    const AliveGuard alive(this);
    QCoro::Task<Resultado> carga = recargar(false, true);
    const Resultado r = co_await std::move(carga);
    if (!alive)
        throw CancelledException();
    // A load overtaken by a newer one, or lists that failed, say nothing.
    if (!r.vigente || !r.gastosOk || !r.agrupadosOk)
        throw AppException(QStringLiteral("No se pudieron leer los borradores de pago. Revisa la conexión e intenta de "
                                          "nuevo."));
    const QSet<qint64> buscados(idsGasto.cbegin(), idsGasto.cend());
    BorradoresListados out;
    // Finds the entry of a payment or appends an empty one. The reference lasts only until the
    // next append, so each use must be finished before entrada is called again.
    const auto entrada = [&out](qint64 idPago) -> BorradorListado & {
        for (BorradorListado &b : out)
            if (b.idPago == idPago)
                return b;
        out.append(BorradorListado{idPago, std::nullopt, {}});
        return out.last();
    };
    for (const PagoConGastosGrupo &grupo : std::as_const(m_agrupadosCargados)) {
        if (!esBorrador(grupo.pago))
            continue;
        for (const GastoPendiente &g : grupo.gastos) {
            if (!buscados.contains(g.idGasto))
                continue;
            BorradorListado &b = entrada(grupo.pago.idPago);
            b.pago = grupo.pago;
            // Only expenses that were asked for are recorded, so a draft's other expenses do not
            // appear in its entry.
            b.aplicados.insert(g.idGasto, g.montoAplicadoEnPago);
        }
    }
    for (const GastoPendiente &g : std::as_const(m_gastosCargados)) {
        if (!buscados.contains(g.idGasto) || !g.idPagoBorrador)
            continue;
        BorradorListado &b = entrada(*g.idPagoBorrador);
        // The expenses list names the draft but gives no applied amount, so none is stored, and an
        // amount already taken from a group is not overwritten.
        if (!b.aplicados.contains(g.idGasto))
            b.aplicados.insert(g.idGasto, std::nullopt);
    }
    // Fills in drafts found only through their expenses. One that is not among the loaded payments
    // keeps no record, and borradorDeEsteEnvio then builds a minimal one from its id.
    for (BorradorListado &b : out)
        if (!b.pago)
            for (const Pago &p : std::as_const(m_pagosCargados))
                if (p.idPago == b.idPago)
                    b.pago = p;
    co_return out;
}

// This method and the three below hand back the repository's task as it is: they reload nothing,
// change no list, and leave failures to the caller.
QCoro::Task<QList<qint64>> PagosController::idsGastoExcepcionTesoreriaRequerida(qint64 idPago)
{
    return m_repository.idsGastoExcepcionTesoreriaRequerida(idPago);
}

QCoro::Task<PagoConItemsDetalle> PagosController::obtenerPagoConItems(qint64 idPago)
{
    return m_repository.obtenerPagoConItems(idPago);
}

QCoro::Task<VoucherSubido> PagosController::uploadVoucherPago(QString nombre, QByteArray bytes)
{
    return m_repository.uploadVoucher(std::move(nombre), std::move(bytes));
}

QCoro::Task<std::optional<QByteArray>> PagosController::downloadVoucherPago(QString referencia,
                                                                            std::optional<QString> nombre,
                                                                            std::optional<qint64> idPago)
{
    return m_repository.downloadVoucher(std::move(referencia), std::move(nombre), idPago);
}
