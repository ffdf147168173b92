/*
 * Carries an income from the form to the service: it saves or confirms it, asks about high
 * amounts, loads the wallets and uploads the voucher. A save passes from persistir, which filters
 * out calls that may not run, to correr, which prepares the data and runs enviar as one operation;
 * creating and confirming then go through emitir, which can look up whether a lost write arrived.
 * An unknown end is kept by pasoDe for comprobarDeNuevo to settle. The coroutines can outlive the
 * object while they wait, so they test an AliveGuard before touching members again.
 */
#include "features/modules/ingresos_financieros/forms/registrar_ingreso_financiero_control.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/api/operation.h"
#include "core/api/tesoreria_api_exception.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "features/finance/cuentas_empresa_source.h"
#include "features/modules/ingresos_financieros/controllers/ingresos_financieros_controller.h"
#include "services/session/permissions_notifier.h"

namespace {

using Fin = RegistrarIngresoFin;
using State = RegistrarIngresoFinancieroState;

Fin aviso(Fin::Aviso a, QString texto)
{
    Fin f;
    f.aviso = a;
    f.texto = std::move(texto);
    return f;
}

IssueWords palabras(const char *sujeto, const char *verbo, bool femenino)
{
    IssueWords w;
    w.subject = QString::fromUtf8(sujeto);
    w.place = QStringLiteral("Ingresos");
    w.verb = QString::fromUtf8(verbo);
    w.feminine = femenino;
    return w;
}

// A treasury refusal in the service's words; anything else in the friendly
// ones, never an exception's own text.
QString textoDelFallo(const std::exception_ptr &e)
{
    try {
        // Rethrowing is how the stored exception's type is found out; what is not a treasury
        // refusal falls out of the try to the friendly text below.
        std::rethrow_exception(e);
    } catch (const TesoreriaApiException &t) {
        return t.message();
    } catch (...) {
    }
    return clientRefusalText(e);
}

// Gives the service's message only when a treasury refusal asks for confirmation of the amount. An
// empty result means there is nothing to ask, and the failure is then reported as usual.
std::optional<QString> montoAltoDe(const std::exception_ptr &e)
{
    // Rethrowing a null exception_ptr is undefined, so a result that carries no exception must
    // leave here.
    if (!e)
        return std::nullopt;
    try {
        std::rethrow_exception(e);
    } catch (const TesoreriaApiException &t) {
        if (t.requiereConfirmacionCajaChica())
            return t.message();
    } catch (...) {
    }
    return std::nullopt;
}

QString sinPrefijo(QString text)
{
    // Cuts the first occurrence, wherever it stands; 11 is the length of the marker. "Exception:
    // Saldo insuficiente" becomes "Saldo insuficiente".
    const int at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

} // namespace

const QString RegistrarIngresoFinancieroControl::kSinDerecho =
    QStringLiteral("Solo el titular o un usuario administrativo puede confirmar en firme.");

// A missing permissions notifier also means no.
bool RegistrarIngresoFinancieroControl::derechoConfirmar() const
{
    // Denied until the permissions are loaded.
    return m_permisos && m_permisos->permissions().puedeConfirmar;
}

RegistrarIngresoFinancieroControl::RegistrarIngresoFinancieroControl(IngresosFinancierosController &controller,
                                                                     CuentasEmpresaSource *billeteras,
                                                                     RegistrarIngresoFinancieroInputs inputs, QDate hoy,
                                                                     QObject *parent)
    : QObject(parent)
    , m_controller(&controller)
    , m_billeteras(billeteras)
    , m_state(std::move(inputs), hoy)
{
}

// Reads the wallets into the state. A null source counts as a failed load, and so does a cancelled
// one, so that the state does not stay loading.
QCoro::Task<void> RegistrarIngresoFinancieroControl::cargarBilleteras()
{
    const AliveGuard alive(this);
    if (!m_billeteras) {
        m_state.fallaCargaBilleteras();
        co_return;
    }
    m_state.empezarCargaBilleteras();
    emit changed();
    try {
        QCoro::Task<QList<BilleteraDigital>> leyendo = m_billeteras->listBilleterasInstrumentos();
        const QList<BilleteraDigital> lista = co_await std::move(leyendo);
        if (!alive)
            co_return;
        m_state.aplicarBilleteras(lista);
    } catch (const CancelledException &) {
        if (!alive)
            co_return;
        m_state.fallaCargaBilleteras();
    } catch (...) {
        if (!alive)
            co_return;
        // Without wallets only the base methods can be chosen.
        m_state.fallaCargaBilleteras();
    }
    emit changed();
}

QCoro::Task<Fin> RegistrarIngresoFinancieroControl::persistir(bool confirmar, bool formularioValido,
                                                              bool economicoValido)
{
    // These cases end with an empty result, so no notice is shown. While enDuda() holds nothing
    // new is sent, since a repeat could register the income twice.
    if (m_state.soloLectura() || m_state.busy().busy() || enDuda() || !formularioValido || !economicoValido)
        co_return Fin{};
    // Confirming needs a draft that already exists; enviar relies on this, because its create
    // branch ignores confirmar.
    if (confirmar && m_state.etapa() != State::Etapa::borrador)
        co_return Fin{};
    if (confirmar && !derechoConfirmar())
        co_return aviso(Fin::Aviso::error, kSinDerecho);
    QCoro::Task<Fin> corrida = correr(confirmar, false);
    const Fin fin = co_await std::move(corrida);
    co_return fin;
}

// Runs one attempt. montoAlto is false at first and true once the user has accepted the high
// amount; correrTrasMontoAlto calls back here with it.
QCoro::Task<Fin> RegistrarIngresoFinancieroControl::correr(bool confirmar, bool montoAlto)
{
    const AliveGuard alive(this);
    const auto prep = m_state.preparar(montoAlto);
    // preparar answers with either a warning or the data to send; a warning ends the attempt
    // before the sheet becomes busy.
    if (const QString *w = std::get_if<QString>(&prep))
        co_return aviso(Fin::Aviso::advertencia, *w);
    const State::Envio envio = std::get<State::Envio>(prep);
    const FormStage etapa = confirmar ? FormStage::working : FormStage::saving;
    OperationOptions opciones;
    // A saved income closes the sheet still busy.
    opciones.busy = [this, etapa](bool on) {
        // Going idle is skipped once m_hecho is true, and changed() is emitted only when set()
        // returns true.
        if ((on || !m_hecho) && m_state.busy().set(etapa, on))
            emit changed();
    };
    opciones.words = [](const std::exception_ptr &e) { return sinPrefijo(textoDelFallo(e)); };
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // This named local keeps them alive while correr waits for the operation.
    const std::function<QCoro::Task<Paso>()> trabajo = [this, envio, confirmar]() -> QCoro::Task<Paso> {
        const AliveGuard vivo(this);
        QCoro::Task<Paso> enviando = enviar(envio, confirmar);
        Paso p = co_await std::move(enviando);
        // Set inside the work so that the busy callback can read it when the work ends. A refusal
        // over the amount is not a finished save, as the user still has to answer.
        if (vivo)
            m_hecho = p.fin == IssueEnd::issued && !p.montoAlto;
        co_return p;
    };
    QCoro::Task<OperationOutcome<Paso>> corriendo = runOperation<Paso>(alive, opciones, trabajo);
    const OperationOutcome<Paso> out = co_await std::move(corriendo);
    if (!alive || out.stopped())
        co_return Fin{};
    if (out.failed()) {
        // The question about a high amount arrives in two ways: as an exception when the draft's
        // update is refused, handled here, or inside the step when creating or confirming is
        // refused, handled further down.
        if (const std::optional<QString> m = montoAltoDe(out.exception)) {
            Paso p;
            p.fin = IssueEnd::refused;
            p.texto = *m;
            p.montoAlto = m;
            QCoro::Task<Fin> preguntando = correrTrasMontoAlto(p, confirmar);
            const Fin fin = co_await std::move(preguntando);
            co_return fin;
        }
        co_return aviso(Fin::Aviso::error, out.error);
    }
    if (out.value->montoAlto) {
        QCoro::Task<Fin> preguntando = correrTrasMontoAlto(*out.value, confirmar);
        const Fin fin = co_await std::move(preguntando);
        co_return fin;
    }
    co_return finDe(*out.value, confirmar);
}

// Asks the user and, on a yes, runs the whole attempt again. Callers must have set p.montoAlto,
// which is read unchecked. Without a question handler the refusal is shown as an error; a no ends
// without a notice.
QCoro::Task<Fin> RegistrarIngresoFinancieroControl::correrTrasMontoAlto(Paso p, bool confirmar)
{
    const AliveGuard alive(this);
    if (!m_pregunta)
        co_return aviso(Fin::Aviso::error, p.texto);
    QCoro::Task<bool> preguntando = m_pregunta(*p.montoAlto);
    const bool si = co_await std::move(preguntando);
    if (!alive || !si)
        co_return Fin{};
    // preparar runs again in this attempt, so the data sent is that of the form after the answer.
    // A further refusal of the same kind asks again.
    QCoro::Task<Fin> corrida = correr(confirmar, true);
    const Fin fin = co_await std::move(corrida);
    co_return fin;
}

// Chooses the writes. Without envio.cambio the income is created; with it the draft is updated
// first and confirmed only if asked, so the confirmation applies to the values on the form. If the
// update throws, nothing is confirmed.
QCoro::Task<RegistrarIngresoFinancieroControl::Paso>
RegistrarIngresoFinancieroControl::enviar(State::Envio envio, bool confirmar)
{
    const AliveGuard alive(this);
    if (!m_controller)
        throw CancelledException();
    if (!envio.cambio) {
        QCoro::Task<Paso> creando = crearUnaVez(envio.ingreso);
        const Paso creado = co_await std::move(creando);
        co_return creado;
    }
    // A rewrite of the same draft: sending it again changes nothing.
    QCoro::Task<Cobro> actualizando = m_controller->actualizarIngresoBorrador(*envio.cambio);
    co_await std::move(actualizando);
    if (!alive || !m_controller)
        throw CancelledException();
    if (!confirmar)
        co_return Paso{};
    // The ledger and date are those just written by the update, so a look-up searches where the
    // draft now is rather than where it was.
    QCoro::Task<Paso> paso = confirmarUnaVez(envio.cambio->idCobro, envio.ingreso.idInstrumentoLibro, envio.ingreso.fechaCobro);
    const Paso hecho = co_await std::move(paso);
    co_return hecho;
}

QCoro::Task<RegistrarIngresoFinancieroControl::Paso>
RegistrarIngresoFinancieroControl::crearUnaVez(IngresoFinancieroNuevo ingreso)
{
    // The callbacks hold a QPointer instead of this, because the check kept in m_comprobar can run
    // much later; a controller gone by then reads as null and cancels.
    const QPointer<IngresosFinancierosController> c = m_controller;
    IssueOnceRules<Cobro, QList<Cobro>> reglas;
    const qint64 libro = ingreso.idInstrumentoLibro;
    const QDate fecha = ingreso.fechaCobro;
    reglas.read = [c, libro, fecha]() -> QCoro::Task<QList<Cobro>> {
        if (!c)
            throw CancelledException();
        return c->releerIngresos(libro, fecha);
    };
    reglas.send = [c, ingreso]() -> QCoro::Task<Cobro> {
        if (!c)
            throw CancelledException();
        return c->registrarIngresoFinanciero(ingreso);
    };
    // A new income of the same account, day, amount and nature is the one sent.
    reglas.match = [ingreso](const QList<Cobro> &antes, const QList<Cobro> &ahora) {
        // Ids seen before the send are ruled out, so an older twin is not taken for the new
        // income. With 7 and 8 before and 7, 8 and 9 now, a matching 9 is the one sent; if 9 and
        // 10 both match, it cannot be told. Only the record's concept is trimmed here, so the one
        // in ingreso must come already trimmed.
        QSet<qint64> vistos;
        for (const Cobro &x : antes)
            vistos.insert(x.idCobro);
        QList<Cobro> candidatos;
        for (const Cobro &x : ahora)
            if (!vistos.contains(x.idCobro) && x.idInstrumentoLibro == ingreso.idInstrumentoLibro
                && x.fechaCobro == ingreso.fechaCobro && x.monto == ingreso.monto
                && x.conceptoFinanciero.value_or(QString()).trimmed() == ingreso.conceptoFinanciero)
                candidatos << x;
        if (candidatos.size() == 1)
            return IssueMatch<Cobro>::foundRecord(candidatos.first());
        return candidatos.isEmpty() ? IssueMatch<Cobro>::nothingNew() : IssueMatch<Cobro>::cannotTell();
    };
    reglas.words = palabras("el ingreso", "registrar", false);
    // Set before sending, so that comprobarDeNuevo knows which kind of write was left in doubt.
    m_comprobarConfirma = false;
    QCoro::Task<Paso> paso = emitir(std::move(reglas));
    const Paso hecho = co_await std::move(paso);
    co_return hecho;
}

// Confirms a draft whose id is known, so match needs only the list read afterwards and not the one
// from before, unlike crearUnaVez.
QCoro::Task<RegistrarIngresoFinancieroControl::Paso>
RegistrarIngresoFinancieroControl::confirmarUnaVez(qint64 idCobro, qint64 libro, QDate fecha)
{
    const QPointer<IngresosFinancierosController> c = m_controller;
    IssueOnceRules<Cobro, QList<Cobro>> reglas;
    reglas.read = [c, libro, fecha]() -> QCoro::Task<QList<Cobro>> {
        if (!c)
            throw CancelledException();
        return c->releerIngresos(libro, fecha);
    };
    reglas.send = [c, idCobro]() -> QCoro::Task<Cobro> {
        if (!c)
            throw CancelledException();
        return c->confirmarIngresoBorrador(idCobro);
    };
    // The draft's own state tells: still a draft, not confirmed; gone, nobody knows.
    reglas.match = [idCobro](const QList<Cobro> &, const QList<Cobro> &ahora) {
        for (const Cobro &x : ahora)
            if (x.idCobro == idCobro) {
                const QString estado = x.estado.trimmed().toLower();
                // A blank state is taken as still a draft, so it does not pass for a confirmation.
                if (estado.isEmpty() || estado == QLatin1String("borrador"))
                    return IssueMatch<Cobro>::nothingNew();
                return IssueMatch<Cobro>::foundRecord(x);
            }
        return IssueMatch<Cobro>::cannotTell();
    };
    reglas.words = palabras("la confirmación del ingreso", "confirmar", true);
    m_comprobarConfirma = true;
    QCoro::Task<Paso> paso = emitir(std::move(reglas));
    const Paso hecho = co_await std::move(paso);
    co_return hecho;
}

// The shared path of creating and confirming: adds the texts and the progress callback to the
// rules, sends through issueOnce and turns the result into a step.
QCoro::Task<RegistrarIngresoFinancieroControl::Paso>
RegistrarIngresoFinancieroControl::emitir(IssueOnceRules<Cobro, QList<Cobro>> reglas)
{
    const AliveGuard alive(this);
    reglas.refusalText = [](const std::exception_ptr &e) { return sinPrefijo(textoDelFallo(e)); };
    reglas.checking = [this](const QString &texto) {
        m_comprobando = texto;
        emit changed();
    };
    // Without m_ventana the rules keep their own default window.
    if (m_ventana)
        reglas.window = *m_ventana;
    QCoro::Task<IssueResult<Cobro>> emision = issueOnce(this, std::move(reglas));
    const IssueResult<Cobro> r = co_await std::move(emision);
    // pasoDe writes members, so a destroyed control must leave by an exception before it is
    // reached.
    if (!alive)
        throw CancelledException();
    // The progress text belongs to the look-up that has just ended and must not stay on screen.
    m_comprobando.clear();
    co_return pasoDe(r);
}

// Does more than convert: an unknown end stores its message and the check to repeat, while another
// end clears both and so closes an earlier doubt.
RegistrarIngresoFinancieroControl::Paso RegistrarIngresoFinancieroControl::pasoDe(const IssueResult<Cobro> &r)
{
    Paso p;
    p.fin = r.end;
    p.texto = r.message;
    if (r.end == IssueEnd::refused)
        p.montoAlto = montoAltoDe(r.failure);
    if (r.end == IssueEnd::unknown) {
        m_textoDuda = r.message;
        m_comprobar = r.checkAgain;
    } else {
        m_textoDuda.clear();
        m_comprobar = nullptr;
    }
    return p;
}

// Only an issued step closes the sheet; otherwise it stays open with the step's text as an error.
Fin RegistrarIngresoFinancieroControl::finDe(const Paso &p, bool confirmar)
{
    if (p.fin != IssueEnd::issued)
        return aviso(Fin::Aviso::error, p.texto);
    Fin f = aviso(Fin::Aviso::exito, m_state.textoExito(confirmar));
    f.cerrar = true;
    return f;
}

// Settles a write left in doubt by running the stored check, with the same busy handling as
// correr. Without a stored check, or while busy, it does nothing.
QCoro::Task<Fin> RegistrarIngresoFinancieroControl::comprobarDeNuevo()
{
    const AliveGuard alive(this);
    if (!m_comprobar || m_state.busy().busy())
        co_return Fin{};
    const bool confirmar = m_comprobarConfirma;
    // A copy, because pasoDe replaces or clears m_comprobar while this run is still using the
    // function. The kind of write is copied before the wait as well.
    const auto otraVez = m_comprobar;
    const FormStage etapa = confirmar ? FormStage::working : FormStage::saving;
    OperationOptions opciones;
    // A saved income closes the sheet still busy.
    opciones.busy = [this, etapa](bool on) {
        if ((on || !m_hecho) && m_state.busy().set(etapa, on))
            emit changed();
    };
    const std::function<QCoro::Task<Paso>()> trabajo = [this, otraVez]() -> QCoro::Task<Paso> {
        const AliveGuard vivo(this);
        QCoro::Task<IssueResult<Cobro>> mirando = otraVez(this);
        const IssueResult<Cobro> r = co_await std::move(mirando);
        if (!vivo)
            throw CancelledException();
        // If the answer is still unknown, pasoDe stores the new check and the user can try again.
        Paso p = pasoDe(r);
        m_hecho = p.fin == IssueEnd::issued;
        co_return p;
    };
    QCoro::Task<OperationOutcome<Paso>> corriendo = runOperation<Paso>(alive, opciones, trabajo);
    const OperationOutcome<Paso> out = co_await std::move(corriendo);
    if (!alive || out.stopped())
        co_return Fin{};
    // A check that throws never reaches pasoDe, so the stored one remains for another try.
    if (out.failed())
        co_return aviso(Fin::Aviso::error, out.error);
    co_return finDe(*out.value, confirmar);
}

// Uploads the voucher and keeps its file id and name in the state. The bytes are examined before
// they are sent, so a bad file costs no request, and a second upload cannot start while one runs.
QCoro::Task<Fin> RegistrarIngresoFinancieroControl::subirVoucher(QByteArray bytes, QString nombre)
{
    const AliveGuard alive(this);
    if (m_state.soloLectura() || m_state.subiendoVoucher())
        co_return Fin{};
    if (const std::optional<QString> w = State::problemaVoucher(bytes))
        co_return aviso(Fin::Aviso::advertencia, *w);
    if (!m_controller)
        co_return Fin{};
    m_state.setSubiendoVoucher(true);
    emit changed();
    // The failure is kept until the uploading flag is cleared below, which success, cancellation
    // and error share. A cancellation leaves it null and so ends without a notice.
    std::exception_ptr fallo;
    try {
        QCoro::Task<VoucherSubido> subiendo = m_controller->uploadVoucher(std::move(nombre), std::move(bytes));
        const VoucherSubido v = co_await std::move(subiendo);
        if (!alive)
            co_return Fin{};
        m_state.voucherSubido(v.fileId, v.nombrePdfVoucher);
    } catch (const CancelledException &) {
        if (!alive)
            co_return Fin{};
    } catch (...) {
        if (!alive)
            co_return Fin{};
        fallo = std::current_exception();
    }
    m_state.setSubiendoVoucher(false);
    emit changed();
    if (fallo)
        co_return aviso(Fin::Aviso::error, sinPrefijo(mensajeErrorAmigable(fallo)));
    co_return Fin{};
}
