/*
 * Keeps one payroll line open, reads its three detail records in parallel, and runs the actions
 * that change that line. abrir() and the flows that save, attach or remove all end in cargar(),
 * which publishes the records together or sets an error. A generation counter drops outdated
 * answers, while a count of running flows decides whether a month reload started by the controller
 * closes the line. Each action copies the ids and period it needs before its first wait, because
 * the open line can change meanwhile.
 */
#include "features/modules/planillas/controllers/planilla_detalle_linea.h"

#include "core/async/async.h"
#include "core/errors/app_exception.h"

#include <memory>
#include <vector>

namespace {

// The failure's text without its first "Exception: ".
QString sinPrefijo(const std::exception_ptr &e)
{
    // Only the first match goes, wherever it stands: "Exception: Sin datos" loses 11 characters
    // and becomes "Sin datos".
    QString t = operationFailureText(e);
    const QString prefijo = QStringLiteral("Exception: ");
    const qsizetype at = t.indexOf(prefijo);
    if (at >= 0)
        t.remove(at, prefijo.size());
    return t;
}

// Landing place for the parallel reads, each filling its own field. It is shared by pointer so it
// outlives whichever side ends first, and cargar() copies it to the members only on success, so a
// partial result is not shown.
struct TresLecturas
{
    std::optional<QJsonObject> detalle;
    DetalleTecnicoPlanilla tecnico;
    CambiosMesPlanilla cambios;
};

QCoro::Task<void> leerDetalle(PlanillasRepository *r, QString periodo, qint64 id, std::shared_ptr<TresLecturas> out)
{
    QCoro::Task<std::optional<QJsonObject>> leyendo = r->getDetalleTrabajadorPeriodo(periodo, id);
    // An empty value here is a valid answer, not a failure, so the other two records are still
    // published.
    out->detalle = co_await std::move(leyendo);
}

QCoro::Task<void> leerTecnico(PlanillasRepository *r, QString periodo, qint64 id, std::shared_ptr<TresLecturas> out)
{
    QCoro::Task<DetalleTecnicoPlanilla> leyendo = r->getDetalleTecnico(periodo, id);
    out->tecnico = co_await std::move(leyendo);
}

QCoro::Task<void> leerCambios(PlanillasRepository *r, QString periodo, qint64 id, std::shared_ptr<TresLecturas> out)
{
    QCoro::Task<CambiosMesPlanilla> leyendo = r->getCambiosMes(periodo, id);
    out->cambios = co_await std::move(leyendo);
}

QCoro::Task<void> lasTres(PlanillasRepository *r, QString periodo, qint64 id, std::shared_ptr<TresLecturas> out)
{
    std::vector<QCoro::Task<void>> lecturas;
    // A QCoro::Task starts running when it is created, so all three requests are under way before
    // whenAll() waits for them.
    lecturas.push_back(leerDetalle(r, periodo, id, out));
    lecturas.push_back(leerTecnico(r, periodo, id, out));
    lecturas.push_back(leerCambios(r, periodo, id, out));
    QCoro::Task<void> todas = whenAll(std::move(lecturas));
    co_await std::move(todas);
}

} // namespace

// The controller's present loading state is taken as the starting point, so a load already running
// is not mistaken for a new one.
PlanillaDetalleLinea::PlanillaDetalleLinea(PlanillasController &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_controladorCargaba(controller.loadingMovimiento())
{
    connect(&controller, &PlanillasController::changed, this, &PlanillaDetalleLinea::seguirControlador);
}

void PlanillaDetalleLinea::setContexto(const QString &periodo, bool cerrado)
{
    if (periodo == m_periodo && cerrado == m_cerrado)
        return;
    // Only another month closes the line; a change of the closed flag alone keeps it open with its
    // records.
    if (periodo != m_periodo)
        cerrar();
    m_periodo = periodo;
    m_cerrado = cerrado;
    emit changed();
}

void PlanillaDetalleLinea::seguirControlador()
{
    const bool carga = m_controller.loadingMovimiento();
    // Only the step from idle to loading counts. Successive signals with loading false, true,
    // true, false give one start, at the second. The last state is stored even during an own flow,
    // so that flow's load is not seen as a start later.
    const bool empieza = carga && !m_controladorCargaba;
    m_controladorCargaba = carga;
    // Selecting the tab, another month, a generation, a close: the line closes.
    if (empieza && m_flujos == 0 && m_linea)
        cerrar();
}

void PlanillaDetalleLinea::abrir(const MovimientoPlanilla &linea)
{
    m_linea = linea;
    m_detalle.reset();
    m_tecnico.reset();
    m_cambios.reset();
    m_avisoSustento.reset();
    // cargar() runs up to its first wait before this returns, so it clears the old error, raises
    // the loading mark and emits changed() for the resets above.
    startDetached(cargar(), QStringLiteral("[PlanillaDetalleLinea]"));
}

void PlanillaDetalleLinea::cerrar()
{
    if (!m_linea && !m_cargando)
        return;
    // Outdates any read in flight. That read will then leave before lowering m_cargando, which is
    // why the flag is lowered here.
    ++m_genDetalle;
    m_linea.reset();
    m_cargando = false;
    m_error.reset();
    m_detalle.reset();
    m_tecnico.reset();
    m_cambios.reset();
    m_avisoSustento.reset();
    emit changed();
}

QCoro::Task<void> PlanillaDetalleLinea::cargar()
{
    if (!m_linea)
        co_return;
    const AliveGuard alive(this);
    const quint64 gen = ++m_genDetalle;
    const qint64 id = m_linea->idTrabajador;
    m_cargando = true;
    m_error.reset();
    emit changed();
    auto out = std::make_shared<TresLecturas>();
    PlanillasRepository *repository = &m_controller.repository();
    const QString periodo = m_periodo;
    std::function<QCoro::Task<void>()> work = [repository, periodo, id, out] {
        return lasTres(repository, periodo, id, out);
    };
    OperationOptions options;
    options.words = &sinPrefijo;
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    const OperationOutcome<void> outcome = co_await std::move(running);
    if (outcome.stopped() || !alive)
        co_return;
    // Another line (or the same one again) was asked for since.
    if (gen != m_genDetalle || !m_linea || m_linea->idTrabajador != id)
        co_return;
    m_cargando = false;
    if (outcome.failed()) {
        // The records are left alone, so a failed reload still shows the earlier ones beside the
        // error.
        m_error = outcome.error;
    } else {
        m_detalle = out->detalle;
        m_tecnico = out->tecnico;
        m_cambios = out->cambios;
        ++m_cargasTerminadas;
    }
    emit changed();
}

// Matches by worker, since that id is what identifies the open line across reloads. The new copy
// also brings the idMovimiento that the document actions send. A worker missing from the list
// leaves the open line as it is, and an equal line emits nothing.
void PlanillaDetalleLinea::reseleccionarDesde(const QList<MovimientoPlanilla> &lineas)
{
    if (!m_linea)
        return;
    for (const MovimientoPlanilla &m : lineas) {
        if (m.idTrabajador == m_linea->idTrabajador) {
            if (!(m == *m_linea)) {
                m_linea = m;
                emit changed();
            }
            return;
        }
    }
}

void PlanillaDetalleLinea::lineasNuevas(const QList<MovimientoPlanilla> &lineas)
{
    reseleccionarDesde(lineas);
}

QCoro::Task<void> PlanillaDetalleLinea::actualizarAsignacion(bool asignacion)
{
    if (m_asignando || m_cerrado || !m_linea)
        co_return;
    const AliveGuard alive(this);
    const qint64 id = m_linea->idTrabajador;
    m_asignando = true;
    emit changed();
    TrabajadorCambio cambio;
    cambio.asignacionFamiliar = asignacion;
    std::exception_ptr failure;
    try {
        QCoro::Task<TrabajadorPlanilla> actualizando = m_controller.updateTrabajador(id, cambio);
        co_await std::move(actualizando);
    } catch (...) {
        // Held rather than thrown on, so the busy mark is lowered and announced on failure too,
        // before the caller sees the exception.
        failure = std::current_exception();
    }
    if (!alive)
        throw CancelledException();
    m_asignando = false;
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> PlanillaDetalleLinea::guardarYRecalcular(NovedadesMesEnvio novedades)
{
    if (!m_linea)
        co_return;
    const AliveGuard alive(this);
    // Must live until the last wait ends, since the recalculation may reload the month and
    // seguirControlador() would close the line. It is a count, not a flag: with two flows open,
    // the end of one leaves 1 and the line is still protected.
    const FlujoPropio flujo(*this, alive);
    const qint64 id = m_linea->idTrabajador;
    const QString periodo = m_periodo;
    // Saved before the recalculation so that the new run can take the changes in; if the save
    // throws, nothing is recalculated.
    QCoro::Task<CambiosMesPlanilla> guardando = m_controller.repository().saveNovedadesMes(periodo, id, novedades);
    co_await std::move(guardando);
    if (!alive)
        throw CancelledException();
    QCoro::Task<QJsonObject> recalculando = m_controller.recalcularPlanilla(periodo);
    co_await std::move(recalculando);
    if (!alive)
        throw CancelledException();
    // Another worker may have been opened, or the line closed, during the waits. The save and the
    // recalculation stand; only the message and the detail read are skipped.
    if (!m_linea || m_linea->idTrabajador != id)
        co_return;
    reseleccionarDesde(m_controller.movimientos());
    // Announced before the detail read, whose own failure goes to error() and does not undo the
    // success.
    emit exito(textoGuardado());
    QCoro::Task<void> cargando = cargar();
    co_await std::move(cargando);
}

QCoro::Task<OperationOutcome<IssueResult<QJsonObject>>> PlanillaDetalleLinea::adjuntar(QByteArray bytes, QString nombre)
{
    OperationOutcome<IssueResult<QJsonObject>> nada;
    if (m_sustentoEnCurso || m_cerrado || !m_linea)
        co_return nada;
    const AliveGuard alive(this);
    const FlujoPropio flujo(*this, alive);
    PlanillasController *c = &m_controller;
    // Copied now, so opening another line during the upload can't redirect the document.
    const qint64 idMovimiento = m_linea->idMovimiento;
    const QString periodo = m_periodo;
    std::function<QCoro::Task<IssueResult<QJsonObject>>()> work = [c, bytes, nombre, idMovimiento, periodo] {
        return c->uploadSustentoMovimiento(bytes, nombre, idMovimiento, periodo);
    };
    OperationOptions options;
    options.words = &sinPrefijo;
    options.busy = [this](bool on) {
        m_sustentoEnCurso = on;
        emit changed();
    };
    QCoro::Task<OperationOutcome<IssueResult<QJsonObject>>> running =
        runOperation<IssueResult<QJsonObject>>(alive, options, work);
    OperationOutcome<IssueResult<QJsonObject>> outcome = co_await std::move(running);
    if (outcome.stopped() || !alive)
        co_return outcome;
    if (outcome.done()) {
        const IssueResult<QJsonObject> &r = *outcome.value;
        // Any known end clears an earlier notice; only an unknown one leaves its message up.
        m_avisoSustento = r.end == IssueEnd::unknown ? std::optional<QString>(r.message) : std::nullopt;
        emit changed();
        if (r.issued()) {
            // If the line was closed meanwhile, this and cargar() return at once, but the success
            // is still announced.
            reseleccionarDesde(m_controller.movimientos());
            emit exito(QStringLiteral("Documento adjunto"));
            QCoro::Task<void> cargando = cargar();
            co_await std::move(cargando);
        }
    }
    co_return outcome;
}

QCoro::Task<OperationOutcome<void>> PlanillaDetalleLinea::quitar()
{
    OperationOutcome<void> nada;
    // Shares its busy flag with adjuntar(), so an attach and a removal can't overlap.
    if (m_sustentoEnCurso || m_cerrado || !m_linea)
        co_return nada;
    const AliveGuard alive(this);
    const FlujoPropio flujo(*this, alive);
    PlanillasController *c = &m_controller;
    const qint64 idMovimiento = m_linea->idMovimiento;
    const QString periodo = m_periodo;
    std::function<QCoro::Task<void>()> work = [c, idMovimiento, periodo] {
        return c->deleteSustentoMovimiento(idMovimiento, periodo);
    };
    OperationOptions options;
    options.words = &sinPrefijo;
    options.busy = [this](bool on) {
        m_sustentoEnCurso = on;
        emit changed();
    };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    OperationOutcome<void> outcome = co_await std::move(running);
    if (outcome.stopped() || !alive)
        co_return outcome;
    if (outcome.done()) {
        // Once the removal succeeds, a notice about an earlier attach with no known result no
        // longer applies; a failed removal keeps it.
        m_avisoSustento.reset();
        reseleccionarDesde(m_controller.movimientos());
        emit exito(QStringLiteral("Documento quitado"));
        QCoro::Task<void> cargando = cargar();
        co_await std::move(cargando);
    }
    co_return outcome;
}
