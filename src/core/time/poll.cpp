#include "core/time/poll.h"

std::chrono::milliseconds PollSchedule::waitAfter(int ask, bool rateLimited) const
{
    std::chrono::milliseconds wait{0};
    if (!intervals.empty())
        wait = intervals[size_t(std::clamp(ask, 0, int(intervals.size()) - 1))];
    return rateLimited ? std::max(wait, rateLimitFloor) : wait;
}

namespace korvan::time::detail {

AbortWhenDestroyed::AbortWhenDestroyed(const QObject *owner, const std::shared_ptr<AbortScope> &scope)
{
    if (!owner) {
        scope->abort();
        return;
    }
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
    try {
        std::rethrow_exception(error);
    } catch (const CancelledException &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace korvan::time::detail
