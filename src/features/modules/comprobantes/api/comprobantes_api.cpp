/*
 * Turns each operation on purchase vouchers and their files into an HTTP request, and its answer
 * into JSON objects, bytes or an exception with Spanish words. Writes of a voucher go through
 * escribir and attachments through upload; both check the status first, then the body's shape.
 * Reads that merely help the user, such as price suggestions and supplier candidates, turn a
 * failed status into an empty result instead of an exception. Requests run under the general
 * deadline, except download and extraction, which have their own. Options are built when a call
 * starts, so a changed deadline affects later calls.
 */
#include "features/modules/comprobantes/api/comprobantes_api.h"

#include "core/api/json_readers.h"
#include "core/api/operation_call.h"
#include "core/api/write_outcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Has no final slash: listar and crear add one for the collection itself, the others add an id or
// a sub-path.
const QString kComprobantes = QStringLiteral("/comprobantes");

// Opens the failure messages with the status in view, as in "Error creando comprobante (409): ",
// and the detail follows directly.
QString statusPrefix(const QString &what, int status)
{
    return QStringLiteral("%1 (%2): ").arg(what).arg(status);
}

// Gives nothing, without throwing, for a body that is not JSON or whose root is not an object.
// That suits error bodies, which may be plain text or a page, and the optional reads.
std::optional<QJsonObject> objetoJson(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A 2xx body read as JSON, or a failure in our words (never the parser's).
QJsonValue decodificar(const QByteArray &body, const QString &queSeLee)
{
    try {
        return decodeJson(body);
    } catch (const DecodeException &) {
        // `queSeLee` has to be a Spanish infinitive phrase, because it follows "al": "crear el
        // comprobante" gives "al crear el comprobante".
        throw DecodeException(QStringLiteral("La respuesta del servidor al %1 no se pudo leer.").arg(queSeLee));
    }
}

// A write's refusal in the service's words; a proxy's page (502, 504...)
// says nothing of what the service did, so it is not shown.
QString detalleDeEscritura(const HttpResponse &r, QString (*detalle)(const QByteArray &))
{
    // The outcome depends on the status and on whether the body holds more than blanks. When it is
    // unknown the message must not sound like a refusal, or the user could repeat a write that was
    // already recorded.
    if (writeOutcomeOfStatus(r.status, !r.body.trimmed().isEmpty()) == WriteOutcome::unknown)
        return QStringLiteral("el servidor no confirmó la operación; puede que se haya registrado.");
    return detalle(r.body);
}

// Gives the plain UTF-8 reading the signature that detalleDeEscritura expects, for uploads, whose
// refusals are shown as received.
QString cuerpoComoTexto(const QByteArray &body)
{
    return QString::fromUtf8(body);
}

// Accepts type/subtype with optional parameters whose values are tokens or quoted text:
// "application/pdf" and "text/plain; charset=utf-8" pass, "pdf" fails for want of a slash. The
// pattern is static, so it is built once.
bool tipoMimeValido(const QString &texto)
{
    static const QRegularExpression mime(
        QStringLiteral(R"(^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+)"
                       R"((\s*;\s*[A-Za-z0-9!#$&^_.+-]+=("[^"]*"|[A-Za-z0-9!#$&^_.+-]+))*\s*$)"));
    return mime.match(texto).hasMatch();
}

// Builds the one body shared by crear and actualizarBorrador. Optional parts are left out rather
// than sent as null, so the service sees an absent key and not an emptied value.
OrderedJsonObject cuerpoComprobante(const ComprobanteCompraCuerpo &c, bool comoBorrador)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("sentido"), QStringLiteral("compra"));
    body.insert(QStringLiteral("tipo"), c.tipo);
    body.insert(QStringLiteral("serie"), c.serie);
    body.insert(QStringLiteral("numero"), c.numero);
    body.insert(QStringLiteral("fecha_emision"), c.fechaEmision.toString(Qt::ISODate));
    body.insert(QStringLiteral("moneda"), c.moneda);
    body.insert(QStringLiteral("subtotal"), c.subtotal);
    body.insert(QStringLiteral("igv"), c.igv);
    body.insert(QStringLiteral("total"), c.total);
    // Sent as true in both uses, so the amounts in `c` have to follow that convention.
    body.insert(QStringLiteral("importe_incluye_igv"), true);
    if (comoBorrador)
        body.insert(QStringLiteral("como_borrador"), true);
    body.insert(QStringLiteral("aplica_retencion"), c.aplicaRetencion);
    if (c.terceroDocSnapshot)
        body.insert(QStringLiteral("tercero_doc_snapshot"), *c.terceroDocSnapshot);
    if (c.terceroNombreSnapshot)
        body.insert(QStringLiteral("tercero_nombre_snapshot"), *c.terceroNombreSnapshot);
    body.insert(QStringLiteral("meta_json"), c.metaJson);
    // An empty list sends no "items" key at all, so an update without items differs from one that
    // sends an empty array.
    if (!c.items.isEmpty()) {
        OrderedJsonArray items;
        for (const OrderedJsonObject &item : c.items)
            items.append(item);
        body.insert(QStringLiteral("items"), items);
    }
    return body;
}

// Plain decimal digits, so an id placed in a path or a query needs no escaping.
QString id(qint64 value)
{
    return QString::number(value);
}

} // namespace

// Prefers the "detail" member when it is present and not null. A body without one, or one that is
// not a JSON object, is returned whole, so the message keeps whatever the server said.
QString comprobantesDetalleErrorA(const QByteArray &body)
{
    if (const std::optional<QJsonObject> o = objetoJson(body)) {
        const QJsonValue detail = o->value(QStringLiteral("detail"));
        if (!detail.isUndefined() && !detail.isNull())
            return json::text(detail);
    }
    return QString::fromUtf8(body);
}

// Adds to the first rule a "detail" that is itself an object, as confirmations may answer. The
// other cases end as in comprobantesDetalleErrorA.
QString comprobantesDetalleErrorB(const QByteArray &body)
{
    if (const std::optional<QJsonObject> o = objetoJson(body)) {
        const QJsonValue detail = o->value(QStringLiteral("detail"));
        if (detail.isObject()) {
            const QJsonObject d = detail.toObject();
            // The order matters: the readable "mensaje" wins and "error_code" serves when it is
            // missing or blank. With {"mensaje": " ", "error_code": "X1"} the result is "X1"; with
            // neither, the whole detail is turned into text.
            for (const QString &key : {QStringLiteral("mensaje"), QStringLiteral("error_code")}) {
                const QString said = json::text(d.value(key)).trimmed();
                if (!said.isEmpty())
                    return said;
            }
            return json::text(detail);
        }
        if (!detail.isUndefined() && !detail.isNull())
            return json::text(detail);
    }
    return QString::fromUtf8(body);
}

// Outer spaces in the base URL are dropped before the base class gets it, since they would end up
// in each address built from it.
ComprobantesApi::ComprobantesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                                 std::chrono::milliseconds deadline)
    : ApiClient(std::move(baseUrl).trimmed(), std::move(getToken), std::move(getOrgId))
    , m_deadline(deadline)
{
}

void ComprobantesApi::setDeadlinesArchivos(std::chrono::milliseconds descarga, std::chrono::milliseconds extraccion)
{
    m_deadlineDescarga = descarga;
    m_deadlineExtraccion = extraccion;
}

// The common options carry the general deadline and no time-out words of their own;
// downloadArchivo and extraerArchivo build theirs separately.
CallOptions ComprobantesApi::options() const
{
    CallOptions options;
    options.deadline = m_deadline;
    return options;
}

QCoro::Task<ComprobantesListados> ComprobantesApi::listar(int limit, QString sentido)
{
    url_rules::QueryItems query{{QStringLiteral("limit"), QString::number(limit)}};
    if (!sentido.trimmed().isEmpty())
        query.append({QStringLiteral("sentido"), sentido.trimmed()});
    // The task is kept in a local and awaited in the next statement, a pattern used throughout.
    // The temporaries made for the arguments end here, before the await, so the called function
    // cannot rely on references to them.
    QCoro::Task<QJsonValue> reading = getJsonForOperation(*this, urlUnderApiAuth(kComprobantes + QLatin1Char('/'), query),
                                                          QStringLiteral("Error listando comprobantes"), options());
    const QJsonValue answer = co_await std::move(reading);
    ComprobantesListados out;
    // An answer that is not an object, or has no "items" array, yields an empty list, because the
    // Qt conversions return empty values. A row of the wrong kind does throw, so a damaged record
    // is not silently missing from the list.
    for (const QJsonValue &row : answer.toObject().value(QStringLiteral("items")).toArray()) {
        if (!row.isObject())
            throw DecodeException(QStringLiteral("La lista de comprobantes trae un registro que no es un objeto."));
        out.items.append(row.toObject());
    }
    // A full page cannot tell whether more rows exist, hence "possibly": with a limit of 50, 50
    // rows set the flag and 49 do not. A limit of 0 or less leaves it false.
    out.posiblementeCortado = limit > 0 && out.items.size() >= limit;
    co_return out;
}

QCoro::Task<QJsonObject> ComprobantesApi::obtener(qint64 idComprobante)
{
    QCoro::Task<QJsonValue> reading = getJsonForOperation(*this, urlUnderApiAuth(kComprobantes + '/' + id(idComprobante)),
                                                          QStringLiteral("Error obteniendo comprobante"), options());
    const QJsonValue answer = co_await std::move(reading);
    // The record is expected under "data"; a successful answer without that object is an error
    // here, not an empty voucher.
    const QJsonValue data = answer.toObject().value(QStringLiteral("data"));
    if (!data.isObject())
        throw DecodeException(QStringLiteral("La respuesta del servidor no trae el comprobante."));
    co_return data.toObject();
}

// Common path of the JSON writes: send, refuse a failed status, then return the object under
// "data". `reglaB` selects which of the two detail readers words a refusal, `prefix` opens that
// message and `queSeGuarda` completes the ones about an unreadable answer.
QCoro::Task<QJsonObject> ComprobantesApi::escribir(QByteArray method, QUrl url, QByteArray body, QString prefix,
                                                   bool reglaB, QString queSeGuarda)
{
    // The method, address and body are moved into the request; `prefix` and `queSeGuarda` are not,
    // because the lines after the await still need them.
    QCoro::Task<HttpResponse> sending = send(std::move(method), std::move(url), std::move(body), options());
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw ApiException(r.status, r.body,
                           statusPrefix(prefix, r.status)
                               + detalleDeEscritura(r, reglaB ? comprobantesDetalleErrorB : comprobantesDetalleErrorA));
    // From here on the server has answered with success. A DecodeException therefore says that the
    // answer could not be read, not that the write was refused, and callers should not take it as
    // leave to repeat the write.
    const QJsonValue data = decodificar(r.body, queSeGuarda).toObject().value(QStringLiteral("data"));
    if (!data.isObject())
        throw DecodeException(QStringLiteral("La respuesta del servidor al %1 no trae el registro guardado.").arg(queSeGuarda));
    co_return data.toObject();
}

// Not a coroutine itself: it serialises the voucher at once and returns escribir's task, so
// `cuerpo` need not live until the answer arrives. The true flag adds "como_borrador", which makes
// the new voucher a draft.
QCoro::Task<QJsonObject> ComprobantesApi::crear(ComprobanteCompraCuerpo cuerpo)
{
    return escribir("POST", urlUnderApiAuth(kComprobantes + '/'), cuerpoComprobante(cuerpo, true).toJson(),
                    QStringLiteral("Error creando comprobante"), false, QStringLiteral("crear el comprobante"));
}

// Sends the same fields as crear but without "como_borrador", so the change says nothing about the
// draft state.
QCoro::Task<QJsonObject> ComprobantesApi::actualizarBorrador(qint64 idComprobante, ComprobanteCompraCuerpo cuerpo)
{
    return escribir("PATCH", urlUnderApiAuth(kComprobantes + '/' + id(idComprobante)),
                    cuerpoComprobante(cuerpo, false).toJson(), QStringLiteral("Error actualizando comprobante"), false,
                    QStringLiteral("actualizar el comprobante"));
}

QCoro::Task<QJsonObject> ComprobantesApi::confirmar(qint64 idComprobante, ImportesPorGasto montosPorGasto)
{
    OrderedJsonObject body;
    // Without amounts per expense the key is left out and the body is an empty object; the split
    // is then not stated by the client.
    if (!montosPorGasto.isEmpty()) {
        OrderedJsonArray montos;
        for (const ImportePorGasto &m : montosPorGasto)
            montos.append(OrderedJsonObject{{QStringLiteral("id_gasto"), m.idGasto}, {QStringLiteral("monto"), m.importe}});
        body.insert(QStringLiteral("montos_por_gasto"), montos);
    }
    // Passes true for `reglaB`, so a confirmation refused with a structured detail shows its
    // "mensaje" instead of raw JSON.
    return escribir("POST", urlUnderApiAuth(kComprobantes + '/' + id(idComprobante) + QStringLiteral("/confirmar")),
                    body.toJson(), QStringLiteral("Error confirmando comprobante"), true,
                    QStringLiteral("confirmar el comprobante"));
}

QCoro::Task<QJsonObject> ComprobantesApi::previewConfirmar(qint64 idComprobante)
{
    QCoro::Task<HttpResponse> reading =
        send("GET", urlUnderApiAuth(kComprobantes + '/' + id(idComprobante) + QStringLiteral("/confirmar/preview")),
             std::nullopt, options());
    const HttpResponse r = co_await std::move(reading);
    // Reads the refusal with the same rule as confirmar, but directly: this is a query, so the
    // warning that the operation may have been recorded does not apply.
    if (!r.isSuccess())
        throw ApiException(r.status, r.body,
                           statusPrefix(QStringLiteral("Error validando confirmación"), r.status)
                               + comprobantesDetalleErrorB(r.body));
    const QJsonValue answer = decodificar(r.body, QStringLiteral("validar la confirmación"));
    if (!answer.isObject())
        throw DecodeException(QStringLiteral("La respuesta del servidor al validar la confirmación no se pudo leer."));
    const QJsonValue data = answer.toObject().value(QStringLiteral("data"));
    // Accepts both shapes of answer: {"data": {...}} returns the inner object, and an object
    // without a "data" object is returned whole.
    co_return data.isObject() ? data.toObject() : answer.toObject();
}

QCoro::Task<QJsonObject> ComprobantesApi::generarConstanciaSustento(qint64 idGasto, Decimal monto, QString motivo,
                                                                    QString moneda, std::optional<qint64> idPago,
                                                                    std::optional<qint64> idComprobanteReferencia)
{
    OrderedJsonObject body{{QStringLiteral("id_gasto"), idGasto},
                           {QStringLiteral("monto"), monto},
                           {QStringLiteral("motivo"), motivo}};
    // Zero and negative ids count as absent, like an empty optional, so a caller's "none selected"
    // value of 0 does not reach the service as a reference.
    if (idPago && *idPago > 0)
        body.insert(QStringLiteral("id_pago"), *idPago);
    if (idComprobanteReferencia && *idComprobanteReferencia > 0)
        body.insert(QStringLiteral("id_comprobante_referencia"), *idComprobanteReferencia);
    // A blank currency is left out, so the request does not name one; otherwise it goes without
    // outer spaces.
    if (!moneda.trimmed().isEmpty())
        body.insert(QStringLiteral("moneda"), moneda.trimmed());
    return escribir("POST", urlUnderApiAuth(kComprobantes + QStringLiteral("/constancia-sustento")), body.toJson(),
                    QStringLiteral("Error generando constancia"), false, QStringLiteral("generar la constancia"));
}

// The suggestion is an aid, so a failed status or a body that is not a JSON object gives nothing
// and the form can go on without it. Exceptions thrown by the request itself are not caught and
// still reach the caller.
QCoro::Task<std::optional<QJsonObject>> ComprobantesApi::sugerirPrecioUnitario(qint64 idEconomico,
                                                                               QString rucProveedor)
{
    url_rules::QueryItems query{{QStringLiteral("id_economico"), id(idEconomico)}};
    if (!rucProveedor.trimmed().isEmpty())
        query.append({QStringLiteral("ruc_proveedor"), rucProveedor.trimmed()});
    QCoro::Task<HttpResponse> reading =
        send("GET", urlUnderApiAuth(kComprobantes + QStringLiteral("/sugerencia-precio-unitario"), query),
             std::nullopt, options());
    const HttpResponse r = co_await std::move(reading);
    if (!r.isSuccess())
        co_return std::nullopt;
    co_return objetoJson(r.body);
}

QCoro::Task<QList<QJsonObject>> ComprobantesApi::listarCandidatosProveedor(qint64 idEconomico)
{
    const url_rules::QueryItems query{{QStringLiteral("id_economico"), id(idEconomico)},
                                      {QStringLiteral("top_n"), QStringLiteral("20")}};
    QCoro::Task<HttpResponse> reading = send(
        "GET", urlUnderApiAuth(kComprobantes + QStringLiteral("/candidatos-proveedor"), query), std::nullopt, options());
    const HttpResponse r = co_await std::move(reading);
    QList<QJsonObject> out;
    // A failed status looks the same to the caller as having no candidates. The loop below is just
    // as lenient, skipping rows that are not objects where listar would throw.
    if (!r.isSuccess())
        co_return out;
    for (const QJsonValue &row : objetoJson(r.body).value_or(QJsonObject()).value(QStringLiteral("items")).toArray())
        if (row.isObject())
            out.append(row.toObject());
    co_return out;
}

// Collects the RUCs to leave out into a set, so repeated entries count once. A failed status gives
// an empty set, which means that nothing is excluded.
QCoro::Task<QSet<QString>> ComprobantesApi::listarRucsExcluidosOtroEconomico(qint64 idEconomico)
{
    const url_rules::QueryItems query{{QStringLiteral("id_economico"), id(idEconomico)},
                                      {QStringLiteral("min_peso"), QStringLiteral("0.5")}};
    QCoro::Task<HttpResponse> reading =
        send("GET", urlUnderApiAuth(kComprobantes + QStringLiteral("/candidatos-excluir-otro-economico"), query),
             std::nullopt, options());
    const HttpResponse r = co_await std::move(reading);
    QSet<QString> out;
    if (!r.isSuccess())
        co_return out;
    // Keeps entries of exactly eleven digits after trimming; one with ten digits, a hyphen or a
    // letter is dropped without an error.
    static const QRegularExpression ruc(QStringLiteral("^[0-9]{11}$"));
    for (const QJsonValue &v : objetoJson(r.body).value_or(QJsonObject()).value(QStringLiteral("items")).toArray()) {
        const QString text = json::text(v).trimmed();
        if (ruc.match(text).hasMatch())
            out.insert(text);
    }
    co_return out;
}

QCoro::Task<std::optional<QByteArray>> ComprobantesApi::downloadArchivo(qint64 idArchivo)
{
    // The id is a number: no stored name ever becomes part of a path here.
    CallOptions o;
    // Replaces the general deadline, since a file can take longer than a JSON answer, and gives
    // the time-out its own words.
    o.deadline = m_deadlineDescarga;
    o.timeoutMessage = QStringLiteral("La descarga del archivo tardó demasiado. Intentá de nuevo.");
    // The request has no JSON body, so it asks not to be labelled as JSON.
    o.jsonContentType = false;
    return getBytesOrNone(*this, urlUnderApiAuth(QStringLiteral("/archivos/") + id(idArchivo) + QStringLiteral("/download")),
                          o);
}

QCoro::Task<QJsonObject> ComprobantesApi::uploadAdjunto(QByteArray bytes, QString fileName,
                                                        std::optional<QString> contentType)
{
    // A missing type and a blank one are treated alike: the check is skipped and the part is built
    // with an empty type. Any other text must pass tipoMimeValido before a request is made.
    const QString tipo = contentType.value_or(QString()).trimmed();
    if (!tipo.isEmpty() && !tipoMimeValido(tipo))
        throw AppException(QStringLiteral("El tipo de archivo «%1» no es válido.").arg(tipo));
    // Refused inside the task, so the caller reads it as any other outcome.
    MultipartFile file{QStringLiteral("file"), std::move(fileName), tipo.toUtf8(), std::move(bytes)};
    QCoro::Task<QJsonObject> subida = upload(kComprobantes + QStringLiteral("/upload-adjunto"), std::move(file),
                                             QStringLiteral("Error subiendo adjunto"));
    co_return co_await std::move(subida);
}

// The type is fixed, so unlike uploadAdjunto there is nothing to check and the task of upload is
// returned directly.
QCoro::Task<QJsonObject> ComprobantesApi::uploadXmlFiscal(QByteArray bytes, QString fileName)
{
    MultipartFile file{QStringLiteral("file"), std::move(fileName), QByteArray("application/xml"), std::move(bytes)};
    return upload(kComprobantes + QStringLiteral("/upload-xml-fiscal"), std::move(file),
                  QStringLiteral("Error subiendo XML"));
}

// Sends one file as a multipart form and returns the whole answer object, not its "data" member as
// escribir does. Callers must look for their fields at the root.
QCoro::Task<QJsonObject> ComprobantesApi::upload(QString path, MultipartFile file, QString failurePrefix)
{
    QList<MultipartFile> files{std::move(file)};
    QCoro::Task<HttpResponse> sending = sendMultipart(urlUnderApiAuth(path), {}, std::move(files), options());
    const HttpResponse r = co_await std::move(sending);
    // A refusal shows the body as plain text, without looking for "detail", unless the outcome is
    // unknown; then the warning about a possible record replaces it.
    if (!r.isSuccess())
        throw ApiException(r.status, r.body, statusPrefix(failurePrefix, r.status) + detalleDeEscritura(r, cuerpoComoTexto));
    const QJsonValue answer = decodificar(r.body, QStringLiteral("subir el archivo"));
    if (!answer.isObject())
        throw DecodeException(QStringLiteral("La respuesta del servidor al subir el archivo no se pudo leer."));
    co_return answer.toObject();
}

QCoro::Task<QJsonObject> ComprobantesApi::extraerArchivo(QByteArray bytes, QString fileName)
{
    CallOptions o;
    // Reading a file's contents has its own limit, set together with the download one in
    // setDeadlinesArchivos.
    o.deadline = m_deadlineExtraccion;
    o.timeoutMessage = QStringLiteral("La lectura del archivo tardó demasiado. Intentá de nuevo.");
    // The part is given no type here, unlike the XML upload, so it carries just its name and
    // bytes.
    QList<MultipartFile> files{MultipartFile{QStringLiteral("file"), std::move(fileName), {}, std::move(bytes)}};
    QCoro::Task<HttpResponse> sending =
        sendMultipart(urlUnderApiAuth(kComprobantes + QStringLiteral("/extract-file")), {}, std::move(files), o);
    const HttpResponse r = co_await std::move(sending);
    // A failure is worded with the first detail rule and without the warning used for writes, as
    // the call is treated as a reading of the file.
    if (!r.isSuccess())
        throw ApiException(r.status, r.body,
                           statusPrefix(QStringLiteral("Error extrayendo archivo"), r.status)
                               + comprobantesDetalleErrorA(r.body));
    const QJsonValue data = decodificar(r.body, QStringLiteral("leer el archivo")).toObject().value(QStringLiteral("data"));
    // Success still requires an object under "data"; an answer without one throws, so the caller
    // does not mistake it for a file with no fields.
    if (!data.isObject())
        throw DecodeException(QStringLiteral("La respuesta del servidor al leer el archivo no trae sus datos."));
    co_return data.toObject();
}
