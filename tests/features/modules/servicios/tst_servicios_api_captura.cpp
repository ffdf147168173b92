/*
 * Runs the voucher-capture calls of ServiciosApi against a FakeService and checks what goes out
 * (method, path, query, multipart parts) and what comes back (bytes or a typed error). The plain
 * calls are rows of an Endpoint table that shared helpers register and check; the multipart, photo
 * and error tests register their own answer first, then build a client on the service's base URL.
 * Where a test covers several calls, a `which` column in its data picks the call, so data rows and
 * branches must be changed together.
 */
#include "multipart_parts.h"
#include "routes/servicios_routes.h"
#include "servicios_api_fixture.h"

#include <QTest>
#include "test_main.h"

namespace tst_servicios_api_captura {

using namespace test_routes;
using namespace servicios_api_test;

namespace {

// Built afresh each time it is called: once to register the rows and again whenever a row runs. A
// row finds its endpoint by index, so the order must come out the same each time.
std::vector<Endpoint> endpoints()
{
    // A serie of blanks must leave no parameter at all: the expected query is id_sire_row=55 and
    // nothing more.
    ComprobantesCapturaFiltro filtro;
    filtro.idSireRow = 55;
    filtro.serie = QStringLiteral("  ");
    // The spaces around tipo are cut (tipo=01), and the fields left unset here, such as idSireRow,
    // do not show up in the query.
    ComprobantesCapturaFiltro todos;
    todos.fechaDesde = QStringLiteral("2026-03-01");
    todos.idServicio = 7;
    todos.tipo = QStringLiteral(" 01 ");
    todos.numero = QStringLiteral("12");
    const QString s = kServicios;
    // The lambdas copy the filters, because they run after this function has returned and its
    // locals are gone.
    return {
        {"captures: only the SIRE row", [filtro](ServiciosApi &a) { return ignoring(a.listarComprobantesCaptura(filtro)); },
         "GET", s + "comprobantes-captura", "id_sire_row=55", ""},
        {"captures: filters in order, texts trimmed",
         [todos](ServiciosApi &a) { return ignoring(a.listarComprobantesCaptura(todos)); }, "GET", s + "comprobantes-captura",
         "fecha_desde=2026-03-01&id_servicio=7&tipo=01&numero=12", ""},
        {"capture removal", [](ServiciosApi &a) { return a.quitarComprobanteCaptura(8); }, "DELETE",
         s + "comprobantes-captura/8", "", ""},
    };
}

} // namespace

// The voucher-capture calls of the services client.
class TstServiciosApiCaptura : public QObject
{
    Q_OBJECT
private slots:
    void endpointPathsQueriesAndBodies_data();
    void endpointPathsQueriesAndBodies();
    void multipartParts_data();
    void multipartParts();
    void photoGivesNoBytesOnRefusal_data();
    void photoGivesNoBytesOnRefusal();
    void captureErrors_data();
    void captureErrors();
};

void TstServiciosApiCaptura::endpointPathsQueriesAndBodies_data()
{
    addEndpointRows(endpoints());
}

void TstServiciosApiCaptura::endpointPathsQueriesAndBodies()
{
    QFETCH(int, index);
    // Runs the row's call and compares it with the request the row expects.
    checkEndpoint(endpoints()[size_t(index)]);
}

// Expected parts stand in sending order: a text field as name=value, a file as name=filename
// (content type).
void TstServiciosApiCaptura::multipartParts_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("parts");
    // This call gives neither a content type nor a QR file name, so v.jpg goes out as image/jpeg
    // and the QR image is named qr.jpg. The QR text " abc " arrives trimmed.
    QTest::newRow("extraction with QR bytes and no QR name")
        << 0 << "/api/auth/servicios/comprobantes-captura/extraer" << ""
        << QStringList{"qr_text=abc", "file=v.jpg (image/jpeg)", "qr_file=qr.jpg (image/jpeg)"};
    // Empty QR bytes drop the qr_file part even though the name q.png is passed, and a blank QR
    // text drops qr_text. The content type given by the caller, image/png, wins over the .jpg
    // ending.
    QTest::newRow("extraction with empty QR bytes") << 1 << "/api/auth/servicios/comprobantes-captura/extraer" << ""
                                                    << QStringList{"file=v.jpg (image/png)"};
    QTest::newRow("capture: text fields before the file")
        << 2 << "/api/auth/servicios/comprobantes-captura" << ""
        << QStringList{"id_servicio=7", "qr_text=q", "file=v.pdf (application/pdf)"};
}

void TstServiciosApiCaptura::multipartParts()
{
    QFETCH(int, which);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QStringList, parts);
    FakeService fake;
    // One answer serves all three cases, since the checks below look at the request and not at
    // what the call returns.
    fake.on("POST", path, FakeResponse::json(200, "{\"id_servicio\":7}"));
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());
    switch (which) {
    case 0:
        runTask(api.extraerComprobanteCaptura("v", "v.jpg", std::nullopt, QByteArray("qr"), std::nullopt,
                                              QStringLiteral(" abc ")));
        break;
    case 1:
        runTask(api.extraerComprobanteCaptura("v", "v.jpg", QStringLiteral("image/png"), QByteArray(), QStringLiteral("q.png"),
                                              QStringLiteral("  ")));
        break;
    case 2: runTask(api.crearComprobanteCaptura("v", "v.pdf", 7, std::nullopt, QStringLiteral("q"))); break;
    }
    // QCOMPARE leaves the function when it fails, so first() below is not reached with an empty
    // list.
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(fake.requests().first().path, path);
    QCOMPARE(fake.requests().first().query, query);
    QCOMPARE(test_support::multipartParts(fake.requests().first()), parts);
}

void TstServiciosApiCaptura::photoGivesNoBytesOnRefusal_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("voucher photo 404") << 404;
    QTest::newRow("voucher photo 200") << 200;
}

// A refusal must come back as an empty optional, not as an error and not as the bytes of the error
// body.
void TstServiciosApiCaptura::photoGivesNoBytesOnRefusal()
{
    QFETCH(int, status);
    FakeService fake;
    // The 404 carries a JSON body on purpose: handing it on as a photo would make has_value() true
    // and fail the row.
    fake.on("GET", "/api/auth/servicios/comprobantes-captura/8/archivo",
            FakeResponse{status, status == 200 ? QByteArray("%PDF-bytes") : QByteArray("{\"detail\":\"no\"}"), {}});
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());
    const std::optional<QByteArray> bytes = runTask(api.descargarFotoComprobanteCaptura(8));
    QCOMPARE(bytes.has_value(), status == 200);
    if (bytes)
        QCOMPARE(*bytes, QByteArray("%PDF-bytes"));
}

void TstServiciosApiCaptura::captureErrors_data()
{
    QTest::addColumn<int>("which"); // 0 extract, 1 create, 2 remove
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The form detalle() must take: an object when the body is a JSON object, else the body as
    // plain text.
    QTest::addColumn<QString>("detalleKind");
    QTest::addColumn<QString>("message");
    // Here detail is an object and holds no text to show, so the message is the whole body without
    // its outer spaces.
    QTest::newRow("QR asked for, detail is an object")
        << 0 << 422 << QByteArray(" {\"detail\":{\"code\":\"qr_requerido\"}} ") << "object"
        << "{\"detail\":{\"code\":\"qr_requerido\"}}";
    // The trailing space tells the two results apart: the message loses it, detalle() keeps it.
    QTest::newRow("plain-text failure") << 1 << 500 << QByteArray("Fallo interno ") << "text" << "Fallo interno";
    // With a text in detail, the message is that text alone.
    QTest::newRow("removal refused") << 2 << 409 << QByteArray("{\"detail\":\"Capturado en uso\"}") << "object"
                                     << "Capturado en uso";
}

void TstServiciosApiCaptura::captureErrors()
{
    QFETCH(int, which);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, detalleKind);
    QFETCH(QString, message);
    FakeService fake;
    // The row's status and body are bound to the method and path of the one call that `which`
    // selects.
    fake.on(which == 2 ? "DELETE" : "POST",
            which == 0   ? kCapturaExtraer
            : which == 1 ? kCapturas
                         : QStringLiteral("/api/auth/servicios/comprobantes-captura/8"),
            FakeResponse::text(status, body));
    ServiciosApi api(fake.baseUrl(), registerTestToken(), registerTestOrgId(), shortTimes());
    std::exception_ptr error;
    if (which == 0)
        error = runTaskError(api.extraerComprobanteCaptura("v", "v.jpg", std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    else if (which == 1)
        error = runTaskError(api.crearComprobanteCaptura("v", "v.jpg", std::nullopt, std::nullopt, std::nullopt));
    else
        error = runTaskError(api.quitarComprobanteCaptura(8));
    // Null when there was no error or one of another type, so the QVERIFY must come before the
    // first use of e.
    const auto e = errorAs<CapturaComprobanteHttpException>(error);
    QVERIFY(e);
    QCOMPARE(e->statusCode(), status);
    QCOMPARE(e->message(), message);
    if (detalleKind == QLatin1String("object"))
        QVERIFY(e->detalle().isObject());
    else
        QCOMPARE(e->detalle().toString(), QString::fromUtf8(body)); // untrimmed
    // The code sits two levels down because detalle() holds the whole body, not just the value of
    // its detail member.
    if (which == 0)
        QCOMPARE(e->detalle().toObject().value("detail").toObject().value("code").toString(), QStringLiteral("qr_requerido"));
}

KORVAN_TEST_MAIN(TstServiciosApiCaptura)

} // namespace tst_servicios_api_captura

#include "tst_servicios_api_captura.moc"
