/*
 * Keeps a per-thread stack of current scopes and carries an abort from a scope to its callbacks,
 * then to its nested scopes. Push objects must end in reverse order on the thread that made them,
 * because the destructor pops whatever is on top.
 */
#include "core/async/abort_scope.h"

#include <algorithm>

namespace {
thread_local std::vector<std::shared_ptr<AbortScope>> scopeStack;
}

std::shared_ptr<AbortScope> AbortScope::current()
{
    return scopeStack.empty() ? nullptr : scopeStack.back();
}

AbortScope::Push::Push(std::shared_ptr<AbortScope> scope)
{
    scopeStack.push_back(std::move(scope));
}

AbortScope::Push::~Push()
{
    scopeStack.pop_back();
}

std::shared_ptr<AbortScope> AbortScope::createNested()
{
    auto scope = std::make_shared<AbortScope>();
    if (auto parent = current())
        parent->adopt(scope);
    return scope;
}

void AbortScope::abort()
{
    if (m_aborted)
        return;
    // The callbacks resume coroutines that may drop the last other reference.
    const auto keep = shared_from_this();
    // Set before any callback runs, so a nested abort() returns at once and a late onAbort() or
    // adopt() acts immediately instead of joining lists already emptied.
    m_aborted = true;
    auto callbacks = std::move(m_callbacks);
    m_callbacks.clear();
    auto children = std::move(m_children);
    m_children.clear();
    for (auto &cb : callbacks)
        cb();
    for (auto &weak : children)
        if (auto child = weak.lock())
            child->abort();
}

void AbortScope::onAbort(Callback cb)
{
    if (m_aborted) {
        cb();
        return;
    }
    m_callbacks.push_back(std::move(cb));
}

void AbortScope::adopt(const std::shared_ptr<AbortScope> &child)
{
    if (!child)
        return;
    if (m_aborted) {
        child->abort();
        return;
    }
    // A long-lived scope (a login's) sees many short children: drop the finished ones now and then.
    if (m_children.size() >= m_pruneAt) {
        std::erase_if(m_children, [](const std::weak_ptr<AbortScope> &w) { return w.expired(); });
        // With 5 live children left the next sweep comes at 16, with 40 at 80.
        m_pruneAt = std::max<size_t>(16, 2 * m_children.size());
    }
    m_children.push_back(child);
}
