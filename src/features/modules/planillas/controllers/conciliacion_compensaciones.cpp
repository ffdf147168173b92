/*
 * Reads a month's totals and then its compensations, one after the other, and runs the history
 * sync, which ends by reading the month again. Both actions share m_periodo and the busy flags,
 * and changed() tells views to look at them again. A sync is refused while either flag is up,
 * whereas load() may be called at any time and outdates the load before it.
 */
#include "features/modules/planillas/controllers/conciliacion_compensaciones.h"

#include "features/modules/planillas/domain/planilla_paneles_reglas.h"

ConciliacionCompensaciones::ConciliacionCompensaciones(PersonalRepository &repository, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
{
}

QCoro::Task<void> ConciliacionCompensaciones::load(QString periodo)
{
    // Raised before the length check, so even a bad period outdates a running load. If one month
    // took 1 and the next took 2, the first answer finds 1 != 2 and leaves without touching
    // m_loading, which now belongs to the second.
    const quint64 gen = ++m_gen;
    m_periodo = periodo;
    if (periodo.size() != 6) {
        // Whatever was loading belongs to another month now.
        m_loading = false;
        emit changed();
        co_return;
    }
    const AliveGuard alive(this);
    m_loading = true;
    m_error.reset();
    emit changed();
    std::optional<CompensacionConciliacion> totales;
    std::exception_ptr failure;
    try {
        QCoro::Task<CompensacionConciliacion> leyendo = m_repository.getConciliacion(periodo);
        totales = co_await std::move(leyendo);
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The guard is tested first because m_gen can't be read once the object is gone.
    if (!alive || gen != m_gen)
        co_return;
    std::optional<CompensacionPeriodoResponse> compensaciones;
    if (!failure) {
        try {
            QCoro::Task<CompensacionPeriodoResponse> listando = m_repository.getCompensacionPeriodo(periodo);
            compensaciones = co_await std::move(listando);
        } catch (const CancelledException &) {
            throw;
        } catch (...) {
            // The detail's failure is silent: the tab says it could not load it.
            compensaciones.reset();
        }
        if (!alive || gen != m_gen)
            co_return;
        // Both are set together after the second read, so new totals are not shown beside older
        // detail while it runs.
        m_totales = totales;
        m_compensaciones = std::move(compensaciones);
    } else {
        m_error = operationFriendlyText(failure);
    }
    m_loading = false;
    emit changed();
}

QCoro::Task<OperationOutcome<QString>> ConciliacionCompensaciones::sincronizar(std::function<void(const QString &)> mostrar)
{
    if (!puedeSincronizar())
        co_return OperationOutcome<QString>{};
    const AliveGuard alive(this);
    PersonalRepository *repository = &m_repository;
    // The inner lambda takes the pointer as a parameter, which the coroutine keeps in its own
    // frame; captures would live only as long as the closure.
    std::function<QCoro::Task<QString>()> work = [repository]() -> QCoro::Task<QString> {
        return [](PersonalRepository *repo) -> QCoro::Task<QString> {
            QCoro::Task<QJsonObject> enviando = repo->postBackfill();
            const QJsonObject respuesta = co_await std::move(enviando);
            co_return planilla_reglas::textoHistoricoSincronizado(respuesta);
        }(repository);
    };
    OperationOptions options;
    options.busy = [this](bool on) {
        m_syncing = on;
        emit changed();
    };
    options.words = [](const std::exception_ptr &e) { return operationFriendlyText(e); };
    QCoro::Task<OperationOutcome<QString>> running = runOperation<QString>(alive, options, work);
    OperationOutcome<QString> outcome = co_await std::move(running);
    if (!alive || !outcome.done())
        co_return outcome;
    if (mostrar)
        mostrar(*outcome.value);
    // The sync mark stays up over the reload, as one action.
    m_syncing = true;
    emit changed();
    // m_periodo is read only now, so a month chosen during the sync is the one reloaded.
    QCoro::Task<void> leyendo = load(m_periodo);
    co_await std::move(leyendo);
    if (!alive)
        co_return OperationOutcome<QString>{};
    m_syncing = false;
    emit changed();
    co_return outcome;
}
