/*
 * Sends single requests and turns their answers into a value or a typed exception. The two GETs
 * differ in what a refused status does: one throws with the raw body in the text, the other
 * returns none. For other answers, the throwing helpers share one reading of the error body, so a
 * refusal is worded the same whichever of them the caller uses.
 */
#include "core/api/operation_call.h"

#include "core/api/json_readers.h"
#include "core/api/tesoreria_api_exception.h"

#include <QJsonDocument>

QCoro::Task<QJsonValue> getJsonForOperation(ApiClient &client, QUrl url, QString failure, CallOptions options)
{
    const HttpResponse r = co_await client.send("GET", std::move(url), std::nullopt, std::move(options));
    if (!r.isSuccess())
        throw ApiException(r.status, r.body,
                           QStringLiteral("%1 (%2): %3").arg(failure).arg(r.status).arg(QString::fromUtf8(r.body)));
    co_return decodeJson(r.body);
}

QCoro::Task<std::optional<QByteArray>> getBytesOrNone(ApiClient &client, QUrl url, CallOptions options)
{
    const HttpResponse r = co_await client.send("GET", std::move(url), std::nullopt, std::move(options));
    std::optional<QByteArray> bytes;
    if (r.isSuccess())
        bytes = r.body;
    co_return bytes;
}

QString operationErrorDetail(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonValue d = doc.object().value(QStringLiteral("detail"));
        // A null `detail` counts as none, so {"detail":null} is shown as its raw body.
        if (!d.isUndefined() && !d.isNull())
            return json::text(d);
    }
    // Also reached when the body is not JSON or is a JSON array.
    const QString text = QString::fromUtf8(body);
    return text.isEmpty() ? QStringLiteral("Sin respuesta") : text;
}

void throwOperationFailure(const HttpResponse &response, const QString &prefix)
{
    throw ApiException(response.status, response.body, prefix + operationErrorDetail(response.body));
}

void throwTreasuryOrOperationFailure(const HttpResponse &response, const QString &prefix)
{
    // Tried first because the general ApiException would lose the typed refusal; a body that does
    // not parse as one falls through.
    if (std::optional<TesoreriaApiException> refusal = TesoreriaApiException::tryParse(response.status, response.body))
        throw *refusal;
    throwOperationFailure(response, prefix);
}

QJsonObject dataObjectOf(const HttpResponse &response, const QString &prefix, const QString &missing)
{
    // toObject() of anything but an object is empty, so a list or a bare number ends in the same
    // exception as a missing `data`.
    const QJsonValue data = decodeJson(response.body).toObject().value(QStringLiteral("data"));
    if (!data.isObject())
        throw DecodeException(prefix + missing);
    return data.toObject();
}

QCoro::Task<HttpResponse> sendPdfVoucher(ApiClient &client, QUrl url, QString fileName, QByteArray bytes,
                                         std::chrono::milliseconds limit)
{
    // "a.PDF" stays as it is; "a" becomes "a.pdf".
    const QString enviado =
        fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? fileName : fileName + QStringLiteral(".pdf");
    CallOptions options;
    // A multipart body needs its own content type, which carries the boundary between the parts.
    options.jsonContentType = false;
    options.phases = HttpPhaseDeadlines{limit, QStringLiteral("Subir voucher (sin respuesta del servidor)"), limit,
                                        QStringLiteral("Subir voucher (leyendo respuesta)")};
    QList<MultipartFile> files{{QStringLiteral("file"), enviado, QByteArray("application/pdf"), std::move(bytes)}};
    QCoro::Task<HttpResponse> sending = client.sendMultipart(std::move(url), {}, std::move(files), std::move(options));
    HttpResponse r = co_await std::move(sending);
    co_return r;
}
