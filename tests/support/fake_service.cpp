/*
 * Runs a small HTTP or HTTPS server on the loopback address, in the test's own event loop. Bytes
 * gather in a buffer per connection until a whole request can be cut out, which is recorded,
 * matched to a route by method and path, and answered at once, later, in pieces or not at all.
 * Held and stepped answers wait in two lists until the test releases them. Because everything is
 * driven by signals and timers, the event loop must run for requests to be served. The fake_write
 * functions describe how a create call can go wrong and supply the matching reply.
 */
#include "fake_service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "core/api/http.h"

#include <utility>

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

#include <utility>

namespace {
// The method matches in any case, but the path must match exactly, as it stands in the request and
// without its query.
QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // A status not listed, such as the 504 used further down, still goes out with its right
    // number.
    default: return "Status";
    }
}

// Decodes a chunked body; false while incomplete.
bool dechunk(const QByteArray &data, qsizetype start, QByteArray &body, qsizetype &end)
{
    // Decoding starts from the beginning on each attempt. For "5\r\nhello\r\n0\r\n\r\n" the body
    // becomes "hello" and end lies 15 bytes past start.
    qsizetype pos = start;
    body.clear();
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return false;
        bool ok = false;
        // Sizes are hexadecimal, so "1a" means 26 bytes; anything after a semicolon is an
        // extension and is dropped. A size that cannot be parsed counts as incomplete.
        const qsizetype size = data.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok)
            return false;
        pos = lineEnd + 2;
        // The zero chunk ends the body, but one more line has to arrive before the request counts
        // as complete.
        if (size == 0) {
            const qsizetype trailerEnd = data.indexOf("\r\n", pos);
            if (trailerEnd < 0)
                return false;
            end = trailerEnd + 2;
            return true;
        }
        // The extra 2 is the line break after the data, so a chunk is taken only once its
        // terminator is there too.
        if (data.size() < pos + size + 2)
            return false;
        body += data.mid(pos, size);
        pos += size + 2;
    }
}

struct TestIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate for 127.0.0.1, made once per process with openssl.
const TestIdentity &testIdentity()
{
    // The first caller pays for running openssl. The folder disappears when the lambda returns, so
    // both files are loaded into memory before that.
    static const TestIdentity identity = [] {
        QTemporaryDir dir;
        if (!dir.isValid())
            qFatal("FakeService: no temporary folder for the test certificate");
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        // The key is written without a passphrase so it can be loaded directly, and the address is
        // also given as an alternative name because TLS clients check an IP host against that
        // field.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // The wait also fails when openssl cannot be started, for example because it is not
        // installed.
        if (!openssl.waitForFinished(20000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
            qFatal("FakeService: openssl could not make the test certificate: %s",
                   openssl.readAllStandardError().constData());
        QFile certFile(certPath);
        QFile keyFile(keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            qFatal("FakeService: cannot read the test certificate");
        TestIdentity made{QSslCertificate(certFile.readAll(), QSsl::Pem), QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
        // The Qt constructors report no error for bad PEM text; they just give a null object.
        if (made.certificate.isNull() || made.key.isNull())
            qFatal("FakeService: the test certificate could not be loaded");
        return made;
    }();
    return identity;
}
} // namespace

FakeService::FakeService(QObject *parent) : FakeService(FakeTransport::http, parent) {}

FakeService::FakeService(FakeTransport transport, QObject *parent) : QObject(parent), m_transport(transport)
{
    if (transport == FakeTransport::tls) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(testIdentity().certificate);
        config.setPrivateKey(testIdentity().key);
        // The server asks clients for no certificate; whether the client checks the server's is
        // the client's own setting.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        // A TLS connection is ready only once its handshake is done.
        connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeService::onNewConnection);
        // Handed over only after setup, because the TLS configuration can be set on a QSslServer
        // but not through the base type.
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
        connect(m_server.get(), &QTcpServer::newConnection, this, &FakeService::onNewConnection);
    }
    // Port 0 lets the system choose a free port, so several services can run side by side;
    // baseUrl() reports the chosen one.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("FakeService: cannot listen on 127.0.0.1");
}

FakeService::~FakeService()
{
    // Stops new connections before the existing ones are taken down.
    m_server->close();
    // Aborting emits disconnected(), whose handler edits the table: take the
    // sockets out first and cut their signals, so nothing touches this object
    // while it goes away.
    const QList<QTcpSocket *> sockets = m_connections.keys();
    m_connections.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

QString FakeService::baseUrl() const
{
    const QString scheme = m_transport == FakeTransport::tls ? QStringLiteral("https") : QStringLiteral("http");
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port());
}

QSslCertificate FakeService::testCertificate()
{
    return testIdentity().certificate;
}

void FakeService::trustTestCertificate()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Makes repeated calls harmless: the certificate is added and the connection cache cleared
    // only the first time.
    if (config.caCertificates().contains(testCertificate()))
        return;
    config.addCaCertificate(testCertificate());
    QSslConfiguration::setDefaultConfiguration(config);
    // The network manager keeps its connections by host and port, each with
    // the TLS settings it was made with: a later service that gets the port of
    // one refused before would meet the old, untrusting settings.
    networkManager().clearConnectionCache();
}

void FakeService::on(const QByteArray &method, const QString &path, QList<FakeResponse> responses)
{
    // Replaces an earlier route for the same method and path, along with any answers it had left.
    m_routes.insert(routeKey(method, path), Route{std::move(responses), {}});
}

void FakeService::on(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.insert(routeKey(method, path), Route{{}, std::move(handler)});
}

void FakeService::onPages(const QByteArray &method, const QString &path, QList<FakeResponse> pages)
{
    on(method, path, [pages = std::move(pages)](const FakeRequest &request) {
        // With three pages, a missing page number or 0 gives the first page and 9 gives the third.
        // The list must hold at least one page.
        return pages.at(std::clamp(pageOf(request), 1, int(pages.size())) - 1);
    });
}

void FakeService::onCreate(const QByteArray &method, const QString &path, FakeWriteScenario scenario,
                           QByteArray created, QString refusal, std::function<void()> stored)
{
    on(method, path, [scenario, created = std::move(created), refusal = std::move(refusal),
                      stored = std::move(stored)](const FakeRequest &) {
        // Runs before the answer is built, so the test's data has changed even when the client
        // then gets a dropped connection or an error.
        if (fake_write::stores(scenario) && stored)
            stored();
        return fake_write::answer(scenario, created, refusal);
    });
}

void FakeService::onLaggingList(const QByteArray &method, const QString &path, int nthRead,
                                std::function<FakeResponse(bool showsNew)> listing)
{
    // The count is shared by all copies of the handler and can be changed from its const call.
    // With nthRead 3, the first two reads get false and the third and later ones true.
    auto reads = std::make_shared<int>(0);
    on(method, path, [reads, nthRead, listing = std::move(listing)](const FakeRequest &) {
        ++*reads;
        return listing(*reads >= nthRead);
    });
}

int FakeService::pageOf(const FakeRequest &request)
{
    // Gives 0 when the parameter is absent or not a number.
    return QUrlQuery(request.query).queryItemValue(QStringLiteral("page")).toInt();
}

void FakeService::clearRoutes()
{
    // From here on requests get 404 until routes are added again; recorded requests and waiting
    // answers are kept.
    m_routes.clear();
}

QList<FakeRequest> FakeService::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<FakeRequest> out;
    // The result keeps the order of arrival, and requests that differ only in their query are all
    // included.
    for (const auto &r : m_requests)
        if (r.method == method.toUpper() && r.path == path)
            out << r;
    return out;
}

QString FakeService::refusedBaseUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    // Closing the probe leaves a port that was free a moment ago, so connecting to it is refused.
    // Nothing reserves it, so use the address soon.
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void FakeService::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            // Deletion is deferred because the socket is still emitting the signal that led here.
            socket->deleteLater();
        });
    }
}

void FakeService::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // A request can arrive in several pieces, so the bytes are kept until it is complete.
    it->buffer += socket->readAll();
    FakeRequest request;
    bool closeAfter = false;
    // One read may also bring several requests, which are then taken in turn.
    while (tryTakeRequest(it->buffer, request, closeAfter)) {
        // Recorded before it is answered, so a request that is left hanging or held can still be
        // found.
        m_requests << request;
        emit requestReceived();
        const FakeResponse response = answerFor(request);
        if (response.hang)
            continue;
        // Becomes null if the socket is destroyed while the answer waits, and respond() then does
        // nothing.
        QPointer<QTcpSocket> guarded(socket);
        if (response.held) {
            m_held << Pending{guarded, response, {}, closeAfter};
            emit requestHeld();
        } else if (response.delayMs > 0) {
            QTimer::singleShot(response.delayMs, this, [this, guarded, response, closeAfter] { respond(guarded, response, closeAfter); });
        } else {
            respond(guarded, response, closeAfter);
        }
        // Answering can close the connection and remove its entry, which would leave the old
        // iterator invalid, so the entry is looked up again.
        it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
    }
}

bool FakeService::tryTakeRequest(QByteArray &buffer, FakeRequest &out, bool &closeAfter)
{
    // Until the blank line after the headers has arrived, the buffer is left as it is for the next
    // read.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2)
        return false;
    FakeRequest r;
    r.method = requestLine.at(0).toUpper();
    const QByteArray target = requestLine.at(1);
    const qsizetype q = target.indexOf('?');
    r.path = QString::fromLatin1(q < 0 ? target : target.left(q));
    r.query = q < 0 ? QString() : QString::fromLatin1(target.mid(q + 1));
    // Names are stored in lower case, so lookups must use lower case as well. Trimming removes the
    // carriage return left by the split.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype bodyStart = headerEnd + 4;
    qsizetype end = bodyStart;
    // Chunked encoding is tested first, so a Content-Length header sent beside it is ignored.
    if (r.header("transfer-encoding").toLower().contains("chunked")) {
        if (!dechunk(buffer, bodyStart, r.body, end))
            return false;
    } else {
        // A missing length reads as 0, which makes the request complete with an empty body.
        const qsizetype length = r.header("content-length").toLongLong();
        if (buffer.size() < bodyStart + length)
            return false;
        r.body = buffer.mid(bodyStart, length);
        end = bodyStart + length;
    }
    // Only this request's bytes are removed; the start of a following one stays in the buffer.
    buffer.remove(0, end);
    closeAfter = r.header("connection").toLower() == "close";
    out = r;
    return true;
}

FakeResponse FakeService::answerFor(const FakeRequest &request)
{
    auto it = m_routes.find(routeKey(request.method, request.path));
    if (it == m_routes.end())
        return FakeResponse::json(404, R"({"detail":"Not Found"})");
    if (it->handler)
        return it->handler(request);
    if (it->responses.isEmpty())
        return FakeResponse::json(204, {});
    // Answers are used up in order and the last one stays: with A and B queued, the calls get A,
    // B, B and so on.
    if (it->responses.size() > 1)
        return it->responses.takeFirst();
    return it->responses.first();
}

void FakeService::respond(QPointer<QTcpSocket> socket, const FakeResponse &response, bool closeAfter)
{
    if (!socket)
        return;
    // Cuts the connection with no status line, and answerWritten() is not emitted.
    if (response.dropConnection) {
        socket->abort();
        return;
    }
    // Without a true length the body can only end with the connection.
    const bool lengthless = response.omitContentLength || response.declaredLength.has_value();
    closeAfter = closeAfter || lengthless;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[k, v] : response.headers)
        out += k + ": " + v + "\r\n";
    // A declared length may differ from the real one: with 10 declared and 4 bytes sent, the
    // client expects 6 more until the connection closes.
    if (!response.omitContentLength)
        out += "Content-Length: " + QByteArray::number(response.declaredLength.value_or(response.body.size())) + "\r\n";
    if (closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n";
    // Without a chunk size the headers and body go out in one write. Chunks here are just separate
    // writes, not chunked transfer encoding.
    if (response.chunkSize <= 0) {
        out += response.body;
        socket->write(out);
        if (closeAfter)
            socket->disconnectFromHost();
        emit answerWritten();
        return;
    }
    // A negative interval sends the headers alone and parks the whole body, which then moves only
    // through sendNextChunk().
    if (response.chunkIntervalMs < 0) {
        socket->write(out);
        m_stepped << Pending{socket, response, response.body, closeAfter};
        return;
    }
    socket->write(out);
    writeBody(socket, response.body, response.chunkSize, response.chunkIntervalMs, closeAfter);
}

int FakeService::releaseHeld()
{
    // The list is emptied first, since answering emits signals whose handlers may lead to new held
    // answers.
    const QList<Pending> held = std::exchange(m_held, {});
    for (const Pending &p : held) {
        FakeResponse response = p.response;
        response.held = false;
        respond(p.socket, response, p.closeAfter);
    }
    // Counts each answer that was waiting, including those whose client has gone.
    return int(held.size());
}

bool FakeService::sendNextChunk()
{
    if (m_stepped.isEmpty())
        return false;
    // Every waiting answer advances by one piece per call, and the unfinished ones are put back in
    // the same order.
    QList<Pending> stepped = std::exchange(m_stepped, {});
    for (Pending &p : stepped) {
        if (!p.socket)
            continue;
        p.socket->write(p.rest.left(p.response.chunkSize));
        p.rest.remove(0, p.response.chunkSize);
        if (!p.rest.isEmpty()) {
            m_stepped << p;
            continue;
        }
        if (p.closeAfter)
            p.socket->disconnectFromHost();
        emit answerWritten();
    }
    // True means that something was waiting, even if its client had already gone.
    return true;
}

void FakeService::writeBody(QPointer<QTcpSocket> socket, QByteArray rest, int chunkSize, int intervalMs, bool closeAfter)
{
    if (!socket)
        return;
    // Seven bytes with a chunk size of 3 go out as 3, 3 and 1. The last piece ends the answer with
    // no further wait.
    socket->write(rest.left(chunkSize));
    rest.remove(0, chunkSize);
    if (rest.isEmpty()) {
        if (closeAfter)
            socket->disconnectFromHost();
        emit answerWritten();
        return;
    }
    // The timer belongs to this object, so pending pieces are dropped when the service is
    // destroyed.
    QTimer::singleShot(intervalMs, this, [this, socket, rest, chunkSize, intervalMs, closeAfter] {
        writeBody(socket, rest, chunkSize, intervalMs, closeAfter);
    });
}


namespace fake_write {

// A new scenario must be added here by hand, or tests that loop over this list will miss it.
QList<FakeWriteScenario> all()
{
    return {FakeWriteScenario::answered,
            FakeWriteScenario::dropAfterCreate,
            FakeWriteScenario::holdAfterCreate,
            FakeWriteScenario::badGatewayAfterCreate,
            FakeWriteScenario::gatewayTimeoutAfterCreate,
            FakeWriteScenario::refusedOkFalse,
            FakeWriteScenario::refusedExitoFalse,
            FakeWriteScenario::refusedEstadoFalse,
            FakeWriteScenario::refusedOkFalseText,
            FakeWriteScenario::notJsonAfterCreate};
}

const char *name(FakeWriteScenario scenario)
{
    // With no default case, compilers that check enum switches can point out a scenario without a
    // name.
    switch (scenario) {
    case FakeWriteScenario::answered: return "answered";
    case FakeWriteScenario::dropAfterCreate: return "drop after create";
    case FakeWriteScenario::holdAfterCreate: return "hold after create";
    case FakeWriteScenario::badGatewayAfterCreate: return "502 after create";
    case FakeWriteScenario::gatewayTimeoutAfterCreate: return "504 after create";
    case FakeWriteScenario::refusedOkFalse: return "200 ok false";
    case FakeWriteScenario::refusedExitoFalse: return "200 exito false";
    case FakeWriteScenario::refusedEstadoFalse: return "200 estado false";
    case FakeWriteScenario::refusedOkFalseText: return "200 ok text false";
    case FakeWriteScenario::notJsonAfterCreate: return "200 not json after create";
    }
    return "?";
}

bool stores(FakeWriteScenario scenario)
{
    switch (scenario) {
    case FakeWriteScenario::refusedOkFalse:
    case FakeWriteScenario::refusedExitoFalse:
    case FakeWriteScenario::refusedEstadoFalse:
    case FakeWriteScenario::refusedOkFalseText:
        return false;
    // A scenario not listed above counts as stored, so a new kind of refusal has to be added to
    // the cases.
    default:
        return true;
    }
}

bool answers(FakeWriteScenario scenario)
{
    // True where the client gets a usable verdict, created or refused. The 200 reply that is not
    // JSON is left out, although it does arrive.
    return scenario == FakeWriteScenario::answered || !stores(scenario);
}

FakeResponse answer(FakeWriteScenario scenario, const QByteArray &created, const QString &refusal)
{
    // Lets Qt do the quoting and escaping: the text no becomes ["no"], and cutting off the
    // brackets leaves "no" with its quotes.
    const QByteArray said = QJsonDocument(QJsonArray{refusal}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    const auto refused = [&said](const QByteArray &flag) {
        return FakeResponse::json(200, "{" + flag + ",\"error\":" + said + ",\"message\":" + said + "}");
    };
    switch (scenario) {
    case FakeWriteScenario::answered: return FakeResponse::json(201, created);
    case FakeWriteScenario::dropAfterCreate: return FakeResponse::drop();
    // The record exists by now, but the client is left waiting and can only time out or give up.
    case FakeWriteScenario::holdAfterCreate: return FakeResponse::never();
    case FakeWriteScenario::badGatewayAfterCreate:
        return FakeResponse::text(502, "<html><body>502 Bad Gateway</body></html>");
    case FakeWriteScenario::gatewayTimeoutAfterCreate:
        return FakeResponse::text(504, "<html><body>504 Gateway Time-out</body></html>");
    case FakeWriteScenario::refusedOkFalse: return refused("\"ok\":false");
    case FakeWriteScenario::refusedExitoFalse: return refused("\"exito\":false");
    case FakeWriteScenario::refusedEstadoFalse: return refused("\"estado\":false");
    // The flag is the text "false" here, not a boolean, to exercise readers that test only the
    // JSON type.
    case FakeWriteScenario::refusedOkFalseText: return refused("\"ok\":\"false\"");
    case FakeWriteScenario::notJsonAfterCreate: return FakeResponse::text(200, "<html>OK</html>");
    }
    return FakeResponse::drop();
}

} // namespace fake_write
