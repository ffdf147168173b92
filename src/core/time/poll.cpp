/*
 * Works out the wait after each ask of a poll and ties the poll's abort scope to the life of its
 * owner. Steps holds the ask count and the growing interval of one poll, and uses the table when
 * no growth function is set.
 */
#include "core/time/poll.h"

std::chrono::milliseconds PollSchedule::waitAfter(int ask, bool rateLimited) const
{
    std::chrono::milliseconds wait{0};
    // With three intervals, ask 7 is clamped to index 2 and takes the last one.
    if (!intervals.empty())
        wait = intervals[size_t(std::clamp(ask, 0, int(intervals.size()) - 1))];
    return rateLimited ? std::max(wait, rateLimitFloor) : wait;
}

// Keeps a reference, so the schedule must outlive the steps.
PollSchedule::Steps::Steps(const PollSchedule &schedule)
    : m_schedule(schedule)
    , m_interval(schedule.growth ? schedule.growth->first : std::chrono::milliseconds(0))
{
}

std::chrono::milliseconds PollSchedule::Steps::after(bool failed, bool rateLimited)
{
    const int ask = m_asks++;
    if (!failed && m_schedule.afterAnswer)
        return *m_schedule.afterAnswer;
    if (!m_schedule.growth || !m_schedule.growth->next)
        return m_schedule.waitAfter(ask, rateLimited);
    const auto &next = m_schedule.growth->next;
    if (!failed) {
        const std::chrono::milliseconds wait = m_interval;
        m_interval = next(m_interval);
        return wait;
    }
    // Starting at 2 s and doubling, an answer waits 2 s and leaves 4 s; a plain failure next waits
    // 8 s.
    m_interval = rateLimited ? std::max(m_interval, m_schedule.rateLimitFloor) : next(m_interval);
    return m_interval;
}

namespace korvan::time::detail {

AbortWhenDestroyed::AbortWhenDestroyed(const QObject *owner, const std::shared_ptr<AbortScope> &scope)
{
    if (!owner) {
        scope->abort();
        return;
    }
    // Held weakly so that the connection does not keep the scope alive.
    const std::weak_ptr<AbortScope> weak = scope;
    m_connection = QObject::connect(owner, &QObject::destroyed, [weak] {
        if (const std::shared_ptr<AbortScope> s = weak.lock())
            s->abort();
    });
}

AbortWhenDestroyed::~AbortWhenDestroyed()
{
    QObject::disconnect(m_connection);
}

bool isCancellation(const std::exception_ptr &error)
{
    return ::isCancellation(error);
}

} // namespace korvan::time::detail
