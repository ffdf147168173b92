/*
 * Drives a ServiciosApi client against a local FakeService and checks both what was sent and what
 * the caller gets back. Most tests follow one path: script an answer with `on`, build the client
 * from the fake's base URL, a token source, an organisation source and time limits, run a
 * coroutine to its end through runTask, runTaskError or runTaskOutcome, then read the recorded
 * requests. The answer has to be scripted before the call that needs it. Functions ending in
 * `_data` supply the rows for the test of the same name, and in several of them a number in the
 * row picks the call. The test class has no fields, so nothing carries over from one test or row
 * to the next.
 */
#include "multipart_parts.h"
#include "routes/clientes_routes.h"
#include "routes/servicios_routes.h"
#include "servicios_api_fixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"
#include <QTimer>

#include <memory>

namespace tst_servicios_api {

using namespace test_routes;
using namespace servicios_api_test;

namespace {

// Builds the table of simple calls: row name, call, HTTP method, path, query and body. The table
// is built anew whenever it is asked for and rows are picked by position, so its order and content
// must come out the same each time. The lambdas capture the inputs by value because these locals
// are gone once the function returns.
std::vector<Endpoint> endpoints()
{
    // These inputs have just one or two fields set, so the expected bodies also prove that unset
    // fields are left out. A selection with only idCliente = 3 must give exactly {"id_cliente":3},
    // with no null or empty keys beside it.
    ServicioSeleccionGuia seleccion;
    seleccion.idCliente = 3;
    ServicioRemitentePatch remitente;
    remitente.numeroGuiaRemision = QStringLiteral("EG07-1");
    ServicioTransportistaPatch transportista;
    transportista.estadoTransportista = ServicioEtapaEstado::completo;
    ServicioTicketPesoPatch ticketPatch;
    ticketPatch.numeroTicketPeso = QStringLiteral("T-1");
    ServicioGuiaVirtualInput guiaVirtual;
    guiaVirtual.idCliente = 3;
    ServicioTicketVirtualInput ticketVirtual;
    ticketVirtual.fechaTicketPeso = QDate(2026, 3, 1);
    ticketVirtual.unidadTicket = QStringLiteral("TN");
    // Nine fields are filled here and the expected body holds the same nine keys. That body is
    // written out as text, so a change in key order is meant to show up as well as a changed
    // value.
    ServicioNuevo nuevo;
    nuevo.codigo = QStringLiteral("EXP-1");
    nuevo.fechaServicio = QStringLiteral("2026-03-01");
    nuevo.idCliente = 3;
    nuevo.idConductor = 4;
    nuevo.idVehiculo = 5;
    nuevo.idFlete = 6;
    nuevo.origen = QStringLiteral("Lima");
    nuevo.destino = QStringLiteral("Ica");
    nuevo.descripcionCarga = QStringLiteral("Arena");
    // The prefix ends in a slash, so s + "7" is the path of service 7, while s alone is the path
    // for listing and creating.
    const QString s = kServicios;
    // The list rows pin the limits of the page size: 0 is raised to 1 and 500 is lowered to 100.
    // They also show that a search is trimmed and then encoded, so " exp 12&b " becomes
    // exp+12%26b; a bare & would start another parameter. With the flag false, pendiente_grt is
    // not sent at all.
    return {
        {"getById", [](ServiciosApi &a) { return ignoring(a.getById(7)); }, "GET", s + "7", "", ""},
        {"list: size 0 is 1, blank search left out", [](ServiciosApi &a) { return ignoring(a.list(0, false, QStringLiteral("   "))); },
         "GET", s, "page=1&page_size=1", ""},
        {"list: size 500 is 100, search and flag",
         [](ServiciosApi &a) { return ignoring(a.list(500, true, QStringLiteral(" exp 12&b "), 3)); }, "GET", s,
         "page=3&page_size=100&search=exp+12%26b&pendiente_grt=true", ""},
        {"create: absent keys left out, in order", [nuevo](ServiciosApi &a) { return ignoring(a.create(nuevo)); }, "POST", s, "",
         "{\"codigo\":\"EXP-1\",\"fecha_servicio\":\"2026-03-01\",\"id_cliente\":3,\"id_conductor\":4,\"id_vehiculo\":5,"
         "\"id_flete\":6,\"origen\":\"Lima\",\"destino\":\"Ica\",\"descripcion_carga\":\"Arena\"}"},
        {"update", [seleccion](ServiciosApi &a) { return a.update(7, seleccion); }, "PUT", s + "7", "",
         "{\"id_cliente\":3}"},
        {"setActive: always false", [](ServiciosApi &a) { return a.setActive(7); }, "PATCH", s + "7/status", "",
         "{\"es_activo\":false}"},
        {"confirmarServicioCompleto", [](ServiciosApi &a) { return a.confirmarServicioCompleto(7); }, "POST",
         s + "7/confirmar-completo", "", ""},
        {"patchRemitente", [remitente](ServiciosApi &a) { return a.patchRemitente(7, remitente); }, "PATCH",
         s + "7/remitente", "", "{\"numero_guia_remision\":\"EG07-1\"}"},
        {"patchTransportista", [transportista](ServiciosApi &a) { return a.patchTransportista(7, transportista); },
         "PATCH", s + "7/transportista", "", "{\"estado_transportista\":\"completo\"}"},
        {"patchTicketPeso", [ticketPatch](ServiciosApi &a) { return a.patchTicketPeso(7, ticketPatch); }, "PATCH",
         s + "7/ticket-peso", "", "{\"numero_ticket_peso\":\"T-1\"}"},
        {"listValidaciones", [](ServiciosApi &a) { return ignoring(a.listValidaciones(7)); }, "GET", s + "7/validaciones", "", ""},
        {"getVentanaServicio", [](ServiciosApi &a) { return ignoring(a.getVentanaServicio(7)); }, "GET", s + "7/ventana", "", ""},
        {"cargo catalogue", [](ServiciosApi &a) { return ignoring(a.listDescripcionesCargaCatalogo()); }, "GET",
         s + "catalogo/descripciones-carga", "limit=200", ""},
        {"cargo catalogue, guide limit", [](ServiciosApi &a) { return ignoring(a.listDescripcionesCargaCatalogo(400)); },
         "GET", s + "catalogo/descripciones-carga", "limit=400", ""},
        {"virtualRemitente", [guiaVirtual](ServiciosApi &a) { return ignoring(a.virtualRemitente(7, guiaVirtual)); },
         "POST", s + "7/virtual/remitente", "", "{\"id_cliente\":3}"},
        {"virtualTransportista",
         [guiaVirtual](ServiciosApi &a) { return ignoring(a.virtualTransportista(7, guiaVirtual)); }, "POST",
         s + "7/virtual/transportista", "", "{\"id_cliente\":3}"},
        {"virtualTicketPeso", [ticketVirtual](ServiciosApi &a) { return ignoring(a.virtualTicketPeso(7, ticketVirtual)); },
         "POST", s + "7/virtual/ticket-peso", "", "{\"fecha_ticket_peso\":\"2026-03-01\",\"unidad_ticket\":\"TN\"}"},
        {"listAdjuntos", [](ServiciosApi &a) { return ignoring(a.listAdjuntos(7)); }, "GET", s + "7/adjuntos", "", ""},
        {"eliminarAdjunto", [](ServiciosApi &a) { return a.eliminarAdjunto(7, 31); }, "DELETE", s + "7/adjuntos/31", "", ""},
        {"reordenarAdjuntos: ids in the given order", [](ServiciosApi &a) { return a.reordenarAdjuntos(7, {9, 4, 7}); },
         "PATCH", s + "7/adjuntos/orden", "", "{\"ids_vinculo\":[9,4,7]}"},
        {"constancia propuesta", [](ServiciosApi &a) { return ignoring(a.constanciaPesosMedidasPropuesta(7)); }, "GET",
         s + "7/constancia-pesos-medidas/propuesta", "", ""},
        {"constancia preview", [](ServiciosApi &a) { return ignoring(a.constanciaPesosMedidasPreview(7, 30.5)); }, "POST",
         s + "7/constancia-pesos-medidas/preview", "", "{\"pb_transportado_tn\":30.5}"},
        {"constancia guardar", [](ServiciosApi &a) { return ignoring(a.constanciaPesosMedidasGuardar(7, 28)); }, "POST",
         s + "7/constancia-pesos-medidas", "", "{\"pb_transportado_tn\":28}"},
        {"client's signature", [](ServiciosApi &a) { return ignoring(a.uploadFirmaSelloCliente("png", "f.png", 12)); }, "POST",
         clienteFirmaSelloPath(12), "", QByteArray()},
    };
}

// A token read that gives nothing for the first `emptyAsks` asks.
struct CountingToken
{
    // Stays the first member, since tokenWait fills it by position with CountingToken
    // token{emptyAsks}.
    int emptyAsks = 0;
    // The count is held through a shared pointer so that the struct, the provider and the running
    // coroutines all work on one number. The test can then read it after the client has finished
    // asking.
    std::shared_ptr<int> asks = std::make_shared<int>(0);

    // The coroutine is a lambda without captures that receives the counter and the limit as
    // arguments. Arguments are copied into the coroutine frame, but captures would stay in the
    // lambda object, a temporary that is destroyed when the return statement ends. Turning these
    // arguments into captures would leave the coroutine reading dead memory if it is resumed
    // later.
    TokenProvider provider() const
    {
        return [asks = asks, empty = emptyAsks] {
            return [](std::shared_ptr<int> count, int emptyCount) -> QCoro::Task<QString> {
                // Counts first and compares afterwards, so with emptyAsks = 3 the asks 1, 2 and 3
                // give blanks and ask 4 gives the token.
                ++*count;
                // Both texts carry spaces on purpose. The blank one must count as no token even
                // though it is not empty, and " tok " must reach the header as "Bearer tok".
                co_return *count > emptyCount ? QStringLiteral(" tok ") : QStringLiteral("  ");
            }(asks, empty);
        };
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs a slot with its `_data`
// function by name alone, so the two must be renamed together. Q_OBJECT in a .cpp file also needs
// the .moc include at the end of the file, which has to keep this file's name.
class TstServiciosApi : public QObject
{
    Q_OBJECT
private slots:
    void endpointPathsQueriesAndBodies_data();
    void endpointPathsQueriesAndBodies();
    void headers();
    void listReadsEveryServiceItCan();
    void resultsOfReads();
    void createAnswers_data();
    void createAnswers();
    void statusTexts_data();
    void statusTexts();
    void multipartParts_data();
    void multipartParts();
    void uploadRefusedBeforeSending_data();
    void uploadRefusedBeforeSending();
    void documentTypeIsOneSegment();
    void downloadsGiveNoBytesOnRefusal_data();
    void downloadsGiveNoBytesOnRefusal();
    void splitDeadlines_data();
    void splitDeadlines();
    void tokenWait_data();
    void tokenWait();
    void mediaTypeFromFilename_data();
    void mediaTypeFromFilename();
};

// Registers one row for each endpoint. The row carries only a position in the table, because the
// calls are lambdas and the test can build them again by itself.
void TstServiciosApi::endpointPathsQueriesAndBodies_data()
{
    addEndpointRows(endpoints());
}

// Builds the whole table again and takes the entry at the row's index. This works only because
// endpoints() gives the same order on both occasions.
void TstServiciosApi::endpointPathsQueriesAndBodies()
{
    QFETCH(int, index);
    checkEndpoint(endpoints()[size_t(index)]);
}

// Sends a JSON read, a multipart upload and a file download through one client, since the three
// differ in their content type but must share the same authorization and organisation rules.
void TstServiciosApi::headers()
{
    FakeService fake;
    fake.on("GET", "/api/auth/servicios/7/ventana", FakeResponse::json(200, "{}"));
    fake.on("POST", kAutoRemitente, FakeResponse::json(200, "{}"));
    fake.on("GET", "/api/auth/servicios/7/archivos/3/download", FakeResponse{200, "pdf", {}});
    // The organisation source answers with spaces only, which must leave the header out instead of
    // sending it blank.
    ServiciosApi api(fake.baseUrl(), registerTestToken(), [] { return QStringLiteral("  "); }, shortTimes());
    runTask(api.getVentanaServicio(7));
    runTask(api.autoProposeRemitente("x", "a.pdf"));
    runTask(api.downloadAdjunto(7, 3));
    // The requests are in order of arrival. As runTask finishes one call before the next begins,
    // r[0] is the window read, r[1] the upload and r[2] the download.
    const QList<FakeRequest> r = fake.requests();
    // QCOMPARE leaves the function when it fails, so the fixed indexes below are reached only with
    // three requests present.
    QCOMPARE(r.size(), 3);
    QCOMPARE(r[0].header("content-type"), QByteArray("application/json"));
    for (const FakeRequest &request : r) {
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok"));
        QVERIFY(!request.hasHeader("x-organization-id")); // blanks are no organisation
    }
    // Only the start is compared, because a multipart content type goes on with a boundary that
    // differs between requests.
    QVERIFY(r[1].header("content-type").startsWith("multipart/form-data"));
    QVERIFY(!r[2].header("content-type").contains("json"));

    // A second client talks to the same fake, so its request is appended to the earlier three and
    // is read with last(). The spaces around " 12 " must not reach the header.
    ServiciosApi withOrg(fake.baseUrl(), registerTestToken(), [] { return QStringLiteral(" 12 "); }, shortTimes());
    runTask(withOrg.getVentanaServicio(7));
    QCOMPARE(fake.requests().last().header("x-organization-id"), QByteArray("12"));
}

// One unreadable service must not cost the user the whole list: the good ones are returned in
// their order, the bad ones are counted and logged.
void TstServiciosApi::listReadsEveryServiceItCan()
{
    FakeService fake;
    // Of the five elements, the first and the last are sound. The second has id_cliente as text,
    // the third lacks id_organizacion and the fourth is the bare number 7. That leaves ids 1 and
    // 4, with 3 skipped.
    fake.on("GET", kServicios,
            FakeResponse::json(200, "{\"items\":[{\"id_servicio\":1,\"id_organizacion\":1},"
                                    "{\"id_servicio\":2,\"id_cliente\":\"12\",\"id_organizacion\":1,\"cliente_nombre\":\"SECRETO\"},"
                                    "{\"id_servicio\":3},7,{\"id_servicio\":4,\"id_organizacion\":1}]}"));
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());
    // The expected warnings must be announced before the call that logs them. Qt Test fails the
    // test if an announced message never arrives, so these lines also assert that a warning names
    // the service and the field at fault, or says that the element is no object.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Servicio omitido \\(id_servicio 2\\).*id_cliente"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Servicio omitido \\(id_servicio 3\\).*id_organizacion"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Servicio omitido: el elemento no es un objeto"));
    const ServiciosPage page = runTask(api.list(50, false));
    QList<qint64> ids;
    for (const Servicio &s : page.items)
        ids << s.idServicio;
    QCOMPARE(ids, QList<qint64>({1, 4}));
    QCOMPARE(page.skipped, 3);
    // No total: the number of items the answer held.
    QCOMPARE(page.total, 5);
    QVERIFY(!page.totalGiven);
}

// Covers reads whose result is not a plain copy of the answer: defaults filled in, values
// converted, wrong shapes refused and raw bytes passed through.
void TstServiciosApi::resultsOfReads()
{
    FakeService fake;
    fake.on("GET", "/api/auth/servicios/7/ventana", FakeResponse::json(200, "{\"fecha_desde\":\"2026-03-01\",\"otro\":1}"));
    // A date given as a number is refused, in contrast to the absent date of service 7, which
    // becomes an empty text.
    fake.on("GET", "/api/auth/servicios/8/ventana", FakeResponse::json(200, "{\"fecha_hasta\":20260301}"));
    fake.on("GET", kCatalogoCarga,
            FakeResponse::json(200, "{\"items\":[\" Arena \",\"\",\"  \",12,\"Arena\"]}"));
    fake.on("GET", "/api/auth/servicios/7/validaciones", FakeResponse::json(200, "{\"items\":[{\"a\":1},2]}"));
    fake.on("POST", "/api/auth/servicios/7/constancia-pesos-medidas/preview", FakeResponse{200, "%PDF-1.4 bytes", {}});
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());

    // The unknown key "otro" is dropped, while the absent fecha_hasta and fuente get "" and
    // "auto". QJsonObject writes its keys in sorted order, so the compact text can be compared
    // directly.
    const QJsonObject ventana = runTask(api.getVentanaServicio(7));
    QCOMPARE(QJsonDocument(ventana).toJson(QJsonDocument::Compact),
             QByteArray("{\"fecha_desde\":\"2026-03-01\",\"fecha_hasta\":\"\",\"fuente\":\"auto\"}"));
    QVERIFY(errorAs<DecodeException>(runTaskError(api.getVentanaServicio(8))));
    // " Arena " is trimmed, the empty and blank entries go, the number 12 becomes text and the
    // repeated "Arena" stays. The client therefore cleans the entries but does not remove
    // duplicates.
    QCOMPARE(runTask(api.listDescripcionesCargaCatalogo()), QStringList({"Arena", "12", "Arena"}));
    // Maps are built only from objects.
    QVERIFY(errorAs<DecodeException>(runTaskError(api.listValidaciones(7))));
    // The preview is a document and not JSON, so its bytes must come back unchanged even though
    // the request body was JSON.
    QCOMPARE(runTask(api.constanciaPesosMedidasPreview(7, 30.5)), QByteArray("%PDF-1.4 bytes"));
}

// Lists the forms in which the new service's id may arrive. Whole numbers and whole numbers
// written as text are taken; anything else is an error.
void TstServiciosApi::createAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("id"); // 0: refused
    QTest::newRow("number") << QByteArray("{\"id_servicio\":57}") << qint64(57);
    QTest::newRow("text") << QByteArray("{\"id_servicio\":\"57\"}") << qint64(57);
    // 12.0 equals 12 once it is read as a double, so refusing it depends on how the number is
    // written and not on its value.
    QTest::newRow("decimal form") << QByteArray("{\"id_servicio\":12.0}") << qint64(0);
    // The blank after the closing brace is deliberate: without it the test could not tell an
    // untrimmed body from a trimmed one.
    QTest::newRow("missing") << QByteArray("{\"ok\":true} ") << qint64(0);
    QTest::newRow("no JSON") << QByteArray("creado") << qint64(0);
}

// A zero id marks the rows that must fail, so zero cannot be used here as an id that is expected
// back.
void TstServiciosApi::createAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(qint64, id);
    FakeService fake;
    // Answers with 201, so the refused rows fail because of their body and not because of the
    // status.
    fake.on("POST", kServicios, FakeResponse::json(201, answer));
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());
    const auto outcome = runTaskOutcome(api.create(ServicioNuevo()));
    if (id) {
        QCOMPARE(*outcome.value, id);
    } else {
        // The body as it came, untrimmed.
        QCOMPARE(errorMessage(outcome.error), QStringLiteral("Respuesta inválida: ") + QString::fromUtf8(answer));
    }
}

// Pins the text shown to the user for failed calls. All rows go through getById, hence the shared
// start "Obtener servicio falló" with the status in brackets; what follows is taken from the body
// or replaced by a clearer sentence.
void TstServiciosApi::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QByteArray json = "application/json";
    QTest::newRow("plain text") << 500 << QByteArray("text/plain; charset=utf-8") << QByteArray("  caído \n")
                                << "Obtener servicio falló (500): caído";
    QTest::newRow("empty") << 502 << json << QByteArray("  ") << "Obtener servicio falló (502): Respuesta vacía del servidor.";
    // The byte f3 is ó in Latin-1 but does not form valid UTF-8 when an n follows, so the text
    // comes out right only if the client falls back to Latin-1. The n is no hexadecimal digit,
    // which is why the escape ends where it should.
    QTest::newRow("HTML page, Latin-1 without charset") << 503 << QByteArray("text/html")
                                                        << QByteArray("<html>Atenci\xf3n</html>")
                                                        << "Obtener servicio falló (503): <html>Atención</html>";
    QTest::newRow("object without detail") << 400 << json << QByteArray("{\"error\":\"x\"}")
                                           << "Obtener servicio falló (400): {\"error\":\"x\"}";
    QTest::newRow("detail text trimmed") << 404 << json << QByteArray("{\"detail\":\"  No existe \"}")
                                         << "Obtener servicio falló (404): No existe";
    // The capitals include Í, so a comparison that ignores case for ASCII letters alone would miss
    // this one. The server's ending ": cliente" is dropped along with the rest of its text.
    QTest::newRow("virtual guide lacking data, any case")
        << 422 << json << QByteArray("{\"detail\":\"FALTAN DATOS PARA GENERAR GUÍA VIRTUAL: cliente\"}")
        << "Obtener servicio falló (422): Faltan datos mínimos para generar la guía virtual. Completa Cliente, Conductor, "
           "Vehículo y Flete.";
    QTest::newRow("no freight rate") << 422 << json << QByteArray("{\"detail\":\"Falta id_flete en el servicio\"}")
                                     << "Obtener servicio falló (422): Falta seleccionar Flete para generar el ticket virtual.";
    // The number shown has to be taken from the pair of lists in the server's text.
    // NUMERO_TICKET_PESO is second among the columns, so T-100, second among the values, is the
    // ticket; the 3 before it is the organisation. The column is in capitals to show that case
    // does not matter.
    QTest::newRow("duplicate ticket with its pair")
        << 409 << json
        << QByteArray("{\"detail\":\"duplicate key value violates unique constraint \\\"ux_oper_servicios_org_ticket_peso\\\" "
                      "DETAIL: Key (id_organizacion, NUMERO_TICKET_PESO)=(3, T-100) already exists.\"}")
        << "Obtener servicio falló (409): El número de ticket T-100 ya está registrado en otro servicio activo.";
    // With no list of values to read from, the sentence is kept but leaves the number out.
    QTest::newRow("duplicate ticket without a pair")
        << 409 << json << QByteArray("{\"detail\":\"duplicate key on numero_ticket_peso\"}")
        << "Obtener servicio falló (409): El número de ticket ya está registrado en otro servicio activo.";
    // This text also contains "duplicate key", yet it is already fit to show, so it must pass
    // unchanged and not be replaced by the general sentence.
    QTest::newRow("own duplicate text kept")
        << 409 << json << QByteArray("{\"detail\":\"El número de ticket T-1 ya está registrado (duplicate key)\"}")
        << "Obtener servicio falló (409): El número de ticket T-1 ya está registrado (duplicate key)";
    // Five entries give three pieces joined by spaces. The page_size entry gets a fixed sentence,
    // the codigo entry becomes its field name and trimmed message, and the entry without loc gives
    // its message alone. The entry without msg and the bare string are passed over.
    QTest::newRow("validation list")
        << 422 << json
        << QByteArray("{\"detail\":[{\"loc\":[\"query\",\"page_size\"],\"msg\":\"too big\"},{\"loc\":[\"body\",\"codigo\"],"
                      "\"msg\":\" requerido \"},{\"loc\":[\"body\",\"x\"]},{\"msg\":\"sin campo\"},\"suelto\"]}")
        << "Obtener servicio falló (422): page_size inválido (máximo 100). codigo: requerido sin campo";
    // When no entry yields any text, the raw body is shown, so the user does not get an empty
    // reason.
    QTest::newRow("validation list with nothing readable")
        << 422 << json << QByteArray("{\"detail\":[{\"loc\":[\"x\"]}]}") << "Obtener servicio falló (422): {\"detail\":[{\"loc\":[\"x\"]}]}";
}

// The content type is set by hand for each row because the decoding of the body is part of what is
// tested.
void TstServiciosApi::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakeService fake;
    fake.on("GET", servicioPath(7), FakeResponse{status, body, {{"Content-Type", contentType}}});
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());
    const auto error = errorAs<ApiException>(runTaskError(api.getById(7)));
    // Stops here if the error is of another type, before it is dereferenced below.
    QVERIFY(error);
    QCOMPARE(error->statusCode(), status);
    QCOMPARE(error->message(), message);
}

// The column `which` matches the case numbers in multipartParts, so rows and cases must be changed
// together. A part is written as name=value, and the file as its name followed by its media type
// in brackets. The lists are compared in order, and the file comes last.
void TstServiciosApi::multipartParts_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("proposal without a service id") << 0 << "/api/auth/servicios/auto/remitente" << ""
                                                   << QStringList{"file=g.JPEG (image/jpeg)"};
    QTest::newRow("proposal with id 42") << 1 << "/api/auth/servicios/auto/transportista" << "id_servicio=42"
                                         << QStringList{"file=g.Pdf (application/pdf)"};
    // The guide number keeps its outer spaces, unlike the ticket number in the rows below. The
    // date holds only spaces and is left out, as are the ids that were not set.
    QTest::newRow("shipper confirmation: empty date and only two ids")
        << 2 << "/api/auth/servicios/7/auto/remitente/confirm" << ""
        << QStringList{"numero_guia_remision= T001-9 ", "id_cliente=3", "id_conductor=4", "file=g.pdf (application/pdf)"};
    QTest::newRow("carrier confirmation: date trimmed")
        << 3 << "/api/auth/servicios/7/auto/transportista/confirm" << ""
        << QStringList{"numero_guia_transportista=V1", "fecha_guia_transportista=2026-03-01", "file=g.pdf (application/pdf)"};
    // A blank weight is still sent as an empty field, whereas blank bags are dropped. The comma in
    // 28,5 is passed on as typed, and a .tiff name has no known media type, so the file goes out
    // as application/octet-stream.
    QTest::newRow("ticket confirmation: blank bags and empty extraction left out, weights always")
        << 4 << "/api/auth/servicios/7/auto/ticket-peso/confirm" << ""
        << QStringList{"numero_ticket_peso=T-1", "peso_ticket=28,5", "peso_bruto_kg=", "peso_tara_kg=1200",
                       "file=t.tiff (application/octet-stream)"};
    // Only the two weights and the extraction are set, so neither a ticket number nor a ticket
    // weight appears. The extraction travels as compact JSON inside a text field.
    QTest::newRow("ticket confirmation with its extraction")
        << 5 << "/api/auth/servicios/7/auto/ticket-peso/confirm" << ""
        << QStringList{"peso_bruto_kg=30000", "peso_tara_kg=12000", "extracted_ticket_raw={\"peso\":18}",
                       "file=t.png (image/png)"};
    QTest::newRow("attachment from a .webp name") << 6 << "/api/auth/servicios/7/adjuntos/otro" << ""
                                                  << QStringList{"file=foto.webp (image/webp)"};
    // A type given by the caller wins over the one the file name suggests, even when the two
    // disagree.
    QTest::newRow("attachment with its own type") << 7 << "/api/auth/servicios/7/adjuntos/ticket_peso" << ""
                                                  << QStringList{"file=foto.webp (application/pdf)"};
}

void TstServiciosApi::multipartParts()
{
    QFETCH(int, which);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QStringList, parts);
    FakeService fake;
    fake.on("POST", path, FakeResponse::json(200, "{\"id_servicio\":7}"));
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());
    // The inputs for all confirmations are prepared here, although a row uses at most one of them;
    // this keeps the cases below down to the call itself.
    RemitenteConfirmado remitente;
    remitente.numeroGuiaRemision = QStringLiteral(" T001-9 ");
    remitente.fechaGuiaRemision = QStringLiteral("  ");
    remitente.idCliente = 3;
    remitente.idConductor = 4;
    TicketPesoConfirmado ticket;
    ticket.numeroTicketPeso = QStringLiteral(" T-1 ");
    ticket.pesoTicket = QStringLiteral("28,5");
    ticket.cantidadBolsasTicket = QStringLiteral("   ");
    ticket.pesoBrutoKg = QStringLiteral(" ");
    ticket.pesoTaraKg = QStringLiteral("1200 ");
    // An object that is present but has no keys must be treated like no extraction at all.
    ticket.extractedTicketRaw = QJsonObject();
    TicketPesoConfirmado extracted;
    extracted.pesoBrutoKg = QStringLiteral("30000");
    extracted.pesoTaraKg = QStringLiteral("12000");
    extracted.extractedTicketRaw = QJsonObject{{QStringLiteral("peso"), 18}};
    switch (which) {
    case 0: runTask(api.autoProposeRemitente("img", "g.JPEG")); break;
    case 1: runTask(api.autoProposeTransportista("pdf", "g.Pdf", 42)); break;
    case 2: runTask(api.autoConfirmRemitente("pdf", "g.pdf", 7, remitente)); break;
    case 3:
        runTask(api.autoConfirmTransportista("pdf", "g.pdf", 7, QStringLiteral("V1"), QStringLiteral(" 2026-03-01 ")));
        break;
    case 4: runTask(api.autoConfirmTicketPeso("tif", "t.tiff", 7, ticket)); break;
    case 5: runTask(api.autoConfirmTicketPeso("png", "t.png", 7, extracted)); break;
    // Passing nullopt asks the client to work out the type from the name, here image/webp from
    // foto.webp.
    case 6: runTask(api.uploadAdjunto("w", "foto.webp", 7, std::nullopt, QStringLiteral("otro"))); break;
    case 7:
        runTask(api.uploadAdjunto("w", "foto.webp", 7, QStringLiteral("application/pdf"), QStringLiteral("ticket_peso")));
        break;
    }
    // Checked first because first() below needs a request to exist. Exactly one also shows that
    // the upload was not repeated.
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(fake.requests().first().path, path);
    QCOMPARE(fake.requests().first().query, query);
    QCOMPARE(test_support::multipartParts(fake.requests().first()), parts);
}

// Lists inputs that the client must turn down by itself, with the message the caller then sees.
void TstServiciosApi::uploadRefusedBeforeSending_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("tipoDoc");
    QTest::addColumn<QString>("message");
    QTest::newRow("type without subtype") << "pdf" << "otro" << "Tipo de archivo no válido: pdf";
    // A line break inside the type would end the header line of the file's part and let the rest
    // be read as a header of its own. The message repeats the value as it was given.
    QTest::newRow("type with a line break") << "image/png\r\nX-Evil: 1" << "otro"
                                            << "Tipo de archivo no válido: image/png\r\nX-Evil: 1";
    // As a path segment, .. means one level up, so the upload would go to a different address.
    QTest::newRow("document type that is a step") << "image/png" << ".." << "Tipo de documento inválido.";
    QTest::newRow("empty document type") << "image/png" << "" << "Tipo de documento inválido.";
}

// No route is scripted, since a correct client never gets as far as the network. The message alone
// would not prove that, so the list of requests must be empty as well.
void TstServiciosApi::uploadRefusedBeforeSending()
{
    QFETCH(QString, mimeType);
    QFETCH(QString, tipoDoc);
    QFETCH(QString, message);
    FakeService fake;
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());
    QCOMPARE(errorMessage(runTaskError(api.uploadAdjunto("x", "a.png", 7, mimeType, tipoDoc))), message);
    QVERIFY(fake.requests().isEmpty());
}

// The document type ends up in the path, so its separators have to be encoded: "../8?x=1" becomes
// ..%2F8%3Fx%3D1. The dots can stay, because with the slash encoded they are no longer a segment
// by themselves.
void TstServiciosApi::documentTypeIsOneSegment()
{
    FakeService fake;
    fake.on("POST", "/api/auth/servicios/7/adjuntos/..%2F8%3Fx%3D1", FakeResponse::json(200, "{}"));
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());
    runTask(api.uploadAdjunto("x", "a.pdf", 7, std::nullopt, QStringLiteral("../8?x=1")));
    QCOMPARE(fake.requests().size(), 1);
    // An empty query shows that the question mark stayed in the path and did not start a parameter
    // x=1.
    QCOMPARE(fake.requests().first().query, QString());
}

void TstServiciosApi::downloadsGiveNoBytesOnRefusal_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("attachment 404") << 404;
    QTest::newRow("attachment 500") << 500;
    QTest::newRow("attachment 200") << 200;
}

// A refused download gives an empty optional and does not throw, as runTask here is followed by a
// plain check. The error body must not be handed over as if it were the file.
void TstServiciosApi::downloadsGiveNoBytesOnRefusal()
{
    QFETCH(int, status);
    FakeService fake;
    fake.on("GET", "/api/auth/servicios/7/archivos/3/download",
            FakeResponse{status, status == 200 ? QByteArray("%PDF-bytes") : QByteArray("{\"detail\":\"no\"}"), {}});
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());
    const std::optional<QByteArray> bytes = runTask(api.downloadAdjunto(7, 3));
    QCOMPARE(bytes.has_value(), status == 200);
    if (bytes)
        QCOMPARE(*bytes, QByteArray("%PDF-bytes"));
}

// Uploads have one limit for the wait until the head arrives and another for the body. Both are
// tried for four calls, and the text tells which of the two ran out.
void TstServiciosApi::splitDeadlines_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("headHeld"); // else the body trickles and never ends
    QTest::addColumn<QString>("message");
    QTest::newRow("ticket reading, no head") << 0 << true
                                             << "La extracción está tardando demasiado. Puedes ingresar los datos manualmente.";
    QTest::newRow("ticket reading, body stalls") << 0 << false << "Respuesta del servidor tardó demasiado.";
    QTest::newRow("ticket confirmation, no head") << 1 << true << "Confirmar ticket tardó demasiado.";
    QTest::newRow("ticket confirmation, body stalls") << 1 << false << "Respuesta del servidor tardó demasiado.";
    QTest::newRow("attachment upload, no head") << 2 << true << "Subir adjunto (envío)";
    QTest::newRow("attachment upload, body stalls") << 2 << false << "Subir adjunto (respuesta)";
    QTest::newRow("signature upload, no head") << 3 << true << "Subir firma/sello (envío)";
    QTest::newRow("signature upload, body stalls") << 3 << false << "Subir firma/sello (respuesta)";
}

// Only the limit of the part that is held back is short; the other keeps its production value.
void TstServiciosApi::splitDeadlines()
{
    QFETCH(int, which);
    QFETCH(bool, headHeld);
    QFETCH(QString, message);
    // Indexed by `which`, so the order here has to agree with the rows and with the chain of calls
    // below.
    const QString paths[] = {kAutoTicket,
                             QStringLiteral("/api/auth/servicios/7/auto/ticket-peso/confirm"),
                             QStringLiteral("/api/auth/servicios/7/adjuntos/otro"),
                             clienteFirmaSelloPath(3)};
    FakeService fake;
    FakeResponse answer = FakeResponse::json(200, "{\"id_servicio\":7,\"ok\":true}");
    // A held answer sends no head, so the first limit must end the wait. The stepped answer does
    // deliver its head, which leaves only the body limit to stop it.
    fake.on("POST", paths[which], headHeld ? answer.heldBack() : answer.inSteps(4));
    ServiciosApi::Times times = shortTimes();
    const auto limit = 250ms;
    // Three limits are set together because the calls use different ones. The signature upload has
    // none of its own here and shares uploadHead and uploadBody with the attachment.
    if (headHeld) {
        times.proposeTicketHead = times.confirmTicketHead = times.uploadHead = limit;
    } else {
        times.proposeTicketBody = times.confirmTicketBody = times.uploadBody = limit;
    }
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), times);
    std::exception_ptr error;
    if (which == 0)
        error = runTaskError(api.autoProposeTicketPeso("t", "t.jpg", 7));
    else if (which == 1)
        error = runTaskError(api.autoConfirmTicketPeso("t", "t.jpg", 7, TicketPesoConfirmado()));
    else if (which == 2)
        error = runTaskError(api.uploadAdjunto("t", "t.jpg", 7, std::nullopt, QStringLiteral("otro")));
    else
        error = runTaskError(api.uploadFirmaSelloCliente("t", "t.png", 3));
    QVERIFY(errorAs<TimeoutException>(error));
    QCOMPARE(errorMessage(error), message);
    QCOMPARE(fake.requests().size(), 1); // nothing is sent again
    fake.releaseHeld();
}

// The client asks for a token up to eight times. Seven blanks still lead to a request on the
// eighth ask; eight blanks end in an error.
void TstServiciosApi::tokenWait_data()
{
    QTest::addColumn<int>("emptyAsks");
    QTest::addColumn<int>("asks");
    QTest::addColumn<bool>("sent");
    QTest::newRow("token at once") << 0 << 1 << true;
    QTest::newRow("token on the fourth ask") << 3 << 4 << true;
    QTest::newRow("token on the eighth ask") << 7 << 8 << true;
    QTest::newRow("no token after eight asks") << 8 << 8 << false;
}

void TstServiciosApi::tokenWait()
{
    QFETCH(int, emptyAsks);
    QFETCH(int, asks);
    QFETCH(bool, sent);
    FakeService fake;
    fake.on("GET", "/api/auth/servicios/7/ventana", FakeResponse::json(200, "{}"));
    CountingToken token{emptyAsks};
    ServiciosApi api(fake.baseUrl(), token.provider(), registerTestOrgId(), shortTimes());
    const auto outcome = runTaskOutcome(api.getVentanaServicio(7));
    // The exact count shows that asking stops as soon as a token is found, and stops after the
    // eighth blank.
    QCOMPARE(*token.asks, asks);
    // Without a token nothing may be sent, not even a request lacking the authorization header.
    QCOMPARE(fake.requests().size(), sent ? 1 : 0);
    if (sent) {
        QVERIFY(!outcome.error);
        QCOMPARE(fake.requests().first().header("authorization"), QByteArray("Bearer tok"));
    } else {
        QCOMPARE(errorMessage(outcome.error), ServiciosApi::noTokenMessage);
    }
}

// The type follows from the ending alone, whatever its case. A name that is just "pdf" has no dot
// and so no ending, and tiff is not among the known types.
void TstServiciosApi::mediaTypeFromFilename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("type"); // empty: none
    QTest::newRow("JPEG in capitals") << "FOTO.JPEG" << QByteArray("image/jpeg");
    QTest::newRow("jpg") << "a.jpg" << QByteArray("image/jpeg");
    QTest::newRow("Pdf mixed case") << "guia.Pdf" << QByteArray("application/pdf");
    QTest::newRow("png") << "a.png" << QByteArray("image/png");
    QTest::newRow("webp") << "a.webp" << QByteArray("image/webp");
    QTest::newRow("tiff") << "scan.tiff" << QByteArray();
    QTest::newRow("no ending") << "pdf" << QByteArray();
}

// The result is optional, and value_or turns "none" into the empty array that the rows use for it.
void TstServiciosApi::mediaTypeFromFilename()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, type);
    QCOMPARE(ServiciosApi::mediaTypeFromFilename(name).value_or(QByteArray()), type);
}

KORVAN_TEST_MAIN(TstServiciosApi)

} // namespace tst_servicios_api

#include "tst_servicios_api.moc"
