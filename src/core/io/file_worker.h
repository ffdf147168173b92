#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Runs `work` on a pool thread and resumes the caller on its own thread with
// the result; an exception thrown by `work` is rethrown there. The worker
// shares nothing with the caller but the result slot, and values are moved
// across (a QByteArray changes hands without a copy).
template<typename T>
QCoro::Task<T> runFileWork(std::function<T()> work)
{
    struct Slot
    {
        std::optional<T> value;
        std::exception_ptr error;
        QPromise<void> done;
    };
    auto slot = std::make_shared<Slot>();
    QFuture<void> finished = slot->done.future();
    slot->done.start();
    QThreadPool::globalInstance()->start([slot, work = std::move(work)]() {
        try {
            slot->value.emplace(work());
        } catch (...) {
            slot->error = std::current_exception();
        }
        // finish() publishes the slot to the waiting thread.
        slot->done.finish();
    });
    co_await finished;
    if (slot->error)
        std::rethrow_exception(slot->error);
    co_return std::move(*slot->value);
}
