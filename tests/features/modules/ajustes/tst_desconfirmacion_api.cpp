/*
 * Runs DesconfirmacionApi against a fake HTTP service and checks both directions of the exchange.
 * Requests are inspected for path, query, headers and body; answers are scripted per method and
 * path, and the resulting value or exception is collected by runTaskOutcome. Failures are judged
 * in two ways: the text shown to the user, and the WriteOutcome that separates a refused write
 * from one whose result is unknown. That difference matters because an unknown write may have
 * taken effect, so the sending tests also check that just one POST was made.
 */
#include "core/api/write_outcome.h"
#include "features/modules/ajustes/api/desconfirmacion_api.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

namespace tst_desconfirmacion_api {

using namespace std::chrono_literals;
using test_support::runTaskOutcome;

namespace {

const QString kLista = QStringLiteral("/api/auth/desconfirmacion/movimientos");
const QString kEnvio = QStringLiteral("/api/auth/desconfirmacion/desconfirmar");

// Builds a client with a fixed token and organisation, so the header checks have known values. The
// token comes from a coroutine and the organisation from a plain call. The default limit of 60
// seconds keeps the deadline out of the way; the deadline test passes its own.
std::unique_ptr<DesconfirmacionApi> cliente(const FakeService &s, std::chrono::milliseconds limit = 60s)
{
    return std::make_unique<DesconfirmacionApi>(
        s.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("org-7"); }, limit);
}

// Rethrows the stored exception to reach its message. The result is empty for a null pointer and
// for an exception that is not an AppException, so comparing it with a real text also checks the
// type.
QString mensaje(const std::exception_ptr &e)
{
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const AppException &a) {
        return a.message();
    } catch (...) {
    }
    return {};
}

} // namespace

class TstDesconfirmacionApi : public QObject
{
    Q_OBJECT

private slots:
    void listsWithHeadersAndQuery()
    {
        FakeService s;
        // The two rows differ on purpose: one id is a string and the other a number, and the
        // second row has nothing but its id. Both must be accepted.
        s.on("GET", kLista, FakeResponse::json(200, R"({"items":[{"id":"5","modulo":"cobros","monto":"10"},{"id":6}]})"));
        auto api = cliente(s);
        // The months are given newest first; the query below must carry them sorted, as
        // 2026-02,2026-04.
        DesconfirmacionApi::Filtros f{QStringList{"2026-04", "2026-02"}, "cobros", std::nullopt};
        const auto out = runTaskOutcome(api->listarConfirmados(f));
        QVERIFY(!out.error);
        QCOMPARE(out.value->size(), 2);
        QCOMPARE(out.value->at(0).id, 5);
        const FakeRequest r = s.requests().first();
        // The query is decoded before the comparison, so it does not matter whether the comma was
        // percent-encoded.
        QCOMPARE(QUrl::fromPercentEncoding(r.query.toUtf8()), QStringLiteral("modulo=cobros&limit=200&meses=2026-02,2026-04"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(r.header("X-Organization-Id"), QByteArray("org-7"));
    }

    // A base URL already ending in /api/auth is not given the prefix twice.
    void baseUnderApiAuth()
    {
        FakeService s;
        s.on("GET", kLista, FakeResponse::json(200, R"({})"));
        // The base ends in a slash as well, which must not produce a double slash in the path. The
        // empty token must leave the Authorization header out altogether, not send a bare Bearer.
        DesconfirmacionApi api(s.baseUrl() + "/api/auth/", []() -> QCoro::Task<QString> { co_return QString(); },
                               [] { return QString(); });
        const auto out = runTaskOutcome(api.listarConfirmados({std::nullopt, "pagos", std::nullopt}));
        QVERIFY(!out.error);
        // An object without items is an empty list, while items of the wrong type is an error, as
        // the failure rows below show.
        QVERIFY(out.value->isEmpty());
        QCOMPARE(s.requests().first().path, kLista);
        QVERIFY(!s.requests().first().hasHeader("Authorization"));
    }

    void listFailures_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("detail") << FakeResponse::json(403, R"({"detail":"Solo el titular"})") << "Solo el titular";
        // Plain text from the list call gets the status in front of it. For a send, textoDelFallo
        // shows the service's words without that prefix.
        QTest::newRow("plain text") << FakeResponse::text(409, "Bloqueado") << "Error 409: Bloqueado";
        QTest::newRow("items not a list") << FakeResponse::json(200, R"({"items":{"id":1}})")
                                          << QString::fromUtf8("La respuesta de movimientos confirmados no es válida.");
        QTest::newRow("not an object") << FakeResponse::json(200, R"([1,2])")
                                       << QString::fromUtf8("La respuesta de movimientos confirmados no es válida.");
    }
    void listFailures()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, message);
        FakeService s;
        s.on("GET", kLista, answer);
        auto api = cliente(s);
        const auto out = runTaskOutcome(api->listarConfirmados({std::nullopt, "cobros", std::nullopt}));
        QVERIFY(out.error);
        QCOMPARE(mensaje(out.error), message);
    }

    // The service's words reach the user; a gateway's page never does.
    void failureWording_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("json detail") << FakeResponse::json(422, R"({"detail":"No se puede"})") << "No se puede";
        QTest::newRow("plain refusal") << FakeResponse::text(409, "Caja cerrada") << "Caja cerrada";
        // An HTML page is replaced by the caller's fallback text, so no markup reaches the user.
        QTest::newRow("html 502") << FakeResponse{502, "<html><body>Bad Gateway</body></html>", {{"Content-Type", "text/html"}}}
                                  << "Fallback.";
        // Status 200 does not mean success here: a body with ok false is a failure, and its
        // message is what the user reads.
        QTest::newRow("200 ok false") << FakeResponse::json(200, R"({"ok":false,"message":"Periodo cerrado"})")
                                      << "Periodo cerrado";
    }
    void failureWording()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(QString, shown);
        FakeService s;
        s.on("POST", kEnvio, answer);
        auto api = cliente(s);
        const auto out = runTaskOutcome(api->desconfirmar(std::nullopt, 4, "pagos"));
        QVERIFY(out.error);
        QCOMPARE(desconfirmacion::textoDelFallo(out.error, "Fallback."), shown);
        // A failed send must not be repeated automatically.
        QCOMPARE(s.requestsTo("POST", kEnvio).size(), 1);
    }

    void sendsBodyOnce()
    {
        FakeService s;
        s.on("POST", kEnvio, FakeResponse::json(200, R"({"ok":true})"));
        auto api = cliente(s);
        const auto out = runTaskOutcome(api->desconfirmar(QStringLiteral("servicio"), 12, "gastos"));
        QVERIFY(!out.error);
        // The body is compared byte for byte, so the order of the keys is part of the check. The
        // first argument arrives as agrupa.
        QCOMPARE(s.requests().first().body, QByteArray(R"({"modulo":"gastos","id":12,"agrupa":"servicio"})"));
    }

    // What the outcome rule makes of each failure of the send.
    void outcomes_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<int>("outcome");
        // -1 stands for no error at all: an empty 204 is a success.
        QTest::newRow("empty 204") << FakeResponse{204, "", {}} << -1;
        QTest::newRow("dropped") << FakeResponse::drop() << int(WriteOutcome::unknown);
        QTest::newRow("502") << FakeResponse::text(502, "<html/>") << int(WriteOutcome::unknown);
        QTest::newRow("504") << FakeResponse::text(504, "") << int(WriteOutcome::unknown);
        // A 200 whose body cannot be read as an object proves nothing about the write, so it
        // counts as unknown and not as success or refusal.
        QTest::newRow("200 not json") << FakeResponse::text(200, "OK!") << int(WriteOutcome::unknown);
        QTest::newRow("200 json list") << FakeResponse::json(200, "[1]") << int(WriteOutcome::unknown);
        // Here the service did answer and said no. That makes the outcome refused, just like a
        // 400.
        QTest::newRow("200 exito false") << FakeResponse::json(200, R"({"exito":false})") << int(WriteOutcome::refused);
        QTest::newRow("400") << FakeResponse::json(400, R"({"detail":"x"})") << int(WriteOutcome::refused);
    }
    void outcomes()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(int, outcome);
        FakeService s;
        s.on("POST", kEnvio, answer);
        auto api = cliente(s);
        const auto out = runTaskOutcome(api->desconfirmar(std::nullopt, 1, "cobros"));
        if (outcome < 0) {
            QVERIFY(!out.error);
        } else {
            QVERIFY(out.error);
            QCOMPARE(int(writeOutcome(out.error)), outcome);
        }
        // Holds for the unknown outcomes too: sending again could repeat a write that had already
        // gone through.
        QCOMPARE(s.requestsTo("POST", kEnvio).size(), 1);
    }

    void deadline()
    {
        FakeService s;
        // Neither call is ever answered, so the 150 ms limit is what ends both of them.
        s.on("POST", kEnvio, FakeResponse::never());
        s.on("GET", kLista, FakeResponse::never());
        auto api = cliente(s, 150ms);
        const auto sent = runTaskOutcome(api->desconfirmar(std::nullopt, 1, "cobros"));
        QVERIFY(sent.error);
        // Running out of time leaves the write unknown, since the service may have acted on the
        // request before the limit passed.
        QCOMPARE(int(writeOutcome(sent.error)), int(WriteOutcome::unknown));
        QCOMPARE(desconfirmacion::textoDelFallo(sent.error, "x"), QString::fromUtf8("El servidor tardó demasiado en responder."));
        const auto listed = runTaskOutcome(api->listarConfirmados({std::nullopt, "cobros", std::nullopt}));
        QVERIFY(listed.error);
    }
};

} // namespace tst_desconfirmacion_api

using tst_desconfirmacion_api::TstDesconfirmacionApi;
KORVAN_TEST_MAIN(TstDesconfirmacionApi)
#include "tst_desconfirmacion_api.moc"
