/*
 * Checks the HTTP client of the reports by running its calls from one table, operaciones(),
 * against a fake service: the exact request, the words of each kind of failure, the deadlines and
 * the decoding of answers. Test rows carry a position in that table, and the test looks the entry
 * up, starts its call and compares the outcome with the entry's own fields. The last test goes one
 * level up, to crearGrifoSubsidioUnaVez, which sends a station once and, when the answer is lost,
 * looks the station up in the pending list. It runs on manual time, so the waits between look-ups
 * cost nothing.
 */
#include "core/api/mensaje_error_amigable.h"
#include "core/api/write_outcome.h"
#include "features/modules/reportes/api/reportes_api.h"
#include "features/modules/reportes/services/grifo_subsidio_alta.h"
#include "fake_service.h"
#include "manual_task.h"
#include "manual_timers.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

#include <functional>

namespace tst_reportes_api {

using namespace test_support;
using namespace std::chrono_literals;

namespace {

// Put before each table path. The client must arrive at this prefix once, whatever its base URL
// ends with.
const QString kAuth = QStringLiteral("/api/auth");
// The date window the client sends by itself: the three table entries that expect it pass no
// dates.
const QByteArray kVentana = "fecha_desde=2026-05-29&fecha_hasta=2026-07-29";

// Builds a client with fixed credentials. An empty token or organisation stands for a user without
// one, and queryRules expects the matching header to be left out.
ReportesApi cliente(const QString &base, QString token = QStringLiteral("tok"), QString org = QStringLiteral("7"),
                    ReportesApiTiempos tiempos = {})
{
    // Token and organisation are handed over as functions, the first of them a coroutine. They
    // capture by value because the client calls them after this function has returned, when its
    // parameters are gone.
    return ReportesApi(
        base, [token]() -> QCoro::Task<QString> { co_return token; }, [org] { return org; }, tiempos);
}

// One call of the client, its request and its failure words.
struct Operacion
{
    // A plain C string because QtTest's row functions take one; the literals in the table live as
    // long as the program.
    const char *nombre;
    QByteArray method;
    // Relative to kAuth, which the tests add when they script the route.
    QString path;
    QString query;           // the exact query text of the call
    QByteArray body;         // the exact body text
    // Whether the request must carry a JSON content type. GET calls without a body are expected to
    // send it too; the template download must not.
    bool contentType = true;
    // The answer that lets the call succeed. An empty object is enough for most calls, while
    // saving a station needs a "data" object.
    QByteArray respuesta = "{}";
    // Returns a task without a value, so that calls with different result types fit into one
    // table.
    std::function<QCoro::Task<void>(ReportesApi &)> llamar;
    // Points at the member of ReportesApiTiempos that limits this call, so the deadline test can
    // shorten that one and leave the others long.
    std::chrono::milliseconds ReportesApiTiempos::*plazo;
    // The words of a 422 {"detail": "D"}.
    QString fallo422;
};

// Awaits a task and drops its value; an exception still passes through to the caller. The task is
// taken by value so that it lives in this coroutine's frame, since a reference to the caller's
// temporary would dangle once the coroutine is suspended.
template<typename T>
QCoro::Task<void> sinValor(QCoro::Task<T> t)
{
    co_await std::move(t);
}

// The order counts: statusWords_data and answersThatAreNotTheReport_data refer to entries by
// position, such as 3 for the services preferences and 12 for saving a station. Add new calls at
// the end, or adjust those numbers.
const QList<Operacion> &operaciones()
{
    static const QList<Operacion> ops{
        {"servicios", "GET", "/reportes/servicios/trazabilidad",
         "meses=2025-01%2C2025-03&bloques=pagos%2Cidentificacion_servicio", {}, true, "{}",
         [](ReportesApi &a) {
             // Months go in unsorted and are expected in ascending order, while the blocks keep
             // the order given, with "pagos" first. The commas appear as %2C because the query is
             // compared in its encoded form.
             return sinValor(a.getTrazabilidadServicios({QStringLiteral("2025-03"), QStringLiteral("2025-01")},
                                                        {QStringLiteral("pagos"),
                                                         QStringLiteral("identificacion_servicio")}));
         },
         &ReportesApiTiempos::reportes, "Error reportes/servicios (422): D"},
        {"eventuales", "GET", "/reportes/eventuales/trazabilidad", "meses=2025-02&ambito=administrativo", {}, true,
         "{}",
         [](ReportesApi &a) {
             // The scope is trimmed and lower-cased before it is sent: " Administrativo " becomes
             // "administrativo".
             return sinValor(a.getTrazabilidadEventuales(QStringLiteral(" Administrativo "),
                                                         {QStringLiteral("2025-02")}));
         },
         &ReportesApiTiempos::reportes, "Error reportes/eventuales (422): D"},
        {"cuentas", "GET", "/reportes/cuentas", "meses=2025-01%2C2025-03&lado=cxc", {}, true, "{}",
         [](ReportesApi &a) {
             // The side gets the same treatment, " CXC " becoming "cxc", and the months are sorted
             // here as well.
             return sinValor(
                 a.getReporteCuentas(QStringLiteral(" CXC "), {QStringLiteral("2025-03"), QStringLiteral("2025-01")}));
         },
         &ReportesApiTiempos::reportes, "Error reportes/cuentas (422): D"},
        {"prefs servicios", "GET", "/me/ui-prefs", "scope=reportes_servicios", {}, true, "{}",
         [](ReportesApi &a) { return sinValor(a.getBloquesServiciosPrefs()); }, &ReportesApiTiempos::preferencias,
         "D"},
        {"prefs eventuales", "GET", "/me/ui-prefs", "scope=reportes_eventuales", {}, true, "{}",
         [](ReportesApi &a) { return sinValor(a.getBloquesEventualesPrefs()); }, &ReportesApiTiempos::preferencias,
         "D"},
        {"prefs cuentas", "GET", "/me/ui-prefs", "scope=reportes_cuentas", {}, true, "{}",
         [](ReportesApi &a) { return sinValor(a.getBloquesCuentasPrefs()); }, &ReportesApiTiempos::preferencias,
         "D"},
        {"guardar servicios", "PATCH", "/me/ui-prefs", "",
         R"({"scope":"reportes_servicios","bloques_activos":["identificacion_servicio","pagos.medio"]})", true, "{}",
         [](ReportesApi &a) {
             // The body is compared as text, so the order of its keys matters as much as their
             // values: scope first, then the blocks in the order given.
             return sinValor(a.saveBloquesServiciosPrefs(
                 {QStringLiteral("identificacion_servicio"), QStringLiteral("pagos.medio")}));
         },
         &ReportesApiTiempos::preferencias, "D"},
        {"guardar eventuales", "PATCH", "/me/ui-prefs", "", R"({"scope":"reportes_eventuales","bloques_activos":[]})",
         true, "{}", [](ReportesApi &a) { return sinValor(a.saveBloquesEventualesPrefs({})); },
         &ReportesApiTiempos::preferencias, "D"},
        {"guardar cuentas", "PATCH", "/me/ui-prefs", "", R"({"scope":"reportes_cuentas","bloques_activos":["cuenta"]})",
         true, "{}", [](ReportesApi &a) { return sinValor(a.saveBloquesCuentasPrefs({QStringLiteral("cuenta")})); },
         &ReportesApiTiempos::preferencias, "D"},
        {"devolucion isc", "GET", "/reportes/devolucion-isc", "trimestre=2026Q2", {}, true, "{}",
         [](ReportesApi &a) { return sinValor(a.getReporteDevolucionIsc(QStringLiteral(" 2026Q2 "))); },
         &ReportesApiTiempos::devolucionIsc, "Error reportes/devolucion-isc (422): D"},
        {"subsidio", "GET", "/reportes/subsidio-s4", kVentana, {}, true, "{}",
         [](ReportesApi &a) { return sinValor(a.getReporteSubsidioS4()); }, &ReportesApiTiempos::reportes,
         "Error reportes/subsidio-s4 (422): D"},
        {"grifos pendientes", "GET", "/reportes/subsidio-s4/grifos-pendientes", kVentana, {}, true, "{}",
         [](ReportesApi &a) { return sinValor(a.getGrifosPendientesSubsidioS4()); }, &ReportesApiTiempos::reportes,
         "Error grifos pendientes (422): D"},
        {"crear grifo", "POST", "/reportes/subsidio-s4/grifos", "",
         R"({"ruc_grifo":"20123456789","direccion":"Av. Perú 120","id_ubigeo":150101})", true,
         R"({"data":{"ruc_grifo":"20123456789","codigo_grifo":"G1","direccion":"Av. Perú 120"}})",
         [](ReportesApi &a) {
             // The district id goes out as a JSON number, not as text. The scripted answer has to
             // bring the station under "data", or the call would end in a DecodeException.
             return sinValor(
                 a.crearGrifoSubsidioS4(QStringLiteral("20123456789"), QStringLiteral("Av. Perú 120"), 150101));
         },
         &ReportesApiTiempos::crearGrifo, "D"},
        {"plantilla atu", "GET", "/reportes/subsidio-s4/exportar-atu", kVentana, {}, false, "PK\x03\x04",
         [](ReportesApi &a) { return sinValor(a.downloadPlantillaAtuSubsidioS4()); },
         &ReportesApiTiempos::plantillaAtu, "Error plantilla ATU (422): D"},
    };
    return ops;
}

// Makes one row for each table entry, so a call added to the table is covered by the tests for
// errors, deadlines and dropped connections without further work.
void operacionesData()
{
    QTest::addColumn<int>("op");
    for (int i = 0; i < operaciones().size(); ++i)
        QTest::newRow(operaciones().at(i).nombre) << i;
}

} // namespace

class TstReportesApi : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void queryRules();
    void errors_data();
    void errors();
    void statusWords_data();
    void statusWords();
    void detailFromBody_data();
    void detailFromBody();
    void deadlines_data();
    void deadlines();
    void droppedConnection_data();
    void droppedConnection();
    void answersThatAreNotTheReport_data();
    void answersThatAreNotTheReport();
    void largeReports();
    void endsWithTheClient();
    void preferenceLists_data();
    void preferenceLists();
    void stationSavedOnce_data();
    void stationSavedOnce();
};

// Three base URLs for each call, which makes 42 rows for the 14 entries.
void TstReportesApi::requests_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("suffix"); // what the base URL ends with
    for (int i = 0; i < operaciones().size(); ++i) {
        QTest::addRow("%s, bare base", operaciones().at(i).nombre) << i << QString();
        // With the final slash a plain join would give "/api/auth//api/auth/..."; the next row
        // drops the slash, so both spellings must be recognised.
        QTest::addRow("%s, base ending in /api/auth/", operaciones().at(i).nombre) << i << QStringLiteral("/api/auth/");
        QTest::addRow("%s, base ending in /api/auth", operaciones().at(i).nombre) << i << QStringLiteral("/api/auth");
    }
}

// The path under one "/api/auth", the exact query and body, the headers.
void TstReportesApi::requests()
{
    QFETCH(int, op);
    QFETCH(QString, suffix);
    const Operacion &o = operaciones().at(op);
    FakeService fake;
    // Only the right path is scripted, so a doubled or missing prefix would miss the route.
    fake.on(o.method, kAuth + o.path, FakeResponse::json(200, o.respuesta));
    ReportesApi api = cliente(fake.baseUrl() + suffix);
    runTask(o.llamar(api));
    // One call means one request: no retry and no extra read.
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest &r = fake.requests().first();
    QCOMPARE(r.method, o.method);
    QCOMPARE(r.path, kAuth + o.path);
    // Compared while still percent-encoded, which also fixes the order of the parameters.
    QCOMPARE(r.query, o.query);
    QCOMPARE(r.body, o.body);
    // The defaults of cliente(), "tok" and "7", must turn up in these two headers.
    QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(r.header("x-organization-id"), QByteArray("7"));
    // Compared as a boolean so that the row expecting no content type is checked too, not passed
    // over.
    QCOMPARE(r.hasHeader("content-type"), o.contentType);
    if (o.contentType)
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
}

// Shows which arguments leave no mark on the query: values that mean everything, missing values,
// blanks and empty lists. The client has neither token nor organisation, so the same requests also
// show the missing headers.
void TstReportesApi::queryRules()
{
    FakeService fake;
    fake.on("GET", "/api/auth/reportes/cuentas", FakeResponse::json(200, "{}"));
    fake.on("GET", "/api/auth/reportes/eventuales/trazabilidad", FakeResponse::json(200, "{}"));
    fake.on("GET", "/api/auth/reportes/servicios/trazabilidad", FakeResponse::json(200, "{}"));
    fake.on("GET", "/api/auth/reportes/devolucion-isc", FakeResponse::json(200, "{}"));
    // No token and no organisation: neither header.
    ReportesApi api = cliente(fake.baseUrl(), QString(), QString());
    runTask(api.getReporteCuentas(QStringLiteral("todos"), {}));
    runTask(api.getTrazabilidadEventuales(std::nullopt, {}));
    // "ambos" is dropped in the same way as a missing scope, but the month beside it must stay.
    runTask(api.getTrazabilidadEventuales(QStringLiteral("ambos"), {QStringLiteral("2025-01")}));
    // The same month given twice is sent once, and the empty block list adds no parameter.
    runTask(api.getTrazabilidadServicios({QStringLiteral("2025-02"), QStringLiteral("2025-02")}, {}));
    runTask(api.getReporteDevolucionIsc(QStringLiteral("  ")));
    const QList<FakeRequest> &r = fake.requests();
    // The calls ran one after another, so positions 0 to 4 below match the order above.
    QCOMPARE(r.size(), 5);
    QCOMPARE(r.at(0).query, QString());
    QCOMPARE(r.at(1).query, QString());
    QCOMPARE(r.at(2).query, QStringLiteral("meses=2025-01"));
    QCOMPARE(r.at(3).query, QStringLiteral("meses=2025-02"));
    QCOMPARE(r.at(4).query, QString());
    // An empty token must leave the header out, not send "Bearer" with nothing behind it.
    QVERIFY(!r.at(0).hasHeader("authorization"));
    QVERIFY(!r.at(0).hasHeader("x-organization-id"));
    QVERIFY(r.at(0).hasHeader("content-type"));
}

void TstReportesApi::errors_data()
{
    operacionesData();
}

// A 422 with a JSON detail, worded by each call's rule.
void TstReportesApi::errors()
{
    QFETCH(int, op);
    const Operacion &o = operaciones().at(op);
    FakeService fake;
    // All calls get the same refusal, so any difference in wording comes from the client: reports
    // put their name and the status before the detail, while the preference calls and the station
    // save show the detail alone.
    fake.on(o.method, kAuth + o.path, FakeResponse::json(422, R"({"detail": "D"})"));
    ReportesApi api = cliente(fake.baseUrl());
    const std::exception_ptr e = runTaskError(o.llamar(api));
    QVERIFY(errorAs<ApiException>(e));
    QCOMPARE(errorMessage(e), o.fallo422);
    // The status stays available on the exception even where the message, such as a bare "D", does
    // not mention it.
    QCOMPARE(errorAs<ApiException>(e)->statusCode(), 422);
}

void TstReportesApi::statusWords_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Positions in operaciones(), one for each of the three wording rules.
    const int servicios = 0, prefs = 3, grifo = 12;
    // Without a body the sentence ends after the status, with no colon left hanging.
    QTest::newRow("report 502, empty body") << servicios << 502 << QByteArray() << "Error reportes/servicios (502)";
    // The body is quoted as it came, including the space after its colon; it is not written out
    // again from the parsed JSON.
    QTest::newRow("report 500, null detail falls back to the body")
        << servicios << 500 << QByteArray(R"({"detail": null})") << R"(Error reportes/servicios (500): {"detail": null})";
    QTest::newRow("report 404, plain text") << servicios << 404 << QByteArray("  no existe \n")
                                            << "Error reportes/servicios (404): no existe";
    // The preference calls have no words of their own, so an empty body gives an empty message.
    // The station save below falls back to a fixed sentence instead.
    QTest::newRow("prefs, empty body: no message") << prefs << 500 << QByteArray() << QString();
    QTest::newRow("prefs, detail alone") << prefs << 403 << QByteArray(R"({"detail": "Sin permiso"})") << "Sin permiso";
    QTest::newRow("station 409, detail alone") << grifo << 409 << QByteArray(R"({"detail": "RUC ya registrado"})")
                                               << "RUC ya registrado";
    QTest::newRow("station 400, no detail") << grifo << 400 << QByteArray() << "No se pudo guardar el grifo";
}

void TstReportesApi::statusWords()
{
    QFETCH(int, op);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const Operacion &o = operaciones().at(op);
    FakeService fake;
    fake.on(o.method, kAuth + o.path, FakeResponse::text(status, body));
    ReportesApi api = cliente(fake.baseUrl());
    // QTEST compares the value with the column of that name in the current row.
    QTEST(errorMessage(runTaskError(o.llamar(api))), "message");
}

void TstReportesApi::detailFromBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("detail"); // "<none>": no detail
    // As long as a plain body may be before it is cut.
    const QString a180(180, QLatin1Char('a'));
    QTest::newRow("text detail, whole and untrimmed") << QByteArray(R"({"detail": " D "})") << " D ";
    // The limit holds for bodies quoted as a fallback, not for a detail: these 300 characters come
    // back whole, while the plain body of 300 further down is cut to 180 and an ellipsis.
    QTest::newRow("long detail never cut") << (R"({"detail": ")" + QByteArray(300, 'x') + "\"}")
                                           << QString(300, QLatin1Char('x'));
    QTest::newRow("number detail") << QByteArray(R"({"detail": 42})") << "42";
    // A detail that is not text is written out again as compact JSON, so the space after the comma
    // disappears.
    QTest::newRow("list detail") << QByteArray(R"({"detail": ["a", 1]})") << R"(["a",1])";
    QTest::newRow("object detail") << QByteArray(R"({"detail": {"campo": "ruc"}})") << R"({"campo":"ruc"})";
    QTest::newRow("null detail: the body") << QByteArray(R"({"detail":null})") << R"({"detail":null})";
    QTest::newRow("no detail: the body") << QByteArray(R"({"error":"x"})") << R"({"error":"x"})";
    // The word "detail" inside a list is no key, so the whole body is used.
    QTest::newRow("a list body") << QByteArray(R"(["detail"])") << R"(["detail"])";
    // Only white space: there is no detail at all, which differs from an empty one.
    QTest::newRow("blank body") << QByteArray(" \n ") << "<none>";
    // Exactly at the limit: nothing is cut and no ellipsis is added.
    QTest::newRow("180 characters") << a180.toUtf8() << a180;
    QTest::newRow("300-character plain body") << QByteArray(300, 'b') << QString(180, QLatin1Char('b')) + "…";
    // An emoji across the cut is left out whole.
    const QString emoji = QString(179, QLatin1Char('c')) + QString::fromUtf8("😀") + QString(20, QLatin1Char('c'));
    // The emoji takes two UTF-16 units, the 180th and the 181st. Cutting after 180 would keep half
    // of it, so the cut moves back to 179 characters plus the ellipsis.
    QTest::newRow("surrogate pair at the cut") << emoji.toUtf8() << QString(179, QLatin1Char('c')) + "…";
}

void TstReportesApi::detailFromBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, detail);
    const std::optional<QString> d = ReportesApi::detailFromBody(body);
    // Maps a missing detail to a marker the data rows can hold, since their column is a plain
    // string.
    QCOMPARE(d.value_or(QStringLiteral("<none>")), detail);
}

void TstReportesApi::deadlines_data()
{
    operacionesData();
}

// Each call ends at its own deadline with a Spanish text; the defaults are the calls' own.
void TstReportesApi::deadlines()
{
    QFETCH(int, op);
    // Left at its defaults so that the limits used in real calls are checked beside the shortened
    // one.
    const ReportesApiTiempos normal;
    QCOMPARE(normal.reportes, 45000ms);
    QCOMPARE(normal.devolucionIsc, 60000ms);
    QCOMPARE(normal.crearGrifo, 20000ms);
    QCOMPARE(normal.plantillaAtu, 90000ms);
    QCOMPARE(normal.preferencias, 60000ms);
    const Operacion &o = operaciones().at(op);
    FakeService fake;
    // The request is taken but not answered, so only the client's own deadline can end the call.
    fake.on(o.method, kAuth + o.path, FakeResponse::never());
    // Only this call's deadline is short: another field would leave it waiting.
    ReportesApiTiempos tiempos{10min, 10min, 10min, 10min, 10min};
    // Applies the row's member pointer: for the template download, for example, this sets
    // plantillaAtu to 200 ms and leaves the other four at ten minutes.
    tiempos.*o.plazo = 200ms;
    ReportesApi api = cliente(fake.baseUrl(), QStringLiteral("tok"), QStringLiteral("7"), tiempos);
    const std::exception_ptr e = runTaskError(o.llamar(api));
    // A type of its own, so callers can tell a passed deadline from a broken connection.
    QVERIFY(errorAs<TimeoutException>(e));
    QCOMPARE(errorMessage(e), QStringLiteral("El servidor tardó demasiado en responder. Intentá de nuevo."));
}

void TstReportesApi::droppedConnection_data()
{
    operacionesData();
}

void TstReportesApi::droppedConnection()
{
    QFETCH(int, op);
    const Operacion &o = operaciones().at(op);
    FakeService fake;
    // The connection is cut without an answer, in contrast to the refused address tried at the
    // end.
    fake.on(o.method, kAuth + o.path, FakeResponse::drop());
    ReportesApi api = cliente(fake.baseUrl());
    const std::exception_ptr e = runTaskError(o.llamar(api));
    QVERIFY(errorAs<NetworkException>(e));
    QCOMPARE(errorMessage(e), QStringLiteral("No hay conexión con el servidor o la consulta tardó demasiado. Verificá tu "
                                             "red e intentá de nuevo."));
    // Refused outright: the same sentence.
    ReportesApi lejos = cliente(FakeService::refusedBaseUrl());
    // Compared with the first message, whose text has just been checked, so the sentence is
    // written out once.
    QCOMPARE(errorMessage(runTaskError(o.llamar(lejos))), errorMessage(e));
}

void TstReportesApi::answersThatAreNotTheReport_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Two wordings are covered here. A body that is no JSON, or not an object, is called invalid;
    // an object with a wrong type inside is said to have an unexpected format, and the field is
    // named.
    QTest::newRow("services report not JSON") << 0 << QByteArray("<html>")
                                              << "La respuesta de la trazabilidad de servicios no es válida.";
    QTest::newRow("accounts report a list") << 2 << QByteArray("[]")
                                            << "La respuesta del reporte de cuentas no es válida.";
    QTest::newRow("accounts report with a text id")
        << 2 << QByteArray(R"({"cuentas_cobrar": [{"id_ref": "9"}]})")
        << "La respuesta del reporte de cuentas no tiene el formato esperado: Valor de tipo inesperado en «id_ref».";
    // A wrong type must not be read as zero or as missing: the call fails and names "total".
    QTest::newRow("eventuales with a list as total")
        << 1 << QByteArray(R"({"total": []})")
        << "La respuesta de la trazabilidad de eventuales no tiene el formato esperado: Valor de tipo inesperado en "
           "«total».";
    QTest::newRow("prefs with an object list") << 3 << QByteArray(R"({"bloques_activos": {}})")
                                               << "La respuesta de las preferencias del reporte no tiene el formato "
                                                  "esperado: Valor de tipo inesperado en «bloques_activos».";
    // Gallons sent as text are refused, although largeReports expects monto_servicio to be read
    // from text. Each field has its own rule for the types it takes.
    QTest::newRow("refund with text gallons")
        << 9 << QByteArray(R"({"lineas": [{"galones": "3"}]})")
        << "La respuesta de la devolución del ISC no tiene el formato esperado: Valor de tipo inesperado en «galones».";
    // The service answered 200, but without the station the caller has nothing to show, so this
    // counts as a bad answer too.
    QTest::newRow("station saved without data") << 12 << QByteArray(R"({"ok": true})")
                                                << "La respuesta del grifo guardado no trae el grifo.";
}

void TstReportesApi::answersThatAreNotTheReport()
{
    QFETCH(int, op);
    QFETCH(QByteArray, body);
    const Operacion &o = operaciones().at(op);
    FakeService fake;
    fake.on(o.method, kAuth + o.path, FakeResponse::json(200, body));
    ReportesApi api = cliente(fake.baseUrl());
    const std::exception_ptr e = runTaskError(o.llamar(api));
    // The status was 200, so the failure is about the content and is no ApiException.
    QVERIFY(errorAs<DecodeException>(e));
    QTEST(errorMessage(e), "message");
}

// Past the inline limit the report decodes on a worker, with the same rules and words.
void TstReportesApi::largeReports()
{
    // Builds 2000 entries of somewhat under 90 bytes each, about 170 kB in all, to get well past
    // the limit below which a report is decoded in place.
    QByteArray servicios;
    for (int i = 0; i < 2000; ++i)
        servicios += (i ? "," : "") + QByteArray(R"({"id_servicio": )") + QByteArray::number(i)
                     + R"(, "cliente_nombre": "Cliente de prueba", "monto_servicio": "10.5"})";
    FakeService fake;
    // The first answer is sound. The second has the same entries and one bad id after them, so the
    // fault turns up only at the very end of the decoding.
    fake.on("GET", "/api/auth/reportes/servicios/trazabilidad",
            {FakeResponse::json(200, R"({"servicios": [)" + servicios + "]}"),
             FakeResponse::json(200, R"({"servicios": [)" + servicios + R"(, {"id_servicio": "x"}]})")});
    ReportesApi api = cliente(fake.baseUrl());
    const TrazabilidadServiciosResponse r = runTask(api.getTrazabilidadServicios({}, {}));
    QCOMPARE(r.servicios.size(), 2000);
    // The amount came as the text "10.5" and is compared as a Decimal, without a detour through
    // binary floating point.
    QCOMPARE(r.servicios.last().montoServicio, *Decimal::fromString(u"10.5"));
    // One bad entry out of 2001 fails the whole report; no partial list is returned.
    const std::exception_ptr e = runTaskError(api.getTrazabilidadServicios({}, {}));
    QVERIFY(errorAs<DecodeException>(e));
    QCOMPARE(errorMessage(e), QStringLiteral("La respuesta de la trazabilidad de servicios no tiene el formato "
                                             "esperado: Valor de tipo inesperado en «id_servicio»."));
}

// The client goes at logout while a report is on its way: the call stops cleanly.
void TstReportesApi::endsWithTheClient()
{
    FakeService fake;
    fake.on("GET", "/api/auth/reportes/cuentas", FakeResponse::never());
    // Held by a unique_ptr so that the test can destroy the client while its call is still
    // running.
    auto api = std::make_unique<ReportesApi>(
        fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
        [] { return QStringLiteral("7"); });
    // Starts the call without waiting for it. The outcome is kept in the watched object, which
    // does not depend on the client.
    auto watched = startWatched(api->getReporteCuentas(QStringLiteral("cxc"), {}));
    // Makes sure the request is really under way; otherwise the test would cover a call that had
    // not yet been sent.
    QTRY_COMPARE_WITH_TIMEOUT(fake.requests().size(), 1, 5000);
    api.reset();
    QTRY_VERIFY_WITH_TIMEOUT(watched->done, 5000);
    // Ends as cancelled, not as a time-out or network error, so a caller can keep quiet about it.
    QVERIFY(errorAs<CancelledException>(watched->error));
}

void TstReportesApi::preferenceLists_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("bloques");
    QTest::newRow("empty object") << QByteArray("{}") << QStringList();
    QTest::newRow("null list") << QByteArray(R"({"bloques_activos": null})") << QStringList();
    // Entries that are not text are turned into text and none is dropped: 3 becomes "3" and null
    // becomes "null", so the positions stay the same.
    QTest::newRow("texts, numbers and null in order")
        << QByteArray(R"({"bloques_activos": ["pagos", 3, null, 2.5, "cuenta.lado"]})")
        << QStringList{"pagos", "3", "null", "2.5", "cuenta.lado"};
}

void TstReportesApi::preferenceLists()
{
    QFETCH(QByteArray, body);
    FakeService fake;
    fake.on("GET", "/api/auth/me/ui-prefs", FakeResponse::json(200, body));
    fake.on("PATCH", "/api/auth/me/ui-prefs", FakeResponse::json(200, body));
    ReportesApi api = cliente(fake.baseUrl());
    QTEST(runTask(api.getBloquesCuentasPrefs()), "bloques");
    // The save returns the list from the service's answer, not the one it sent: with the body {}
    // the result is empty although "cuenta" was saved.
    QTEST(runTask(api.saveBloquesCuentasPrefs({QStringLiteral("cuenta")})), "bloques");
}

// Each row says how the send goes and how it must end for the user. A clear refusal ends as
// refused with words; a lost answer ends according to whether the service stored the station.
void TstReportesApi::stationSavedOnce_data()
{
    QTest::addColumn<FakeWriteScenario>("escenario");
    QTest::addColumn<int>("status");      // a route of its own when not 0
    QTest::addColumn<QByteArray>("body"); // its answer
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("mensaje");
    // Kept as int so that the value fits a plain column.
    const int issued = int(IssueEnd::issued), refused = int(IssueEnd::refused);
    for (const FakeWriteScenario e : fake_write::all()) {
        // The expected ending follows from whether the scenario stores the station, not from
        // whether its answer arrived.
        const bool guarda = fake_write::stores(e);
        QTest::newRow(fake_write::name(e)) << e << 0 << QByteArray() << (guarda ? issued : refused)
                                           << (guarda ? QString() : QStringLiteral("Grifo observado"));
    }
    QTest::newRow("409 with detail") << FakeWriteScenario::answered << 409
                                     << QByteArray(R"({"detail": "El RUC ya tiene grifo"})") << refused
                                     << "El RUC ya tiene grifo";
    // A 200 can still be a refusal: "ok": false decides, and the detail supplies the words.
    QTest::newRow("200 ok false with detail") << FakeWriteScenario::answered << 200
                                              << QByteArray(R"({"ok": false, "detail": "Ubigeo inválido"})") << refused
                                              << "Ubigeo inválido";
    QTest::newRow("200 ok false, no words") << FakeWriteScenario::answered << 200 << QByteArray(R"({"ok": false})")
                                            << refused << "No se pudo guardar el grifo";
    // Lost, not refused: the service may have stored it.
    QTest::newRow("500 without body, stored") << FakeWriteScenario::answered << 500 << QByteArray() << issued
                                              << QString();
    QTest::newRow("503, stored") << FakeWriteScenario::answered << 503 << QByteArray("{}") << issued << QString();
}

// The station list read just before the send holds a station of the same
// RUC at another address; the new one shows after the send when stored.
void TstReportesApi::stationSavedOnce()
{
    QFETCH(FakeWriteScenario, escenario);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, end);
    QFETCH(QString, mensaje);
    // Declared first, so it is destroyed after the service, the client and the call that run on
    // it.
    ManualTime time;
    FakeService fake;
    const QString ruta = QStringLiteral("/api/auth/reportes/subsidio-s4/grifos");
    // Shared between the handlers and this function: the POST side sets it when a station is
    // stored, and the list handler reads it.
    auto guardado = std::make_shared<bool>(false);
    const QByteArray creado = R"({"data":{"ruc_grifo":"20123456789","codigo_grifo":"G2","direccion":"Av. Perú 120"}})";
    fake.onCreate("POST", ruta, escenario, creado, QStringLiteral("Grifo observado"), [guardado] { *guardado = true; });
    if (status != 0) {
        // Rows with a status of their own replace the scenario's answer. From 500 up the station
        // counts as stored although the reply reports a failure; the 409 and the 200 with "ok":
        // false store nothing.
        fake.on("POST", ruta, [guardado, status, body](const FakeRequest &) {
            *guardado = status >= 500;
            return FakeResponse::json(status, body);
        });
    }
    // The flag is read at each request, so the list read before the send holds G1 alone, and a
    // look-up after a stored send holds G2 as well.
    fake.on("GET", "/api/auth/reportes/subsidio-s4/grifos-pendientes", [guardado](const FakeRequest &) {
        // Has the same RUC as the new station, so a look-up that matched by RUC alone would
        // wrongly take G1 for the result.
        QByteArray grifos = R"({"ruc_grifo":"20123456789","codigo_grifo":"G1","direccion":"Jr. Lima 5"})";
        if (*guardado)
            grifos += R"(,{"ruc_grifo":"20123456789","codigo_grifo":"G2","direccion":"Av. Perú 120"})";
        return FakeResponse::json(200, R"({"pendientes": [], "grifos": [)" + grifos + "]}");
    });
    ReportesApiTiempos tiempos;
    // Only the save, whose answer may never come, gets a short limit.
    tiempos.crearGrifo = 300ms;
    ReportesApi api = cliente(fake.baseUrl(), QStringLiteral("tok"), QStringLiteral("7"), tiempos);
    GrifoAltaReglas reglas;
    // One step of two seconds, equal to the step by which driveOnManualTime moves the clock below.
    // The six-second window leaves room for look-ups before the search is given up.
    reglas.schedule = PollSchedule{{2000ms}};
    reglas.ventana = 6000ms;
    QObject owner;
    // Collects what the user is told while the call runs; it stays empty as long as no look-up is
    // needed.
    QStringList dicho;
    auto watched = startWatched(crearGrifoSubsidioUnaVez(&owner, api, QStringLiteral("20123456789"),
                                                         QStringLiteral("Av. Perú 120"), 150101, reglas,
                                                         [&dicho](const QString &t) { dicho << t; }));
    QVERIFY(driveOnManualTime(time, watched, 2s));
    // A refusal is an ordinary result with an ending and a message, so no row may end in an
    // exception. This also has to hold before the value is read below.
    QVERIFY2(!watched->error, qPrintable(errorMessage(watched->error)));
    const IssueResult<SubsidioGrifo> &r = *watched->value;
    QCOMPARE(int(r.end), end);
    QCOMPARE(r.message, mensaje);
    // The record is read only for an issued station. It must be G2, the new one, not the older
    // station with the same RUC.
    if (r.issued())
        QCOMPARE(r.record->codigo_grifo, QStringLiteral("G2"));
    // Lost answers were looked up, never resent.
    QCOMPARE(dicho.isEmpty(), r.answered || r.end == IssueEnd::refused);
    // Applies to the rows whose answer was lost.
    if (!dicho.isEmpty()) {
        // The send's own ending was unknown: only the look-up placed the station.
        QCOMPARE(writeOutcome(r.failure), WriteOutcome::unknown);
        QCOMPARE(dicho.first(), QStringLiteral("No llegó la respuesta. Estamos comprobando si el grifo se registró…"));
    }
    // The central rule: one POST whatever happened to the answer, because sending again could
    // store the station twice.
    QCOMPARE(fake.requestsTo("POST", ruta).size(), 1);
    // At least one read, since the list is also read just before the send, even when the answer
    // then arrives normally.
    QVERIFY(fake.requestsTo("GET", "/api/auth/reportes/subsidio-s4/grifos-pendientes").size() >= 1);
}

// Placed inside the namespace so that the class needs no qualification; the moc file follows
// because the Q_OBJECT class is declared in this .cpp.
KORVAN_TEST_MAIN(TstReportesApi)

} // namespace tst_reportes_api

#include "tst_reportes_api.moc"
