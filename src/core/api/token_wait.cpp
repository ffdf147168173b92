/*
 * Wraps a token provider so that a blank answer is asked for again after a pause, until a token
 * comes or the asks run out. The settings and the client's scope sit in one state shared with the
 * wrapped providers, so the client can be bound after its provider was made. Bind it before a
 * pause ends, because an unbound client counts as gone.
 */
#include "core/api/token_wait.h"

#include "core/async/abort_scope.h"
#include "core/time/timers.h"

#include <algorithm>

struct TokenWait::State
{
    int attempts = 1;
    std::chrono::milliseconds interval{0};
    QString missingMessage;
    // Weak, so that a wait does not keep the client's scope alive.
    std::weak_ptr<AbortScope> client;
};

namespace {

// A pause between asks ends at once when the client goes or the caller's
// deadline passes.
std::shared_ptr<AbortScope> scopeOfPause(const std::weak_ptr<AbortScope> &client, const std::weak_ptr<AbortScope> &caller)
{
    auto pause = std::make_shared<AbortScope>();
    for (const std::weak_ptr<AbortScope> &weak : {client, caller})
        if (const std::shared_ptr<AbortScope> scope = weak.lock())
            scope->adopt(pause);
    return pause;
}

bool endedScope(const std::weak_ptr<AbortScope> &weak, bool mustExist)
{
    const std::shared_ptr<AbortScope> scope = weak.lock();
    // A scope that no longer exists means the client is gone, but for the caller it may mean there
    // was no deadline at all.
    if (!scope)
        return mustExist;
    return scope->aborted();
}

QCoro::Task<QString> askUntilGiven(TokenProvider get, std::shared_ptr<TokenWait::State> state)
{
    // Captured before the first suspension: the caller's deadline, if any.
    const std::weak_ptr<AbortScope> caller = AbortScope::current();
    for (int attempt = 1; attempt <= state->attempts; ++attempt) {
        QString token;
        // An empty provider counts as a blank answer and uses up an ask.
        if (get) {
            QCoro::Task<QString> read = get();
            token = co_await std::move(read);
        }
        token = token.trimmed();
        if (!token.isEmpty())
            co_return token;
        // No pause follows the last ask: 3 attempts make 3 asks and 2 pauses.
        if (attempt == state->attempts)
            break;
        const std::shared_ptr<AbortScope> pause = scopeOfPause(state->client, caller);
        co_await appTimers().sleep(state->interval, pause);
        // Checked before the next ask, so the provider is not called again for a client that went
        // during the pause.
        if (endedScope(state->client, true) || endedScope(caller, false))
            throw CancelledException();
    }
    throw AppException(state->missingMessage);
}

} // namespace

TokenWait::TokenWait(int attempts, std::chrono::milliseconds interval, QString missingMessage)
    : m_state(std::make_shared<State>())
{
    // Zero or a negative count becomes 1, so the provider is asked at least once.
    m_state->attempts = std::max(attempts, 1);
    m_state->interval = interval;
    m_state->missingMessage = std::move(missingMessage);
}

TokenProvider TokenWait::wrap(TokenProvider get) const
{
    // Each call starts its own count. The coroutine gets copies of the provider and the state, so
    // it depends on neither this object nor the lambda staying alive.
    return [get = std::move(get), state = m_state] { return askUntilGiven(get, state); };
}

void TokenWait::bindClient(const Lifetime &lifetime) const
{
    m_state->client = lifetime.scope();
}

int TokenWait::attempts() const
{
    return m_state->attempts;
}

std::chrono::milliseconds TokenWait::interval() const
{
    return m_state->interval;
}
