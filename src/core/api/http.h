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

class QHttpMultiPart;
class QIODevice;
class QNetworkAccessManager;

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    RawHeaders headers;
    std::optional<QByteArray> body;          // none: the request has no body
    QHttpMultiPart *multipart = nullptr;     // taken over by the call
    QIODevice *sink = nullptr;               // a 2xx body is streamed here instead of kept
    std::chrono::milliseconds deadline{60000};
    QString timeoutMessage = QStringLiteral("El servidor tardó demasiado en responder. Intentá de nuevo.");
    std::function<void(qint64 received, qint64 total)> progress;
    // Off for requests whose host was checked: a redirect then comes back as
    // its 3xx answer instead of being followed to another host.
    bool followRedirects = true;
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

// A URL that is not https (outside loopback) or not valid.
class InsecureUrlException : public AppException
{
public:
    using AppException::AppException;
};

// The one network manager of the program (GUI thread, lives as long as the application).
QNetworkAccessManager &networkManager();

// Sends one request. Any HTTP status is an answer (returned, not thrown);
// a broken transfer throws NetworkException, the deadline TimeoutException
// with the request's message. The request joins the current AbortScope: an
// aborted scope sends nothing, or ends the transfer, with CancelledException.
QCoro::Task<HttpResponse> sendHttp(HttpRequest request);

class AbortScope;
// sendHttp() started with `scope` current: for callers that captured the
// scope at their own start and awaited something before sending.
QCoro::Task<HttpResponse> sendHttpInScope(const std::shared_ptr<AbortScope> &scope, HttpRequest request);
