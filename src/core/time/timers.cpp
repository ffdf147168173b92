#include "core/time/timers.h"

#include "core/async/async_result.h"
#include "core/errors/app_exception.h"

#include <QScopedPointer>
#include <QTimer>

namespace {

// The QTimer is deleted later: its owner may be destroyed inside the
// timer's own signal.
using LaterTimer = std::unique_ptr<QTimer, QScopedPointerDeleteLater>;

class QtOneShotTimer final : public OneShotTimer
{
public:
    QtOneShotTimer()
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            // Taken first: the call may start the timer again or destroy it.
            const std::function<void()> fire = std::move(m_fire);
            m_fire = nullptr;
            if (fire)
                fire();
        });
    }
    ~QtOneShotTimer() override { m_timer->stop(); }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        m_fire = std::move(fire);
        m_timer->start(delay);
    }
    void cancel() override
    {
        m_timer->stop();
        m_fire = nullptr;
    }
    bool pending() const override { return m_timer->isActive(); }

private:
    LaterTimer m_timer;
    std::function<void()> m_fire;
};

class QtTicker final : public Ticker
{
public:
    QtTicker()
        : m_timer(new QTimer)
    {
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
            // A copy: the call may stop, restart or destroy the ticker.
            const std::function<void()> tick = m_tick;
            if (tick)
                tick();
        });
    }
    ~QtTicker() override { m_timer->stop(); }
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override
    {
        m_tick = std::move(tick);
        m_timer->start(interval);
    }
    void stop() override
    {
        m_timer->stop();
        m_tick = nullptr;
    }
    bool active() const override { return m_timer->isActive(); }

private:
    LaterTimer m_timer;
    std::function<void()> m_tick;
};

QtTimerSource qtTimers;
TimerSource *installedTimers = nullptr;

} // namespace

std::unique_ptr<OneShotTimer> QtTimerSource::oneShot()
{
    return std::make_unique<QtOneShotTimer>();
}

std::unique_ptr<Ticker> QtTimerSource::ticker()
{
    return std::make_unique<QtTicker>();
}

QCoro::Task<void> TimerSource::sleep(std::chrono::milliseconds delay, std::shared_ptr<AbortScope> scope)
{
    if (scope && scope->aborted())
        throw CancelledException();
    AsyncResult<void> done;
    // Made before the first suspension: `this` is not used after it.
    const std::unique_ptr<OneShotTimer> timer = oneShot();
    timer->start(delay, [done]() mutable { done.setValue(); });
    // A scope of its own, adopted by the caller's, so a long-lived scope
    // does not keep a callback for every sleep that ended.
    std::shared_ptr<AbortScope> watch;
    if (scope) {
        watch = std::make_shared<AbortScope>();
        watch->onAbort([done]() mutable { done.setError(std::make_exception_ptr(CancelledException())); });
        scope->adopt(watch);
    }
    co_await done;
}

QCoro::Task<void> TimerSource::sleepWhileAlive(const QObject *owner, std::chrono::milliseconds delay)
{
    if (!owner)
        throw CancelledException();
    const auto scope = std::make_shared<AbortScope>();
    const QMetaObject::Connection gone = QObject::connect(owner, &QObject::destroyed, [scope] { scope->abort(); });
    QCoro::Task<void> waiting = sleep(delay, scope);
    try {
        co_await std::move(waiting);
    } catch (...) {
        QObject::disconnect(gone);
        throw;
    }
    QObject::disconnect(gone);
}

TimerSource &appTimers()
{
    return installedTimers ? *installedTimers : qtTimers;
}

void setAppTimers(TimerSource *timers)
{
    installedTimers = timers;
}
