#include "core/api/http.h"

#include "core/api/url_rules.h"
#include "core/async/abort_scope.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopedPointer>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cstring>
#include <memory>

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

QNetworkAccessManager &networkManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setAutoDeleteReplies(false);
        manager->setTransferTimeout(0);
        // Deleted as soon as the application object starts to go, not later as
        // one of its children: by then Qt's HTTP worker thread sometimes leaves
        // its objects behind (seen as exit-time leaks under the sanitizer).
        qAddPostRoutine([] { delete manager.data(); });
    }
    return *manager;
}

namespace {

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A request body that can be read once: sequential and never rewound, so
// Qt cannot send it again on a fresh connection.
class OneShotBody final : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_at + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, qint64(m_bytes.size()) - m_at);
        if (n <= 0)
            return m_at >= m_bytes.size() ? -1 : 0;
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

} // namespace

QCoro::Task<HttpResponse> sendHttp(HttpRequest request)
{
    // Captured before the first suspension, while the caller's scope is current.
    const std::shared_ptr<AbortScope> scope = AbortScope::current();

    // Nothing is sent for work whose owner went away meanwhile.
    if (scope && scope->aborted())
        throw CancelledException();
    if (!url_rules::isAllowedServiceUrl(request.url))
        throw InsecureUrlException(
            QStringLiteral("La dirección del servicio no es segura o no es válida (se requiere https)."));

    QNetworkRequest req(request.url);
    for (const auto &[k, v] : request.headers)
        req.setRawHeader(k, v);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Qt's default policy would forward every header, Authorization included,
    // to whatever host a redirect names. The same-origin policy compares
    // scheme, host and port at every hop and stops before sending elsewhere.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     request.followRedirects ? QNetworkRequest::SameOriginRedirectPolicy
                                             : QNetworkRequest::ManualRedirectPolicy);

    QNetworkAccessManager &nam = networkManager();
    std::unique_ptr<QNetworkReply, QScopedPointerDeleteLater> reply;
    if (sentOnce(request.method)) {
        // Unbuffered and not rewindable: a resend fails with ContentReSendError.
        // Without a body too: Qt sends a bodiless request again by itself
        // when the connection closes before the answer.
        const QByteArray body = request.body.value_or(QByteArray());
        auto *device = new OneShotBody(body);
        req.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        req.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        reply.reset(nam.sendCustomRequest(req, request.method, device));
        device->setParent(reply.get());
    } else if (request.body) {
        reply.reset(nam.sendCustomRequest(req, request.method, *request.body));
    } else {
        reply.reset(nam.sendCustomRequest(req, request.method));
    }

    QNetworkReply *r = reply.get();
    // Deleted later: the coroutine may finish inside this timer's own signal.
    bool timedOut = false;
    std::unique_ptr<QTimer, QScopedPointerDeleteLater> deadline(new QTimer);
    deadline->setSingleShot(true);
    QObject::connect(deadline.get(), &QTimer::timeout, r, [&timedOut, r] {
        timedOut = true;
        r->abort();
    });
    QString timeoutMessage = request.timeoutMessage;
    bool headIn = false;
    if (request.phases) {
        // The head's limit first; the body's from the moment the head is in.
        // A followed redirect waits for a new head.
        const HttpPhaseDeadlines phases = *request.phases;
        timeoutMessage = phases.headTimeoutMessage;
        QTimer *timer = deadline.get();
        QObject::connect(r, &QNetworkReply::metaDataChanged, timer, [&timeoutMessage, &headIn, timer, phases] {
            if (headIn)
                return;
            headIn = true;
            timeoutMessage = phases.bodyTimeoutMessage;
            timer->start(phases.body);
        });
        QObject::connect(r, &QNetworkReply::redirected, timer, [&timeoutMessage, &headIn, timer, phases] {
            headIn = false;
            timeoutMessage = phases.headTimeoutMessage;
            timer->start(phases.head);
        });
        deadline->start(phases.head);
    } else {
        deadline->start(request.deadline);
    }

    if (scope) {
        QPointer<QNetworkReply> weak(r);
        scope->onAbort([weak] {
            if (weak && weak->isRunning())
                weak->abort();
        });
    }

    QByteArray body;
    bool streaming = false;
    // The byte ceiling: what was received (kept or streamed) and whether it was passed.
    qint64 received = 0;
    bool tooLarge = false;
    const auto overCeiling = [&request](qint64 bytes) {
        return request.maxBodyBytes && bytes > *request.maxBodyBytes;
    };
    if (request.maxBodyBytes) {
        // A declared length above the ceiling stops the answer before its body.
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&, r] {
            bool known = false;
            const qint64 declared = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && overCeiling(declared) && !tooLarge) {
                tooLarge = true;
                r->abort();
            }
        });
    }
    if (request.sink || request.progress || request.maxBodyBytes) {
        QObject::connect(r, &QNetworkReply::readyRead, r, [&, r] {
            if (tooLarge)
                return;
            const QByteArray piece = r->readAll();
            received += piece.size();
            if (overCeiling(received)) {
                tooLarge = true;
                r->abort();
                return;
            }
            const int status = statusOf(r);
            if (request.sink && status >= 200 && status < 300) {
                streaming = true;
                request.sink->write(piece);
            } else {
                body += piece;
            }
        });
        if (request.progress)
            QObject::connect(r, &QNetworkReply::downloadProgress, r,
                             [&request](qint64 rec, qint64 total) { request.progress(rec, total); });
    }

    if (!r->isFinished())
        co_await r;
    deadline->stop();
    QObject::disconnect(r, &QNetworkReply::readyRead, nullptr, nullptr);
    QObject::disconnect(r, &QNetworkReply::downloadProgress, nullptr, nullptr);
    QObject::disconnect(r, &QNetworkReply::metaDataChanged, nullptr, nullptr);
    QObject::disconnect(r, &QNetworkReply::redirected, nullptr, nullptr);

    if (tooLarge)
        throw BodyTooLargeException(request.tooLargeMessage);
    if (timedOut)
        throw TimeoutException(timeoutMessage);
    if (scope && scope->aborted())
        throw CancelledException();

    HttpResponse response;
    response.status = statusOf(r);
    if (r->error() == QNetworkReply::InsecureRedirectError && response.status >= 300 && response.status < 400) {
        // A redirect to another origin: nothing was sent there, and the 3xx
        // comes back as the answer so the caller fails with its own text.
        // Only the host: the rest of the address may carry a signed query.
        qWarning().noquote() << "[HTTP] Redirección a otro origen rechazada:"
                             << r->url().resolved(QUrl::fromEncoded(r->rawHeader("Location"))).host();
        for (const auto &pair : r->rawHeaderPairs())
            response.headers.append(pair);
        co_return response;
    }
    if (response.status == 0) {
        throw NetworkException(r->error(), r->errorString());
    }
    const QByteArray rest = r->readAll();
    if (overCeiling(received + rest.size()))
        throw BodyTooLargeException(request.tooLargeMessage);
    if (request.sink && response.isSuccess()) {
        streaming = true;
        request.sink->write(rest);
    } else {
        body += rest;
    }
    // A transfer that broke off after the status line is no answer either.
    const auto err = r->error();
    if (err == QNetworkReply::RemoteHostClosedError || err == QNetworkReply::NetworkSessionFailedError
        || err == QNetworkReply::TemporaryNetworkFailureError || err == QNetworkReply::UnknownNetworkError)
        throw NetworkException(err, r->errorString());
    Q_UNUSED(streaming);

    response.body = body;
    for (const auto &pair : r->rawHeaderPairs())
        response.headers.append(pair);
    co_return response;
}

QCoro::Task<HttpResponse> sendHttpInScope(const std::shared_ptr<AbortScope> &scope, HttpRequest request)
{
    if (!scope)
        return sendHttp(std::move(request));
    AbortScope::Push push(scope);
    return sendHttp(std::move(request));
}

bool sentOnce(const QByteArray &method)
{
    const QByteArray m = method.toUpper();
    return m != "GET" && m != "HEAD";
}

bool esErrorDeConexion(QNetworkReply::NetworkError code)
{
    const int value = static_cast<int>(code);
    return (value >= 1 && value <= 99) || (value >= 101 && value <= 199)
           || code == QNetworkReply::ContentReSendError;
}
