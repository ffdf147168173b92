/*
 * Issues a voucher once, follows it to its SUNAT state and reports how that ended, for the wizard
 * and for a service's voucher. In both namespaces emitir starts the issue routine and
 * comprobarDeNuevo starts the look-up kept from an unknown ending; either task goes through
 * sinExcepcion and then through that namespace's concluir. concluir hands back a voucher that was
 * not issued through sinEmitir; otherwise it takes number and identifier from the document or the
 * raw answer and waits in estadoFinal. A cancellation is not turned into a result but travels on
 * to the caller.
 */
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_envio.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "features/modules/facturacion/base/domain/comprobante_emision_reglas.h"
#include "features/modules/facturacion/comprobantes/controllers/emitidos_controller.h"
#include "features/modules/facturacion/comprobantes/forms/previsualizar_factura_form.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"

namespace {

// What is not issued carries the routine's words and, when unknown, its look-up.
EmisionComprobante sinEmitir(const IssueResult<ComprobanteEmitido> &r)
{
    EmisionComprobante out;
    out.fin = r.end;
    out.mensaje = r.message;
    // This is the function the caller hands back to comprobarDeNuevo, so dropping it would leave
    // an unknown ending with no way to be resolved.
    out.comprobarDeNuevo = r.checkAgain;
    return out;
}

// The issue routine, or the look-up after a lost answer, as a result: what
// throws there (the day's snapshot failing, so nothing was sent; a look-up
// that could not run) ends as `siFalla` with the user's words, so a sheet
// only shows how an issue ended and never words a failure itself.
QCoro::Task<IssueResult<ComprobanteEmitido>> sinExcepcion(QCoro::Task<IssueResult<ComprobanteEmitido>> trabajo,
                                                          IssueEnd siFalla, ComprobacionEmision comprobar = {})
{
    std::exception_ptr fallo;
    try {
        // QCoro tasks start when they are created, so the work may already be under way here. An
        // exception it threw earlier is held in the task and comes out at this await, which is why
        // awaiting inside the try is enough.
        co_return co_await std::move(trabajo);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        fallo = std::current_exception();
    }
    IssueResult<ComprobanteEmitido> r;
    r.end = siFalla;
    r.message = mensajeErrorAmigable(fallo);
    // A failed look-up hands the same look-up back, so it can be tried again. An ending of
    // notIssued needs none, since puedeReenviar then allows a new send.
    if (siFalla == IssueEnd::unknown)
        r.checkAgain = std::move(comprobar);
    co_return r;
}

// SUNAT's final state of the voucher `id`; empty when the wait gave none.
QCoro::Task<QString> estadoFinal(const QObject *dueno, EmitidosController &controller, std::optional<qint64> id,
                                 FactDocumentType tipo, std::function<void(const QString &)> progreso)
{
    // Taken before the first wait, because the owner may be destroyed while this coroutine is
    // suspended.
    const AliveGuard alive(dueno);
    // Without a positive identifier there is nothing to follow; the empty text sends the callers
    // to their own fallback state.
    if (!id || *id <= 0 || !alive)
        co_return QString();
    // The guard is captured by value and asked again at each notice, so progress arriving after
    // the owner is gone is dropped instead of reaching a destroyed sheet.
    std::function<void(const QString &)> avisar = [alive, progreso](const QString &texto) {
        if (alive && progreso)
            progreso(texto);
    };
    QCoro::Task<PollResult<SunatDocumento>> esperando =
        comprobante_emision::confirmarEstadoSunat(controller, *id, tipo, avisar);
    const PollResult<SunatDocumento> fin = co_await std::move(esperando);
    co_return fin.answer ? fin.answer->sunatStatus.trimmed() : QString();
}

QString textoDe(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return QString();
    // The service's value may be a number rather than text: 125 becomes "125" through QVariant,
    // where toString on the JSON value alone would give an empty text.
    return v.isString() ? v.toString() : v.toVariant().toString();
}

} // namespace

QString EmisionComprobante::avisoEmitido(const FactDocumentType &tipo) const
{
    // A missing number and an empty one are worded alike, without a number: "emitida exitosamente"
    // instead of "emitida: F001-25".
    const QString n = numero.value_or(QString());
    const QString etiqueta = tipo.etiqueta();
    if (rechazadoPorSunat())
        return n.isEmpty() ? etiqueta + QStringLiteral(" rechazada por SUNAT")
                           : etiqueta + QStringLiteral(" ") + n + QStringLiteral(" rechazada por SUNAT");
    return n.isEmpty() ? etiqueta + QStringLiteral(" emitida exitosamente.") : etiqueta + QStringLiteral(" emitida: ") + n;
}

QString EmisionComprobante::tituloResultado() const
{
    return rechazadoPorSunat() ? QStringLiteral("Comprobante rechazado") : QStringLiteral("Comprobante emitido");
}

QString EmisionComprobante::textoResultado() const
{
    if (rechazadoPorSunat())
        return QStringLiteral("SUNAT rechazó el comprobante. Revisá el detalle en Emitidos.");
    if (aceptadoPorSunat())
        return QStringLiteral("SUNAT aceptó el comprobante.");
    // Reached by a state that is neither accepted nor rejected, so a voucher still waiting for
    // SUNAT is not announced as accepted.
    return QStringLiteral("Comprobante registrado. Revisá el estado en Emitidos.");
}

namespace emitir_comprobante {

QString textoComprobando(const FactDocumentType &tipo)
{
    return issueCheckingText(comprobante_emision::palabrasComprobante(tipo));
}

namespace {

// The value parameters are copied into the coroutine and survive its waits; controller is a
// reference and must outlive it.
QCoro::Task<EmisionComprobante> concluir(const QObject *dueno, EmitidosController &controller, FactDocumentType tipo,
                                         IssueResult<ComprobanteEmitido> r,
                                         std::function<void(const QString &)> progreso)
{
    // The lines below dereference r.record unchecked, so they rely on issued() holding only when a
    // record is there.
    if (!r.issued())
        co_return sinEmitir(r);
    EmisionComprobante out;
    out.fin = IssueEnd::issued;
    std::optional<qint64> id;
    // The record brings either a document or the service's raw JSON answer; both branches must
    // fill number and identifier, or the wait for SUNAT is skipped.
    if (r.record->documento) {
        out.numero = r.record->documento->numeroCompleto.trimmed();
        id = r.record->documento->id;
    } else {
        out.numero = textoDe(r.record->respuesta.value(QStringLiteral("numero_completo"))).trimmed();
        id = comprobante_emision::idEntero(r.record->respuesta.value(QStringLiteral("id")));
    }
    QCoro::Task<QString> esperando = estadoFinal(dueno, controller, id, tipo, progreso);
    out.estado = co_await std::move(esperando);
    // When the wait gave no state, the document's own one is used. The raw answer has no such
    // fallback here, so its state may stay empty.
    if (out.estado.isEmpty() && r.record->documento)
        out.estado = r.record->documento->sunatStatus.trimmed();
    co_return out;
}

} // namespace

QCoro::Task<EmisionComprobante> emitir(const QObject *dueno, FacturacionRepository &facturacion,
                                       EmitidosRepository &emitidos, EmitidosController &controller,
                                       OrderedJsonObject body, ComprobanteEnviado enviado,
                                       std::function<void(const QString &)> progreso)
{
    // Copied out first, because enviado is moved into the issue routine below and must not be read
    // after that.
    const FactDocumentType tipo = enviado.tipo;
    // A function rather than a started task: calling crearComprobante here would send at once,
    // before emitirUnaVez has made its checks. The body is captured by value, while the repository
    // is held by reference and must outlive the issue.
    std::function<QCoro::Task<QJsonObject>()> crear = [&facturacion, body, tipo] {
        return facturacion.crearComprobante(body, tipo);
    };
    QCoro::Task<IssueResult<ComprobanteEmitido>> emitiendo = sinExcepcion(
        comprobante_emision::emitirUnaVez(dueno, emitidos, std::move(enviado), crear, progreso), IssueEnd::notIssued);
    IssueResult<ComprobanteEmitido> r = co_await std::move(emitiendo);
    QCoro::Task<EmisionComprobante> concluyendo = concluir(dueno, controller, tipo, std::move(r), progreso);
    co_return co_await std::move(concluyendo);
}

QCoro::Task<EmisionComprobante> comprobarDeNuevo(const QObject *dueno, EmitidosController &controller,
                                                 FactDocumentType tipo, ComprobacionEmision comprobar,
                                                 std::function<void(const QString &)> progreso)
{
    // comprobar is called for this look-up and also copied as the next one. It must not be moved
    // in this call, since the arguments' order of evaluation is not fixed and the move could empty
    // it before it runs. The parameter also keeps the function object alive while its look-up is
    // awaited.
    QCoro::Task<IssueResult<ComprobanteEmitido>> mirando = sinExcepcion(comprobar(dueno), IssueEnd::unknown, comprobar);
    IssueResult<ComprobanteEmitido> r = co_await std::move(mirando);
    QCoro::Task<EmisionComprobante> concluyendo = concluir(dueno, controller, tipo, std::move(r), progreso);
    co_return co_await std::move(concluyendo);
}

} // namespace emitir_comprobante

namespace previsualizar_factura {

namespace {

// Besides number and state, this variant builds the local record, and it learns the voucher type
// from that record and codigo instead of being given it.
QCoro::Task<EmisionComprobante> concluir(const QObject *dueno, EmitidosController &controller, QString codigo,
                                         IssueResult<ComprobanteEmitido> r,
                                         std::function<void(const QString &)> progreso)
{
    if (!r.issued())
        co_return sinEmitir(r);
    EmisionComprobante out;
    out.fin = IssueEnd::issued;
    QJsonValue crudo;
    if (r.record->documento) {
        const SunatDocumento &d = *r.record->documento;
        // JSON numbers are doubles, which hold whole identifiers exactly up to
        // 9,007,199,254,740,992. The keys set here are the ones a local record is read by, so a
        // document can pass through the same form helpers as an answer.
        out.registro.insert(QStringLiteral("external_id"), double(d.id));
        out.registro.insert(QStringLiteral("numero_completo"), d.numeroCompleto);
        out.registro.insert(QStringLiteral("estado_sunat"), d.sunatStatus);
        crudo = out.registro;
    } else {
        const QJsonObject &respuesta = r.record->respuesta;
        // A non-blank error text marks the record as incomplete, but the voucher still counts as
        // issued; this flag does not change fin.
        out.registroIncompleto =
            !respuesta.value(QStringLiteral("registro_local_error")).toVariant().toString().trimmed().isEmpty();
        out.registro = PrevisualizarFacturaForm::registroLocal(respuesta);
        crudo = respuesta.value(QStringLiteral("registro_local"));
    }
    out.numero = PrevisualizarFacturaForm::numeroDeRegistro(out.registro);
    // When no usable record could be read, the raw value is tried instead, so type and identifier
    // may still be found and the SUNAT state followed.
    const QJsonValue seguir = out.registro.isEmpty() ? crudo : QJsonValue(out.registro);
    QString estado;
    // Without a recognised type there is no wait, and the state comes from the fallback below.
    if (const std::optional<FactDocumentType> tipo = PrevisualizarFacturaForm::tipoDesdeRegistro(seguir, codigo)) {
        QCoro::Task<QString> esperando =
            estadoFinal(dueno, controller, PrevisualizarFacturaForm::externalIdDesdeRegistro(seguir), *tipo, progreso);
        estado = co_await std::move(esperando);
    }
    // The awaited state comes first, then the record's own, and "Enviado" when the record gives
    // none, unlike the wizard's voucher, whose state may stay empty.
    if (estado.isEmpty())
        estado = PrevisualizarFacturaForm::estadoDesdeRegistro(out.registro).value_or(QStringLiteral("Enviado"));
    out.estado = estado;
    // An empty record has to stay empty, since that is how the caller sees that the service gave
    // none; adding a bridge would make it look present.
    if (!out.registro.isEmpty()) {
        // value() returns a copy, so the changed bridge has to be inserted back. This brings the
        // state inside the record in line with out.estado.
        QJsonObject bridge = PrevisualizarFacturaForm::asStringKeyedMap(out.registro.value(QStringLiteral("bridge")));
        bridge.insert(QStringLiteral("estado_sunat"), out.estado);
        out.registro.insert(QStringLiteral("bridge"), bridge);
    }
    co_return out;
}

} // namespace

QCoro::Task<EmisionComprobante> emitir(const QObject *dueno, FacturacionRepository &facturacion,
                                       EmitidosRepository &emitidos, EmitidosController &controller,
                                       qint64 idServicio, FacturaServicioParametros parametros, QString codigo,
                                       ComprobanteEnviado enviado, std::function<void(const QString &)> progreso)
{
    // Deferred for the same reason as in the wizard's emitir: creating the task would already
    // send. The parameters are captured by value so that they last until the routine asks for
    // them.
    std::function<QCoro::Task<QJsonObject>()> crear = [&facturacion, idServicio, parametros] {
        return facturacion.emitirFacturaServicio(idServicio, parametros);
    };
    QCoro::Task<IssueResult<ComprobanteEmitido>> emitiendo = sinExcepcion(
        comprobante_emision::emitirUnaVez(dueno, emitidos, std::move(enviado), crear, progreso), IssueEnd::notIssued);
    IssueResult<ComprobanteEmitido> r = co_await std::move(emitiendo);
    QCoro::Task<EmisionComprobante> concluyendo = concluir(dueno, controller, std::move(codigo), std::move(r), progreso);
    co_return co_await std::move(concluyendo);
}

QCoro::Task<EmisionComprobante> comprobarDeNuevo(const QObject *dueno, EmitidosController &controller,
                                                 QString codigo, ComprobacionEmision comprobar,
                                                 std::function<void(const QString &)> progreso)
{
    // As in the wizard, the look-up is called and also copied, not moved, so that another unknown
    // ending can offer it again.
    QCoro::Task<IssueResult<ComprobanteEmitido>> mirando = sinExcepcion(comprobar(dueno), IssueEnd::unknown, comprobar);
    IssueResult<ComprobanteEmitido> r = co_await std::move(mirando);
    QCoro::Task<EmisionComprobante> concluyendo = concluir(dueno, controller, std::move(codigo), std::move(r), progreso);
    co_return co_await std::move(concluyendo);
}

} // namespace previsualizar_factura
