#pragma once

#include "core/api/http.h"
#include "core/api/ordered_json.h"
#include "core/api/url_rules.h"
#include "core/api/write_outcome.h"
#include "core/async/alive_guard.h"

#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QIODevice;

// Returns the current access token (empty when there is none). Asked before
// every request: clients never keep a token.
using TokenProvider = std::function<QCoro::Task<QString>()>;
// Returns the current organisation id (empty when there is none).
using OrgIdProvider = std::function<QString()>;

// The service answered with a status outside 2xx, or refused inside a 2xx.
class ApiException : public AppException, public AnsweredFailure
{
public:
    ApiException(int statusCode, QByteArray body, QString message)
        : AppException(std::move(message)),
          AnsweredFailure(AnswerFacts{statusCode, !body.trimmed().isEmpty(), true}),
          m_statusCode(statusCode), m_body(std::move(body)) {}
    int statusCode() const { return m_statusCode; }
    const QByteArray &body() const { return m_body; }

private:
    int m_statusCode;
    QByteArray m_body;
};

// The answer was not the JSON the client expected.
class DecodeException : public AppException
{
public:
    using AppException::AppException;
};

// The `detail` of a JSON error body when it is a text, else the body itself
// (trimmed, UTF-8). Used for status errors.
QString detailOrBody(const QByteArray &body);

// Decodes a body as UTF-8 JSON (object, list or scalar); throws DecodeException.
QJsonValue decodeJson(const QByteArray &body);

struct MultipartField
{
    QString name;
    QString value;
};

struct MultipartFile
{
    QString field;
    QString fileName;
    QByteArray contentType;
    QByteArray bytes;
};

struct MultipartBody
{
    QByteArray contentType; // "multipart/form-data; boundary=…"
    QByteArray bytes;
};

// A form-data body: the text fields first, then the files, in order. Quotes
// and line breaks of names become harmless.
MultipartBody multipartFormBody(const QList<MultipartField> &fields, const QList<MultipartFile> &files);

// A field a request sends whose value is secret (a password, a key). The
// value never appears in an error answer's text, in what is logged or in the
// body an ApiException keeps.
struct SecretField
{
    QString name;
    QString value;
};

// What replaces a secret value in an answer.
inline const QString kSecretoOculto = QStringLiteral("••••");

// An error answer of a request that sent `secrets`, made safe to word, log
// and keep: every non-empty value becomes kSecretoOculto (as sent, and in the
// JSON and percent-encoded forms a peer may echo) wherever it is not the
// inside of a longer word, in each text of a JSON body (keys too), and each
// validation item (an object with `loc`) loses its `input`. A JSON body comes
// back compact; anything else as text.
QByteArray redactSecrets(const QByteArray &body, const QList<SecretField> &secrets);

struct CallOptions
{
    std::chrono::milliseconds deadline{60000};
    QString timeoutMessage = QStringLiteral("El servidor tardó demasiado en responder. Intentá de nuevo.");
    // Set: a limit for the answer's head, then one for its body, in place of `deadline`.
    std::optional<HttpPhaseDeadlines> phases = std::nullopt;
    // Sent after the common headers (an `Accept`, say).
    RawHeaders extraHeaders = {};
    // Off: the common headers without `Content-Type` (a download, say).
    bool jsonContentType = true;
    // The secrets the request sends: an answer that is not a success comes
    // back with them redacted (redactSecrets), before anything reads it.
    QList<SecretField> secrets = {};
    // On: a write's 2xx that refuses (refusedInSuccess) throws ApiException.
    // Off only for a client that reads the same rule in its own words.
    bool refusalInSuccess = true;
    // Set: the answer is read up to this many bytes; a larger one fails with
    // BodyTooLargeException(`tooLargeMessage`).
    std::optional<qint64> maxBodyBytes = std::nullopt;
    QString tooLargeMessage = {};
};

// The base of every module's API client: base URL plus the two providers,
// the common headers, status → ApiException, JSON decoding, multipart upload
// and streamed download. Module clients keep their paths and messages.
//
// A client's requests end with it: they run under its Lifetime, nested in the
// abort scope current when the client was made (the login's, when
// ModulesProviders makes it), so destroying the client or disposing of the
// login aborts them and their coroutines stop with CancelledException. A
// subclass coroutine that writes members after a co_await guards them with
// `const AliveGuard alive(lifetime());`.
class ApiClient
{
public:
    ApiClient(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId);
    virtual ~ApiClient() = default;
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    const QString &baseUrl() const { return m_baseUrl; }

    // URL rules (see url_rules).
    QUrl urlUnderApiAuth(const QString &path, const url_rules::QueryItems &query = {}) const;
    QUrl urlPlain(const QString &path, const url_rules::QueryItems &query = {}) const;
    QUrl urlResolved(const QString &path, const url_rules::QueryItems &query = {}) const;

    // Content-Type, Authorization and X-Organization-Id (the last two only when non-empty).
    static RawHeaders buildHeaders(const QString &token, const QString &orgId, bool json = true);

    // Sends with the common headers and returns the answer whatever its
    // status; a write refused inside a 2xx throws (CallOptions::refusalInSuccess).
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, std::optional<QByteArray> body = std::nullopt,
                                   CallOptions options = {});

    // As send(), then a non-2xx status throws ApiException (message from
    // `statusMessage`) and a 2xx body is decoded as JSON (an empty body is null).
    QCoro::Task<QJsonValue> getJson(QUrl url, CallOptions options = {});
    QCoro::Task<QJsonValue> sendJson(QByteArray method, QUrl url, QByteArray body, CallOptions options = {});
    QCoro::Task<QJsonValue> sendJson(QByteArray method, QUrl url, const OrderedJsonObject &body,
                                     CallOptions options = {});

    QCoro::Task<QJsonValue> uploadMultipart(QUrl url, QList<MultipartField> fields, QList<MultipartFile> files,
                                            CallOptions options = {});
    // As uploadMultipart(), but returns the answer whatever its status. The
    // text fields go out before the files.
    QCoro::Task<HttpResponse> sendMultipart(QUrl url, QList<MultipartField> fields, QList<MultipartFile> files,
                                            CallOptions options = {});

    // Streams a 2xx body into `sink`; returns the answer's headers and status.
    QCoro::Task<HttpResponse> download(QUrl url, QIODevice *sink, CallOptions options = {},
                                       std::function<void(qint64, qint64)> progress = {});

    // The message of an ApiException; module clients override it to word their own.
    virtual QString statusMessage(int status, const QByteArray &body) const;
    // Which statuses throwIfFailed() lets through: 2xx unless a client is stricter.
    virtual bool isSuccessStatus(int status) const { return status >= 200 && status < 300; }

    void throwIfFailed(const HttpResponse &response) const;
    // The words of a refusal inside a 2xx answer; module clients override
    // it to word their own.
    virtual QString refusalMessage(const QJsonObject &answer) const;
    // A write's 2xx answer that refuses (refusedInSuccess) throws
    // ApiException with refusalMessage(); send() and sendMultipart() ask it
    // of every method but GET and HEAD.
    void throwIfRefusedInSuccess(const HttpResponse &response, const QJsonValue &decoded) const;

protected:
    const Lifetime &lifetime() const { return m_lifetime; }

private:
    QCoro::Task<RawHeaders> headersNow(bool json) const;
    // The answer of `call`, its body redacted when it is not a success and `secrets` were sent.
    QCoro::Task<HttpResponse> redactingFailure(QCoro::Task<HttpResponse> call, QList<SecretField> secrets) const;
    // The answer of a write, thrown when it refuses inside a 2xx.
    QCoro::Task<HttpResponse> answerOfWrite(QCoro::Task<HttpResponse> call, bool write) const;

    Lifetime m_lifetime;
    QString m_baseUrl;
    TokenProvider m_getToken;
    OrgIdProvider m_getOrgId;
};
