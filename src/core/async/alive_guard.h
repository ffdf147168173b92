#pragma once

#include "core/async/abort_scope.h"

#include <QObject>
#include <QPointer>

#include <memory>

// After a co_await, touch only what is still alive.
//
// A coroutine of an object that can go away while it waits (a view, a
// controller, an API client of a login) makes a guard before its first
// co_await and asks it after every one, before it touches a member or `this`:
//
//     QCoro::Task<void> ClientesController::loadItems()
//     {
//         const AliveGuard alive(this);        // a QObject; alive(lifetime()) for an ApiClient
//         QList<Cliente> loaded = co_await m_repository.list();
//         if (!alive)
//             co_return;                       // Task<T>: throw CancelledException();
//         m_items = std::move(loaded);
//     }
//
// Locals, parameters and shared state the frame holds (a shared_ptr, an
// AsyncResult) stay usable after a false guard; members and `this` do not.
// A catch block after a co_await asks the guard too.
class Lifetime;

class AliveGuard
{
public:
    // Alive while the QObject exists as what it was when the guard was made.
    explicit AliveGuard(const QObject *owner)
        : m_object(owner)
        , m_type(owner ? owner->metaObject() : nullptr)
    {
    }
    // Alive while the Lifetime's owner exists and its scope was not aborted.
    explicit AliveGuard(const Lifetime &lifetime);

    bool alive() const
    {
        if (m_byScope) {
            const auto scope = m_scope.lock();
            return scope && !scope->aborted();
        }
        // A widget emits destroyed() from ~QWidget, while QPointer still holds
        // it but its own class is gone: whatever resumes from there must not
        // see it alive. Its dynamic type has then fallen back to a base.
        const QObject *object = m_object.data();
        return object && object->metaObject()->inherits(m_type);
    }
    explicit operator bool() const { return alive(); }

private:
    QPointer<const QObject> m_object;
    const QMetaObject *m_type = nullptr;
    std::weak_ptr<AbortScope> m_scope;
    bool m_byScope = false;
};

// The lifetime of an object that is not a QObject (an API client), as a
// member: an abort scope nested in the scope current when the object is made
// (the login's, for what ModulesProviders makes) and aborted when the object
// is destroyed. Requests started under scopeForCall() end with it, and guards
// made from it turn false.
class Lifetime
{
public:
    Lifetime()
        : m_scope(AbortScope::createNested())
    {
    }
    ~Lifetime() { m_scope->abort(); }
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;

    bool ended() const { return m_scope->aborted(); }
    const std::shared_ptr<AbortScope> &scope() const { return m_scope; }

    // A scope for one call: nested in the current one (a deadline's) and
    // aborted with this lifetime as well.
    std::shared_ptr<AbortScope> scopeForCall() const
    {
        auto scope = AbortScope::createNested();
        m_scope->adopt(scope);
        return scope;
    }

private:
    std::shared_ptr<AbortScope> m_scope;
};

inline AliveGuard::AliveGuard(const Lifetime &lifetime)
    : m_scope(lifetime.scope())
    , m_byScope(true)
{
}
