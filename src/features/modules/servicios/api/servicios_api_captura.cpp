/*
 * Lists, extracts, creates and removes captured vouchers and fetches their photos, all under the
 * "comprobantes-captura" path. Extraction and creation build their file and text parts with the
 * local helpers, then share captureMultipartCall, which applies the capture deadlines and reads
 * the answer as a JSON object. Those two and the removal turn a refused status into an exception
 * through captureException. The listing and the photo download instead hand their request to the
 * client's common helpers.
 */
#include "features/modules/servicios/api/servicios_api.h"

#include "core/api/url_rules.h"
#include "features/modules/servicios/api/servicios_api_internal.h"

#include <utility>

using namespace servicios_api_internal;

namespace {

// Ids are tested for presence, not value, so an id set to 0 is still sent. The three text filters
// go out trimmed: a serie of " F001 " becomes serie=F001, while one of only spaces adds no item.
url_rules::QueryItems capturaQuery(const ComprobantesCapturaFiltro &f)
{
    url_rules::QueryItems query;
    addNonEmpty(query, "fecha_desde", f.fechaDesde);
    addNonEmpty(query, "fecha_hasta", f.fechaHasta);
    if (f.idServicio)
        query.append({QStringLiteral("id_servicio"), QString::number(*f.idServicio)});
    if (f.idSireRow)
        query.append({QStringLiteral("id_sire_row"), QString::number(*f.idSireRow)});
    for (const auto &[key, value] : {std::pair{"tipo", f.tipo}, std::pair{"serie", f.serie}, std::pair{"numero", f.numero}}) {
        if (value && !value->trimmed().isEmpty())
            query.append({QLatin1String(key), value->trimmed()});
    }
    return query;
}

// The exception carries the status, the raw bytes, the decoded detail and a readable message. The
// detail is the parsed JSON when the body is JSON, otherwise the plain text, so a body such as an
// HTML error page still yields this exception and not a DecodeException.
CapturaComprobanteHttpException captureException(const HttpResponse &response, bool alwaysUtf8)
{
    const QString text = bodyTextOf(response, alwaysUtf8);
    QJsonValue detalle(text);
    if (!text.trimmed().isEmpty()) {
        try {
            // The text is encoded again as UTF-8 because the body's own bytes may be in another
            // charset.
            detalle = decodeJson(text.toUtf8());
        } catch (const DecodeException &) {
            detalle = QJsonValue(text);
        }
    }
    return CapturaComprobanteHttpException(response.status, response.body, detalle,
                                           ServiciosApi::safeDetailFromBody(text));
}

QList<MultipartFile> extraerFiles(const QByteArray &bytes, const QString &filename,
                                  const std::optional<QString> &mimeType, const std::optional<QByteArray> &qrBytes,
                                  const std::optional<QString> &qrFileName)
{
    QList<MultipartFile> files{ServiciosApi::multipartFile(bytes, filename, QStringLiteral("file"), mimeType)};
    // Without QR bytes no second part is sent and qrFileName is ignored. An absent or empty name
    // becomes "qr.jpg".
    if (qrBytes && !qrBytes->isEmpty()) {
        const QString name = qrFileName && !qrFileName->isEmpty() ? *qrFileName : QStringLiteral("qr.jpg");
        files.append(ServiciosApi::multipartFile(*qrBytes, name, QStringLiteral("qr_file"), mimeType));
    }
    return files;
}

// Shared by both uploads: extraction passes no service id, creation passes the caller's.
QList<MultipartField> qrTextFields(const std::optional<qint64> &idServicio, const std::optional<QString> &qrText)
{
    QList<MultipartField> fields;
    addIdField(fields, "id_servicio", idServicio);
    addTrimmedField(fields, "qr_text", qrText);
    return fields;
}

} // namespace

// ---- voucher capture ----

QCoro::Task<QJsonObject> ServiciosApi::captureMultipartCall(QUrl url, QList<MultipartField> fields,
                                                            QList<MultipartFile> files)
{
    // Only the durations differ from the defaults, 45 s for the head and 60 s for the body unless
    // the times are changed; both phases keep the common timeout message.
    const CallOptions options = phased(m_times.captureHead, CallOptions().timeoutMessage, m_times.captureBody,
                                       CallOptions().timeoutMessage);
    QCoro::Task<HttpResponse> sending = sendMultipart(std::move(url), std::move(fields), std::move(files), options);
    const HttpResponse r = co_await std::move(sending);
    // The status is checked before the body is read as a result, so an error object is never
    // returned as a voucher.
    if (!r.isSuccess())
        throw captureException(r, true);
    co_return objectOfBody(r.body);
}

QCoro::Task<QList<QJsonObject>> ServiciosApi::listarComprobantesCaptura(ComprobantesCapturaFiltro filtro)
{
    // Not a coroutine: the filter is turned into the query before the method returns, so the task
    // does not depend on `filtro`.
    return mapsAfter(objectCall("GET", serviciosUrl(kPrefix + QStringLiteral("comprobantes-captura"), capturaQuery(filtro)),
                                std::nullopt, QStringLiteral("Listar comprobantes"), CallOptions{m_times.shortCall}));
}

QCoro::Task<QJsonObject> ServiciosApi::extraerComprobanteCaptura(QByteArray bytes, QString filename,
                                                                 std::optional<QString> mimeType,
                                                                 std::optional<QByteArray> qrBytes,
                                                                 std::optional<QString> qrFileName,
                                                                 std::optional<QString> qrText)
{
    // The parts are built before the request starts, so a mimeType that is no media type fails the
    // task with nothing sent.
    const QList<MultipartFile> files = extraerFiles(bytes, filename, mimeType, qrBytes, qrFileName);
    QCoro::Task<QJsonObject> sending = captureMultipartCall(
        serviciosUrl(kPrefix + QStringLiteral("comprobantes-captura/extraer")), qrTextFields(std::nullopt, qrText), files);
    co_return co_await std::move(sending);
}

QCoro::Task<QJsonObject> ServiciosApi::crearComprobanteCaptura(QByteArray bytes, QString filename,
                                                               std::optional<qint64> idServicio,
                                                               std::optional<QString> mimeType,
                                                               std::optional<QString> qrText)
{
    const QList<MultipartFile> files{multipartFile(bytes, filename, QStringLiteral("file"), mimeType)};
    QCoro::Task<QJsonObject> sending = captureMultipartCall(serviciosUrl(kPrefix + QStringLiteral("comprobantes-captura")),
                                                            qrTextFields(idServicio, qrText), files);
    co_return co_await std::move(sending);
}

QCoro::Task<void> ServiciosApi::quitarComprobanteCaptura(qint64 idCaptura)
{
    // Calls send directly to have the response at hand for captureException; the body of a
    // successful answer is ignored.
    QCoro::Task<HttpResponse> sending =
        send("DELETE", serviciosUrl(kPrefix + QStringLiteral("comprobantes-captura/") + QString::number(idCaptura)),
             std::nullopt, CallOptions{m_times.shortCall});
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw captureException(r, false);
}

QCoro::Task<std::optional<QByteArray>> ServiciosApi::descargarFotoComprobanteCaptura(qint64 idCaptura)
{
    // For capture 7 the path ends in comprobantes-captura/7/archivo. The task of bytesOrNone is
    // returned as it is, with no capture exception built here.
    return bytesOrNone(serviciosUrl(kPrefix + QStringLiteral("comprobantes-captura/") + QString::number(idCaptura)
                                    + QStringLiteral("/archivo")));
}
