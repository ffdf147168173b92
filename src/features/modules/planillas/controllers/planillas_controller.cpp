/*
 * Keeps the payroll state that the screens show (workers, the month's lines and summary, its
 * declaration, benefit processes) and runs the writes that change it. Loads raise a generation
 * counter or a loading flag, read the repository, and store the answer if it is still wanted, then
 * emit changed(). Creates go through issueOnce() with a read, a send and a match function, so a
 * lost answer can be settled by comparing lists from before and after. Successful writes reload
 * what they affect. After a co_await the AliveGuard is tested before members are used, because the
 * controller may have been destroyed meanwhile.
 */
#include "features/modules/planillas/controllers/planillas_controller.h"

#include "core/api/operation.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/modules/planillas/domain/planilla_reglas.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QString kTag = QStringLiteral("[PlanillasController]");

// Search covers the display name and the document number, and asServed keeps the order in which
// the repository listed the workers.
RecordSearchRules<TrabajadorPlanilla> reglasTrabajadores()
{
    RecordSearchRules<TrabajadorPlanilla> r;
    r.id = [](const TrabajadorPlanilla &t) { return t.idTrabajador; };
    r.texts = [](const TrabajadorPlanilla &t, const NoRelatedRecords &) {
        return QStringList{t.displayName(), t.numeroDocumento};
    };
    r.order = RecordOrder::asServed;
    return r;
}

RegisterFieldLookup<DniLookupResult>::Rules reglasDni()
{
    RegisterFieldLookup<DniLookupResult>::Rules r;
    // Gives the lookup key, or nullopt when the text is not a full number. Spaces around it are
    // dropped first: " 12345678 " becomes "12345678", while "1234567" and "1234567a" give no key.
    r.key = [](const QString &text) -> std::optional<QString> {
        static const QRegularExpression ochoDigitos(QStringLiteral("^\\d{8}$"));
        const QString dni = text.trimmed();
        if (!ochoDigitos.match(dni).hasMatch())
            return std::nullopt;
        return dni;
    };
    // An answer whose name is blank counts as not found, even though the service replied.
    r.found = [](const DniLookupResult &answer) { return !answer.nombre.trimmed().isEmpty(); };
    r.invalidMessage = QStringLiteral("El DNI debe tener 8 dígitos.");
    r.logTag = kTag;
    return r;
}

// A lookup that runs out of time is no result: the mark lowers.
QCoro::Task<std::optional<DniLookupResult>> dniSinDemora(PlanillasRepository *repository, QString dni)
{
    std::optional<DniLookupResult> out;
    // Only the timeout is turned into an empty result. Other exceptions pass through to the
    // lookup, so they are not mistaken for a number without a match.
    try {
        QCoro::Task<std::optional<DniLookupResult>> asking = repository->lookupByDni(std::move(dni));
        out = co_await std::move(asking);
    } catch (const TimeoutException &) {
        out.reset();
    }
    co_return out;
}

// Reads the summary first and the lines second, as one value. If either request throws, the caller
// gets the exception and never half a month, which matters because an empty list can start a
// generation.
QCoro::Task<EstadoMesPlanilla> leerMes(PlanillasRepository *repository, QString periodo)
{
    EstadoMesPlanilla mes;
    QCoro::Task<ResumenPeriodo> resumiendo = repository->resumenPeriodo(periodo);
    mes.resumen = co_await std::move(resumiendo);
    QCoro::Task<QList<MovimientoPlanilla>> listando = repository->listMovimientoPeriodo(periodo);
    mes.movimientos = co_await std::move(listando);
    co_return mes;
}

// The repository call yields no value, but issueOnce() needs a record to hand back. true is
// reached only when the close did not throw.
QCoro::Task<bool> cerrarYConfirmar(PlanillasRepository *repository, QString periodo)
{
    QCoro::Task<void> cerrando = repository->cerrarPeriodo(std::move(periodo));
    co_await std::move(cerrando);
    co_return true;
}

// Asks without the screen's modality and active-only filters. A comparison over a filtered list
// could miss a worker who exists but is hidden at the moment.
QCoro::Task<QList<TrabajadorPlanilla>> todosLosTrabajadores(PlanillasRepository *repository)
{
    QCoro::Task<ListPage<TrabajadorPlanilla>> listando =
        repository->listTrabajadores(std::nullopt, std::nullopt, false);
    ListPage<TrabajadorPlanilla> page = co_await std::move(listando);
    co_return std::move(page.items);
}

QCoro::Task<QList<BeneficioProceso>> beneficiosListados(PlanillasRepository *repository)
{
    QCoro::Task<ListPage<BeneficioProceso>> listando = repository->listBeneficios();
    ListPage<BeneficioProceso> page = co_await std::move(listando);
    co_return std::move(page.items);
}

// Tells whether a generation whose answer was lost took place. With 0 lines before and 12 now, the
// run is found; with 12 before and 12 now, it cannot be told; with none now, nothing was
// generated. The found record is an empty object because the lines do not contain the service's
// answer.
IssueMatch<QJsonObject> generacionNueva(const EstadoMesPlanilla &antes, const EstadoMesPlanilla &ahora)
{
    if (ahora.movimientos.isEmpty())
        return IssueMatch<QJsonObject>::nothingNew();
    // Lines there before the send tell nothing of this run.
    if (!antes.movimientos.isEmpty())
        return IssueMatch<QJsonObject>::cannotTell();
    return IssueMatch<QJsonObject>::foundRecord(QJsonObject());
}

IssueMatch<bool> cierreNuevo(const QString &periodo, const QList<PeriodoPlanilla> &antes,
                             const QList<PeriodoPlanilla> &ahora)
{
    // The stored period is trimmed before comparing and a missing one counts as empty text;
    // periodo itself is compared as given, so callers pass it without surrounding spaces.
    const auto cerrado = [&periodo](const QList<PeriodoPlanilla> &lista) {
        return std::any_of(lista.begin(), lista.end(), [&periodo](const PeriodoPlanilla &p) {
            return p.periodo.value_or(QString()).trimmed() == periodo && p.estaCerrado();
        });
    };
    // The current list is tested first: a period that is still open settles the question whatever
    // the earlier list said. One closed in both lists proves nothing about this send.
    if (!cerrado(ahora))
        return IssueMatch<bool>::nothingNew();
    if (cerrado(antes))
        return IssueMatch<bool>::cannotTell();
    return IssueMatch<bool>::foundRecord(true);
}

IssueMatch<BeneficioProceso> beneficioNuevo(const QString &periodoRef, const QString &tipo,
                                            const QList<BeneficioProceso> &antes, const QList<BeneficioProceso> &ahora)
{
    // Process ids from before the send separate old processes from new ones, since several may
    // share a type and period. With ids 4 and 5 before and 4, 5, 6 now, process 6 is the candidate
    // if it is open and matches both fields. If 6 and 7 both match, another user may have created
    // one of them, so the answer is cannotTell.
    QSet<qint64> conocidos;
    for (const BeneficioProceso &b : antes)
        conocidos.insert(b.idProceso);
    QList<BeneficioProceso> nuevos;
    for (const BeneficioProceso &b : ahora) {
        if (!conocidos.contains(b.idProceso) && !b.esCerrado() && b.tipo == tipo && b.periodoRef == periodoRef)
            nuevos.append(b);
    }
    if (nuevos.size() > 1)
        return IssueMatch<BeneficioProceso>::cannotTell();
    if (nuevos.size() == 1)
        return IssueMatch<BeneficioProceso>::foundRecord(nuevos.first());
    return IssueMatch<BeneficioProceso>::nothingNew();
}

IssueMatch<TrabajadorPlanilla> trabajadorNuevo(const QString &documento, const QList<TrabajadorPlanilla> &antes,
                                               const QList<TrabajadorPlanilla> &ahora)
{
    // Trims the stored number only, relying on createTrabajador() to pass documento already
    // trimmed.
    const auto conDocumento = [&documento](const QList<TrabajadorPlanilla> &lista) {
        QList<TrabajadorPlanilla> out;
        for (const TrabajadorPlanilla &t : lista) {
            if (t.numeroDocumento.trimmed() == documento)
                out.append(t);
        }
        return out;
    };
    const QList<TrabajadorPlanilla> ahoraCon = conDocumento(ahora);
    if (ahoraCon.isEmpty())
        return IssueMatch<TrabajadorPlanilla>::nothingNew();
    // The document must be absent before and present exactly once now. If it was already
    // registered, or appears twice, the entry cannot be tied to this send.
    if (!conDocumento(antes).isEmpty() || ahoraCon.size() > 1)
        return IssueMatch<TrabajadorPlanilla>::cannotTell();
    return IssueMatch<TrabajadorPlanilla>::foundRecord(ahoraCon.first());
}

template<typename Record>
QString textoRechazo(const std::exception_ptr &failure)
{
    return operationFailureText(failure);
}

} // namespace

// The DNI lookup keeps a reference to the repository and calls back into this object to emit
// changed(), so the repository must outlive the controller. The timer is handed in and owned by
// the lookup from here on.
PlanillasController::PlanillasController(PlanillasRepository &repository, QObject *parent,
                                         std::unique_ptr<OneShotTimer> dniTimer)
    : QObject(parent)
    , m_repository(repository)
    , m_trabajadores(reglasTrabajadores())
    , m_dni(*this, [this] { emit changed(); }, reglasDni(),
            [&repository](QString dni) { return dniSinDemora(&repository, std::move(dni)); }, dniPause,
            std::move(dniTimer))
{
}

PlanillasController::~PlanillasController() = default;

// Filters the workers already loaded, so a change of search text needs no request.
QList<TrabajadorPlanilla> PlanillasController::trabajadoresBuscados() const
{
    return m_trabajadores.filtered(m_search);
}

IssueWords PlanillasController::palabrasGeneracion()
{
    return {QStringLiteral("la planilla del mes"), QStringLiteral("Liquidación"), QStringLiteral("generar"), true};
}

IssueWords PlanillasController::palabrasCierre()
{
    return {QStringLiteral("el cierre del período"), QStringLiteral("la lista de períodos"), QStringLiteral("cerrar"),
            false};
}

IssueWords PlanillasController::palabrasBeneficio()
{
    return {QStringLiteral("el proceso de beneficio"), QStringLiteral("Beneficios"), QStringLiteral("crear"), false};
}

IssueWords PlanillasController::palabrasTrabajador()
{
    return {QStringLiteral("la persona"), QStringLiteral("Trabajadores"), QStringLiteral("registrar"), true};
}

QString PlanillasController::sustentoDesconocidoText()
{
    return QStringLiteral("No llegó la respuesta: el sustento pudo haberse guardado. Podés adjuntarlo otra vez; "
                          "reemplaza al anterior.");
}

void PlanillasController::aplicarError(const std::exception_ptr &failure)
{
    m_error = describeException(failure);
}

// Loads the worker register with the current filters. Without force, a call during another load
// does nothing; with force it starts anyway and the newest call wins. If load 4 starts while load
// 3 is waiting, the page of load 3 is dropped when it arrives, and load 3 leaves the loading flag
// for load 4 to lower.
QCoro::Task<void> PlanillasController::loadTrabajadores(bool force)
{
    if (m_loadingTrabajadores && !force)
        co_return;
    const AliveGuard alive(this);
    const quint64 gen = ++m_genTrabajadores;
    m_loadingTrabajadores = true;
    m_error.reset();
    emit changed();
    PlanillasRepository *repository = &m_repository;
    // The filters are copied before the request, so a change made while it runs cannot alter it;
    // the setters start a new load instead.
    const std::optional<QString> modalidad = m_filtroModalidad;
    const bool soloActivos = m_soloActivos;
    RegisterStore<TrabajadorPlanilla> *store = &m_trabajadores;
    std::function<QCoro::Task<void>()> work = [repository, modalidad, soloActivos, store, alive, gen,
                                               this]() -> QCoro::Task<void> {
        // The inner coroutine takes its values as parameters and captures nothing. Parameters are
        // copied into the coroutine frame, whereas captures live in the lambda object, which could
        // be gone when the coroutine resumes.
        return [](PlanillasRepository *repo, std::optional<QString> modo, bool activos,
                  RegisterStore<TrabajadorPlanilla> *index, AliveGuard vivo, quint64 g,
                  const PlanillasController *self) -> QCoro::Task<void> {
            // Every worker: the search runs here, so it sees the whole register.
            QCoro::Task<ListPage<TrabajadorPlanilla>> listando = repo->listTrabajadores(modo, std::nullopt, activos);
            ListPage<TrabajadorPlanilla> page = co_await std::move(listando);
            // Checked before the index is filled, so that a slow answer for an old filter does not
            // replace the workers of a newer one.
            if (!vivo || self->m_genTrabajadores != g)
                co_return;
            QCoro::Task<bool> plegando = record_search::loadOnWorker(*index, std::move(page.items), vivo);
            co_await std::move(plegando);
        }(repository, modalidad, soloActivos, store, alive, gen, this);
    };
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return describeException(e); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    const OperationOutcome<void> outcome = co_await std::move(running);
    if (outcome.stopped() || !alive)
        co_return;
    if (outcome.failed())
        m_error = outcome.error;
    // A newer load may still be running, and then the flag is its to lower.
    if (gen == m_genTrabajadores)
        m_loadingTrabajadores = false;
    emit changed();
}

QCoro::Task<void> PlanillasController::loadPeriodos()
{
    // This load shares its flag with the worker list and returns at once while that is up.
    // Awaiting it therefore does not guarantee that a request was made.
    if (m_loadingTrabajadores)
        co_return;
    const AliveGuard alive(this);
    m_loadingTrabajadores = true;
    m_error.reset();
    emit changed();
    PlanillasRepository *repository = &m_repository;
    std::function<QCoro::Task<QList<PeriodoPlanilla>>()> work = [repository] { return repository->listPeriodos(); };
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return describeException(e); };
    QCoro::Task<OperationOutcome<QList<PeriodoPlanilla>>> running =
        runOperation<QList<PeriodoPlanilla>>(alive, options, work);
    const OperationOutcome<QList<PeriodoPlanilla>> outcome = co_await std::move(running);
    if (outcome.stopped() || !alive)
        co_return;
    if (outcome.failed())
        m_error = outcome.error;
    m_loadingTrabajadores = false;
    emit changed();
}

// Brings a month into view and reads it, and generates its payroll when the month is open and has
// no lines. Failures of the read or of the generation end up in m_error and are not thrown; only a
// cancellation leaves as an exception.
QCoro::Task<void> PlanillasController::loadMovimientoPeriodo(QString periodo)
{
    const AliveGuard alive(this);
    const quint64 gen = ++m_genMovimiento;
    m_periodo = periodo;
    m_loadingMovimiento = true;
    m_error.reset();
    emit changed();
    // Both tests are needed. The counter catches a newer call of this method, while the month test
    // catches loadDeclaracion() and generarPlanilla(), which set m_periodo without raising the
    // counter.
    const auto vigente = [this, gen, periodo] { return gen == m_genMovimiento && enVista(periodo); };
    std::exception_ptr failure;
    // Stays false when the read fails or another month has taken its place, so neither case can
    // start a write. It is decided before the lines are moved out below, because a moved-from list
    // says nothing about what was read.
    bool generar = false;
    try {
        QCoro::Task<EstadoMesPlanilla> leyendo = leerMes(&m_repository, periodo);
        EstadoMesPlanilla mes = co_await std::move(leyendo);
        if (!alive)
            co_return;
        if (vigente()) {
            // Only a list really read as empty, of an open month, starts the generation.
            generar = !m_generandoPlanilla && mes.movimientos.isEmpty() && !mes.resumen.estaCerrado();
            m_resumen = mes.resumen;
            m_movimientos = std::move(mes.movimientos);
        }
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // The old lines and summary go together with the error; otherwise the figures of a month read
    // earlier would stand under the name of this one.
    if (failure && vigente()) {
        aplicarError(failure);
        m_movimientos.clear();
        m_resumen.reset();
    }
    if (generar) {
        // Runs outside the first try block, so a failed generation is handled apart from a failed
        // read. m_loadingMovimiento may already be down when this returns, since generarPlanilla()
        // lowers it too.
        try {
            QCoro::Task<IssueResult<QJsonObject>> generando = generarPlanilla(periodo);
            const IssueResult<QJsonObject> r = co_await std::move(generando);
            if (!alive)
                co_return;
            // A refusal or an unknown outcome comes back as a result, not as an exception, so its
            // message has to be copied here. It is shown only if the user has not moved to another
            // month during the send.
            if (!r.issued() && enVista(periodo)) {
                m_error = r.message;
                m_movimientos.clear();
                m_resumen.reset();
            }
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            co_return;
        if (failure && enVista(periodo)) {
            aplicarError(failure);
            m_movimientos.clear();
            m_resumen.reset();
        }
    }
    if (gen == m_genMovimiento)
        m_loadingMovimiento = false;
    emit changed();
}

// Reads the month without the automatic generation of loadMovimientoPeriodo(). It also differs on
// failure: the exception reaches the caller and the lines held so far stay. An answer for a month
// no longer in view is dropped.
QCoro::Task<void> PlanillasController::leerMesEnVista(QString periodo)
{
    const AliveGuard alive(this);
    QCoro::Task<EstadoMesPlanilla> leyendo = leerMes(&m_repository, periodo);
    EstadoMesPlanilla mes = co_await std::move(leyendo);
    if (!alive)
        throw CancelledException();
    if (!enVista(periodo))
        co_return;
    m_resumen = mes.resumen;
    m_movimientos = std::move(mes.movimientos);
}

QCoro::Task<IssueResult<QJsonObject>> PlanillasController::generarPlanilla(QString periodo)
{
    const AliveGuard alive(this);
    // Raised before the first wait, because loadMovimientoPeriodo() looks at it before generating
    // by itself. Raised later, a load arriving in between could start a second run.
    m_generandoPlanilla = true;
    m_loadingMovimiento = true;
    m_error.reset();
    emit changed();
    PlanillasRepository *repository = &m_repository;
    IssueOnceRules<QJsonObject, EstadoMesPlanilla> rules;
    // The same read gives the state before the send and the state to compare it with afterwards.
    // It uses leerMes() directly, so looking leaves the controller's fields as they are.
    rules.read = [repository, periodo] { return leerMes(repository, periodo); };
    rules.send = [repository, periodo] { return repository->generarPlanilla(periodo); };
    rules.match = &generacionNueva;
    rules.words = palabrasGeneracion();
    rules.refusalText = &textoRechazo<QJsonObject>;
    std::exception_ptr failure;
    // Kept outside the try block so that the code after it can tell a failed send from a reload
    // that failed after the run was issued.
    IssueResult<QJsonObject> result;
    try {
        QCoro::Task<IssueResult<QJsonObject>> issuing = issueOnce(this, std::move(rules));
        result = co_await std::move(issuing);
        if (!alive)
            throw CancelledException();
        if (result.issued()) {
            // The month in view again, read directly: no second generation can start.
            m_periodo = periodo;
            QCoro::Task<void> leyendo = leerMesEnVista(periodo);
            co_await std::move(leyendo);
            if (!alive)
                throw CancelledException();
            // Follows the month's own lines and summary. The declaration comes last, and a failure
            // of leerMesEnVista() skips both of these loads.
            QCoro::Task<void> periodos = loadPeriodos();
            co_await std::move(periodos);
            if (!alive)
                throw CancelledException();
            QCoro::Task<void> declarando = loadDeclaracion(periodo);
            co_await std::move(declarando);
        } else if (enVista(periodo)) {
            m_error = result.message;
        }
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        throw CancelledException();
    // Applied before the flags go down, so the listeners see the error and the end of loading in
    // the same changed().
    if (failure)
        aplicarError(failure);
    m_generandoPlanilla = false;
    m_loadingMovimiento = false;
    emit changed();
    // Once the run is issued, a later failure is not thrown. If the service generates the payroll
    // but reading the month again fails, the caller still gets a success and m_error holds the
    // read error; throwing would make a finished run look failed and invite a second one.
    if (failure && !result.issued())
        std::rethrow_exception(failure);
    co_return result;
}

// Sends the recalculation directly, without the look-up that issueOnce() offers, so a failure
// reaches the caller as an exception and nothing is reloaded. After success the month is read
// before the declaration; loadMovimientoPeriodo() reports its own errors through m_error, so the
// answer is still returned.
QCoro::Task<QJsonObject> PlanillasController::recalcularPlanilla(QString periodo)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> recalculando = m_repository.recalcularPlanilla(periodo);
    const QJsonObject answer = co_await std::move(recalculando);
    if (!alive)
        throw CancelledException();
    QCoro::Task<void> cargando = loadMovimientoPeriodo(periodo);
    co_await std::move(cargando);
    if (!alive)
        throw CancelledException();
    QCoro::Task<void> declarando = loadDeclaracion(periodo);
    co_await std::move(declarando);
    co_return answer;
}

// Closes the month through issueOnce(), with the list of periods as the state to compare: a lost
// answer counts as a close if the period was open before and is closed now.
QCoro::Task<IssueResult<bool>> PlanillasController::cerrarPeriodo(QString periodo)
{
    const AliveGuard alive(this);
    PlanillasRepository *repository = &m_repository;
    IssueOnceRules<bool, QList<PeriodoPlanilla>> rules;
    rules.read = [repository] { return repository->listPeriodos(); };
    rules.send = [repository, periodo] { return cerrarYConfirmar(repository, periodo); };
    rules.match = [periodo](const QList<PeriodoPlanilla> &antes, const QList<PeriodoPlanilla> &ahora) {
        return cierreNuevo(periodo, antes, ahora);
    };
    rules.words = palabrasCierre();
    rules.refusalText = &textoRechazo<bool>;
    QCoro::Task<IssueResult<bool>> issuing = issueOnce(this, std::move(rules));
    IssueResult<bool> result = co_await std::move(issuing);
    if (!alive)
        throw CancelledException();
    // A refused or unknown close returns without a reload, so the month in view stays as it was.
    if (!result.issued())
        co_return result;
    // The summary read here should say closed, and that is what keeps loadMovimientoPeriodo() from
    // generating lines when the closed month has none.
    QCoro::Task<void> cargando = loadMovimientoPeriodo(periodo);
    co_await std::move(cargando);
    if (!alive)
        throw CancelledException();
    QCoro::Task<void> periodos = loadPeriodos();
    co_await std::move(periodos);
    if (!alive)
        throw CancelledException();
    QCoro::Task<void> declarando = loadDeclaracion(periodo);
    co_await std::move(declarando);
    co_return result;
}

QCoro::Task<void> PlanillasController::loadDeclaracion(QString periodo)
{
    const AliveGuard alive(this);
    const quint64 gen = ++m_genDeclaracion;
    m_periodo = periodo;
    m_loadingDeclaracion = true;
    // The old declaration goes at once, so a failure leaves none in view. m_error is left alone,
    // unlike in the other loads: after recalcularPlanilla() an error from reading the lines stays
    // visible unless this request fails too.
    m_declaracion.reset();
    emit changed();
    PlanillasRepository *repository = &m_repository;
    std::function<QCoro::Task<DeclaracionPeriodo>()> work = [repository, periodo] {
        return repository->declaracionPeriodo(periodo);
    };
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return describeException(e); };
    QCoro::Task<OperationOutcome<DeclaracionPeriodo>> running = runOperation<DeclaracionPeriodo>(alive, options, work);
    OperationOutcome<DeclaracionPeriodo> outcome = co_await std::move(running);
    if (outcome.stopped() || !alive)
        co_return;
    // Drops an answer overtaken by a newer request or by a change of month, before it can touch
    // the declaration, the error or the flag.
    if (gen != m_genDeclaracion || !enVista(periodo))
        co_return;
    if (outcome.failed())
        m_error = outcome.error;
    else
        m_declaracion = std::move(outcome.value);
    m_loadingDeclaracion = false;
    emit changed();
}

QCoro::Task<IssueResult<TrabajadorPlanilla>> PlanillasController::createTrabajador(TrabajadorPlanilla trabajador)
{
    PlanillasRepository *repository = &m_repository;
    // The trimmed number serves only to find the person afterwards; the record itself is sent as
    // it was given.
    return crearTrabajadorUnaVez(trabajador.numeroDocumento.trimmed(),
                                 [repository, trabajador] { return repository->createTrabajador(trabajador); });
}

QCoro::Task<IssueResult<TrabajadorPlanilla>> PlanillasController::createTrabajador(TrabajadorPlanillaEnvio envio)
{
    PlanillasRepository *repository = &m_repository;
    return crearTrabajadorUnaVez(envio.numeroDocumento.trimmed(),
                                 [repository, envio] { return repository->createTrabajador(envio); });
}

// Common path of both createTrabajador() overloads, which differ only in what they send. If the
// answer is lost, the document number is what identifies the person in the full register.
QCoro::Task<IssueResult<TrabajadorPlanilla>> PlanillasController::crearTrabajadorUnaVez(
    QString documento, std::function<QCoro::Task<TrabajadorPlanilla>()> enviar)
{
    const AliveGuard alive(this);
    PlanillasRepository *repository = &m_repository;
    IssueOnceRules<TrabajadorPlanilla, QList<TrabajadorPlanilla>> rules;
    rules.read = [repository] { return todosLosTrabajadores(repository); };
    rules.send = std::move(enviar);
    rules.match = [documento](const QList<TrabajadorPlanilla> &antes, const QList<TrabajadorPlanilla> &ahora) {
        return trabajadorNuevo(documento, antes, ahora);
    };
    rules.words = palabrasTrabajador();
    rules.refusalText = &textoRechazo<TrabajadorPlanilla>;
    QCoro::Task<IssueResult<TrabajadorPlanilla>> issuing = issueOnce(this, std::move(rules));
    IssueResult<TrabajadorPlanilla> result = co_await std::move(issuing);
    if (!alive)
        throw CancelledException();
    if (result.issued()) {
        // Forced, because a load already under way may have been answered before the person
        // existed, and without force this call would return at once and leave that list standing.
        QCoro::Task<void> cargando = loadTrabajadores(true);
        co_await std::move(cargando);
    }
    co_return result;
}

QCoro::Task<TrabajadorPlanilla> PlanillasController::updateTrabajador(qint64 idTrabajador, TrabajadorCambio cambio)
{
    // The repository's task is handed to trasGuardarTrabajador(), which awaits it and then
    // refreshes the register; both overloads share that ending.
    return trasGuardarTrabajador(m_repository.updateTrabajador(idTrabajador, std::move(cambio)));
}

QCoro::Task<TrabajadorPlanilla> PlanillasController::updateTrabajador(qint64 idTrabajador, TrabajadorPlanillaEnvio envio)
{
    return trasGuardarTrabajador(m_repository.updateTrabajador(idTrabajador, std::move(envio)));
}

QCoro::Task<TrabajadorPlanilla> PlanillasController::trasGuardarTrabajador(QCoro::Task<TrabajadorPlanilla> guardando)
{
    const AliveGuard alive(this);
    // A failed update throws here, before any reload, so the register keeps its contents and the
    // caller gets the original exception.
    const TrabajadorPlanilla guardado = co_await std::move(guardando);
    if (!alive)
        throw CancelledException();
    QCoro::Task<void> cargando = loadTrabajadores(true);
    co_await std::move(cargando);
    co_return guardado;
}

// Uploads a line's supporting document and reports failure as a result, not as an exception; only
// a cancellation is thrown. It builds the IssueResult by hand and sets no checkAgain, so an
// unknown end offers no second look.
QCoro::Task<IssueResult<QJsonObject>> PlanillasController::uploadSustentoMovimiento(QByteArray bytes, QString fileName,
                                                                                   qint64 idMovimiento, QString periodo)
{
    const AliveGuard alive(this);
    IssueResult<QJsonObject> result;
    try {
        QCoro::Task<QJsonObject> subiendo =
            m_repository.uploadSustentoMovimiento(std::move(bytes), std::move(fileName), idMovimiento, periodo);
        result.record = co_await std::move(subiendo);
        result.end = IssueEnd::issued;
        result.answered = true;
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        result.failure = std::current_exception();
    }
    if (!alive)
        throw CancelledException();
    if (result.failure) {
        // No look-up: a second upload only replaces the line's one document.
        const bool perdida = writeOutcome(result.failure) == WriteOutcome::unknown;
        // The two failures need different words: after a lost answer the document may be stored,
        // while any other failure counts as refused and shows its own text. Both return before the
        // reload below.
        result.end = perdida ? IssueEnd::unknown : IssueEnd::refused;
        result.message = perdida ? sustentoDesconocidoText() : operationFailureText(result.failure);
        co_return result;
    }
    QCoro::Task<void> cargando = loadMovimientoPeriodo(periodo);
    co_await std::move(cargando);
    co_return result;
}

// The lines are read again only after the deletion succeeded. A failure goes to the caller and
// leaves m_error and the lines untouched.
QCoro::Task<void> PlanillasController::deleteSustentoMovimiento(qint64 idMovimiento, QString periodo)
{
    const AliveGuard alive(this);
    QCoro::Task<void> borrando = m_repository.deleteSustentoMovimiento(idMovimiento, periodo);
    co_await std::move(borrando);
    if (!alive)
        throw CancelledException();
    QCoro::Task<void> cargando = loadMovimientoPeriodo(periodo);
    co_await std::move(cargando);
}

QCoro::Task<QByteArray> PlanillasController::downloadBoleta(QString periodo, qint64 idTrabajador)
{
    // Like the two downloads after it, this hands the repository's task straight to the caller: no
    // loading flag, no changed(), and failures surface where the task is awaited.
    return m_repository.downloadBoleta(std::move(periodo), idTrabajador);
}

QCoro::Task<QByteArray> PlanillasController::downloadArchivoBanco(QString periodo)
{
    return m_repository.downloadArchivoBanco(std::move(periodo));
}

QCoro::Task<QByteArray> PlanillasController::downloadExportDeclaracion(QString periodo, QString familia)
{
    return m_repository.downloadExportDeclaracion(std::move(periodo), std::move(familia));
}

QCoro::Task<void> PlanillasController::loadBeneficios()
{
    const AliveGuard alive(this);
    const quint64 gen = ++m_genBeneficios;
    m_loadingBeneficios = true;
    m_error.reset();
    emit changed();
    PlanillasRepository *repository = &m_repository;
    std::function<QCoro::Task<ListPage<BeneficioProceso>>()> work = [repository] {
        return repository->listBeneficios();
    };
    OperationOptions options;
    options.words = [](const std::exception_ptr &e) { return describeException(e); };
    QCoro::Task<OperationOutcome<ListPage<BeneficioProceso>>> running =
        runOperation<ListPage<BeneficioProceso>>(alive, options, work);
    OperationOutcome<ListPage<BeneficioProceso>> outcome = co_await std::move(running);
    // An overtaken answer returns without lowering the flag, since the newer call will do so when
    // it ends.
    if (outcome.stopped() || !alive || gen != m_genBeneficios)
        co_return;
    if (outcome.failed()) {
        m_error = outcome.error;
        // The list and its cut mark change together; a mark left from an earlier list would claim
        // that an empty one was shortened.
        m_beneficios.clear();
        m_beneficiosCortados = false;
    } else {
        m_beneficios = std::move(outcome.value->items);
        m_beneficiosCortados = outcome.value->cut;
    }
    m_loadingBeneficios = false;
    emit changed();
}

// Runs one request that yields a benefit detail, and keeps that detail if no later one was asked
// for. The result travels through the shared pointer, so the caller receives its own answer even
// when a newer request took the place in view: with requests 7 and 8 open, 7 still fills its out
// but only 8 sets m_beneficioDetalle.
QCoro::Task<void> PlanillasController::runBeneficioPaso(std::function<QCoro::Task<BeneficioDetalle>()> paso,
                                                        std::shared_ptr<std::optional<BeneficioDetalle>> out)
{
    const AliveGuard alive(this);
    const quint64 gen = ++m_genDetalleBeneficio;
    m_loadingBeneficios = true;
    emit changed();
    std::exception_ptr failure;
    try {
        QCoro::Task<BeneficioDetalle> running = paso();
        *out = co_await std::move(running);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        throw CancelledException();
    // The last detail asked for wins.
    if (!failure && gen == m_genDetalleBeneficio)
        m_beneficioDetalle = *out;
    m_loadingBeneficios = false;
    emit changed();
    // Thrown only after the flag is down and changed() is out, so a failed step does not leave the
    // screen loading.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<BeneficioDetalle> PlanillasController::cargarDetalleBeneficio(qint64 idProceso)
{
    const AliveGuard alive(this);
    auto out = std::make_shared<std::optional<BeneficioDetalle>>();
    PlanillasRepository *repository = &m_repository;
    std::function<QCoro::Task<BeneficioDetalle>()> paso = [repository, idProceso] {
        return repository->getBeneficio(idProceso);
    };
    QCoro::Task<void> running = runBeneficioPaso(paso, out);
    co_await std::move(running);
    // The value is present here, because runBeneficioPaso() throws whenever it could not fill it.
    BeneficioDetalle detalle = **out;
    co_return detalle;
}

// For steps that change a process: the detail comes first, then the list is read again, and a
// failure of the step is held back until that is done. A cancellation skips the list.
QCoro::Task<BeneficioDetalle> PlanillasController::pasoBeneficioConLista(
    std::function<QCoro::Task<BeneficioDetalle>()> paso)
{
    const AliveGuard alive(this);
    auto out = std::make_shared<std::optional<BeneficioDetalle>>();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = runBeneficioPaso(std::move(paso), out);
        co_await std::move(running);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        throw CancelledException();
    // Also after a failure: a close or generation whose answer was lost may
    // have happened, and the list shows it.
    QCoro::Task<void> listando = loadBeneficios();
    co_await std::move(listando);
    // The step's failure is reported by exception and not in m_error, which after loadBeneficios()
    // speaks only of the list.
    if (failure)
        std::rethrow_exception(failure);
    BeneficioDetalle detalle = **out;
    co_return detalle;
}

QCoro::Task<BeneficioDetalle> PlanillasController::generarBeneficio(qint64 idProceso)
{
    PlanillasRepository *repository = &m_repository;
    return pasoBeneficioConLista([repository, idProceso] { return repository->generarBeneficio(idProceso); });
}

QCoro::Task<BeneficioDetalle> PlanillasController::cerrarBeneficio(qint64 idProceso)
{
    PlanillasRepository *repository = &m_repository;
    return pasoBeneficioConLista([repository, idProceso] { return repository->cerrarBeneficio(idProceso); });
}

// Creates the process without generating its amounts. After a lost answer it is searched by type
// and period among ids that were not listed before the send.
QCoro::Task<IssueResult<BeneficioProceso>> PlanillasController::crearBeneficio(QString periodoRef, QString tipo)
{
    const AliveGuard alive(this);
    PlanillasRepository *repository = &m_repository;
    IssueOnceRules<BeneficioProceso, QList<BeneficioProceso>> rules;
    rules.read = [repository] { return beneficiosListados(repository); };
    rules.send = [repository, periodoRef, tipo] { return repository->crearBeneficio(periodoRef, tipo); };
    rules.match = [periodoRef, tipo](const QList<BeneficioProceso> &antes, const QList<BeneficioProceso> &ahora) {
        return beneficioNuevo(periodoRef, tipo, antes, ahora);
    };
    rules.words = palabrasBeneficio();
    rules.refusalText = &textoRechazo<BeneficioProceso>;
    QCoro::Task<IssueResult<BeneficioProceso>> issuing = issueOnce(this, std::move(rules));
    IssueResult<BeneficioProceso> result = co_await std::move(issuing);
    if (!alive)
        throw CancelledException();
    if (result.issued()) {
        QCoro::Task<void> listando = loadBeneficios();
        co_await std::move(listando);
    }
    co_return result;
}

// Creates a benefit process and generates it in one go, unless an open one for the same type and
// period exists, which is then reused. That makes a repeat after a failed generation work: the
// process created the first time is found and generated, and no duplicate is sent.
QCoro::Task<BeneficioGenerado> PlanillasController::crearYGenerarBeneficio(QString periodoRef, QString tipo)
{
    const AliveGuard alive(this);
    QCoro::Task<QList<BeneficioProceso>> listando = beneficiosListados(&m_repository);
    const QList<BeneficioProceso> procesos = co_await std::move(listando);
    if (!alive)
        throw CancelledException();
    if (const std::optional<BeneficioProceso> abierto = planilla_reglas::procesoAbierto(procesos, tipo, periodoRef)) {
        IssueResult<BeneficioProceso> reusado;
        reusado.end = IssueEnd::issued;
        reusado.record = *abierto;
        // The reused process is presented as an issued and answered creation, so generarEmitido()
        // treats both origins alike.
        reusado.answered = true;
        QCoro::Task<BeneficioGenerado> generando = generarEmitido(std::move(reusado));
        co_return co_await std::move(generando);
    }
    QCoro::Task<IssueResult<BeneficioProceso>> creando = crearBeneficio(periodoRef, tipo);
    IssueResult<BeneficioProceso> emision = co_await std::move(creando);
    if (!alive)
        throw CancelledException();
    // A refused or unknown creation also goes this way; generarEmitido() returns it unchanged and
    // without a detail.
    QCoro::Task<BeneficioGenerado> generando = generarEmitido(std::move(emision));
    co_return co_await std::move(generando);
}

// Takes up a creation whose outcome was unknown, looks once more, and carries on with the
// generation if the process is found. A result without a checkAgain function comes back as it is,
// with no request made.
QCoro::Task<BeneficioGenerado> PlanillasController::comprobarBeneficio(IssueResult<BeneficioProceso> pendiente)
{
    const AliveGuard alive(this);
    if (!pendiente.checkAgain)
        co_return BeneficioGenerado{std::move(pendiente), std::nullopt};
    QCoro::Task<IssueResult<BeneficioProceso>> mirando = pendiente.checkAgain(this);
    IssueResult<BeneficioProceso> emision = co_await std::move(mirando);
    if (!alive)
        throw CancelledException();
    if (emision.issued()) {
        // The look itself does not refresh the list, since crearBeneficio() reloads only when its
        // own send ended as issued.
        QCoro::Task<void> listando = loadBeneficios();
        co_await std::move(listando);
        if (!alive)
            throw CancelledException();
    }
    QCoro::Task<BeneficioGenerado> generando = generarEmitido(std::move(emision));
    co_return co_await std::move(generando);
}

QCoro::Task<BeneficioGenerado> PlanillasController::generarEmitido(IssueResult<BeneficioProceso> emision)
{
    BeneficioGenerado out{std::move(emision), std::nullopt};
    // Both tests count: the generation needs the id from the record, and an outcome that is not
    // issued must reach the caller with its message intact.
    if (!out.emision.issued() || !out.emision.record)
        co_return out;
    QCoro::Task<BeneficioDetalle> generando = generarBeneficio(out.emision.record->idProceso);
    // If the generation throws, the creation result is lost to the caller, although the process
    // exists and the list has been read again.
    out.detalle = co_await std::move(generando);
    co_return out;
}

void PlanillasController::setFiltroModalidad(const std::optional<QString> &modalidad)
{
    // Missing, empty and blank text all mean no filter, so going from nullopt to "  " is no change
    // and starts no load.
    const QString t = modalidad.value_or(QString()).trimmed();
    const std::optional<QString> nuevo = t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    if (nuevo == m_filtroModalidad)
        return;
    m_filtroModalidad = nuevo;
    emit changed();
    // Started after the new filter is stored, because loadTrabajadores() copies it at the start,
    // and forced so that a load with the old filter cannot block it.
    startDetached(loadTrabajadores(true), kTag);
}

void PlanillasController::setSoloActivos(bool soloActivos)
{
    if (soloActivos == m_soloActivos)
        return;
    m_soloActivos = soloActivos;
    emit changed();
    // Forced for the same reason as the modality filter; the older load's page is then dropped by
    // its counter.
    startDetached(loadTrabajadores(true), kTag);
}

void PlanillasController::setSearchTrabajadores(const QString &text)
{
    // Kept as typed and used by trabajadoresBuscados() on its next call, so typing costs no
    // request.
    m_search = text;
    emit changed();
}
