#pragma once

#include "manual_timers.h"
#include "task_runner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <memory>

namespace test_support {

// A task started now whose end the test observes.
template<typename T>
struct Watched
{
    bool done = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

template<typename T>
std::shared_ptr<Watched<T>> startWatched(QCoro::Task<T> task)
{
    auto w = std::make_shared<Watched<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Watched<T>> out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out->value = true;
            } else {
                out->value = co_await std::move(t);
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), w);
    return w;
}

// Lets events run until `done()` holds or the code under test waits on a
// manual timer (nothing more happens until the test advances), within the
// watchdog. True when `done()` holds.
template<typename Done>
bool runEventsUntilDoneOrWaiting(ManualTime &time, Done done, int watchdogMs = 10000)
{
    QElapsedTimer since;
    since.start();
    while (!done() && time.timers.armedCount() == 0 && since.elapsed() < watchdogMs) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Drives a watched task whose waits are on manual time and whose requests go
// to a real service: events run until it ends or waits, then the manual
// clock moves on by `step`, at most `maxSteps` times. True when it ended.
template<typename T>
bool driveOnManualTime(ManualTime &time, const std::shared_ptr<Watched<T>> &watched, std::chrono::milliseconds step,
                       int maxSteps = 60)
{
    for (int i = 0; i <= maxSteps; ++i) {
        if (runEventsUntilDoneOrWaiting(time, [&] { return watched->done; }))
            return true;
        if (time.timers.armedCount() == 0)
            return false; // the watchdog ran out with nothing waiting
        time.advance(step);
    }
    return watched->done;
}

} // namespace test_support
