/*
 * Closes the justification of chosen expenses through the service and reports how it ended as a
 * CierreExcepcionFin. aplicar builds the rules for issueOnce (read, send, compare), while
 * comprobarDeNuevo runs the look-up left by an undecided attempt; both hand their work to correr,
 * which drives the busy flag, stores the texts and reloads the lists after a closing. m_comprobar
 * doubles as the in-doubt state: while it is set, aplicar sends nothing. The control may be
 * destroyed during a wait, so guards are tested before its members are used again.
 */
#include "features/modules/comprobantes/services/comprobantes_cierre_excepcion_control.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "features/modules/comprobantes/controllers/comprobantes_gastos_fuente.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/finanzas/finanzas_tesoreria_sync.h"

#include <QSet>

namespace {

using Fin = CierreExcepcionFin;

// Only the success path passes `cerrados`; every other ending leaves it at 0.
Fin aviso(Fin::Aviso a, QString texto, int cerrados = 0)
{
    Fin f;
    f.aviso = a;
    f.texto = std::move(texto);
    f.cerrados = cerrados;
    return f;
}

// The reply's own words or the friendly text, never an exception's name.
QString textoDelFallo(const std::exception_ptr &e)
{
    QString texto = operationFailureText(e);
    const int at = texto.indexOf(QLatin1String("Exception: "));
    // 11 is the length of "Exception: ", so "Exception: Sin saldo" becomes "Sin saldo".
    if (at >= 0)
        texto.remove(at, 11);
    return texto;
}

} // namespace

const QString ComprobantesCierreExcepcionControl::kSinElegibles = QStringLiteral(
    "Ningún gasto seleccionado cumple el criterio de excepción de rendición (saldo por rendir, con al menos un "
    "comprobante ya registrado).");
const QString ComprobantesCierreExcepcionControl::kNadaCerrado = QStringLiteral(
    "No se pudo registrar la excepción de rendición. Comprueba que siga habiendo saldo por rendir en este asistente y "
    "reintenta.");

ComprobantesCierreExcepcionControl::ComprobantesCierreExcepcionControl(ComprobantesGastosFuente &fuente,
                                                                       ComprobantesListadoModel *model,
                                                                       FinanzasTesoreriaSync *tesoreria,
                                                                       QObject *parent)
    : QObject(parent), m_fuente(fuente), m_model(model), m_tesoreria(tesoreria)
{
}

QString ComprobantesCierreExcepcionControl::textoExito(int cerrados)
{
    if (cerrados == 1)
        return QStringLiteral("Rendición cerrada por excepción: ya no se exige comprobante en este ítem");
    return QStringLiteral("Rendición cerrada por excepción en %1 ítems").arg(cerrados);
}

IssueWords ComprobantesCierreExcepcionControl::palabras()
{
    return IssueWords{QStringLiteral("la excepción de rendición"), QStringLiteral("los gastos"),
                      QStringLiteral("aplicar"), true};
}

void ComprobantesCierreExcepcionControl::setOcupado(bool on)
{
    // Without a real change no signal goes out, so the view is not refreshed for nothing.
    if (m_ocupado == on)
        return;
    m_ocupado = on;
    emit changed();
}

QCoro::Task<ComprobantesCierreExcepcionControl::Estados>
ComprobantesCierreExcepcionControl::leerEstados(QList<qint64> ids)
{
    const AliveGuard alive(this);
    QCoro::Task<QList<GastoPendiente>> leyendo =
        m_fuente.listarGastos(false, ComprobantesListadoModel::kLimiteGastos);
    const QList<GastoPendiente> gastos = co_await std::move(leyendo);
    // The control may have gone during the read; throwing ends the coroutine before anything else
    // is built from it.
    if (!alive)
        throw CancelledException();
    const QSet<qint64> elegidos(ids.begin(), ids.end());
    // Only listed expenses get an entry. A chosen id absent from the hash is how the match rule in
    // aplicar sees that it is no longer listed.
    Estados estados;
    // An expense may be listed once per application line: closed when any says so.
    for (const GastoPendiente &g : gastos)
        if (elegidos.contains(g.idGasto))
            estados[g.idGasto] = estados.value(g.idGasto, false) || g.cierreExcepcionRendicionRegistrado();
    co_return estados;
}

QCoro::Task<Fin> ComprobantesCierreExcepcionControl::aplicar(QList<qint64> idsGasto, QString motivo)
{
    // A call made while another runs, or while the last one is in doubt, sends nothing and ends
    // with an empty Fin, which carries no notice.
    if (!aplicarHabilitado())
        co_return Fin{};
    if (idsGasto.isEmpty())
        co_return aviso(Fin::Aviso::advertencia, kSinElegibles);
    // The lambdas below hold this QPointer and their own copies of the ids and the reason, so a
    // late run finds the control gone instead of using a dangling `this`.
    const QPointer<ComprobantesCierreExcepcionControl> self(this);
    const std::function<QCoro::Task<Resultado>()> trabajo = [self, idsGasto, motivo]() -> QCoro::Task<Resultado> {
        if (!self)
            throw CancelledException();
        IssueOnceRules<QList<qint64>, Estados> reglas;
        reglas.read = [self, idsGasto]() -> QCoro::Task<Estados> {
            if (!self)
                throw CancelledException();
            return self->leerEstados(idsGasto);
        };
        reglas.send = [self, idsGasto, motivo]() -> QCoro::Task<QList<qint64>> {
            if (!self)
                throw CancelledException();
            return self->m_fuente.cerrarRendicionPorExcepcion(idsGasto, motivo);
        };
        // Closed now and open before: the service took this closing. Nothing
        // closed while a chosen expense is no longer listed: nobody can tell.
        reglas.match = [idsGasto](const Estados &antes, const Estados &ahora) {
            // Chosen 4, 7 and 9, with 4 open and 7 closed before: if 4 and 7 now show closed and 9
            // is missing, the result is found with [4]. 7 is left out because it was closed
            // already, and the missing 9 matters only when nothing new closed. An id absent from
            // `antes` counts as open before.
            QList<qint64> cerrados;
            bool faltaAlguno = false;
            for (const qint64 id : idsGasto) {
                if (!ahora.contains(id))
                    faltaAlguno = true;
                else if (ahora.value(id) && !antes.value(id, false))
                    cerrados << id;
            }
            if (!cerrados.isEmpty())
                return IssueMatch<QList<qint64>>::foundRecord(cerrados);
            return faltaAlguno ? IssueMatch<QList<qint64>>::cannotTell() : IssueMatch<QList<qint64>>::nothingNew();
        };
        reglas.words = palabras();
        reglas.refusalText = textoDelFallo;
        // Progress text of the look-up: it is stored for comprobando() and signalled at once, as
        // the run is still going on.
        reglas.checking = [self](const QString &texto) {
            if (!self)
                return;
            self->m_comprobando = texto;
            emit self->changed();
        };
        // Without a call to setVentanaBusqueda the rules keep their own default window.
        if (self->m_ventana)
            reglas.window = *self->m_ventana;
        // `self` was tested at the top and nothing has been awaited since, so the pointer still
        // holds here.
        QCoro::Task<Resultado> emision = issueOnce(self.data(), std::move(reglas));
        co_return co_await std::move(emision);
    };
    QCoro::Task<Fin> corrida = correr(trabajo);
    co_return co_await std::move(corrida);
}

QCoro::Task<Fin> ComprobantesCierreExcepcionControl::comprobarDeNuevo()
{
    if (!comprobarHabilitado())
        co_return Fin{};
    const QPointer<ComprobantesCierreExcepcionControl> self(this);
    // correr reassigns m_comprobar when the run ends, so the look-up is called through a copy that
    // stays in this frame.
    const auto otraVez = m_comprobar;
    const std::function<QCoro::Task<Resultado>()> trabajo = [self, otraVez]() -> QCoro::Task<Resultado> {
        if (!self)
            throw CancelledException();
        QCoro::Task<Resultado> mirando = otraVez(self.data());
        co_return co_await std::move(mirando);
    };
    QCoro::Task<Fin> corrida = correr(trabajo);
    co_return co_await std::move(corrida);
}

QCoro::Task<Fin> ComprobantesCierreExcepcionControl::correr(std::function<QCoro::Task<Resultado>()> trabajo)
{
    const AliveGuard alive(this);
    OperationOptions opciones;
    // The busy flag closes both aplicar and comprobarDeNuevo for the length of the run.
    opciones.busy = [this](bool on) { setOcupado(on); };
    opciones.words = textoDelFallo;
    // A coroutine lambda reads its captures from the closure object, so `paso` is a named local
    // that lasts until the run has ended.
    const std::function<QCoro::Task<Fin>()> paso = [this, trabajo]() -> QCoro::Task<Fin> {
        const AliveGuard vivo(this);
        QCoro::Task<Resultado> corriendo = trabajo();
        const Resultado r = co_await std::move(corriendo);
        if (!vivo)
            throw CancelledException();
        m_comprobando.clear();
        // Only an unknown ending keeps the look-up, and with it the doubt. Any other ending clears
        // it and lets aplicar run again.
        m_comprobar = r.end == IssueEnd::unknown ? r.checkAgain : nullptr;
        // A refusal is shown as an error, the other endings without a closing as a warning. The
        // message also stays in m_resultado, to be read beside the action.
        if (r.end != IssueEnd::issued) {
            m_resultado = r.message;
            co_return aviso(r.end == IssueEnd::refused ? Fin::Aviso::error : Fin::Aviso::advertencia, r.message);
        }
        // An issued result without a record counts as 0 closed and takes the same path as an empty
        // list.
        const int cerrados = r.record ? int(r.record->size()) : 0;
        if (cerrados == 0) {
            // The service answered and closed nothing: the selection stays, nothing reloads.
            m_resultado = kNadaCerrado;
            co_return aviso(Fin::Aviso::advertencia, kNadaCerrado);
        }
        // The reload is awaited inside the operation, so the success notice is returned only after
        // the lists have been asked for again.
        m_resultado.clear();
        QCoro::Task<void> recargando = refrescar();
        co_await std::move(recargando);
        if (!vivo)
            throw CancelledException();
        co_return aviso(Fin::Aviso::exito, textoExito(cerrados), cerrados);
    };
    QCoro::Task<OperationOutcome<Fin>> corriendo = runOperation<Fin>(alive, opciones, paso);
    const OperationOutcome<Fin> out = co_await std::move(corriendo);
    // `alive` comes first: if the control is gone, none of the members below may be touched.
    if (!alive || out.stopped())
        co_return Fin{};
    // m_comprobar is left as it was: a failed second look stays in doubt and can be repeated,
    // while a failed first read leaves aplicar open.
    if (out.failed()) {
        // Nothing left (the chosen expenses could not be read first).
        m_comprobando.clear();
        m_resultado = out.error;
        emit changed();
        co_return aviso(Fin::Aviso::error, out.error);
    }
    // `paso` changed the texts and m_comprobar without a signal of its own, so the view is told
    // here.
    emit changed();
    const Fin fin = *out.value;
    co_return fin;
}

QCoro::Task<void> ComprobantesCierreExcepcionControl::refrescar()
{
    const AliveGuard alive(this);
    // The model is optional and may be destroyed during the first reload, hence the local QPointer
    // tested again before the second. The selections are emptied before the reloads, so the closed
    // expenses do not stay chosen.
    if (m_model) {
        const QPointer<ComprobantesListadoModel> model = m_model;
        model->seleccionGastos.clear();
        model->seleccionComprobantes.clear();
        // Each list reports its own failure on the model.
        QCoro::Task<void> comprobantes = model->cargarComprobantes();
        co_await std::move(comprobantes);
        if (model) {
            QCoro::Task<void> gastos = model->cargarGastos();
            co_await std::move(gastos);
        }
    }
    // `alive` guards the read of the member m_tesoreria after the waits. The treasury is told even
    // when there is no model.
    if (alive && m_tesoreria)
        m_tesoreria->marcarGastosActualizados();
}
