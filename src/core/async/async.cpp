/*
 * Logs failures of detached tasks and turns an object's destroyed signal into something a
 * coroutine can await.
 */
#include "core/async/async.h"

#include <QDebug>

namespace korvan::async::detail {

void logDetachedFailure(const QString &tag, std::exception_ptr error)
{
    qWarning().noquote() << tag << describeException(error);
}

} // namespace korvan::async::detail

QCoro::Task<void> untilDestroyed(QObject *object)
{
    if (!object)
        co_return;
    AsyncResult<void> gone;
    // The captured copy shares its state with `gone`.
    QObject::connect(object, &QObject::destroyed, [gone]() mutable { gone.setValue(); });
    co_await gone;
}
