/*
 * Creates controllers, repositories and clients on first request, keeps one of each type, and
 * destroys them in reverse order of creation. load reads the access token and derives the scope
 * key from it; obtain runs a type's factory, which may obtain its own dependencies in turn, and
 * queues its start step if a token is known.
 */
#include "features/modules/navigation/providers/modules_providers.h"

#include "config/api_config.h"
#include "core/async/alive_guard.h"
#include "services/storage/storage_service.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

ModulesProviders::ModulesProviders(QString baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(baseUrl.isEmpty() ? ApiConfig::baseUrl() : std::move(baseUrl))
    , m_abortScope(std::make_shared<AbortScope>())
    , m_scopeKey(QStringLiteral("authed_null"))
{
}

ModulesProviders::~ModulesProviders()
{
    // Requests in flight end first, while everything their coroutines may touch still exists.
    m_abortScope->abort();
    // Controllers go before the repositories and clients they hold.
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it)
        m_slots[*it].object.reset();
}

QCoro::Task<void> ModulesProviders::load()
{
    // A call made while the first is still reading returns at once, so its completion does not
    // mean the tokens are loaded; loadedChanged does.
    if (m_loaded || m_loading)
        co_return;
    m_loading = true;
    const AliveGuard alive(this);
    std::optional<QString> accessToken;
    try {
        const TokenPair tokens = co_await StorageService::getTokens();
        accessToken = tokens.accessToken;
    } catch (...) {
        // A failed read counts as having no token, giving the key "authed_null" that the
        // constructor also sets.
        accessToken.reset();
    }
    // The object may have been destroyed during the await, so no member is touched before this
    // check.
    if (!alive)
        co_return;
    m_hasAccessToken = accessToken && !accessToken->isEmpty();
    m_scopeKey = QStringLiteral("authed_")
                 + (accessToken ? QString::number(qHash(*accessToken)) : QStringLiteral("null"));
    m_loading = false;
    m_loaded = true;
    emit loadedChanged();
}

TokenProvider ModulesProviders::getToken()
{
    // Captures nothing and reads storage on each call, so a renewed token is picked up and the
    // provider may outlive this object.
    return []() -> QCoro::Task<QString> {
        const TokenPair tokens = co_await StorageService::getTokens();
        co_return tokens.accessToken.value_or(QString());
    };
}

OrgIdProvider ModulesProviders::getOrgId()
{
    return [] { return StorageService::getOrganizationId().value_or(QString()); };
}

void *ModulesProviders::obtain(std::type_index type)
{
    const auto it = m_slots.find(type);
    if (it == m_slots.end())
        qFatal("ModulesProviders: nothing provides %s", type.name());
    if (it->second.object)
        return it->second.object.get();
    if (it->second.creating)
        qFatal("ModulesProviders: %s depends on itself", type.name());

    // Marks the slot while its factory runs, so a dependency cycle stops with a message instead of
    // recursing without end.
    it->second.creating = true;
    // The factory may look up other types; iterators do not survive the rehash that can cause.
    std::shared_ptr<void> object;
    {
        const AbortScope::Push push(m_abortScope);
        object = it->second.create(*this);
    }
    Slot &slot = m_slots.at(type);
    slot.creating = false;
    slot.object = std::move(object);
    // Added after the factory returns, so dependencies come first: if A obtains B, the order is B,
    // A and the destructor releases A before B.
    m_creationOrder.push_back(type);

    if (m_hasAccessToken && slot.start) {
        // Queued, so it never runs inside a lookup or while a view is being built.
        QTimer::singleShot(0, this, [this, type] {
            // Looked up again because this runs later from the event loop; with this as the
            // timer's context, the call is dropped if the object is gone.
            Slot &queued = m_slots.at(type);
            if (queued.object && queued.start) {
                const AbortScope::Push push(m_abortScope);
                queued.start(queued.object.get());
            }
        });
    }
    return slot.object.get();
}
