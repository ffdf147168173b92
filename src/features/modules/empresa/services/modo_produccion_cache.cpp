/*
 * Remembers the last invoicing environment together with its reading time, and decides when that
 * memory may replace a new read. The lookup tries the fresh value, then reads the credentials and
 * records the result, and falls back to the old value if the read fails.
 */
#include "features/modules/empresa/services/modo_produccion_cache.h"

#include "core/api/json_readers.h"
#include "core/errors/app_exception.h"
#include "features/modules/empresa/repositories/empresa_repository.h"

#include <QDebug>

std::optional<bool> ModoProduccionCache::vigente() const
{
    if (!m_valor || !m_leidoMs)
        return std::nullopt;
    const qint64 edad = clock().nowMsSinceEpoch() - *m_leidoMs;
    // A negative age means the clock was set back after the reading, and the value counts as
    // stale. An age of 299999 ms is accepted, 300000 is not.
    if (edad < 0 || edad >= vigenciaMs)
        return std::nullopt;
    return m_valor;
}

void ModoProduccionCache::recordar(bool modoProduccion)
{
    m_valor = modoProduccion;
    m_leidoMs = clock().nowMsSinceEpoch();
}

void ModoProduccionCache::olvidar()
{
    m_valor.reset();
    m_leidoMs.reset();
}

QCoro::Task<bool> facturacionEsModoProduccion(EmpresaRepository &repository)
{
    // The cache outlives the repository's login only through this reference.
    std::shared_ptr<ModoProduccionCache> cache = repository.modoProduccionCacheShared();
    if (const std::optional<bool> fresco = cache->vigente())
        co_return *fresco;
    try {
        QCoro::Task<QJsonObject> lectura = repository.getCredencialesFiscora();
        const QJsonObject credenciales = co_await std::move(lectura);
        const bool produccion = json::isTrue(credenciales.value(QStringLiteral("modo_produccion")));
        cache->recordar(produccion);
        co_return produccion;
    } catch (const CancelledException &) {
        // Cancellation must reach the caller; the handler below would turn it into an ordinary
        // answer.
        throw;
    } catch (...) {
        qWarning() << "[Facturacion] modo de producción no leído";
    }
    const bool ultimo = cache->ultimo().value_or(true);
    co_return ultimo;
}
