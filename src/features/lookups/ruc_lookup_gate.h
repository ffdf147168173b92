#pragma once

#include "core/async/async.h"
#include "core/time/clock.h"
#include "features/general/text_normalizers.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One RUC lookup at a time, at most one attempt per interval (a refused RUC
// counts), and only for exactly eleven digits 0–9. The controller keeps the
// state and notifies through `changed`.
template<typename Result>
class RucLookupGate
{
public:
    using Fetch = std::function<QCoro::Task<Result>(QString ruc)>;

    bool loading() const { return m_state->loading; }
    const std::optional<QString> &error() const { return m_state->error; }
    void setMinInterval(std::chrono::milliseconds interval) { m_state->minInterval = interval; }

    QCoro::Task<std::optional<Result>> lookup(const QString &ruc, Fetch fetch, std::function<void()> changed)
    {
        if (auto running = m_inFlight.joinRunning())
            return std::move(*running);
        const QDateTime now = appClock().nowUtc();
        if (m_state->lastAttempt && m_state->lastAttempt->msecsTo(now) < m_state->minInterval.count())
            return none();
        m_state->lastAttempt = now;
        const QString trimmed = ruc.trimmed();
        if (!TextNormalizers::isAsciiDigits(trimmed, 11)) {
            m_state->error = QStringLiteral("El RUC debe tener exactamente 11 dígitos.");
            changed();
            return none();
        }
        m_state->loading = true;
        m_state->error.reset();
        changed();
        return m_inFlight.run([state = m_state, fetch = std::move(fetch), changed = std::move(changed), trimmed] {
            return run(state, fetch, changed, trimmed);
        });
    }

    // The lookup through the register's `repository->lookupByRuc`, told to
    // `controller`'s `changed` for as long as the controller lives.
    template<typename Controller, typename Repository>
    QCoro::Task<std::optional<Result>> lookupFor(Controller *controller, Repository *repository, const QString &ruc)
    {
        QPointer<Controller> self(controller);
        Fetch fetch = [repository](QString digits) { return repository->lookupByRuc(std::move(digits)); };
        std::function<void()> notify = [self] {
            if (self)
                emit self->changed();
        };
        return lookup(ruc, std::move(fetch), std::move(notify));
    }

private:
    struct State
    {
        bool loading = false;
        std::optional<QString> error;
        std::optional<QDateTime> lastAttempt;
        std::chrono::milliseconds minInterval{500};
    };

    static QCoro::Task<std::optional<Result>> none() { co_return std::nullopt; }

    // Holds the state, not the controller, so a lookup outliving it is harmless;
    // `changed` is the controller's guarded notifier.
    static QCoro::Task<std::optional<Result>> run(std::shared_ptr<State> state, Fetch fetch,
                                                  std::function<void()> changed, QString ruc)
    {
        std::optional<Result> result;
        try {
            result = co_await fetch(ruc);
        } catch (...) {
            state->error = describeException(std::current_exception());
        }
        state->loading = false;
        changed();
        co_return result;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    SharedTask<std::optional<Result>> m_inFlight;
};
