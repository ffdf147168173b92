/*
 * Runs one list load at a time and decides whether a refresh joins it, queues one more after it,
 * starts a new one or does nothing. The choice rests on comparing the count of writes now with the
 * count taken when the load began.
 */
#include "features/registers/register_controller.h"

#include "core/async/alive_guard.h"

namespace {

QCoro::Task<void> waitFor(AsyncResult<void> done)
{
    co_await done;
}

QCoro::Task<void> nothing()
{
    co_return;
}

} // namespace

RegisterController::RegisterController(QObject *parent)
    : QObject(parent)
{
}

void RegisterController::setSearch(const QString &text)
{
    m_search = text;
    emit changed();
}

QCoro::Task<void> RegisterController::refresh(bool force)
{
    if (m_inFlight.running()) {
        if (m_followUp && force)
            return waitFor(*m_followUp);
        // A load that began after the last write is as fresh as a new one.
        if (!force || m_writesAtLoadStart == m_writes)
            return std::move(*m_inFlight.joinRunning());
        m_followUp = AsyncResult<void>();
        startDetached(reloadAfterRunning(*m_followUp), QStringLiteral("[RegisterController]"));
        return waitFor(*m_followUp);
    }
    const QDateTime now = appClock().nowUtc();
    // The interval runs from the last start, failed loads included: with 500 ms, a call 300 ms
    // later does nothing.
    if (!force && m_lastStart && m_lastStart->msecsTo(now) < m_minInterval.count())
        return nothing();
    m_lastStart = now;
    m_writesAtLoadStart = m_writes;
    m_loading = true;
    m_error.reset();
    emit changed();
    return m_inFlight.run([this] { return runLoad(); });
}

void RegisterController::reloadAfterWrite()
{
    // Counted first, or refresh(true) would take a load older than this write for a fresh one.
    noteWrite();
    startDetached(refresh(true), QStringLiteral("[RegisterController]"));
}

QCoro::Task<void> RegisterController::runLoad()
{
    const AliveGuard alive(this);
    std::exception_ptr failure;
    try {
        co_await loadItems();
    } catch (...) {
        // Kept for later, because loadFailureText() may be called only once the controller is
        // known to be alive.
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure)
        m_error = loadFailureText(failure);
    m_loading = false;
    emit changed();
}

QCoro::Task<void> RegisterController::reloadAfterRunning(AsyncResult<void> done)
{
    const AliveGuard alive(this);
    QCoro::Task<void> running = m_inFlight.run([this] { return runLoad(); });
    co_await std::move(running);
    if (alive) {
        // Forced refreshes asked from now on share the load started here.
        m_followUp.reset();
        // With m_followUp still set and another load running, this would wait for the result that
        // only this coroutine sets.
        QCoro::Task<void> again = refresh(true);
        co_await std::move(again);
    }
    // Set even when the controller is gone, so that waiters do not hang.
    done.setValue();
}
