#pragma once

#include <functional>
#include <memory>
#include <vector>

// Lets a deadline reach the request it is waiting for. withTimeout() makes a
// scope current while it starts its task; a request captures the current
// scope in the synchronous start of its coroutine and registers how to abort
// itself. Aborting a scope aborts its nested scopes too.
class AbortScope : public std::enable_shared_from_this<AbortScope>
{
public:
    using Callback = std::function<void()>;

    static std::shared_ptr<AbortScope> current();

    // Makes a new scope, nested in the current one, current until destroyed.
    class Push
    {
    public:
        explicit Push(std::shared_ptr<AbortScope> scope);
        ~Push();
        Push(const Push &) = delete;
        Push &operator=(const Push &) = delete;
    };

    static std::shared_ptr<AbortScope> createNested();

    bool aborted() const { return m_aborted; }
    void abort();
    // Runs at once when already aborted.
    void onAbort(Callback cb);

private:
    bool m_aborted = false;
    std::vector<Callback> m_callbacks;
};
