#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <optional>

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
    // Content-Length sent in place of the body's own; the connection closes
    // after the body, so a larger value makes a cut-off download.
    std::optional<qint64> declaredLength;
    bool omitContentLength = false; // no length: the body ends when the connection closes
    int chunkSize = 0;              // above 0: the body goes out in pieces of this size …
    int chunkIntervalMs = 0;        // … this far apart (below 0: each piece waits for sendNextChunk())
    bool held = false;              // the answer waits for releaseHeld()

    static FakeResponse json(int status, const QByteArray &body) { return {status, body, {{"Content-Type", "application/json"}}}; }
    static FakeResponse text(int status, const QByteArray &body) { return {status, body, {{"Content-Type", "text/plain; charset=utf-8"}}}; }
    static FakeResponse never() { FakeResponse r; r.hang = true; return r; }
    static FakeResponse drop() { FakeResponse r; r.dropConnection = true; return r; }
    FakeResponse &after(int ms) { delayMs = ms; return *this; }
    FakeResponse &inChunks(int size, int intervalMs) { chunkSize = size; chunkIntervalMs = intervalMs; return *this; }
    // The test decides when the answer goes out, so it can look at the
    // waiting state first without racing a delay.
    FakeResponse &heldBack() { held = true; return *this; }
    // The status line and headers go out at once; each piece of the body
    // only when the test calls sendNextChunk().
    FakeResponse &inSteps(int size) { chunkSize = size; chunkIntervalMs = -1; return *this; }
};

Q_DECLARE_METATYPE(FakeResponse)

enum class FakeTransport { http, tls };

// How a create ends on the service's side, for the tests of every write.
enum class FakeWriteScenario {
    answered,         // stores it and answers with the record
    dropAfterCreate,  // stores it, then closes the connection without an answer
    holdAfterCreate,  // stores it and never answers (the client's deadline ends the wait)
    badGatewayAfterCreate,     // stores it, then a proxy answers 502
    gatewayTimeoutAfterCreate, // stores it, then a proxy answers 504
    refusedOkFalse,            // 200 {"ok":false,…}: nothing stored
    refusedExitoFalse,         // 200 {"exito":false,…}
    refusedEstadoFalse,        // 200 {"estado":false,…}
    refusedOkFalseText,        // 200 {"ok":"false",…}
    notJsonAfterCreate,        // stores it, then a 200 that is not JSON
};

namespace fake_write {

// Every scenario, for a `_data()` table.
QList<FakeWriteScenario> all();
// A row name: "drop after create", "200 ok false", …
const char *name(FakeWriteScenario scenario);
// Whether the service keeps the record (all but the refusals).
bool stores(FakeWriteScenario scenario);
// Whether the client hears the answer (the record, or a refusal).
bool answers(FakeWriteScenario scenario);
// The answer a create route gives: `created` for `answered`, the refusal
// with `refusal` as its "error" and "message", and so on.
FakeResponse answer(FakeWriteScenario scenario, const QByteArray &created, const QString &refusal);

} // namespace fake_write

Q_DECLARE_METATYPE(FakeWriteScenario)

// A real HTTP/1.1 server on 127.0.0.1 for API client tests: routes by
// method and path, optional delays, and a log of every request. With
// FakeTransport::tls it speaks HTTPS with a certificate made for the test run.
class FakeService : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;

    explicit FakeService(QObject *parent = nullptr);
    explicit FakeService(FakeTransport transport, QObject *parent = nullptr);
    ~FakeService() override;

    quint16 port() const { return m_server->serverPort(); }
    // "http://127.0.0.1:<port>", or "https://…" over TLS.
    QString baseUrl() const;

    // The self-signed certificate (for 127.0.0.1) that TLS services present,
    // made with openssl once per test process.
    static QSslCertificate testCertificate();
    // Makes this process's default TLS configuration trust testCertificate().
    static void trustTestCertificate();

    // Successive requests to the route take the responses in order; the last one repeats.
    void on(const QByteArray &method, const QString &path, QList<FakeResponse> responses);
    void on(const QByteArray &method, const QString &path, const FakeResponse &response) { on(method, path, QList<FakeResponse>{response}); }
    void on(const QByteArray &method, const QString &path, Handler handler);
    // A paged list: the request for page n (the query's `page`, from 1) takes
    // `pages[n - 1]`, whatever order the requests come in; past the end, the last one.
    void onPages(const QByteArray &method, const QString &path, QList<FakeResponse> pages);
    // A create route under `scenario`: `stored` is called before the answer
    // whenever the scenario keeps the record (so the lists can show it).
    void onCreate(const QByteArray &method, const QString &path, FakeWriteScenario scenario, QByteArray created,
                  QString refusal, std::function<void()> stored = {});
    // A list that shows what the service stored only from its `nthRead`
    // read on: `listing(true)` then, `listing(false)` before (reads count from 1).
    void onLaggingList(const QByteArray &method, const QString &path, int nthRead,
                       std::function<FakeResponse(bool showsNew)> listing);
    // The query's `page` of a request (0 when it has none).
    static int pageOf(const FakeRequest &request);
    void clearRoutes();

    // Answers every held request now; returns how many there were.
    int releaseHeld();
    int heldCount() const { return int(m_held.size()); }
    // Writes the next piece of every stepped body; false when none was waiting.
    bool sendNextChunk();
    // Whether a stepped body still has pieces to send.
    bool hasPendingChunks() const { return !m_stepped.isEmpty(); }

    // Connections the clients still hold open.
    int connectionCount() const { return int(m_connections.size()); }

    const QList<FakeRequest> &requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QByteArray &method, const QString &path) const;
    void clearRequests() { m_requests.clear(); }

    // A base URL on a loopback port where nothing listens (connection refused).
    static QString refusedBaseUrl();

signals:
    void requestReceived();
    // The last byte of an answer was handed to the socket.
    void answerWritten();
    // A heldBack() answer is waiting for releaseHeld().
    void requestHeld();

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
    struct Pending
    {
        QPointer<QTcpSocket> socket;
        FakeResponse response;
        QByteArray rest;
        bool closeAfter = false;
    };

    void onNewConnection();
    void writeBody(QPointer<QTcpSocket> socket, QByteArray rest, int chunkSize, int intervalMs, bool closeAfter);
    void onReadyRead(QTcpSocket *socket);
    bool tryTakeRequest(QByteArray &buffer, FakeRequest &out, bool &closeAfter);
    FakeResponse answerFor(const FakeRequest &request);
    void respond(QPointer<QTcpSocket> socket, const FakeResponse &response, bool closeAfter);

    FakeTransport m_transport;
    std::unique_ptr<QTcpServer> m_server;
    QHash<QString, Route> m_routes;
    QHash<QTcpSocket *, Connection> m_connections;
    QList<FakeRequest> m_requests;
    QList<Pending> m_held;
    QList<Pending> m_stepped;
};
