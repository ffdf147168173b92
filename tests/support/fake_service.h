#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// One request as the fake service received it.
struct FakeRequest
{
    QByteArray method;
    QString path;      // as sent, still percent-encoded
    QString query;     // as sent, without "?"
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
};

struct FakeResponse
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;
    bool hang = false;           // never answer
    bool dropConnection = false; // close the connection without an answer

    static FakeResponse json(int status, const QByteArray &body) { return {status, body, {{"Content-Type", "application/json"}}}; }
    static FakeResponse text(int status, const QByteArray &body) { return {status, body, {{"Content-Type", "text/plain; charset=utf-8"}}}; }
    static FakeResponse never() { FakeResponse r; r.hang = true; return r; }
    static FakeResponse drop() { FakeResponse r; r.dropConnection = true; return r; }
    FakeResponse &after(int ms) { delayMs = ms; return *this; }
};

// A real HTTP/1.1 server on 127.0.0.1 for API client tests: routes by
// method and path, optional delays, and a log of every request.
class FakeService : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;

    explicit FakeService(QObject *parent = nullptr);
    ~FakeService() override;

    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const;

    // Successive requests to the route take the responses in order; the last one repeats.
    void on(const QByteArray &method, const QString &path, QList<FakeResponse> responses);
    void on(const QByteArray &method, const QString &path, const FakeResponse &response) { on(method, path, QList<FakeResponse>{response}); }
    void on(const QByteArray &method, const QString &path, Handler handler);
    void clearRoutes();

    const QList<FakeRequest> &requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QByteArray &method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // A base URL on a loopback port where nothing listens (connection refused).
    static QString refusedBaseUrl();

private:
    struct Route
    {
        QList<FakeResponse> responses;
        Handler handler;
    };
    struct Connection
    {
        QByteArray buffer;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    bool tryTakeRequest(QByteArray &buffer, FakeRequest &out, bool &closeAfter);
    FakeResponse answerFor(const FakeRequest &request);
    void respond(QPointer<QTcpSocket> socket, const FakeResponse &response, bool closeAfter);

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QTcpSocket *, Connection> m_connections;
    QList<FakeRequest> m_requests;
};
