#pragma once

#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "core/time/timers.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// How long a poll waits after each ask.
struct PollSchedule
{
    // The waits after the first, second, … ask; the last one repeats.
    std::vector<std::chrono::milliseconds> intervals;
    // The least wait after an ask the service refused for asking too often.
    std::chrono::milliseconds rateLimitFloor{0};

    // In place of the table, an interval that grows from the one before:
    // after an answer the wait is the interval, which then becomes
    // next(interval); after a failed ask the interval first becomes
    // next(interval), or the interval but at least the floor when the ask
    // was refused for asking too often, and the wait is that.
    struct Growth
    {
        std::chrono::milliseconds first{0};
        std::function<std::chrono::milliseconds(std::chrono::milliseconds)> next;
    };
    std::optional<Growth> growth;

    // When set, the wait after an ask that answered but not finally; the
    // table (or the growth) then times only the waits after failed asks,
    // still indexed by the ask's number.
    std::optional<std::chrono::milliseconds> afterAnswer;

    // The wait after ask number `ask` (0 for the first), by the table.
    std::chrono::milliseconds waitAfter(int ask, bool rateLimited) const;

    // The waits one poll takes, in order: the table's or the growth's.
    class Steps
    {
    public:
        explicit Steps(const PollSchedule &schedule);
        // The wait after the next ask, given how it ended.
        std::chrono::milliseconds after(bool failed, bool rateLimited);

    private:
        const PollSchedule &m_schedule;
        int m_asks = 0;
        std::chrono::milliseconds m_interval{0};
    };
};

template<typename Answer>
struct PollRules
{
    // One ask; it runs under the poll's abort scope, so its request ends
    // with the poll's owner.
    std::function<QCoro::Task<Answer>()> ask;
    std::function<bool(const Answer &)> isFinal;
    PollSchedule schedule;
    // From the start, on the app clock: no ask starts at or after it, and
    // the last wait is cut there. An answer to an ask started in time counts.
    std::chrono::milliseconds deadline{0};
    // At most this many asks (0: until the deadline).
    int maxAsks = 0;
    // Whether a failed ask was refused for asking too often (a 429); none: never.
    std::function<bool(const std::exception_ptr &)> rateLimited;
};

enum class PollOutcome {
    final,        // an answer was final
    stillPending, // the time or the asks ran out; the last answer was not final
    unknown,      // the time or the asks ran out without any answer
};

template<typename Answer>
struct PollResult
{
    PollOutcome outcome = PollOutcome::unknown;
    // The final answer, or the last one received; none when unknown.
    std::optional<Answer> answer;
};

namespace korvan::time::detail {

// Ends the poll's scope when its QObject owner is destroyed; disconnects
// when the poll ends first.
class AbortWhenDestroyed
{
public:
    AbortWhenDestroyed(const QObject *owner, const std::shared_ptr<AbortScope> &scope);
    ~AbortWhenDestroyed();
    AbortWhenDestroyed(const AbortWhenDestroyed &) = delete;
    AbortWhenDestroyed &operator=(const AbortWhenDestroyed &) = delete;

private:
    QMetaObject::Connection m_connection;
};

bool isCancellation(const std::exception_ptr &error);

template<typename Answer>
QCoro::Task<Answer> startAsk(const std::function<QCoro::Task<Answer>()> &ask, const std::shared_ptr<AbortScope> &scope)
{
    // Requests capture the current scope as they start.
    AbortScope::Push push(scope);
    return ask();
}

template<typename Answer>
QCoro::Task<PollResult<Answer>> runPoll(PollRules<Answer> rules, std::shared_ptr<AbortScope> scope,
                                        [[maybe_unused]] std::shared_ptr<AbortWhenDestroyed> ownerLink)
{
    // `ownerLink` is held for the whole run. The timers are read before the
    // first suspension, as every other wait does.
    TimerSource &timers = appTimers();
    const qint64 deadline = appClock().nowMsSinceEpoch() + rules.deadline.count();
    std::optional<Answer> last;
    PollSchedule::Steps steps(rules.schedule);
    int asks = 0;
    while (!scope->aborted() && appClock().nowMsSinceEpoch() < deadline
           && (rules.maxAsks <= 0 || asks < rules.maxAsks)) {
        std::optional<Answer> answer;
        std::exception_ptr failure;
        ++asks;
        try {
            QCoro::Task<Answer> asking = startAsk(rules.ask, scope);
            answer.emplace(co_await std::move(asking));
        } catch (...) {
            failure = std::current_exception();
        }
        if (scope->aborted())
            throw CancelledException();
        if (failure && isCancellation(failure))
            std::rethrow_exception(failure);
        if (answer && rules.isFinal(*answer)) {
            PollResult<Answer> done;
            done.outcome = PollOutcome::final;
            done.answer = std::move(answer);
            co_return done;
        }
        if (answer)
            last = std::move(answer);
        if (rules.maxAsks > 0 && asks >= rules.maxAsks)
            break;
        const bool rateLimited = failure && rules.rateLimited && rules.rateLimited(failure);
        const std::chrono::milliseconds planned = steps.after(bool(failure), rateLimited);
        const qint64 left = deadline - appClock().nowMsSinceEpoch();
        if (left <= 0)
            break;
        const std::chrono::milliseconds wait = std::min(planned, std::chrono::milliseconds(left));
        co_await timers.sleep(wait, scope);
    }
    if (scope->aborted())
        throw CancelledException();
    PollResult<Answer> ended;
    ended.outcome = last ? PollOutcome::stillPending : PollOutcome::unknown;
    ended.answer = std::move(last);
    co_return ended;
}

} // namespace korvan::time::detail

// Asks until an answer is final, the deadline passes or the asks run out,
// waiting by the schedule in between on the app timers. A failed ask is
// waited out like a pending one (a rate-limited one at least the floor).
// The result never goes beyond what was answered.
//
// The poll belongs to `owner`: once it is destroyed, or the scope current
// at the call (the login's, a deadline's) is aborted, the poll ends with
// CancelledException, asks nothing more and calls no rule again: at once
// while it waits, else when the ask in flight returns (a request of the
// poll's scope is aborted with it).
template<typename Answer>
QCoro::Task<PollResult<Answer>> pollUntilFinal(const QObject *owner, PollRules<Answer> rules)
{
    auto scope = AbortScope::createNested();
    auto link = std::make_shared<korvan::time::detail::AbortWhenDestroyed>(owner, scope);
    return korvan::time::detail::runPoll(std::move(rules), std::move(scope), std::move(link));
}

// As above for an owner that is not a QObject (an API client).
template<typename Answer>
QCoro::Task<PollResult<Answer>> pollUntilFinal(const Lifetime &owner, PollRules<Answer> rules)
{
    return korvan::time::detail::runPoll(std::move(rules), owner.scopeForCall(), nullptr);
}
