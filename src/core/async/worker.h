#pragma once

#include <QFuture>
#include <QList>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace worker {

// A reply body up to this size decodes in well under a frame: the hop to a
// worker and back would cost more than it spares.
inline constexpr qsizetype kInlineDecodeLimit = 64 * 1024;

// Runs `job` on Qt's global pool and resumes the caller on its own thread
// with the result; an exception of the job is rethrown there. The job must
// read and write only what it holds (values moved or copied into it), so
// long list replies can be decoded without stopping the window.
template<typename Job>
auto run(Job job) -> QCoro::Task<std::invoke_result_t<Job &>>
{
    using Result = std::invoke_result_t<Job &>;
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> running = QtConcurrent::run([job = std::move(job)]() mutable {
        Outcome out;
        try {
            out.value.emplace(job());
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    Outcome outcome = co_await running;
    // The future keeps a copy of its result: let it go, so moving the value
    // out below copies nothing shared.
    running = QFuture<Outcome>();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// `convert` applied to every element, in order. A long list is shared among
// the pool's threads (the caller's among them); `convert` must be a pure
// function of its element that throws nothing.
template<typename In, typename Convert>
auto mapInOrder(const QList<In> &items, Convert convert) -> QList<std::invoke_result_t<Convert &, const In &>>
{
    using Out = std::invoke_result_t<Convert &, const In &>;
    // Below this many elements the threads' start costs more than they share.
    constexpr qsizetype kParallelFrom = 512;
    if (items.size() < kParallelFrom) {
        QList<Out> out;
        out.reserve(items.size());
        for (const In &item : items)
            out.append(convert(item));
        return out;
    }
    return QtConcurrent::blockingMapped<QList<Out>>(items, convert);
}

} // namespace worker
