/*
 * Answers questions about a place by running single UbigeosApi requests under withTimeout(), each
 * with its own timeout text. recordOf() chains two of them, names to id and id to record, and lets
 * the caller call it off in between. The client is held by a plain pointer, so it must outlive the
 * requests.
 */
#include "features/lookups/ubigeo_resolver.h"

#include "core/async/async.h"
#include "features/general/text_normalizers.h"
#include "features/lookups/ubigeos_api.h"

UbigeoResolver::UbigeoResolver(UbigeosApi &api, std::chrono::milliseconds deadline, Texts texts)
    : m_api(&api)
    , m_deadline(deadline)
    , m_texts(std::move(texts))
{
}

bool UbigeoResolver::isCodigo(const QString &text)
{
    return TextNormalizers::isAsciiDigits(text, 6);
}

QCoro::Task<std::optional<UbigeoRecord>> UbigeoResolver::byCodigo(QString codigo) const
{
    // The lambda captures nothing, so its coroutine stays valid after the temporary is gone; the
    // task simply yields none.
    if (!isCodigo(codigo))
        return []() -> QCoro::Task<std::optional<UbigeoRecord>> { co_return std::nullopt; }();
    // Captured instead of `this`, so the request does not depend on the resolver staying alive.
    UbigeosApi *api = m_api;
    return withTimeout([api, codigo] { return api->getByCodigo(codigo); }, m_deadline, m_texts.byCodigo);
}

QCoro::Task<std::optional<UbigeoRecord>> UbigeoResolver::byCodigoText(QString codigo) const
{
    UbigeosApi *api = m_api;
    return withTimeout([api, codigo] { return api->getByCodigo(codigo); }, m_deadline, m_texts.byCodigo);
}

QCoro::Task<std::optional<qint64>> UbigeoResolver::idOf(QString departamento, QString provincia, QString distrito) const
{
    UbigeosApi *api = m_api;
    return withTimeout([api, departamento, provincia, distrito] { return api->resolverUbigeoId(departamento, provincia, distrito); },
                       m_deadline, m_texts.idOf);
}

QCoro::Task<UbigeoRecord> UbigeoResolver::byId(qint64 id) const
{
    UbigeosApi *api = m_api;
    return withTimeout([api, id] { return api->getUbigeoPorId(id); }, m_deadline, m_texts.byId);
}

QCoro::Task<std::optional<UbigeoRecord>> UbigeoResolver::recordOf(QString departamento, QString provincia,
                                                                   QString distrito, std::function<bool()> stillWanted) const
{
    // A copy before the first await: the resolver may go while this waits.
    const UbigeoResolver self = *this;
    const std::optional<qint64> id = co_await self.idOf(departamento, provincia, distrito);
    if (stillWanted && !stillWanted())
        throw CancelledException();
    if (!id)
        co_return std::nullopt;
    // This request gets a fresh deadline: with the default 60 s, both steps together may take up
    // to 120 s.
    const UbigeoRecord record = co_await self.byId(*id);
    co_return record;
}
