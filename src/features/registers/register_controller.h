#pragma once

#include "core/async/async.h"
#include "core/time/clock.h"
#include "features/general/text_normalizers.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What every register controller shares: the list load with its loading mark,
// error text and 500 ms throttle, and the list screen's search text. A
// subclass loads its own records in loadItems().
class RegisterController : public QObject
{
    Q_OBJECT
public:
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QString &search() const { return m_search; }
    void setSearch(const QString &text);

    // Shares a load that is running, unless it is forced and a write of this
    // controller finished after that load began: then it waits for one more
    // load after it, so what it hands back is never older than the write. All
    // forced refreshes asked meanwhile share that one follow-up. Unforced, a
    // refresh within the minimum interval of the last start changes nothing.
    // Never fails.
    QCoro::Task<void> refresh(bool force = false);

    std::chrono::milliseconds minRefreshInterval() const { return m_minInterval; }
    void setMinRefreshInterval(std::chrono::milliseconds interval) { m_minInterval = interval; }

signals:
    void changed();

protected:
    explicit RegisterController(QObject *parent = nullptr);

    // Replaces the records with the repository's list; throws on failure,
    // leaving the records as they were.
    virtual QCoro::Task<void> loadItems() = 0;
    // The error() text of a failed load: by default the failure's text form.
    virtual QString loadFailureText(const std::exception_ptr &error) const { return describeException(error); }

    // A write reached the service: loads running now are older than it.
    void noteWrite() { ++m_writes; }
    // After a create or update: one forced reload, not awaited (its failure
    // is only recorded in error()).
    void reloadAfterWrite();

private:
    QCoro::Task<void> runLoad();
    QCoro::Task<void> reloadAfterRunning(AsyncResult<void> done);

    bool m_loading = false;
    std::optional<QString> m_error;
    QString m_search;
    std::optional<QDateTime> m_lastStart;
    std::chrono::milliseconds m_minInterval{500};
    SharedTask<void> m_inFlight;
    // Writes finished so far, and how many had finished when the running load began.
    quint64 m_writes = 0;
    quint64 m_writesAtLoadStart = 0;
    // The extra load that forced refreshes asked during a stale running one wait for.
    std::optional<AsyncResult<void>> m_followUp;
};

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
