#include "core/async/abort_scope.h"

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
    if (auto parent = current()) {
        std::weak_ptr<AbortScope> weak = scope;
        parent->onAbort([weak] {
            if (auto s = weak.lock())
                s->abort();
        });
    }
    return scope;
}

void AbortScope::abort()
{
    if (m_aborted)
        return;
    m_aborted = true;
    auto callbacks = std::move(m_callbacks);
    m_callbacks.clear();
    for (auto &cb : callbacks)
        cb();
}

void AbortScope::onAbort(Callback cb)
{
    if (m_aborted) {
        cb();
        return;
    }
    m_callbacks.push_back(std::move(cb));
}
