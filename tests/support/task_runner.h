#pragma once

#include "core/errors/app_exception.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a coroutine to its end on a local event loop. A task that does not
// finish within the watchdog stops the test run (its frame would otherwise
// resume into a dead stack).
namespace test_support {

template<typename T>
struct Outcome
{
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
};

template<typename T>
Outcome<T> runTaskOutcome(QCoro::Task<T> task, int watchdogMs = 10000)
{
    Outcome<T> outcome;
    bool done = false;
    QEventLoop loop;
    auto wrapper = [](QCoro::Task<T> t, Outcome<T> *out, bool *finished, QEventLoop *l) -> QCoro::Task<void> {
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
        *finished = true;
        l->quit();
    };
    auto running = wrapper(std::move(task), &outcome, &done, &loop);
    if (!done) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &loop, &QEventLoop::quit);
        watchdog.start(watchdogMs);
        loop.exec();
        if (!done)
            qFatal("task did not finish within %d ms", watchdogMs);
    }
    return outcome;
}

// The task's value; a failure is rethrown (QtTest reports it).
template<typename T>
T runTask(QCoro::Task<T> task, int watchdogMs = 10000)
{
    auto outcome = runTaskOutcome(std::move(task), watchdogMs);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// The failure of a task that must fail; none when it succeeded.
template<typename T>
std::exception_ptr runTaskError(QCoro::Task<T> task, int watchdogMs = 10000)
{
    return runTaskOutcome(std::move(task), watchdogMs).error;
}

// The exception as E when it is one (or derives from it).
template<typename E>
std::optional<E> errorAs(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// The message of an AppException failure; empty for anything else.
inline QString errorMessage(const std::exception_ptr &error)
{
    const auto e = errorAs<AppException>(error);
    return e ? e->message() : QString();
}

// Lets queued events and zero-timers run (e.g. detached writes).
inline void processEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets events run until at least `ms` have passed since `since` started. Only
// for a minimum interval that a library imposes (a load can only make the
// wait longer); never to wait for something to happen.
inline void processEventsAtLeast(const QElapsedTimer &since, int ms)
{
    while (since.elapsed() < ms)
        processEventsFor(int(ms - since.elapsed()));
}

} // namespace test_support
