#pragma once

#include "core/api/api_client.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <QJsonArray>
#include <QList>

#include <optional>

// A GET whose refusal names the operation: a status outside 2xx throws
// ApiException with "<failure> (<status>): <raw body>"; a 2xx body is decoded
// as JSON. The client must outlive the call (its Lifetime cancels it otherwise).
QCoro::Task<QJsonValue> getJsonForOperation(ApiClient &client, QUrl url, QString failure, CallOptions options = {});

// A GET of a stored file: the body on a 2xx status, none on any other status.
// Network failures and the deadline still throw.
QCoro::Task<std::optional<QByteArray>> getBytesOrNone(ApiClient &client, QUrl url, CallOptions options = {});

// The reply's `items` read with T::fromJson (no list: empty). An entry that is
// no object or does not read fails the whole list: a list that feeds a sum
// must not come back short.
template<typename T>
QList<T> readItemsStrict(const QJsonValue &reply, const QString &what)
{
    QList<T> out;
    const QJsonArray rows = reply.toObject().value(QStringLiteral("items")).toArray();
    for (const QJsonValue &row : rows) {
        if (!row.isObject())
            throw DecodeException(QStringLiteral("La lista de %1 trae un registro que no es un objeto.").arg(what));
        out.append(T::fromJson(row.toObject()));
    }
    return out;
}
