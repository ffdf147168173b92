/*
 * Turns calls to the service into HTTP requests, and the answers into JSON or exceptions. JSON
 * calls go through send() and uploads through sendMultipart(): both capture the caller's scope,
 * wait for the headers, send, and pass the answer through redactingFailure() and answerOfWrite().
 * A failed status is still an ordinary response at that point; getJson(), sendJson() and
 * uploadMultipart() then check it and decode the body. download() hands the request a sink and
 * uses neither filter. Since the client may be destroyed during any wait, code that touches it
 * afterwards checks an AliveGuard first and ends with CancelledException.
 */
#include "core/api/api_client.h"

#include <algorithm>
#include <cctype>

#include "core/async/abort_scope.h"

#include <QRandomGenerator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

// {"detail":" No existe "} gives "No existe". When detail is missing, blank or not a string, or
// the JSON is broken, the whole trimmed body is returned instead.
QString detailOrBody(const QByteArray &body)
{
    const QByteArray trimmed = body.trimmed();
    if (trimmed.startsWith('{')) {
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed);
        if (doc.isObject()) {
            const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
            if (detail.isString() && !detail.toString().trimmed().isEmpty())
                return detail.toString().trimmed();
        }
    }
    return QString::fromUtf8(trimmed);
}

namespace {

// The forms in which a peer may quote a value, longest first so a longer
// form is not half-replaced by a shorter one.
QList<QString> echoForms(const QList<SecretField> &secrets)
{
    QList<QString> forms;
    for (const SecretField &secret : secrets) {
        // redactForm() needs a non-empty form: it reads the first and last character and advances
        // by the length.
        if (secret.value.isEmpty())
            continue;
        forms << secret.value;
        // As a JSON string writes it (quotes, backslashes, control characters).
        const QByteArray quoted = QJsonDocument(QJsonArray{secret.value}).toJson(QJsonDocument::Compact);
        // Cuts the [" and "] that the one-element array adds. The value a"b is written as
        // ["a\"b"], 8 bytes, of which the middle 4, a\"b, are kept.
        forms << QString::fromUtf8(quoted.mid(2, quoted.size() - 4));
        forms << QString::fromLatin1(QUrl::toPercentEncoding(secret.value));
    }
    // Equal lengths fall back to text order, which puts duplicates side by side as std::unique
    // requires. A value such as abc yields the same form three times and ends up as one.
    std::sort(forms.begin(), forms.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    return forms;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Every occurrence of `form` that stands on its own: not the inside of a
// longer word ("s" in "Usuario", "clave" in "clave_sol"), where a short
// secret would otherwise garble the peer's message.
QString redactForm(const QString &text, const QString &form)
{
    // `from` marks the start of the text not yet copied, `at` the place where the search goes on.
    QString out;
    qsizetype from = 0;
    qsizetype at = 0;
    while ((at = text.indexOf(form, at)) >= 0) {
        const qsizetype end = at + form.size();
        // A side counts as joined only if both characters that meet there are word characters, so
        // the form $x is still replaced in a$x.
        const bool joinedBefore = at > 0 && isWordChar(form.front()) && isWordChar(text.at(at - 1));
        const bool joinedAfter = end < text.size() && isWordChar(form.back()) && isWordChar(text.at(end));
        if (joinedBefore || joinedAfter) {
            // Moves one character rather than the whole form, because a valid match may begin
            // inside the rejected one: for a-a in ba-a-a, the hit at 1 is joined to the b, but the
            // one at 3 stands alone. `from` stays put, so the skipped text is still copied later.
            ++at;
            continue;
        }
        out += QStringView(text).mid(from, at - from);
        out += kSecretoOculto;
        from = at = end;
    }
    out += QStringView(text).mid(from);
    return out;
}

// Each form works on the result of the previous one, so the longest-first order from echoForms()
// has to be kept.
QString redactText(QString text, const QList<QString> &forms)
{
    for (const QString &form : forms)
        text = redactForm(text, form);
    return text;
}

// Walks the tree recursively and rebuilds it, since a secret may sit at any depth and in keys as
// well as values. If two keys become equal once redacted, the later one replaces the earlier.
QJsonValue redactJson(const QJsonValue &value, const QList<QString> &forms)
{
    if (value.isString())
        return redactText(value.toString(), forms);
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray())
            out.append(redactJson(item, forms));
        return out;
    }
    if (!value.isObject())
        return value;
    const QJsonObject object = value.toObject();
    // An object with "loc" is treated as a validation error entry, whose "input" repeats the
    // submitted value. That member is dropped whole, whatever its type:
    // {"loc":["clave"],"msg":"x","input":"abc"} keeps only loc and msg.
    const bool validationItem = object.contains(QStringLiteral("loc"));
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (validationItem && it.key() == QLatin1String("input"))
            continue;
        out.insert(redactText(it.key(), forms), redactJson(it.value(), forms));
    }
    return out;
}

} // namespace

// Redacting the parsed tree catches a secret however its characters were escaped in the JSON. The
// result is written out again in compact form, so spacing and key order may differ from what
// arrived. A body that is not a JSON object or array is redacted as plain text.
QByteArray redactSecrets(const QByteArray &body, const QList<SecretField> &secrets)
{
    const QList<QString> forms = echoForms(secrets);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && (doc.isObject() || doc.isArray())) {
        const QJsonValue safe = redactJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()), forms);
        return safe.isObject() ? QJsonDocument(safe.toObject()).toJson(QJsonDocument::Compact)
                               : QJsonDocument(safe.toArray()).toJson(QJsonDocument::Compact);
    }
    return redactText(QString::fromUtf8(body), forms).toUtf8();
}

// A blank body, as in an answer without content, decodes to Null rather than failing; anything
// else that is not exactly one JSON value throws DecodeException.
QJsonValue decodeJson(const QByteArray &body)
{
    qsizetype at = 0;
    // The cast matters: std::isspace is undefined for negative values, which bytes above 127
    // become where char is signed.
    while (at < body.size() && std::isspace(static_cast<unsigned char>(body.at(at))))
        ++at;
    if (at == body.size())
        return QJsonValue(QJsonValue::Null);
    QJsonParseError error;
    // Objects and lists parse as they are; wrapping (a copy of the whole body)
    // is only needed for scalars ("ok", 12).
    const char first = body.at(at);
    if (first == '{' || first == '[') {
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            throw DecodeException(QStringLiteral("FormatException: respuesta no es JSON válido (%1)").arg(error.errorString()));
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    // A body of "ok" parses as ["ok"] and element 0 is returned. The size check is needed because
    // 1,2 would become a valid list of two values.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw DecodeException(QStringLiteral("FormatException: respuesta no es JSON válido (%1)")
                                  .arg(error.error != QJsonParseError::NoError ? error.errorString()
                                                                               : QStringLiteral("varios valores")));
    return doc.array().at(0);
}

// Either provider may be empty; headersNow() tests each before calling it, and the matching header
// is then left out.
ApiClient::ApiClient(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
    : m_baseUrl(std::move(baseUrl)), m_getToken(std::move(getToken)), m_getOrgId(std::move(getOrgId))
{
}

// The three URL builders encode the query in the same way and differ only in the rule that joins
// the path to m_baseUrl.
QUrl ApiClient::urlUnderApiAuth(const QString &path, const url_rules::QueryItems &query) const
{
    return url_rules::withEncodedQuery(url_rules::joinUnderApiAuth(m_baseUrl, path),
                                       url_rules::encodeQueryPercent(query));
}

QUrl ApiClient::urlPlain(const QString &path, const url_rules::QueryItems &query) const
{
    return url_rules::withEncodedQuery(url_rules::joinPlain(m_baseUrl, path), url_rules::encodeQueryPercent(query));
}

QUrl ApiClient::urlResolved(const QString &path, const url_rules::QueryItems &query) const
{
    return url_rules::withEncodedQuery(url_rules::resolve(m_baseUrl, path), url_rules::encodeQueryPercent(query));
}

// A blank token or organisation leaves its header out instead of sending it empty. Trimming also
// removes a stray line end, which must not get into a header: " abc\n" is sent as Bearer abc.
RawHeaders ApiClient::buildHeaders(const QString &token, const QString &orgId, bool json)
{
    RawHeaders h;
    if (json)
        h.emplaceBack("Content-Type", "application/json");
    if (!token.trimmed().isEmpty())
        h.emplaceBack("Authorization", "Bearer " + token.trimmed().toUtf8());
    if (!orgId.trimmed().isEmpty())
        h.emplaceBack("X-Organization-Id", orgId.trimmed().toUtf8());
    return h;
}

QCoro::Task<RawHeaders> ApiClient::headersNow(bool json) const
{
    const AliveGuard alive(m_lifetime);
    // Not `cond ? co_await … : …`: gcc 12 destroys that result twice.
    QString token;
    if (m_getToken) {
        QCoro::Task<QString> read = m_getToken();
        token = co_await std::move(read);
    }
    // The token read may outlast the client (a logout meanwhile).
    if (!alive)
        throw CancelledException();
    // Read after the wait, so the request carries the organisation that is current once the token
    // has arrived.
    const QString orgId = m_getOrgId ? m_getOrgId() : QString();
    co_return buildHeaders(token, orgId, json);
}

QCoro::Task<HttpResponse> ApiClient::send(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                          CallOptions options)
{
    // Captured before the first suspension: the caller's deadline and this client's lifetime.
    const auto scope = m_lifetime.scopeForCall();
    // Worked out before `method` is moved into the request below.
    const bool write = sentOnce(method) && options.refusalInSuccess;
    HttpRequest req;
    req.method = std::move(method);
    req.url = std::move(url);
    req.body = std::move(body);
    req.deadline = options.deadline;
    req.timeoutMessage = options.timeoutMessage;
    req.phases = options.phases;
    req.maxBodyBytes = options.maxBodyBytes;
    req.tooLargeMessage = options.tooLargeMessage;
    // headersNow() throws if the client went away during the token read, so the member calls below
    // need no guard of their own here.
    req.headers = co_await headersNow(options.jsonContentType);
    req.headers += options.extraHeaders;
    QCoro::Task<HttpResponse> sending = sendHttpInScope(scope, std::move(req));
    // Each filter awaits the task inside it. The inner one rewrites failed answers and the outer
    // one inspects successful ones; a failed status is returned, not thrown.
    QCoro::Task<HttpResponse> answering =
        answerOfWrite(redactingFailure(std::move(sending), std::move(options.secrets)), write);
    co_return co_await std::move(answering);
}

QCoro::Task<HttpResponse> ApiClient::redactingFailure(QCoro::Task<HttpResponse> call, QList<SecretField> secrets) const
{
    const AliveGuard alive(m_lifetime);
    HttpResponse r = co_await std::move(call);
    // Without secrets the client is not touched after the wait, so the answer can be returned even
    // if the client is gone.
    if (secrets.isEmpty())
        co_return r;
    // isSuccessStatus() is a virtual of this client.
    if (!alive)
        throw CancelledException();
    // A successful body is left as received, because redacting it would alter the data the caller
    // goes on to decode.
    if (!isSuccessStatus(r.status))
        r.body = redactSecrets(r.body, secrets);
    co_return r;
}

// A 404 with {"detail":"No existe"} reads "Error del servidor (404): No existe". The detail is
// filled in last, so a %1 inside it is not taken for a placeholder.
QString ApiClient::statusMessage(int status, const QByteArray &body) const
{
    const QString detail = detailOrBody(body);
    if (detail.isEmpty())
        return QStringLiteral("Error del servidor (%1)").arg(status);
    return QStringLiteral("Error del servidor (%1): %2").arg(status).arg(detail);
}

// The exception carries the body as well as the message, which is why send() and sendMultipart()
// redact failures before this runs.
void ApiClient::throwIfFailed(const HttpResponse &response) const
{
    if (!isSuccessStatus(response.status))
        throw ApiException(response.status, response.body, statusMessage(response.status, response.body));
}

// The service may refuse a write inside an answer whose status says success. Such an answer
// becomes an ApiException that keeps the successful status, so catching code cannot take the
// status alone as the sign of failure.
QCoro::Task<HttpResponse> ApiClient::answerOfWrite(QCoro::Task<HttpResponse> call, bool write) const
{
    const AliveGuard alive(m_lifetime);
    HttpResponse r = co_await std::move(call);
    if (!write || !r.isSuccess())
        co_return r;
    // refusalMessage() is a virtual of this client.
    if (!alive)
        throw CancelledException();
    // Only an object can hold a refusal, so the first byte spares lists and scalars a parse.
    const QByteArray head = r.body.trimmed().left(1);
    if (head == "{") {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(r.body, &error);
        // Broken JSON passes through here without an error; sendJson() and uploadMultipart()
        // report it when they decode the body.
        if (error.error == QJsonParseError::NoError)
            throwIfRefusedInSuccess(r, doc.object());
    }
    co_return r;
}

QString ApiClient::refusalMessage(const QJsonObject &answer) const
{
    const QString said = serviceRefusalText(answer);
    return said.isEmpty() ? QStringLiteral("El servicio no aceptó la operación.") : said;
}

void ApiClient::throwIfRefusedInSuccess(const HttpResponse &response, const QJsonValue &decoded) const
{
    if (decoded.isObject() && refusedInSuccess(decoded.toObject()))
        throw ApiException(response.status, response.body, refusalMessage(decoded.toObject()));
}

QCoro::Task<QJsonValue> ApiClient::getJson(QUrl url, CallOptions options)
{
    const AliveGuard alive(m_lifetime);
    const HttpResponse r = co_await send("GET", std::move(url), std::nullopt, std::move(options));
    // throwIfFailed() calls a virtual of this client.
    if (!alive)
        throw CancelledException();
    // The status is checked before decoding, so a failure with an HTML or empty body is reported
    // with its status and not as bad JSON.
    throwIfFailed(r);
    co_return decodeJson(r.body);
}

QCoro::Task<QJsonValue> ApiClient::sendJson(QByteArray method, QUrl url, QByteArray body, CallOptions options)
{
    const AliveGuard alive(m_lifetime);
    const HttpResponse r = co_await send(std::move(method), std::move(url), std::move(body), std::move(options));
    if (!alive)
        throw CancelledException();
    throwIfFailed(r);
    co_return decodeJson(r.body);
}

// Not a coroutine itself: the body is serialised before the other overload starts, so the
// reference has to stay valid only for this call and not until the task ends.
QCoro::Task<QJsonValue> ApiClient::sendJson(QByteArray method, QUrl url, const OrderedJsonObject &body,
                                            CallOptions options)
{
    return sendJson(std::move(method), std::move(url), body.toJson(), std::move(options));
}

QCoro::Task<QJsonValue> ApiClient::uploadMultipart(QUrl url, QList<MultipartField> fields,
                                                   QList<MultipartFile> files, CallOptions options)
{
    const AliveGuard alive(m_lifetime);
    QCoro::Task<HttpResponse> sending =
        sendMultipart(std::move(url), std::move(fields), std::move(files), std::move(options));
    const HttpResponse r = co_await std::move(sending);
    if (!alive)
        throw CancelledException();
    throwIfFailed(r);
    co_return decodeJson(r.body);
}

MultipartBody multipartFormBody(const QList<MultipartField> &fields, const QList<MultipartFile> &files)
{
    // Written here rather than by QHttpMultiPart: Qt rewinds that device and
    // sends it again when a connection drops, and an upload must go out once.
    const QByteArray boundary = QByteArrayLiteral("korvan-")
                                + QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                                + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // Names go inside quotes in a part's header, where a quote would end the name early and a line
    // break would start another header line. So a"b becomes a_b, and line breaks are dropped.
    const auto safe = [](QString name) {
        name.replace(QLatin1Char('"'), QLatin1Char('_'));
        name.remove(QLatin1Char('\r'));
        name.remove(QLatin1Char('\n'));
        return name.toUtf8();
    };
    MultipartBody out;
    out.contentType = QByteArrayLiteral("multipart/form-data; boundary=") + boundary;
    for (const MultipartField &f : fields) {
        out.bytes += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + safe(f.name) + "\"\r\n\r\n";
        out.bytes += f.value.toUtf8();
        // This line end belongs to the delimiter that follows, not to the value; a receiver strips
        // it.
        out.bytes += "\r\n";
    }
    for (const MultipartFile &f : files) {
        out.bytes += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + safe(f.field)
                     + "\"; filename=\"" + safe(f.fileName) + "\"\r\nContent-Type: "
                     + (f.contentType.isEmpty() ? QByteArray("application/octet-stream") : f.contentType)
                     + "\r\n\r\n";
        out.bytes += f.bytes;
        out.bytes += "\r\n";
    }
    // The two extra hyphens close the body; without them a receiver would keep expecting another
    // part.
    out.bytes += "--" + boundary + "--\r\n";
    return out;
}

QCoro::Task<HttpResponse> ApiClient::sendMultipart(QUrl url, QList<MultipartField> fields,
                                                   QList<MultipartFile> files, CallOptions options)
{
    const auto scope = m_lifetime.scopeForCall();
    // The method is always POST here, so the option alone decides whether the answer is checked
    // for a refusal.
    const bool write = options.refusalInSuccess;
    HttpRequest req;
    req.method = "POST";
    req.url = std::move(url);
    req.deadline = options.deadline;
    req.timeoutMessage = options.timeoutMessage;
    req.phases = options.phases;
    req.maxBodyBytes = options.maxBodyBytes;
    req.tooLargeMessage = options.tooLargeMessage;
    // False leaves out the JSON content type; the multipart one, which must name the boundary used
    // in the body, is added below.
    req.headers = co_await headersNow(false);
    req.headers += options.extraHeaders;

    // The body is assembled in memory as a second copy of the file bytes, next to `files`, which
    // lives until this coroutine ends.
    const MultipartBody multipart = multipartFormBody(fields, files);
    req.headers.append({QByteArrayLiteral("Content-Type"), multipart.contentType});
    req.body = multipart.bytes;
    QCoro::Task<HttpResponse> sending = sendHttpInScope(scope, std::move(req));
    QCoro::Task<HttpResponse> answering =
        answerOfWrite(redactingFailure(std::move(sending), std::move(options.secrets)), write);
    co_return co_await std::move(answering);
}

// `sink` is passed on as a raw pointer, so it has to stay valid until the task finishes.
QCoro::Task<HttpResponse> ApiClient::download(QUrl url, QIODevice *sink, CallOptions options,
                                              std::function<void(qint64, qint64)> progress)
{
    const auto scope = m_lifetime.scopeForCall();
    // Needed besides the scope because throwIfFailed() uses the client after the transfer.
    const AliveGuard alive(m_lifetime);
    HttpRequest req;
    req.method = "GET";
    req.url = std::move(url);
    req.sink = sink;
    req.progress = std::move(progress);
    req.deadline = options.deadline;
    req.timeoutMessage = options.timeoutMessage;
    req.phases = options.phases;
    req.maxBodyBytes = options.maxBodyBytes;
    req.tooLargeMessage = options.tooLargeMessage;
    req.headers = co_await headersNow(false);
    const HttpResponse r = co_await sendHttpInScope(scope, std::move(req));
    if (!alive)
        throw CancelledException();
    throwIfFailed(r);
    co_return r;
}
