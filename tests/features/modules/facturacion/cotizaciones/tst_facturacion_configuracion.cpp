/*
 * Checks how quotes, invoice templates and webhooks are read from and written to the billing
 * service. The helper tests feed JSON straight to free functions, while the others register canned
 * answers on a FakeService, point a client at its base URL, hand that client's parts to a
 * repository and run one task at a time. Each of those tests then compares the result or the
 * failure text, and many also look at the requests the fake recorded. Routes are registered before
 * the call that needs them, and each test function builds its own fake, client and repository, so
 * no row depends on an earlier one.
 */
#include "features/modules/facturacion/cotizaciones/repositories/cotizaciones_facturacion_repository.h"
#include "features/modules/facturacion/plantillas/repositories/plantillas_facturacion_repository.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"

#include "fake_service.h"
#include "facturacion_test_support.h"
#include "routes/facturacion_routes.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_facturacion_configuracion {

using namespace test_routes;
using namespace test_support;

namespace {

using facturacion_test::obj;
using facturacion_test::failureText;
using facturacion_test::billingClient;
using facturacion_test::cortos;

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name. The link is by name alone, so renaming one of a pair means renaming the other.
// Column names and types must also match the QFETCH calls. The class has no fields, so nothing
// carries over between tests.
class TstFacturacionConfiguracion : public QObject
{
    Q_OBJECT
private slots:
    // quote helpers
    void quoteSucceeded_data();
    // Runs both success predicates over the same rows, so the two cannot drift apart on what
    // counts as success.
    void quoteSucceeded();
    void extractQuote_data();
    // Compares just the keys a row names, which lets a row concentrate on the values it is about.
    void extractQuote();
    void quoteListFromEnvelope_data();
    // Reduces the parsed quotes to their ids, which shows both which elements survived and in what
    // order.
    void quoteListFromEnvelope();
    void quoteBodyForUpstream();

    // quotes over loopback
    void quoteReadErrors_data();
    // One table covers success and failure: a row with an empty failure text expects quote 9, the
    // others expect that exact text.
    void quoteReadErrors();
    void quoteCreateAndUpdate();
    void changeStatePicksEndpoint_data();
    // The state text decides the route, the HTTP method and the body, so all three are compared
    // with what the fake recorded.
    void changeStatePicksEndpoint();
    void quoteSummaryList_data();
    void quoteSummaryList();
    // Covers a lost connection, a missing answer and a good answer, and counts the requests of the
    // two failing cases. Converting is not a call to repeat blindly, since the first attempt may
    // have taken effect before its answer was lost.
    void convertIsSentOnce();
    void quotePdf();

    // templates
    void templateRows_data();
    void templateRows();
    void templateListAnswers_data();
    void templateListAnswers();
    // Walks create, update, delete and list on one repository, each route having its own canned
    // answer, so the steps do not rely on the fake storing anything.
    void templateSaveAndDelete();

    // webhooks
    void webhookRows_data();
    void webhookRows();
    void eventLabels_data();
    void eventLabels();
    void webhookEndpoints();
    void webhookUrlMustBeHttps_data();
    // Sends the same entry through create and update, because both have to apply the URL rule
    // before any request leaves.
    void webhookUrlMustBeHttps();
    void deliveryHistory_data();
    void deliveryHistory();
    void webhookTimeout();
};

// ---- quote helpers ----

void TstFacturacionConfiguracion::quoteSucceeded_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("succeeded");
    QTest::newRow("success true") << QByteArray("{\"success\":true}") << true;
    // Only a JSON boolean counts, so the text "true" is not a success.
    QTest::newRow("success as text") << QByteArray("{\"success\":\"true\"}") << false;
    // The second accepted form of success: estado with the value exito, with no success key
    // needed.
    QTest::newRow("estado exito") << QByteArray("{\"estado\":\"exito\"}") << true;
    QTest::newRow("estado other") << QByteArray("{\"estado\":\"error\",\"success\":false}") << false;
    QTest::newRow("empty") << QByteArray("{}") << false;
}

void TstFacturacionConfiguracion::quoteSucceeded()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, succeeded);
    // Both functions get the same answer and must give the same verdict on it.
    QCOMPARE(laravelCotizacionSucceeded(obj(answer)), succeeded);
    QCOMPARE(cotizacionProxyEnvelopeSucceeded(obj(answer)), succeeded);
}

void TstFacturacionConfiguracion::extractQuote_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("expected"); // the keys that must hold these values
    // Traces the derived values: numero 7 fills the absent numero_completo as a number and without
    // the serie, the timestamp is cut to 2024-05-01, and the missing moneda becomes PEN. The due
    // date is passed on as fecha_validez, and 16 May minus 1 May gives 15 days of validity. State
    // borrador permits sending and editing but not converting.
    QTest::newRow("from data when success")
        << QByteArray("{\"success\":true,\"data\":{\"id\":4,\"serie\":\"COT1\",\"numero\":7,"
                      "\"fecha_emision\":\"2024-05-01T10:00:00.000000Z\",\"fecha_vencimiento\":\"2024-05-16\","
                      "\"totales\":{\"total\":118.5},\"estado\":\"borrador\"}}")
        << QByteArray("{\"id\":4,\"numero_completo\":7,\"fecha_emision\":\"2024-05-01\",\"moneda\":\"PEN\","
                      "\"fecha_validez\":\"2024-05-16\",\"monto\":118.5,\"dias_validez\":15,\"puede_enviarse\":true,"
                      "\"puede_editarse\":true,\"puede_convertirse\":false}");
    // Values already in the answer win over derived ones. An accepted quote would normally be
    // convertible, as the next row shows, yet the explicit false stays, and so do the 3 days. Only
    // the missing puede_enviarse is worked out from the state. The text total "50.00" becomes the
    // number 50.
    QTest::newRow("from datos when exito, totals nested, flags kept")
        << QByteArray("{\"estado\":\"exito\",\"datos\":{\"id\":5,\"numero_completo\":\"C-9\",\"moneda\":\"USD\","
                      "\"totales\":{\"total\":\"50.00\"},\"estado\":\"aceptada\",\"dias_validez\":3,"
                      "\"puede_convertirse\":false}}")
        << QByteArray("{\"numero_completo\":\"C-9\",\"moneda\":\"USD\",\"monto\":50,\"dias_validez\":3,"
                      "\"puede_convertirse\":false,\"puede_enviarse\":false}");
    // There is no success marker here, and the id alone makes the map usable. The state is matched
    // without regard to case, so "Aceptada" counts as aceptada.
    QTest::newRow("accepted quote can be converted")
        << QByteArray("{\"id\":6,\"estado\":\"Aceptada\"}")
        << QByteArray("{\"id\":6,\"puede_convertirse\":true,\"puede_aceptarse\":false}");
    QTest::newRow("the map itself when it has an id") << QByteArray("{\"id\":8,\"estado\":\"vigente\"}")
                                                      << QByteArray("{\"id\":8,\"puede_aceptarse\":true,"
                                                                    "\"puede_editarse\":true}");
    // The success marker does not help when data is a list and the outer map has no id; the result
    // is then an empty object and not a partly filled one.
    QTest::newRow("success with data no object and no id") << QByteArray("{\"success\":true,\"data\":[1]}")
                                                            << QByteArray("{}");
}

void TstFacturacionConfiguracion::extractQuote()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, expected);
    const QJsonObject row = extractLaravelCotizacionData(obj(answer));
    const QJsonObject want = obj(expected);
    // The loop below does nothing for an empty expectation and would pass with any row, so
    // emptiness needs its own check.
    if (want.isEmpty())
        QVERIFY(row.isEmpty());
    // Extra keys in the result are ignored. A missing key yields an undefined value, which differs
    // from the expected one and fails the row.
    for (auto it = want.begin(); it != want.end(); ++it)
        QCOMPARE(row.value(it.key()), it.value());
}

void TstFacturacionConfiguracion::quoteListFromEnvelope_data()
{
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<QList<qint64>>("ids");
    // Two layers are opened here: the outer ok and data, then the inner success and data. The bare
    // 2 is dropped while the ids around it keep their order, giving 1 and 3.
    QTest::newRow("success data list, non-objects skipped")
        << QByteArray("{\"ok\":true,\"data\":{\"success\":true,\"data\":[{\"id\":1},2,{\"id\":3}]}}")
        << QList<qint64>{1, 3};
    // The list may sit one level deeper, under the other key name: datos inside data here, data
    // inside datos in the next row.
    QTest::newRow("success data object holding datos")
        << QByteArray("{\"ok\":true,\"data\":{\"success\":true,\"data\":{\"datos\":[{\"id\":4}]}}}")
        << QList<qint64>{4};
    QTest::newRow("exito datos object holding data")
        << QByteArray("{\"ok\":true,\"data\":{\"estado\":\"exito\",\"datos\":{\"data\":[{\"id\":5}]}}}")
        << QList<qint64>{5};
    QTest::newRow("exito empty datos") << QByteArray("{\"ok\":true,\"data\":{\"estado\":\"exito\",\"datos\":[]}}")
                                       << QList<qint64>{};
    // With neither success nor estado present, the list is still taken from datos, or from data as
    // in the next row. A missing verdict is therefore not treated as a refusal.
    QTest::newRow("no verdict, datos list") << QByteArray("{\"ok\":true,\"data\":{\"datos\":[{\"id\":6}]}}")
                                            << QList<qint64>{6};
    QTest::newRow("no verdict, data list") << QByteArray("{\"ok\":true,\"data\":{\"data\":[{\"id\":7}]}}")
                                           << QList<qint64>{7};
    // An outer ok of false wins over the list that is present, so id 7 must not appear.
    QTest::newRow("relay failed") << QByteArray("{\"ok\":false,\"data\":{\"data\":[{\"id\":7}]}}")
                                  << QList<qint64>{};
    // The outer data has to be an object. The same list placed directly under it gives no quotes,
    // although one level deeper it gives id 7.
    QTest::newRow("data no object") << QByteArray("{\"ok\":true,\"data\":[{\"id\":7}]}") << QList<qint64>{};
}

void TstFacturacionConfiguracion::quoteListFromEnvelope()
{
    QFETCH(QByteArray, envelope);
    QFETCH(QList<qint64>, ids);
    QList<qint64> got;
    for (const CotizacionResumen &c : parseCotizacionesListFromProxyEnvelope(obj(envelope)))
        got << c.id;
    QCOMPARE(got, ids);
}

void TstFacturacionConfiguracion::quoteBodyForUpstream()
{
    // The form mixes numbers and numeric text, leaves email empty and has a middle item with a
    // blank description, so one body covers conversion, omission and defaults.
    const QJsonObject form = obj(
        "{\"moneda\":\"PEN\",\"cliente\":{\"num_doc\":\"20123456789\",\"razon_social\":\" ACME SAC \",\"email\":\"\","
        "\"telefono\":\"999\"},\"items\":[{\"descripcion\":\"Flete Lima-Ica\",\"cantidad\":\"2\","
        "\"valor_unitario\":\"100.00\",\"precio_unitario\":118},{\"descripcion\":\"  \",\"cantidad\":1},"
        "{\"descripcion\":\"Estiba\",\"cantidad\":1,\"valor_unitario\":0.1,\"precio_unitario\":0.1,"
        "\"tip_afe_igv\":\"20\"}]}");
    // Compared as bytes, so key order counts too. The blank item disappears, the empty email is
    // left out, and "2" and "100.00" are sent as the numbers 2 and 100. The first item gets
    // tip_afe_igv "10" by default while the last keeps its "20", and both carry porcentaje_igv 18.
    // The blanks around razon_social are kept.
    QCOMPARE(mapCotizacionBodyToQuotationApi(form).toJson(),
             QByteArray("{\"tipo_moneda\":\"PEN\",\"cliente\":{\"tipo_doc\":\"6\",\"num_doc\":\"20123456789\","
                        "\"razon_social\":\" ACME SAC \",\"telefono\":\"999\"},\"items\":[{\"descripcion\":"
                        "\"Flete Lima-Ica\",\"unidad\":\"NIU\",\"cantidad\":2,\"precio_unitario\":118,"
                        "\"mto_valor_unitario\":100,\"tip_afe_igv\":\"10\",\"porcentaje_igv\":18},{\"descripcion\":"
                        "\"Estiba\",\"unidad\":\"NIU\",\"cantidad\":1,\"precio_unitario\":0.1,"
                        "\"mto_valor_unitario\":0.1,\"tip_afe_igv\":\"20\",\"porcentaje_igv\":18}]}"));
}

// ---- quotes over loopback ----

void TstFacturacionConfiguracion::quoteReadErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure"); // empty: reads quote 9
    QTest::newRow("ok true, upstream success")
        << 200 << QByteArray("{\"ok\":true,\"data\":{\"success\":true,\"data\":{\"id\":9}}}") << QString();
    // The outer ok lets the answer through, but the inner success of false still fails the read.
    // Hint and message are each trimmed and then joined with an empty line between them.
    QTest::newRow("ok true passes, failure read from data")
        << 200 << QByteArray("{\"ok\":true,\"korvandaltrum_hint\":\" Revise \",\"data\":{\"success\":false,"
                             "\"message\":\" No existe \"}}")
        << QStringLiteral("Revise\n\nNo existe");
    // With no message and no validation list, the read falls back to a fixed text of its own.
    QTest::newRow("upstream refused without message")
        << 200 << QByteArray("{\"ok\":true,\"data\":{\"success\":false}}")
        << QStringLiteral("No se pudo obtener la cotización");
    // A message of blanks counts as absent. In the validation list, field a holds only an empty
    // string, so the first usable text is the one of field b.
    QTest::newRow("upstream blank message falls to its validation list")
        << 200 << QByteArray("{\"ok\":true,\"data\":{\"success\":false,\"message\":\" \","
                             "\"errores\":{\"a\":[\"\"],\"b\":[\"Campo b\"]}}}")
        << QStringLiteral("Campo b");
    // When ok is false the texts come from raw.body. The hint stands apart above an empty line,
    // while the message and the first non-empty validation text share one line, separated by a
    // space. The empty num_doc entry is skipped in favour of ruc.
    QTest::newRow("relay: hint, body message and first validation")
        << 422 << QByteArray("{\"ok\":false,\"korvandaltrum_hint\":\"Pista\",\"raw\":{\"body\":{\"message\":"
                             "\"Datos inválidos\",\"errors\":{\"num_doc\":[\"\"],\"ruc\":[\"RUC requerido\"]}}}}")
        << QStringLiteral("Pista\n\nDatos inválidos RUC requerido");
    QTest::newRow("relay: validation without main")
        << 422 << QByteArray("{\"ok\":false,\"raw\":{\"body\":{\"errores\":{\"x\":[\"Falta x\"]}}}}")
        << QStringLiteral("Falta x");
    // Both message and the Spanish mensaje are accepted as the main text, just as errors and
    // errores are for the validation list.
    QTest::newRow("relay: only a body message")
        << 502 << QByteArray("{\"ok\":false,\"korvandaltrum_hint\":\"H\",\"raw\":{\"body\":{\"mensaje\":\"Caído\"}}}")
        << QStringLiteral("H\n\nCaído");
    QTest::newRow("relay: error text") << 502 << QByteArray("{\"ok\":false,\"error\":\"Timeout upstream\"}")
                                       << QStringLiteral("Timeout upstream");
    QTest::newRow("relay: public error") << 502 << QByteArray("{\"ok\":false,\"public_error\":\"Servicio caído\"}")
                                         << QStringLiteral("Servicio caído");
    // The 200 status does not rescue an answer whose ok is false, and with no text to show the
    // fixed connection message is used.
    QTest::newRow("relay: nothing") << 200 << QByteArray("{\"ok\":false}")
                                    << QStringLiteral("Error de conexión con Fiscora");
    // As with success, ok must be a JSON boolean. The text "true" leads to the same failure as
    // false.
    QTest::newRow("relay: ok as text is no pass") << 200 << QByteArray("{\"ok\":\"true\"}")
                                                  << QStringLiteral("Error de conexión con Fiscora");
    // A body that is not JSON is quoted in the failure, so the user sees what the server really
    // sent.
    QTest::newRow("no JSON") << 500 << QByteArray("<html>Bad gateway</html>")
                             << QStringLiteral("Respuesta no JSON del servidor: <html>Bad gateway</html>");
    // An empty body has a message of its own, since there is nothing to quote, and it fails even
    // with status 200.
    QTest::newRow("empty body") << 200 << QByteArray() << QStringLiteral("Respuesta vacía (no JSON)");
}

void TstFacturacionConfiguracion::quoteReadErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    FakeService fake;
    fake.on("GET", cotizacionPath(9), FakeResponse::json(status, body));
    auto api = billingClient(fake.baseUrl());
    CotizacionesFacturacionRepository repository(api->cotizaciones);
    // The outcome holds either a value or an error, so one call serves both branches below.
    const auto outcome = runTaskOutcome(repository.cotizacionObtenerDetalle(9));
    if (failure.isEmpty()) {
        // The failure text is passed along so that an unexpected error shows its reason in the
        // test log.
        QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
        QCOMPARE(outcome.value->value(QStringLiteral("id")).toInt(), 9);
        // The canned answer has no moneda, so PEN can only come from the defaults, which shows
        // that the detail read fills in the quote and does not return the raw data.
        QCOMPARE(outcome.value->value(QStringLiteral("moneda")).toString(), QStringLiteral("PEN"));
    } else {
        QCOMPARE(failureText(outcome.error), failure);
    }
}

void TstFacturacionConfiguracion::quoteCreateAndUpdate()
{
    FakeService fake;
    // The two answers use different verdict forms, estado with datos here and success with message
    // in the update, so both are read on the write path as well.
    fake.on("POST", kFacturacionCotizaciones,
            FakeResponse::json(201, "{\"ok\":true,\"data\":{\"estado\":\"exito\",\"datos\":{\"id\":11,"
                                    "\"estado\":\"borrador\"}}}"));
    fake.on("PUT", cotizacionPath(11),
            FakeResponse::json(200, "{\"ok\":true,\"korvandaltrum_hint\":\"Pista\",\"data\":{\"success\":false,"
                                    "\"message\":\"Ya enviada\"}}"));
    auto api = billingClient(fake.baseUrl());
    CotizacionesFacturacionRepository repository(api->cotizaciones);
    // Only a document number, a description and a price are set; the currency and quantity seen in
    // the sent body come from the form's defaults.
    CotizacionFormulario form;
    form.cliente.numeroDocumento = QStringLiteral("1");
    CotizacionFormularioLinea linea;
    linea.descripcion = QStringLiteral("A");
    linea.precio = Decimal::fromInteger(10);
    form.detalles << linea;

    const QJsonObject created = runTask(repository.cotizacionCrearDocumento(form));
    QCOMPARE(created.value(QStringLiteral("id")).toInt(), 11);
    // The answer carries only id and estado, so this flag was derived from the borrador state.
    QCOMPARE(created.value(QStringLiteral("puede_enviarse")), QJsonValue(true));
    // The upstream's own message; no "could not read" text of the read path.
    QCOMPARE(failureText(runTaskError(repository.cotizacionActualizarDocumento(11, form))),
             QStringLiteral("Pista\n\nYa enviada"));

    // The unit price with tax is worked out from the entered price: 10 plus 18 percent gives 11.8,
    // while 10 stays as mto_valor_unitario. The empty razon_social is sent, whereas the unset
    // email and telefono are left out.
    const QByteArray sent = "{\"tipo_moneda\":\"PEN\",\"cliente\":{\"tipo_doc\":\"6\",\"num_doc\":\"1\","
                            "\"razon_social\":\"\"},\"items\":[{\"descripcion\":\"A\",\"unidad\":\"NIU\","
                            "\"cantidad\":1,\"precio_unitario\":11.8,\"mto_valor_unitario\":10,\"tip_afe_igv\":\"10\","
                            "\"porcentaje_igv\":18}]}";
    // value(0) gives a default entry when nothing was recorded, so a request that was never sent
    // shows up as a failed comparison and not as an access out of range.
    QCOMPARE(fake.requestsTo("POST", kFacturacionCotizaciones).value(0).body, sent);
    QCOMPARE(fake.requestsTo("PUT", cotizacionPath(11)).value(0).body, sent);
}

void TstFacturacionConfiguracion::changeStatePicksEndpoint_data()
{
    QTest::addColumn<QString>("estado");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QByteArray>("body");
    // Blanks and case are ignored when the state is matched, and the dedicated routes get an empty
    // object because the path already says what to do.
    QTest::newRow("aceptada, any case and blanks") << QStringLiteral("  Aceptada ") << QByteArray("POST")
                                                   << QStringLiteral("/aceptar") << QByteArray("{}");
    QTest::newRow("rechazada") << QStringLiteral("RECHAZADA") << QByteArray("POST") << QStringLiteral("/rechazar")
                               << QByteArray("{}");
    // For vigente the route is the one that sends the quote, not the general state route.
    QTest::newRow("vigente sends") << QStringLiteral("vigente") << QByteArray("POST") << QStringLiteral("/enviar")
                                   << QByteArray("{}");
    QTest::newRow("vencida goes as given") << QStringLiteral("vencida") << QByteArray("PUT")
                                           << QStringLiteral("/estado") << QByteArray("{\"estado\":\"vencida\"}");
    // Cleaning is for matching only. A state without a route of its own is sent exactly as given,
    // leading blank and capital letter included.
    QTest::newRow("other state untouched") << QStringLiteral(" Anulada") << QByteArray("PUT")
                                           << QStringLiteral("/estado") << QByteArray("{\"estado\":\" Anulada\"}");
}

void TstFacturacionConfiguracion::changeStatePicksEndpoint()
{
    QFETCH(QString, estado);
    QFETCH(QByteArray, method);
    QFETCH(QString, tail);
    QFETCH(QByteArray, body);
    FakeService fake;
    // The answer is a refusal on purpose: this call hands the envelope back and leaves judging it
    // to the caller, unlike create and update, which turn a refusal into an error.
    const QByteArray answer = "{\"ok\":false,\"error\":\"x\"}";
    // All the candidate routes answer, so a wrong choice shows up as a wrong path in the record
    // below and not as an unrelated connection problem.
    for (const char *t : {"/aceptar", "/rechazar", "/enviar"})
        fake.on("POST", cotizacionPath(3) + QLatin1String(t), FakeResponse::json(200, answer));
    fake.on("PUT", cotizacionEstadoPath(3), FakeResponse::json(200, answer));
    auto api = billingClient(fake.baseUrl());
    CotizacionesFacturacionRepository repository(api->cotizaciones);
    // The envelope comes back as received, even a refusal.
    QCOMPARE(runTask(repository.cotizacionCambiarEstado(3, estado)), obj(answer));
    // Exactly one request is allowed, which rules out trying one route and then falling back to
    // another.
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(fake.requests().at(0).method, method);
    QCOMPARE(fake.requests().at(0).path, cotizacionPath(3) + tail);
    QCOMPARE(fake.requests().at(0).body, body);
}

void TstFacturacionConfiguracion::quoteSummaryList_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("rows"); // -1: fails
    QTest::addColumn<QString>("failure");
    // An empty list is a valid result of 0 rows and must stay distinct from a failure.
    QTest::newRow("exito with empty datos") << QByteArray("{\"ok\":true,\"data\":{\"estado\":\"exito\",\"datos\":[]}}")
                                            << 0 << QString();
    QTest::newRow("two quotes")
        << QByteArray("{\"ok\":true,\"data\":{\"success\":true,\"data\":[{\"id\":1},{\"id\":2}]}}") << 2 << QString();
    QTest::newRow("upstream refused") << QByteArray("{\"ok\":true,\"data\":{\"success\":false,\"mensaje\":\"No\"}}")
                                      << -1 << QStringLiteral("No");
    // A refusal without text gets the list's own message, which differs from the one used when
    // reading a single quote.
    QTest::newRow("upstream refused silently") << QByteArray("{\"ok\":true,\"data\":{\"success\":false}}") << -1
                                               << QStringLiteral("Error al listar cotizaciones.");
    // The plain parser would return an empty list for this shape; the repository reports an error,
    // so a malformed answer does not look like having no quotes.
    QTest::newRow("data no object") << QByteArray("{\"ok\":true,\"data\":[]}") << -1
                                    << QStringLiteral("Error al listar cotizaciones.");
    // public_error comes before error and is trimmed for display.
    QTest::newRow("relay public error trimmed")
        << QByteArray("{\"ok\":false,\"public_error\":\" Caído \",\"error\":\"e\"}") << -1 << QStringLiteral("Caído");
    // A public_error of blanks counts as missing, so the text of error is used.
    QTest::newRow("relay error") << QByteArray("{\"ok\":false,\"public_error\":\" \",\"error\":\"e\"}") << -1
                                 << QStringLiteral("e");
    // The last fallback for a failed relay differs from that of the detail read, so the two paths
    // need separate expectations.
    QTest::newRow("relay nothing") << QByteArray("{\"ok\":false}") << -1
                                   << QStringLiteral("No se pudo contactar el servicio de facturación.");
    QTest::newRow("no JSON") << QByteArray("oops") << -1 << QStringLiteral("Respuesta no JSON del servidor: oops");
}

void TstFacturacionConfiguracion::quoteSummaryList()
{
    QFETCH(QByteArray, body);
    QFETCH(int, rows);
    QFETCH(QString, failure);
    FakeService fake;
    fake.on("GET", kFacturacionCotizacionesPorConvertir, FakeResponse::json(200, body));
    auto api = billingClient(fake.baseUrl());
    CotizacionesFacturacionRepository repository(api->cotizaciones);
    const auto outcome = runTaskOutcome(repository.listarCotizacionesResumen());
    if (rows < 0) {
        QCOMPARE(failureText(outcome.error), failure);
    } else {
        QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
        QCOMPARE(outcome.value->size(), rows);
    }
    // The list is requested without any query parameters.
    QCOMPARE(fake.requests().at(0).query, QString());
}

void TstFacturacionConfiguracion::convertIsSentOnce()
{
    FakeService fake;
    // The two failures must stay distinguishable: a dropped connection gives a NetworkException,
    // and a route that never answers gives a TimeoutException.
    fake.on("POST", cotizacionConvertirPath(4), FakeResponse::drop());
    fake.on("POST", cotizacionConvertirPath(5), FakeResponse::never());
    fake.on("POST", cotizacionConvertirPath(6),
            FakeResponse::json(200, "{\"ok\":true,\"data\":{\"success\":true}}"));
    auto api = billingClient(fake.baseUrl());
    CotizacionesFacturacionRepository repository(api->cotizaciones, cortos<CotizacionesFacturacionRepository>());
    // Alphabetical order would put serie first, so the byte comparison at the end also proves that
    // the caller's key order is kept.
    const OrderedJsonObject body{{QStringLiteral("tipo_documento"), "01"}, {QStringLiteral("serie"), "F001"}};
    QVERIFY(errorAs<NetworkException>(runTaskError(repository.cotizacionConvertir(body, 4))));
    QVERIFY(errorAs<TimeoutException>(runTaskError(repository.cotizacionConvertir(body, 5))));
    // Converting returns the whole envelope, with ok and data, and not the inner quote as creating
    // does.
    QCOMPARE(runTask(repository.cotizacionConvertir(body, 6)), obj("{\"ok\":true,\"data\":{\"success\":true}}"));
    // A second request here would mean an automatic retry, and a retry after a lost answer could
    // convert the same quote twice.
    QCOMPARE(fake.requestsTo("POST", cotizacionConvertirPath(4)).size(), 1);
    QCOMPARE(fake.requestsTo("POST", cotizacionConvertirPath(5)).size(), 1);
    QCOMPARE(fake.requestsTo("POST", cotizacionConvertirPath(6)).value(0).body,
             QByteArray("{\"tipo_documento\":\"01\",\"serie\":\"F001\"}"));
}

void TstFacturacionConfiguracion::quotePdf()
{
    FakeService fake;
    // The PDF is returned as raw bytes, so it must not go through the JSON reading used by the
    // other calls.
    fake.on("GET", cotizacionPdfPath(2),
            FakeResponse{200, QByteArray("%PDF-1.4"), {{"Content-Type", "application/pdf"}}});
    // The JSON body of a failed download holds no message, and the text expected below carries the
    // status code.
    fake.on("GET", cotizacionPdfPath(3), FakeResponse::json(404, "{}"));
    fake.on("GET", cotizacionPdfPath(4), FakeResponse::never());
    auto api = billingClient(fake.baseUrl());
    CotizacionesFacturacionRepository repository(api->cotizaciones, cortos<CotizacionesFacturacionRepository>());
    QCOMPARE(runTask(repository.downloadCotizacionPdf(2)), QByteArray("%PDF-1.4"));
    QCOMPARE(failureText(runTaskError(repository.downloadCotizacionPdf(3))),
             QStringLiteral("No se pudo descargar PDF de cotización (404)."));
    QVERIFY(errorAs<TimeoutException>(runTaskError(repository.downloadCotizacionPdf(4))));
}

// ---- templates ----

void TstFacturacionConfiguracion::templateRows_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<qint64>("idModelo");
    QTest::addColumn<qint64>("idCliente");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<int>("configKeys");
    QTest::addColumn<bool>("predeterminado");
    // A fractional id is cut, not rounded: 3.9 becomes 3.
    QTest::newRow("full") << QByteArray("{\"id_modelo\":3.9,\"id_cliente\":8,\"nombre_modelo\":\"Base\","
                                        "\"configuracion\":{\"tipo_item\":\"servicio\"},\"es_predeterminado\":true}")
                          << qint64(3) << qint64(8) << QStringLiteral("Base") << 1 << true;
    // A null id is read as 0, like an absent one, and is not an error.
    QTest::newRow("defaults") << QByteArray("{\"id_modelo\":null}") << qint64(0) << qint64(0) << QString() << 0
                              << false;
    // The flag must be a JSON boolean, while the name is more lenient: the number 12 becomes the
    // text "12".
    QTest::newRow("default flag as text or 1 is not default")
        << QByteArray("{\"es_predeterminado\":\"true\",\"nombre_modelo\":12}") << qint64(0) << qint64(0)
        << QStringLiteral("12") << 0 << false;
    QTest::newRow("number 1 is not default") << QByteArray("{\"es_predeterminado\":1}") << qint64(0) << qint64(0)
                                             << QString() << 0 << false;
    // A configuration that arrives as text is not parsed, even though the text itself is valid
    // JSON, so it has no keys.
    QTest::newRow("configuration as JSON text is empty")
        << QByteArray("{\"configuracion\":\"{\\\"tipo_item\\\":\\\"x\\\"}\"}") << qint64(0) << qint64(0) << QString()
        << 0 << false;
}

void TstFacturacionConfiguracion::templateRows()
{
    QFETCH(QByteArray, row);
    QFETCH(qint64, idModelo);
    QFETCH(qint64, idCliente);
    QFETCH(QString, nombre);
    QFETCH(int, configKeys);
    QFETCH(bool, predeterminado);
    const ModeloFacturacion m = ModeloFacturacion::fromApiRow(obj(row));
    QCOMPARE(m.idModelo, idModelo);
    QCOMPARE(m.idCliente, idCliente);
    QCOMPARE(m.nombreModelo, nombre);
    // Only the number of keys is checked, so a row says whether the configuration was read and not
    // what it contains.
    QCOMPARE(m.configuracion.size(), configKeys);
    QCOMPARE(m.esPredeterminado, predeterminado);
}

void TstFacturacionConfiguracion::templateListAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("rows"); // -1: fails
    QTest::addColumn<QString>("failure");
    QTest::newRow("two rows") << 200 << QByteArray("{\"data\":[{\"id_modelo\":1},{\"id_modelo\":2}]}") << 2
                              << QString();
    // A missing data key is read as an empty list, while a data key of the wrong type fails, as a
    // later row shows.
    QTest::newRow("no data") << 200 << QByteArray("{\"ok\":true}") << 0 << QString();
    // One bad id rejects the whole list, including the good first row. Null is accepted as 0, but
    // text is not, even when it looks like a number.
    QTest::newRow("id as text fails the list")
        << 200 << QByteArray("{\"data\":[{\"id_modelo\":1},{\"id_modelo\":\"2\"}]}") << -1
        << QStringLiteral("Respuesta inválida del servidor: \"id_modelo\" no es un número.");
    QTest::newRow("data no list") << 200 << QByteArray("{\"data\":{}}") << -1
                                  << QStringLiteral("Respuesta inválida del servidor: \"data\" no es una lista.");
    // Stricter than the quote list, which skips elements that are not objects; here one such
    // element fails the whole answer.
    QTest::newRow("element no object") << 200 << QByteArray("{\"data\":[1]}") << -1
                                       << QStringLiteral("Respuesta inválida del servidor: un elemento de la lista no "
                                                         "es un objeto.");
    // For an error status the text comes from detail.
    QTest::newRow("refused") << 403 << QByteArray("{\"detail\":\"Sin permiso\"}") << -1 << QStringLiteral("Sin permiso");
    QTest::newRow("no JSON success") << 200 << QByteArray("<html>") << -1
                                     << QStringLiteral("Respuesta no JSON del servidor: <html>");
}

void TstFacturacionConfiguracion::templateListAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, rows);
    QFETCH(QString, failure);
    FakeService fake;
    fake.on("GET", kFacturacionModelos, FakeResponse::json(status, body));
    auto api = billingClient(fake.baseUrl());
    PlantillasFacturacionRepository repository(api->plantillas);
    const auto outcome = runTaskOutcome(repository.obtenerModelosFacturacion());
    if (rows < 0) {
        QCOMPARE(failureText(outcome.error), failure);
    } else {
        QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
        QCOMPARE(outcome.value->size(), rows);
    }
}

void TstFacturacionConfiguracion::templateSaveAndDelete()
{
    FakeService fake;
    const QString path = kFacturacionModelos;
    // The created row is wrapped in data while the updated one below is bare, so both shapes have
    // to be understood.
    fake.on("POST", path, FakeResponse::json(201, "{\"ok\":true,\"data\":{\"id_modelo\":5,\"nombre_modelo\":\"A\"}}"));
    fake.on("PUT", path + QStringLiteral("/5"), FakeResponse::json(200, "{\"id_modelo\":5,\"nombre_modelo\":\"B\"}"));
    // A successful delete has no body at all, which must not be treated like the empty answer that
    // fails a quote read.
    fake.on("DELETE", path + QStringLiteral("/5"), FakeResponse{204, QByteArray(), {}});
    fake.on("DELETE", path + QStringLiteral("/6"), FakeResponse::json(404, "{\"detail\":\"No encontrado\"}"));
    // The list route never answers, so it is the one that must end in a timeout, after the other
    // calls have been answered.
    fake.on("GET", path, FakeResponse::never());
    auto api = billingClient(fake.baseUrl());
    PlantillasFacturacionRepository repository(api->plantillas, cortos<PlantillasFacturacionRepository>());
    // The keys are deliberately not in alphabetical order, so the byte comparisons below would
    // fail if the body passed through a sorting JSON object.
    OrderedJsonObject body;
    body.insert(QStringLiteral("nombre_modelo"), QStringLiteral("A"));
    body.insert(QStringLiteral("id_cliente"), qint64(8));
    body.insert(QStringLiteral("configuracion"), OrderedJsonObject());

    QCOMPARE(runTask(repository.crearModeloFacturacion(body)).nombreModelo, QStringLiteral("A"));
    QCOMPARE(runTask(repository.actualizarModeloFacturacion(5, body)).nombreModelo, QStringLiteral("B"));
    runTask(repository.eliminarModeloFacturacion(5));
    QCOMPARE(failureText(runTaskError(repository.eliminarModeloFacturacion(6))), QStringLiteral("No encontrado"));
    QVERIFY(errorAs<TimeoutException>(runTaskError(repository.obtenerModelosFacturacion())));
    // The editor's body goes as written, keys in its order.
    QCOMPARE(fake.requestsTo("POST", path).value(0).body, body.toJson());
    QCOMPARE(fake.requestsTo("PUT", path + QStringLiteral("/5")).value(0).body, body.toJson());
}

// ---- webhooks ----

void TstFacturacionConfiguracion::webhookRows_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QStringList>("events");
    // An empty row gives a usable webhook: method POST, active and with no events.
    QTest::newRow("defaults") << QByteArray("{}") << QStringLiteral("POST") << true << QStringList();
    QTest::newRow("inactive") << QByteArray("{\"active\":false,\"method\":\"PUT\"}") << QStringLiteral("PUT") << false
                              << QStringList();
    // Only a JSON false switches a webhook off. The text "false" leaves it active, because values
    // of the wrong type fall back to the default.
    QTest::newRow("active as text stays active") << QByteArray("{\"active\":\"false\"}") << QStringLiteral("POST")
                                                 << true << QStringList();
    // A single event given as text is not wrapped into a list; it is dropped and the list stays
    // empty.
    QTest::newRow("events no list") << QByteArray("{\"events\":\"invoice.created\"}") << QStringLiteral("POST") << true
                                    << QStringList();
    QTest::newRow("events") << QByteArray("{\"events\":[\"invoice.created\",\"boleta.accepted\"]}")
                            << QStringLiteral("POST") << true
                            << QStringList{QStringLiteral("invoice.created"), QStringLiteral("boleta.accepted")};
}

void TstFacturacionConfiguracion::webhookRows()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, method);
    QFETCH(bool, active);
    QFETCH(QStringList, events);
    const FacturacionWebhook w = FacturacionWebhook::fromJson(obj(row));
    QCOMPARE(w.method, method);
    QCOMPARE(w.active, active);
    QCOMPARE(w.events, events);
    // None of the rows has a last status, and that must stay absent and not become an empty text.
    QCOMPARE(w.lastStatus, std::nullopt);
}

void TstFacturacionConfiguracion::eventLabels_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("voided invoice") << QStringLiteral("invoice.voided") << QStringLiteral("Factura anulada");
    QTest::newRow("guide") << QStringLiteral("dispatch_guide.accepted") << QStringLiteral("Guía aceptada");
    QTest::newRow("summary") << QStringLiteral("daily_summary.accepted") << QStringLiteral("Resumen aceptado");
    // A key without a label is shown as it is, so a new event from the service stays visible.
    QTest::newRow("unknown") << QStringLiteral("invoice.paid") << QStringLiteral("invoice.paid");
}

void TstFacturacionConfiguracion::eventLabels()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(etiquetaWebhookEvento(key), label);
}

void TstFacturacionConfiguracion::webhookEndpoints()
{
    FakeService fake;
    const QString path = kFacturacionWebhooks;
    // The second element holds only an id and must still become a row, since the other fields have
    // defaults.
    fake.on("GET", path,
            FakeResponse::json(200, "{\"ok\":true,\"data\":[{\"id\":1,\"name\":\"ERP\",\"url\":\"https://erp.pe/h\","
                                    "\"success_count\":4,\"last_status\":\"200\"},{\"id\":2}]}"));
    fake.on("POST", path,
            FakeResponse::json(201, "{\"ok\":true,\"data\":{\"id\":7,\"name\":\"ERP\",\"secret\":\"s3cr3t\"}}"));
    // This answer is bare and the create answer is wrapped in data, so both forms are covered here
    // too.
    fake.on("PUT", path + QStringLiteral("/7"), FakeResponse::json(200, "{\"id\":7,\"active\":false}"));
    fake.on("DELETE", path + QStringLiteral("/7"), FakeResponse{204, QByteArray(), {}});
    fake.on("DELETE", path + QStringLiteral("/8"), FakeResponse::json(404, "{\"detail\":\"No existe\"}"));
    // The outer ok is true because the service handled the request, while the inner success tells
    // that the delivery itself failed.
    fake.on("POST", path + QStringLiteral("/7/test"),
            FakeResponse::json(200, "{\"ok\":true,\"data\":{\"success\":false,\"error\":\"HTTP 500\"}}"));
    auto api = billingClient(fake.baseUrl());
    OperacionesRepository repository(api->operaciones, api->comprobantes, api->guias);

    const QList<FacturacionWebhook> list = runTask(repository.listarWebhooks());
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).url, QStringLiteral("https://erp.pe/h"));
    QCOMPARE(list.at(0).successCount, qint64(4));
    QCOMPARE(list.at(0).lastStatus, std::optional<QString>(QStringLiteral("200")));
    QCOMPARE(list.at(1).id, qint64(2));

    // The blanks around the name are there to show trimming: the body expected below holds "ERP".
    // The entry gives no method, yet POST is sent.
    const FacturacionWebhookEntrada body{QStringLiteral(" ERP "), QStringLiteral("https://erp.pe/h"), true,
                                         {QStringLiteral("invoice.created")}};
    QCOMPARE(runTask(repository.crearWebhook(body)).id, qint64(7));
    // The entry asks for an active webhook and the canned answer says inactive, so the returned
    // object must come from the answer and not from the input.
    QCOMPARE(runTask(repository.actualizarWebhook(7, body)).active, false);
    runTask(repository.eliminarWebhook(7));
    QCOMPARE(failureText(runTaskError(repository.eliminarWebhook(8))), QStringLiteral("No existe"));
    // A failed delivery is a result to show, so the inner data is returned and no error is raised.
    const QJsonObject test = runTask(repository.probarWebhook(7));
    QCOMPARE(test.value(QStringLiteral("error")).toString(), QStringLiteral("HTTP 500"));
    // The test call has no body, not even an empty JSON object.
    QCOMPARE(fake.requestsTo("POST", path + QStringLiteral("/7/test")).value(0).body, QByteArray());
    const QByteArray enviado("{\"name\":\"ERP\",\"url\":\"https://erp.pe/h\",\"method\":\"POST\","
                             "\"events\":[\"invoice.created\"],\"active\":true}");
    QCOMPARE(fake.requestsTo("POST", path).value(0).body, enviado);
    QCOMPARE(fake.requestsTo("PUT", path + QStringLiteral("/7")).value(0).body, enviado);
}

void TstFacturacionConfiguracion::webhookUrlMustBeHttps_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("refused");
    QTest::newRow("http") << QStringLiteral("http://erp.pe/h") << true;
    QTest::newRow("no scheme") << QStringLiteral("erp.pe/h") << true;
    // The right scheme is not enough; the URL also needs a host.
    QTest::newRow("no host") << QStringLiteral("https:///h") << true;
    QTest::newRow("other scheme") << QStringLiteral("ftp://erp.pe") << true;
    QTest::newRow("blank") << QStringLiteral("  ") << true;
    // Blanks are trimmed and the scheme is compared without regard to case, so this URL passes.
    QTest::newRow("https, any case, blanks") << QStringLiteral("  HTTPS://erp.pe/h ") << false;
}

void TstFacturacionConfiguracion::webhookUrlMustBeHttps()
{
    QFETCH(QString, url);
    QFETCH(bool, refused);
    FakeService fake;
    const QString path = kFacturacionWebhooks;
    // The fake would accept both requests, so a refusal can only come from the repository's own
    // check.
    fake.on("POST", path, FakeResponse::json(201, "{\"id\":1}"));
    fake.on("PUT", path + QStringLiteral("/1"), FakeResponse::json(200, "{\"id\":1}"));
    auto api = billingClient(fake.baseUrl());
    OperacionesRepository repository(api->operaciones, api->comprobantes, api->guias);
    // Only the URL changes between rows; name, active flag and event stay valid, so a refusal can
    // be blamed on nothing else.
    const FacturacionWebhookEntrada entrada{QStringLiteral("ERP"), url, true, {QStringLiteral("invoice.created")}};
    const std::exception_ptr created = runTaskError(repository.crearWebhook(entrada));
    const std::exception_ptr updated = runTaskError(repository.actualizarWebhook(1, entrada));
    if (refused) {
        QCOMPARE(failureText(created), QStringLiteral("La URL del webhook debe usar https://."));
        QCOMPARE(failureText(updated), QStringLiteral("La URL del webhook debe usar https://."));
        // No request may have left: the check runs before sending, on both calls.
        QCOMPARE(fake.requests().size(), 0);
    } else {
        // runTaskError gives a null pointer when the task succeeds, which is the expected outcome
        // for an accepted URL.
        QVERIFY(!created);
        QVERIFY(!updated);
        // One request from the create and one from the update.
        QCOMPARE(fake.requests().size(), 2);
    }
}

void TstFacturacionConfiguracion::deliveryHistory_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("full");
    // Builds exactly as many deliveries as one request asks for, 30, to reach the point where
    // enLimite turns true. A comma goes before each element but the first, which keeps the JSON
    // valid.
    QByteArray thirty = "{\"items\":[";
    for (int i = 0; i < 30; ++i)
        thirty += QByteArray(i ? "," : "") + "{\"event\":\"invoice.created\",\"status\":\"success\"}";
    thirty += "]}";
    QTest::newRow("a full page") << thirty << 30 << true;
    // The items may be wrapped in data, while the full page above has them at the top. The bare 3
    // is skipped, which leaves 1 row, below the limit of 30.
    QTest::newRow("short page, non-objects skipped")
        << QByteArray("{\"ok\":true,\"data\":{\"items\":[{\"event\":\"boleta.accepted\",\"status\":\"failed\","
                      "\"error_message\":\"timeout\",\"created_at\":\"2024-05-01T10:00:00Z\"},3]}}")
        << 1 << false;
    // A data value that is a list has no items to read, and this gives an empty history and not an
    // error.
    QTest::newRow("no items") << QByteArray("{\"ok\":true,\"data\":[]}") << 0 << false;
    QTest::newRow("items no list") << QByteArray("{\"items\":{\"event\":\"x\"}}") << 0 << false;
}

void TstFacturacionConfiguracion::deliveryHistory()
{
    QFETCH(QByteArray, body);
    QFETCH(int, rows);
    QFETCH(bool, full);
    FakeService fake;
    const QString path = webhookEntregasPath(4);
    fake.on("GET", path, FakeResponse::json(200, body));
    auto api = billingClient(fake.baseUrl());
    OperacionesRepository repository(api->operaciones, api->comprobantes, api->guias);
    const FacturacionWebhookEntregas entregas = runTask(repository.listarWebhookEntregas(4));
    QCOMPARE(entregas.entregas.size(), rows);
    QCOMPARE(entregas.enLimite(), full);
    // The page size is part of the contract with enLimite: if one changes without the other, a
    // full page would no longer be recognised.
    QCOMPARE(fake.requestsTo("GET", path).value(0).query, QStringLiteral("per_page=30"));
    // Only one row of the table yields a single delivery, so the field checks are tied to its
    // values. Another row with one delivery would run into them as well.
    if (rows == 1) {
        const FacturacionWebhookDelivery d = entregas.entregas.at(0);
        QCOMPARE(d.status, QStringLiteral("failed"));
        QCOMPARE(d.errorMessage, std::optional<QString>(QStringLiteral("timeout")));
        QCOMPARE(d.createdAt, std::optional<QString>(QStringLiteral("2024-05-01T10:00:00Z")));
    }
}

void TstFacturacionConfiguracion::webhookTimeout()
{
    FakeService fake;
    // One route stays silent and the other answers with status 500, so a timeout and a server
    // error are told apart on the same repository.
    fake.on("GET", kFacturacionWebhooks, FakeResponse::never());
    fake.on("GET", webhookEntregasPath(1), FakeResponse::json(500, "{\"error\":\"Fallo\"}"));
    auto api = billingClient(fake.baseUrl());
    // The wait is cut to 300 ms, so the silent route ends the test quickly.
    OperacionesRepository repository(api->operaciones, api->comprobantes, api->guias, std::chrono::milliseconds(300));
    QVERIFY(errorAs<TimeoutException>(runTaskError(repository.listarWebhooks())));
    QCOMPARE(failureText(runTaskError(repository.listarWebhookEntregas(1))), QStringLiteral("Fallo"));
    // The timed-out read is not repeated, so the caller waits through one time limit and not
    // several.
    QCOMPARE(fake.requestsTo("GET", kFacturacionWebhooks).size(), 1);
}

// Placed inside the namespace so that the class name resolves without a qualifier.
KORVAN_TEST_MAIN(TstFacturacionConfiguracion)

} // namespace tst_facturacion_configuracion

#include "tst_facturacion_configuracion.moc"
