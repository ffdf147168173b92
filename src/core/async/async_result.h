#pragma once

// A Qt header first: moc cannot parse <concepts> when it meets it before any Qt header.
#include <QtGlobal>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// A one-shot result that any number of coroutines can co_await. The first
// setValue/setError wins; later ones are ignored (late answers after a
// time-out). Copies share the same state.
template<typename T>
class AsyncResult
{
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State
    {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    AsyncResult() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }

    template<typename... Args>
    bool setValue(Args &&...args)
    {
        if (m_state->done)
            return false;
        m_state->value.emplace(std::forward<Args>(args)...);
        finish();
        return true;
    }

    bool setError(std::exception_ptr error)
    {
        if (m_state->done)
            return false;
        m_state->error = std::move(error);
        finish();
        return true;
    }

    // Awaitable interface.
    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> h) const { m_state->waiters.push_back(h); }
    T await_resume() const
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>)
            return *m_state->value;
    }

private:
    void finish()
    {
        m_state->done = true;
        // Keep the state alive while waiters run: one of them may drop the
        // last other reference.
        auto keep = m_state;
        auto waiters = std::move(keep->waiters);
        keep->waiters.clear();
        for (auto h : waiters)
            h.resume();
    }

    std::shared_ptr<State> m_state;
};
