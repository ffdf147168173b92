/*
 * Turns calls about services, their guides, weight tickets, attachments and certificates into HTTP
 * requests, and the answers into typed values or exceptions. A public method builds its URL with
 * serviciosUrl and its body with a helper from the anonymous namespace, then usually hands both to
 * objectCall, voidCall or multipartCall. Those await the base client, throw an ApiException with a
 * readable Spanish detail when the status is not a success, and otherwise decode the JSON. Calls
 * that need the raw response, such as list, create and the certificate preview, use send directly
 * and repeat the same status check. The constructors must wrap the token provider before the base
 * client receives it, because requests take their token through that wrapper.
 */
#include "features/modules/servicios/api/servicios_api.h"

#include "core/api/json_readers.h"
#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"
#include "core/async/worker.h"
#include "features/modules/servicios/api/servicios_api_internal.h"

#include <QBuffer>
#include <QDebug>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

using namespace servicios_api_internal;

namespace {

// Returns an optional only because the call helpers take one, where none means a request without a
// body; this one is always set. QJsonObject keeps its keys sorted, so the text does not follow the
// order of insertion.
std::optional<QByteArray> jsonBodyOf(const QJsonObject &map)
{
    return QJsonDocument(map).toJson(QJsonDocument::Compact);
}

// One page of services, decoded. A service that cannot be read is left out
// and logged by its id (never its content).
ServiciosPage servicesPageOf(const QByteArray &utf8)
{
    // Damage to one element costs only that element: it is counted in skipped and the loop goes
    // on. The catch covers AppException alone, so any other exception still fails the whole page.
    const QJsonObject answer = objectOfBody(utf8);
    const QJsonArray items = itemsOf(answer);
    ServiciosPage page;
    page.items.reserve(items.size());
    for (const QJsonValue &item : items) {
        if (!item.isObject()) {
            ++page.skipped;
            qWarning().noquote() << "[ServiciosApi] Servicio omitido: el elemento no es un objeto.";
            continue;
        }
        try {
            page.items.append(Servicio::fromJson(item.toObject()));
        } catch (const AppException &e) {
            ++page.skipped;
            // Only a numeric id reaches the log. An id that is missing or is a string is logged as
            // "ilegible", which keeps text from the service itself out of the log line.
            const QJsonValue id = item.toObject().value(QStringLiteral("id_servicio"));
            const QString idText = id.isDouble() ? json::text(id) : QStringLiteral("ilegible");
            qWarning().noquote() << "[ServiciosApi] Servicio omitido (id_servicio" << idText + "):" << e.message();
        }
    }
    // The size passed is that of the raw array, skipped elements included. With 10 elements of
    // which 2 cannot be read, totalOf gets 10 while page.items holds 8 and page.skipped is 2.
    page.total = totalOf(answer, items.size(), &page.totalGiven);
    return page;
}

// Pages past the inline limit are decoded on a worker, so the window keeps painting.
QCoro::Task<ServiciosPage> decodeServicesPage(QByteArray utf8)
{
    // A body of exactly kInlineDecodeLimit bytes is still decoded here; one byte more goes to the
    // worker.
    if (utf8.size() <= worker::kInlineDecodeLimit) {
        ServiciosPage page = servicesPageOf(utf8);
        co_return page;
    }
    // The bytes are moved into the lambda, so the worker owns its copy and shares nothing with
    // this coroutine. utf8 must not be read after this line.
    QCoro::Task<ServiciosPage> decoding = worker::run([utf8 = std::move(utf8)] { return servicesPageOf(utf8); });
    co_return co_await std::move(decoding);
}

// Awaits the call and reduces its answer to exactly three text keys, so readers need no checks of
// their own; other keys are dropped. A missing or null key gets its fallback, but a value of
// another type throws. For example, an answer with just fecha_desde "2024-03-01" yields that date,
// an empty fecha_hasta and fuente "auto".
QCoro::Task<QJsonObject> ventanaAfter(QCoro::Task<QJsonObject> call)
{
    const QJsonObject answer = co_await std::move(call);
    QJsonObject out;
    const auto take = [&answer, &out](const QString &key, const QString &fallback) {
        const QJsonValue value = answer.value(key);
        if (value.isUndefined() || value.isNull()) {
            out.insert(key, fallback);
            return;
        }
        if (!value.isString())
            throw DecodeException(QStringLiteral("FormatException: \"%1\" no es un texto.").arg(key));
        out.insert(key, value.toString());
    };
    take(QStringLiteral("fecha_desde"), QString());
    take(QStringLiteral("fecha_hasta"), QString());
    take(QStringLiteral("fuente"), QStringLiteral("auto"));
    co_return out;
}

// There is no catch around fromJson, unlike in servicesPageOf: an exception from one attachment
// fails the whole list instead of leaving that one out.
QCoro::Task<QList<ServicioAdjunto>> adjuntosAfter(QCoro::Task<QJsonObject> call)
{
    const QJsonObject answer = co_await std::move(call);
    QList<ServicioAdjunto> out;
    for (const QJsonObject &item : mapsOf(answer))
        out.append(ServicioAdjunto::fromJson(item));
    co_return out;
}

// "type/subtype" with optional parameters, in the characters a header allows.
bool isMediaType(const QString &text)
{
    // Built once and reused. "image/png" and "text/plain; charset=utf-8" match; "image" has no
    // subtype and "image/png;" ends in a separator without a parameter, so both fail.
    static const QRegularExpression pattern(QStringLiteral(
        "^[!#$%&'*+.^_`|~0-9A-Za-z-]+/[!#$%&'*+.^_`|~0-9A-Za-z-]+"
        "(\\s*;\\s*[!#$%&'*+.^_`|~0-9A-Za-z-]+=([!#$%&'*+.^_`|~0-9A-Za-z-]+|\"[^\"\\r\\n\\\\]*\"))*\\s*$"));
    return pattern.match(text.trimmed()).hasMatch();
}

// Without an id the list stays empty, so the request carries no id_servicio at all instead of an
// empty or zero one.
url_rules::QueryItems idServicioQuery(const std::optional<qint64> &idServicio)
{
    url_rules::QueryItems query;
    if (idServicio)
        query.append({QStringLiteral("id_servicio"), QString::number(*idServicio)});
    return query;
}

// The guide number is put in exactly as given, with no trimming and no check for empty text; the
// date and the ids go through the shared helpers. The field names are the form keys the server
// reads, so renaming one here changes the request.
QList<MultipartField> remitenteFields(const RemitenteConfirmado &v)
{
    QList<MultipartField> fields{{QStringLiteral("numero_guia_remision"), v.numeroGuiaRemision}};
    addTrimmedField(fields, "fecha_guia_remision", v.fechaGuiaRemision);
    addIdField(fields, "id_cliente", v.idCliente);
    addIdField(fields, "id_conductor", v.idConductor);
    addIdField(fields, "id_vehiculo", v.idVehiculo);
    addIdField(fields, "id_vehiculo_secundario", v.idVehiculoSecundario);
    addIdField(fields, "id_flete", v.idFlete);
    addIdField(fields, "id_ejecutora", v.idEjecutora);
    return fields;
}

QList<MultipartField> transportistaFields(const QString &numero, const std::optional<QString> &fecha)
{
    QList<MultipartField> fields{{QStringLiteral("numero_guia_transportista"), numero}};
    addTrimmedField(fields, "fecha_guia_transportista", fecha);
    return fields;
}

QList<MultipartField> ticketFields(const TicketPesoConfirmado &v)
{
    QList<MultipartField> fields;
    addTrimmedField(fields, "numero_ticket_peso", v.numeroTicketPeso);
    addTrimmedField(fields, "peso_ticket", v.pesoTicket);
    addTrimmedField(fields, "unidad_ticket", v.unidadTicket);
    addTrimmedField(fields, "fecha_ticket_peso", v.fechaTicketPeso);
    addTrimmedField(fields, "cantidad_bolsas_ticket", v.cantidadBolsasTicket);
    // The gross and tare weights are appended directly, so both fields are always in the form,
    // even when their trimmed text is empty.
    fields.append(MultipartField{QStringLiteral("peso_bruto_kg"), v.pesoBrutoKg.trimmed()});
    fields.append(MultipartField{QStringLiteral("peso_tara_kg"), v.pesoTaraKg.trimmed()});
    // The raw extraction travels as compact JSON text inside one form field. An unset or empty
    // object adds no field.
    if (v.extractedTicketRaw && !v.extractedTicketRaw->isEmpty())
        fields.append(MultipartField{
            QStringLiteral("extracted_ticket_raw"),
            QString::fromUtf8(QJsonDocument(*v.extractedTicketRaw).toJson(QJsonDocument::Compact))});
    return fields;
}

// Builds the creation body in a fixed key order. An unset value leaves its key out instead of
// sending null, while a text that is set but empty is still sent: origen set to "" gives
// "origen":"", and origen unset gives no key.
OrderedJsonObject servicioNuevoBody(const ServicioNuevo &n)
{
    OrderedJsonObject body;
    // Keys pass through QLatin1String, so they must stay plain ASCII literals.
    const auto text = [&body](const char *key, const std::optional<QString> &value) {
        if (value)
            body.insert(QLatin1String(key), *value);
    };
    const auto id = [&body](const char *key, const std::optional<qint64> &value) {
        if (value)
            body.insert(QLatin1String(key), *value);
    };
    text("codigo", n.codigo);
    text("fecha_servicio", n.fechaServicio);
    id("id_cliente", n.idCliente);
    id("id_conductor", n.idConductor);
    id("id_vehiculo", n.idVehiculo);
    id("id_vehiculo_secundario", n.idVehiculoSecundario);
    id("id_flete", n.idFlete);
    id("id_ejecutora", n.idEjecutora);
    text("origen", n.origen);
    text("destino", n.destino);
    text("descripcion_carga", n.descripcionCarga);
    text("observaciones", n.observaciones);
    return body;
}

} // namespace

// Delegates so that one TokenWait object exists as a named parameter of the other constructor,
// which needs it twice: to wrap the provider and to keep as a member.
ServiciosApi::ServiciosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, Times times)
    : ServiciosApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId), times,
                   TokenWait(tokenAttempts, times.tokenRetryWait, noTokenMessage))
{
}

// The base class is initialised before the members, so wait.wrap runs while wait is still whole,
// and only then is wait moved into m_tokenWait. The wait is tied to the client's lifetime in the
// body, because lifetime() needs the base already built.
ServiciosApi::ServiciosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, Times times, TokenWait wait)
    : ApiClient(std::move(baseUrl), wait.wrap(std::move(getToken)), std::move(getOrgId))
    , m_times(times)
    , m_tokenWait(std::move(wait))
{
    m_tokenWait.bindClient(lifetime());
}

// Callers pass plain query values, such as the search text, and encoding happens only here.
// Encoding a value beforehand would encode it twice.
QUrl ServiciosApi::serviciosUrl(const QString &path, const url_rules::QueryItems &query) const
{
    return url_rules::withEncodedQuery(urlPlain(path), url_rules::encodeQueryForm(query));
}

// Picks the decoding from the headers. Without a charset, a JSON type is read as UTF-8 and any
// other type as Latin-1, so the byte E9 in a plain text body becomes "é". A charset that Qt does
// not know falls back to UTF-8.
QString ServiciosApi::responseText(const HttpResponse &response)
{
    const QByteArray charset = charsetOf(response);
    if (charset.isEmpty())
        return isJsonType(response) ? QString::fromUtf8(response.body) : QString::fromLatin1(response.body);
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromUtf8(response.body);
    return decoder.decode(response.body);
}

// Reduces an error body to one message for the user. It tries "detail" as a text, then as a list
// of validation entries, and otherwise returns the whole trimmed body. The order of the text
// checks matters, since the first match wins.
QString ServiciosApi::safeDetailFromBody(const QString &body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Respuesta vacía del servidor.");
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8());
    // A body that is not a JSON object, such as plain text, an HTML page or a bare array, is
    // returned as it came.
    if (!doc.isObject())
        return trimmed;
    const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
    if (detail.isString() && !detail.toString().trimmed().isEmpty()) {
        const QString t = detail.toString().trimmed();
        // The lowercase copy serves only for matching. Messages are built from t, so ticket
        // numbers and names keep their original case.
        const QString l = t.toLower();
        if (l.startsWith(QStringLiteral("faltan datos para generar guía virtual")))
            return QStringLiteral("Faltan datos mínimos para generar la guía virtual. Completa Cliente, Conductor, "
                                  "Vehículo y Flete.");
        if (l.contains(QLatin1String("falta id_flete")))
            return QStringLiteral("Falta seleccionar Flete para generar el ticket virtual.");
        // This text already says what is wrong in words for the user, so it passes through
        // untouched, before the checks for raw database errors below.
        if (l.contains(QStringLiteral("el número de ticket")) && l.contains(QStringLiteral("ya está registrado")))
            return t;
        // Recognises the duplicate ticket by the name of the unique index, or by the column name
        // together with "duplicate key", and replaces the database text with a sentence.
        if (l.contains(QLatin1String("ux_oper_servicios_org_ticket_peso"))
            || (l.contains(QLatin1String("numero_ticket_peso")) && l.contains(QLatin1String("duplicate key")))) {
            // Expects the ticket as the second value of a two-column key: "(id_org,
            // numero_ticket_peso)=(3, T-100)" captures "T-100". A key with a single value has no
            // comma and does not match; captured(1) is then empty and the message without a number
            // is used.
            static const QRegularExpression pair(QStringLiteral("numero_ticket_peso\\)=\\([^,]+,\\s*([^)]+)\\)"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const QString ticket = pair.match(t).captured(1).trimmed();
            if (!ticket.isEmpty())
                return QStringLiteral("El número de ticket ") + ticket
                    + QStringLiteral(" ya está registrado en otro servicio activo.");
            return QStringLiteral("El número de ticket ya está registrado en otro servicio activo.");
        }
        return t;
    }
    if (detail.isArray()) {
        QStringList parts;
        // Entries that are not objects, or whose msg is missing, null or blank, are skipped, so
        // one malformed entry does not hide the others.
        for (const QJsonValue &item : detail.toArray()) {
            if (!item.isObject())
                continue;
            const QJsonObject o = item.toObject();
            const QJsonValue msgValue = o.value(QStringLiteral("msg"));
            if (msgValue.isUndefined() || msgValue.isNull())
                continue;
            const QString msg = json::text(msgValue).trimmed();
            if (msg.isEmpty())
                continue;
            QString field;
            const QJsonValue loc = o.value(QStringLiteral("loc"));
            // The last element of loc is the field itself; those before it say where it sits. With
            // loc ["body","fecha_servicio"] and msg "field required" the part becomes
            // "fecha_servicio: field required".
            if (loc.isArray() && !loc.toArray().isEmpty())
                field = json::text(loc.toArray().last());
            // Here the server's msg is replaced, not extended. The limit of 100 is written into
            // the text, so a change of maxPageSize must be repeated here.
            if (field == QLatin1String("page_size"))
                parts << QStringLiteral("page_size inválido (máximo 100).");
            else if (!field.isEmpty())
                parts << field + QStringLiteral(": ") + msg;
            else
                parts << msg;
        }
        if (!parts.isEmpty())
            return parts.join(QLatin1Char(' '));
    }
    // Reached when detail is missing, blank or of another type, or when its list gave no usable
    // entry. The raw body is shown rather than nothing.
    return trimmed;
}

namespace {

// Keeps the status and the original body in the exception and puts the readable detail in its
// message, for example "Crear servicio falló (409): " followed by the detail. With alwaysUtf8 set,
// the caller asks for the body to be read as UTF-8 whatever the headers say.
ApiException labelledException(const QString &label, const HttpResponse &response, bool alwaysUtf8)
{
    return ApiException(response.status, response.body,
                        label + QStringLiteral(" falló (") + QString::number(response.status) + QStringLiteral("): ")
                            + ServiciosApi::safeDetailFromBody(bodyTextOf(response, alwaysUtf8)));
}

} // namespace

ApiException ServiciosApi::httpException(const QString &label, const HttpResponse &response)
{
    return labelledException(label, response, false);
}

// Goes by the ending of the name alone and ignores case, so "GUIA.PDF" gives application/pdf; the
// bytes are not looked at. Any other ending gives none, which multipartFile turns into an empty
// content type.
std::optional<QByteArray> ServiciosApi::mediaTypeFromFilename(const QString &filename)
{
    const QString lower = filename.toLower();
    if (lower.endsWith(QLatin1String(".pdf")))
        return QByteArray("application/pdf");
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        return QByteArray("image/jpeg");
    if (lower.endsWith(QLatin1String(".png")))
        return QByteArray("image/png");
    if (lower.endsWith(QLatin1String(".webp")))
        return QByteArray("image/webp");
    return std::nullopt;
}

// A type given by the caller wins over the file name, but it must have the form of a media type or
// the call throws. A bad type is never silently replaced by the one guessed from the name.
MultipartFile ServiciosApi::multipartFile(const QByteArray &bytes, const QString &filename, const QString &field,
                                          const std::optional<QString> &mimeType)
{
    MultipartFile file;
    file.field = field;
    file.fileName = filename;
    file.bytes = bytes;
    if (mimeType) {
        if (!isMediaType(*mimeType))
            throw AppException(QStringLiteral("Tipo de archivo no válido: ") + *mimeType);
        file.contentType = mimeType->trimmed().toLatin1();
    } else {
        file.contentType = mediaTypeFromFilename(filename).value_or(QByteArray());
    }
    return file;
}

// Gives the two phases of a request separate limits, each with its own message, so a timeout can
// tell the user which phase ran out.
CallOptions ServiciosApi::phased(std::chrono::milliseconds head, QString headMessage, std::chrono::milliseconds body,
                                 QString bodyMessage) const
{
    CallOptions options;
    options.phases = HttpPhaseDeadlines{head, std::move(headMessage), body, std::move(bodyMessage)};
    return options;
}

// ---- common calls ----

namespace {

// A proposal reads a document and stores nothing: its "ok": false is the
// reading's own answer, which the sheet words.
CallOptions opcionesDePropuesta(CallOptions options = {})
{
    // Only this flag is changed, so deadlines already placed by phased survive.
    // autoProposeTicketPeso depends on that when it passes its own options through here.
    options.refusalInSuccess = false;
    return options;
}

} // namespace

// Parameters are taken by value on purpose: a coroutine outlives the expression that started it,
// and references to the caller's temporaries would dangle after the first suspension. Keep it so
// when adding parameters.
QCoro::Task<QJsonObject> ServiciosApi::objectCall(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                                  QString label, CallOptions options)
{
    QCoro::Task<HttpResponse> sending = send(std::move(method), std::move(url), std::move(body), std::move(options));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw labelledException(label, r, false);
    // The bytes are first brought to UTF-8 according to the response's charset, because the JSON
    // parser reads only UTF-8.
    co_return objectOfBody(utf8BodyOf(r, false));
}

// Same path as objectCall, but the body of a successful answer is not decoded, so an empty one is
// fine.
QCoro::Task<void> ServiciosApi::voidCall(QByteArray method, QUrl url, std::optional<QByteArray> body, QString label,
                                         CallOptions options)
{
    QCoro::Task<HttpResponse> sending = send(std::move(method), std::move(url), std::move(body), std::move(options));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw labelledException(label, r, false);
}

QCoro::Task<QJsonObject> ServiciosApi::multipartCall(QUrl url, QList<MultipartField> fields, QList<MultipartFile> files,
                                                     QString label, CallOptions options)
{
    QCoro::Task<HttpResponse> sending =
        sendMultipart(std::move(url), std::move(fields), std::move(files), std::move(options));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw labelledException(label, r, true);
    // Unlike objectCall, the bytes go to the parser as they are and a charset header is ignored;
    // the error branch above passes true to match.
    co_return objectOfBody(r.body);
}

// Turns an ApiException into none, so callers can treat a missing file as an ordinary result;
// other exceptions still reach them. An empty file is not none: it returns a set optional holding
// zero bytes.
QCoro::Task<std::optional<QByteArray>> ServiciosApi::bytesOrNone(QUrl url)
{
    // The buffer lives in the coroutine frame, so the pointer given to download stays valid while
    // the transfer is suspended.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<HttpResponse> fetching = download(std::move(url), &sink);
        co_await std::move(fetching);
        // Copied only after the download has finished, so a transfer that fails halfway never
        // returns partial bytes.
        bytes = sink.data();
    } catch (const ApiException &) {
        bytes.reset();
    }
    co_return bytes;
}

// ---- services ----

QCoro::Task<Servicio> ServiciosApi::getById(qint64 idServicio)
{
    QCoro::Task<QJsonObject> reading =
        objectCall("GET", serviciosUrl(servicioPath(idServicio)), std::nullopt, QStringLiteral("Obtener servicio"));
    const QJsonObject answer = co_await std::move(reading);
    // The service sits under "data". If that is missing or not an object the call throws, rather
    // than returning a service with blank fields.
    const QJsonValue data = answer.value(QStringLiteral("data"));
    if (!data.isObject())
        throw DecodeException(QStringLiteral("FormatException: la respuesta no trae el servicio."));
    co_return Servicio::fromJson(data.toObject());
}

QCoro::Task<ServiciosPage> ServiciosApi::list(int pageSize, bool pendienteGrt, std::optional<QString> search, int page)
{
    // Both numbers are brought into range before sending: page 0 or -3 becomes 1, a pageSize of 0
    // becomes 1, and one above maxPageSize becomes maxPageSize.
    url_rules::QueryItems query{{QStringLiteral("page"), QString::number(std::max(page, 1))},
                                {QStringLiteral("page_size"), QString::number(std::clamp(pageSize, 1, maxPageSize))}};
    // A search made only of spaces counts as no search, and the filter below is sent only when it
    // is on; when off, its key is absent rather than "false".
    if (search && !search->trimmed().isEmpty())
        query.append({QStringLiteral("search"), search->trimmed()});
    if (pendienteGrt)
        query.append({QStringLiteral("pendiente_grt"), QStringLiteral("true")});
    QCoro::Task<HttpResponse> sending = send("GET", serviciosUrl(kPrefix, query));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw labelledException(QStringLiteral("Listar servicios"), r, false);
    // Uses the raw response instead of objectCall, which would parse the JSON on this thread and
    // defeat the worker used for large pages.
    QCoro::Task<ServiciosPage> decoding = decodeServicesPage(utf8BodyOf(r, false));
    co_return co_await std::move(decoding);
}

QCoro::Task<qint64> ServiciosApi::create(ServicioNuevo nuevo)
{
    QCoro::Task<HttpResponse> sending = send("POST", serviciosUrl(kPrefix), orderedBodyOf(servicioNuevoBody(nuevo)));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw labelledException(QStringLiteral("Crear servicio"), r, false);
    // Only the new service's id is taken from the answer. Callers that need the stored service
    // must read it with getById.
    co_return wholeIdOf(r, QStringLiteral("id_servicio"));
}

// Not a coroutine itself: the body is built in full before voidCall starts, so nothing refers to
// input afterwards.
QCoro::Task<void> ServiciosApi::update(qint64 idServicio, ServicioGeneralInput input)
{
    return voidCall("PUT", serviciosUrl(servicioPath(idServicio)), jsonBodyOf(servicioActualizacionJson(input)),
                    QStringLiteral("Actualizar servicio"));
}

// Sends to the same path with the same label as the overload above. The argument's type alone
// decides which JSON builder runs, and so which fields the PUT carries.
QCoro::Task<void> ServiciosApi::update(qint64 idServicio, ServicioSeleccionGuia seleccion)
{
    return voidCall("PUT", serviciosUrl(servicioPath(idServicio)), jsonBodyOf(servicioSeleccionGuiaJson(seleccion)),
                    QStringLiteral("Actualizar servicio"));
}

// The body is a fixed literal with es_activo false, so this call can only deactivate a service.
QCoro::Task<void> ServiciosApi::setActive(qint64 idServicio)
{
    return voidCall("PATCH", serviciosUrl(servicioPath(idServicio, QStringLiteral("/status"))),
                    QByteArray("{\"es_activo\":false}"), QStringLiteral("Cambiar estado"));
}

QCoro::Task<void> ServiciosApi::confirmarServicioCompleto(qint64 idServicio)
{
    return voidCall("POST", serviciosUrl(servicioPath(idServicio, QStringLiteral("/confirmar-completo"))), std::nullopt,
                    QStringLiteral("Confirmar servicio completo"));
}

// The three stage patches differ only in path suffix, JSON builder and label. The suffix and the
// builder belong together, so change them as a pair.
QCoro::Task<void> ServiciosApi::patchRemitente(qint64 idServicio, ServicioRemitentePatch patch)
{
    return voidCall("PATCH", serviciosUrl(servicioPath(idServicio, QStringLiteral("/remitente"))),
                    jsonBodyOf(servicioRemitentePatchJson(patch)), QStringLiteral("Actualizar remitente"));
}

QCoro::Task<void> ServiciosApi::patchTransportista(qint64 idServicio, ServicioTransportistaPatch patch)
{
    return voidCall("PATCH", serviciosUrl(servicioPath(idServicio, QStringLiteral("/transportista"))),
                    jsonBodyOf(servicioTransportistaPatchJson(patch)), QStringLiteral("Actualizar transportista"));
}

QCoro::Task<void> ServiciosApi::patchTicketPeso(qint64 idServicio, ServicioTicketPesoPatch patch)
{
    return voidCall("PATCH", serviciosUrl(servicioPath(idServicio, QStringLiteral("/ticket-peso"))),
                    jsonBodyOf(servicioTicketPesoPatchJson(patch)), QStringLiteral("Actualizar ticket"));
}

// The task is handed over still running; mapsAfter awaits it and extracts the list, so an HTTP
// error surfaces when the caller awaits the result.
QCoro::Task<QList<QJsonObject>> ServiciosApi::listValidaciones(qint64 idServicio)
{
    return mapsAfter(objectCall("GET", serviciosUrl(servicioPath(idServicio, QStringLiteral("/validaciones"))),
                                std::nullopt, QStringLiteral("Listar validaciones del servicio")));
}

QCoro::Task<QJsonObject> ServiciosApi::getVentanaServicio(qint64 idServicio)
{
    return ventanaAfter(objectCall("GET", serviciosUrl(servicioPath(idServicio, QStringLiteral("/ventana"))),
                                   std::nullopt, QStringLiteral("Ventana servicio")));
}

// The limit is sent as given, with no clamping like that of list.
QCoro::Task<QStringList> ServiciosApi::listDescripcionesCargaCatalogo(int limit)
{
    return textsAfter(objectCall("GET",
                                 serviciosUrl(kPrefix + QStringLiteral("catalogo/descripciones-carga"),
                                              {{QStringLiteral("limit"), QString::number(limit)}}),
                                 std::nullopt, QStringLiteral("Catálogo descripciones de carga")),
                      false);
}

// ---- stage documents ----

QCoro::Task<QJsonObject> ServiciosApi::virtualRemitente(qint64 idServicio, ServicioGuiaVirtualInput input)
{
    // A 2xx that refuses throws from the base client, in the service's words.
    return objectCall("POST", serviciosUrl(servicioPath(idServicio, QStringLiteral("/virtual/remitente"))),
                      jsonBodyOf(servicioGuiaVirtualJson(input, ServicioGuia::remitente)),
                      QStringLiteral("Virtual remitente"));
}

// Shares its input type with virtualRemitente, so the ServicioGuia value is what tells the builder
// which guide to write. It must agree with the path, since the compiler cannot notice a mismatch.
QCoro::Task<QJsonObject> ServiciosApi::virtualTransportista(qint64 idServicio, ServicioGuiaVirtualInput input)
{
    return objectCall("POST", serviciosUrl(servicioPath(idServicio, QStringLiteral("/virtual/transportista"))),
                      jsonBodyOf(servicioGuiaVirtualJson(input, ServicioGuia::transportista)),
                      QStringLiteral("Virtual transportista"));
}

QCoro::Task<QJsonObject> ServiciosApi::virtualTicketPeso(qint64 idServicio, ServicioTicketVirtualInput input)
{
    return objectCall("POST", serviciosUrl(servicioPath(idServicio, QStringLiteral("/virtual/ticket-peso"))),
                      jsonBodyOf(servicioTicketVirtualJson(input)), QStringLiteral("Virtual ticket"));
}

// The service id is optional and goes in the query, not in the path, so a document can be read
// without naming a service.
QCoro::Task<QJsonObject> ServiciosApi::autoProposeRemitente(QByteArray bytes, QString filename,
                                                            std::optional<qint64> idServicio)
{
    return multipartCall(serviciosUrl(kPrefix + QStringLiteral("auto/remitente"), idServicioQuery(idServicio)), {},
                         {multipartFile(bytes, filename)}, QStringLiteral("Automático remitente"), opcionesDePropuesta());
}

QCoro::Task<QJsonObject> ServiciosApi::autoProposeTransportista(QByteArray bytes, QString filename,
                                                                std::optional<qint64> idServicio)
{
    return multipartCall(serviciosUrl(kPrefix + QStringLiteral("auto/transportista"), idServicioQuery(idServicio)), {},
                         {multipartFile(bytes, filename)}, QStringLiteral("Automático transportista"), opcionesDePropuesta());
}

// The only proposal here with its own deadlines. Its first message sends the user to manual entry,
// which remains possible because a proposal stores nothing.
QCoro::Task<QJsonObject> ServiciosApi::autoProposeTicketPeso(QByteArray bytes, QString filename,
                                                             std::optional<qint64> idServicio)
{
    return multipartCall(serviciosUrl(kPrefix + QStringLiteral("auto/ticket-peso"), idServicioQuery(idServicio)), {},
                         {multipartFile(bytes, filename)}, QStringLiteral("Automático ticket peso"),
                         opcionesDePropuesta(phased(m_times.proposeTicketHead,
                                          QStringLiteral("La extracción está tardando demasiado. Puedes ingresar los "
                                                         "datos manualmente."),
                                          m_times.proposeTicketBody,
                                          QStringLiteral("Respuesta del servidor tardó demasiado."))));
}

// Sends the document again together with the confirmed values, since the proposal kept neither. It
// does not use opcionesDePropuesta, so a refusal inside a 2xx keeps the default handling.
QCoro::Task<QJsonObject> ServiciosApi::autoConfirmRemitente(QByteArray bytes, QString filename, qint64 idServicio,
                                                            RemitenteConfirmado values)
{
    return multipartCall(serviciosUrl(servicioPath(idServicio, QStringLiteral("/auto/remitente/confirm"))),
                         remitenteFields(values), {multipartFile(bytes, filename)},
                         QStringLiteral("Confirmar automático remitente"));
}

QCoro::Task<QJsonObject> ServiciosApi::autoConfirmTransportista(QByteArray bytes, QString filename, qint64 idServicio,
                                                                QString numeroGuiaTransportista,
                                                                std::optional<QString> fechaGuiaTransportista)
{
    return multipartCall(serviciosUrl(servicioPath(idServicio, QStringLiteral("/auto/transportista/confirm"))),
                         transportistaFields(numeroGuiaTransportista, fechaGuiaTransportista),
                         {multipartFile(bytes, filename)}, QStringLiteral("Confirmar automático transportista"));
}

// Uses the confirm deadlines, which are set apart from those of the proposal in m_times.
QCoro::Task<QJsonObject> ServiciosApi::autoConfirmTicketPeso(QByteArray bytes, QString filename, qint64 idServicio,
                                                             TicketPesoConfirmado values)
{
    return multipartCall(serviciosUrl(servicioPath(idServicio, QStringLiteral("/auto/ticket-peso/confirm"))),
                         ticketFields(values), {multipartFile(bytes, filename)},
                         QStringLiteral("Confirmar automático ticket peso"),
                         phased(m_times.confirmTicketHead, QStringLiteral("Confirmar ticket tardó demasiado."),
                                m_times.confirmTicketBody, QStringLiteral("Respuesta del servidor tardó demasiado.")));
}

// ---- attachments ----

QCoro::Task<QList<ServicioAdjunto>> ServiciosApi::listAdjuntos(qint64 idServicio)
{
    return adjuntosAfter(objectCall("GET", serviciosUrl(servicioPath(idServicio, QStringLiteral("/adjuntos"))),
                                    std::nullopt, QStringLiteral("Listar adjuntos")));
}

// Because this is a coroutine, a failed check is stored in the task and rethrown when the caller
// awaits it, not at the moment of the call.
QCoro::Task<QJsonObject> ServiciosApi::uploadAdjunto(QByteArray bytes, QString filename, qint64 idServicio,
                                                     std::optional<QString> mimeType, QString tipoDoc)
{
    // Both checks fail the call before anything is sent; the type is one
    // segment, so no text can reach another path.
    const QString path = servicioPath(idServicio, QStringLiteral("/adjuntos/"))
        + url_rules::encodePathSegment(tipoDoc, QStringLiteral("Tipo de documento inválido."));
    const QList<MultipartFile> files{multipartFile(bytes, filename, QStringLiteral("file"), mimeType)};
    QCoro::Task<QJsonObject> sending =
        multipartCall(serviciosUrl(path), {}, files, QStringLiteral("Subir adjunto"),
                      phased(m_times.uploadHead, QStringLiteral("Subir adjunto (envío)"), m_times.uploadBody,
                             QStringLiteral("Subir adjunto (respuesta)")));
    co_return co_await std::move(sending);
}

// Takes the id of the link between service and file, while downloadAdjunto takes the id of the
// file itself. Both are qint64, so the compiler will not catch a swap.
QCoro::Task<void> ServiciosApi::eliminarAdjunto(qint64 idServicio, qint64 idVinculo)
{
    return voidCall("DELETE",
                    serviciosUrl(servicioPath(idServicio, QStringLiteral("/adjuntos/") + QString::number(idVinculo))),
                    std::nullopt, QStringLiteral("Eliminar adjunto"));
}

// The order of the list is the message: ids go out in the sequence received, with no sorting or
// removal of duplicates. An empty list still sends "ids_vinculo" with an empty array.
QCoro::Task<void> ServiciosApi::reordenarAdjuntos(qint64 idServicio, QList<qint64> idsVinculo)
{
    OrderedJsonArray ids;
    for (qint64 id : idsVinculo)
        ids.append(id);
    OrderedJsonObject body;
    body.insert(QStringLiteral("ids_vinculo"), ids);
    return voidCall("PATCH", serviciosUrl(servicioPath(idServicio, QStringLiteral("/adjuntos/orden"))),
                    orderedBodyOf(body), QStringLiteral("Reordenar adjuntos"));
}

// A refused download gives none, so the caller cannot tell a missing file from another HTTP error.
QCoro::Task<std::optional<QByteArray>> ServiciosApi::downloadAdjunto(qint64 idServicio, qint64 idArchivo)
{
    return bytesOrNone(serviciosUrl(
        servicioPath(idServicio, QStringLiteral("/archivos/") + QString::number(idArchivo) + QStringLiteral("/download"))));
}

// ---- certificate and signature ----

QCoro::Task<QJsonObject> ServiciosApi::constanciaPesosMedidasPropuesta(qint64 idServicio)
{
    return objectCall("GET", serviciosUrl(servicioPath(idServicio, QStringLiteral("/constancia-pesos-medidas/propuesta"))),
                      std::nullopt, QStringLiteral("Propuesta constancia pesos y medidas"));
}

// On success the answer is the document's bytes, not JSON, which is why it goes through send and
// returns the body undecoded. An error body is still read as text for the message.
QCoro::Task<QByteArray> ServiciosApi::constanciaPesosMedidasPreview(qint64 idServicio, double pbTransportadoTn)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("pb_transportado_tn"), pbTransportadoTn);
    QCoro::Task<HttpResponse> sending =
        send("POST", serviciosUrl(servicioPath(idServicio, QStringLiteral("/constancia-pesos-medidas/preview"))),
             orderedBodyOf(body));
    const HttpResponse r = co_await std::move(sending);
    if (!r.isSuccess())
        throw labelledException(QStringLiteral("Preview constancia pesos y medidas"), r, false);
    co_return r.body;
}

// Posts the same body as the preview, but to the path without "/preview", and this answer is
// decoded as a JSON object.
QCoro::Task<QJsonObject> ServiciosApi::constanciaPesosMedidasGuardar(qint64 idServicio, double pbTransportadoTn)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("pb_transportado_tn"), pbTransportadoTn);
    return objectCall("POST", serviciosUrl(servicioPath(idServicio, QStringLiteral("/constancia-pesos-medidas"))),
                      orderedBodyOf(body), QStringLiteral("Guardar constancia pesos y medidas"));
}

// Addresses a client, not a service, so the path is written out here instead of coming from
// servicioPath. No media type is passed, so the file name's ending decides it, and the upload
// deadlines are those of uploadAdjunto.
QCoro::Task<QJsonObject> ServiciosApi::uploadFirmaSelloCliente(QByteArray bytes, QString filename, qint64 idCliente)
{
    return multipartCall(serviciosUrl(QStringLiteral("/api/auth/clientes/") + QString::number(idCliente)
                                      + QStringLiteral("/firma-sello")),
                         {}, {multipartFile(bytes, filename)}, QStringLiteral("Subir firma/sello"),
                         phased(m_times.uploadHead, QStringLiteral("Subir firma/sello (envío)"), m_times.uploadBody,
                                QStringLiteral("Subir firma/sello (respuesta)")));
}
