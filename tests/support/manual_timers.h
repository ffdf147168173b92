/*
 * Lets a test drive one-shot timers and tickers by hand, with no event loop and no real waiting.
 * Each timer holds just an id and a weak reference to one shared table, owned by the source, which
 * keeps the due times and calls. advance() repeatedly picks the earliest armed entry up to its
 * target, sets the clock to that entry's time and runs the call, which may itself arm, stop or
 * destroy timers. ManualTime installs a clock and its timers for the application and takes them
 * out again at its end.
 */
#pragma once

#include "core/time/clock.h"
#include "core/time/timers.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Timers that run on a manual clock: advance() moves the clock and fires
// every timer that falls due on the way, in the order of their times (equal
// times in the order they were armed), each with the clock at its own time.
// Calls run inside advance(); what they resume runs there too.
namespace test_support {

class ManualTimers final : public TimerSource
{
public:
    explicit ManualTimers(ManualClock &clock)
        : m_clock(clock)
    {
    }

    std::unique_ptr<OneShotTimer> oneShot() override { return std::make_unique<Once>(m_table); }
    std::unique_ptr<Ticker> ticker() override { return std::make_unique<Tick>(m_table); }

    void advance(std::chrono::milliseconds by)
    {
        Q_ASSERT_X(!m_advancing, "ManualTimers", "advance() inside a timer's call");
        m_advancing = true;
        const qint64 target = m_clock.nowMsSinceEpoch() + by.count();
        // The table is searched afresh after each call, so a timer armed by a call still fires in
        // this advance() if it falls due by the target. From time 0, advance(250) fires a 100 ms
        // ticker at 100 and 200, leaves it due at 300 and ends with the clock at 250.
        while (const std::optional<qint64> id = m_table->nextDue(target)) {
            Entry &entry = m_table->entries.at(*id);
            // An entry already overdue runs at the present time; the clock is not moved back for
            // it.
            if (entry.due > m_clock.nowMsSinceEpoch())
                m_clock.set(QDateTime::fromMSecsSinceEpoch(entry.due, Qt::UTC));
            std::function<void()> call;
            if (entry.interval > 0) {
                // A copy: the tick may stop, restart or destroy its ticker.
                call = entry.call;
                // Moved on before the call, while the entry surely exists. The new order number
                // puts the next tick behind timers already armed for the same time.
                entry.due += entry.interval;
                entry.order = ++m_table->armed;
            } else {
                // Taken out before it runs, since the call may destroy its timer and with it the
                // entry. Clearing it first also means that a restart from inside the call is kept.
                call = std::move(entry.call);
                entry.call = nullptr;
            }
            call();
        }
        m_clock.set(QDateTime::fromMSecsSinceEpoch(target, Qt::UTC));
        m_advancing = false;
    }

    // Timers armed now (pending one-shots, running tickers).
    int armedCount() const
    {
        int armed = 0;
        // A one-shot that has fired keeps its entry with an empty call, so the table's size would
        // count too many.
        for (const auto &[id, entry] : m_table->entries)
            armed += entry.call ? 1 : 0;
        return armed;
    }

private:
    struct Entry
    {
        qint64 due = 0;
        qint64 interval = 0; // 0: one-shot
        quint64 order = 0;
        std::function<void()> call;
    };

    // Shared with the timers, which may outlive the source.
    struct Table
    {
        explicit Table(ManualClock &c) : clock(c) {}
        ManualClock &clock;
        std::map<qint64, Entry> entries;
        qint64 nextId = 0;
        quint64 armed = 0;

        // The map is ordered by id, not by time, so finding the earliest entry takes a full scan.
        std::optional<qint64> nextDue(qint64 until) const
        {
            std::optional<qint64> best;
            for (const auto &[id, entry] : entries) {
                if (!entry.call || entry.due > until)
                    continue;
                const Entry *b = best ? &entries.at(*best) : nullptr;
                if (!b || entry.due < b->due || (entry.due == b->due && entry.order < b->order))
                    best = id;
            }
            return best;
        }
        void arm(qint64 id, std::chrono::milliseconds delay, qint64 interval, std::function<void()> call)
        {
            // Starting a timer again replaces its earlier time and call. The delay counts from the
            // clock's present time: 50 ms started by a call that fires at 100 falls due at 150.
            Entry &entry = entries[id];
            entry.due = clock.nowMsSinceEpoch() + delay.count();
            entry.interval = interval;
            entry.order = ++armed;
            entry.call = std::move(call);
        }
        bool isArmed(qint64 id) const
        {
            const auto it = entries.find(id);
            return it != entries.end() && it->second.call;
        }
    };

    class Once final : public OneShotTimer
    {
    public:
        explicit Once(const std::shared_ptr<Table> &table) : m_table(table), m_id(++table->nextId) {}
        ~Once() override
        {
            if (const auto table = m_table.lock())
                table->entries.erase(m_id);
        }
        void start(std::chrono::milliseconds delay, std::function<void()> fire) override
        {
            // Once the source is gone the table is too; starting then does nothing and pending()
            // is false.
            if (const auto table = m_table.lock())
                table->arm(m_id, delay, 0, std::move(fire));
        }
        void cancel() override
        {
            if (const auto table = m_table.lock())
                table->entries.erase(m_id);
        }
        bool pending() const override
        {
            const auto table = m_table.lock();
            return table && table->isArmed(m_id);
        }

    private:
        std::weak_ptr<Table> m_table;
        qint64 m_id;
    };

    class Tick final : public Ticker
    {
    public:
        explicit Tick(const std::shared_ptr<Table> &table) : m_table(table), m_id(++table->nextId) {}
        ~Tick() override
        {
            if (const auto table = m_table.lock())
                table->entries.erase(m_id);
        }
        void start(std::chrono::milliseconds interval, std::function<void()> tick) override
        {
            // A rhythm of 0 would never let advance() end.
            const std::chrono::milliseconds step = std::max(interval, std::chrono::milliseconds(1));
            // The first tick comes one full step after the start. A step of at least 1 also keeps
            // the entry from counting as a one-shot.
            if (const auto table = m_table.lock())
                table->arm(m_id, step, step.count(), std::move(tick));
        }
        void stop() override
        {
            if (const auto table = m_table.lock())
                table->entries.erase(m_id);
        }
        bool active() const override
        {
            const auto table = m_table.lock();
            return table && table->isArmed(m_id);
        }

    private:
        std::weak_ptr<Table> m_table;
        qint64 m_id;
    };

    ManualClock &m_clock;
    std::shared_ptr<Table> m_table = std::make_shared<Table>(m_clock);
    bool m_advancing = false;
};

// A manual clock and its timers, the application's while this lives.
struct ManualTime
{
    ManualTime()
    {
        setAppClock(&clock);
        setAppTimers(&timers);
    }
    ~ManualTime()
    {
        setAppTimers(nullptr);
        setAppClock(nullptr);
    }
    ManualTime(const ManualTime &) = delete;
    ManualTime &operator=(const ManualTime &) = delete;

    // Milliseconds since this was made.
    qint64 elapsedMs() const { return m_start.msecsTo(clock.nowUtc()); }
    void advance(std::chrono::milliseconds by) { timers.advance(by); }

    // Declared before the timers, which keep a reference to it, so that it is built first and
    // destroyed last.
    ManualClock clock;
    ManualTimers timers{clock};

private:
    QDateTime m_start = clock.nowUtc();
};

} // namespace test_support
