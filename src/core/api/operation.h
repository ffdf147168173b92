#pragma once

#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

// How a user operation ended, for the caller that shows it.
enum class OperationEnd {
    Done,
    Failed,
    // Cancelled (the login ended) or the owner went away: nothing to show,
    // and the owner must not be touched.
    Stopped,
};

template<typename T>
struct OperationOutcome
{
    OperationEnd end = OperationEnd::Stopped;
    // The work's value when it is Done.
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    // The failure worded once when it Failed.
    QString error;
    // The failure itself, for a caller that must tell failures apart. Also
    // kept when the work failed after the owner went (Stopped), for a caller
    // that tells the outcome even then; never for a cancellation.
    std::exception_ptr exception;

    bool done() const { return end == OperationEnd::Done; }
    bool failed() const { return end == OperationEnd::Failed; }
    bool stopped() const { return end == OperationEnd::Stopped; }
};

// A failure worded for the user: the reply's `detail` (or its validation list
// one line per field, or its `message`), else the friendly text of the
// failure, else `fallback`.
QString operationFailureText(const std::exception_ptr &error, const QString &fallback = QString());
// The friendly text of a failure alone (the client's own sentence, never the
// bare `detail`): for OperationOptions::words where a screen words it so.
QString operationFriendlyText(const std::exception_ptr &error);

struct OperationOptions
{
    // The owner's busy mark: raised before the first await, lowered at the
    // end while the owner lives. May be empty.
    std::function<void(bool)> busy;
    // Words a failure; operationFailureText(error, failureText) when empty.
    std::function<QString(const std::exception_ptr &)> words;
    // The caller's text for a failure that says nothing of its own.
    QString failureText;
    // Shows the worded failure (inline, a toast, a fallback) while the mark
    // is still up, so what lowering the mark redraws already holds it.
    std::function<void(const QString &)> showFailure;
};

// Runs one user operation the one way: busy mark, guard after the await,
// silent cancellation, failure worded once (and shown before the mark
// lowers). The owner is touched (busy mark, wording, showing) only while
// `alive` says it exists.
//
// gcc 12 destroys a callable that is a temporary inside a co_await twice:
// name `work` as a local before awaiting runOperation.
template<typename T>
QCoro::Task<OperationOutcome<T>> runOperation(AliveGuard alive, OperationOptions options,
                                              std::function<QCoro::Task<T>()> work)
{
    OperationOutcome<T> outcome;
    if (options.busy)
        options.busy(true);
    std::exception_ptr error;
    bool cancelled = false;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await work();
            outcome.value = true;
        } else {
            outcome.value = co_await work();
        }
    } catch (const CancelledException &) {
        // Own catch: the one cancel rule every operation stands on.
        cancelled = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive || cancelled) {
        if (alive && options.busy)
            options.busy(false);
        outcome.end = OperationEnd::Stopped;
        outcome.value = {};
        outcome.exception = error;
        co_return outcome;
    }
    if (error) {
        outcome.end = OperationEnd::Failed;
        outcome.value = {};
        outcome.exception = error;
        outcome.error = options.words ? options.words(error) : operationFailureText(error, options.failureText);
        if (options.showFailure)
            options.showFailure(outcome.error);
    } else {
        outcome.end = OperationEnd::Done;
    }
    if (options.busy)
        options.busy(false);
    co_return outcome;
}
