/*
 * Turns HTTP answers of the billing service into JSON objects, row lists or exceptions with a
 * readable message. A call goes through exchange, which sends it and decodes the body into a
 * Reply; the request helpers then judge status and refusal before unwrapping the payload, an order
 * that keeps the error fields readable. Lists also pass through a row normaliser, and large bodies
 * are decoded on a worker. After the network wait the coroutines use only locals and static
 * helpers, because the client may already be destroyed.
 */
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/base/models/facturacion_api_parsers.h"

#include "core/api/json_readers.h"
#include "core/async/worker.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"
#include "features/modules/facturacion/base/models/facturacion_list_rows.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <cmath>

namespace {

// Counted in UTF-16 units. It bounds how much of a non-JSON answer, such as an HTML error page,
// ends up in a message.
constexpr qsizetype kExtractoMaximo = 240;

// Every list row the frame reads carries the normalised keys.
FacturacionRowNormalizer listRowNormalizer()
{
    return &normalizeGuiaListRow;
}

// Set and not null, as the service's "absent" reads.
bool presente(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

// The order of the keys is the priority. A null counts as absent and the search goes on: with
// {"items":null,"datos":[1]} and keys items, datos, the result is [1]. Undefined comes back when
// no key has a value.
QJsonValue primeroPresente(const QJsonObject &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = map.value(QLatin1String(key));
        if (presente(value))
            return value;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QString textoRecortado(const QJsonValue &value)
{
    return json::text(value).trimmed();
}

bool esExito(int status)
{
    return status >= 200 && status < 300;
}

// Removes the first match wherever it stands; 11 is the length of the searched text. "Exception:
// sin saldo" becomes "sin saldo", and a second prefix in the same text would stay.
QString sinPrimerException(QString text)
{
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

} // namespace

// Turns a stored exception into text by rethrowing it and catching by type. The handlers are tried
// from top to bottom, so the specific ones must stay above AppException.
QString textoFalloFacturacion(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so the empty case has to leave
    // first.
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutException &) {
        return QStringLiteral("TimeoutException: Future not completed");
    } catch (const NetworkException &e) {
        // Only codes that mean a failed connection get the fixed socket wording with the numeric
        // code; other network errors keep their own text.
        if (esErrorDeConexion(e.code()))
            return QStringLiteral("SocketException: connection failed (%1)").arg(static_cast<int>(e.code()));
        return sinPrimerException(e.toString());
    } catch (const AppException &e) {
        return sinPrimerException(e.toString());
    } catch (...) {
    }
    // Reached by exceptions of other types. The empty handler above only ends the rethrow; the
    // pointer still holds the exception to describe.
    return sinPrimerException(describeException(error));
}

FacturacionApi::FacturacionApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
    : ApiClient(std::move(baseUrl), std::move(getToken), std::move(getOrgId))
{
}

QUrl FacturacionApi::urlFor(const QString &path) const
{
    return url_rules::joinPlain(baseUrl(), path);
}

// Builds on the plain overload and then overrides its query. A null string removes the query
// altogether, whereas an empty non-null one would leave a trailing question mark. The text is
// already encoded, hence the strict mode.
QUrl FacturacionApi::urlFor(const QString &path, const url_rules::QueryItems &query) const
{
    QUrl url = urlFor(path);
    const QString encoded = url_rules::encodeQueryForm(query, url_rules::EmptyValue::bareKey);
    // Replaces the path's own query, an empty map included.
    url.setQuery(encoded.isEmpty() ? QString() : encoded, QUrl::StrictMode);
    return url;
}

// ---- decoding ----

FacturacionApi::Reply FacturacionApi::decode(int status, const QByteArray &body, FacturacionDecoder decoder)
{
    Reply reply;
    reply.status = status;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Valid JSON is not enough: a top-level array or a bare null leaves this false, since the
    // callers read keys from an object.
    reply.decoded = error.error == QJsonParseError::NoError && doc.isObject();
    // Tells an empty answer from an unreadable one, which the decoded flag alone cannot.
    // Whitespace counts as empty.
    reply.conCuerpo = !body.trimmed().isEmpty();
    // For an unreadable body the decoder decides: jsonObject fills the map with an error record,
    // and map leaves it empty. Either way the decoded flag stays false.
    if (reply.decoded)
        reply.map = doc.object();
    else if (decoder == FacturacionDecoder::jsonObject)
        reply.map = decodeJsonObject(body);
    return reply;
}

// Yields a map for whatever body comes in. A body that is no object becomes
// {"ok":false,"error":...} with an excerpt, so the error readers below find a message in the usual
// place.
QJsonObject FacturacionApi::decodeJsonObject(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && doc.isObject())
        return doc.object();
    QString text = QString::fromUtf8(body).trimmed();
    // A text of 300 characters is cut to 240 plus an ellipsis, 241 in all; one of exactly 240
    // stays as it is.
    if (text.size() > kExtractoMaximo)
        text = text.left(kExtractoMaximo) + QChar(0x2026);
    QJsonObject map;
    map.insert(QStringLiteral("ok"), false);
    map.insert(QStringLiteral("error"), text.isEmpty() ? QStringLiteral("Respuesta vacía (no JSON)")
                                                       : QStringLiteral("Respuesta no JSON del servidor: ") + text);
    return map;
}

// Gives an empty object for anything unreadable, so its callers cannot tell that apart from a real
// {}.
QJsonObject FacturacionApi::decodeMap(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

// Opens the outer ok/data envelope and then the inner estado/datos one, each only if its success
// mark is there. An answer without the marks comes back unchanged, which makes the function usable
// on bare payloads and leaves the fields of a refusal in reach.
QJsonObject FacturacionApi::unwrapFacturacionPayload(const QJsonObject &map)
{
    QJsonObject current = map;
    const QJsonValue data = map.value(QStringLiteral("data"));
    // Both conditions matter: with "ok" false the outer map, where the error text lies, is kept,
    // and a "data" that is a list stays in place for extractListPayload.
    if (json::isTrue(map.value(QStringLiteral("ok"))) && data.isObject())
        current = data.toObject();
    if (current.value(QStringLiteral("estado")) != QJsonValue(QStringLiteral("exito")))
        return current;
    const QJsonValue datos = current.value(QStringLiteral("datos"));
    if (datos.isObject())
        return datos.toObject();
    // The return type is an object, so a list is put under "items", the first key that
    // extractListPayload looks for.
    if (datos.isArray()) {
        QJsonObject items;
        items.insert(QStringLiteral("items"), datos);
        return items;
    }
    // Success was declared but "datos" is missing or a plain value, so the object around it is the
    // best payload available.
    return current;
}

// Finds the list after unwrapping, trying three keys in order. The outer "items" is the last
// resort: in {"ok":true,"data":{"total":1},"items":[{}]} the unwrapping moves into "data", which
// has no list, and the row is still found outside.
QList<QJsonObject> FacturacionApi::extractListPayload(const QJsonObject &map, const FacturacionRowNormalizer &normalize)
{
    const QJsonObject unwrapped = unwrapFacturacionPayload(map);
    QJsonValue list = primeroPresente(unwrapped, {"items", "datos", "data"});
    if (!presente(list))
        list = map.value(QStringLiteral("items"));
    return coerceMapList(list, normalize);
}

// Lenient counterpart of itemsSinPaginas: a value of another shape gives an empty list, and
// elements that are no objects are dropped. Rows keep their order.
QList<QJsonObject> FacturacionApi::coerceMapList(const QJsonValue &value, const FacturacionRowNormalizer &normalize)
{
    QJsonArray rows;
    if (value.isArray())
        rows = value.toArray();
    else if (value.isObject()) {
        // Handles a page object such as {"data":[...],"total":40}. One level is opened, and the
        // first present key decides: if "data" is there but is no list, "datos" and "items" are
        // not tried.
        const QJsonValue inner = primeroPresente(value.toObject(), {"data", "datos", "items"});
        if (inner.isArray())
            rows = inner.toArray();
    }
    QList<QJsonObject> objetos;
    objetos.reserve(rows.size());
    for (const QJsonValue &row : std::as_const(rows)) {
        if (row.isObject())
            objetos << row.toObject();
    }
    // An empty normaliser means the rows are wanted raw. Calling it would throw, so this return
    // comes first.
    if (!normalize)
        return objetos;
    // The normaliser is a pure function of its row: a long list is shared among the cores.
    return worker::mapInOrder(objetos, normalize);
}

QString FacturacionApi::textoDemora()
{
    return QStringLiteral("La operación de facturación se demoró demasiado (timeout).");
}

QString FacturacionApi::textoDemoraArchivo()
{
    return QStringLiteral("La descarga del archivo se demoró demasiado (timeout).");
}

double FacturacionApi::toDoubleStatic(const QJsonValue &value)
{
    return parseApiDouble(value);
}

Decimal FacturacionApi::toDecimalStatic(const QJsonValue &value)
{
    return parseApiDecimal(value);
}

std::optional<QJsonObject> FacturacionApi::coerceJsonMap(const QJsonValue &value)
{
    return parseApiJsonMap(value);
}

// ---- failures ----

std::optional<QString> FacturacionApi::formatValidationErrores(const QJsonObject &errores)
{
    QStringList lines;
    // QJsonObject iterates by sorted key, so the lines come out in that order and not as the
    // service wrote them. {"total":"requerido","ruc":["corto","inválido"]} gives "ruc: corto" and
    // then "total: requerido".
    for (auto it = errores.begin(); it != errores.end(); ++it) {
        const QJsonValue value = it.value();
        // A field with several messages contributes only its first, which keeps the text at one
        // line per field.
        if (value.isArray() && !value.toArray().isEmpty()) {
            lines << it.key() + QStringLiteral(": ") + json::text(value.toArray().first());
            continue;
        }
        if (!presente(value) || json::text(value).trimmed().isEmpty())
            continue;
        lines << it.key() + QStringLiteral(": ") + json::text(value);
    }
    // nullopt rather than an empty text, so that callers move on to their next source of words.
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

// Looks for the reason inside raw.body, where a proxied answer is nested. Each step checks for an
// object and gives up with nullopt otherwise. Field errors go before the general message because
// they say what to correct.
std::optional<QString> FacturacionApi::upstreamDetailFromBillingProxy(const QJsonObject &map)
{
    const QJsonValue raw = map.value(QStringLiteral("raw"));
    if (!raw.isObject())
        return std::nullopt;
    const QJsonValue bodyValue = raw.toObject().value(QStringLiteral("body"));
    if (!bodyValue.isObject())
        return std::nullopt;
    const QJsonObject body = bodyValue.toObject();
    const QJsonValue errores = body.value(QStringLiteral("errores"));
    if (errores.isObject()) {
        if (const std::optional<QString> text = formatValidationErrores(errores.toObject()))
            return text;
    }
    const QString mensaje = textoRecortado(body.value(QStringLiteral("mensaje")));
    // The bare validation title is passed over: it names no field, and a source tried later may
    // say more.
    if (!mensaje.isEmpty() && mensaje != QStringLiteral("Error de validación"))
        return mensaje;
    return std::nullopt;
}

// Picks the most specific text available: nested upstream detail, public_error, field errors, then
// the general keys. The status matters only when these leave a blank, so {"public_error":"RUC
// inválido"} reads the same with 400 or 500.
QString FacturacionApi::errorFromResponse(int status, const QJsonObject &map)
{
    if (const std::optional<QString> upstream = upstreamDetailFromBillingProxy(map))
        return *upstream;
    const QString publicError = textoRecortado(map.value(QStringLiteral("public_error")));
    if (!publicError.isEmpty())
        return publicError;
    const QJsonValue errores = map.value(QStringLiteral("errores"));
    if (errores.isObject()) {
        if (const std::optional<QString> text = formatValidationErrores(errores.toObject()))
            return *text;
    }
    // The first key with a value is taken even if its text is blank. {"detail":"","message":"x"}
    // thus ends in the wording by status below and does not reach "message".
    const QJsonValue said = primeroPresente(map, {"detail", "mensaje", "message", "error"});
    QString text;
    if (!presente(said)) {
        text = QStringLiteral("Error API");
    } else if (said.isArray()) {
        QStringList parts;
        for (const QJsonValue &part : said.toArray())
            parts << json::text(part);
        // Several messages are joined on one line: ["a","b"] gives "a; b". An empty array gives a
        // blank and falls to the status wording.
        text = parts.join(QStringLiteral("; ")).trimmed();
    } else {
        text = json::text(said).trimmed();
    }
    if (!text.isEmpty())
        return text;
    // These client errors get a plain sentence, as the number would tell the user little. Other
    // statuses show it: 503 gives "Error API (503)".
    switch (status) {
    case 400:
    case 403:
    case 404:
    case 409:
    case 422:
        return QStringLiteral("No se pudo completar la operación.");
    default:
        return QStringLiteral("Error API (%1)").arg(status);
    }
}

// Returns silently only for a 2xx that carries no refusal, so code after it may read the map as an
// accepted answer. The optional function words a refusal inside a 2xx; failing statuses go through
// errorFromResponse regardless of it.
void FacturacionApi::rechazarSiRehusa(const Reply &reply, const std::function<QString(const QJsonObject &)> &palabras)
{
    if (!esExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    if (!refusedInSuccess(reply.map))
        return;
    if (palabras)
        throw FacturacionApiException(reply.status, palabras(reply.map), reply.hechos());
    if (const std::optional<QString> upstream = upstreamDetailFromBillingProxy(reply.map))
        throw FacturacionApiException(reply.status, *upstream, reply.hechos());
    const QString publicError = textoRecortado(reply.map.value(QStringLiteral("public_error")));
    if (!publicError.isEmpty())
        throw FacturacionApiException(reply.status, publicError, reply.hechos());
    throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
}

// Wording for issuing calls. It leaves out the general keys that errorFromResponse tries, except
// "error", and ends in a hint to check the billing configuration instead of a status number, which
// would be a 2xx here.
QString FacturacionApi::mensajeUsuarioFacturacion(const QJsonObject &map)
{
    if (const std::optional<QString> upstream = upstreamDetailFromBillingProxy(map))
        return *upstream;
    const QString publicError = textoRecortado(map.value(QStringLiteral("public_error")));
    if (!publicError.isEmpty())
        return publicError;
    const QString error = textoRecortado(map.value(QStringLiteral("error")));
    if (!error.isEmpty())
        return error;
    return QStringLiteral("Error al emitir. Revisa la configuración de facturación.");
}

// ---- requests ----

QCoro::Task<FacturacionApi::Reply> FacturacionApi::exchange(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                                            FacturacionDecoder decoder,
                                                            std::chrono::milliseconds deadline)
{
    // Failing statuses are not judged in this function: the Reply carries them to the caller,
    // which chooses the check and the wording.
    CallOptions options;
    options.deadline = deadline;
    // The billing calls read a refusal inside a 2xx in their own words (rechazarSiRehusa).
    options.refusalInSuccess = false;
    // Started before the first suspension, so the request joins the caller's
    // deadline scope and this client's lifetime.
    QCoro::Task<HttpResponse> sending = send(std::move(method), std::move(url), std::move(body), std::move(options));
    const HttpResponse response = co_await std::move(sending);
    // Only locals from here: the client may be gone.
    if (response.body.size() <= worker::kInlineDecodeLimit) {
        // A small body is parsed at once, since handing it to another thread would cost more than
        // the parsing.
        Reply reply = decode(response.status, response.body, decoder);
        co_return reply;
    }
    // The lambda captures values and not the client, so it can run on after the client is gone.
    // Copying the QByteArray shares its data rather than duplicating it.
    QCoro::Task<Reply> decoding = worker::run(
        [status = response.status, body = response.body, decoder] { return decode(status, body, decoder); });
    co_return co_await std::move(decoding);
}

namespace {

// Status first, then JSON. The second test applies to the jsonObject decoder alone, because only
// that one stores the excerpt under "error"; with the map decoder an unreadable 2xx passes as an
// empty map.
void throwIfRefusedOrNotJson(int status, const QJsonObject &map, bool decoded, FacturacionDecoder decoder,
                             const std::function<QString(int, const QJsonObject &)> &errorText, AnswerFacts hechos)
{
    if (!esExito(status))
        throw FacturacionApiException(status, errorText(status, map), hechos);
    // A success that is no JSON object is a failure, never an empty record or list.
    if (!decoded && decoder == FacturacionDecoder::jsonObject)
        throw FacturacionApiException(status, map.value(QStringLiteral("error")).toString(), hechos);
}

} // namespace

// For reads that return one record. It does not look for a refusal inside a 2xx: an object with
// "ok" false comes back unopened. Calls that must throw on it use requestAsserted.
QCoro::Task<QJsonObject> FacturacionApi::requestObject(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                                       FacturacionDecoder decoder, std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange(std::move(method), std::move(url), std::move(body), decoder, deadline);
    const Reply reply = co_await std::move(exchanging);
    throwIfRefusedOrNotJson(reply.status, reply.map, reply.decoded, decoder, &FacturacionApi::errorFromResponse,
                            reply.hechos());
    QJsonObject payload = unwrapFacturacionPayload(reply.map);
    co_return payload;
}

// The list version of requestObject, with the same checks before extraction. They matter more
// here, since extractListPayload turns an unknown shape into an empty list.
QCoro::Task<QList<QJsonObject>> FacturacionApi::requestList(QByteArray method, QUrl url,
                                                            std::optional<QByteArray> body,
                                                            FacturacionDecoder decoder,
                                                            std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging = exchange(std::move(method), std::move(url), std::move(body), decoder, deadline);
    const Reply reply = co_await std::move(exchanging);
    throwIfRefusedOrNotJson(reply.status, reply.map, reply.decoded, decoder, &FacturacionApi::errorFromResponse,
                            reply.hechos());
    QList<QJsonObject> rows = extractListPayload(reply.map, listRowNormalizer());
    co_return rows;
}

// Uses rechazarSiRehusa in place of the plain status check, so a refusal inside a 2xx throws and
// the unwrapped payload belongs to an accepted request.
QCoro::Task<QJsonObject> FacturacionApi::requestAsserted(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                                         FacturacionDecoder decoder,
                                                         std::chrono::milliseconds deadline)
{
    QCoro::Task<Reply> exchanging =
        exchange(std::move(method), std::move(url), std::move(body), decoder, deadline);
    const Reply reply = co_await std::move(exchanging);
    rechazarSiRehusa(reply);
    QJsonObject payload = unwrapFacturacionPayload(reply.map);
    co_return payload;
}

// ---- downloads ----

QCoro::Task<QByteArray> FacturacionApi::fetchBytes(QUrl url, QString formato, std::chrono::milliseconds deadline)
{
    // The buffer lives in the coroutine frame, so the address given to the download stays valid
    // across the suspension. It must be open for writing before the transfer starts.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    CallOptions options;
    options.deadline = deadline;
    options.jsonContentType = false;
    QCoro::Task<HttpResponse> fetching = download(std::move(url), &sink, std::move(options));
    // The handler only notes the status, and the billing exception is thrown after it. Exceptions
    // other than ApiException, such as cancellation, pass through untouched.
    std::optional<int> refused;
    try {
        co_await std::move(fetching);
    } catch (const ApiException &e) {
        refused = e.statusCode();
    }
    // For formato "PDF" and status 404 the text is "No se pudo descargar PDF (404)." The bytes are
    // returned only when no refusal was noted.
    if (refused)
        throw FacturacionApiException(*refused, QStringLiteral("No se pudo descargar %1 (%2).").arg(formato).arg(*refused));
    QByteArray bytes = sink.data();
    co_return bytes;
}

// Posts an issuing request once, and returns the answer with its envelope on. The path may carry
// its own query, as the plain urlFor is used.
QCoro::Task<QJsonObject> FacturacionApi::enviarEmision(QString path, std::optional<QByteArray> body)
{
    QCoro::Task<Reply> exchanging =
        exchange("POST", urlFor(path), std::move(body), FacturacionDecoder::map, kDeadline);
    const Reply reply = co_await std::move(exchanging);
    if (!esExito(reply.status))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    rechazarSiRehusa(reply, &FacturacionApi::mensajeUsuarioFacturacion);
    QJsonObject map = reply.map;
    co_return map;
}

QList<QJsonObject> FacturacionApi::itemsSinPaginas(const Reply &reply)
{
    // A refusal may come as a failing status or as "ok" false within a 2xx; both end in the same
    // exception. Without the second half, a refusal lacking "items" would read as an empty list.
    const QJsonValue ok = reply.map.value(QStringLiteral("ok"));
    if (!esExito(reply.status) || ok == QJsonValue(false))
        throw FacturacionApiException(reply.status, errorFromResponse(reply.status, reply.map), reply.hechos());
    const QJsonValue items = reply.map.value(QStringLiteral("items"));
    if (items.isUndefined() || items.isNull())
        return {};
    // This throws a general AppException, not the billing one: the service accepted the request,
    // and it is the shape of its answer that cannot be used.
    if (!items.isArray())
        throw AppException(QStringLiteral("Respuesta inválida del servidor: \"items\" no es una lista."));
    QList<QJsonObject> filas;
    for (const QJsonValue &item : items.toArray()) {
        if (!item.isObject())
            throw AppException(
                QStringLiteral("Respuesta inválida del servidor: un elemento de la lista no es un objeto."));
        filas << item.toObject();
    }
    return filas;
}
