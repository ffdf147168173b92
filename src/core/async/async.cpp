#include "core/async/async.h"

#include <QDebug>

namespace korvan::async::detail {

void logDetachedFailure(const QString &tag, std::exception_ptr error)
{
    qWarning().noquote() << tag << describeException(error);
}

} // namespace korvan::async::detail
