#pragma once

#include <functional>
#include <memory>
#include <vector>

// Lets a deadline or an owner reach the requests it is waiting for.
// withTimeout() makes a scope current while it starts its task; a request
// captures the current scope in the synchronous start of its coroutine and
// registers how to abort itself. Aborting a scope aborts its nested scopes
// too; a request of an aborted scope ends in CancelledException.
class AbortScope : public std::enable_shared_from_this<AbortScope>
{
public:
    using Callback = std::function<void()>;

    static std::shared_ptr<AbortScope> current();

    // Makes `scope` current until destroyed.
    class Push
    {
    public:
        explicit Push(std::shared_ptr<AbortScope> scope);
        ~Push();
        Push(const Push &) = delete;
        Push &operator=(const Push &) = delete;
    };

    // A new scope, nested in the current one (a root when none is current).
    static std::shared_ptr<AbortScope> createNested();

    bool aborted() const { return m_aborted; }
    void abort();
    // Runs at once when already aborted.
    void onAbort(Callback cb);
    // `child` is aborted with this scope as well; at once when this one is
    // aborted already. Held weakly: a finished child costs nothing.
    void adopt(const std::shared_ptr<AbortScope> &child);

private:
    bool m_aborted = false;
    std::vector<Callback> m_callbacks;
    std::vector<std::weak_ptr<AbortScope>> m_children;
    size_t m_pruneAt = 16;
};
