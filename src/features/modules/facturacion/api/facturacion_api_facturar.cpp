// The invoicing inbox and the calls that turn a finished service into a voucher.
#include "features/modules/facturacion/api/facturacion_api.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/api/facturacion_contracts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Half-open range: 200 and 299 pass, 300 does not. Redirects and a status of 0 therefore count as
// failures.
bool facturarEsExito(int status)
{
    return status >= 200 && status < 300;
}

// The PDF and XML attach calls share this body. It names a file by its id only, so no file content
// travels in either request.
QByteArray cuerpoArchivo(qint64 idArchivo)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("id_archivo"), idArchivo);
    return body.toJson();
}

// The key names the ledger row to link. It has to match what the service reads, since nothing here
// checks it.
QByteArray cuerpoFilaLibro(qint64 idRow)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("id_row_conta_sire_ventas"), idRow);
    return body.toJson();
}

} // namespace

// Strict reader for the lists that come whole, without paging. Status and "ok" are judged first,
// then the shape of "items", so a refusal surfaces with the service's own text and not as a
// complaint about a missing list. The result keeps the order of the answer.
QList<QJsonObject> FacturacionApi::itemsSinPaginas(const Reply &reply)
{
    // A missing "ok" reads as Undefined, which differs from false, so an answer without the flag
    // is accepted. Only the JSON boolean false refuses; a 0 or the text "false" does not. A body
    // that is no JSON object arrives here with ok=false set by decodeJsonObject, so it is caught
    // by the same test.
    const QJsonValue ok = reply.map.value(QStringLiteral("ok"));
    if (!facturarEsExito(reply.status) || ok == QJsonValue(false))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    const QJsonValue items = reply.map.value(QStringLiteral("items"));
    // No "items", or a null one, means an empty inbox and not an error. {"ok":true} gives an empty
    // list, while {"items":{}} falls through to the exception below.
    if (items.isUndefined() || items.isNull())
        return {};
    if (!items.isArray())
        throw AppException(QStringLiteral("Respuesta inválida del servidor: \"items\" no es una lista."));
    QList<QJsonObject> filas;
    for (const QJsonValue &item : items.toArray()) {
        // One element that is no object fails the whole list. Dropping it would show the user
        // fewer rows than the service sent; coerceMapList, used for the paged lists, does skip
        // such elements.
        if (!item.isObject())
            throw AppException(
                QStringLiteral("Respuesta inválida del servidor: un elemento de la lista no es un objeto."));
        filas << item.toObject();
    }
    return filas;
}

// Reads one batch of at most kLimitePendientes rows as asked of the service; no second request
// follows for the remainder. Failures come out of itemsSinPaginas as exceptions, so an empty
// result means the service listed nothing.
QCoro::Task<QList<FacturacionPendiente>> FacturacionApi::listarPendientes(std::chrono::milliseconds deadline)
{
    url_rules::QueryItems query;
    query.append({QStringLiteral("limit"), QString::number(kLimitePendientes)});
    QCoro::Task<Reply> exchanging =
        exchange("GET", urlFor(FacturacionContracts::base() + QStringLiteral("/servicios/pendientes"), query),
                 std::nullopt, FacturacionDecoder::jsonObject, deadline);
    // After this point the code works on the reply and locals alone, because the client object may
    // have been destroyed while the request was in flight. The same holds after each co_await of
    // the calls below.
    const Reply reply = co_await std::move(exchanging);
    QList<FacturacionPendiente> rows;
    for (const QJsonObject &fila : itemsSinPaginas(reply))
        rows << FacturacionPendiente::fromJson(fila);
    co_return rows;
}

// Same flow as listarPendientes with its own limit and route, but the rows become
// FacturacionEmitido through fromApiRow, since they describe services whose voucher already exists
// elsewhere.
QCoro::Task<QList<FacturacionEmitido>> FacturacionApi::listarRegistradosExternos(std::chrono::milliseconds deadline)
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

// Asks for the draft of an invoice without issuing it: the parameters travel in the query of a
// GET, whereas emitirFacturaServicio sends the same type as a POST body. A new parameter has to be
// considered in both toQuery and toBody.
QCoro::Task<FacturaPreensamblada> FacturacionApi::prepararFactura(qint64 idServicio,
                                                                  FacturaServicioParametros parametros,
                                                                  std::chrono::milliseconds deadline)
{
    const url_rules::QueryItems query = parametros.toQuery();
    const QString path = FacturacionContracts::prepararFactura(idServicio);
    // The overload with a query replaces whatever query the path holds, so it is used only when
    // there is something to send. With no parameters the path goes out as the contract built it.
    QCoro::Task<Reply> exchanging = exchange("GET", query.isEmpty() ? urlFor(path) : urlFor(path, query), std::nullopt,
                                             FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!facturarEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    // A success that is no JSON object is a failure, never an empty invoice.
    if (!reply.decoded)
        throw FacturacionApiException(reply.status, reply.map.value(QStringLiteral("error")).toString(), reply.hechos());
    const QJsonValue data = reply.map.value(QStringLiteral("data"));
    // Two shapes are accepted. {"data":{"total":10}} is read from the inner object, and
    // {"total":10} from the answer itself. A "data" that is present but is a list or a text is an
    // error, so it is not mistaken for the bare shape.
    if (data.isUndefined() || data.isNull())
        co_return FacturaPreensamblada::fromJson(reply.map);
    if (!data.isObject())
        throw AppException(QStringLiteral("Respuesta inválida del servidor: \"data\" no es un objeto."));
    co_return FacturaPreensamblada::fromJson(data.toObject());
}

// Issues the invoice with a single POST; nothing here repeats it after a failure. The answer is
// returned whole, envelope included, unlike crearComprobante, which opens it.
QCoro::Task<QJsonObject> FacturacionApi::emitirFacturaServicio(qint64 idServicio, FacturaServicioParametros parametros,
                                                               std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::emitirFacturaServicio(idServicio)),
                                             parametros.toBody().toJson(), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // A 2xx that refuses is a refusal in the service's words; one that is no
    // JSON leaves the voucher unknown (the outcome rule reads the facts).
    rechazarSiRehusa(reply, &FacturacionApi::mensajeUsuarioFacturacion);
    co_return reply.map;
}

// The document type picks only the route. The payload is serialised as the caller built it, so its
// agreement with the type is the caller's duty.
QCoro::Task<QJsonObject> FacturacionApi::crearComprobante(OrderedJsonObject payload, FactDocumentType tipo,
                                                          std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::documents(tipo)), payload.toJson(),
                                             FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    // Has to come before the unwrapping: it reads the refusal fields of the outer map, which are
    // lost once the inner payload replaces it.
    rechazarSiRehusa(reply, &FacturacionApi::mensajeUsuarioFacturacion);
    // Opens up to two envelopes. {"ok":true,"data":{"estado":"exito","datos":{"id":7}}} comes back
    // as {"id":7}.
    QJsonObject answer = unwrapFacturacionPayload(reply.map);
    co_return answer;
}

// Links an already stored file to the service. The status alone decides failure here, and the
// answer is handed over unopened, so "ok" and any message remain for the caller to read.
QCoro::Task<QJsonObject> FacturacionApi::adjuntarPdfServicio(qint64 idServicio, qint64 idArchivo,
                                                             std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::servicioAdjuntarPdf(idServicio)),
                                             cuerpoArchivo(idArchivo), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!facturarEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    co_return reply.map;
}

// Differs from adjuntarPdfServicio in the route only; the body has the same single key, so the
// route is what tells the service which kind of file it receives.
QCoro::Task<QJsonObject> FacturacionApi::adjuntarXmlServicio(qint64 idServicio, qint64 idArchivo,
                                                             std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::servicioAdjuntarXml(idServicio)),
                                             cuerpoArchivo(idArchivo), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!facturarEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    co_return reply.map;
}

// Sends no body at all: the service id in the path is the whole instruction.
QCoro::Task<QJsonObject> FacturacionApi::omitirPdfServicio(qint64 idServicio, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::servicioOmitirPdf(idServicio)),
                                             std::nullopt, FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!facturarEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    co_return reply.map;
}

// Links by the document's own data, which the caller supplies in the object; vincularLibroSire is
// the variant for when the ledger row id is already known.
QCoro::Task<QJsonObject> FacturacionApi::vincularDocumentoSire(qint64 idServicio, DocumentoSireVinculo documento,
                                                               std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange("POST", urlFor(FacturacionContracts::servicioVincularDocumento(idServicio)),
                 documento.toBody().toJson(), FacturacionDecoder::jsonObject, deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!facturarEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    co_return reply.map;
}

// Takes two ids of the same integer type, so swapped arguments would compile: the service goes
// into the path and the ledger row into the body.
QCoro::Task<QJsonObject> FacturacionApi::vincularLibroSire(qint64 idServicio, qint64 idRowContaSireVentas,
                                                           std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange("POST", urlFor(FacturacionContracts::servicioVincularLibro(idServicio)),
                                             cuerpoFilaLibro(idRowContaSireVentas), FacturacionDecoder::jsonObject,
                                             deadline);
    const Reply reply = co_await std::move(exchanging);
    if (!facturarEsExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    co_return reply.map;
}

// The status is tested before the JSON check, so that an error page with a failing status is
// reported through errorFromResponse, and only a 2xx without an object reaches the second throw.
QCoro::Task<CandidatosLibroServicio> FacturacionApi::listarCandidatosLibroServicio(qint64 idServicio,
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

// Hands the whole answer to the model, without unwrapping. For a 2xx that is no JSON, the message
// is the excerpt which decodeJsonObject stored under "error".
QCoro::Task<EstadoFiscalServicio> FacturacionApi::obtenerEstadoFiscal(qint64 idServicio,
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

// Suggestions for a text field, so a failing status yields an empty list instead of an exception.
// Exceptions raised by the transport, such as a timeout, are not caught here and still reach the
// caller. It uses send directly, so the reply decoding of exchange plays no part.
QCoro::Task<QStringList> FacturacionApi::listarDescripcionesHistoricas(std::chrono::milliseconds deadline)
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
    // A body that does not parse gives an empty object, and from it an Undefined value. No parse
    // error is reported.
    QJsonValue data = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("data"));
    // One extra level is opened: both {"data":["Flete"]} and {"data":{"data":["Flete"]}} yield
    // "Flete".
    if (data.isObject())
        data = data.toObject().value(QStringLiteral("data"));
    for (const QJsonValue &v : json::array(data)) {
        // Elements that are not strings are skipped one by one, so a null among the entries does
        // not cost the others. Blanks and duplicates are kept.
        if (v.isString())
            out << v.toString();
    }
    co_return out;
}
