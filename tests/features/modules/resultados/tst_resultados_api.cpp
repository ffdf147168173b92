/*
 * Drives the repository and its HTTP client against a local fake service, checking both what goes
 * out and what comes back. A test registers its replies first, then runs the coroutine to its end
 * with runTask or runTaskError, and afterwards reads the requests the fake recorded. Successful
 * replies are compared field by field, failures by the text or type of the exception. The tests
 * share the client factory and the sample reply, but each builds its own fake and repository.
 */
#include "features/modules/resultados/repositories/resultados_repository.h"
#include "fake_service.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

// Needed for the optional list to serve as a test-data column. The macro specialises a Qt
// template, so it must stay outside the namespaces.
Q_DECLARE_METATYPE(std::optional<QList<qint64>>)

namespace tst_resultados_api {

using namespace test_support;

namespace {

// The token and organisation come from callbacks with fixed answers, "tok" and "7", which consulta
// later looks for in the headers. Leaving out the limits keeps the client's defaults; plazo passes
// short ones.
std::unique_ptr<ResultadosApi> client(const QString &base, ResultadosApi::Limites limites = {})
{
    return std::make_unique<ResultadosApi>(
        base, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QStringLiteral("7"); },
        limites);
}

// Rethrowing is the way to reach the type behind an exception_ptr. The pointer must not be null,
// as std::rethrow_exception requires a real exception. Anything other than an AppException gives
// an empty text, which cannot match an expected message.
QString messageOf(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const AppException &failure) {
        return failure.message();
    } catch (...) {
    }
    return {};
}

// Mixes valid entries with odd ones on purpose. Units 3 and 5 both carry service 11, with costs of
// 100 and 999, so lectura can tell which of them survives in the map by service.
const char *kResumen = R"({
  "periodo": "202505",
  "pool_administrativo": "1500.5",
  "ejecutoras": [
    7,
    {"id_ejecutora": 3.9, "participacion_flete": 0.25, "flete_total": "1,180.00", "costo_operativo": 400,
     "administrativo_prorrateado": null,
     "resumen_igv": {"ventas_gravadas": "1000", "igv_debito": 180, "igv_por_pagar": "42.5"},
     "resumen_renta": null,
     "servicios": [{"id_servicio": "11", "costo_operativo": 100, "igv_por_pagar": 10},
                   "x",
                   {"id_servicio": 12, "renta_pago_cuenta": "1.5"}]},
    {"id_ejecutora": "4", "servicios": {"id_servicio": 1},
     "resumen_renta": {"base_imponible": 200, "tasa_aplicada": "0.015", "pago_cuenta": 3}},
    {"id_ejecutora": 5, "servicios": [{"id_servicio": 11, "costo_operativo": 999}]}
  ]
})";

} // namespace

// The class with Q_OBJECT lives in a .cpp, so the .moc include at the end of the file is required.
// Qt Test runs a slot ending in _data first and then its namesake once per row.
class TstResultadosApi : public QObject
{
    Q_OBJECT
private slots:
    void consulta_data();
    void consulta();
    void lectura();
    void fallos_data();
    void fallos();
    void redireccionDentroDelOrigen();
    void plazo();
    void ventanas();
};

void TstResultadosApi::consulta_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<std::optional<QList<qint64>>>("ejecutoras");
    QTest::addColumn<QString>("query");
    QTest::newRow("whole organisation") << "" << std::optional<QList<qint64>>() << "periodo=202505";
    // The base ends in a slash here, and the requested path must still come out with single
    // slashes.
    QTest::newRow("an empty list asks the same") << "/" << std::optional<QList<qint64>>(QList<qint64>{})
                                                 << "periodo=202505";
    // The base already ends in /api/auth/, yet the path must hold that prefix once. The comma
    // between ids travels encoded as %2C.
    QTest::newRow("units joined by a comma, prefix not doubled")
        << "/api/auth/" << std::optional<QList<qint64>>(QList<qint64>{3, 12}) << "periodo=202505&ejecutoras=3%2C12";
}

void TstResultadosApi::consulta()
{
    QFETCH(QString, base);
    QFETCH(std::optional<QList<qint64>>, ejecutoras);
    FakeService fake;
    // `ejecutoras` as an object reads as no units, not as a failure.
    fake.on("GET", "/api/auth/resultados/ejecutoras/resumen",
            FakeResponse::json(200, R"({"ejecutoras": {"id_ejecutora": 1}, "pool_administrativo": "1,500"})"));
    ResultadosRepository repository(client(fake.baseUrl() + base));
    const ResumenEjecutorasResponse r = runTask(repository.getResumenEjecutoras(ejecutoras, "202505"));
    QVERIFY(r.ejecutoras.isEmpty());
    // "1,500" is not accepted as a number and becomes zero, without failing the reply.
    QCOMPARE(r.poolAdministrativo, Decimal());
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest &sent = fake.requests().first();
    QCOMPARE(sent.path, QStringLiteral("/api/auth/resultados/ejecutoras/resumen"));
    QTEST(sent.query, "query");
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(sent.header("x-organization-id"), QByteArray("7"));
    QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
}

// Amounts as numbers or plain decimal texts, a thousands comma reads 0, ids
// truncated, anything but objects in the lists skipped, a non-list `servicios` empty.
void TstResultadosApi::lectura()
{
    FakeService fake;
    fake.on("GET", "/api/auth/resultados/ejecutoras/resumen", FakeResponse::json(200, kResumen));
    ResultadosRepository repository(client(fake.baseUrl()));
    const ResumenEjecutorasResponse r = runTask(repository.getResumenEjecutoras(std::nullopt, "202505"));
    QCOMPARE(r.poolAdministrativo, Decimal::fromString(u"1500.5").value());
    QCOMPARE(r.ejecutoras.size(), 3);
    const EjecutoraResumenAnalitico &a = r.ejecutoras[0];
    // 3.9 is cut to 3, not rounded to 4.
    QCOMPARE(a.idEjecutora, 3);
    QCOMPARE(a.participacionFlete, 0.25);
    QCOMPARE(a.fleteTotal, Decimal());
    QCOMPARE(a.costoOperativo, Decimal::fromInteger(400));
    QCOMPARE(a.resumenIgv.ventasGravadas, Decimal::fromInteger(1000));
    QCOMPARE(a.resumenIgv.igvPorPagar, Decimal::fromString(u"42.5").value());
    // A null resumen_renta gives a default summary, whereas a text or a list in such a field fails
    // the whole reply, as the rows of fallos show.
    QCOMPARE(a.resumenRenta, ResumenRentaEjecutora{});
    QCOMPARE(a.servicios.size(), 2);
    QCOMPARE(a.servicios[0].idServicio, 11);
    QCOMPARE(a.servicios[1].rentaPagoCuenta, Decimal::fromString(u"1.5").value());
    const EjecutoraResumenAnalitico &b = r.ejecutoras[1];
    // The id arrives as the text "4" and is still read as a number.
    QCOMPARE(b.idEjecutora, 4);
    QVERIFY(b.servicios.isEmpty());
    QCOMPARE(b.resumenRenta.tasaAplicada, 0.015);
    QCOMPARE(b.resumenRenta.pagoCuenta, Decimal::fromInteger(3));
    // Service 11 appears under two units: the last entry holds.
    const auto porServicio = r.administrativoPorServicio();
    // Three valid service entries give two keys, 11 and 12, because unit 5 overwrites the cost of
    // 100 that unit 3 gave for service 11.
    QCOMPARE(porServicio.size(), 2);
    QCOMPARE(porServicio.value(11).costoOperativo, Decimal::fromInteger(999));
}

void TstResultadosApi::fallos_data()
{
    QTest::addColumn<FakeResponse>("respuesta");
    QTest::addColumn<QString>("mensaje"); // empty: any message, but a failure
    const QByteArray html = "<html><body><h1>404 Not Found</h1></body></html>";
    QTest::newRow("404 with an HTML body: the body as received")
        << FakeResponse{404, html, {{"Content-Type", "text/html"}}}
        << QStringLiteral("Error resultados/ejecutoras: 404; ") + QString::fromUtf8(html);
    QTest::newRow("500") << FakeResponse::json(500, R"({"detail":"x"})")
                         << QStringLiteral(R"(Error resultados/ejecutoras: 500; {"detail":"x"})");
    // A 200 status is not enough: the top level has to be an object, even if the list is empty.
    QTest::newRow("a list, not an object") << FakeResponse::json(200, "[]")
                                           << QStringLiteral("La respuesta de resultados no es un objeto.");
    // The message names the field that could not be read, so this row and the next differ just in
    // that name.
    QTest::newRow("resumen_igv a list fails the reply")
        << FakeResponse::json(200, R"({"ejecutoras":[{"id_ejecutora":1,"resumen_igv":[1]}]})")
        << QStringLiteral("La respuesta de resultados no se pudo leer (resumen_igv).");
    QTest::newRow("resumen_renta a text fails the reply")
        << FakeResponse::json(200, R"({"ejecutoras":[{"id_ejecutora":1,"resumen_renta":"0"}]})")
        << QStringLiteral("La respuesta de resultados no se pudo leer (resumen_renta).");
}

void TstResultadosApi::fallos()
{
    QFETCH(FakeResponse, respuesta);
    FakeService fake;
    fake.on("GET", "/api/auth/resultados/ejecutoras/resumen", respuesta);
    ResultadosRepository repository(client(fake.baseUrl()));
    // Every row expects a non-empty text, so an exception outside the AppException family would
    // fail here as well.
    QTEST(messageOf(runTaskError(repository.getResumenEjecutoras(std::nullopt, "202505"))), "mensaje");
}

// A redirect within the origin is followed with the token; one to another
// host is not (the answer without a body fails to read), and that host hears nothing.
void TstResultadosApi::redireccionDentroDelOrigen()
{
    FakeService fake;
    FakeService otro;
    // The Location is relative, so it resolves against the fake's own base URL and stays within
    // the origin.
    fake.on("GET", "/api/auth/resultados/ejecutoras/resumen",
            FakeResponse{302, {}, {{"Location", "/api/auth/resultados/v2/resumen"}}});
    fake.on("GET", "/api/auth/resultados/v2/resumen", FakeResponse::json(200, R"({"pool_administrativo": 9})"));
    ResultadosRepository repository(client(fake.baseUrl()));
    QCOMPARE(runTask(repository.getResumenEjecutoras(std::nullopt, "202505")).poolAdministrativo,
             Decimal::fromInteger(9));
    QCOMPARE(fake.requestsTo("GET", "/api/auth/resultados/v2/resumen").first().header("authorization"),
             QByteArray("Bearer tok"));

    // The second fake has its own base URL, so the absolute Location below leaves the first one's
    // origin.
    otro.on("GET", "/api/auth/resultados/productividad/ventanas", FakeResponse::json(200, "{}"));
    fake.on("GET", "/api/auth/resultados/productividad/ventanas",
            FakeResponse{307, {}, {{"Location", (otro.baseUrl() + "/api/auth/resultados/productividad/ventanas").toUtf8()}}});
    const std::exception_ptr error = runTaskError(repository.getVentanasProductividad(std::nullopt, "2025-05"));
    // A null pointer here would mean the call succeeded.
    QVERIFY(error);
    QVERIFY(otro.requests().isEmpty());
}

// The deadline is the client's: a service that never answers ends the call
// with the standing time-out text, not a frozen wait.
void TstResultadosApi::plazo()
{
    FakeService fake;
    fake.on("GET", "/api/auth/resultados/ejecutoras/resumen", FakeResponse::never());
    fake.on("GET", "/api/auth/resultados/productividad/ventanas", FakeResponse::never());
    // Both limits are 150 ms so that the test ends quickly; each call has its own limit, hence one
    // call of each kind.
    ResultadosRepository repository(client(fake.baseUrl(), {std::chrono::milliseconds(150), std::chrono::milliseconds(150)}));
    // Default options supply the expected time-out text, so the test follows that text if it
    // changes.
    const CallOptions normal;
    const std::exception_ptr resumen = runTaskError(repository.getResumenEjecutoras(std::nullopt, "202505"));
    QVERIFY(errorAs<TimeoutException>(resumen));
    QCOMPARE(messageOf(resumen), normal.timeoutMessage);
    QVERIFY(errorAs<TimeoutException>(runTaskError(repository.getVentanasProductividad(std::nullopt, "2025-05"))));
    // The calls above use their own limits and would not notice a change of the defaults, so these
    // are pinned separately: 60 s for the summary, 25 s for the windows.
    QCOMPARE(ResultadosApi::Limites{}.resumen, std::chrono::milliseconds(60000));
    QCOMPARE(ResultadosApi::Limites{}.ventanas, std::chrono::milliseconds(25000));
}

void TstResultadosApi::ventanas()
{
    FakeService fake;
    // The replies are served in order: the first call gets the 200, the second the 404.
    fake.on("GET", "/api/auth/resultados/productividad/ventanas",
            QList<FakeResponse>{FakeResponse::json(200, R"({"mes": "2025-05", "mes_desde": "2025-05-01", "mes_hasta": "2025-05-31",
                                "min_inicio": "2025-04-28", "max_fin": "2025-05-31",
                                "items": [{"id_servicio": 1, "fecha_desde": "2025-05-02", "fecha_hasta": "2025-05-09",
                                           "inicio_clip": "2025-05-02", "fin_clip": "2025-05-09"}]})"),
                                FakeResponse::json(404, R"({"detail":"no"})")});
    ResultadosRepository repository(client(fake.baseUrl()));
    const VentanasProductividadResponse v =
        runTask(repository.getVentanasProductividad(QList<qint64>{5, 2}, QStringLiteral("2025-05")));
    QCOMPARE(v.items.size(), 1);
    QCOMPARE(v.items.first().idServicio, 1);
    // Unit ids keep the caller's order, 5 before 2; the request does not sort them.
    QCOMPARE(fake.requests().first().query, QStringLiteral("mes=2025-05&ejecutoras=5%2C2"));
    // This call reports the status alone, while the summary call appends the body to its message.
    QCOMPARE(messageOf(runTaskError(repository.getVentanasProductividad(std::nullopt, "2025-05"))),
             QStringLiteral("Error resultados/ventanas: 404"));
    // Without units the parameter is left out altogether, not sent empty.
    QCOMPARE(fake.requests().last().query, QStringLiteral("mes=2025-05"));
}

KORVAN_TEST_MAIN(TstResultadosApi)

} // namespace tst_resultados_api

#include "tst_resultados_api.moc"
