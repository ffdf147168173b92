/*
 * Runs the vehicle calls under time limits: deactivation with the limit from the endpoint table,
 * both lookups through one helper that turns a failure into an empty result and lets a
 * cancellation through. Each start lambda owns its arguments and holds only a pointer to the api,
 * which therefore has to outlive the call.
 */
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"

namespace {

// The lookups have no time-out message: the limit only ends the wait.
const QString lookupLimit = QStringLiteral("La consulta se demoró demasiado (timeout).");

// Start is taken by value so that it lives in the coroutine frame; the lookups return at once and
// their local lambda is gone while the call still runs.
template<typename Result, typename Start>
QCoro::Task<std::optional<Result>> neverFailing(Start start, std::chrono::milliseconds limit)
{
    std::optional<Result> found;
    try {
        QCoro::Task<std::optional<Result>> asking = withTimeout(start, limit, lookupLimit);
        found = co_await std::move(asking);
    } catch (const CancelledException &) {
        throw; // A failed lookup is no record; a stop stays a stop.
    } catch (...) {
        found.reset();
    }
    co_return found;
}

} // namespace

QCoro::Task<void> VehiculosRepository::deactivate(qint64 id, std::optional<QString> fechaBaja)
{
    return timed([api = &api(), id, fechaBaja = std::move(fechaBaja)] { return api->deactivate(id, fechaBaja); },
                 api().table().deactivate.timeout);
}

QCoro::Task<std::optional<PlacaLookupResult>> VehiculosRepository::lookupByPlaca(QString placa)
{
    const auto start = [api = &api(), placa = std::move(placa)] { return api->lookupPlaca(placa); };
    return neverFailing<PlacaLookupResult>(start, m_placaTimeout);
}

QCoro::Task<std::optional<MtcRucLookupResult>> VehiculosRepository::lookupMtcPorRuc(QString ruc)
{
    const auto start = [api = &api(), ruc = std::move(ruc)] { return api->lookupMtcPorRuc(ruc); };
    return neverFailing<MtcRucLookupResult>(start, m_mtcTimeout);
}
