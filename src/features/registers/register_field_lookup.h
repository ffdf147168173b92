#pragma once

#include "core/async/async.h"
#include "core/time/timers.h"
#include "core/async/alive_guard.h"
#include "features/registers/register_controller.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What a lookup field shows when the lookup found nothing; guide parties say the same.
inline const QString registerLookupNotFoundMessage = QStringLiteral("No se pudo detectar. Completa manualmente.");

// The lookup a form field feeds while it is typed in (a plate, a DNI): the
// state every form of the login shares, a pause after the last change before
// a lookup starts, and lookups that are not serialised (each writes the state
// when it ends; the last to end wins). Lives inside its controller: a
// register controller, notified through `changed`, or any QObject with the
// notification it names.
template<typename Result>
class RegisterFieldLookup
{
public:
    using Fetch = std::function<QCoro::Task<std::optional<Result>>(QString key)>;

    struct Rules
    {
        // The key a typed text is looked up by; none when it is not one.
        std::function<std::optional<QString>(const QString &)> key;
        // Whether an answer holds what the forms prefill from.
        std::function<bool(const Result &)> found;
        // The error of a text that is not a key, and of a lookup that found nothing.
        QString invalidMessage;
        QString notFoundMessage = registerLookupNotFoundMessage;
        // The debug line of an ended lookup (its answer as it came).
        std::function<void(const std::optional<Result> &)> report;
        QString logTag;
    };

    // Without a timer, the app timers make the pause.
    RegisterFieldLookup(RegisterController &owner, Rules rules, Fetch fetch, std::chrono::milliseconds pause,
                        std::unique_ptr<OneShotTimer> timer = {})
        : RegisterFieldLookup(owner, [&owner] { emit owner.changed(); }, std::move(rules), std::move(fetch), pause,
                              std::move(timer))
    {
    }
    RegisterFieldLookup(QObject &owner, std::function<void()> notify, Rules rules, Fetch fetch,
                        std::chrono::milliseconds pause, std::unique_ptr<OneShotTimer> timer = {})
        : m_owner(owner)
        , m_notify(std::move(notify))
        , m_rules(std::move(rules))
        , m_fetch(std::move(fetch))
        , m_pause(pause)
        , m_timer(timer ? std::move(timer) : appTimers().oneShot())
    {
    }
    ~RegisterFieldLookup() { m_timer->cancel(); }
    RegisterFieldLookup(const RegisterFieldLookup &) = delete;
    RegisterFieldLookup &operator=(const RegisterFieldLookup &) = delete;

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<Result> &result() const { return m_result; }
    // Lookups ended so far: a form opened when this read n applies only what
    // a lookup ending later found.
    quint64 endedCount() const { return m_ended; }

    // Every change of the field: a key starts a lookup after the pause,
    // unless it is the last key looked up and its result is held; anything
    // else clears the state.
    void onChanged(const QString &text)
    {
        const std::optional<QString> key = m_rules.key(text);
        if (!key) {
            clear();
            return;
        }
        if (m_lastKey == *key && m_result)
            return;
        QPointer<QObject> owner(&m_owner);
        m_timer->start(m_pause, [this, owner, k = *key] {
            // The lookup lives in its controller: alive while the controller is.
            if (owner)
                startDetached(lookupIgnoringAnswer(k), m_rules.logTag);
        });
    }

    // Cancels the pending lookup and forgets the last key, result and error.
    void clear()
    {
        m_timer->cancel();
        m_lastKey.reset();
        m_result.reset();
        m_error.reset();
        m_loading = false;
        m_notify();
    }

    // One lookup now. Never fails but for a cancelled login: the answer as it
    // came back (also one that found nothing), or none.
    QCoro::Task<std::optional<Result>> lookup(QString text)
    {
        const std::optional<QString> key = m_rules.key(text);
        if (!key) {
            m_error = m_rules.invalidMessage;
            m_result.reset();
            m_notify();
            co_return std::nullopt;
        }
        const AliveGuard alive(&m_owner);
        m_loading = true;
        m_error.reset();
        m_notify();

        QCoro::Task<std::optional<Result>> asking = m_fetch(*key);
        std::optional<Result> answer = co_await std::move(asking);
        if (!alive)
            co_return answer;

        m_loading = false;
        m_lastKey = key;
        ++m_ended;
        if (answer && m_rules.found(*answer)) {
            m_result = answer;
            m_error.reset();
        } else {
            m_result.reset();
            m_error = m_rules.notFoundMessage;
        }
        if (m_rules.report)
            m_rules.report(answer);
        m_notify();
        co_return answer;
    }

private:
    QCoro::Task<void> lookupIgnoringAnswer(QString key)
    {
        QCoro::Task<std::optional<Result>> running = lookup(std::move(key));
        co_await std::move(running);
    }

    QObject &m_owner;
    std::function<void()> m_notify;
    Rules m_rules;
    Fetch m_fetch;
    std::chrono::milliseconds m_pause;
    std::unique_ptr<OneShotTimer> m_timer;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<Result> m_result;
    std::optional<QString> m_lastKey;
    quint64 m_ended = 0;
};
