#pragma once

#include "core/errors/app_exception.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QIODevice;
class QNetworkAccessManager;

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// Two limits in place of the whole-call deadline: one for sending the request
// and waiting for the answer's head (status line and headers), then one for
// reading the body, counted from the head. Slow servers that think for minutes
// but then answer at once get a long first limit and a short second one.
struct HttpPhaseDeadlines
{
    std::chrono::milliseconds head{60000};
    QString headTimeoutMessage;
    std::chrono::milliseconds body{60000};
    QString bodyTimeoutMessage;
};

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    RawHeaders headers;
    std::optional<QByteArray> body;          // none: the request has no body
    QIODevice *sink = nullptr;               // a 2xx body is streamed here instead of kept
    std::chrono::milliseconds deadline{60000};
    QString timeoutMessage = QStringLiteral("El servidor tardó demasiado en responder. Intentá de nuevo.");
    std::function<void(qint64 received, qint64 total)> progress;
    // On: redirects are followed within the request's own origin (scheme,
    // host and port), so its headers and credentials go nowhere else; a
    // redirect to another origin comes back as its 3xx answer, which callers
    // turn into their own error. Off (requests whose host was checked): every
    // redirect comes back as its 3xx answer.
    bool followRedirects = true;
    // Set: the two limits replace `deadline` and `timeoutMessage`.
    std::optional<HttpPhaseDeadlines> phases;
    // Set: an answer whose body (declared or received) passes this many bytes
    // is aborted and fails with BodyTooLargeException(`tooLargeMessage`),
    // never handed over cut.
    std::optional<qint64> maxBodyBytes;
    QString tooLargeMessage;
};

struct HttpResponse
{
    int status = 0;
    QByteArray body;                          // empty when streamed into the sink
    RawHeaders headers;

    bool isSuccess() const { return status >= 200 && status < 300; }
    QByteArray header(const QByteArray &name) const;
};

// The service could not be reached or the transfer broke off.
class NetworkException : public AppException
{
public:
    NetworkException(QNetworkReply::NetworkError code, QString description)
        : AppException(std::move(description)), m_code(code) {}
    QNetworkReply::NetworkError code() const { return m_code; }

private:
    QNetworkReply::NetworkError m_code;
};

// The answer's body passed the request's byte ceiling (maxBodyBytes).
class BodyTooLargeException : public AppException
{
public:
    using AppException::AppException;
};

// Qt's connection-level (1-99) and proxy (101-199) codes: the service was
// never reached or the transfer broke off. A request sent once reports a
// connection closed before its answer as ContentReSendError: the same loss.
bool esErrorDeConexion(QNetworkReply::NetworkError code);

// Whether a request of `method` goes out at most once: every method but GET
// and HEAD. Qt sends a request again by itself when the connection closes
// before any answer; a write (an invoice, a guide, a payment) would be stored
// twice, so such a call fails instead, as a lost answer
// (ContentReSendError, a connection error).
bool sentOnce(const QByteArray &method);

// A URL that is not https (outside loopback) or not valid.
class InsecureUrlException : public AppException
{
public:
    using AppException::AppException;
};

// Requests the network manager keeps out at once to one host (Qt's HTTP/1.1
// connections per host, fixed in Qt 6.4); more wait for a free connection.
inline constexpr int httpConnectionsPerHost = 6;

// The one network manager of the program (GUI thread, lives as long as the application).
QNetworkAccessManager &networkManager();

// Sends one request. Any HTTP status is an answer (returned, not thrown),
// a redirect refused by `followRedirects` included;
// a broken transfer throws NetworkException, the deadline TimeoutException
// with the request's message (with `phases`, the message of the phase that
// ran out). The request joins the current AbortScope: an
// aborted scope sends nothing, or ends the transfer, with CancelledException.
QCoro::Task<HttpResponse> sendHttp(HttpRequest request);

class AbortScope;
// sendHttp() started with `scope` current: for callers that captured the
// scope at their own start and awaited something before sending.
QCoro::Task<HttpResponse> sendHttpInScope(const std::shared_ptr<AbortScope> &scope, HttpRequest request);
