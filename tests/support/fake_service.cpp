#include "fake_service.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {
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
    default: return "Status";
    }
}

// Decodes a chunked body; false while incomplete.
bool dechunk(const QByteArray &data, qsizetype start, QByteArray &body, qsizetype &end)
{
    qsizetype pos = start;
    body.clear();
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return false;
        bool ok = false;
        const qsizetype size = data.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok)
            return false;
        pos = lineEnd + 2;
        if (size == 0) {
            const qsizetype trailerEnd = data.indexOf("\r\n", pos);
            if (trailerEnd < 0)
                return false;
            end = trailerEnd + 2;
            return true;
        }
        if (data.size() < pos + size + 2)
            return false;
        body += data.mid(pos, size);
        pos += size + 2;
    }
}
} // namespace

FakeService::FakeService(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeService::onNewConnection);
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("FakeService: cannot listen on 127.0.0.1");
}

FakeService::~FakeService()
{
    m_server.close();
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
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeService::on(const QByteArray &method, const QString &path, QList<FakeResponse> responses)
{
    m_routes.insert(routeKey(method, path), Route{std::move(responses), {}});
}

void FakeService::on(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.insert(routeKey(method, path), Route{{}, std::move(handler)});
}

void FakeService::clearRoutes()
{
    m_routes.clear();
}

QList<FakeRequest> FakeService::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<FakeRequest> out;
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
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

void FakeService::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_connections.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeService::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->buffer += socket->readAll();
    FakeRequest request;
    bool closeAfter = false;
    while (tryTakeRequest(it->buffer, request, closeAfter)) {
        m_requests << request;
        const FakeResponse response = answerFor(request);
        if (response.hang)
            continue;
        QPointer<QTcpSocket> guarded(socket);
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, this, [this, guarded, response, closeAfter] { respond(guarded, response, closeAfter); });
        else
            respond(guarded, response, closeAfter);
        it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
    }
}

bool FakeService::tryTakeRequest(QByteArray &buffer, FakeRequest &out, bool &closeAfter)
{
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
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype bodyStart = headerEnd + 4;
    qsizetype end = bodyStart;
    if (r.header("transfer-encoding").toLower().contains("chunked")) {
        if (!dechunk(buffer, bodyStart, r.body, end))
            return false;
    } else {
        const qsizetype length = r.header("content-length").toLongLong();
        if (buffer.size() < bodyStart + length)
            return false;
        r.body = buffer.mid(bodyStart, length);
        end = bodyStart + length;
    }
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
    if (it->responses.size() > 1)
        return it->responses.takeFirst();
    return it->responses.first();
}

void FakeService::respond(QPointer<QTcpSocket> socket, const FakeResponse &response, bool closeAfter)
{
    if (!socket)
        return;
    if (response.dropConnection) {
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[k, v] : response.headers)
        out += k + ": " + v + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n";
    out += response.body;
    socket->write(out);
    if (closeAfter)
        socket->disconnectFromHost();
}
