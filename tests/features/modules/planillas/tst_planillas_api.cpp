/*
 * Runs PlanillasApi against a FakeService and checks both ends of a call: the request that left
 * the client and the value or exception that came back. Most tests are tables, where a _data slot
 * fills rows with an answer and the expected result, often with the call itself as a Call, and the
 * slot of the same name registers the answer, runs the coroutine to its end and compares. Tests
 * that talk to the service build their own FakeService first, because the client needs its base
 * URL. Routes must be registered before the call runs.
 */
#include "features/modules/planillas/api/planillas_api.h"
#include "fake_service.h"
#include "multipart_parts.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

#include <functional>
#include <memory>

namespace tst_planillas_api {

using namespace test_support;

namespace {

// The defaults stand for a signed-in user with token "tok" and organisation "12"; headers() passes
// empty strings to get the other case. The token supplier is a coroutine lambda, so its captured
// token lives in the closure and not in the coroutine frame: the callable must outlive the tasks
// it starts.
std::unique_ptr<PlanillasApi> client(const QString &base, QString token = QStringLiteral("tok"),
                                     QString org = QStringLiteral("12"))
{
    return std::make_unique<PlanillasApi>(
        base, [token]() -> QCoro::Task<QString> { co_return token; }, [org] { return org; });
}

using Call = std::function<QCoro::Task<void>(PlanillasApi &)>;

// Rethrows because the type of an exception_ptr can only be found by catching it. Anything that is
// not an AppException yields an empty string, so a row that expects a text fails on a foreign
// exception. The pointer must hold an exception, as rethrowing a null one is undefined.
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

} // namespace

} // namespace tst_planillas_api

// The macro specialises a Qt template and must stand at global scope, which is why the namespace
// is closed above and opened again below. It has to come before addColumn and QFETCH use Call.
Q_DECLARE_METATYPE(tst_planillas_api::Call)

namespace tst_planillas_api {

// QTest pairs a slot with the one that has the same name plus _data, so renaming one without the
// other leaves the test without its rows.
class TstPlanillasApi : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void headers();
    void failures_data();
    void failures();
    void notFoundMaps();
    void trabajadoresPage_data();
    void trabajadoresPage();
    void parseErrorDetail_data();
    void parseErrorDetail();
    void upload();
    void lookupDni_data();
    void lookupDni();
};

void TstPlanillasApi::requests_data()
{
    // Appended to the fake's base URL. The first row ends the base in /api/auth/ and still expects
    // that prefix only once in the path, so both forms of base reach the same route.
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("answer");
    // Holds the ids at the top level and again under proceso, so one answer can serve both the
    // creation and the generation of a benefit.
    const QByteArray obj = R"({"id_proceso": 1, "id_organizacion": 1, "proceso": {"id_proceso": 1, "id_organizacion": 1}})";
    QTest::newRow("periods, base with /api/auth/")
        << "/api/auth/" << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.listPeriodos(); })
        << QByteArray("GET") << "/api/auth/planillas/periodos" << "limit=24" << QByteArray() << QByteArray("[]");
    // The query is compared as one string, so the order of its parameters counts. The modality "
    // rh " loses its blanks as the search does, and page_size=50 appears although the call never
    // names it.
    QTest::newRow("workers: query order, search trimmed")
        << "" << Call([](PlanillasApi &a) -> QCoro::Task<void> {
               co_await a.listTrabajadores(QStringLiteral(" rh "), QStringLiteral("  Ana  "), false, 2);
           })
        << QByteArray("GET") << "/api/auth/planillas/trabajadores"
        << "solo_activos=false&page=2&page_size=50&search=Ana&modalidad_laboral=rh" << QByteArray()
        << QByteArray(R"({"items": []})");
    // A search of blanks only and a missing modality leave their parameters out instead of sending
    // them empty. No page is passed, and page=1 is still sent.
    QTest::newRow("workers: blank search, no modality")
        << "" << Call([](PlanillasApi &a) -> QCoro::Task<void> {
               co_await a.listTrabajadores(std::nullopt, QStringLiteral("   "), true);
           })
        << QByteArray("GET") << "/api/auth/planillas/trabajadores" << "solo_activos=true&page=1&page_size=50"
        << QByteArray() << QByteArray(R"({"items": []})");
    QTest::newRow("export family trimmed and lower-cased")
        << "" << Call([](PlanillasApi &a) -> QCoro::Task<void> {
               co_await a.downloadExportDeclaracion(QStringLiteral("202505"), QStringLiteral(" PLAME "));
           })
        << QByteArray("GET") << "/api/auth/planillas/periodos/202505/export/plame" << "" << QByteArray()
        << QByteArray("bytes");
    // Only the slash is encoded: "../x" becomes "..%2Fx", and archivo-banco stays the segment
    // right after it.
    QTest::newRow("a period that would change the path is one segment")
        << "" << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.downloadArchivoBanco("../x"); })
        << QByteArray("GET") << "/api/auth/planillas/periodos/..%2Fx/archivo-banco" << "" << QByteArray()
        << QByteArray("b");
    QTest::newRow("benefits") << "" << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.listBeneficios(); })
                              << QByteArray("GET") << "/api/auth/planillas/beneficios" << "limit=50" << QByteArray()
                              << QByteArray("[]");
    // Bodies are compared byte for byte, so the key order is part of the expectation: tipo comes
    // first although the period is the first argument.
    QTest::newRow("new benefit run")
        << "" << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.crearBeneficio("202507", "grati"); })
        << QByteArray("POST") << "/api/auth/planillas/beneficios" << "" << QByteArray(R"({"tipo":"grati","periodo_ref":"202507"})")
        << obj;
    // The months are not passed, so this also pins the default. It must be written as 6.0; a
    // writer that shortens whole doubles to 6 would fail the row.
    QTest::newRow("benefit generation: 6.0 months")
        << "" << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.generarBeneficio(8); })
        << QByteArray("POST") << "/api/auth/planillas/beneficios/8/generar" << ""
        << QByteArray(R"({"meses_computables":6.0})") << obj;
    // Only the first member of the change is set. The members left unset must stay out of the
    // body, or the update would carry fields nobody changed.
    QTest::newRow("family allowance alone")
        << "" << Call([](PlanillasApi &a) -> QCoro::Task<void> {
               co_await a.updateTrabajador(5, TrabajadorCambio{true});
           })
        << QByteArray("PUT") << "/api/auth/planillas/trabajadores/5" << "" << QByteArray(R"({"asignacion_familiar":true})")
        << QByteArray(R"({"id_trabajador": 5, "id_organizacion": 1})");
    // The 200 answer has an empty body, so the close must succeed without parsing JSON.
    QTest::newRow("close")
        << "" << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.cerrarPeriodo("202505"); })
        << QByteArray("POST") << "/api/auth/planillas/periodos/202505/cerrar" << "" << QByteArray() << QByteArray("");
}

// The answer is registered under the expected method and path, and the recorded request is then
// compared piece by piece. Query and body are not fetched here because QTEST reads its column by
// name.
void TstPlanillasApi::requests()
{
    QFETCH(QString, baseSuffix);
    QFETCH(Call, call);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, answer);
    FakeService fake;
    fake.on(method, path, FakeResponse::json(200, answer));
    const auto api = client(fake.baseUrl() + baseSuffix);
    runTask(call(*api));
    // Guards the call to first() below: QCOMPARE leaves the function on a mismatch, so an empty
    // list is never read. It also catches a call that sends twice.
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest &sent = fake.requests().first();
    QCOMPARE(sent.path, path);
    QTEST(sent.query, "query");
    QTEST(sent.body, "body");
}

// An empty token or organisation must drop its header, not send it empty. The requests are read by
// position, so the order of the calls matters: 0 is the download, 1 the unsigned list, 2 the
// signed list.
void TstPlanillasApi::headers()
{
    FakeService fake;
    fake.on("GET", "/api/auth/planillas/periodos/202505/boleta/3", FakeResponse::text(200, "%PDF"));
    fake.on("GET", "/api/auth/planillas/periodos", FakeResponse::json(200, "[]"));
    const auto api = client(fake.baseUrl(), QString(), QString());
    QCOMPARE(runTask(api->downloadBoleta("202505", 3)), QByteArray("%PDF"));
    runTask(api->listPeriodos());
    const FakeRequest &download = fake.requests().at(0);
    // The download carries no content type, while the list request below does, although both are
    // GET.
    QVERIFY(!download.hasHeader("content-type"));
    QVERIFY(!download.hasHeader("authorization"));
    QVERIFY(!download.hasHeader("x-organization-id"));
    QCOMPARE(fake.requests().at(1).header("content-type"), QByteArray("application/json"));
    // A second client on the same fake, so its request is appended after the first two and is
    // found at index 2.
    const auto signed_ = client(fake.baseUrl());
    runTask(signed_->listPeriodos());
    QCOMPARE(fake.requests().at(2).header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(fake.requests().at(2).header("x-organization-id"), QByteArray("12"));
}

// The three styles of failure text.
void TstPlanillasApi::failures_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("message");
    // In this style the text is label, status in brackets, then the raw body: 500 with "boom" ends
    // as "(500): boom".
    QTest::newRow("status text") << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.getCambiosMes("202505", 2); })
                                 << QByteArray("GET") << "/api/auth/planillas/periodos/202505/cambios-mes/2"
                                 << FakeResponse::text(500, "boom") << "Error obteniendo cambios del mes (500): boom";
    QTest::newRow("detail text") << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.generarPlanilla("202505"); })
                                 << QByteArray("POST") << "/api/auth/planillas/periodos/202505/generar"
                                 << FakeResponse::json(422, R"({"detail": "Mes cerrado"})") << "Mes cerrado";
    QTest::newRow("detail text: an HTML page as it came")
        << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.generarPlanilla("202505"); }) << QByteArray("POST")
        << "/api/auth/planillas/periodos/202505/generar" << FakeResponse::text(502, "<html>bad</html>") << "<html>bad</html>";
    // A detail that is not a string is written back as compact JSON, so the blanks of the answer
    // are gone from the message.
    QTest::newRow("parsed detail: a list prints whole")
        << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.createTrabajador(TrabajadorPlanilla()); })
        << QByteArray("POST") << "/api/auth/planillas/trabajadores"
        << FakeResponse::json(422, R"({"detail": [{"loc": ["body"], "msg": "x"}]})") << R"([{"loc":["body"],"msg":"x"}])";
    // Here an HTML body is replaced by a fixed hint, unlike the generation row above, where the
    // page comes through unchanged.
    QTest::newRow("benefits: label, status, parsed detail")
        << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.listBeneficios(); }) << QByteArray("GET")
        << "/api/auth/planillas/beneficios" << FakeResponse::text(503, "<h1>down</h1>")
        << "Error listando beneficios (503): Error del servidor. Revisa que la base de datos tenga la columna "
           "nombre_completo (ejecuta la migración de planillas).";
    // The counterpart of notFoundMaps(), where a 404 on this same route is an empty list and no
    // failure.
    QTest::newRow("lines: a failure other than 404 fails")
        << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.listMovimientoPeriodo("202505"); })
        << QByteArray("GET") << "/api/auth/planillas/periodos/202505/movimiento" << FakeResponse::text(500, "x")
        << "Error listando movimientos del período (500): x";
    QTest::newRow("update 404 whatever the body")
        << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.updateTrabajador(5, TrabajadorCambio{}); }) << QByteArray("PUT")
        << "/api/auth/planillas/trabajadores/5" << FakeResponse::json(404, R"({"detail": "otro"})")
        << "Trabajador no encontrado";
    // The service answers 200, so the failure comes from reading the items: one bad worker fails
    // the call instead of being skipped.
    QTest::newRow("a worker with a text id fails the page")
        << Call([](PlanillasApi &a) -> QCoro::Task<void> { co_await a.listTrabajadores({}, {}, true); })
        << QByteArray("GET") << "/api/auth/planillas/trabajadores"
        << FakeResponse::json(200, R"({"items": [{"id_trabajador": "1", "id_organizacion": 1}]})")
        << "Respuesta no válida: `id_trabajador` no es un número.";
}

void TstPlanillasApi::failures()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(FakeResponse, answer);
    FakeService fake;
    fake.on(method, path, answer);
    const auto api = client(fake.baseUrl());
    // Expects the task to fail. The fetched call stays alive in this function while its coroutine
    // runs.
    QTEST(messageOf(runTaskError(call(*api))), "message");
}

// Absence is a normal result for these reads, and each has its own empty form: an empty list, a
// default object or an empty optional. The technical detail is more tolerant, since even a 500
// gives the default object.
void TstPlanillasApi::notFoundMaps()
{
    FakeService fake;
    fake.on("GET", "/api/auth/planillas/periodos/202505/movimiento", FakeResponse::json(404, "{}"));
    fake.on("GET", "/api/auth/planillas/periodos/202505/cambios-mes/2", FakeResponse::json(404, "{}"));
    fake.on("GET", "/api/auth/planillas/periodos/202505/trabajador/2", FakeResponse::json(404, "{}"));
    fake.on("GET", "/api/auth/planillas/periodos/202505/trabajador/2/detalle-tecnico", FakeResponse::json(500, "{}"));
    const auto api = client(fake.baseUrl());
    QVERIFY(runTask(api->listMovimientoPeriodo("202505")).isEmpty());
    QCOMPARE(runTask(api->getCambiosMes("202505", 2)), CambiosMesPlanilla());
    QVERIFY(!runTask(api->getDetalleTrabajadorPeriodo("202505", 2)));
    QCOMPARE(runTask(api->getDetalleTecnico("202505", 2)), DetalleTecnicoPlanilla());
}

void TstPlanillasApi::trabajadoresPage_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("total"); // -1: none given
    const QByteArray w = R"({"id_trabajador": 1, "id_organizacion": 1})";
    // The same worker three times counts as three items, so a page keeps duplicates as they came.
    QTest::newRow("three, no total") << "{\"items\": [" + w + "," + w + "," + w + "]}" << 3 << -1;
    // A null list reads as no items and does not disturb the total beside it.
    QTest::newRow("items null, total 7") << QByteArray(R"({"items": null, "total": 7})") << 0 << 7;
    // 7.9 is cut to 7, not rounded to 8.
    QTest::newRow("total truncated") << "{\"items\": [" + w + "], \"total\": 7.9}" << 1 << 7;
}

void TstPlanillasApi::trabajadoresPage()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, total);
    FakeService fake;
    fake.on("GET", "/api/auth/planillas/trabajadores", FakeResponse::json(200, answer));
    const auto api = client(fake.baseUrl());
    const ListPage<TrabajadorPlanilla> page = runTask(api->listTrabajadores({}, {}, true));
    QTEST(int(page.items.size()), "items");
    // A row total of -1 expects an empty optional, so a missing total cannot pass for a total of
    // 0.
    QCOMPARE(page.total.has_value(), total >= 0);
    if (total >= 0)
        QCOMPARE(int(*page.total), total);
}

void TstPlanillasApi::parseErrorDetail_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("blanks") << QByteArray("   ") << "Error del servidor";
    // A null detail counts as no detail, so the message falls back to the whole body.
    QTest::newRow("null detail: the body") << QByteArray(R"({"detail":null})") << R"({"detail":null})";
    // The limit is 200 characters: 250 are cut to 200 plus three dots, while exactly 200 in the
    // next row stay whole.
    QTest::newRow("250 characters") << QByteArray(250, 'a') << QString(200, 'a') + "...";
    QTest::newRow("200 characters") << QByteArray(200, 'b') << QString(200, 'b');
    QTest::newRow("number detail") << QByteArray(R"({"detail": 12})") << "12";
}

// The parser is static, so no service or client is needed.
void TstPlanillasApi::parseErrorDetail()
{
    QFETCH(QByteArray, body);
    QTEST(PlanillasApi::parseErrorDetail(body), "message");
}

void TstPlanillasApi::upload()
{
    FakeService fake;
    fake.on("POST", "/api/auth/planillas/periodos/202505/movimiento/7/sustento", FakeResponse::json(200, R"({"ok": true})"));
    const auto api = client(fake.baseUrl());
    runTask(api->uploadSustentoMovimiento("%PDF-1", "boleta.pdf", 7, "202505"));
    const FakeRequest &sent = fake.requests().first();
    // Only the start is compared, because a multipart content type goes on with its boundary.
    QVERIFY(sent.header("content-type").startsWith("multipart/form-data"));
    // The part keeps the file name but is sent as octet-stream even for a .pdf, so the type is not
    // taken from the extension.
    QCOMPARE(multipartParts(sent), QStringList{"file=boleta.pdf (application/octet-stream)"});
}

void TstPlanillasApi::lookupDni_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("nombre"); // "-": none
    QTest::addColumn<QString>("dni");
    // The inner object decides: its ok is true although the outer one is false. It has no dni, so
    // the result takes the number that was asked, 40123456.
    QTest::newRow("ok on the data object, name trimmed, asked dni")
        << FakeResponse::json(200, R"({"ok": false, "data": {"ok": true, "nombre": "  ANA QUISPE "}})") << "ANA QUISPE"
        << "40123456";
    QTest::newRow("ok false, no data") << FakeResponse::json(200, R"({"ok": false, "nombre": "X"})") << "-" << "";
    // The body says ok, but the 404 status outweighs it.
    QTest::newRow("refused") << FakeResponse::json(404, R"({"ok": true})") << "-" << "";
    QTest::newRow("not JSON") << FakeResponse::text(200, "hola") << "-" << "";
    QTest::newRow("dropped") << FakeResponse::drop() << "-" << "";
    // The answer's own dni, 40123457, wins over the asked 40123456.
    QTest::newRow("source not an object still reads")
        << FakeResponse::json(200, R"({"ok": true, "dni": "40123457", "nombre": "B", "source": 3})") << "B" << "40123457";
}

// A look-up that fails for whatever reason in the rows, a dropped connection included, ends as an
// empty optional and throws nothing.
void TstPlanillasApi::lookupDni()
{
    QFETCH(FakeResponse, answer);
    QFETCH(QString, nombre);
    FakeService fake;
    fake.on("GET", "/api/auth/dni/40123456/", answer);
    const auto api = client(fake.baseUrl());
    // Must be set before the call. QTest fails the test when an announced message never appears,
    // so this also pins the text of the debug line.
    QTest::ignoreMessage(QtDebugMsg, qPrintable("[Planillas DniLookup] GET " + fake.baseUrl() + "/api/auth/dni/40123456/"));
    const std::optional<DniLookupResult> r = runTask(api->lookupDni("40123456"));
    QCOMPARE(r.has_value(), nombre != "-");
    if (r) {
        QCOMPARE(r->nombre, nombre);
        QTEST(r->dni, "dni");
    }
}

KORVAN_TEST_MAIN(TstPlanillasApi)

} // namespace tst_planillas_api

#include "tst_planillas_api.moc"
