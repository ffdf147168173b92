// The invoicing inbox, the calls that turn a finished service into a voucher,
// and the downloads of issued documents.
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Any 2xx counts: 200 and 299 pass, 300 does not. Callers turn a failing status into an exception,
// except the historical descriptions, which become an empty list.
bool facturarEsExito(int status)
{
    return status >= 200 && status < 300;
}

// Body shared by the PDF and XML attachment calls: a single id_archivo key holding the file's id.
QByteArray cuerpoArchivo(qint64 idArchivo)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("id_archivo"), idArchivo);
    return body.toJson();
}

// Body of the book link: the row id alone, since the service id travels in the path.
QByteArray cuerpoFilaLibro(qint64 idRow)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("id_row_conta_sire_ventas"), idRow);
    return body.toJson();
}

// Built outside the coroutine: gcc 12 rejects braced lists in one.
url_rules::QueryItems soloSubidoQuery()
{
    return {{QStringLiteral("solo_subido"), QStringLiteral("true")}};
}

} // namespace

// Makes one request with kLimitePendientes as its limit and follows no further pages. Rows keep
// the order of the reply, and an empty item list gives an empty result.
QCoro::Task<QList<FacturacionPendiente>> ComprobantesFacturacionApi::listarPendientes(std::chrono::milliseconds deadline)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("limit"), QString::number(kLimitePendientes)});
    // Temporaries passed to exchange, such as the URL, die at the end of this statement, before
    // the await below. The call must therefore not hold references to them across a suspension.
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(FacturacionContracts::base() + QStringLiteral("/servicios/pendientes"), query),
                 std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    QList<FacturacionPendiente> rows;
    for (const QJsonObject &fila : itemsSinPaginas(reply))
        rows << FacturacionPendiente::fromJson(fila);
    co_return rows;
}

// Same single-request shape as listarPendientes, with its own limit and with rows read by
// fromApiRow instead of fromJson.
QCoro::Task<QList<FacturacionEmitido>> ComprobantesFacturacionApi::listarRegistradosExternos(std::chrono::milliseconds deadline)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("limit"), QString::number(kLimiteRegistradosExternos)});
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(FacturacionContracts::base() + QStringLiteral("/servicios/registrados-externos"), query),
                 std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    QList<FacturacionEmitido> rows;
    for (const QJsonObject &fila : itemsSinPaginas(reply))
        rows << FacturacionEmitido::fromApiRow(fila);
    co_return rows;
}

// Checks run in a fixed order: status, then decoding, then the shape of "data". The status comes
// first so that a refusal keeps the message taken from its reply. The decoding failure carries the
// reply's own status, which is a 2xx at that point, so a catcher cannot tell success from failure
// by the status alone.
QCoro::Task<FacturaPreensamblada> ComprobantesFacturacionApi::prepararFactura(qint64 idServicio,
                                                                              FacturaServicioParametros parametros,
                                                                              std::chrono::milliseconds deadline)
{
    const url_rules::QueryItems query = parametros.toQuery();
    const QString path = FacturacionContracts::prepararFactura(idServicio);
    // Without parameters the URL is built from the path alone.
    QCoro::Task<Reply> exchanging = exchange("GET", query.isEmpty() ? urlFor(path) : urlFor(path, query), std::nullopt,
                                             FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!facturarEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    // A success that is no JSON object is a failure, never an empty invoice.
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    // The invoice may come wrapped or bare: {"data": {...}} is read from the inner object, while a
    // reply with no "data", or a null one, is read as a whole. A list or text under "data" throws
    // rather than being read as an invoice with no fields.
    const QJsonValue data = reply.map.value(QStringLiteral("data"));
    if (data.isUndefined() || data.isNull())
        co_return FacturaPreensamblada::fromJson(reply.map);
    if (!data.isObject())
        throw AppException(QStringLiteral("Respuesta inválida del servidor: \"data\" no es un objeto."));
    co_return FacturaPreensamblada::fromJson(data.toObject());
}

// Sends the same parameter type as prepararFactura, but as a JSON body rather than a query.
QCoro::Task<QJsonObject> ComprobantesFacturacionApi::emitirFacturaServicio(qint64 idServicio,
                                                                           FacturaServicioParametros parametros,
                                                                           std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::emitirFacturaServicio(idServicio)),
                                             parametros.toBody().toJson(), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // A 2xx that refuses is a refusal in the service's words; one that is no
    // JSON leaves the voucher unknown (the outcome rule reads the facts).
    rechazarSiRehusa(reply, &FacturacionApi::mensajeUsuarioFacturacion);
    // The map is returned whole, including any envelope, unlike crearComprobante, which unwraps
    // it.
    co_return reply.map;
}

// The document type selects only the endpoint; nothing here compares it with the payload, so the
// caller must pass a matching pair.
QCoro::Task<QJsonObject> ComprobantesFacturacionApi::crearComprobante(OrderedJsonObject payload, FactDocumentType tipo,
                                                                      std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::documents(tipo)), payload.toJson(),
                                             FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // Must precede the unwrapping, so that a refusal is raised instead of being handed back as the
    // created document.
    rechazarSiRehusa(reply, &FacturacionApi::mensajeUsuarioFacturacion);
    QJsonObject answer = unwrapFacturacionPayload(reply.map);
    co_return answer;
}

// A service's voucher action: the map of a success, the service's words otherwise.
QCoro::Task<QJsonObject> ComprobantesFacturacionApi::accionServicio(QUrl url, std::optional<QByteArray> body,
                                                                    std::chrono::milliseconds deadline)
{
    // The URL and the body are parameters held by value, so the coroutine owns them and may give
    // them away here.
    QCoro::Task<Reply> exchanging =
        exchange("POST", std::move(url), std::move(body), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // Only the status is tested: unlike the reading calls, a 2xx does not also need a decoded JSON
    // object.
    if (!facturarEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    co_return reply.map;
}

// Not a coroutine itself: it builds the URL and body at once and hands back the task of
// accionServicio, whose exceptions reach whoever awaits it. The file is named by id, not sent.
QCoro::Task<QJsonObject> ComprobantesFacturacionApi::adjuntarPdfServicio(qint64 idServicio, qint64 idArchivo,
                                                                         std::chrono::milliseconds deadline)
{
    return accionServicio(urlFor(FacturacionContracts::servicioAdjuntarPdf(idServicio)),
                          cuerpoArchivo(idArchivo), deadline);
}

// The body is the same as for a PDF, so the endpoint alone tells the service which kind of file
// the id stands for.
QCoro::Task<QJsonObject> ComprobantesFacturacionApi::adjuntarXmlServicio(qint64 idServicio, qint64 idArchivo,
                                                                         std::chrono::milliseconds deadline)
{
    return accionServicio(urlFor(FacturacionContracts::servicioAdjuntarXml(idServicio)),
                          cuerpoArchivo(idArchivo), deadline);
}

// Passes no body at all, which differs from sending an empty JSON object.
QCoro::Task<QJsonObject> ComprobantesFacturacionApi::omitirPdfServicio(qint64 idServicio,
                                                                       std::chrono::milliseconds deadline)
{
    return accionServicio(urlFor(FacturacionContracts::servicioOmitirPdf(idServicio)), std::nullopt, deadline);
}

// The service is identified in the path and the document in the body, which the link object writes
// itself.
QCoro::Task<QJsonObject> ComprobantesFacturacionApi::vincularDocumentoSire(qint64 idServicio,
                                                                           DocumentoSireVinculo documento,
                                                                           std::chrono::milliseconds deadline)
{
    return accionServicio(urlFor(FacturacionContracts::servicioVincularDocumento(idServicio)),
                          documento.toBody().toJson(), deadline);
}

// Both ids have the same type, so swapping them would compile: the first goes into the path, the
// second into the body.
QCoro::Task<QJsonObject> ComprobantesFacturacionApi::vincularLibroSire(qint64 idServicio, qint64 idRowContaSireVentas,
                                                                       std::chrono::milliseconds deadline)
{
    return accionServicio(urlFor(FacturacionContracts::servicioVincularLibro(idServicio)),
                          cuerpoFilaLibro(idRowContaSireVentas), deadline);
}

// A failing status throws with the text from errorFromResponse. A 2xx that did not decode throws
// with the map's "error" text, which is empty when that key is missing. The candidates are read
// from the whole map, without looking for a "data" wrapper.
QCoro::Task<CandidatosLibroServicio> ComprobantesFacturacionApi::listarCandidatosLibroServicio(qint64 idServicio,
                                                                                               std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("GET", urlFor(FacturacionContracts::servicioCandidatosLibro(idServicio)),
                                             std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!facturarEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    // No JSON is a failure, never "no candidates".
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    co_return CandidatosLibroServicio::fromJson(reply.map);
}

// Follows the same order as listarCandidatosLibroServicio: status, decoding, then the whole map.
// Keep the decoding check ahead of fromJson, or an unreadable answer would pass for a fiscal
// state.
QCoro::Task<EstadoFiscalServicio> ComprobantesFacturacionApi::obtenerEstadoFiscal(qint64 idServicio,
                                                                                  std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("GET", urlFor(FacturacionContracts::servicioEstadoFiscal(idServicio)),
                                             std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!facturarEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    // No JSON is a failure, never "no files".
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    co_return EstadoFiscalServicio::fromJson(reply.map);
}

// A soft lookup: a non-2xx status or an unreadable body gives an empty list instead of an
// exception, so an empty result does not prove there are no descriptions. An exception from send
// itself still reaches the caller.
QCoro::Task<QStringList> ComprobantesFacturacionApi::listarDescripcionesHistoricas(std::chrono::milliseconds deadline)
{
    CallOptions options;
    options.deadline = deadline;
    options.jsonContentType = false;
    QCoro::Task<HttpResponse> sending =
        send("GET", urlFor(FacturacionContracts::base() + QStringLiteral("/catalogos/descripciones-historicas")),
             std::nullopt, std::move(options));
    const HttpResponse response = co_await std::move(sending);
    QStringList out;
    if (!facturarEsExito(response.status))
        co_return out;
    // A body that is not a JSON object parses to an empty object, which leaves this value
    // undefined.
    QJsonValue data = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("data"));
    // Removes one more level of wrapping, so {"data": ["a"]} and {"data": {"data": ["a"]}} both
    // give "a".
    if (data.isObject())
        data = data.toObject().value(QStringLiteral("data"));
    for (const QJsonValue &v : json::array(data)) {
        // Entries that are not strings are skipped: ["a", 5, null, "b"] gives "a" and "b". Empty
        // and repeated texts are kept.
        if (v.isString())
            out << v.toString();
    }
    co_return out;
}

// ---- downloads of issued documents and of a service's voucher ----

QCoro::Task<QByteArray> ComprobantesFacturacionApi::downloadBinary(QString formato, qint64 id, FactDocumentType tipo,
                                                                   std::chrono::milliseconds deadline)
{
    // The format is matched exactly, so "PDF" in capitals is refused. An unknown one throws before
    // any request is made, and because this is a coroutine the exception surfaces when the task is
    // awaited.
    QString path;
    if (formato == QLatin1String("pdf"))
        path = FacturacionContracts::downloadPdf(tipo, id);
    else if (formato == QLatin1String("xml"))
        path = FacturacionContracts::downloadXml(tipo, id);
    else if (formato == QLatin1String("cdr"))
        path = FacturacionContracts::downloadCdr(tipo, id);
    else
        throw AppException(QStringLiteral("Formato no soportado: ") + formato);
    // The format is passed along with the URL, so both must name the same kind of file.
    QCoro::Task<QByteArray> fetching = fetchBytes(urlFor(path), formato, deadline);
    QByteArray bytes = co_await std::move(fetching);
    co_return bytes;
}

QCoro::Task<QByteArray> ComprobantesFacturacionApi::downloadServicioBinary(qint64 idServicio, QString formato,
                                                                           bool soloXmlSubido,
                                                                           std::chrono::milliseconds deadline)
{
    // Only pdf and xml exist for a service; "cdr", accepted by downloadBinary, throws here.
    // soloXmlSubido affects xml alone and is ignored for a pdf. Its branch must stay ahead of the
    // plain xml one, which would otherwise catch the request and drop the filter. When the flag is
    // false the solo_subido key is left out rather than sent as false.
    QUrl url;
    if (formato == QLatin1String("pdf"))
        url = urlFor(FacturacionContracts::servicioDownloadPdf(idServicio));
    else if (formato == QLatin1String("xml") && soloXmlSubido)
        url = urlFor(FacturacionContracts::servicioDownloadXml(idServicio), soloSubidoQuery());
    else if (formato == QLatin1String("xml"))
        url = urlFor(FacturacionContracts::servicioDownloadXml(idServicio));
    else
        throw AppException(QStringLiteral("Formato no soportado: ") + formato);
    QCoro::Task<QByteArray> fetching = fetchBytes(std::move(url), formato, deadline);
    QByteArray bytes = co_await std::move(fetching);
    co_return bytes;
}
