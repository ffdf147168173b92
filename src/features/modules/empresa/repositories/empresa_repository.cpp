/*
 * Wraps the API client's branch and series calls with a shared in-memory cache. A plain lookup is
 * answered from a kept answer first, then from a request already in flight, and only then by a new
 * one. Small coroutines await the request and write its answer to the cache, so a call that throws
 * skips the write. Branch changes run through a similar coroutine that empties the kept answers
 * once the change has succeeded. These coroutines hold the cache by shared pointer and use no
 * repository member after they suspend.
 */
#include "features/modules/empresa/repositories/empresa_repository.h"

#include "services/storage/storage_service.h"

namespace {

// Wraps a kept answer in a task that finishes without suspending, so callers await a cache hit and
// a real request in the same way.
QCoro::Task<QJsonObject> ready(QJsonObject answer)
{
    co_return answer;
}

// Touches nothing of the repository after the upload: only the store, which outlives it.
QCoro::Task<QJsonObject> markingCertificado(QCoro::Task<QJsonObject> upload, std::optional<QString> organizationId)
{
    QJsonObject answer = co_await std::move(upload);
    StorageService::setCertificadoFiscalSubidoParaOrg(organizationId, true);
    co_return answer;
}

} // namespace

EmpresaRepository::EmpresaRepository(std::unique_ptr<EmpresaApi> api)
    : m_api(std::move(api))
{
}

// The member pointer selects which lookup receives the answer, so one coroutine serves all three
// fixed slots. The arguments are taken by value because the coroutine frame must own them across
// the wait.
QCoro::Task<QJsonObject> EmpresaRepository::storing(QCoro::Task<QJsonObject> call, std::shared_ptr<Cache> cache,
                                                    Lookup Cache::*slot)
{
    QJsonObject answer = co_await std::move(call);
    ((*cache).*slot).last = answer;
    co_return answer;
}

QCoro::Task<QJsonObject> EmpresaRepository::storingSeries(QCoro::Task<QJsonObject> call, std::shared_ptr<Cache> cache,
                                                          QString tipo)
{
    QJsonObject answer = co_await std::move(call);
    cache->seriesPorTipo.insert(tipo, answer);
    co_return answer;
}

QCoro::Task<QJsonObject> EmpresaRepository::dropping(QCoro::Task<QJsonObject> change, std::shared_ptr<Cache> cache)
{
    // A change that throws leaves from here, and the kept answers stay as they were.
    QJsonObject answer = co_await std::move(change);
    cache->branches.last.reset();
    cache->guiaRemision.last.reset();
    cache->guiaTransportista.last.reset();
    cache->seriesPorTipo.clear();
    co_return answer;
}

// The request is passed as a callable, not as a task: a QCoro task starts running when it is
// created, so calling start() before the cache check would send a request even on a hit.
template<typename Start>
QCoro::Task<QJsonObject> EmpresaRepository::cached(Lookup Cache::*slot, Start start)
{
    Lookup &lookup = (*m_cache).*slot;
    if (lookup.last)
        return ready(*lookup.last);
    return lookup.running.run([cache = m_cache, slot, start] { return storing(start(), cache, slot); });
}

QCoro::Task<QJsonObject> EmpresaRepository::listLaravelBranches()
{
    return cached(&Cache::branches, [api = m_api.get()] { return api->listLaravelBranches(); });
}

QCoro::Task<QJsonObject> EmpresaRepository::listSeriesGuiaRemision()
{
    return cached(&Cache::guiaRemision, [api = m_api.get()] { return api->listSeriesGuiaRemision(); });
}

QCoro::Task<QJsonObject> EmpresaRepository::listSeriesGuiaTransportista()
{
    return cached(&Cache::guiaTransportista, [api = m_api.get()] { return api->listSeriesGuiaTransportista(); });
}

QCoro::Task<QJsonObject> EmpresaRepository::listSeriesComprobantes(QString tipo, bool ensureDefaults, bool force)
{
    // The trimmed, lower-case form is both the cache key and the value sent, so " Factura " and
    // "factura" share one entry.
    const QString key = tipo.trimmed().toLower();
    // This flag wins over force and bypasses both the kept answer and the running lookup; its
    // answer then replaces the entry of the type.
    if (ensureDefaults)
        return storingSeries(m_api->listSeriesComprobantes(key, true), m_cache, key);
    if (!force) {
        if (const auto kept = m_cache->seriesPorTipo.constFind(key); kept != m_cache->seriesPorTipo.cend())
            return ready(*kept);
        if (std::optional<QCoro::Task<QJsonObject>> joined = m_cache->seriesRunning.value(key).joinRunning())
            return std::move(*joined);
    }
    // A forced lookup always asks again; it becomes the running one of its type.
    SharedTask<QJsonObject> running;
    // Stored before the run begins, so a later plain lookup of the type can find the request while
    // it is in flight.
    m_cache->seriesRunning.insert(key, running);
    return running.run([api = m_api.get(), cache = m_cache, key] {
        return storingSeries(api->listSeriesComprobantes(key, false), cache, key);
    });
}

QCoro::Task<QJsonObject> EmpresaRepository::importarSunatEstablecimientos()
{
    return dropping(m_api->importarSunatEstablecimientos(), m_cache);
}

QCoro::Task<QJsonObject> EmpresaRepository::upsertLaravelPrincipalBranch(EmpresaApi::SucursalPrincipal sucursal)
{
    return dropping(m_api->upsertLaravelPrincipalBranch(std::move(sucursal)), m_cache);
}

QCoro::Task<QJsonObject> EmpresaRepository::createLaravelBranch(EmpresaApi::SucursalNueva sucursal)
{
    return dropping(m_api->createLaravelBranch(std::move(sucursal)), m_cache);
}

QCoro::Task<QJsonObject> EmpresaRepository::uploadCertificadoFacturacion(QString password, QByteArray bytes,
                                                                         QString fileName)
{
    // The organisation is read when the upload is requested, so switching organisation during the
    // upload does not move the mark to another one.
    return markingCertificado(
        m_api->uploadCertificadoFacturacion(std::move(password), std::move(bytes), std::move(fileName)),
        StorageService::getOrganizationId());
}
