/*
 * Checks the cash and bank API client against a fake HTTP service, from the requests it sends to
 * the records and errors it makes of the answers. The list tests cover the address, the query and
 * the reading of each record, where one bad required field fails the whole list. The create tests
 * cover the JSON body, the error text and the rule that a transfer is posted once whatever becomes
 * of the answer. A caller can then tell a refused write from one whose result is unknown.
 */
#include "core/api/write_outcome.h"
#include "core/async/async.h"
#include "features/modules/caja_bancos/api/caja_bancos_api.h"
#include "fake_service.h"
#include "routes/finanzas_routes.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_caja_bancos_api {

using namespace test_routes;
using namespace test_support;

namespace {

// Builds a client whose token comes from a coroutine and whose second value comes from a plain
// callback, both with fixed results.
std::unique_ptr<CajaBancosApi> client(const QString &base)
{
    return std::make_unique<CajaBancosApi>(
        base, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QStringLiteral("12"); });
}

// Input that needs tidying: a year below 1000, a lower-case currency with spaces around it and a
// padded description. createBody shows what becomes of each.
TransferenciaNueva nueva()
{
    TransferenciaNueva t;
    t.idInstrumentoOrigen = 4;
    t.idInstrumentoDestino = 5;
    t.fecha = QDate(987, 3, 5);
    t.monto = *Decimal::fromString(u"1250.5");
    t.moneda = QStringLiteral(" usd ");
    t.descripcion = QStringLiteral("  Fondeo caja  ");
    return t;
}

// The extra text lands straight after the amount, so it must be empty or begin with a comma to
// keep the JSON valid.
QString item(const QString &extra)
{
    return QStringLiteral(R"({"id_transferencia":1,"id_instrumento_origen":4,"id_instrumento_destino":5,"monto":30%1})").arg(extra);
}

} // namespace

class TstCajaBancosApi : public QObject
{
    Q_OBJECT
private slots:
    void listRequests_data();
    void listRequests();
    void records_data();
    void records();
    void createBody();
    void createRefusals_data();
    void createRefusals();
    void createSentOnce_data();
    void createSentOnce();
};

void TstCajaBancosApi::listRequests_data()
{
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<QString>("mes");
    QTest::addColumn<QString>("query");
    // The path under the base is dropped: both rows must request the same path. An empty month
    // leaves mes out of the query altogether.
    QTest::newRow("base under /api/auth/, month") << "/api/auth/" << "2026-03" << "id_instrumento=9&limit=500&mes=2026-03";
    QTest::newRow("bare origin, no month") << "" << "" << "id_instrumento=9&limit=500";
}

void TstCajaBancosApi::listRequests()
{
    QFETCH(QString, baseSuffix);
    QFETCH(QString, mes);
    FakeService fake;
    fake.on("GET", kTransferencias, FakeResponse::json(200, R"({"items":[]})"));
    const auto api = client(fake.baseUrl() + baseSuffix);
    runTask(api->listTransferencias(9, mes));
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(fake.requests().first().path, kTransferencias);
    // Compares the query as raw text with the row's "query" column, so the order of the parameters
    // counts too.
    QTEST(fake.requests().first().query, "query");
}

void TstCajaBancosApi::records_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected"); // "fails": the whole list fails
    // Expected text reads date, currency, entering flag and itf; "-" and "none" stand for absent
    // values.
    QTest::newRow("defaults") << item("") << "- PEN false none";
    // A missing currency becomes PEN, but an empty one is kept, hence the two spaces after the
    // dash.
    QTest::newRow("entering only as JSON true") << item(R"(,"es_entrada_cuenta":"true","moneda":"")") << "-  false none";
    QTest::newRow("date and names")
        << item(R"(,"fecha_movimiento":"2026-03-05T23:30:00","es_entrada_cuenta":true,"alias_origen":"Caja","itf":"0.25")")
        << "2026-03-05 PEN true 0.25";
    // A business date: none when unreadable, never the moment of reading.
    QTest::newRow("no date from a number") << item(R"(,"fecha_movimiento":20260305)") << "- PEN false none";
    QTest::newRow("no destination instrument")
        << QStringLiteral(R"({"id_transferencia":1,"id_instrumento_origen":4,"monto":30})") << "fails";
    QTest::newRow("amount no number") << QStringLiteral(R"({"id_transferencia":1,"id_instrumento_origen":4,"id_instrumento_destino":5,"monto":"x"})")
                                      << "fails";
    QTest::newRow("itf no number") << item(R"(,"itf":"abc")") << "fails";
}

void TstCajaBancosApi::records()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    FakeService fake;
    // A sound record always precedes the one under test, so a "fails" row shows that good records
    // are not returned on their own.
    fake.on("GET", kTransferencias, FakeResponse::json(200, QStringLiteral(R"({"items":[%1,%2]})").arg(item(""), json).toUtf8()));
    const auto api = client(fake.baseUrl());
    const Outcome<QList<TransferenciaInternaLine>> outcome = runTaskOutcome(api->listTransferencias(9, {}));
    if (expected == QLatin1String("fails")) {
        QVERIFY(outcome.error);
        QVERIFY(!outcome.value);
        return;
    }
    QVERIFY2(!outcome.error, qPrintable(errorMessage(outcome.error)));
    // Index 1 is the record under test; index 0 is the sound one.
    const TransferenciaInternaLine &t = outcome.value->at(1);
    const QString got = QStringLiteral("%1 %2 %3 %4")
                            .arg(t.fechaMovimiento ? t.fechaMovimiento->toString(Qt::ISODate) : QStringLiteral("-"), t.moneda,
                                 t.esEntradaCuenta ? QStringLiteral("true") : QStringLiteral("false"),
                                 t.itf ? t.itf->toString() : QStringLiteral("none"));
    QCOMPARE(got, expected);
}

void TstCajaBancosApi::createBody()
{
    // The year is padded to four digits, so 987 becomes 0987, and the amount is written as a JSON
    // number. The currency is trimmed and put in upper case, the description trimmed.
    QCOMPARE(CajaBancosApi::transferenciaBody(nueva()).toJson(),
             QByteArray(R"({"id_instrumento_origen":4,"id_instrumento_destino":5,"fecha_movimiento":"0987-03-05",)"
                        R"("monto":1250.5,"moneda":"USD","descripcion":"Fondeo caja"})"));
    TransferenciaNueva sinTextos = nueva();
    // A null currency and a description of spaces only are left out of the body, not sent as empty
    // strings.
    sinTextos.moneda = QString();
    sinTextos.descripcion = QStringLiteral("   ");
    QCOMPARE(CajaBancosApi::transferenciaBody(sinTextos).toJson(),
             QByteArray(R"({"id_instrumento_origen":4,"id_instrumento_destino":5,"fecha_movimiento":"0987-03-05","monto":1250.5})"));
}

void TstCajaBancosApi::createRefusals_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("message");
    // The message holds the status code and then the detail when it is text.
    QTest::newRow("detail text") << FakeResponse::json(400, R"({"detail":"Saldo insuficiente"})")
                                 << "No se pudo registrar la transferencia (400): Saldo insuficiente";
    QTest::newRow("HTML body") << FakeResponse::text(502, "<html>Bad gateway</html>")
                               << "No se pudo registrar la transferencia (502): <html>Bad gateway</html>";
    // A null detail is no text, so the raw body is shown, as for the HTML answer.
    QTest::newRow("null detail") << FakeResponse::json(409, R"({"detail":null,"x":1})")
                                 << R"(No se pudo registrar la transferencia (409): {"detail":null,"x":1})";
}

void TstCajaBancosApi::createRefusals()
{
    QFETCH(FakeResponse, answer);
    FakeService fake;
    fake.on("POST", kTransferencias, answer);
    const auto api = client(fake.baseUrl());
    QTEST(errorMessage(runTaskError(api->crearTransferenciaInterna(nueva()))), "message");
    QCOMPARE(fake.requests().first().header("content-type"), QByteArray("application/json"));
}

void TstCajaBancosApi::createSentOnce_data()
{
    QTest::addColumn<FakeWriteScenario>("scenario");
    // Rows come from the shared scenario list, so a scenario added there is run here too.
    for (const FakeWriteScenario e : fake_write::all())
        QTest::newRow(fake_write::name(e)) << e;
}

// Sent once whatever happens to the answer; only a refusal is known not stored.
void TstCajaBancosApi::createSentOnce()
{
    QFETCH(FakeWriteScenario, scenario);
    FakeService fake;
    fake.onCreate("POST", kTransferencias, scenario, R"({"ok":true})", QStringLiteral("Cuenta cerrada"));
    const auto api = client(fake.baseUrl());
    // The scenario that holds its answer must run into the limit, so its limit is short; the
    // others get ample time to finish by themselves.
    const std::chrono::milliseconds limit(scenario == FakeWriteScenario::holdAfterCreate ? 300 : 8000);
    const std::exception_ptr error = runTaskError(withTimeout([&] { return api->crearTransferenciaInterna(nueva()); },
                                                             limit, QStringLiteral("Tardó demasiado.")));
    // Counted before the outcome is looked at, so it holds for each scenario: neither an error nor
    // a time-out may cause a second POST.
    QCOMPARE(fake.requestsTo("POST", kTransferencias).size(), 1);
    if (scenario == FakeWriteScenario::answered) {
        QVERIFY2(!error, qPrintable(errorMessage(error)));
        return;
    }
    // If the service stored the transfer but the client got an error, the client cannot know the
    // result, so the outcome is unknown. Calling it refused would invite a repeat and a duplicate
    // transfer.
    QCOMPARE(writeOutcome(error), fake_write::stores(scenario) ? WriteOutcome::unknown : WriteOutcome::refused);
    if (!fake_write::stores(scenario))
        QCOMPARE(errorMessage(error), QStringLiteral("Cuenta cerrada"));
}

KORVAN_TEST_MAIN(TstCajaBancosApi)

} // namespace tst_caja_bancos_api

#include "tst_caja_bancos_api.moc"
