/*
 * Keeps the company's bank accounts, cards, wallets, loans and capital contributions together with
 * the state of their forms, and exchanges them with the repository. A save checks its form, sends
 * the request, closes the form and then reloads the lists instead of patching them, so what is
 * shown comes from the repository. Cards, loans and contributions have no lists of their own: they
 * are filtered on demand from `instrumentosFinancieros`. Views follow along through `changed`.
 * Requests can outlast this object, so the coroutines check an AliveGuard after waiting before
 * they touch members again.
 */
#include "features/modules/empresa/ui/empresa_finanzas_state.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/api/mensaje_error_amigable.h"
#include "core/time/clock.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/empresa/controllers/empresa_datos_state.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/finanzas/finanzas_cuenta_filters.h"

using namespace empresa_finanzas;

namespace {

const QString kTag = QStringLiteral("[EmpresaFinanzas]");

// An operation of the state: its flag goes up with a notification and down
// with the outcome; a failure is worded by the friendly text alone.
OperationOptions operacion(EmpresaFinanzasState &state, bool &ocupado)
{
    OperationOptions options;
    // Only raising the flag emits `changed`; after it drops, the method that awaited runOperation
    // emits it, once any error has been shown. Both captures are references used across
    // suspensions, so `ocupado` has to be a member of the state and not a local of the caller.
    options.busy = [&state, &ocupado](bool on) {
        ocupado = on;
        if (on)
            emit state.changed();
    };
    options.words = operationFriendlyText;
    return options;
}

// The answer when no confirmation callback is set. It is a refusal, so an action that needs a
// confirmation does not run without one.
QCoro::Task<bool> no()
{
    co_return false;
}

// The request's value is not needed, only its outcome.
template<typename T>
QCoro::Task<void> sinResultado(QCoro::Task<T> pedido)
{
    // The value is dropped, but an exception from the request still passes through to the
    // operation that awaits this task.
    co_await std::move(pedido);
}

} // namespace

EmpresaFinanzasState::EmpresaFinanzasState(EmpresaRepository &repository, const EmpresaDatosState &datos, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_datos(datos)
{
    // Gives the loan form a date before it is first opened; abrirFormPrestamoMaestro sets it again
    // each time.
    formPrestamo.primerVencimiento = hoy();
}

// The clock's UTC time is turned into local time before the date is cut off. At UTC-5, 02:00 UTC
// on 10 March is still 21:00 on 9 March, so the result is the 9th.
QDate EmpresaFinanzasState::hoy()
{
    return appClock().nowUtc().toLocalTime().date();
}

// Not a coroutine itself: it hands back the callback's task, or the ready refusal of no(), for the
// caller to await.
QCoro::Task<bool> EmpresaFinanzasState::confirmar(QString titulo, QString texto, QString aceptar)
{
    if (m_confirmar)
        return m_confirmar(std::move(titulo), std::move(texto), std::move(aceptar));
    return no();
}

// Runs the given member loads strictly one after the other, in list order. A load that fails keeps
// its error in its own field instead of throwing, so the following ones still run. The list is
// taken by value because it has to live in the coroutine frame across the waits.
QCoro::Task<void> EmpresaFinanzasState::recargar(std::vector<Recarga> recargas)
{
    const AliveGuard alive(this);
    for (const Recarga recarga : recargas) {
        QCoro::Task<void> recargando = (this->*recarga)();
        co_await std::move(recargando);
        // The next load is called through `this`, so the loop has to end once the object is gone.
        if (!alive)
            co_return;
    }
}

// The common path of the simple saves and deletions. `ocupado` covers the request and the reloads;
// a failed request shows its error and skips the success message, `alConcluir` and the reloads, so
// the form stays open with what was typed.
QCoro::Task<void> EmpresaFinanzasState::pedirYRecargar(bool &ocupado, std::function<QCoro::Task<void>()> pedido,
                                                       QString exito, std::function<void()> alConcluir,
                                                       std::vector<Recarga> recargas)
{
    const AliveGuard alive(this);
    // Everything is captured by copy except `this`, since the closure is used after this method
    // has suspended.
    std::function<QCoro::Task<void>()> work = [this, pedido, exito, alConcluir, recargas] {
        return pedirYConcluir(pedido, exito, alConcluir, recargas);
    };
    const OperationOutcome<void> outcome = co_await runOperation<void>(alive, operacion(*this, ocupado), work);
    // A stopped operation returns before the signal, because the object may no longer exist.
    if (outcome.stopped())
        co_return;
    if (outcome.failed())
        MirethFeedback::error(outcome.error);
    emit changed();
}

// The body of the operation started by pedirYRecargar. It catches nothing: an exception from
// `pedido` leaves at the first wait and becomes the failed outcome there.
QCoro::Task<void> EmpresaFinanzasState::pedirYConcluir(std::function<QCoro::Task<void>()> pedido, QString exito,
                                                       std::function<void()> alConcluir, std::vector<Recarga> recargas)
{
    const AliveGuard alive(this);
    QCoro::Task<void> enviando = pedido();
    co_await std::move(enviando);
    if (!alive)
        co_return;
    // Success is told before the reloads, since the change is already stored; a reload that fails
    // afterwards shows up only in the error field of its list.
    MirethFeedback::success(exito);
    // Deletions pass an empty function here because they have no form to close.
    if (alConcluir)
        alConcluir();
    QCoro::Task<void> recargando = recargar(std::move(recargas));
    co_await std::move(recargando);
}

// --- Accounts -----------------------------------------------------------------------

QCoro::Task<void> EmpresaFinanzasState::cargarCuentasEmpresa()
{
    // Created before the first wait, so that it can tell later whether the object was destroyed
    // meanwhile.
    const AliveGuard alive(this);
    cargandoCuentasEmpresa = true;
    errorCuentasEmpresa.reset();
    emit changed();
    const std::function<QCoro::Task<QList<CuentaBancaria>>()> leer = [this] { return m_repository.listCuentas(); };
    const OperationOptions options{.words = operationFriendlyText};
    OperationOutcome<QList<CuentaBancaria>> leido = co_await runOperation<QList<CuentaBancaria>>(alive, options, leer);
    if (leido.stopped())
        co_return;
    if (leido.done()) {
        QList<CuentaBancaria> cuentas = std::move(*leido.value);
        // Sorted before it is stored, so listeners of `cuentasEmpresaCargadas` already find the
        // final order.
        ordenarCuentasSistema(cuentas);
        cuentasEmpresa = cuentas;
        emit cuentasEmpresaCargadas();
        // A slot connected to the signal runs inside the emit and may destroy this object, so the
        // guard is checked again although nothing was awaited.
        if (!alive)
            co_return;
    } else {
        errorCuentasEmpresa = leido.error;
        // Old accounts are not kept beside an error. Until a later load succeeds, hayCuentaActiva
        // and the other readers of the list work on an empty one.
        cuentasEmpresa.clear();
    }
    cargandoCuentasEmpresa = false;
    emit changed();
}

// Opens the form for a new account. Type and currency live outside `formCuenta`, so resetting that
// struct does not cover them and they get their defaults separately. Any account left from a
// detracciones edit is forgotten here.
void EmpresaFinanzasState::abrirFormCuentaEmpresa()
{
    mostrarFormCuentaEmpresa = true;
    modoFormCuentaEmpresa = ModoFormCuentaEmpresa::alta;
    idCuentaDetraccionesEnEdicion.reset();
    formCuenta = {};
    tipoCuentaForm = QStringLiteral("corriente");
    monedaCuentaForm = QStringLiteral("PEN");
    emit changed();
    // The form is shown at once and the accounts refresh behind it; the load does not touch the
    // form fields.
    startDetached(cargarCuentasEmpresa(), kTag);
}

// Opens the same form for an existing detracciones account. Bank, type and currency are filled in
// to be shown, but guardarCuentaDetraccionesEmpresa sends only the number and the opening balance.
void EmpresaFinanzasState::abrirFormCuentaDetracciones(const CuentaBancaria &cuenta)
{
    mostrarFormCuentaEmpresa = true;
    modoFormCuentaEmpresa = ModoFormCuentaEmpresa::detracciones;
    idCuentaDetraccionesEnEdicion = cuenta.idCuenta;
    const QString banco = cuenta.banco.trimmed();
    // A bank made only of spaces counts as missing and gets the default name.
    formCuenta.banco = banco.isEmpty() ? QStringLiteral("Banco de la Nación") : banco;
    tipoCuentaForm = QStringLiteral("detracciones");
    monedaCuentaForm = cuenta.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : cuenta.moneda;
    formCuenta.numero = cuenta.numeroCuenta.value_or(QString()).trimmed();
    formCuenta.cci.clear();
    formCuenta.saldo = textoSaldoInicial(cuenta.saldoInicial);
    emit changed();
}

// The mode and the edited id are reset together: guardarFormCuentaEmpresa picks its path from the
// mode, and the detracciones path needs the id.
void EmpresaFinanzasState::cerrarFormCuentaEmpresa()
{
    mostrarFormCuentaEmpresa = false;
    modoFormCuentaEmpresa = ModoFormCuentaEmpresa::alta;
    idCuentaDetraccionesEnEdicion.reset();
    emit changed();
}

// Offers four candidates in order: legal name and trade name of the loaded company data, then the
// same two from the form fields. Before the data is loaded the first two are empty texts. An empty
// result makes agregarCuentaEmpresa refuse to save.
QString EmpresaFinanzasState::titularCuentaBancariaEmpresa() const
{
    const std::optional<EmpresaDatos> &d = m_datos.datos();
    const EmpresaCamposDatos &c = m_datos.campos();
    return primerNoVacio({d ? d->razonSocial.value_or(QString()) : QString(),
                          d ? d->nombreComercial.value_or(QString()) : QString(), c.razonSocial, c.nombreComercial});
}

// The mode is read when the method is called, and the task of the chosen path is returned without
// another coroutine around it.
QCoro::Task<void> EmpresaFinanzasState::guardarFormCuentaEmpresa()
{
    if (modoFormCuentaEmpresa == ModoFormCuentaEmpresa::detracciones)
        return guardarCuentaDetraccionesEmpresa();
    return agregarCuentaEmpresa();
}

// Checks bank, holder and opening balance in that order and stops at the first problem, before any
// request is sent and with the form left open.
QCoro::Task<void> EmpresaFinanzasState::agregarCuentaEmpresa()
{
    const QString banco = formCuenta.banco.trimmed();
    if (banco.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Ingresa el nombre del banco"));
        co_return;
    }
    const QString titular = titularCuentaBancariaEmpresa();
    if (titular.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Registra la razón social de la empresa en Datos antes de agregar una cuenta."));
        co_return;
    }
    const LecturaSaldo saldo = leerSaldoInicial(formCuenta.saldo);
    if (!saldo.error.isEmpty()) {
        MirethFeedback::error(saldo.error);
        co_return;
    }
    EmpresaApi::CuentaNueva nueva;
    nueva.banco = banco;
    nueva.moneda = monedaCuentaForm;
    nueva.tipoCuenta = tipoCuentaForm;
    const QString numero = formCuenta.numero.trimmed();
    const QString cci = formCuenta.cci.trimmed();
    // Number and CCI are optional: a blank one leaves the field at its default instead of setting
    // an empty text.
    if (!numero.isEmpty())
        nueva.numeroCuenta = numero;
    if (!cci.isEmpty())
        nueva.cci = cci;
    nueva.titular = titular;
    nueva.saldoInicial = saldo.saldo;
    errorCuentasEmpresa.reset();
    // Accounts are reloaded first and instruments second, because cuentasVinculables combines both
    // lists and a new account can change what a wallet may be linked to.
    QCoro::Task<void> guardando = pedirYRecargar(
        cargandoCuentasEmpresa, [this, nueva] { return sinResultado(m_repository.createCuenta(nueva)); },
        QStringLiteral("Cuenta agregada"), [this] { cerrarFormCuentaEmpresa(); },
        {&EmpresaFinanzasState::cargarCuentasEmpresa, &EmpresaFinanzasState::cargarInstrumentosYBilleteras});
    co_await std::move(guardando);
}

// Updates the account chosen in abrirFormCuentaDetracciones. The number is validated as typed, but
// what is sent is the form that digitosCuentaBn gives it.
QCoro::Task<void> EmpresaFinanzasState::guardarCuentaDetraccionesEmpresa()
{
    if (!idCuentaDetraccionesEnEdicion) {
        MirethFeedback::error(QStringLiteral("No se encontró la cuenta detracciones"));
        co_return;
    }
    if (const std::optional<QString> problema =
            FinanzasCuentaFilters::validarNumeroCuentaDetraccionesBn(formCuenta.numero)) {
        MirethFeedback::error(*problema);
        co_return;
    }
    const LecturaSaldo saldo = leerSaldoInicial(formCuenta.saldo);
    if (!saldo.error.isEmpty()) {
        MirethFeedback::error(saldo.error);
        co_return;
    }
    // Copied out of the optional before the request, so closing the form, which resets the
    // optional, cannot change which account is updated.
    const qint64 id = *idCuentaDetraccionesEnEdicion;
    const QString numero = FinanzasCuentaFilters::digitosCuentaBn(formCuenta.numero);
    errorCuentasEmpresa.reset();
    QCoro::Task<void> guardando = pedirYRecargar(
        cargandoCuentasEmpresa,
        [this, id, numero, saldo = saldo.saldo] { return sinResultado(m_repository.updateCuenta(id, numero, saldo)); },
        QStringLiteral("Cuenta detracciones actualizada"), [this] { cerrarFormCuentaEmpresa(); },
        {&EmpresaFinanzasState::cargarCuentasEmpresa, &EmpresaFinanzasState::cargarInstrumentosYBilleteras});
    co_await std::move(guardando);
}

// Does not ask for confirmation itself, so any question belongs to the caller. The account is
// taken by value because the reload replaces the list it may have come from.
QCoro::Task<void> EmpresaFinanzasState::eliminarCuentaEmpresa(CuentaBancaria cuenta)
{
    // Petty cash and the detracciones account cannot be deleted; the call ends silently, without a
    // message or a request.
    if (esCajaChicaEmpresa(cuenta) || esCuentaDetraccionesEmpresa(cuenta))
        co_return;
    errorCuentasEmpresa.reset();
    QCoro::Task<void> eliminando = pedirYRecargar(
        cargandoCuentasEmpresa, [this, id = cuenta.idCuenta] { return m_repository.deleteCuenta(id); },
        QStringLiteral("Cuenta eliminada"), {}, {&EmpresaFinanzasState::cargarCuentasEmpresa});
    co_await std::move(eliminando);
}

// --- Instruments and wallets -------------------------------------------------------

QCoro::Task<void> EmpresaFinanzasState::cargarInstrumentosYBilleteras()
{
    const AliveGuard alive(this);
    cargandoInstrumentos = true;
    errorInstrumentos.reset();
    emit changed();
    struct Leidos
    {
        QList<InstrumentoFinanciero> instrumentos;
        QList<BilleteraDigital> billeteras;
    };
    // Both lists are stored together or not at all: if the wallets fail after the instruments were
    // read, the whole read fails. This lambda is itself a coroutine and reads `this` from its
    // closure, so the closure must stay alive until both reads end.
    const std::function<QCoro::Task<Leidos>()> leer = [this]() -> QCoro::Task<Leidos> {
        Leidos leidos;
        leidos.instrumentos = co_await m_repository.listInstrumentosFinancieros();
        leidos.billeteras = co_await m_repository.listBilleterasInstrumentos();
        co_return leidos;
    };
    const OperationOptions options{.words = operationFriendlyText};
    const OperationOutcome<Leidos> leido = co_await runOperation<Leidos>(alive, options, leer);
    if (leido.stopped())
        co_return;
    if (leido.done()) {
        instrumentosFinancieros = leido.value->instrumentos;
        billeterasDigitales = leido.value->billeteras;
        emit billeterasDigitalesCargadas();
        if (!alive)
            co_return;
        // Shows the lists already, without waiting for one detail request per loan.
        emit changed();
        // Each loan's detail is read on its own; one that fails is left out.
        QCoro::Task<void> detalles = refrescarDetallePrestamos();
        co_await std::move(detalles);
        if (!alive)
            co_return;
    } else {
        errorInstrumentos = leido.error;
        instrumentosFinancieros.clear();
        billeterasDigitales.clear();
    }
    cargandoInstrumentos = false;
    emit changed();
}

QList<InstrumentoFinanciero> EmpresaFinanzasState::tarjetas() const
{
    return tarjetasMaestroLista(instrumentosFinancieros);
}

// Depends on the instruments and on the accounts, so its result can change after either of the two
// loads.
QList<InstrumentoFinanciero> EmpresaFinanzasState::cuentasVinculables() const
{
    return cuentasVinculablesBilletera(instrumentosFinancieros, cuentasEmpresa);
}

void EmpresaFinanzasState::abrirFormTarjetaMaestro()
{
    mostrarFormTarjeta = true;
    formTarjeta = {};
    tipoTarjetaForm = QStringLiteral("tarjeta_credito");
    monedaTarjetaForm = QStringLiteral("PEN");
    emit changed();
    startDetached(cargarInstrumentosYBilleteras(), kTag);
}

// Saves a new card. The alias is required, and the limit and both days must be readable by
// leerTarjeta; the bank may stay blank and is then sent as no value.
QCoro::Task<void> EmpresaFinanzasState::guardarTarjetaMaestro()
{
    const QString alias = formTarjeta.alias.trimmed();
    if (alias.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Indica un nombre o alias para la tarjeta"));
        co_return;
    }
    const std::optional<TarjetaDatos> datos = leerTarjeta(formTarjeta.limite, formTarjeta.diaCorte, formTarjeta.diaPago);
    if (!datos) {
        MirethFeedback::error(QStringLiteral("Indica límite de crédito y días de corte/pago válidos (números)."));
        co_return;
    }
    const QString banco = formTarjeta.banco.trimmed();
    const std::optional<QString> bancoEmisor = banco.isEmpty() ? std::nullopt : std::optional<QString>(banco);
    // Currency, type and the card data are copied into the request now, so changes made to the
    // form while it is being sent have no effect on it.
    QCoro::Task<void> guardando = pedirYRecargar(
        cargandoInstrumentos,
        [this, alias, bancoEmisor, meta = metaTarjeta(*datos), moneda = monedaTarjetaForm, tipo = tipoTarjetaForm] {
            return sinResultado(m_repository.createInstrumentoFinancieroOrdenado(alias, bancoEmisor, meta, moneda, tipo));
        },
        QStringLiteral("Tarjeta registrada en el maestro"),
        [this] {
            mostrarFormTarjeta = false;
            emit changed();
        },
        {&EmpresaFinanzasState::cargarInstrumentosYBilleteras, &EmpresaFinanzasState::cargarCuentasEmpresa});
    co_await std::move(guardando);
}

// Asks first, and raises the loading flag only after a yes. The card is a copy, so its id stays
// valid even if the list is reloaded while the question is open.
QCoro::Task<void> EmpresaFinanzasState::eliminarTarjetaMaestro(InstrumentoFinanciero tarjeta)
{
    const AliveGuard alive(this);
    QCoro::Task<bool> asking =
        confirmar(QStringLiteral("Desactivar tarjeta"),
                  QStringLiteral("¿Desactivar «%1» en el maestro financiero?").arg(tarjeta.alias),
                  QStringLiteral("Desactivar"));
    const bool yes = co_await std::move(asking);
    // The guard goes first because the object can disappear while the question is open; a no
    // simply ends the call.
    if (!alive || !yes)
        co_return;
    QCoro::Task<void> desactivando = pedirYRecargar(
        cargandoInstrumentos, [this, id = tarjeta.idInstrumento] { return m_repository.deleteInstrumentoFinanciero(id); },
        QStringLiteral("Tarjeta desactivada"), {}, {&EmpresaFinanzasState::cargarInstrumentosYBilleteras});
    co_await std::move(desactivando);
}

void EmpresaFinanzasState::abrirFormBilleteraMaestro()
{
    mostrarFormBilletera = true;
    aliasBilleteraForm.clear();
    plataformaBilleteraForm = QStringLiteral("yape");
    const QList<InstrumentoFinanciero> vinculables = cuentasVinculables();
    // The preselected account comes from the lists as they are now; the reload started below does
    // not revise it. With no account to link it stays empty and guardarBilleteraMaestro chooses
    // one when saving.
    idCuentaBilleteraForm = vinculables.isEmpty() ? std::nullopt
                                                  : std::optional<qint64>(vinculables.first().idInstrumento);
    emit changed();
    startDetached(cargarInstrumentosYBilleteras(), kTag);
}

QCoro::Task<void> EmpresaFinanzasState::guardarBilleteraMaestro()
{
    const QList<InstrumentoFinanciero> vinculables = cuentasVinculables();
    if (vinculables.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Agrega una cuenta bancaria corriente o de ahorros. Caja chica y "
                                             "detracciones no pueden vincular billeteras."));
        co_return;
    }
    // value_or evaluates its argument even when an account is chosen, so first() needs the
    // empty-list check above. If nothing was chosen and the linkable ids are 7 and 9, the wallet
    // is linked to 7.
    const qint64 cuenta = idCuentaBilleteraForm.value_or(vinculables.first().idInstrumento);
    const QString aliasTexto = aliasBilleteraForm.trimmed();
    const std::optional<QString> alias = aliasTexto.isEmpty() ? std::nullopt : std::optional<QString>(aliasTexto);
    QCoro::Task<void> guardando = pedirYRecargar(
        cargandoInstrumentos,
        [this, alias, cuenta, plataforma = plataformaBilleteraForm] {
            return sinResultado(m_repository.createBilleteraInstrumento(alias, cuenta, plataforma));
        },
        QStringLiteral("Billetera vinculada"),
        [this] {
            mostrarFormBilletera = false;
            emit changed();
        },
        {&EmpresaFinanzasState::cargarInstrumentosYBilleteras});
    co_await std::move(guardando);
}

QCoro::Task<void> EmpresaFinanzasState::eliminarBilleteraMaestro(BilleteraDigital billetera)
{
    const AliveGuard alive(this);
    // The alias is added only when it is not blank: platform "yape" with alias "Ventas" asks
    // "¿Eliminar yape (Ventas)?", and without an alias "¿Eliminar yape?".
    QString pregunta = QStringLiteral("¿Eliminar ") + billetera.plataforma;
    const QString alias = billetera.alias.value_or(QString()).trimmed();
    if (!alias.isEmpty())
        pregunta += QStringLiteral(" (") + billetera.alias.value_or(QString()) + QLatin1Char(')');
    pregunta += QLatin1Char('?');
    QCoro::Task<bool> asking = confirmar(QStringLiteral("Eliminar billetera"), pregunta, QStringLiteral("Eliminar"));
    const bool yes = co_await std::move(asking);
    if (!alive || !yes)
        co_return;
    QCoro::Task<void> eliminando = pedirYRecargar(
        cargandoInstrumentos, [this, id = billetera.idBilletera] { return m_repository.deleteBilleteraInstrumento(id); },
        QStringLiteral("Billetera eliminada"), {}, {&EmpresaFinanzasState::cargarInstrumentosYBilleteras});
    co_await std::move(eliminando);
}

// --- Loans ---------------------------------------------------------------------------

QList<InstrumentoFinanciero> EmpresaFinanzasState::prestamos() const
{
    return prestamosMaestroLista(instrumentosFinancieros);
}

bool EmpresaFinanzasState::hayCuentaActiva() const
{
    return !cuentasActivas(cuentasEmpresa).isEmpty();
}

// Returns a copy, or nothing when the detail has not been read yet or its request failed. Callers
// cannot tell those two cases apart.
std::optional<InstrumentoDetalle> EmpresaFinanzasState::detallePrestamo(qint64 id) const
{
    const auto it = detallePrestamos.constFind(id);
    if (it == detallePrestamos.cend())
        return std::nullopt;
    return *it;
}

namespace {

// One loan's detail, none when its request fails (that loan's chip goes neutral).
QCoro::Task<std::optional<InstrumentoDetalle>> detalleOpcional(QCoro::Task<InstrumentoDetalle> reading)
{
    try {
        const InstrumentoDetalle d = co_await std::move(reading);
        std::optional<InstrumentoDetalle> out = d;
        co_return out;
    } catch (...) {
        std::optional<InstrumentoDetalle> none;
        co_return none;
    }
}

} // namespace

QCoro::Task<void> EmpresaFinanzasState::refrescarDetallePrestamos()
{
    const AliveGuard alive(this);
    // A snapshot: another load may replace `instrumentosFinancieros` during the wait, and the
    // results have to be matched with the loans they were asked for.
    const QList<InstrumentoFinanciero> activos = prestamos();
    if (activos.isEmpty()) {
        detallePrestamos.clear();
        emit changed();
        co_return;
    }
    // QCoro tasks start when they are created, so the requests overlap instead of waiting for each
    // other.
    std::vector<QCoro::Task<std::optional<InstrumentoDetalle>>> lecturas;
    for (const InstrumentoFinanciero &p : activos)
        lecturas.push_back(detalleOpcional(m_repository.getInstrumentoDetalle(p.idInstrumento)));
    const std::vector<std::optional<InstrumentoDetalle>> detalles = co_await whenAll(std::move(lecturas));
    if (!alive)
        co_return;
    // Builds a fresh map, which also drops loans that are no longer listed. Result i belongs to
    // loan i: for loans 4, 8 and 9 with the second read failing, the map ends up with 4 and 9.
    QHash<qint64, InstrumentoDetalle> nuevo;
    for (int i = 0; i < activos.size() && i < int(detalles.size()); ++i)
        if (detalles[size_t(i)])
            nuevo.insert(activos[i].idInstrumento, *detalles[size_t(i)]);
    detallePrestamos = nuevo;
    emit changed();
}

// Serves both registering and editing. `idPrestamoEnEdicion` is what tells them apart later: when
// it is set, saving replaces that loan instead of only adding one.
void EmpresaFinanzasState::abrirFormPrestamoMaestro(const std::optional<InstrumentoFinanciero> &editar)
{
    mostrarFormPrestamo = true;
    idPrestamoEnEdicion = editar ? std::optional<qint64>(editar->idInstrumento) : std::nullopt;
    if (editar) {
        formPrestamo = prestamoFormularioDesde(*editar, hoy());
    } else {
        formPrestamo = {};
        formPrestamo.primerVencimiento = hoy();
        formPrestamo.cuentaDestino = unicaCuentaActiva(cuentasEmpresa);
    }
    emit changed();
}

// Lets the user pick the first due date between 1 January thirty years back and 31 December ten
// years ahead. In 2025 that is 1995 to 2035, and a stored date of 5 May 1990 opens the picker on 1
// January 1995.
QCoro::Task<void> EmpresaFinanzasState::elegirFechaPrimerVencPrestamo()
{
    const AliveGuard alive(this);
    const int year = hoy().year();
    const QDate primera(year - 30, 1, 1);
    const QDate ultima(year + 10, 12, 31);
    const QDate inicial = std::clamp(formPrestamo.primerVencimiento, primera, ultima);
    if (!m_elegirFecha)
        co_return;
    std::optional<QDate> elegida;
    {
        QCoro::Task<std::optional<QDate>> picking = m_elegirFecha(inicial, primera, ultima);
        elegida = co_await std::move(picking);
    }
    // A dismissed picker returns no date and leaves the form's date as it was.
    if (!alive || !elegida)
        co_return;
    formPrestamo.primerVencimiento = *elegida;
    emit changed();
}

// validarPrestamo fills `datos` while it checks the form, so `datos` is used only when no problem
// comes back. The busy flag stays up for the whole of registrarPrestamo, including the income
// sheet at its end.
QCoro::Task<void> EmpresaFinanzasState::guardarPrestamoMaestro()
{
    const AliveGuard alive(this);
    PrestamoDatos datos;
    if (const std::optional<QString> problema = validarPrestamo(formPrestamo, datos)) {
        MirethFeedback::warning(*problema);
        co_return;
    }
    // The form and the edited id are copied because registrarPrestamo closes the form and clears
    // the id while it is still working with them.
    std::function<QCoro::Task<void>()> work = [this, datos, form = formPrestamo, anterior = idPrestamoEnEdicion] {
        return registrarPrestamo(datos, form, anterior);
    };
    const OperationOutcome<void> outcome = co_await runOperation<void>(alive, operacion(*this, guardandoPrestamo), work);
    if (outcome.stopped())
        co_return;
    if (outcome.failed())
        MirethFeedback::error(outcome.error);
    emit changed();
}

// Creates the loan, retires the one it replaces if there is one, reloads, and opens the income
// sheet for a new loan. A failed creation throws to guardarPrestamoMaestro while the form and the
// edited id are still untouched.
QCoro::Task<void> EmpresaFinanzasState::registrarPrestamo(PrestamoDatos datos, PrestamoFormulario form,
                                                          std::optional<qint64> anterior)
{
    const AliveGuard alive(this);
    // An edit creates the replacement first: the old loan is deactivated
    // only once the new one exists, so a failure never leaves none.
    QCoro::Task<InstrumentoFinanciero> creating = m_repository.createInstrumentoFinancieroOrdenado(
        datos.alias, datos.banco, metaPrestamo(datos, form), form.moneda, QStringLiteral("prestamo"));
    co_await std::move(creating);
    if (!alive)
        co_return;
    // From here on the replacement exists; a retry must not create another.
    mostrarFormPrestamo = false;
    idPrestamoEnEdicion.reset();
    emit changed();
    if (anterior) {
        // The deactivation is an operation of its own so that its failure becomes a warning
        // instead of failing the save: the new loan exists by then, and the reload must still run
        // to show both. It has no busy flag because the outer operation already holds one.
        OperationOptions aviso;
        aviso.words = [](const std::exception_ptr &error) {
            return QStringLiteral("Préstamo actualizado, pero el anterior sigue activo: ") + mensajeErrorAmigable(error);
        };
        std::function<QCoro::Task<void>()> desactivar = [this, id = *anterior] {
            return m_repository.deleteInstrumentoFinanciero(id);
        };
        const OperationOutcome<void> baja = co_await runOperation<void>(alive, aviso, desactivar);
        // Leaves by exception so that the outer operation does not take a cancelled step for a
        // normal end.
        if (baja.stopped())
            throw CancelledException();
        if (baja.failed())
            MirethFeedback::warning(baja.error);
        else
            MirethFeedback::success(QStringLiteral("Préstamo actualizado"));
    } else {
        MirethFeedback::success(QStringLiteral("Préstamo registrado"));
    }
    QCoro::Task<void> recargando =
        recargar({&EmpresaFinanzasState::cargarInstrumentosYBilleteras, &EmpresaFinanzasState::cargarCuentasEmpresa});
    co_await std::move(recargando);
    if (!alive)
        co_return;
    // The disbursement of an edited loan was recorded when it was registered.
    if (!anterior) {
        // Looked up after the reload. `cuentaDestino` must hold a value here, as the dereference
        // does not check it. If the reload failed, `cuentasEmpresa` is empty, so the id and the
        // currency are passed along with the list.
        const CuentaBancaria cuenta = cuentaDestinoOPlaceholder(cuentasEmpresa, *form.cuentaDestino, form.moneda);
        QCoro::Task<void> ingreso = abrirSheetIngresoPostInstrumento(QStringLiteral("prestamo"), cuenta,
                                                                     QStringLiteral("financiamiento"), datos.monto);
        co_await std::move(ingreso);
    }
}

// Deactivates a loan or a contribution; `tipo` is only the word shown in the title of the
// question. It does not go through pedirYRecargar, because its outcome has to be reported even
// after this object is gone.
QCoro::Task<void> EmpresaFinanzasState::eliminarInstrumentoPrestamoAporte(InstrumentoFinanciero instrumento, QString tipo)
{
    const AliveGuard alive(this);
    QCoro::Task<bool> asking = confirmar(QStringLiteral("Desactivar ") + tipo,
                                         QStringLiteral("¿Desactivar «%1»?").arg(instrumento.alias),
                                         QStringLiteral("Desactivar"));
    const bool yes = co_await std::move(asking);
    if (!alive || !yes)
        co_return;
    std::function<QCoro::Task<void>()> work = [this, id = instrumento.idInstrumento] { return desactivarInstrumento(id); };
    const OperationOutcome<void> outcome =
        co_await runOperation<void>(alive, operacion(*this, cargandoInstrumentos), work);
    if (outcome.stopped()) {
        // The outcome is told even when the screen has gone.
        if (outcome.exception)
            MirethFeedback::error(mensajeErrorAmigable(outcome.exception));
        co_return;
    }
    if (outcome.failed())
        MirethFeedback::error(outcome.error);
    emit changed();
}

// The message comes before the guard check on purpose of the order: it needs no member, while the
// reload after the check does.
QCoro::Task<void> EmpresaFinanzasState::desactivarInstrumento(qint64 id)
{
    const AliveGuard alive(this);
    QCoro::Task<void> deleting = m_repository.deleteInstrumentoFinanciero(id);
    co_await std::move(deleting);
    // The outcome is told even when the screen has gone.
    MirethFeedback::success(QStringLiteral("Instrumento desactivado"));
    if (!alive)
        co_return;
    QCoro::Task<void> instrumentos = cargarInstrumentosYBilleteras();
    co_await std::move(instrumentos);
}

// Hands the amount and the target account to the income callback and waits until its task ends.
// Without a callback nothing opens, and the instrument that was just created stays as it is.
QCoro::Task<void> EmpresaFinanzasState::abrirSheetIngresoPostInstrumento(QString concepto, CuentaBancaria cuenta,
                                                                         QString subtipo, Decimal monto)
{
    if (!m_abrirIngreso)
        co_return;
    IngresoPostInstrumento datos;
    datos.concepto = concepto;
    datos.subtipo = subtipo;
    datos.cuenta = cuenta;
    datos.monto = monto;
    QCoro::Task<void> sheet = m_abrirIngreso(datos);
    co_await std::move(sheet);
}

// --- Contributions ---------------------------------------------------------------

QList<InstrumentoFinanciero> EmpresaFinanzasState::aportes() const
{
    return aportesMaestroLista(instrumentosFinancieros);
}

// Like the loan form, this one opens on the lists already loaded and starts no reload.
void EmpresaFinanzasState::abrirFormAporteMaestro()
{
    mostrarFormAporte = true;
    formAporte = {};
    formAporte.cuentaDestino = unicaCuentaActiva(cuentasEmpresa);
    emit changed();
}

// An empty choice means "retornable". The agreement text is kept only for that condition: any
// other value clears it, and switching back does not restore it.
void EmpresaFinanzasState::setCondicionAporte(const QString &condicion)
{
    formAporte.condicion = condicion.isEmpty() ? QStringLiteral("retornable") : condicion;
    if (formAporte.condicion != QLatin1String("retornable"))
        formAporte.acuerdo.clear();
    emit changed();
}

// Follows the same scheme as guardarPrestamoMaestro: validation fills `datos`, a problem is only a
// warning, and `guardandoAporte` stays up until the income sheet has ended.
QCoro::Task<void> EmpresaFinanzasState::guardarAporteMaestro()
{
    const AliveGuard alive(this);
    AporteDatos datos;
    if (const std::optional<QString> problema = validarAporte(formAporte, datos)) {
        MirethFeedback::warning(*problema);
        co_return;
    }
    std::function<QCoro::Task<void>()> work = [this, datos, form = formAporte] { return registrarAporte(datos, form); };
    const OperationOutcome<void> outcome = co_await runOperation<void>(alive, operacion(*this, guardandoAporte), work);
    if (outcome.stopped())
        co_return;
    if (outcome.failed())
        MirethFeedback::error(outcome.error);
    emit changed();
}

// Creates the contribution, closes the form, reloads and then opens the income sheet. There is no
// edit path, so the sheet follows each creation as long as the object is still alive.
QCoro::Task<void> EmpresaFinanzasState::registrarAporte(AporteDatos datos, AporteFormulario form)
{
    const AliveGuard alive(this);
    QCoro::Task<InstrumentoFinanciero> creating = m_repository.createInstrumentoFinancieroOrdenado(
        datos.alias, std::nullopt, metaAporte(datos, form, hoy()), form.moneda, QStringLiteral("aporte_capital"));
    co_await std::move(creating);
    if (!alive)
        co_return;
    MirethFeedback::success(QStringLiteral("Aporte registrado"));
    // Closed only after the creation succeeded; a failure throws before this point and keeps the
    // form open for another try.
    mostrarFormAporte = false;
    emit changed();
    QCoro::Task<void> recargando =
        recargar({&EmpresaFinanzasState::cargarInstrumentosYBilleteras, &EmpresaFinanzasState::cargarCuentasEmpresa});
    co_await std::move(recargando);
    if (!alive)
        co_return;
    // Needs a `cuentaDestino` in the form copy, as for a new loan, and runs after the reload so
    // that the account carries current data.
    const CuentaBancaria cuenta = cuentaDestinoOPlaceholder(cuentasEmpresa, *form.cuentaDestino, form.moneda);
    QCoro::Task<void> ingreso = abrirSheetIngresoPostInstrumento(QStringLiteral("aporte_capital"), cuenta,
                                                                 QStringLiteral("capital"), datos.monto);
    co_await std::move(ingreso);
}
