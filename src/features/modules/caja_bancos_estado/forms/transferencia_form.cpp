/*
 * Keeps the state of a transfer between two accounts and registers it through issueOnce. The
 * accounts come from the controller's list, and when that list or the origin changes,
 * sincronizar() keeps the destination in the origin's currency and on another ledger id. guardar()
 * checks the input, copies it into a TransferenciaNueva and gives issueOnce the means to read,
 * send and recognise the transfer. What issueOnce answers, at the save or at a later look-up, goes
 * through terminar(), which sets whether the form is finished, open for another try or waiting for
 * a new look-up.
 */
#include "features/modules/caja_bancos_estado/forms/transferencia_form.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/number_field_rule.h"
#include "core/time/clock.h"
#include "features/modules/caja_bancos_estado/controllers/caja_bancos_controller.h"

#include <QSet>

namespace {

// Currencies are compared in this form, so " usd" and "USD" count as the same one.
QString monedaDe(const CuentaBancaria &c)
{
    return c.moneda.trimmed().toUpper();
}

// errorMonto() and monto() both read the text with this rule, so the message shown and the value
// sent cannot disagree. Zero and negative amounts fail the range.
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

// The month key that transferenciasDe() is asked with: 5 March 2024 gives "2024-03", the month
// padded to two digits.
QString mesDeTransferencia(const QDate &d)
{
    return QStringLiteral("%1-%2").arg(d.year(), 4, 10, QLatin1Char('0')).arg(d.month(), 2, 10, QLatin1Char('0'));
}

} // namespace

TransferenciaForm::TransferenciaForm(CajaBancosController &controller, QObject *parent)
    : QObject(parent), m_controller(controller), m_fecha(appClock().nowUtc().toLocalTime().date())
{
    // Starts from the account open on the screen, or the first of the list when none is selected.
    // With an empty list the origin stays empty, and so does the destination.
    m_origen = m_controller.cuentaSeleccionada();
    if (!m_origen && !m_controller.cuentas().isEmpty())
        m_origen = m_controller.cuentas().first();
    sincronizar();
    // The destination is settled before changed() goes out, so listeners read a pair that already
    // fits the new list.
    connect(&m_controller, &CajaBancosController::changed, this, [this] {
        sincronizar();
        emit changed();
    });
}

// With instrument 12 and account 3 the id is 12; with instrument 0 or none it is 3. Accounts that
// share an instrument share this id, so neither is offered as the other's destination.
qint64 TransferenciaForm::idLibro(const CuentaBancaria &c)
{
    if (c.idInstrumento && *c.idInstrumento >= 1)
        return *c.idInstrumento;
    return c.idCuenta;
}

QString TransferenciaForm::etiquetaCuenta(const CuentaBancaria &c)
{
    const QString moneda = c.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : c.moneda.trimmed();
    const QString banco = c.banco.trimmed();
    return banco.isEmpty() ? moneda : banco + QStringLiteral(" · ") + moneda;
}

QString TransferenciaForm::etiquetaMonto(const CuentaBancaria &c)
{
    const QString moneda = c.moneda.trimmed().isEmpty() ? QStringLiteral("PEN") : c.moneda.trimmed();
    return QStringLiteral("Monto (") + moneda + QLatin1Char(')');
}

QList<CuentaBancaria> TransferenciaForm::activas() const
{
    QList<CuentaBancaria> out;
    for (const CuentaBancaria &c : m_controller.cuentas())
        if (c.esActivo)
            out << c;
    return out;
}

QList<CuentaBancaria> TransferenciaForm::origenes() const
{
    return activas();
}

// For a USD origin with ledger id 12, an active USD account with id 15 is offered, while a PEN
// account or another one with id 12 is not. Without an origin the list is empty.
QList<CuentaBancaria> TransferenciaForm::destinos() const
{
    QList<CuentaBancaria> out;
    if (!m_origen)
        return out;
    for (const CuentaBancaria &c : activas())
        if (idLibro(c) != idLibro(*m_origen) && monedaDe(c) == monedaDe(*m_origen))
            out << c;
    return out;
}

std::optional<QString> TransferenciaForm::avisoSinDestino() const
{
    if (!m_origen || !destinos().isEmpty())
        return std::nullopt;
    const QString moneda = m_origen->moneda.trimmed();
    return QStringLiteral("No hay otra cuenta activa en ") + (moneda.isEmpty() ? QStringLiteral("esta moneda") : moneda) +
           QLatin1Char('.');
}

// An id that matches no account leaves the origin as it was. The destination is settled again
// afterwards because the new origin may have another currency or be the old destination itself.
void TransferenciaForm::setOrigen(qint64 id)
{
    for (const CuentaBancaria &c : m_controller.cuentas())
        if (idLibro(c) == id) {
            m_origen = c;
            break;
        }
    sincronizar();
    emit changed();
}

void TransferenciaForm::setDestino(qint64 id)
{
    for (const CuentaBancaria &c : m_controller.cuentas())
        if (idLibro(c) == id) {
            m_destino = c;
            break;
        }
    emit changed();
}

void TransferenciaForm::sincronizar()
{
    const QList<CuentaBancaria> candidatas = destinos();
    if (candidatas.isEmpty()) {
        m_destino.reset();
        return;
    }
    // A destination that still fits the origin is kept, so a reload does not undo the user's
    // choice. After a change from a PEN origin to a USD one, the PEN destination fails the
    // currency test and the first candidate replaces it.
    const bool vale = m_destino && m_origen && idLibro(*m_destino) != idLibro(*m_origen) &&
                      monedaDe(*m_destino) == monedaDe(*m_origen);
    if (!vale)
        m_destino = candidatas.first();
}

std::optional<QString> TransferenciaForm::errorMonto() const
{
    return readMontoField(m_montoTexto.trimmed(), reglaMonto()).error;
}

std::optional<Decimal> TransferenciaForm::monto() const
{
    return readMontoField(m_montoTexto.trimmed(), reglaMonto()).value;
}

QCoro::Task<TransferenciaForm::Resultado> TransferenciaForm::guardar()
{
    // The form can be destroyed while the coroutine is suspended. After each wait this guard is
    // asked before a member is touched.
    const AliveGuard alive(this);
    if (const std::optional<QString> error = errorMonto())
        co_return Resultado{IssueEnd::notIssued, *error, false};
    // The destination again over the accounts as they are now.
    std::optional<CuentaBancaria> destino;
    // The first candidate is held until the one with the chosen ledger id turns up and replaces
    // it; later candidates no longer match either condition.
    for (const CuentaBancaria &c : destinos())
        if (!destino || (m_destino && idLibro(c) == idLibro(*m_destino)))
            destino = c;
    if (!destino || !m_origen)
        co_return Resultado{IssueEnd::notIssued, QStringLiteral("Selecciona una cuenta de destino válida."), false};
    const std::optional<Decimal> valor = monto();
    if (!valor || *valor <= Decimal())
        co_return Resultado{IssueEnd::notIssued, QStringLiteral("Indica un monto mayor a cero."), false};

    // The transfer is copied by value into the lambdas below, so edits to the form during the wait
    // change neither what is sent nor what is looked for.
    TransferenciaNueva t;
    t.idInstrumentoOrigen = idLibro(*m_origen);
    t.idInstrumentoDestino = idLibro(*destino);
    t.fecha = m_fecha;
    t.monto = *valor;
    t.moneda = monedaDe(*m_origen);
    const QString nota = m_nota.trimmed();
    if (!nota.isEmpty())
        t.descripcion = nota;
    const QString bancoDestino = destino->banco.trimmed().toLower();

    IssueOnceRules<TransferenciaInternaLine, QList<TransferenciaInternaLine>> rules;
    // read and send capture the controller's pointer instead of the form, so they touch no member
    // of the form.
    CajaBancosController *controller = &m_controller;
    rules.read = [controller, t] { return controller->transferenciasDe(t.idInstrumentoOrigen, mesDeTransferencia(t.fecha)); };
    rules.send = [controller, t]() -> QCoro::Task<TransferenciaInternaLine> {
        co_await controller->registrarTransferenciaInterna(t);
        // The controller's call gives no record back here, so the line returned is built from the
        // data sent and carries no transfer id of its own.
        TransferenciaInternaLine enviada;
        enviada.fechaMovimiento = t.fecha;
        enviada.monto = t.monto;
        enviada.moneda = t.moneda;
        enviada.descripcion = t.descripcion;
        co_return enviada;
    };
    // Recognises the transfer by comparing the origin's list before the send with the list now.
    // With ids 7 and 8 before and 7, 8 and 9 now, only 9 can be the new one, and it must also
    // agree in direction, date, amount and currency.
    rules.match = [t, bancoDestino](const QList<TransferenciaInternaLine> &antes,
                                    const QList<TransferenciaInternaLine> &ahora) {
        QSet<qint64> previas;
        for (const TransferenciaInternaLine &x : antes)
            previas.insert(x.idTransferencia);
        QList<TransferenciaInternaLine> nuevas;
        for (const TransferenciaInternaLine &x : ahora) {
            // The destination bank rules a line out only when both sides name one; a missing name
            // is not taken as a difference.
            const bool mismaCuenta =
                !x.bancoDestino || bancoDestino.isEmpty() || x.bancoDestino->trimmed().toLower() == bancoDestino;
            // Amounts are compared in cents, so 10.001 and 10.00 agree. The line's currency is put
            // in capitals because t.moneda already is.
            if (!previas.contains(x.idTransferencia) && !x.esEntradaCuenta && x.fechaMovimiento == t.fecha &&
                x.monto.roundedToCents() == t.monto.roundedToCents() && x.moneda.trimmed().toUpper() == t.moneda &&
                mismaCuenta)
                nuevas << x;
        }
        if (nuevas.isEmpty())
            return IssueMatch<TransferenciaInternaLine>::nothingNew();
        // Two equal new transfers cannot be told apart, so neither is claimed as this one.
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

    m_guardando = true;
    m_comprobando.clear();
    emit changed();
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
        // The form opens again for another try; m_bloqueado is left alone because no transfer is
        // in doubt.
        m_guardando = false;
        emit changed();
        co_return Resultado{IssueEnd::notIssued, clientRefusalText(std::current_exception())};
    }
    if (!alive)
        co_return Resultado{};
    co_return terminar(r);
}

QCoro::Task<TransferenciaForm::Resultado> TransferenciaForm::comprobarDeNuevo()
{
    const AliveGuard alive(this);
    if (!m_comprobar)
        co_return Resultado{IssueEnd::unknown, QString(), false};
    // A local copy keeps the function alive during the wait, even if m_comprobar is replaced
    // meanwhile.
    const auto comprobar = m_comprobar;
    m_guardando = true;
    emit changed();
    QCoro::Task<IssueResult<TransferenciaInternaLine>> mirando = comprobar(this);
    const IssueResult<TransferenciaInternaLine> r = co_await std::move(mirando);
    if (!alive)
        co_return Resultado{};
    co_return terminar(r);
}

// Turns the outcome into the form's flags. Issued sets m_registrada, which closes saving for good;
// unknown sets m_bloqueado and keeps the function for another look-up; other ends clear both, so
// puedeGuardar() can be true again.
TransferenciaForm::Resultado TransferenciaForm::terminar(const IssueResult<TransferenciaInternaLine> &r)
{
    m_guardando = false;
    m_comprobando.clear();
    m_bloqueado = r.end == IssueEnd::unknown;
    m_registrada = r.issued();
    m_comprobar = r.end == IssueEnd::unknown ? r.checkAgain : nullptr;
    // Found by the look-up: the statement did not reload after the lost answer.
    if (r.issued() && !r.answered)
        startDetached(m_controller.loadMovimientos(), QStringLiteral("[TransferenciaForm]"));
    emit changed();
    if (r.issued())
        return Resultado{IssueEnd::issued, QStringLiteral("Transferencia registrada.")};
    return Resultado{r.end, r.message};
}
