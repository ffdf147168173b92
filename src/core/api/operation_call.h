#pragma once

#include "core/api/api_client.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

// A GET whose refusal names the operation: a status outside 2xx throws
// ApiException with "<failure> (<status>): <raw body>"; a 2xx body is decoded
// as JSON. The client must outlive the call (its Lifetime cancels it otherwise).
QCoro::Task<QJsonValue> getJsonForOperation(ApiClient &client, QUrl url, QString failure, CallOptions options = {});

// A GET of a stored file: the body on a 2xx status, none on any other status.
// Network failures and the deadline still throw.
QCoro::Task<std::optional<QByteArray>> getBytesOrNone(ApiClient &client, QUrl url, CallOptions options = {});
