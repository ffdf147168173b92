#pragma once

#include "core/async/abort_scope.h"
#include "core/async/async.h"
#include "core/async/async_result.h"
#include "core/errors/app_exception.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>

// At most `maximum` tasks at once; later ones wait in arrival order (first
// in, first out). A place is given back whether the task succeeded or
// failed, and goes to the first waiter. A task starts in the abort scope
// current when run() was called, also after a wait, and a waiter whose
// scope is aborted leaves the line with CancelledException. Closing (or destroying) the slot
// fails every waiter with CancelledException; tasks already running finish
// on their own and touch only the slot's shared state.
class CountedSlot
{
    struct State
    {
        int active = 0;
        int maximum = 1;
        bool closed = false;
        std::deque<AsyncResult<void>> waiters;
    };

public:
    // Run before and after each task when set (a yield to the window, say):
    // the task waits for the first; the second is started and not waited for.
    using Around = std::function<QCoro::Task<void>()>;

    explicit CountedSlot(int maximum, Around around = {})
        : m_state(std::make_shared<State>())
        , m_around(std::move(around))
    {
        m_state->maximum = maximum < 1 ? 1 : maximum;
    }
    ~CountedSlot() { close(); }
    CountedSlot(const CountedSlot &) = delete;
    CountedSlot &operator=(const CountedSlot &) = delete;

    int active() const { return m_state->active; }
    int waiting() const { return int(m_state->waiters.size()); }
    int maximum() const { return m_state->maximum; }

    void close()
    {
        m_state->closed = true;
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (AsyncResult<void> &w : waiters)
            w.setError(std::make_exception_ptr(CancelledException()));
    }

    template<typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> task)
    {
        return runIn(m_state, m_around, std::move(task));
    }

private:
    static void release(const std::shared_ptr<State> &s)
    {
        --s->active;
        // A waiter that left (its scope aborted) gives the turn to the next.
        while (!s->waiters.empty()) {
            AsyncResult<void> first = s->waiters.front();
            s->waiters.pop_front();
            if (first.setValue())
                break;
        }
    }

    template<typename T>
    static QCoro::Task<T> runIn(std::shared_ptr<State> s, Around around, std::function<QCoro::Task<T>()> task)
    {
        const std::shared_ptr<AbortScope> scope = AbortScope::current();
        while (s->active >= s->maximum) {
            if (s->closed || (scope && scope->aborted()))
                throw CancelledException();
            AsyncResult<void> turno;
            s->waiters.push_back(turno);
            if (scope)
                scope->onAbort([turno]() mutable { turno.setError(std::make_exception_ptr(CancelledException())); });
            co_await turno;
        }
        if (s->closed)
            throw CancelledException();
        ++s->active;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        try {
            if (around)
                co_await around();
            std::optional<QCoro::Task<T>> started;
            {
                AbortScope::Push push(scope);
                started.emplace(task());
            }
            if constexpr (std::is_void_v<T>) {
                co_await std::move(*started);
                value = true;
            } else {
                value = co_await std::move(*started);
            }
        } catch (...) {
            error = std::current_exception();
        }
        release(s);
        if (around)
            startDetached(around(), QStringLiteral("[CountedSlot]"));
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>) {
            T out = std::move(*value);
            co_return out;
        }
    }

    std::shared_ptr<State> m_state;
    Around m_around;
};
