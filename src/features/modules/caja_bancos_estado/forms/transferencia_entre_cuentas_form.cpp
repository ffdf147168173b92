/*
 * Holds the state of a transfer between two accounts and carries out its save. The account choices
 * follow the controller's list: each change there first readjusts the destination and then tells
 * the listeners. A save validates, freezes the input into one record and gives the issue-once
 * routine three closures that read the origin's transfers, send the new one and recognise it
 * afterwards. Every result of that routine passes through terminar, which decides whether the form
 * is free, locked until another look-up, or closed because the transfer is registered.
 */
#include "features/modules/caja_bancos_estado/forms/transferencia_entre_cuentas_form.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/number_field_rule.h"
#include "core/time/clock.h"
#include "features/modules/caja_bancos_estado/controllers/caja_bancos_controller.h"

#include <QSet>

#include <algorithm>

namespace {

// Folded so that " pen" and "PEN" count as the same currency, both when pairing accounts and in
// the record sent.
QString monedaDe(const CuentaBancaria &c)
{
    return c.moneda.trimmed().toUpper();
}

// Unreadable text and an amount out of range share one message, so the field shows the same words
// for both.
NumberFieldRule reglaMonto()
{
    NumberFieldRule r;
    r.required = true;
    r.range = NumberFieldRule::Range::aboveZero;
    r.requiredMessage = QStringLiteral("Obligatorio");
    r.invalidMessage = QStringLiteral("Monto inválido");
    r.rangeMessage = QStringLiteral("Monto inválido");
    return r;
}

IssueWords palabras()
{
    IssueWords w;
    w.subject = QStringLiteral("la transferencia");
    w.place = QStringLiteral("Caja y Bancos");
    w.verb = QStringLiteral("registrar");
    w.feminine = true;
    return w;
}

QString mesDeTransferencia(const QDate &d)
{
    // Zero-padded to the year-month form: 5 March 2025 gives "2025-03".
    return QStringLiteral("%1-%2").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0'));
}

} // namespace

TransferenciaEntreCuentasForm::TransferenciaEntreCuentasForm(CajaBancosController &controller, QObject *parent)
    : QObject(parent), m_controller(controller), m_fecha(appClock().nowUtc().toLocalTime().date())
{
    m_origen = m_controller.cuentaSeleccionada();
    if (!m_origen && !m_controller.cuentas().isEmpty())
        m_origen = m_controller.cuentas().first();
    // Run before the connection is made, so the destination is already settled when the
    // constructor ends, without a signal.
    sincronizar();
    // The destination is brought up to date before the signal goes out, so listeners never read
    // one chosen for the old list.
    connect(&m_controller, &CajaBancosController::changed, this, [this] {
        sincronizar();
        emit changed();
    });
}

qint64 TransferenciaEntreCuentasForm::idLibro(const CuentaBancaria &c)
{
    // An account 5 with instrument 12 is known as 12; with instrument 0 or none it is known as 5.
    // Comparisons and the record sent both use this number, so the plain account id must not be
    // mixed in.
    if (c.idInstrumento && *c.idInstrumento >= 1)
        return *c.idInstrumento;
    return c.idCuenta;
}

QString TransferenciaEntreCuentasForm::etiquetaCuenta(const CuentaBancaria &c)
{
    const QString moneda = c.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : c.moneda.trimmed();
    const QString banco = c.banco.trimmed();
    return banco.isEmpty() ? moneda : banco + QStringLiteral(" · ") + moneda;
}

QString TransferenciaEntreCuentasForm::etiquetaMonto(const CuentaBancaria &c)
{
    const QString moneda = c.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : c.moneda.trimmed();
    return QStringLiteral("Monto (") + moneda + QLatin1Char(')');
}

QList<CuentaBancaria> TransferenciaEntreCuentasForm::activas() const
{
    QList<CuentaBancaria> out;
    for (const CuentaBancaria &c : m_controller.cuentas())
        if (c.esActivo)
            out << c;
    return out;
}

QList<CuentaBancaria> TransferenciaEntreCuentasForm::origenes() const
{
    return activas();
}

QList<CuentaBancaria> TransferenciaEntreCuentasForm::destinos() const
{
    QList<CuentaBancaria> out;
    if (!m_origen)
        return out;
    // A destination must be active, share the origin's currency and have another ledger id. The
    // list is worked out on each call, so it reflects the controller's accounts at that moment.
    for (const CuentaBancaria &c : activas())
        if (idLibro(c) != idLibro(*m_origen) && monedaDe(c) == monedaDe(*m_origen))
            out << c;
    return out;
}

std::optional<QString> TransferenciaEntreCuentasForm::avisoSinDestino() const
{
    if (!m_origen || !destinos().isEmpty())
        return std::nullopt;
    const QString moneda = m_origen->moneda.trimmed();
    return QStringLiteral("No hay otra cuenta activa en ") + (moneda.isEmpty() ? QStringLiteral("esta moneda") : moneda) +
           QLatin1Char('.');
}

void TransferenciaEntreCuentasForm::setOrigen(qint64 id)
{
    // An id that matches no account leaves the origin as it was.
    for (const CuentaBancaria &c : m_controller.cuentas())
        if (idLibro(c) == id) {
            m_origen = c;
            break;
        }
    // The new origin may be the current destination or use another currency, so the destination
    // has to be settled before listeners are told.
    sincronizar();
    emit changed();
}

void TransferenciaEntreCuentasForm::setDestino(qint64 id)
{
    for (const CuentaBancaria &c : m_controller.cuentas())
        if (idLibro(c) == id) {
            m_destino = c;
            break;
        }
    emit changed();
}

void TransferenciaEntreCuentasForm::sincronizar()
{
    const QList<CuentaBancaria> candidatas = destinos();
    if (candidatas.isEmpty()) {
        m_destino.reset();
        return;
    }
    const bool vale = m_destino && m_origen && idLibro(*m_destino) != idLibro(*m_origen) &&
                      monedaDe(*m_destino) == monedaDe(*m_origen);
    // A choice that still fits is kept; otherwise the first candidate replaces it. Moving the
    // origin from a PEN account to a USD one therefore swaps a PEN destination for the first USD
    // account.
    if (!vale)
        m_destino = candidatas.first();
}

void TransferenciaEntreCuentasForm::setFecha(QDate fecha)
{
    if (!fecha.isValid())
        return;
    // A date outside the range moves to its nearest end: 31 December 1999 becomes 1 January 2000.
    m_fecha = std::clamp(fecha, fechaMinima(), fechaMaxima());
    emit changed();
}

QString TransferenciaEntreCuentasForm::fechaTexto() const
{
    return m_fecha.toString(QStringLiteral("dd/MM/yyyy"));
}

// Typing is silent by itself; the signal goes out only when a shown problem has just been solved.
void TransferenciaEntreCuentasForm::setMontoTexto(const QString &texto)
{
    m_montoTexto = texto;
    // The problem shown under the field goes once the amount reads.
    if (!m_checks.ok(TransferenciaCampo::monto) && !errorMonto()) {
        m_checks.clear(TransferenciaCampo::monto);
        emit changed();
    }
}

std::optional<QString> TransferenciaEntreCuentasForm::errorMonto() const
{
    return readMontoField(m_montoTexto.trimmed(), reglaMonto()).error;
}

std::optional<Decimal> TransferenciaEntreCuentasForm::monto() const
{
    return readMontoField(m_montoTexto.trimmed(), reglaMonto()).value;
}

std::optional<CuentaBancaria> TransferenciaEntreCuentasForm::destinoVigente() const
{
    // The first candidate is the fallback and the chosen account overrides it: with candidates 4,
    // 7 and 9 and 7 chosen, the loop takes 4, then 7, and keeps 7. If 7 is no longer a candidate,
    // 4 stays.
    std::optional<CuentaBancaria> destino;
    for (const CuentaBancaria &c : destinos())
        if (!destino || (m_destino && idLibro(c) == idLibro(*m_destino)))
            destino = c;
    return destino;
}

// Each problem ends the check, so at most one is reported. An empty result means that origin,
// destination and amount all exist, which guardar relies on when it dereferences them.
TransferenciaChecks TransferenciaEntreCuentasForm::validar() const
{
    TransferenciaChecks checks;
    if (const std::optional<QString> error = errorMonto()) {
        checks.set(TransferenciaCampo::monto, error);
        return checks;
    }
    if (!m_origen || !destinoVigente()) {
        checks.set(TransferenciaCampo::destino, QStringLiteral("Selecciona una cuenta de destino válida."));
        return checks;
    }
    const std::optional<Decimal> valor = monto();
    if (!valor || *valor <= Decimal())
        checks.set(TransferenciaCampo::monto, QStringLiteral("Indica un monto mayor a cero."));
    return checks;
}

void TransferenciaEntreCuentasForm::setBusy(FormStage stage, bool on)
{
    // When the mark does not change, no signal is sent, so listeners are not told twice of the
    // same write.
    if (!m_busy.set(stage, on))
        return;
    emit writingChanged(on);
    emit changed();
}

QCoro::Task<TransferenciaEntreCuentasForm::Resultado> TransferenciaEntreCuentasForm::guardar()
{
    // The form can be destroyed while a request is pending, so this guard is consulted before
    // members are touched after a wait.
    const AliveGuard alive(this);
    // One write at a time; a locked or registered transfer is not sent again.
    if (m_busy.busy() || m_bloqueado || m_registrada)
        co_return Resultado{IssueEnd::notIssued, QString(), false};
    m_checks = validar();
    if (const std::optional<QString> problema = m_checks.first()) {
        emit changed();
        co_return Resultado{IssueEnd::notIssued, *problema, false};
    }
    // Nothing suspends between validar and here, so the accounts and the amount it accepted are
    // still the same.
    const std::optional<CuentaBancaria> destino = destinoVigente();
    const Decimal valor = *monto();

    TransferenciaNueva t;
    t.idInstrumentoOrigen = idLibro(*m_origen);
    t.idInstrumentoDestino = idLibro(*destino);
    t.fecha = m_fecha;
    t.monto = valor;
    t.moneda = monedaDe(*m_origen);
    const QString nota = m_nota.trimmed();
    if (!nota.isEmpty())
        t.descripcion = nota;

    IssueOnceRules<TransferenciaInternaLine, QList<TransferenciaInternaLine>> rules;
    CajaBancosController *controller = &m_controller;
    // The closures hold their own copy of the record, so later edits to the form change neither
    // what is sent nor what is searched for. The month comes from the transfer's date, not from
    // today.
    rules.read = [controller, t] { return controller->transferenciasDe(t.idInstrumentoOrigen, mesDeTransferencia(t.fecha)); };
    rules.send = [controller, t]() -> QCoro::Task<TransferenciaInternaLine> {
        co_await controller->registrarTransferenciaInterna(t);
        // Rebuilt from what was sent, so it has no idTransferencia.
        TransferenciaInternaLine enviada;
        enviada.fechaMovimiento = t.fecha;
        enviada.monto = t.monto;
        enviada.moneda = t.moneda;
        enviada.descripcion = t.descripcion;
        co_return enviada;
    };
    rules.match = [t](const QList<TransferenciaInternaLine> &antes, const QList<TransferenciaInternaLine> &ahora) {
        // Ids present in the earlier snapshot are excluded, so an identical transfer made before
        // is not taken for this one.
        QSet<qint64> previas;
        for (const TransferenciaInternaLine &x : antes)
            previas.insert(x.idTransferencia);
        QList<TransferenciaInternaLine> nuevas;
        for (const TransferenciaInternaLine &x : ahora) {
            // The same two accounts, day, amount and currency, and not there before.
            if (!previas.contains(x.idTransferencia) && !x.esEntradaCuenta &&
                x.idInstrumentoOrigen == t.idInstrumentoOrigen && x.idInstrumentoDestino == t.idInstrumentoDestino &&
                x.fechaMovimiento == t.fecha && x.monto.roundedToCents() == t.monto.roundedToCents() &&
                x.moneda.trimmed().toUpper() == t.moneda)
                nuevas << x;
        }
        // One new match is the transfer. With two or more equal ones there is no telling which
        // belongs to this save, so the answer is left open instead of picking one.
        if (nuevas.isEmpty())
            return IssueMatch<TransferenciaInternaLine>::nothingNew();
        if (nuevas.size() > 1)
            return IssueMatch<TransferenciaInternaLine>::cannotTell();
        return IssueMatch<TransferenciaInternaLine>::foundRecord(nuevas.first());
    };
    rules.words = palabras();
    rules.refusalText = clientRefusalText;
    rules.checking = [this](const QString &texto) {
        m_comprobando = texto;
        emit changed();
    };

    m_comprobando.clear();
    // Set before the first wait, so a second call made meanwhile is turned away by the busy test
    // above.
    setBusy(FormStage::saving, true);
    IssueResult<TransferenciaInternaLine> r;
    try {
        QCoro::Task<IssueResult<TransferenciaInternaLine>> emitiendo = issueOnce(this, std::move(rules));
        r = co_await std::move(emitiendo);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        // The snapshot could not be read: nothing was sent.
        if (!alive)
            co_return Resultado{};
        // The form is freed but not locked, so the user can save again.
        setBusy(FormStage::saving, false);
        co_return Resultado{IssueEnd::notIssued, clientRefusalText(std::current_exception())};
    }
    // terminar writes members and emits signals, so it must not run on a destroyed form.
    if (!alive)
        co_return Resultado{};
    co_return terminar(r);
}

QCoro::Task<TransferenciaEntreCuentasForm::Resultado> TransferenciaEntreCuentasForm::comprobarDeNuevo()
{
    const AliveGuard alive(this);
    if (!m_comprobar || m_busy.busy())
        co_return Resultado{IssueEnd::unknown, QString(), false};
    // A local copy keeps the callable alive during the wait, even if the form and its member are
    // gone by then.
    const auto comprobar = m_comprobar;
    setBusy(FormStage::working, true);
    QCoro::Task<IssueResult<TransferenciaInternaLine>> mirando = comprobar(this);
    const IssueResult<TransferenciaInternaLine> r = co_await std::move(mirando);
    if (!alive)
        co_return Resultado{};
    co_return terminar(r);
}

TransferenciaEntreCuentasForm::Resultado TransferenciaEntreCuentasForm::terminar(const IssueResult<TransferenciaInternaLine> &r)
{
    m_comprobando.clear();
    // Only an unknown end locks the form. If a later look-up finds the transfer, the lock opens
    // but m_registrada takes over, so puedeGuardar stays false; if it ends neither unknown nor
    // issued, saving is possible again.
    m_bloqueado = r.end == IssueEnd::unknown;
    m_registrada = r.issued();
    // Kept only while the end is unknown, since puedeComprobar needs both the lock and this
    // callable.
    m_comprobar = r.end == IssueEnd::unknown ? r.checkAgain : nullptr;
    // Found by the look-up: the statement did not reload after the lost answer.
    if (r.issued() && !r.answered)
        startDetached(m_controller.loadMovimientos(), QStringLiteral("[TransferenciaEntreCuentasForm]"));
    // Whichever write was running ends here (only one can).
    if (m_busy.moveTo(FormStage::idle))
        emit writingChanged(false);
    // Sent after the marks and the busy stage are settled, so listeners read the final state.
    emit changed();
    if (r.issued())
        return Resultado{IssueEnd::issued, QStringLiteral("Transferencia registrada.")};
    // Any other end passes on the routine's own message, while success uses the fixed text above.
    return Resultado{r.end, r.message};
}
