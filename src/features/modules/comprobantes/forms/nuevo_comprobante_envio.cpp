/*
 * Sends the voucher on the sheet to the API: it saves a new draft, rewrites an existing one,
 * confirms it, and settles a request whose answer was lost. Each action checks that nothing else
 * is running, has the sheet prepare its detail, validates it, and then works inside runOperation,
 * which raises and lowers the sheet's busy mark. Requests that must not be made twice go through
 * issueOnce, with rules to read the records, send, and match what is there now against what was
 * there before. Results for a new draft and for a confirmation end in tomarResultado, which
 * reports them or keeps the check that comprobarDeNuevo runs later.
 */
#include "features/modules/comprobantes/forms/nuevo_comprobante_envio.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobante_row_parsing.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

namespace cj = comprobante_json;
using Listado = QList<QJsonObject>;
using nuevo_comprobante_numeros::kCentimo;

// Must stay in lower case, since it is compared with what estadoDe returns.
const QString kBorrador = QStringLiteral("borrador");

std::optional<qint64> idDe(const QJsonObject &c)
{
    return comprobantes_listado::idComprobanteDesdeMap(c);
}

// Trimmed and lower-cased, so " Confirmado " compares equal to "confirmado".
QString estadoDe(const QJsonObject &c)
{
    return cj::texto(c.value(QStringLiteral("estado"))).trimmed().toLower();
}

// Rows without a readable id are left out; nuevoQueCoincide skips such rows too, so they never
// pass as new.
QSet<qint64> idsDe(const Listado &filas)
{
    QSet<qint64> ids;
    for (const QJsonObject &c : filas) {
        if (const std::optional<qint64> id = idDe(c))
            ids.insert(*id);
    }
    return ids;
}

// A set, so that order and repeats do not matter when two vouchers are compared: 7, 7, 9 equals 9,
// 7.
QSet<qint64> gastosDe(const QJsonObject &c)
{
    const QList<qint64> ids = idsGastoListaDesdeComprobanteRowCanonico(c);
    return QSet<qint64>(ids.cbegin(), ids.cend());
}

// The rows the list holds now that were not in `antes` and pass `coincide`.
IssueMatch<QJsonObject> nuevoQueCoincide(const Listado &antes, const Listado &ahora,
                                         const std::function<bool(const QJsonObject &)> &coincide)
{
    // With ids 4 and 5 before and 4, 5, 6 and 7 now, only 6 and 7 are put to `coincide`. If just 6
    // passes it is the record found; if neither passes nothing new exists.
    const QSet<qint64> previos = idsDe(antes);
    QList<QJsonObject> candidatos;
    for (const QJsonObject &c : ahora) {
        const std::optional<qint64> id = idDe(c);
        if (id && !previos.contains(*id) && coincide(c))
            candidatos.append(c);
    }
    if (candidatos.isEmpty())
        return IssueMatch<QJsonObject>::nothingNew();
    // Two new rows that both fit cannot be told apart, so neither is taken for the one that was
    // sent.
    if (candidatos.size() > 1)
        return IssueMatch<QJsonObject>::cannotTell();
    return IssueMatch<QJsonObject>::foundRecord(candidatos.first());
}

// The drafts of the vouchers that justify any of `gastos`.
QCoro::Task<Listado> borradoresDeGastos(ComprobantesApi *api, QSet<qint64> gastos)
{
    // `gastos` is taken by value because the coroutine is suspended here and reads the set
    // afterwards; a reference could outlive the caller's set.
    const ComprobantesListados filas = co_await api->listar(NuevoComprobanteSheetState::kLimiteComprobantes);
    Listado out;
    for (const QJsonObject &c : filas.items) {
        // One shared expense is enough at this point. The exact comparison of expenses and total
        // is left to the match rule in guardar.
        if (estadoDe(c) == kBorrador && gastosDe(c).intersects(gastos))
            out.append(c);
    }
    co_return out;
}

// The draft a certificate was generated for: the row's own key or its meta data's.
std::optional<qint64> referenciaDeConstancia(const QJsonObject &c)
{
    const QString clave = QStringLiteral("id_comprobante_referencia");
    // The row's own key wins; the meta data is looked at only when that key gives no integer.
    if (const std::optional<qint64> id = cj::enteroFlexible(c.value(clave)))
        return id;
    QJsonValue meta = c.value(QStringLiteral("meta_json"));
    // The meta data may arrive as an object or as JSON text. Text that does not parse to an object
    // becomes an empty object, in which the key is simply absent.
    if (meta.isString())
        meta = QJsonDocument::fromJson(meta.toString().toUtf8()).object();
    return cj::enteroFlexible(meta.toObject().value(clave));
}

// The certificates already generated for the draft.
QCoro::Task<Listado> constanciasDelBorrador(ComprobantesApi *api, qint64 idBorrador)
{
    const ComprobantesListados filas = co_await api->listar(NuevoComprobanteSheetState::kLimiteComprobantes);
    Listado out;
    for (const QJsonObject &c : filas.items) {
        // An empty optional never equals an id, so rows without a reference drop out here.
        if (referenciaDeConstancia(c) == idBorrador)
            out.append(c);
    }
    co_return out;
}

// A number, or a text read as a decimal number; else 0.
Decimal montoDePreview(const QJsonValue &v)
{
    if (v.isDouble())
        return Decimal::fromString(cj::texto(v)).value_or(Decimal());
    return Decimal::fromString(v.toString().trimmed()).value_or(Decimal());
}

// Cuts the first "Exception:" and the blanks after it, and keeps any text before it: "Exception:
// Sin saldo" becomes "Sin saldo". A text without the marker comes back unchanged.
QString sinPrefijoExcepcion(QString texto)
{
    const int at = texto.indexOf(QLatin1String("Exception:"));
    if (at >= 0) {
        // 10 is the length of "Exception:", so the two must change together.
        int fin = at + 10;
        while (fin < texto.size() && texto.at(fin).isSpace())
            ++fin;
        texto.remove(at, fin - at);
    }
    return texto;
}

} // namespace

const QString NuevoComprobanteEnvio::kBorradorGuardado = QStringLiteral("Borrador guardado");
const QString NuevoComprobanteEnvio::kBorradorActualizado = QStringLiteral("Borrador actualizado");
const QString NuevoComprobanteEnvio::kComprobanteConfirmado = QStringLiteral("Comprobante confirmado");

NuevoComprobanteEnvio::NuevoComprobanteEnvio(NuevoComprobanteSheetState &state, QObject *parent)
    : QObject(parent), m_state(state)
{
}

IssueWords NuevoComprobanteEnvio::palabrasBorrador()
{
    return IssueWords{QStringLiteral("el borrador"), QStringLiteral("los comprobantes"), QStringLiteral("guardar"), false};
}

IssueWords NuevoComprobanteEnvio::palabrasConfirmacion()
{
    return IssueWords{QStringLiteral("el comprobante confirmado"), QStringLiteral("los comprobantes"),
                      QStringLiteral("confirmar"), false};
}

IssueWords NuevoComprobanteEnvio::palabrasConstancia()
{
    return IssueWords{QStringLiteral("la constancia de sustento"), QStringLiteral("los comprobantes"),
                      QStringLiteral("generar"), true};
}

void NuevoComprobanteEnvio::avisar(UserNotice::Kind kind, const QString &texto)
{
    emit aviso(UserNotice{kind, texto});
}

// Guards guardar, guardarBorradorEdicion and confirmar, which end without a notice when it is
// false. comprobarDeNuevo has its own check, as it is the action meant to run while an answer is
// still unsettled.
bool NuevoComprobanteEnvio::puedeEmpezar()
{
    // One save, confirmation or load at a time; a lost answer is settled first.
    return m_state.dependencias().api && !m_state.busy().busy() && !incierto();
}

// Tells the user about the problem itself, as an error or a warning, so callers only have to stop.
// Call it after prepararDetalleAntesDeGuardar, so that the detail judged is the prepared one.
bool NuevoComprobanteEnvio::contenidoValido()
{
    const std::optional<NuevoComprobanteSheetState::ProblemaContenido> p = m_state.validarContenidoComprobante();
    if (!p)
        return true;
    avisar(p->esError ? UserNotice::Kind::error : UserNotice::Kind::warning, p->texto);
    return false;
}

// Action, check and text change together, because comprobarDeNuevo needs the check and the action
// it belongs to. A null `comprobar` clears the uncertainty: comprobarDeNuevo then returns at once.
void NuevoComprobanteEnvio::setIncierto(Accion accion,
                                        std::function<QCoro::Task<IssueResult<QJsonObject>>(const QObject *)> comprobar,
                                        QString texto)
{
    m_accionIncierta = accion;
    m_comprobar = std::move(comprobar);
    m_textoIncierto = std::move(texto);
    emit changed();
}

// Holds both the outcome "not issued" and the progress text that the `checking` rules report; an
// empty text clears it. `changed` is emitted only when the text differs, so clearing it repeatedly
// is silent.
void NuevoComprobanteEnvio::setNoEmitido(QString texto)
{
    if (m_textoNoEmitido == texto)
        return;
    m_textoNoEmitido = std::move(texto);
    emit changed();
}

// Every end sets or clears both the uncertain state and the not-issued text, so nothing from an
// earlier attempt remains and at most one of the two is left standing.
void NuevoComprobanteEnvio::tomarResultado(Accion accion, const IssueResult<QJsonObject> &r)
{
    switch (r.end) {
    case IssueEnd::issued:
        // Cleared before `exito` is emitted, so whoever handles the signal already finds the
        // request settled.
        setIncierto(accion, nullptr, QString());
        setNoEmitido(QString());
        emit exito(accion == Accion::guardar ? kBorradorGuardado : kComprobanteConfirmado);
        break;
    case IssueEnd::refused:
        setIncierto(accion, nullptr, QString());
        setNoEmitido(QString());
        avisar(UserNotice::Kind::error, sinPrefijoExcepcion(r.message));
        break;
    case IssueEnd::notIssued:
        setIncierto(accion, nullptr, QString());
        setNoEmitido(r.message);
        break;
    case IssueEnd::unknown:
        setNoEmitido(QString());
        // The check is kept with its action, so a later comprobarDeNuevo raises the right busy
        // mark and reports the right success text.
        setIncierto(accion, r.checkAgain, r.message);
        break;
    }
}

// Creates a draft through issueOnce. The body, expense ids and total are copied before the first
// wait, so what is sent and what is later looked for stay the same even if the sheet changes
// meanwhile.
QCoro::Task<void> NuevoComprobanteEnvio::guardar()
{
    if (!puedeEmpezar())
        co_return;
    // Runs before the validation and before cuerpoParaApi, so that both work on the prepared
    // detail.
    m_state.prepararDetalleAntesDeGuardar();
    if (!contenidoValido())
        co_return;
    ComprobantesApi *api = m_state.dependencias().api;
    const ComprobanteCompraCuerpo cuerpo = m_state.cuerpoParaApi();
    const QList<qint64> idsMeta = m_state.idsGastoMetaParaApi();
    // Two sets serve two purposes: `relacion` is the wide one used to read drafts, `esperados` the
    // exact one a match must have. With meta ids {3} and selected expenses {3, 8}, drafts touching
    // 3 or 8 are read, but only one whose expenses are exactly {3} can match.
    QSet<qint64> relacion(idsMeta.cbegin(), idsMeta.cend());
    for (const GastoPendiente &g : m_state.gastosSeleccionados())
        relacion.insert(g.idGasto);
    const QSet<qint64> esperados(idsMeta.cbegin(), idsMeta.cend());
    const Decimal total = cuerpo.total;

    IssueOnceRules<QJsonObject, Listado> rules;
    rules.read = [api, relacion] { return borradoresDeGastos(api, relacion); };
    rules.send = [api, cuerpo] { return api->crear(cuerpo); };
    rules.match = [esperados, total](const Listado &antes, const Listado &ahora) {
        return nuevoQueCoincide(antes, ahora, [&](const QJsonObject &c) {
            // The totals may differ by one cent at most: for 120.50 sent, a draft with 120.51
            // matches and one with 120.52 does not.
            return gastosDe(c) == esperados && (cj::monto(c.value(QStringLiteral("total"))) - total).abs() <= kCentimo;
        });
    };
    rules.words = palabrasBorrador();
    // The checking callback may be called after this object is gone; the QPointer is then null and
    // the text is dropped.
    const QPointer<NuevoComprobanteEnvio> self(this);
    rules.checking = [self](const QString &texto) {
        if (self)
            self->setNoEmitido(texto);
    };

    const AliveGuard alive(this);
    NuevoComprobanteSheetState *state = &m_state;
    OperationOptions opciones;
    // Captures the state and not `this`, so changing the mark does not touch this object.
    opciones.busy = [state](bool on) { state->setGuardando(on); };
    opciones.showFailure = [this](const QString &texto) { avisar(UserNotice::Kind::error, texto); };
    setNoEmitido(QString());
    std::function<QCoro::Task<IssueResult<QJsonObject>>()> trabajo = [this, rules] {
        return issueOnce<QJsonObject, Listado>(this, rules);
    };
    const OperationOutcome<IssueResult<QJsonObject>> outcome = co_await runOperation(alive, std::move(opciones), trabajo);
    // `alive` is tested first because members must not be used if the object went away during the
    // wait; `value` is read only after done().
    if (!alive || !outcome.done())
        co_return;
    tomarResultado(Accion::guardar, *outcome.value);
}

// Rewrites a draft whose id is known, so there is no new record to search for and issueOnce is not
// used. The success is emitted here and does not pass through tomarResultado.
QCoro::Task<void> NuevoComprobanteEnvio::guardarBorradorEdicion()
{
    const std::optional<qint64> id = m_state.entrada().comprobanteBorradorId;
    if (!id || !puedeEmpezar())
        co_return;
    // Asked before the detail is prepared, so a sheet blocked by its load is neither changed nor
    // sent.
    if (m_state.cargaImpideGuardar()) {
        avisar(UserNotice::Kind::error, NuevoComprobanteSheetState::textoCargaImpideGuardar());
        co_return;
    }
    m_state.prepararDetalleAntesDeGuardar();
    if (!contenidoValido())
        co_return;
    const AliveGuard alive(this);
    ComprobantesApi *api = m_state.dependencias().api;
    const ComprobanteCompraCuerpo cuerpo = m_state.cuerpoParaApi();
    NuevoComprobanteSheetState *state = &m_state;
    OperationOptions opciones;
    opciones.busy = [state](bool on) { state->setGuardando(on); };
    opciones.showFailure = [this](const QString &texto) { avisar(UserNotice::Kind::error, texto); };
    const qint64 idBorrador = *id;
    std::function<QCoro::Task<QJsonObject>()> trabajo = [api, idBorrador, cuerpo] {
        return api->actualizarBorrador(idBorrador, cuerpo);
    };
    const OperationOutcome<QJsonObject> outcome = co_await runOperation(alive, std::move(opciones), trabajo);
    if (!alive || !outcome.done())
        co_return;
    emit exito(kBorradorActualizado);
}

// Runs the checks that need no request, then secuenciaConfirmar under the busy mark. The sequence
// returns nothing itself; it leaves its outcome in m_resultadoConfirmacion, which stays empty when
// it stops before the confirmation is settled.
QCoro::Task<void> NuevoComprobanteEnvio::confirmar()
{
    const std::optional<qint64> id = m_state.entrada().comprobanteBorradorId;
    if (!puedeEmpezar())
        co_return;
    if (m_state.cargaImpideGuardar()) {
        avisar(UserNotice::Kind::error, NuevoComprobanteSheetState::textoCargaImpideGuardar());
        co_return;
    }
    m_state.prepararDetalleAntesDeGuardar();
    if (!contenidoValido())
        co_return;
    if (const std::optional<QString> m = m_state.mensajeSiVinculoFiscalIncompletoParaPersistir()) {
        avisar(UserNotice::Kind::warning, *m);
        co_return;
    }
    // The id tested here is what lets secuenciaConfirmar, actualizar and resolverGapsConstancia
    // dereference comprobanteBorradorId without a check of their own.
    if (!m_state.puedeProcederAConfirmarOConstancia() || !id)
        co_return;
    const AliveGuard alive(this);
    NuevoComprobanteSheetState *state = &m_state;
    OperationOptions opciones;
    opciones.busy = [state](bool on) { state->setConfirmando(on); };
    opciones.showFailure = [this](const QString &texto) { avisar(UserNotice::Kind::error, texto); };
    setNoEmitido(QString());
    // Without this, a sequence that stops early could be reported with the result of a previous
    // one.
    m_resultadoConfirmacion.reset();
    std::function<QCoro::Task<void>()> trabajo = [this] { return secuenciaConfirmar(); };
    const OperationOutcome<void> outcome = co_await runOperation(alive, std::move(opciones), trabajo);
    // An empty result means that the sequence ended on its own, for instance because a dialog was
    // closed, so there is nothing more to report.
    if (!alive || !outcome.done() || !m_resultadoConfirmacion)
        co_return;
    // Told once the mark is down, so a success closes a sheet that may close.
    const IssueResult<QJsonObject> r = *std::exchange(m_resultadoConfirmacion, std::nullopt);
    tomarResultado(Accion::confirmar, r);
}

// Stores the sheet's current contents in the draft, so the steps that follow work on what the user
// sees. It needs a draft id and returns true whenever it returns; failures leave as exceptions.
QCoro::Task<bool> NuevoComprobanteEnvio::actualizar()
{
    const AliveGuard alive(this);
    ComprobantesApi *api = m_state.dependencias().api;
    const qint64 id = *m_state.entrada().comprobanteBorradorId;
    const ComprobanteCompraCuerpo cuerpo = m_state.cuerpoParaApi();
    QCoro::Task<QJsonObject> enviando = api->actualizarBorrador(id, cuerpo);
    co_await std::move(enviando);
    // Thrown rather than returned: secuenciaConfirmar goes straight on to use this object after
    // the wait, and a normal return would let it do so once the object is gone.
    if (!alive)
        throw CancelledException();
    co_return true;
}

// Returns true when no gap is left to certify, and false when the confirmation must stop: no
// dialog is set, the user gave no reason, or a certificate was not issued.
QCoro::Task<bool> NuevoComprobanteEnvio::resolverGapsConstancia()
{
    QList<GapConstanciaSustento> gaps = m_state.gapsConstanciaSustentoParaConfirmar();
    if (gaps.isEmpty())
        co_return true;
    const AliveGuard alive(this);
    ComprobantesApi *api = m_state.dependencias().api;
    const qint64 idBorrador = *m_state.entrada().comprobanteBorradorId;
    // A retry never certifies a gap twice: the draft's certificates are read first.
    QCoro::Task<Listado> leyendo = constanciasDelBorrador(api, idBorrador);
    const Listado existentes = co_await std::move(leyendo);
    if (!alive)
        throw CancelledException();
    // A gap is covered once a certificate of this draft names its expense. With gaps for 5 and 8
    // and a certificate for 5, the user is asked about 8 alone.
    gaps.removeIf([&](const GapConstanciaSustento &gap) {
        return std::any_of(existentes.cbegin(), existentes.cend(),
                           [&](const QJsonObject &c) { return gastosDe(c).contains(gap.idGasto); });
    });
    if (gaps.isEmpty())
        co_return true;
    if (!m_dialogos.pedirMotivoConstancia)
        co_return false;
    // Asked once; the same reason goes into the certificate of every remaining gap.
    QCoro::Task<std::optional<QString>> preguntando = m_dialogos.pedirMotivoConstancia(gaps);
    const std::optional<QString> motivo = co_await std::move(preguntando);
    if (!alive)
        throw CancelledException();
    if (!motivo)
        co_return false;
    const std::optional<qint64> idPago = m_state.idPagoPersistirComprobante();
    // One at a time, stopping at the first that is not issued. If the second of three is refused,
    // the first stays, the third is not sent, and the next attempt drops the first gap on reading
    // the certificates.
    for (const GapConstanciaSustento &gap : gaps) {
        IssueOnceRules<QJsonObject, Listado> rules;
        rules.read = [api, idBorrador] { return constanciasDelBorrador(api, idBorrador); };
        const QString texto = *motivo;
        rules.send = [api, gap, texto, idPago, idBorrador] {
            return api->generarConstanciaSustento(gap.idGasto, gap.monto, texto, gap.gasto.moneda, idPago, idBorrador);
        };
        const qint64 idGasto = gap.idGasto;
        // The rows read already belong to this draft, so naming the gap's expense is enough to
        // recognise the new certificate.
        rules.match = [idGasto](const Listado &antes, const Listado &ahora) {
            return nuevoQueCoincide(antes, ahora, [&](const QJsonObject &c) { return gastosDe(c).contains(idGasto); });
        };
        rules.words = palabrasConstancia();
        const QPointer<NuevoComprobanteEnvio> self(this);
        rules.checking = [self](const QString &t) {
            if (self)
                self->setNoEmitido(t);
        };
        QCoro::Task<IssueResult<QJsonObject>> emitiendo = issueOnce<QJsonObject, Listado>(this, std::move(rules));
        const IssueResult<QJsonObject> r = co_await std::move(emitiendo);
        if (!alive)
            throw CancelledException();
        // Removes the progress text that the checking callback may have left, whatever the
        // outcome.
        setNoEmitido(QString());
        if (!r.issued()) {
            // Refused, not made or unknown: the next attempt reads the certificates again.
            avisar(UserNotice::Kind::error, sinPrefijoExcepcion(r.message));
            co_return false;
        }
    }
    // Counts only the gaps certified in this run, since those already covered were removed: three
    // gaps with one covered give "(2)".
    avisar(UserNotice::Kind::success, gaps.size() == 1
                                                ? QStringLiteral("Constancia de sustento generada")
                                                : QStringLiteral("Constancias de sustento generadas (%1)").arg(gaps.size()));
    co_return true;
}

// Updates the draft, certifies its gaps, asks for a preview, lets the user settle the amounts if
// the preview calls for it, and confirms. Any step may end the sequence with a plain return, which
// leaves m_resultadoConfirmacion empty. It needs a draft id, which confirmar has checked.
QCoro::Task<void> NuevoComprobanteEnvio::secuenciaConfirmar()
{
    const AliveGuard alive(this);
    ComprobantesApi *api = m_state.dependencias().api;
    const qint64 id = *m_state.entrada().comprobanteBorradorId;

    // Each step that went through stays done when a later one stops.
    QCoro::Task<bool> actualizando = actualizar();
    co_await std::move(actualizando);
    QCoro::Task<bool> certificando = resolverGapsConstancia();
    if (!co_await std::move(certificando))
        co_return;

    // Comes after the update and the certificates, so the preview is asked for with both already
    // stored.
    QCoro::Task<QJsonObject> validando = api->previewConfirmar(id);
    const QJsonObject preview = co_await std::move(validando);
    if (!alive)
        throw CancelledException();
    // Only the JSON boolean true lets the confirmation go on; a missing key, the text "true" or
    // the number 1 does not.
    if (preview.value(QStringLiteral("puede_confirmar")) != QJsonValue(true)) {
        const QString codigo = cj::texto(preview.value(QStringLiteral("error_code")));
        const QJsonValue dicho = preview.value(QStringLiteral("mensaje"));
        // The code stands in only for a missing or null message. A message that is present but
        // blank stays empty and gets the fixed text below.
        const QString mensaje = (dicho.isUndefined() || dicho.isNull() ? codigo : cj::texto(dicho)).trimmed();
        // These two codes, or the state's own hint, turn the refusal into a warning that points to
        // the exception; any other refusal is shown as an error.
        if (codigo == QLatin1String("RECONCILE_TOTAL_MISMATCH") || codigo == QLatin1String("DETALLE_GASTOS_MISMATCH")
            || m_state.sugiereExcepcionRendicionPorGapPagoParaTodos()) {
            avisar(UserNotice::Kind::warning,
                       mensaje.isEmpty()
                           ? QStringLiteral("El comprobante no cuadra con el pago. Usá «Aplicar excepción» para cerrar el "
                                            "saldo fiscal, o ajustá el detalle.")
                           : mensaje + QStringLiteral(" Usá «Aplicar excepción» si el pago es correcto y no habrá más "
                                                      "sustento."));
        } else {
            avisar(UserNotice::Kind::error,
                       mensaje.isEmpty() ? QStringLiteral("No se puede confirmar el comprobante con el vínculo fiscal actual.")
                                         : mensaje);
        }
        co_return;
    }

    // Stays empty unless the preview asks for the amounts or reports a closing by exception;
    // confirmar is then sent with no amounts.
    ImportesPorGasto montos;
    if (preview.value(QStringLiteral("requiere_cuadre_pago_excepcion")) == QJsonValue(true)
        || preview.value(QStringLiteral("tiene_cierre_excepcion")) == QJsonValue(true)) {
        QList<CuadrePagoExcepcionLinea> lineas;
        for (const QJsonObject &m : cj::mapas(preview.value(QStringLiteral("lineas")))) {
            CuadrePagoExcepcionLinea l = CuadrePagoExcepcionLinea::fromMap(m);
            // Lines without a positive expense id are dropped, as an amount could not be assigned
            // to an expense.
            if (l.idGasto > 0)
                lineas.append(l);
        }
        if (lineas.isEmpty()) {
            avisar(UserNotice::Kind::error, QStringLiteral("No se pudieron cargar las líneas del pago para el cuadre."));
            co_return;
        }
        if (!m_dialogos.pedirCuadre)
            co_return;
        const QString monedaPreview = cj::texto(preview.value(QStringLiteral("moneda"))).trimmed();
        // The preview's currency is preferred, and the sheet's is used when it is blank.
        QCoro::Task<std::optional<QMap<qint64, Decimal>>> cuadrando = m_dialogos.pedirCuadre(
            lineas, monedaPreview.isEmpty() ? m_state.moneda() : monedaPreview,
            montoDePreview(preview.value(QStringLiteral("comprobante_total"))),
            montoDePreview(preview.value(QStringLiteral("pago_total"))));
        const std::optional<QMap<qint64, Decimal>> elegidos = co_await std::move(cuadrando);
        if (!alive)
            throw CancelledException();
        if (!elegidos)
            co_return;
        // In the dialog's order, each expense once.
        QSet<qint64> vistos;
        for (const CuadrePagoExcepcionLinea &l : lineas) {
            if (vistos.contains(l.idGasto) || !elegidos->contains(l.idGasto))
                continue;
            vistos.insert(l.idGasto);
            montos.append(ImportePorGasto{l.idGasto, elegidos->value(l.idGasto)});
        }
    }

    IssueOnceRules<QJsonObject, QJsonObject> rules;
    rules.read = [api, id] { return api->obtener(id); };
    rules.send = [api, id, montos] { return api->confirmar(id, montos); };
    // The voucher already exists, so its present state decides and the earlier reading is not
    // needed: confirmed means the request took effect, draft means it did not, and any other state
    // leaves it undecided.
    rules.match = [](const QJsonObject &, const QJsonObject &ahora) {
        const QString estado = estadoDe(ahora);
        if (estado == QLatin1String("confirmado"))
            return IssueMatch<QJsonObject>::foundRecord(ahora);
        if (estado == kBorrador)
            return IssueMatch<QJsonObject>::nothingNew();
        return IssueMatch<QJsonObject>::cannotTell();
    };
    rules.words = palabrasConfirmacion();
    const QPointer<NuevoComprobanteEnvio> self(this);
    rules.checking = [self](const QString &t) {
        if (self)
            self->setNoEmitido(t);
    };
    QCoro::Task<IssueResult<QJsonObject>> confirmando = issueOnce<QJsonObject, QJsonObject>(this, std::move(rules));
    IssueResult<QJsonObject> r = co_await std::move(confirmando);
    if (!alive)
        throw CancelledException();
    // Only stored here; confirmar passes it to tomarResultado. An unknown end is stored as well,
    // so its check is not lost.
    m_resultadoConfirmacion = std::move(r);
}

// Runs the check kept by tomarResultado and hands the result back to it under the original action.
// The answer may be unknown again, in which case the new check replaces the old one and this can
// be called once more.
QCoro::Task<void> NuevoComprobanteEnvio::comprobarDeNuevo()
{
    if (!m_comprobar || m_state.busy().busy())
        co_return;
    const AliveGuard alive(this);
    const Accion accion = m_accionIncierta;
    NuevoComprobanteSheetState *state = &m_state;
    OperationOptions opciones;
    // Raises the same mark as the action being settled, so the sheet shows the check as that save
    // or confirmation.
    opciones.busy = [state, accion](bool on) {
        if (accion == Accion::guardar)
            state->setGuardando(on);
        else
            state->setConfirmando(on);
    };
    opciones.showFailure = [this](const QString &texto) { avisar(UserNotice::Kind::error, texto); };
    // A copy held by `trabajo`, so the function being run does not depend on m_comprobar keeping
    // its value during the wait.
    const auto comprobar = m_comprobar;
    std::function<QCoro::Task<IssueResult<QJsonObject>>()> trabajo = [this, comprobar] { return comprobar(this); };
    const OperationOutcome<IssueResult<QJsonObject>> outcome = co_await runOperation(alive, std::move(opciones), trabajo);
    if (!alive || !outcome.done())
        co_return;
    tomarResultado(accion, *outcome.value);
}
