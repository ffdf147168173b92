/*
 * Runs a month's generation and its close one at a time, and turns each outcome into either a
 * returned success text or a kept notice. generar() and cerrar() wrap a controller call and hand
 * it to correr(), which runs it and passes the result to aplicar(). An unknown outcome leaves a
 * stored function behind, and comprobarDeNuevo() sends that back through correr(), so a second
 * look can again end as success, refusal or unknown. setPeriodo() drops what belongs to another
 * month.
 */
#include "features/modules/planillas/controllers/planillas_acciones_periodo.h"

#include "features/modules/planillas/domain/planilla_reglas.h"

namespace {

// One more look; a found record brings the month in view again, as the
// controller does after a send that was answered.
template<typename Record>
QCoro::Task<IssueResult<Record>> mirarOtraVez(std::function<QCoro::Task<IssueResult<Record>>(const QObject *)> again,
                                              QPointer<PlanillasAccionesPeriodo> owner, PlanillasController *controller,
                                              QString periodo)
{
    QCoro::Task<IssueResult<Record>> mirando = again(owner.data());
    IssueResult<Record> r = co_await std::move(mirando);
    // The QPointer turns null if the owner was destroyed during the wait. The raw controller
    // pointer has no such check of its own, so it is used only after this test.
    if (!owner)
        throw CancelledException();
    if (r.issued()) {
        QCoro::Task<void> cargando = controller->loadMovimientoPeriodo(periodo);
        co_await std::move(cargando);
    }
    co_return r;
}

} // namespace

PlanillasAccionesPeriodo::PlanillasAccionesPeriodo(PlanillasController &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{
    // abierta() also depends on the controller's generating flag, so its changes have to reach
    // whoever listens here.
    connect(&controller, &PlanillasController::changed, this, &PlanillasAccionesPeriodo::changed);
}

bool PlanillasAccionesPeriodo::abierta(Accion accion) const
{
    // One running or unknown action closes both: while a generation runs, the month cannot be
    // closed either.
    if (m_enCurso || m_desconocida)
        return false;
    // Both generation buttons wait while the controller generates (also the
    // generation it starts by itself on an empty month).
    if (accion == Accion::generar && m_controller.generandoPlanilla())
        return false;
    return true;
}

void PlanillasAccionesPeriodo::setPeriodo(const std::optional<QString> &periodo)
{
    if (periodo == m_periodo)
        return;
    // Stored before the early return below, which matters when the outcome arrived late: a close
    // of May turns unknown while June is in view, and going back to May must keep the notice and
    // the check.
    m_periodo = periodo;
    // An unknown close or run stays closed for its own month only.
    if (m_desconocida && periodo == m_periodoDesconocido)
        return;
    m_aviso.reset();
    m_desconocida.reset();
    m_comprobar = {};
    emit changed();
}

QString PlanillasAccionesPeriodo::textoExito(Accion accion, const std::optional<QJsonObject> &respuesta) const
{
    if (accion == Accion::cerrar)
        return textoCierre();
    // The line count is the controller's current one, so this has to run after the controller has
    // read the month again.
    return planilla_reglas::textoGeneracion(respuesta, m_controller.movimientos().size());
}

template<typename Record>
std::optional<QString> PlanillasAccionesPeriodo::aplicar(Accion accion, const QString &periodo, IssueResult<Record> result)
{
    m_desconocida.reset();
    m_comprobar = {};
    if (result.issued()) {
        m_aviso.reset();
        std::optional<QJsonObject> respuesta;
        // Only a generation carries a JSON answer. An answered send without a record becomes an
        // empty object, while a run found by looking stays nullopt, so textoGeneracion() can tell
        // the two apart.
        if constexpr (std::is_same_v<Record, QJsonObject>) {
            if (result.answered)
                respuesta = result.record.value_or(QJsonObject());
        }
        return textoExito(accion, respuesta);
    }
    m_aviso = result.message;
    // Without a checkAgain function the message is shown but the action stays open, since nothing
    // could later settle it.
    if (result.end == IssueEnd::unknown && result.checkAgain) {
        m_desconocida = accion;
        m_periodoDesconocido = periodo;
        auto again = result.checkAgain;
        QPointer<PlanillasAccionesPeriodo> self(this);
        PlanillasController *c = &m_controller;
        m_comprobar = [self, again, accion, periodo, c]() -> QCoro::Task<std::optional<QString>> {
            std::function<QCoro::Task<IssueResult<Record>>()> mirar = [again, self, c, periodo] {
                return mirarOtraVez<Record>(again, self, c, periodo);
            };
            return self->correr<Record>(accion, periodo, mirar);
        };
    }
    return std::nullopt;
}

template<typename Record>
QCoro::Task<std::optional<QString>> PlanillasAccionesPeriodo::correr(Accion accion, QString periodo,
                                                                     std::function<QCoro::Task<IssueResult<Record>>()> envio)
{
    const AliveGuard alive(this);
    std::optional<QString> exito;
    OperationOptions options;
    options.busy = [this, accion](bool on) {
        if (on)
            m_enCurso = accion;
        else
            m_enCurso.reset();
        emit changed();
    };
    options.showFailure = [this](const QString &text) {
        // Nothing was sent (the snapshot failed) or the login went: offered again.
        m_aviso = text;
        m_desconocida.reset();
    };
    m_aviso.reset();
    QCoro::Task<OperationOutcome<IssueResult<Record>>> running = runOperation<IssueResult<Record>>(alive, options, envio);
    OperationOutcome<IssueResult<Record>> outcome = co_await std::move(running);
    // After destruction no member may be touched, so this returns the local value.
    if (outcome.stopped() || !alive)
        co_return exito;
    if (outcome.done()) {
        exito = aplicar<Record>(accion, periodo, std::move(*outcome.value));
        emit changed();
    }
    co_return exito;
}

QCoro::Task<std::optional<QString>> PlanillasAccionesPeriodo::generar(QString periodo)
{
    if (!abierta(Accion::generar))
        co_return std::nullopt;
    PlanillasController *c = &m_controller;
    std::function<QCoro::Task<IssueResult<QJsonObject>>()> envio = [c, periodo] { return c->generarPlanilla(periodo); };
    QCoro::Task<std::optional<QString>> running = correr<QJsonObject>(Accion::generar, periodo, envio);
    std::optional<QString> out = co_await std::move(running);
    co_return out;
}

QCoro::Task<std::optional<QString>> PlanillasAccionesPeriodo::cerrar(QString periodo)
{
    if (!abierta(Accion::cerrar))
        co_return std::nullopt;
    PlanillasController *c = &m_controller;
    std::function<QCoro::Task<IssueResult<bool>>()> envio = [c, periodo] { return c->cerrarPeriodo(periodo); };
    QCoro::Task<std::optional<QString>> running = correr<bool>(Accion::cerrar, periodo, envio);
    std::optional<QString> out = co_await std::move(running);
    co_return out;
}

QCoro::Task<std::optional<QString>> PlanillasAccionesPeriodo::comprobarDeNuevo()
{
    // abierta() cannot serve here, because it is false exactly while an outcome is unknown.
    if (!m_comprobar || m_enCurso)
        co_return std::nullopt;
    // aplicar() clears or replaces m_comprobar during the look, so a local copy is run to keep the
    // captured values alive.
    const std::function<QCoro::Task<std::optional<QString>>()> comprobar = m_comprobar;
    QCoro::Task<std::optional<QString>> running = comprobar();
    std::optional<QString> out = co_await std::move(running);
    co_return out;
}
