#pragma once

#include "core/async/async.h"

#include <chrono>
#include <utility>

// Every register call runs under one time-out, counted from the call, with
// its own Spanish message; the request is aborted and a late answer ignored.
class RegisterRepository
{
public:
    static constexpr std::chrono::milliseconds defaultTimeout{12000};

    explicit RegisterRepository(std::chrono::milliseconds timeout = defaultTimeout)
        : m_timeout(timeout)
    {
    }

    std::chrono::milliseconds timeout() const { return m_timeout; }
    // For calls started from now on.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

protected:
    template<TaskFactory F>
    auto timed(F &&start, QString timeoutMessage) const
    {
        return withTimeout(std::forward<F>(start), m_timeout, std::move(timeoutMessage));
    }

private:
    std::chrono::milliseconds m_timeout;
};
