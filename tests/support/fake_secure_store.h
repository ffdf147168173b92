#pragma once

#include "core/async/async_result.h"
#include "core/errors/app_exception.h"
#include "services/storage/secure_store.h"

#include <QMap>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

// An in-memory vault for tests. It can fail every call, hang (never answer
// until released), delay writes, and it logs every call as "read key",
// "write key" or "remove key". Header-only.
class FakeSecureStore final : public SecureStoreBackend
{
public:
    // The vault's contents.
    QMap<QString, QString> &data() { return m_state->data; }
    QStringList calls() const { return m_state->calls; }
    void clearCalls() { m_state->calls.clear(); }
    // The most calls that were running at the same time.
    int maxConcurrent() const { return m_state->maxConcurrent; }

    void setFailing(bool failing) { m_state->failing = failing; }
    // While hanging, calls wait; turning it off lets the waiting calls go on
    // (a late answer, read from the vault as it is then).
    void setHanging(bool hanging)
    {
        m_state->hanging = hanging;
        if (!hanging) {
            auto gates = std::move(m_state->gates);
            m_state->gates.clear();
            for (auto &g : gates)
                g.setValue();
        }
    }
    // Writes answer after this many milliseconds (0: at once).
    void setWriteDelayMs(int ms) { m_state->writeDelayMs = ms; }

    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        auto s = m_state;
        const QString k = key;
        co_await enter(s, QStringLiteral("read ") + k);
        Running running(s);
        if (s->failing)
            throw AppException(QStringLiteral("fake vault failure"));
        co_return s->data.contains(k) ? std::optional<QString>(s->data.value(k)) : std::nullopt;
    }

    QCoro::Task<void> write(const QString &key, const QString &value) override
    {
        auto s = m_state;
        const QString k = key;
        const QString v = value;
        co_await enter(s, QStringLiteral("write ") + k);
        Running running(s);
        if (s->writeDelayMs > 0) {
            AsyncResult<void> delay;
            QTimer::singleShot(s->writeDelayMs, [delay]() mutable { delay.setValue(); });
            co_await delay;
        }
        if (s->failing)
            throw AppException(QStringLiteral("fake vault failure"));
        s->data.insert(k, v);
    }

    QCoro::Task<void> remove(const QString &key) override
    {
        auto s = m_state;
        const QString k = key;
        co_await enter(s, QStringLiteral("remove ") + k);
        Running running(s);
        if (s->failing)
            throw AppException(QStringLiteral("fake vault failure"));
        s->data.remove(k);
    }

private:
    // Shared with running calls, so an abandoned call never outlives its state.
    struct State
    {
        QMap<QString, QString> data;
        QStringList calls;
        bool failing = false;
        bool hanging = false;
        int writeDelayMs = 0;
        int running = 0;
        int maxConcurrent = 0;
        std::vector<AsyncResult<void>> gates;
    };

    // Counts a call as running from its start (also while it hangs) to its end.
    struct Running
    {
        explicit Running(std::shared_ptr<State> s) : state(std::move(s)) {}
        ~Running() { --state->running; }
        std::shared_ptr<State> state;
    };

    static AsyncResult<void> enter(const std::shared_ptr<State> &s, const QString &call)
    {
        s->calls << call;
        s->maxConcurrent = std::max(s->maxConcurrent, ++s->running);
        AsyncResult<void> gate;
        if (s->hanging)
            s->gates.push_back(gate);
        else
            gate.setValue();
        return gate;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};
