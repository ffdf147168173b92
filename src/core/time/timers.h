#pragma once

#include "core/async/abort_scope.h"

#include <qcoro/qcorotask.h>

class QObject;

#include <chrono>
#include <functional>
#include <memory>

// Every wait of a duration goes through a TimerSource: the application's
// runs on QTimer, a test's on its manual clock (tests/support/manual_timers.h),
// so pauses, periodic checks and polls run in test time.
//
// A timer may be destroyed inside its own call (a call that resumes the
// coroutine owning the timer ends that coroutine there), and destroying one
// cancels what it had pending.

// Calls once after a delay.
class OneShotTimer
{
public:
    virtual ~OneShotTimer() = default;
    // Replaces any pending call.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    virtual void cancel() = 0;
    virtual bool pending() const = 0;
};

// Calls every `interval`, the first call one interval after the start.
class Ticker
{
public:
    virtual ~Ticker() = default;
    // Replaces any running rhythm: the next call comes one interval from now.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

class TimerSource
{
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<OneShotTimer> oneShot() = 0;
    virtual std::unique_ptr<Ticker> ticker() = 0;

    // Completes after `delay`. When `scope` is aborted first it ends at once
    // with CancelledException, and without waiting when it already was.
    QCoro::Task<void> sleep(std::chrono::milliseconds delay, std::shared_ptr<AbortScope> scope);
    // Under the scope current at the call.
    QCoro::Task<void> sleep(std::chrono::milliseconds delay) { return sleep(delay, AbortScope::current()); }
    // Completes after `delay`; ends with CancelledException as soon as `owner`
    // is destroyed, so a window's pause never outlives the window.
    QCoro::Task<void> sleepWhileAlive(const QObject *owner, std::chrono::milliseconds delay);
};

class QtTimerSource final : public TimerSource
{
public:
    std::unique_ptr<OneShotTimer> oneShot() override;
    std::unique_ptr<Ticker> ticker() override;
};

// The timers the program waits on: Qt's unless a test installs others (with
// the manual clock that drives them as the app clock); the caller keeps
// ownership and restores it.
TimerSource &appTimers();
void setAppTimers(TimerSource *timers);
