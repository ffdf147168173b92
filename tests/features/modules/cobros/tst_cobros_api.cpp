/*
 * Runs a collections API client against a fake HTTP service and checks both what it sends and what
 * it makes of the answers. A case usually scripts an answer for a method and path, builds a client
 * on the fake's base URL, runs the coroutine to its end, then compares the recorded request, the
 * decoded result or the error text. Table-driven cases carry the client call itself as a column,
 * so one test body serves many endpoints. The fake is local to each test function, so no scripted
 * answer or recorded request passes from one to another. Answers must be registered before the
 * call runs, and a list of answers is used up one per request, so the order of calls inside such a
 * test matters.
 */
#include "core/api/tesoreria_api_exception.h"
#include "core/api/write_outcome.h"
#include "core/async/async.h"
#include "features/modules/cobros/api/cobros_api.h"
#include "fake_service.h"
#include "multipart_parts.h"
#include "routes/cobros_routes.h"
#include "routes/finance_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

#include <functional>
#include <memory>

namespace tst_cobros_api {

using namespace test_routes;
using namespace test_support;

namespace {

// Builds a client with a fixed token and the organization id "12", the value the header checks
// expect. An empty token stands for a session without one, and a short upload limit lets the
// deadline test finish quickly.
std::unique_ptr<CobrosApi> client(const QString &base, QString token = QStringLiteral("tok"),
                                  std::chrono::milliseconds upload = CobrosApi::kUploadLimit)
{
    // The token is captured by value because the provider runs after this function has returned. A
    // lambda coroutine reads its captures from the closure object, so that closure has to outlive
    // each task it starts.
    return std::make_unique<CobrosApi>(
        base, [token]() -> QCoro::Task<QString> { co_return token; }, [] { return QStringLiteral("12"); }, upload);
}

using Call = std::function<QCoro::Task<void>(CobrosApi &)>;
using Headers = QList<QPair<QByteArray, QByteArray>>;

// Gives client calls with different result types one common type, so they can share a table
// column. The result is awaited and dropped, while an exception still comes out of the co_await
// and reaches whoever runs the task.
template <typename F>
Call call(F f)
{
    // The coroutine reads f from this lambda object, not from its own frame, so the Call must stay
    // alive until its task ends. The tests ensure this by running the task while the fetched Call
    // is still a local variable.
    return Call([f](CobrosApi &api) -> QCoro::Task<void> { co_await f(api); });
}

// A full new collection with deliberately untidy text: padded values, a capital letter and a blank
// name. bodies() fixes how each is cleaned, so changing a value here means changing the expected
// JSON there.
CobroNuevo nuevo()
{
    CobroNuevo c;
    c.fechaCobro = QDate(2026, 3, 5);
    // The result is dereferenced without a check, which holds only because the literal is a valid
    // decimal. The body must show it as 150.5, with no added zeros or binary rounding.
    c.monto = *Decimal::fromString(u"150.5");
    c.metodo = QStringLiteral("yape");
    c.medioPago = QStringLiteral(" Billetera ");
    c.idBilletera = 3;
    c.idInstrumentoLibro = 4;
    c.idTercero = 8;
    c.idServicio = 9;
    c.referencia = QStringLiteral(" op 77 ");
    c.tipoCobro = QStringLiteral("adelanto");
    // Blank after trimming, so the expected body has no key for the voucher name. The padded file
    // id on the next line, by contrast, is sent as "f1".
    c.nombrePdfVoucher = QStringLiteral(" ");
    c.cobroFileId = QStringLiteral(" f1 ");
    c.confirmarMontoAlto = true;
    c.idEconomico = 31;
    return c;
}

} // namespace

} // namespace tst_cobros_api

// The macro specializes a Qt template that lives in the global namespace, so the test namespace is
// closed here and reopened below. It has to come before the first addColumn or QFETCH that uses
// Call.
Q_DECLARE_METATYPE(tst_cobros_api::Call)

namespace tst_cobros_api {

// Qt Test runs the private slots as test functions, and one ending in _data fills the table for
// the function of the same name before it runs. The two must agree on column names and types,
// because QFETCH looks columns up by name at run time.
class TstCobrosApi : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void noTokenNoAuthorization();
    void bodies();
    void failures_data();
    void failures();
    void writesSentOnce_data();
    void writesSentOnce();
    void upload();
    void uploadDeadlines();
    void downloads();
    void detracciones();
    void detraccionesPorPaginas_data();
    void detraccionesPorPaginas();
    void txtName_data();
    void txtName();
    void nameFromFirstLine_data();
    void nameFromFirstLine();
    void conciliarTypes_data();
    void conciliarTypes();
};

// One row per endpoint and variant, giving the exact request expected. The query is compared as
// one string, so the order of its parameters is part of the expectation, as are defaults such as
// limit=200 for collections and limit=1000 for pending services.
void TstCobrosApi::requests_data()
{
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("json"); // a JSON content type is sent

    // Both an instrument and a company account are given, but only id_instrumento_libro=4 is
    // expected: the instrument wins and the account 5 is left out. The expected path is the same
    // constant as for a bare origin, so a base already ending in /api/auth must not change it.
    QTest::newRow("collections, base under /api/auth")
        << "/api/auth" << call([](CobrosApi &a) { return a.listCobros({.idInstrumentoLibro = 4, .idCuentaEmpresa = 5,
                                                                      .mes = QStringLiteral("2026-03")}); })
        << QByteArray("GET") << kCobros << "limit=200&id_instrumento_libro=4&mes=2026-03" << QByteArray() << true;
    // Without an instrument the account is sent, and a given limit replaces the default 200. The
    // two financial flags are passed on together even though they seem to exclude each other; the
    // client does not choose between them.
    QTest::newRow("collections, bare origin, flags")
        << "" << call([](CobrosApi &a) { return a.listCobros({.idCuentaEmpresa = 5, .limit = 500, .excluirFinanciero = true,
                                                             .soloFinanciero = true, .mesPorFechaOperacion = true}); })
        << QByteArray("GET") << kCobros
        << "limit=500&id_cuenta_empresa=5&solo_financiero=true&excluir_financiero=true&mes_por_fecha_operacion=true"
        << QByteArray() << true;
    // The base ends in a slash here, which must not leave a double slash in the path.
    QTest::newRow("pending services")
        << "/api/auth/" << call([](CobrosApi &a) { return a.listServiciosPendientes(QStringLiteral("2026-03"), true); })
        << QByteArray("GET") << kCobrosPendientes << "limit=1000&mes=2026-03&incluir_liquidados=true" << QByteArray() << true;
    // A POST without a body still carries the JSON content type, so the last column is true
    // although the body is empty.
    QTest::newRow("confirm") << "" << call([](CobrosApi &a) { return a.confirmarCobroBorrador(5); }) << QByteArray("POST")
                             << cobroPath(5, QStringLiteral("/confirmar")) << "" << QByteArray() << true;
    QTest::newRow("exception")
        << "" << call([](CobrosApi &a) { return a.aplicarExcepcionCobro(5, QStringLiteral("Pagó de más")); })
        << QByteArray("POST") << cobroPath(5, QStringLiteral("/aplicar-excepcion")) << ""
        << QByteArray(R"({"motivo":"Pagó de más"})") << true;
    QTest::newRow("resolve detraction")
        << "" << call([](CobrosApi &a) { return a.resolverDetraccion(9, QStringLiteral("cliente")); }) << QByteArray("POST")
        << kCobrosResolverDetraccion << "" << QByteArray(R"({"id_servicio":9,"modo":"cliente"})") << true;
    QTest::newRow("detraction mode")
        << "" << call([](CobrosApi &a) { return a.asignarModoDetraccion(9, QStringLiteral("empresa")); })
        << QByteArray("POST") << kCobrosDetraccionModo << "" << QByteArray(R"({"id_servicio":9,"modo":"empresa"})") << true;
    // The second date is empty and adds no parameter. The limit and offset are those of the first
    // page; detraccionesPorPaginas() covers the following ones.
    QTest::newRow("detractions")
        << "" << call([](CobrosApi &a) { return a.listDetracciones(QStringLiteral("2026-03-01"), QString()); })
        << QByteArray("GET") << kCobrosDetracciones << "limit=500&offset=0&fecha_desde=2026-03-01" << QByteArray() << true;
    QTest::newRow("client sheet") << "" << call([](CobrosApi &a) { return a.fichaClienteDetraccion(6); })
                                  << QByteArray("POST") << detraccionPath(6, QStringLiteral("/ficha-cliente")) << ""
                                  << QByteArray(R"({"como_txt":false})") << true;
    // Same endpoint as the client sheet above; only como_txt tells the service which form to
    // return. The two rows together catch a flag that is swapped or left out.
    QTest::newRow("client help TXT") << "" << call([](CobrosApi &a) { return a.txtAyudaCliente(6); }) << QByteArray("POST")
                                     << detraccionPath(6, QStringLiteral("/ficha-cliente")) << ""
                                     << QByteArray(R"({"como_txt":true})") << true;
    QTest::newRow("bulk TXT") << "" << call([](CobrosApi &a) { return a.generarTxtMasivo({6, 7}); }) << QByteArray("POST")
                              << kCobrosTxtMasivo << "" << QByteArray(R"({"ids_resolucion":[6,7]})") << true;
    QTest::newRow("single deposit") << "" << call([](CobrosApi &a) { return a.depositoIndividualDetraccion(6); })
                                    << QByteArray("GET") << detraccionPath(6, QStringLiteral("/deposito-individual")) << ""
                                    << QByteArray() << true;
    // File downloads go out without a content type, unlike the GET requests for JSON above, hence
    // false in the last column.
    QTest::newRow("certificate") << "" << call([](CobrosApi &a) { return a.downloadConstanciaDetraccion(6); })
                                 << QByteArray("GET") << detraccionPath(6, QStringLiteral("/constancia/download")) << ""
                                 << QByteArray() << false;
    QTest::newRow("archive") << "" << call([](CobrosApi &a) { return a.downloadArchivo(77); }) << QByteArray("GET")
                             << archivoDescargaPath(77) << "" << QByteArray() << false;
}

// Runs the row's call once and compares every part of the request. The decoded result is ignored
// here; it only has to decode without throwing, since an exception would stop the test before the
// comparisons.
void TstCobrosApi::requests()
{
    QFETCH(QString, baseSuffix);
    QFETCH(Call, call);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, json);
    FakeService fake;
    // One answer serves all rows: "items" satisfies the lists, "data" the calls that return a
    // record, and "excepcion_cobro" the exception call, which fails without that object. The file
    // calls take the same text as plain bytes.
    fake.on(method, path,
            FakeResponse::json(200, R"({"items":[],"data":{"id_cobro":5,"id_resolucion":3},"excepcion_cobro":{}})"));
    const auto api = client(fake.baseUrl() + baseSuffix);
    runTask(call(*api));
    // Exactly one request: no retry, no preliminary call and, for the paged detractions, no second
    // page after an empty one.
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest &sent = fake.requests().first();
    QCOMPARE(sent.path, path);
    QTEST(sent.query, "query");
    QCOMPARE(sent.body, body);
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(sent.header("x-organization-id"), QByteArray("12"));
    QCOMPARE(sent.hasHeader("content-type"), json);
}

// With an empty token the header must be missing altogether, not sent as "Bearer" with nothing
// after it.
void TstCobrosApi::noTokenNoAuthorization()
{
    FakeService fake;
    fake.on("GET", kCobros, FakeResponse::json(200, R"({"items":[]})"));
    const auto api = client(fake.baseUrl(), QString());
    runTask(api->listCobros({}));
    QVERIFY(!fake.requests().first().hasHeader("authorization"));
}

// Compares the serialized bytes of the two body builders and not parsed objects, so a changed key
// order or number format fails too. The last part sends a draft change through the client and
// requires the same bytes on the wire.
void TstCobrosApi::bodies()
{
    // Keys in the service's order, amounts from the decimal's digits, optional keys only when given.
    QCOMPARE(CobrosApi::crearCobroBody(nuevo()).toJson(),
             QByteArray(R"({"fecha_cobro":"2026-03-05","monto":150.5,"moneda":"PEN","metodo":"yape","medio_pago":"billetera",)"
                        R"("id_billetera":3,"id_instrumento_libro":4,"id_tercero":8,"id_servicio":9,"referencia":"op 77",)"
                        R"("tipo_cobro":"adelanto","cobro_file_id":"f1","confirmar_monto_alto":true,"id_economico":31,)"
                        R"("guardar_borrador":true})"));
    // A draft with few fields, to show the defaults and omissions. Currency and method are not
    // set, yet the body has "PEN" and "transferencia"; the padded origin is trimmed, and the blank
    // subtype gives no key.
    CobroNuevo minimo;
    minimo.fechaCobro = QDate(2026, 3, 5);
    minimo.monto = Decimal::fromInteger(20);
    minimo.idInstrumentoLibro = 4;
    minimo.tipoCobro = QStringLiteral("otros");
    minimo.origenCobro = QStringLiteral(" financiero ");
    minimo.conceptoFinanciero = QStringLiteral("prestamo");
    minimo.subtipoFinanciero = QStringLiteral(" ");
    // Collection 5 goes into the path and not into the body. The 2 becomes id_cuenta_empresa and
    // the true becomes limpiar_voucher. Unlike the body for creating, this one has no
    // guardar_borrador.
    const CobroBorradorCambio cambio{5, minimo, 2, true};
    QCOMPARE(CobrosApi::actualizarCobroBody(cambio).toJson(),
             QByteArray(R"({"fecha_cobro":"2026-03-05","monto":20,"moneda":"PEN","metodo":"transferencia",)"
                        R"("id_instrumento_libro":4,"id_cuenta_empresa":2,"tipo_cobro":"otros","origen_cobro":"financiero",)"
                        R"("concepto_financiero":"prestamo","limpiar_voucher":true})"));

    FakeService fake;
    fake.on("PATCH", cobroPath(5), FakeResponse::json(200, R"({"data":{"id_cobro":5,"estado":"borrador"}})"));
    const auto api = client(fake.baseUrl());
    // The service wraps the record in "data", and the id returned must come from inside it.
    QCOMPARE(runTask(api->actualizarCobroBorrador(cambio)).idCobro, 5);
    QCOMPARE(fake.requests().first().body, CobrosApi::actualizarCobroBody(cambio).toJson());
}

// Each row pairs a call with an answer and the exact message a user would get. Most messages are
// an operation prefix plus the service's detail, while the list endpoints for collections and
// pending services show the status and the raw body instead.
void TstCobrosApi::failures_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("errorCode"); // "-": no treasury refusal

    const Call confirmar = call([](CobrosApi &a) { return a.confirmarCobroBorrador(5); });
    const Call crear = call([](CobrosApi &a) { return a.crearCobro(nuevo()); });
    const QString confirmarPath = cobroPath(5, QStringLiteral("/confirmar"));
    // A refusal whose detail is an object with a code and a padded message. The same answer is
    // used for several calls, because only some of them turn it into the treasury exception.
    const FakeResponse tesoreria =
        FakeResponse::json(422, R"({"detail":{"error_code":"MONTO_ALTO_CAJA_CHICA","mensaje":" Monto alto "}})");
    QTest::newRow("detail text") << confirmar << QByteArray("POST") << confirmarPath
                                 << FakeResponse::json(400, R"({"detail":"Ya confirmado"})")
                                 << "Error confirmando cobro: Ya confirmado" << "-";
    // With no body to quote, the message says "Sin respuesta" instead of ending after the colon.
    QTest::newRow("empty body") << confirmar << QByteArray("POST") << confirmarPath << FakeResponse::text(500, "")
                                << "Error confirmando cobro: Sin respuesta" << "-";
    // A body that is not JSON is quoted as it came, so the service's text is not lost.
    QTest::newRow("body not JSON") << confirmar << QByteArray("POST") << confirmarPath
                                   << FakeResponse::text(409, "conflicto") << "Error confirmando cobro: conflicto" << "-";
    // Confirming does not interpret the code, so the detail object is shown as compact JSON, with
    // the padding inside "mensaje" untouched. Creating with the same answer, in the next row,
    // gives the trimmed "Monto alto" and the code.
    QTest::newRow("confirm takes no treasury step") << confirmar << QByteArray("POST") << confirmarPath << tesoreria
                                                    << R"(Error confirmando cobro: {"error_code":"MONTO_ALTO_CAJA_CHICA","mensaje":" Monto alto "})"
                                                    << "-";
    QTest::newRow("create: treasury refusal") << crear << QByteArray("POST") << kCobros << tesoreria << "Monto alto"
                                              << "MONTO_ALTO_CAJA_CHICA";
    // The status is also 422, but the detail is a list and has no code. It must stay an ordinary
    // error, so the status alone cannot decide what counts as a treasury refusal.
    QTest::newRow("create: 422 validation list")
        << crear << QByteArray("POST") << kCobros << FakeResponse::json(422, R"({"detail":[{"msg":"field required"}]})")
        << R"(Error registrando cobro: [{"msg":"field required"}])" << "-";
    QTest::newRow("mode: treasury refusal")
        << call([](CobrosApi &a) { return a.asignarModoDetraccion(9, QStringLiteral("empresa")); }) << QByteArray("POST")
        << kCobrosDetraccionModo << tesoreria << "Monto alto" << "MONTO_ALTO_CAJA_CHICA";
    // The detail is not extracted here: the whole body follows the status 503, braces included.
    QTest::newRow("collections list keeps the raw body")
        << call([](CobrosApi &a) { return a.listCobros({}); }) << QByteArray("GET") << kCobros
        << FakeResponse::json(503, R"({"detail":"caído"})") << R"(Error listando cobros (503): {"detail":"caído"})" << "-";
    QTest::newRow("pending list keeps the raw body")
        << call([](CobrosApi &a) { return a.listServiciosPendientes(QString()); }) << QByteArray("GET") << kCobrosPendientes
        << FakeResponse::text(500, "boom") << "Error listando servicios pendientes (500): boom" << "-";
    // The answer is a 200 and its first item is valid, yet the id "x" fails the whole call.
    // Skipping the bad item would give a shorter list that looks complete.
    QTest::newRow("a pending service with a bad id fails the list")
        << call([](CobrosApi &a) { return a.listServiciosPendientes(QString()); }) << QByteArray("GET") << kCobrosPendientes
        << FakeResponse::json(200, R"({"items":[{"id_servicio":1},{"id_servicio":"x"}]})")
        << "id_servicio no es un número entero: x" << "-";
    // The key is present but holds a text where an object is needed, so it counts as missing even
    // though the status is 200.
    QTest::newRow("exception answer without its record")
        << call([](CobrosApi &a) { return a.aplicarExcepcionCobro(5, QStringLiteral("m")); }) << QByteArray("POST")
        << cobroPath(5, QStringLiteral("/aplicar-excepcion")) << FakeResponse::json(200, R"({"excepcion_cobro":"cerrado"})")
        << "Respuesta sin excepcion_cobro" << "-";
    QTest::newRow("detractions refused") << call([](CobrosApi &a) { return a.listDetracciones({}, {}); })
                                         << QByteArray("GET") << kCobrosDetracciones
                                         << FakeResponse::json(403, R"({"detail":"Sin permiso"})")
                                         << "Error listando detracciones: Sin permiso" << "-";
}

// Runs a call that must fail, then checks the message and the exception type separately, as the
// same status can lead to either type.
void TstCobrosApi::failures()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(FakeResponse, answer);
    QFETCH(QString, errorCode);
    FakeService fake;
    fake.on(method, path, answer);
    const auto api = client(fake.baseUrl());
    const std::exception_ptr error = runTaskError(call(*api));
    QTEST(errorMessage(error), "message");
    const std::optional<TesoreriaApiException> refusal = errorAs<TesoreriaApiException>(error);
    // Checks both directions: rows with a code need the treasury exception, and rows marked "-"
    // must not have it. An ordinary error thrown as a treasury one therefore fails as well.
    QCOMPARE(refusal.has_value(), errorCode != QLatin1String("-"));
    if (refusal)
        QCOMPARE(refusal->errorCode().value_or(QString()), errorCode);
}

// Every write leaves once, whatever happens to its answer; the outcome rule
// tells a refusal from an answer nobody heard.
void TstCobrosApi::writesSentOnce_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("created");
    QTest::addColumn<bool>("bytes"); // the answer is a file, not JSON
    QTest::addColumn<FakeWriteScenario>("scenario");

    // One write operation with its route and the answer the service gives on success. It exists
    // only to build the table, where each write is combined with each scenario.
    struct Write
    {
        const char *name;
        Call call;
        QString path;
        QByteArray created;
        bool bytes;
    };
    // Shared by create, update and confirm, which all decode a collection from "data". A success
    // answer that did not decode would look like a failed write in the answered scenario.
    const QByteArray cobro = R"({"data":{"id_cobro":5,"estado":"borrador"}})";
    const QByteArray resuelto = R"({"data":{"id_resolucion":3,"id_servicio":9,"modo":"cliente"}})";
    const QList<Write> writes = {
        {"create", call([](CobrosApi &a) { return a.crearCobro(nuevo()); }), kCobros, cobro, false},
        {"update", call([](CobrosApi &a) { return a.actualizarCobroBorrador({5, nuevo(), std::nullopt, false}); }),
         cobroPath(5), cobro, false},
        {"confirm", call([](CobrosApi &a) { return a.confirmarCobroBorrador(5); }), cobroPath(5, QStringLiteral("/confirmar")),
         cobro, false},
        {"exception", call([](CobrosApi &a) { return a.aplicarExcepcionCobro(5, QStringLiteral("m")); }),
         cobroPath(5, QStringLiteral("/aplicar-excepcion")), R"({"excepcion_cobro":{"id_cobro":5,"tipo":"exceso"}})", false},
        {"resolve", call([](CobrosApi &a) { return a.resolverDetraccion(9, QStringLiteral("cliente")); }),
         kCobrosResolverDetraccion, resuelto, false},
        {"mode", call([](CobrosApi &a) { return a.asignarModoDetraccion(9, QStringLiteral("cliente")); }),
         kCobrosDetraccionModo, resuelto, false},
        {"bulk TXT", call([](CobrosApi &a) { return a.generarTxtMasivo({3}); }), kCobrosTxtMasivo, "P20100070970 lote", true},
        {"voucher", call([](CobrosApi &a) { return a.uploadVoucher(QStringLiteral("v"), QByteArray("%PDF-1.4")); }),
         kCobrosSubirVoucher, R"({"file_id":"9"})", false},
    };
    // Crosses every write with every scenario, so a new entry in the list gets all the scenarios
    // at once. The row name joins both, which shows the failing pair directly.
    for (const Write &w : writes)
        for (const FakeWriteScenario e : fake_write::all())
            QTest::addRow("%s: %s", w.name, fake_write::name(e)) << w.call << w.path << w.created << w.bytes << e;
}

// Lets the fake accept, refuse or lose the answer to a write, then checks that one request left
// and that the error is classed by what the caller can really know. A wrong class could lead
// someone to repeat a write that was already stored.
void TstCobrosApi::writesSentOnce()
{
    QFETCH(Call, call);
    QFETCH(QString, path);
    QFETCH(QByteArray, created);
    QFETCH(bool, bytes);
    QFETCH(FakeWriteScenario, scenario);
    FakeService fake;
    // Only the update uses the bare path of collection 5, so the method can be derived from the
    // path. The confirm and exception paths have a suffix and stay POST. Another write on the bare
    // path would need its own method column.
    const QByteArray method = path == cobroPath(5) ? QByteArray("PATCH") : QByteArray("POST");
    fake.onCreate(method, path, scenario, created, QStringLiteral("Cuenta cerrada"));
    const auto api = client(fake.baseUrl());
    // The repository's deadline, short: a held answer must end as unknown, not hang.
    const std::chrono::milliseconds limit(scenario == FakeWriteScenario::holdAfterCreate ? 300 : 8000);
    // The lambda captures by reference, which is fine because the task is run to its end inside
    // this statement, while api, call and the rest are still in scope.
    const std::exception_ptr error = runTaskError(
        withTimeout([&] { return call(*api); }, limit, QStringLiteral("La operación se demoró demasiado (timeout).")));
    // Counted before looking at the outcome, so it holds for successes, refusals and lost answers
    // alike.
    QCOMPARE(fake.requestsTo(method, path).size(), 1);
    // A file answer that is no JSON is the file itself.
    const bool done = scenario == FakeWriteScenario::answered || (bytes && scenario == FakeWriteScenario::notJsonAfterCreate);
    // Only these rows may end without an error. For the bulk text, an answer that is not JSON is a
    // valid file; for the other writes the same scenario is a failure after the write was stored.
    if (done) {
        QVERIFY2(!error, qPrintable(errorMessage(error)));
        return;
    }
    QVERIFY(error);
    // If the service stored the write but its answer was lost or unreadable, the caller cannot
    // tell, so the outcome is unknown. If nothing was stored, the service said no and repeating is
    // a matter for the user.
    const WriteOutcome expected = fake_write::stores(scenario) ? WriteOutcome::unknown : WriteOutcome::refused;
    QCOMPARE(writeOutcome(error), expected);
    // A refusal carries the service's words; an unknown end is worded by the caller's issue-once routine.
    if (expected == WriteOutcome::refused)
        QCOMPARE(errorMessage(error), QStringLiteral("Cuenta cerrada"));
}

// Five uploads in a row take the five answers in order, so adding or moving a call shifts the
// answer that each later check receives. The first two succeed and the last three fail in
// different ways.
void TstCobrosApi::upload()
{
    FakeService fake;
    fake.on("POST", kCobrosSubirVoucher,
            QList<FakeResponse>{FakeResponse::json(200, R"({"file_id":" ","data":{"file_id":77}})"),
                                FakeResponse::json(200, R"({"file_id":"a1","nombre_pdf_voucher":" guardado.pdf "})"),
                                FakeResponse::json(200, R"({"file_id":"","data":{}})"),
                                FakeResponse::json(200, R"(["x"])"),
                                FakeResponse::json(413, R"({"detail":"muy grande"})")});
    const auto api = client(fake.baseUrl());
    // The inner id when the top one is blank; the caller's name (without the added ".pdf") when none comes back.
    const VoucherSubido interno = runTask(api->uploadVoucher(QStringLiteral("scan"), QByteArray("%PDF-1.4 x")));
    QCOMPARE(interno.fileId, QStringLiteral("77"));
    QCOMPARE(interno.nombrePdfVoucher, QStringLiteral("scan"));
    const FakeRequest &sent = fake.requests().first();
    // The name "scan" travels as "scan.pdf" with the PDF type, while the result above still
    // reports "scan". The added extension is only for the request.
    QCOMPARE(multipartParts(sent), QStringList{QStringLiteral("file=scan.pdf (application/pdf)")});
    QVERIFY(sent.header("content-type").startsWith("multipart/form-data"));

    // An extension in capitals already counts, so the name is sent unchanged and not as
    // "scan.PDF.pdf". This answer brings its own name, which replaces the caller's and is trimmed.
    const VoucherSubido nombrado = runTask(api->uploadVoucher(QStringLiteral("scan.PDF"), QByteArray("%PDF-1.4 y")));
    QCOMPARE(multipartParts(fake.requests().at(1)), QStringList{QStringLiteral("file=scan.PDF (application/pdf)")});
    QCOMPARE(nombrado.nombrePdfVoucher, QStringLiteral("guardado.pdf"));

    // The top id is empty and "data" has none, so there is nothing to refer to the voucher by. The
    // upload is reported as failed although the status is 200.
    QCOMPARE(errorMessage(runTaskError(api->uploadVoucher(QStringLiteral("r"), QByteArray("%PDF")))),
             QStringLiteral("El servidor respondió sin file_id del voucher. Revisa la API o los permisos."));
    QCOMPARE(errorMessage(runTaskError(api->uploadVoucher(QStringLiteral("r"), QByteArray("%PDF")))),
             QStringLiteral("Respuesta de subida de voucher no es un objeto JSON"));
    QCOMPARE(errorMessage(runTaskError(api->uploadVoucher(QStringLiteral("r"), QByteArray("%PDF")))),
             QStringLiteral("Error subiendo voucher: muy grande"));
}

// The limit applies in two stages, first to the wait for the response head and then to reading the
// body, and the messages differ so that the two can be told apart.
void TstCobrosApi::uploadDeadlines()
{
    FakeService fake;
    fake.on("POST", kCobrosSubirVoucher, FakeResponse::never());
    const auto api = client(fake.baseUrl(), QStringLiteral("tok"), std::chrono::milliseconds(300));
    const std::exception_ptr error = runTaskError(api->uploadVoucher(QStringLiteral("r"), QByteArray("%PDF-1.4")));
    // The type is checked as well as the text, because a timeout must be recognizable as one and
    // not just as a failed upload.
    QVERIFY(errorAs<TimeoutException>(error));
    QCOMPARE(errorMessage(error), QStringLiteral("Subir voucher (sin respuesta del servidor)"));

    // The body's own limit once the head has come; long enough for a busy machine to deliver the head first.
    fake.on("POST", kCobrosSubirVoucher, FakeResponse::json(200, R"({"file_id":"1"})").inSteps(4));
    const auto lento = client(fake.baseUrl(), QStringLiteral("tok"), std::chrono::milliseconds(3000));
    // The head arrives, so the first stage passes; the body comes in four steps and does not
    // finish in time. The message must speak of reading the answer, not of a silent server.
    const std::exception_ptr cut = runTaskError(lento->uploadVoucher(QStringLiteral("r"), QByteArray("%PDF-1.4")));
    QCOMPARE(errorMessage(cut), QStringLiteral("Subir voucher (leyendo respuesta)"));
}

// Follows the choice of source for a voucher: the stored file when the reference holds its id,
// then the voucher endpoint, or no request at all. The number of requests after each call shows
// which path was taken, and the two routes use up their answers independently.
void TstCobrosApi::downloads()
{
    FakeService fake;
    fake.on("GET", archivoDescargaPath(77),
            QList<FakeResponse>{FakeResponse::text(200, ""), FakeResponse::text(200, "%PDF-archivo")});
    fake.on("GET", kCobrosVoucherDescarga,
            QList<FakeResponse>{FakeResponse::text(200, "%PDF-voucher"), FakeResponse::text(404, "no"),
                                FakeResponse::text(200, "%PDF-por-cobro")});
    const auto api = client(fake.baseUrl());

    // The stored file gives nothing: the voucher endpoint is asked with the reference.
    QCOMPARE(runTask(api->downloadVoucher(QStringLiteral(" /api/auth/Archivos/77/Download "), 3, QStringLiteral(" v.pdf "))),
             std::optional<QByteArray>("%PDF-voucher"));
    // Id 77 was found in the reference despite the padding and capitals, and that file was asked
    // for first. Its empty 200 does not count as a file, which leads to the second request.
    QCOMPARE(fake.requests().size(), 2);
    const QUrlQuery voucher(fake.requests().at(1).query);
    QCOMPARE(fake.requests().at(1).path, kCobrosVoucherDescarga);
    // Full decoding makes the check independent of how the slashes were escaped. The value is
    // trimmed but keeps its capitals, so the reference is not normalized on its way to the
    // service.
    QCOMPARE(voucher.queryItemValue(QStringLiteral("file_id"), QUrl::FullyDecoded),
             QStringLiteral("/api/auth/Archivos/77/Download"));
    QCOMPARE(voucher.queryItemValue(QStringLiteral("nombre")), QStringLiteral("v.pdf"));
    QCOMPARE(voucher.queryItemValue(QStringLiteral("id_cobro")), QStringLiteral("3"));
    QVERIFY(!fake.requests().at(1).hasHeader("content-type"));

    // A bare number is also an id of a stored file. This takes that route's second answer, which
    // has content, so the voucher endpoint is not asked and the count only grows by one.
    QCOMPARE(runTask(api->downloadVoucher(QStringLiteral("77"), std::nullopt, std::nullopt)),
             std::optional<QByteArray>("%PDF-archivo"));
    QCOMPARE(fake.requests().size(), 3);

    // A refused download is none, and a reference is never retried by the collection alone.
    QCOMPARE(runTask(api->downloadVoucher(QStringLiteral("abc"), 3, std::nullopt)), std::optional<QByteArray>());
    QCOMPARE(fake.requests().size(), 4);
    QCOMPARE(fake.requests().last().query, QStringLiteral("file_id=abc&id_cobro=3"));

    // Without a reference the name and the collection id are enough, and file_id is left out
    // instead of being sent empty.
    QCOMPARE(runTask(api->downloadVoucher(QString(), 3, QStringLiteral("c.pdf"))), std::optional<QByteArray>("%PDF-por-cobro"));
    QCOMPARE(fake.requests().last().query, QStringLiteral("nombre=c.pdf&id_cobro=3"));
    // A blank reference, collection 0 and no name leave nothing to search by. The result is none,
    // and the unchanged count proves that no request was sent.
    const qsizetype antes = fake.requests().size();
    QCOMPARE(runTask(api->downloadVoucher(QStringLiteral(" "), 0, std::nullopt)), std::optional<QByteArray>());
    QCOMPARE(fake.requests().size(), antes);

    // A refused certificate also ends as none and not as an exception, so callers have to handle
    // the empty result.
    fake.on("GET", detraccionPath(6, QStringLiteral("/constancia/download")), FakeResponse::text(404, "no"));
    QCOMPARE(runTask(api->downloadConstanciaDetraccion(6)), std::optional<QByteArray>());
}

// Checks how the answers about detractions are decoded: the count, the order and the objects
// wrapped inside. The first two calls share a route and take its answers in order.
void TstCobrosApi::detracciones()
{
    FakeService fake;
    fake.on("GET", kCobrosDetracciones,
            QList<FakeResponse>{
                FakeResponse::json(200, R"({"items":[{"id_resolucion":1,"fecha":"2026-03-01"},{"id_resolucion":2,"fecha":"2026-03-02"}]})"),
                FakeResponse::json(200, R"({"items":[],"total":"40"})")});
    fake.on("POST", detraccionPath(6, QStringLiteral("/ficha-cliente")),
            FakeResponse::json(200, R"({"ok":true,"ficha":{"ruc":"20100070970"}})"));
    fake.on("GET", detraccionPath(6, QStringLiteral("/deposito-individual")), FakeResponse::json(200, R"({"detalle":"x","monto":5})"));
    const auto api = client(fake.baseUrl());
    const DetraccionesLista lista = runTask(api->listDetracciones({}, {}));
    // Without "total" the count is the items'; the newest first.
    QCOMPARE(lista.total, 2);
    QCOMPARE(lista.items.first().idResolucion, 2);
    // The total comes as the text "40" and must still be read as a number. It is kept although the
    // page has no items.
    QCOMPARE(runTask(api->listDetracciones({}, {})).total, 40);
    // Only the inner "ficha" object is returned, so ruc is found at the top level of the result.
    QCOMPARE(runTask(api->fichaClienteDetraccion(6)).value(QStringLiteral("ruc")).toString(), QStringLiteral("20100070970"));
    // "detalle" that is no object: the whole answer.
    QCOMPARE(runTask(api->depositoIndividualDetraccion(6)).value(QStringLiteral("monto")).toInt(), 5);
}

// Every page of detractions is read by offset until a short page, a page of
// repeats or the first page's total; a list past the ceiling fails, never cut.
void TstCobrosApi::detraccionesPorPaginas_data()
{
    // The first column picks how the scripted service behaves, and the others give the expected
    // row count, the offsets asked for in order, and the error if there is one.
    QTest::addColumn<QString>("servicio"); // "paginas", "misma", "llenas", "total"
    QTest::addColumn<int>("filas");
    QTest::addColumn<QStringList>("offsets");
    QTest::addColumn<QString>("error");
    // Two full pages of 500 and one of 3 give 1003 rows. The short third page ends the reading, so
    // offset 1500 is not asked for.
    QTest::newRow("several pages") << "paginas" << 1003 << QStringList{"0", "500", "1000"} << "";
    // The service ignores the offset and repeats ids 1 to 500. The second page adds nothing new,
    // which must end the loop, and its rows must not be counted twice.
    QTest::newRow("same page forever") << "misma" << 500 << QStringList{"0", "500"} << "";
    // The page is full, but the first answer already says the total is 500, so a second request
    // would be wasted.
    QTest::newRow("total stops early") << "total" << 500 << QStringList{"0"} << "";
    // Pages never run short and no total is given, so only the ceiling can end this. The count and
    // offsets are placeholders, since the test returns after checking the error.
    QTest::newRow("every page full")
        << "llenas" << 0 << QStringList{}
        << "Error listando detracciones: la lista tiene más de 100000 registros, demasiados para cargarla completa.";
}

// Scripts the service with a function instead of fixed answers, so that each page can depend on
// the offset asked for.
void TstCobrosApi::detraccionesPorPaginas()
{
    QFETCH(QString, servicio);
    QFETCH(int, filas);
    QFETCH(QStringList, offsets);
    QFETCH(QString, error);
    FakeService fake;
    fake.on("GET", kCobrosDetracciones, [servicio](const FakeRequest &r) {
        const int offset = QUrlQuery(r.query).queryItemValue(QStringLiteral("offset")).toInt();
        // Ids run from desde + 1, so offset 500 gives 501 to 1000 and pages do not overlap.
        // Staying at 0 for "misma" is what produces the repeated page.
        const int desde = servicio == QLatin1String("misma") ? 0 : offset;
        const int cuantas = servicio == QLatin1String("paginas") && offset >= 1000 ? 3 : 500;
        QStringList items;
        for (int i = 1; i <= cuantas; ++i)
            items << QStringLiteral(R"({"id_resolucion":%1,"fecha":"2026-03-01"})").arg(desde + i);
        const QString total = servicio == QLatin1String("total") ? QStringLiteral(",\"total\":500") : QString();
        return FakeResponse::json(200, ("{\"items\":[" + items.join(',') + "]" + total + "}").toUtf8());
    });
    const auto api = client(fake.baseUrl());
    const Outcome<DetraccionesLista> out = runTaskOutcome(api->listDetracciones(QStringLiteral("2026-03-01"), {}), 60000);
    // A list that is too long must give the error and nothing else; returning the rows read so far
    // would pass off a cut list as complete.
    if (!error.isEmpty()) {
        QVERIFY(out.error);
        QCOMPARE(errorAs<AppException>(out.error)->message(), error);
        return;
    }
    QVERIFY(!out.error);
    QCOMPARE(out.value->items.size(), filas);
    // Without a total from the service, the count has to be that of the rows gathered over all the
    // pages, not of the last page.
    QCOMPARE(out.value->total, filas);
    // Collects the offsets in the order they were asked for. Every page must also repeat the limit
    // and the date filter, or later pages would come from a different list.
    QStringList pedidos;
    for (const FakeRequest &r : fake.requestsTo("GET", kCobrosDetracciones)) {
        const QUrlQuery q(r.query);
        QCOMPARE(q.queryItemValue(QStringLiteral("limit")), QStringLiteral("500"));
        QCOMPARE(q.queryItemValue(QStringLiteral("fecha_desde")), QStringLiteral("2026-03-01"));
        pedidos << q.queryItemValue(QStringLiteral("offset"));
    }
    QCOMPARE(pedidos, offsets);
}

// Rows follow the order of preference: a header name in the SPOT format, the name derived from the
// first line, any other header name, and last the fixed "detracciones.txt".
void TstCobrosApi::txtName_data()
{
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("name");
    // Its first line yields D, the RUC 20100070970 and the batch 000123, so
    // "D20100070970000123.txt". The batch differs from the 000999 in the header below, which shows
    // which source was used.
    const QByteArray valida = "P20100070970" + QByteArray(35, 'x') + "000123 resto\r\nsegunda";
    // The header wins over a usable first line, and its name keeps its own capitals. The parameter
    // name is matched in any case.
    QTest::newRow("SPOT name in the header, any case")
        << Headers{{"Content-Disposition", R"(attachment; FILENAME="d20100070970000999.TXT")"}} << valida
        << "d20100070970000999.TXT";
    QTest::newRow("another header name loses to the first line")
        << Headers{{"Content-Disposition", "attachment; filename=lote.txt"}} << valida << "D20100070970000123.txt";
    QTest::newRow("header name over the fallback") << Headers{{"Content-Disposition", R"(attachment; filename="lote 5.txt")"}}
                                                   << QByteArray("sin formato") << "lote 5.txt";
    // The extended form names its charset and escapes bytes: %C3%A9 is é and %C3%B3 is ó. The
    // value ends at the semicolon, so "x=1" is not part of the name.
    QTest::newRow("UTF-8 name decoded") << Headers{{"Content-Disposition", "attachment; filename*=UTF-8''D%C3%A9p%C3%B3sito.txt; x=1"}}
                                        << QByteArray() << "Dépósito.txt";
    // A decoded name that climbs out of the folder keeps only its base.
    QTest::newRow("UTF-8 name with a path") << Headers{{"Content-Disposition", "attachment; filename*=UTF-8''..%2Fx.txt"}}
                                            << QByteArray() << "x.txt";
    QTest::newRow("unquoted name loses its quotes") << Headers{{"Content-Disposition", R"(attachment; filename=a"b.txt; size=3)"}}
                                                    << QByteArray() << "ab.txt";
    QTest::newRow("X-Filename") << Headers{{"X-Filename", " spot.txt "}} << QByteArray() << "spot.txt";
    QTest::newRow("nothing: the fallback") << Headers{} << QByteArray("x") << "detracciones.txt";
}

// Sends the row's headers and body as the answer to the bulk text call. The bytes must come back
// unchanged, whatever source the name was taken from.
void TstCobrosApi::txtName()
{
    QFETCH(Headers, headers);
    QFETCH(QByteArray, body);
    FakeService fake;
    FakeResponse answer = FakeResponse::text(200, body);
    // Adds to the headers the text answer may already have instead of replacing them.
    answer.headers << headers;
    fake.on("POST", kCobrosTxtMasivo, answer);
    const auto api = client(fake.baseUrl());
    const ArchivoTxt archivo = runTask(api->generarTxtMasivo({1}));
    QCOMPARE(archivo.bytes, body);
    QTEST(archivo.filename, "name");
}

void TstCobrosApi::nameFromFirstLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    const QByteArray ruc = "20100070970";
    QTest::newRow("P, RUC, 35 others, batch") << "P" + ruc + QByteArray(35, ' ') + "000123" + "más" << "D20100070970000123.txt";
    QTest::newRow("star start, CR ending") << "*" + ruc + QByteArray(35, '0') + "000124\rP" << "D20100070970000124.txt";
    QTest::newRow("53 characters exactly") << "P" + ruc + QByteArray(35, 'a') + "000125" << "D20100070970000125.txt";
    // One digit short of the batch. The incomplete number must not be accepted or padded.
    QTest::newRow("52 characters") << "P" + ruc + QByteArray(35, 'a') + "00012" << "<none>";
    // The text has 53 characters in total, but only 32 come before the line break. Measuring the
    // whole text instead of the first line would get this wrong.
    QTest::newRow("line break before the batch") << "P" + ruc + QByteArray(20, 'a') + "\n" + QByteArray(20, 'a') << "<none>";
    QTest::newRow("another first letter") << "X" + ruc + QByteArray(35, 'a') + "000123" << "<none>";
    QTest::newRow("letters in the RUC") << "P2010007097A" + QByteArray(35, 'a') + "000123" << "<none>";
    QTest::newRow("letters in the batch") << "P" + ruc + QByteArray(35, 'a') + "00012B" << "<none>";
    QTest::newRow("empty") << QByteArray() << "<none>";
}

// The function is static and works on bytes alone, so no fake service is needed.
void TstCobrosApi::nameFromFirstLine()
{
    QFETCH(QByteArray, bytes);
    const std::optional<QString> name = CobrosApi::filenameSpotDesdeTxt(bytes);
    QTEST(name.value_or(QStringLiteral("<none>")), "name");
}

// The part's type follows the file extension, in any case, while the name is sent as given. An
// xlsm shares the xlsx type, and a tsv goes as text/plain.
void TstCobrosApi::conciliarTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("part");
    QTest::newRow("pdf") << "Reporte.PDF" << "archivo=Reporte.PDF (application/pdf)";
    QTest::newRow("xlsm") << "r.xlsm" << "archivo=r.xlsm (application/vnd.openxmlformats-officedocument.spreadsheetml.sheet)";
    QTest::newRow("xls") << "r.xls" << "archivo=r.xls (application/vnd.ms-excel)";
    QTest::newRow("csv") << "r.csv" << "archivo=r.csv (text/csv)";
    QTest::newRow("tsv") << "r.tsv" << "archivo=r.tsv (text/plain)";
}

// The content is the same "a,b" for every row, so the type can only come from the name. The part
// must be called "archivo", not "file" as in the voucher upload.
void TstCobrosApi::conciliarTypes()
{
    QFETCH(QString, name);
    QFETCH(QString, part);
    FakeService fake;
    fake.on("POST", kCobrosConciliar, FakeResponse::json(200, R"({"conciliados":2})"));
    const auto api = client(fake.baseUrl());
    QCOMPARE(runTask(api->conciliarDetracciones(QByteArray("a,b"), name)).value(QStringLiteral("conciliados")).toInt(), 2);
    QCOMPARE(multipartParts(fake.requests().first()), QStringList{part});
}

KORVAN_TEST_MAIN(TstCobrosApi)

} // namespace tst_cobros_api

#include "tst_cobros_api.moc"
