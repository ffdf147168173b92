#pragma once

#include "core/api/api_client.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <QJsonArray>
#include <QList>

#include <chrono>
#include <optional>

// A GET whose refusal names the operation: a status outside 2xx throws
// ApiException with "<failure> (<status>): <raw body>"; a 2xx body is decoded
// as JSON. The client must outlive the call (its Lifetime cancels it otherwise).
QCoro::Task<QJsonValue> getJsonForOperation(ApiClient &client, QUrl url, QString failure, CallOptions options = {});

// A GET of a stored file: the body on a 2xx status, none on any other status.
// Network failures and the deadline still throw.
QCoro::Task<std::optional<QByteArray>> getBytesOrNone(ApiClient &client, QUrl url, CallOptions options = {});

// The detail of an error body: its `detail` in text form, else the body,
// else "Sin respuesta".
QString operationErrorDetail(const QByteArray &body);
// Throws ApiException "<prefix><detail>" for the answer.
[[noreturn]] void throwOperationFailure(const HttpResponse &response, const QString &prefix);
// As throwOperationFailure(), but a treasury refusal (422 with a `detail`
// object) is thrown as TesoreriaApiException, whose code and warning callers read.
[[noreturn]] void throwTreasuryOrOperationFailure(const HttpResponse &response, const QString &prefix);
// The `data` object of a write's 2xx answer; an answer without one throws
// DecodeException "<prefix><missing>" (the write's outcome is then unknown).
QJsonObject dataObjectOf(const HttpResponse &response, const QString &prefix, const QString &missing);

// An uploaded voucher: its file id on the service and its name.
struct VoucherSubido
{
    QString fileId;
    QString nombrePdfVoucher;
};

// A voucher PDF sent as the multipart part "file" (".pdf" added to a name
// without it), without a JSON content type, under two limits: `limit` for the
// answer's head and again for its body, each with its own words.
QCoro::Task<HttpResponse> sendPdfVoucher(ApiClient &client, QUrl url, QString fileName, QByteArray bytes,
                                         std::chrono::milliseconds limit);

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
