#pragma once

#include "core/async/abort_scope.h"
#include "core/async/alive_guard.h"
#include "core/async/async_result.h"
#include "core/errors/app_exception.h"

#include <QString>
#include <QScopedPointer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <concepts>
#include <functional>
#include <optional>
#include <vector>

namespace korvan::async::detail {

template<typename T>
QCoro::Task<void> forward(QCoro::Task<T> task, AsyncResult<T> result)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result.setValue();
        } else {
            result.setValue(co_await std::move(task));
        }
    } catch (...) {
        result.setError(std::current_exception());
    }
}

template<typename T>
QCoro::Task<T> raceDeadline(QCoro::Task<T> task, std::chrono::milliseconds limit, QString message,
                            std::shared_ptr<AbortScope> scope)
{
    AsyncResult<T> result;
    forward(std::move(task), result);
    // Deleted later: this coroutine may finish inside the timer's own signal.
    std::unique_ptr<QTimer, QScopedPointerDeleteLater> timer;
    if (!result.isDone()) {
        timer.reset(new QTimer);
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, [result, message, scope]() mutable {
            if (result.setError(std::make_exception_ptr(TimeoutException(message))) && scope)
                scope->abort();
        });
        timer->start(limit);
    }
    co_return co_await result;
}

void logDetachedFailure(const QString &tag, std::exception_ptr error);

} // namespace korvan::async::detail

template<typename F>
concept TaskFactory = requires(F f) { f(); };

// Fails with TimeoutException(message) when `task` has not finished within
// `limit`; a later answer is ignored.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit, QString message)
{
    return korvan::async::detail::raceDeadline(std::move(task), limit, std::move(message), nullptr);
}

// As above, but starts the task itself under an abort scope, so a request
// that the task sends is aborted when the deadline passes.
template<TaskFactory F>
auto withTimeout(F &&start, std::chrono::milliseconds limit, QString message) -> decltype(start())
{
    auto scope = AbortScope::createNested();
    decltype(start()) task = [&] {
        AbortScope::Push push(scope);
        return start();
    }();
    return korvan::async::detail::raceDeadline(std::move(task), limit, std::move(message), scope);
}

// Starts a task nobody waits for; its failure is logged with `tag`, never
// lost. A cancellation is a clean stop and is not logged.
inline void startDetached(QCoro::Task<void> task, const QString &tag)
{
    [](QCoro::Task<void> t, QString tagText) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const CancelledException &) {
            // Own catch: the detached runner, where a stop is not logged.
        } catch (...) {
            korvan::async::detail::logDetachedFailure(tagText, std::current_exception());
        }
    }(std::move(task), tag);
}

template<TaskFactory F>
void startDetached(F &&start, const QString &tag)
{
    startDetached(QCoro::Task<void>(start()), tag);
}

// Waits for every task (they already run side by side) and returns their
// results in order; the first failure, in order, is rethrown.
template<typename T>
QCoro::Task<std::vector<T>> whenAll(std::vector<QCoro::Task<T>> tasks)
{
    std::vector<std::optional<T>> results(tasks.size());
    std::exception_ptr firstError;
    for (size_t i = 0; i < tasks.size(); ++i) {
        try {
            results[i] = co_await std::move(tasks[i]);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
    std::vector<T> out;
    out.reserve(results.size());
    for (auto &r : results)
        out.push_back(std::move(*r));
    co_return out;
}

inline QCoro::Task<void> whenAll(std::vector<QCoro::Task<void>> tasks)
{
    std::exception_ptr firstError;
    for (auto &t : tasks) {
        try {
            co_await std::move(t);
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

// One running operation that later callers share: run() starts `start` only
// when nothing is running, otherwise it waits for the running one. A factory
// that throws leaves it idle; that caller's task fails with the exception.
template<typename T>
class SharedTask
{
    using Slot = std::optional<AsyncResult<T>>;

public:
    bool running() const { return m_slot->has_value(); }

    template<TaskFactory F>
    QCoro::Task<T> run(F &&start)
    {
        if (m_slot->has_value())
            return wait(**m_slot);
        AsyncResult<T> result;
        // Filled before the start, so a caller reached from inside it shares this run.
        *m_slot = result;
        std::optional<QCoro::Task<T>> task;
        try {
            task.emplace(start());
        } catch (...) {
            m_slot->reset();
            result.setError(std::current_exception());
            return wait(result);
        }
        launch(std::move(*task), result, m_slot);
        return wait(result);
    }

    // The running operation's outcome, shared; none when nothing runs.
    std::optional<QCoro::Task<T>> joinRunning() const
    {
        if (!m_slot->has_value())
            return std::nullopt;
        return wait(**m_slot);
    }

private:
    static QCoro::Task<T> wait(AsyncResult<T> shared) { co_return co_await shared; }

    // Holds the slot, not `this`: the owner may go away while the run goes on.
    // The slot is freed before waiters resume, so a waiter may start the next run.
    static QCoro::Task<void> launch(QCoro::Task<T> task, AsyncResult<T> result, std::shared_ptr<Slot> slot)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                slot->reset();
                result.setValue();
            } else {
                T value = co_await std::move(task);
                slot->reset();
                result.setValue(std::move(value));
            }
        } catch (...) {
            slot->reset();
            result.setError(std::current_exception());
        }
    }

    std::shared_ptr<Slot> m_slot = std::make_shared<Slot>();
};

// Completes once `object` is destroyed (at once when it is null). QCoro's
// signal awaiter resumes through a queued call bound to the sender, which is
// dropped when the sender is deleted right after the signal, so awaiting
// destroyed() or the last signal of a self-deleting object never resumes;
// this wait and awaitDialogFinished (core/ui) resume inside the signal.
QCoro::Task<void> untilDestroyed(QObject *object);
