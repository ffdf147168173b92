/*
 * Runs the catalogue's reads and writes with time-outs and remembers the lists fetched per
 * context. getByContexto() answers from the cache or joins the query running for the same key, and
 * fetchByContexto() stores what arrives. A successful write empties the cache, so later calls ask
 * the service again. Cache, running queries and time-out sit in one shared state, which the
 * coroutines hold by shared_ptr while they are suspended.
 */
#include "features/modules/economicos/repositories/economicos_repository.h"

namespace {

// Wraps a list that is already there in a finished task, so a cache hit has the same return type
// as a query.
QCoro::Task<QList<EconomicoItem>> ready(QList<EconomicoItem> items)
{
    co_return items;
}

} // namespace

EconomicosRepository::EconomicosRepository(std::unique_ptr<EconomicosApi> api, std::chrono::milliseconds timeout,
                                           std::chrono::milliseconds contextoTimeout)
    : RegisterRecordRepository(std::move(api), timeout)
{
    // The per-context query has its own time-out, apart from the one given to the base class.
    m_contexto->timeout = contextoTimeout;
}

QCoro::Task<QList<Economico>> EconomicosRepository::list(bool includeInactive, int page, int pageSize,
                                                         std::optional<QString> search)
{
    return timed(
        [api = &api(), includeInactive, page, pageSize, search = std::move(search)] {
            return api->list(includeInactive, page, pageSize, search);
        },
        api().table().list.timeout);
}

QCoro::Task<Economico> EconomicosRepository::create(EconomicoInput input)
{
    return emptyingAfter(createBody(EconomicosApi::economicoBody(input)), m_contexto);
}

QCoro::Task<Economico> EconomicosRepository::update(qint64 idEconomico, EconomicoInput input)
{
    return emptyingAfter(updateBody(idEconomico, EconomicosApi::economicoBody(input)), m_contexto);
}

QCoro::Task<void> EconomicosRepository::setActive(qint64 id)
{
    // Uses the deactivation time-out of the API's table.
    QCoro::Task<void> write =
        timed([api = &api(), id] { return api->setActive(id); }, api().table().deactivate.timeout);
    return emptyingAfter(std::move(write), m_contexto);
}

QCoro::Task<Economico> EconomicosRepository::emptyingAfter(QCoro::Task<Economico> write,
                                                           std::shared_ptr<Contexto> state)
{
    // A failed write throws here and leaves the cache as it was.
    Economico saved = co_await std::move(write);
    // Empties every context, since the saved concept does not say which lists it appears in.
    // Queries already running are not stopped.
    state->cache.clear();
    co_return saved;
}

QCoro::Task<void> EconomicosRepository::emptyingAfter(QCoro::Task<void> write, std::shared_ptr<Contexto> state)
{
    co_await std::move(write);
    state->cache.clear();
}

// Case and outer blanks do not matter, and no subtype equals a blank one: " Compras " without a
// subtype gives "compras|".
QString EconomicosRepository::contextoCacheKey(const QString &origen, const std::optional<QString> &subtipo)
{
    return origen.trimmed().toLower() + QLatin1Char('|') + subtipo.value_or(QString()).trimmed().toLower();
}

QCoro::Task<QList<EconomicoItem>> EconomicosRepository::getByContexto(QString origen, std::optional<QString> subtipo)
{
    // Only the key is normalised; the query itself gets the texts as the caller wrote them.
    const QString key = contextoCacheKey(origen, subtipo);
    const auto cached = m_contexto->cache.constFind(key);
    // An empty list is a hit too, so a context without concepts is not asked for again until a
    // write clears the cache.
    if (cached != m_contexto->cache.cend())
        return ready(*cached);
    // A running query for the key is shared; otherwise this starts one. A
    // copy shares the entry's state and stays valid whatever the map does.
    SharedTask<QList<EconomicoItem>> query = m_contexto->inFlight[key];
    return query.run(
        [state = m_contexto, api = &api(), key, origen = std::move(origen), subtipo = std::move(subtipo)] {
            return fetchByContexto(state, api, key, origen, subtipo);
        });
}

// Works only on its parameters, taken by value apart from the API pointer, so the state and texts
// live in the coroutine while it waits.
QCoro::Task<QList<EconomicoItem>> EconomicosRepository::fetchByContexto(std::shared_ptr<Contexto> state,
                                                                        EconomicosApi *api, QString key,
                                                                        QString origen,
                                                                        std::optional<QString> subtipo)
{
    // A failure is thrown on and nothing is kept, so the next call asks again.
    // The time-out reaches the caller as it is, not reworded.
    QCoro::Task<QList<EconomicoItem>> fetching = withTimeout(
        [api, origen, subtipo] { return api->getByContexto(origen, subtipo); }, state->timeout,
        QStringLiteral("La consulta de económicos por contexto se demoró demasiado (timeout)."));
    QList<EconomicoItem> items = co_await std::move(fetching);
    // Kept even when a write emptied the lists meanwhile.
    state->cache.insert(key, items);
    co_return items;
}
