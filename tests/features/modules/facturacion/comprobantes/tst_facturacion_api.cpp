/*
 * Exercises the invoicing client at two levels: static helpers fed with literal JSON, values and
 * status codes, and whole requests sent through a ComprobantesFacturacionApi to a FakeService. The
 * helper tests fix how a reply becomes text, rows or an exception: decode the body, look for a
 * refusal, unwrap the envelope, then normalise the rows. The loopback tests run the same path end
 * to end and add headers, query encoding, deadlines, downloads and cancellation. Table-driven
 * tests take their cases from a slot of the same name ending in _data. The loopback tests build
 * their own service and client, so they share no state and need no order among themselves.
 */
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/async/abort_scope.h"
#include "core/async/async_result.h"
#include "features/modules/facturacion/base/api/facturacion_contracts.h"
#include "fake_service.h"
#include "routes/facturacion_routes.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_facturacion_api {

using namespace test_routes;
using namespace test_support;

namespace {

// QJsonObject keeps its keys sorted, so the text depends on the content and not on the order of
// insertion. Expected literals compared with it must therefore list their keys alphabetically, as
// in {"error":...,"ok":false}.
QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Gives the message of an AppException or of a type derived from it, such as the client's own
// exceptions.
QString failureText(const std::exception_ptr &error)
{
    if (const auto e = errorAs<AppException>(error))
        return e->message();
    // Returned when there is no error and also when the error is of another type, so a comparison
    // against an expected message fails with readable text instead of dereferencing nothing.
    return QStringLiteral("<no failure>");
}

// The sentence mensajeErrorAmigable gives a network failure.
QString networkSentence()
{
    // The sentence is computed from a sample exception rather than written out, so a change of its
    // wording in mensajeErrorAmigable does not break the tests that compare against it.
    return mensajeErrorAmigable(
        std::make_exception_ptr(NetworkException(QNetworkReply::ConnectionRefusedError, QStringLiteral("x"))));
}

// Checks a failure that has already been reduced to text. The text must contain each phrase, and
// mensajeErrorAmigable must turn it into the same sentence it gives for a real NetworkException.
// This covers failures that are kept as a string and shown to the user later, when the exception
// type is gone.
bool matchedAsNetworkFailure(const QString &stored, std::initializer_list<const char *> phrases)
{
    // Only the stored text is lowered, so callers must pass their phrases in lower case.
    const QString lower = stored.toLower();
    for (const char *phrase : phrases) {
        if (!lower.contains(QLatin1String(phrase)))
            return false;
    }
    // The text goes in with its original case, since that is the form a caller would hand over.
    return mensajeErrorAmigable(stored) == networkSentence();
}

} // namespace

// Qt Test runs the private slots in order of declaration and treats a slot ending in _data as the
// table for its namesake, not as a test. Helpers such as client() must stay outside the slots
// section or they would be taken for tests.
class TstFacturacionApi : public QObject
{
    Q_OBJECT
private slots:
    void numbersOfValues_data();
    void numbersOfValues();

    void documentTypes();
    void paths_data();
    void paths();

    void errorFromResponse_data();
    void errorFromResponse();
    void refusalInSuccess_data();
    void refusalInSuccess();
    void mensajeUsuario_data();
    void mensajeUsuario();
    void decoding_data();
    void decoding();
    void unwrapping_data();
    void unwrapping();
    void listPayload_data();
    void listPayload();
    void coerceJsonMap();
    void failureTextsOfPlainFailures();

    void headersPresentAndAbsent_data();
    void headersPresentAndAbsent();
    void queryEncodingAndPaths();
    void htmlErrorPageGivesExcerpt();
    void longRepliesDecodedOffThread();
    void successWithoutJsonIsFailure_data();
    void successWithoutJsonIsFailure();
    void timeoutTextIsNetworkFailure();
    void refusedConnectionTextIsNetworkFailure();
    void downloads();
    void refusedFormatSendsNothing();
    void clientEndStopsRequest_data();
    void clientEndStopsRequest();

private:
    // The shared plumbing is the base's; the invoices client carries it and the downloads.
    static std::unique_ptr<ComprobantesFacturacionApi> client(const QString &base, QString token = QStringLiteral("tok"),
                                                              QString org = QStringLiteral("12"))
    {
        // The providers are called after this function has returned, so they capture copies. The
        // token provider is a coroutine, and a lambda coroutine reads its captures from the lambda
        // object rather than from its own frame, so that object has to exist while the task runs.
        return std::make_unique<ComprobantesFacturacionApi>(
            base, [token]() -> QCoro::Task<QString> { co_return token; }, [org] { return org; });
    }
};

// Each row gives one JSON value with its reading as a double and as a decimal in units of one
// ten-thousandth: 12.5 becomes 125000 units. Values that cannot be read as a number give zero in
// both forms instead of failing.
void TstFacturacionApi::numbersOfValues_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<double>("number");
    QTest::addColumn<qint64>("units");
    QTest::newRow("a number") << QJsonValue(12.5) << 12.5 << qint64(125000);
    QTest::newRow("a text") << QJsonValue("12.5") << 12.5 << qint64(125000);
    QTest::newRow("blanks around") << QJsonValue("  7.25 ") << 7.25 << qint64(72500);
    QTest::newRow("an exponent") << QJsonValue("1e3") << 1000.0 << qint64(10000000);
    // The comma makes the whole text unreadable, so the result is 0 and not 12: no leading part of
    // a text is salvaged.
    QTest::newRow("a comma is no point") << QJsonValue("12,5") << 0.0 << qint64(0);
    QTest::newRow("not a number") << QJsonValue("abc") << 0.0 << qint64(0);
    // Qt's own text conversion accepts "nan" and "inf" as doubles, so these two need a refusal of
    // their own. Without it they would spread through later sums.
    QTest::newRow("nan refused") << QJsonValue("nan") << 0.0 << qint64(0);
    QTest::newRow("inf refused") << QJsonValue("inf") << 0.0 << qint64(0);
    QTest::newRow("nothing") << QJsonValue(QJsonValue::Null) << 0.0 << qint64(0);
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0.0 << qint64(0);
    // A boolean is not counted as 1, and an object is not searched for a number inside it.
    QTest::newRow("true") << QJsonValue(true) << 0.0 << qint64(0);
    QTest::newRow("an object") << QJsonValue(QJsonObject{{"a", 1}}) << 0.0 << qint64(0);
    // The double keeps all six places while the decimal rounds to four: 0.123456 times 10000 is
    // 1234.56, which gives 1235. Truncation would give 1234.
    QTest::newRow("more than four places") << QJsonValue("0.123456") << 0.123456 << qint64(1235);
}

void TstFacturacionApi::numbersOfValues()
{
    QFETCH(QJsonValue, value);
    QFETCH(double, number);
    QFETCH(qint64, units);
    // QCOMPARE allows doubles a small relative tolerance. The units below are integers and must
    // match exactly, which makes them the stricter of the two checks.
    QCOMPARE(FacturacionApi::toDoubleStatic(value), number);
    QCOMPARE(FacturacionApi::toDecimalStatic(value).units(), units);
}

// ---- document kinds and paths ----

void TstFacturacionApi::documentTypes()
{
    // The order matters as well as the content, because the list is compared with values()
    // position by position. A new document kind must be added here at the same place.
    const QStringList codes{"01", "03", "07", "08", "09", "31", "20", "NV", "COT", "RA", "RC"};
    const QList<FactDocumentType> &all = FactDocumentType::values();
    // A failed QCOMPARE leaves the function, so the sizes have to agree before the loop indexes
    // both lists with the same i.
    QCOMPARE(all.size(), codes.size());
    for (qsizetype i = 0; i < all.size(); ++i)
        QCOMPARE(all.at(i).codigoSunat(), codes.at(i));
    // Labels are shown to users and carry accents, so they are compared whole. The segment is the
    // part of the URL path for that kind, and toString gives the name with its type in front.
    QCOMPARE(FactDocumentType(FactDocumentType::notaCredito).etiqueta(), QStringLiteral("Nota de crédito"));
    QCOMPARE(FactDocumentType(FactDocumentType::guiaTransportista).etiqueta(),
             QStringLiteral("Guía de remisión transportista"));
    QCOMPARE(FactDocumentType(FactDocumentType::cotizacion).etiqueta(), QStringLiteral("Cotización"));
    QCOMPARE(FactDocumentType(FactDocumentType::notaVenta).segmento(), QStringLiteral("nota-ventas"));
    QCOMPARE(FactDocumentType(FactDocumentType::comunicacionBaja).toString(),
             QStringLiteral("FactDocumentType.comunicacionBaja"));

    // Codes are compared exactly.
    QCOMPARE(FactDocumentType::desdeCodigo(QStringLiteral("01")), std::optional<FactDocumentType>(FactDocumentType::factura));
    QCOMPARE(FactDocumentType::desdeCodigo(QStringLiteral("RA")),
             std::optional<FactDocumentType>(FactDocumentType::comunicacionBaja));
    // A code without its leading zero, with a blank in front or in lower case gives no kind at
    // all. Nothing is padded, trimmed or folded before the comparison.
    QVERIFY(!FactDocumentType::desdeCodigo(QStringLiteral("1")));
    QVERIFY(!FactDocumentType::desdeCodigo(QStringLiteral(" 01")));
    QVERIFY(!FactDocumentType::desdeCodigo(QStringLiteral("ra")));
    // An absent code is accepted as an argument and gives an absent kind, not a default one.
    QVERIFY(!FactDocumentType::desdeCodigo(std::nullopt));
}

void TstFacturacionApi::paths_data()
{
    using C = FacturacionContracts;
    using T = FactDocumentType;
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Expected paths are this prefix plus a tail written out by hand, so a changed segment in the
    // contracts shows up here. The prefix itself comes from the test routes.
    const QString b = kFacturacion;
    QTest::newRow("documents") << C::documents(T::factura) << b + "/invoices";
    QTest::newRow("documentById of a summary") << C::documentById(T::resumenDiario, 15) << b + "/daily-summaries/15";
    QTest::newRow("downloadPdf") << C::downloadPdf(T::notaDebito, 3) << b + "/debit-notes/3/download-pdf";
    QTest::newRow("downloadXml") << C::downloadXml(T::guiaRemision, 4) << b + "/dispatch-guides/4/download-xml";
    QTest::newRow("downloadCdr") << C::downloadCdr(T::retencion, 5) << b + "/retentions/5/download-cdr";
    QTest::newRow("reenviar") << C::reenviar(T::boleta, 7) << b + "/boletas/7/reenviar";
    // Ids go into the path as they are. Negative and zero ids give a well-formed path like any
    // other, so a caller that wants them refused must check before calling.
    QTest::newRow("negative id") << C::documentById(T::notaCredito, -2) << b + "/credit-notes/-2";
    QTest::newRow("zero id") << C::guiaById(0) << b + "/dispatch-guides/0";
    // The guia functions lead to the same dispatch-guides segment as the general ones called with
    // guiaRemision: guiaXml(9) has the same form as downloadXml(T::guiaRemision, 4) above.
    QTest::newRow("guiaById") << C::guiaById(9) << b + "/dispatch-guides/9";
    QTest::newRow("guiaEstado") << C::guiaEstado(9) << b + "/dispatch-guides/9/estado";
    QTest::newRow("guiaPdf") << C::guiaPdf(9) << b + "/dispatch-guides/9/download-pdf";
    QTest::newRow("guiaXml") << C::guiaXml(9) << b + "/dispatch-guides/9/download-xml";
    QTest::newRow("servicioDownloadPdf") << C::servicioDownloadPdf(8) << b + "/servicios/8/download-pdf";
    QTest::newRow("servicioDownloadXml") << C::servicioDownloadXml(8) << b + "/servicios/8/download-xml";
    QTest::newRow("servicioAdjuntarPdf") << C::servicioAdjuntarPdf(8) << b + "/servicios/8/adjuntar-pdf";
    QTest::newRow("servicioAdjuntarXml") << C::servicioAdjuntarXml(8) << b + "/servicios/8/adjuntar-xml";
    QTest::newRow("servicioOmitirPdf") << C::servicioOmitirPdf(8) << b + "/servicios/8/omitir-pdf";
    QTest::newRow("servicioVincularDocumento") << C::servicioVincularDocumento(8) << b + "/servicios/8/vincular-documento";
    QTest::newRow("servicioVincularLibro") << C::servicioVincularLibro(8) << b + "/servicios/8/vincular-libro";
    QTest::newRow("servicioCandidatosLibro") << C::servicioCandidatosLibro(8) << b + "/servicios/8/candidatos-libro";
    QTest::newRow("servicioEstadoFiscal") << C::servicioEstadoFiscal(8) << b + "/servicios/8/estado-fiscal";
    QTest::newRow("prepararFactura") << C::prepararFactura(8) << b + "/preparar/8";
    QTest::newRow("emitirFacturaServicio") << C::emitirFacturaServicio(8) << b + "/emitir/8";
    QTest::newRow("cotizacionById") << C::cotizacionById(6) << b + "/cotizaciones/6";
    QTest::newRow("cotizacionPdf") << C::cotizacionPdf(6) << b + "/cotizaciones/6/download-pdf";
    QTest::newRow("cotizacionAceptar") << C::cotizacionAceptar(6) << b + "/cotizaciones/6/aceptar";
    QTest::newRow("cotizacionEnviar") << C::cotizacionEnviar(6) << b + "/cotizaciones/6/enviar";
    QTest::newRow("cotizacionConvertir") << C::cotizacionConvertir(6) << b + "/cotizaciones/6/convertir";
    QTest::newRow("cotizacionEstado") << C::cotizacionEstado(6) << b + "/cotizaciones/6/estado";
    QTest::newRow("cotizacionRechazar") << C::cotizacionRechazar(6) << b + "/cotizaciones/6/rechazar";
    QTest::newRow("modeloFacturacionById") << C::modeloFacturacionById(2) << b + "/modelos-facturacion/2";
    // The only row whose path carries its own query. queryEncodingAndPaths sends this one through
    // urlFor to see it split into path and query.
    QTest::newRow("modelosFacturacionContextoPlantilla")
        << C::modelosFacturacionContextoPlantilla(42) << b + "/modelos-facturacion/contexto-plantilla?id_cliente=42";
    QTest::newRow("webhookById") << C::webhookById(1) << b + "/webhooks/1";
    QTest::newRow("webhookDeliveries") << C::webhookDeliveries(1) << b + "/webhooks/1/deliveries";
    QTest::newRow("webhookTest") << C::webhookTest(1) << b + "/webhooks/1/test";
    QTest::newRow("voidedDocumentById") << C::voidedDocumentById(11) << b + "/voided-documents/11";
    QTest::newRow("voidedDocumentEstado") << C::voidedDocumentEstado(11) << b + "/voided-documents/11/estado";
    QTest::newRow("voidedDocumentEnviar") << C::voidedDocumentEnviar(11) << b + "/voided-documents/11/enviar";
    // These share the daily-summaries segment with documentById for resumenDiario above, so the
    // two ways of reaching a summary have to stay in step.
    QTest::newRow("dailySummaryEstado") << C::dailySummaryEstado(12) << b + "/daily-summaries/12/estado";
    QTest::newRow("dailySummaryEnviar") << C::dailySummaryEnviar(12) << b + "/daily-summaries/12/enviar";
}

void TstFacturacionApi::paths()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(path, expected);
}

// ---- failed replies ----

void TstFacturacionApi::errorFromResponse_data()
{
    // The rows fix an order of sources. The upstream reply under raw.body comes first, with its
    // errores lines before its mensaje. Then come public_error, the reply's own errores, detail,
    // mensaje or message, and error. A source that yields nothing usable hands over to the next.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("detail list joined") << 422 << QByteArray("{\"detail\":[\"uno\",\"dos\"]}") << QStringLiteral("uno; dos");
    // Elements of a list are joined with "; ". One that is not text is printed as compact JSON, so
    // its content still reaches the reader.
    QTest::newRow("list element object printed") << 422 << QByteArray("{\"detail\":[\"uno\",{\"campo\":\"x\"}]}")
                                                 << QStringLiteral("uno; {\"campo\":\"x\"}");
    // A key that is there but blank gives a general sentence, and the status decides which: 404
    // and 409 get the sentence for an operation that could not be completed, while 500 and 502
    // below get "Error API" with the number.
    QTest::newRow("empty detail on 404") << 404 << QByteArray("{\"detail\":\"\"}")
                                         << QStringLiteral("No se pudo completar la operación.");
    QTest::newRow("empty error on 409") << 409 << QByteArray("{\"error\":\"  \"}")
                                        << QStringLiteral("No se pudo completar la operación.");
    QTest::newRow("blank detail on 500") << 500 << QByteArray("{\"detail\":\"  \"}") << QStringLiteral("Error API (500)");
    QTest::newRow("empty list on 502") << 502 << QByteArray("{\"detail\":[]}") << QStringLiteral("Error API (502)");
    // With no known key at all the text is "Error API" without a number, even for a 500. Compare
    // the blank detail above, where the number is added.
    QTest::newRow("empty object") << 500 << QByteArray("{}") << QStringLiteral("Error API");
    // Null counts as absent, unlike the blank text above, so the search goes on to mensaje, whose
    // value is trimmed.
    QTest::newRow("null detail falls to mensaje") << 400 << QByteArray("{\"detail\":null,\"mensaje\":\" m \"}")
                                                  << QStringLiteral("m");
    QTest::newRow("message before error") << 400 << QByteArray("{\"error\":\"e\",\"message\":\"x\"}") << QStringLiteral("x");
    QTest::newRow("number detail") << 400 << QByteArray("{\"detail\":5}") << QStringLiteral("5");
    // The upstream field errors win over detail, public_error and the mensaje beside them. Only
    // the first text of a field is used: "ruc" with "requerido" and "otro" gives the single line
    // "ruc: requerido".
    QTest::newRow("upstream validation lines")
        << 422
        << QByteArray("{\"detail\":\"d\",\"public_error\":\"p\",\"raw\":{\"body\":{\"mensaje\":\"Error de validación\","
                      "\"errores\":{\"ruc\":[\"requerido\",\"otro\"]}}}}")
        << QStringLiteral("ruc: requerido");
    // "Error de validación" says nothing about which field is wrong, so it is passed over even
    // when no field errors come with it, and public_error is used instead, trimmed.
    QTest::newRow("validation mensaje never the message")
        << 422 << QByteArray("{\"public_error\":\" Falta RUC \",\"raw\":{\"body\":{\"mensaje\":\"Error de validación\"}}}")
        << QStringLiteral("Falta RUC");
    QTest::newRow("upstream mensaje first")
        << 502 << QByteArray("{\"public_error\":\"p\",\"raw\":{\"body\":{\"mensaje\":\" SUNAT no responde \"}}}")
        << QStringLiteral("SUNAT no responde");
    // A raw.body that is plain text is ignored without an error, and the search continues as if
    // there were no upstream reply.
    QTest::newRow("raw body not an object") << 500 << QByteArray("{\"raw\":{\"body\":\"texto\"},\"detail\":\"d\"}")
                                            << QStringLiteral("d");
    QTest::newRow("public_error before errores") << 400 << QByteArray("{\"public_error\":\"p\",\"errores\":{\"a\":\"b\"}}")
                                                 << QStringLiteral("p");
    // Traced by key: a gives "a: x" from its first element; b and c are blank or null and give no
    // line; d keeps its blanks, hence the two spaces after its colon; e has no first element, so
    // the list itself is printed. The lines are joined with a line break, and detail is not
    // reached.
    QTest::newRow("errores lines, blanks skipped, values untrimmed")
        << 400 << QByteArray("{\"errores\":{\"a\":[\"x\",\"y\"],\"b\":\"\",\"c\":null,\"d\":\" texto \",\"e\":[]},\"detail\":\"d\"}")
        << QStringLiteral("a: x\nd:  texto \ne: []");
    // The blank value gives no line, so errores counts as unusable although the key is present and
    // holds a field.
    QTest::newRow("errores without a line falls to detail") << 400 << QByteArray("{\"errores\":{\"a\":\" \"},\"detail\":\"d\"}")
                                                            << QStringLiteral("d");
    // This is the object decodeJsonObject builds for an empty body, as decoding_data shows. It
    // goes through the same lookup, so its explanation becomes the message without a special path.
    QTest::newRow("non-JSON stand-in") << 502 << QByteArray("{\"ok\":false,\"error\":\"Respuesta vacía (no JSON)\"}")
                                       << QStringLiteral("Respuesta vacía (no JSON)");
}

void TstFacturacionApi::errorFromResponse()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // A row whose body does not parse would arrive here as an empty object and test the "Error
    // API" case instead, so the JSON literals above have to be valid.
    QCOMPARE(FacturacionApi::errorFromResponse(status, QJsonDocument::fromJson(body).object()), expected);
}

void TstFacturacionApi::refusalInSuccess_data()
{
    // A 2xx status does not settle the matter: a false ok, exito, success or estado refuses the
    // reply too. The message is then found in the same order as for a failed status.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure"); // empty: passes
    QTest::newRow("2xx without ok passes") << 200 << QByteArray("{\"data\":{}}") << QString();
    QTest::newRow("ok true passes") << 201 << QByteArray("{\"ok\":true}") << QString();
    // The word "false" as text counts as a refusal. Unwrapping is stricter with the opposite
    // value: there the text "true" is not taken for true.
    QTest::newRow("ok as the text false") << 200 << QByteArray("{\"ok\":\"false\",\"public_error\":\"p\"}")
                                          << QStringLiteral("p");
    QTest::newRow("exito false") << 200 << QByteArray("{\"exito\":false,\"public_error\":\"x\"}") << QStringLiteral("x");
    QTest::newRow("success false") << 200 << QByteArray("{\"success\":false,\"detail\":\"s\"}") << QStringLiteral("s");
    QTest::newRow("estado false") << 200 << QByteArray("{\"estado\":false,\"detail\":\"e\"}") << QStringLiteral("e");
    // estado is both a success flag and the state of a record. Only false refuses; a text such as
    // "borrador" is data and must let the reply through.
    QTest::newRow("a record's text estado passes") << 200 << QByteArray("{\"estado\":\"borrador\",\"ok\":true}") << QString();
    QTest::newRow("ok false with public_error") << 200 << QByteArray("{\"ok\":false,\"public_error\":\" Serie inválida \"}")
                                                << QStringLiteral("Serie inválida");
    QTest::newRow("ok false with upstream") << 200
                                            << QByteArray("{\"ok\":false,\"public_error\":\"p\",\"raw\":{\"body\":"
                                                          "{\"errores\":{\"placa\":[\"formato\"]}}}}")
                                            << QStringLiteral("placa: formato");
    QTest::newRow("ok false with detail only") << 200 << QByteArray("{\"ok\":false,\"detail\":\"d\"}") << QStringLiteral("d");
    // A refusal without an explanation still has a message, so the failure never reaches the user
    // as an empty text.
    QTest::newRow("ok false and nothing said") << 200 << QByteArray("{\"ok\":false}") << QStringLiteral("Error API");
    // The status wins over the flag: a 400 is refused although the body says ok.
    QTest::newRow("refused status") << 400 << QByteArray("{\"ok\":true,\"detail\":\"d\"}") << QStringLiteral("d");
}

void TstFacturacionApi::refusalInSuccess()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);
    try {
        // Both steps stand inside the try. A refused status and a false flag must end in the same
        // exception type with the same content, whichever of the two steps throws it.
        FacturacionApi::rechazarSiRehusa(FacturacionApi::decode(status, body, FacturacionDecoder::map));
        // Reached only when nothing was thrown, so a row that names a failure fails here and
        // prints the message that was expected.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    } catch (const FacturacionApiException &e) {
        // A row meant to pass has an empty failure, so an unexpected refusal is caught here by its
        // message.
        QCOMPARE(e.message(), failure);
        QCOMPARE(e.statusCode(), status);
        // A refusal inside a 200 must be classified as refused just like one with a 400, so that
        // callers of a write do not treat its result as unknown. std::current_exception() gives
        // the exception only while its handler is running.
        QCOMPARE(writeOutcome(std::current_exception()), WriteOutcome::refused);
    }
}

void TstFacturacionApi::mensajeUsuario_data()
{
    // A shorter order of sources than in errorFromResponse: upstream mensaje, public_error, error,
    // then a fixed sentence. The chosen text is trimmed.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("upstream") << QByteArray("{\"error\":\"e\",\"raw\":{\"body\":{\"mensaje\":\"m\"}}}") << QStringLiteral("m");
    QTest::newRow("public_error") << QByteArray("{\"error\":\"e\",\"public_error\":\" p \"}") << QStringLiteral("p");
    QTest::newRow("error") << QByteArray("{\"error\":\" e \",\"detail\":\"d\"}") << QStringLiteral("e");
    // detail is not consulted here, so it does not reach the user: the same body gives "d" in
    // errorFromResponse and the fixed sentence here.
    QTest::newRow("nothing") << QByteArray("{\"detail\":\"d\"}")
                             << QStringLiteral("Error al emitir. Revisa la configuración de facturación.");
}

void TstFacturacionApi::mensajeUsuario()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(FacturacionApi::mensajeUsuarioFacturacion(QJsonDocument::fromJson(body).object()), expected);
}

// ---- decoding and unwrapping ----

void TstFacturacionApi::decoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("asObject"); // decodeJsonObject, compact
    QTest::newRow("object") << QByteArray(" {\"a\":1} ") << QByteArray("{\"a\":1}");
    // A body that is not an object does not make the decoder throw. It becomes an object with ok
    // false and the reason under error, which the refusal check then handles like a refusal by the
    // server.
    QTest::newRow("empty") << QByteArray("") << QByteArray("{\"error\":\"Respuesta vacía (no JSON)\",\"ok\":false}");
    QTest::newRow("blanks") << QByteArray(" \n ") << QByteArray("{\"error\":\"Respuesta vacía (no JSON)\",\"ok\":false}");
    // Valid JSON, but not an object, so it is reported as non-JSON with its text quoted.
    QTest::newRow("a list") << QByteArray("[1]") << QByteArray("{\"error\":\"Respuesta no JSON del servidor: [1]\",\"ok\":false}");
    QTest::newRow("text trimmed") << QByteArray("  Bad Gateway \n")
                                  << QByteArray("{\"error\":\"Respuesta no JSON del servidor: Bad Gateway\",\"ok\":false}");
    // The upper edge of the excerpt: 240 characters are quoted whole with no ellipsis.
    // htmlErrorPageGivesExcerpt covers a longer text, which is cut.
    QTest::newRow("exactly 240 kept whole") << QByteArray(240, 'x')
                                            << "{\"error\":\"Respuesta no JSON del servidor: " + QByteArray(240, 'x')
                                                   + "\",\"ok\":false}";
}

void TstFacturacionApi::decoding()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, asObject);
    QCOMPARE(compact(FacturacionApi::decodeJsonObject(body)), asObject);
    // decodeMap is the lenient counterpart, checked on the same rows: whatever is not an object
    // gives an empty map with no ok flag and no reason. "[1]" is a refusal for decodeJsonObject
    // and simply {} here.
    const bool isObject = QJsonDocument::fromJson(body).isObject();
    QCOMPARE(FacturacionApi::decodeMap(body), isObject ? QJsonDocument::fromJson(body).object() : QJsonObject());
}

void TstFacturacionApi::unwrapping_data()
{
    // Two envelopes can be removed, one after the other: ok true with an object under data, then
    // estado "exito" with a list or object under datos. Where a condition does not hold, the map
    // is returned unchanged.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("ok and data") << QByteArray("{\"ok\":true,\"data\":{\"id\":1}}") << QByteArray("{\"id\":1}");
    // Both layers at work: ok and data are removed first, then the list under datos is placed
    // under items. The result is always an object, so a list needs a key; x is dropped with its
    // envelope.
    QTest::newRow("ok, data, exito, list datos")
        << QByteArray("{\"ok\":true,\"data\":{\"estado\":\"exito\",\"datos\":[{\"id\":1}],\"x\":2}}")
        << QByteArray("{\"items\":[{\"id\":1}]}");
    QTest::newRow("exito, object datos") << QByteArray("{\"estado\":\"exito\",\"datos\":{\"id\":2}}") << QByteArray("{\"id\":2}");
    // A scalar cannot serve as a payload object, so the envelope is kept and the value stays
    // reachable under datos.
    QTest::newRow("exito, scalar datos") << QByteArray("{\"estado\":\"exito\",\"datos\":3}")
                                         << QByteArray("{\"datos\":3,\"estado\":\"exito\"}");
    // The refused envelope stays whole, so its ok flag and any explanation are still there for
    // whoever looks at the result.
    QTest::newRow("ok false keeps the map") << QByteArray("{\"ok\":false,\"data\":{\"id\":1}}")
                                            << QByteArray("{\"data\":{\"id\":1},\"ok\":false}");
    // Only the boolean true opens the envelope, not the text.
    QTest::newRow("ok as text keeps the map") << QByteArray("{\"ok\":\"true\",\"data\":{\"id\":1}}")
                                              << QByteArray("{\"data\":{\"id\":1},\"ok\":\"true\"}");
    QTest::newRow("data not an object") << QByteArray("{\"ok\":true,\"data\":[1]}") << QByteArray("{\"data\":[1],\"ok\":true}");
    // The comparison with "exito" is case-sensitive.
    QTest::newRow("other estado") << QByteArray("{\"estado\":\"EXITO\",\"datos\":{\"id\":2}}")
                                  << QByteArray("{\"datos\":{\"id\":2},\"estado\":\"EXITO\"}");
}

void TstFacturacionApi::unwrapping()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, payload);
    QCOMPARE(compact(FacturacionApi::unwrapFacturacionPayload(QJsonDocument::fromJson(body).object())), payload);
}

void TstFacturacionApi::listPayload_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<int>>("ids");
    // Elements that are not objects are dropped without an error: of the five here, ids 1 and 3
    // remain, in their order.
    QTest::newRow("items, non-maps dropped") << QByteArray("{\"items\":[{\"id\":1},2,\"x\",null,{\"id\":3}]}") << QList<int>{1, 3};
    QTest::newRow("ok and data items") << QByteArray("{\"ok\":true,\"data\":{\"items\":[{\"id\":4}]}}") << QList<int>{4};
    QTest::newRow("exito list datos") << QByteArray("{\"estado\":\"exito\",\"datos\":[{\"id\":5}]}") << QList<int>{5};
    QTest::newRow("data list") << QByteArray("{\"data\":[{\"id\":6}]}") << QList<int>{6};
    // A null under one key does not end the search; the next key is tried. Had null been read as
    // an empty list, id 7 would be lost.
    QTest::newRow("null items skipped") << QByteArray("{\"items\":null,\"datos\":[{\"id\":7}]}") << QList<int>{7};
    // Unwrapping leaves {"total":1}, which holds no list. The search then goes back to the map as
    // received and finds items beside data.
    QTest::newRow("received map's items")
        << QByteArray("{\"ok\":true,\"data\":{\"total\":1},\"items\":[{\"id\":8}]}") << QList<int>{8};
    // Without ok true the envelope is not removed, so the list is found by looking one level down,
    // inside data.
    QTest::newRow("nested data list") << QByteArray("{\"data\":{\"datos\":[{\"id\":9}]}}") << QList<int>{9};
    // No list anywhere gives no rows and no failure. An items value given as text is not parsed
    // either, as the next row shows.
    QTest::newRow("nested data not a list") << QByteArray("{\"data\":{\"data\":{\"id\":9}}}") << QList<int>{};
    QTest::newRow("items a text") << QByteArray("{\"items\":\"[]\"}") << QList<int>{};
    QTest::newRow("nothing") << QByteArray("{}") << QList<int>{};
}

void TstFacturacionApi::listPayload()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<int>, ids);
    int calls = 0;
    // Marks and counts the rows it is given. The mark shows that the returned rows are the
    // normaliser's results, and the count that it ran once for each kept row: twice in the first
    // case, not five times. Capturing calls by reference works because the extraction finishes
    // before this function goes on.
    const FacturacionRowNormalizer tag = [&calls](const QJsonObject &row) {
        ++calls;
        QJsonObject out = row;
        out.insert(QStringLiteral("normalizada"), true);
        return out;
    };
    const QList<QJsonObject> rows = FacturacionApi::extractListPayload(QJsonDocument::fromJson(body).object(), tag);
    QList<int> got;
    for (const QJsonObject &row : rows) {
        QVERIFY(row.value(QStringLiteral("normalizada")).toBool());
        got << row.value(QStringLiteral("id")).toInt();
    }
    QCOMPARE(got, ids);
    QCOMPARE(calls, ids.size());
}

void TstFacturacionApi::coerceJsonMap()
{
    // An object passes as it is. A text is also accepted if it parses to an object, with blanks
    // around it allowed; the values inside are not converted, so "10.5" stays a text.
    QCOMPARE(FacturacionApi::coerceJsonMap(QJsonObject{{"a", 1}}), std::optional<QJsonObject>(QJsonObject{{"a", 1}}));
    QCOMPARE(FacturacionApi::coerceJsonMap(QStringLiteral(" {\"monto\":\"10.5\"} ")),
             std::optional<QJsonObject>(QJsonObject{{"monto", "10.5"}}));
    // Blank text, a list in text form, broken JSON, a real list and null each give nullopt,
    // neither an empty map nor an exception.
    QVERIFY(!FacturacionApi::coerceJsonMap(QStringLiteral("  ")));
    QVERIFY(!FacturacionApi::coerceJsonMap(QStringLiteral("[1]")));
    QVERIFY(!FacturacionApi::coerceJsonMap(QStringLiteral("{roto")));
    QVERIFY(!FacturacionApi::coerceJsonMap(QJsonArray{1}));
    QVERIFY(!FacturacionApi::coerceJsonMap(QJsonValue(QJsonValue::Null)));
}

void TstFacturacionApi::failureTextsOfPlainFailures()
{
    // textoFalloFacturacion turns an exception into the text to keep or show. A plain message
    // passes through unchanged.
    QCOMPARE(textoFalloFacturacion(std::make_exception_ptr(AppException(QStringLiteral("Serie inválida")))),
             QStringLiteral("Serie inválida"));
    // Only the first "Exception: " goes.
    QCOMPARE(textoFalloFacturacion(std::make_exception_ptr(AppException(QStringLiteral("Exception: doble")))),
             QStringLiteral("Exception: doble"));
    // The status code stays out of the text; it remains available only on the exception.
    QCOMPARE(textoFalloFacturacion(std::make_exception_ptr(FacturacionApiException(404, QStringLiteral("No existe")))),
             QStringLiteral("No existe"));
    // A transfer that is not about the connection keeps its own text.
    QCOMPARE(textoFalloFacturacion(std::make_exception_ptr(
                 NetworkException(QNetworkReply::ProtocolFailure, QStringLiteral("Protocol error")))),
             QStringLiteral("Protocol error"));
    // Time-outs from any deadline, with or without a sentence of their own.
    const QString timedOut = textoFalloFacturacion(std::make_exception_ptr(TimeoutException(QStringLiteral("Tardó"))));
    // "Tardó" contains neither phrase, so the function has to supply them. Without them the text
    // alone could not be recognised later as a network failure.
    QVERIFY2(matchedAsNetworkFailure(timedOut, {"timeoutexception", "future not completed"}), qPrintable(timedOut));
    const QString dropped = textoFalloFacturacion(std::make_exception_ptr(
        NetworkException(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"))));
    // The message already has "connection" in it but not "socketexception", so this too shows that
    // the text is extended and not merely copied.
    QVERIFY2(matchedAsNetworkFailure(dropped, {"socketexception", "connection"}), qPrintable(dropped));
}

// ---- over the loopback ----

void TstFacturacionApi::headersPresentAndAbsent_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("org");
    QTest::newRow("both") << QStringLiteral("tok-1") << QStringLiteral("77");
    // An empty value from a provider means there is none: the header is left out, not sent blank.
    QTest::newRow("no token") << QString() << QStringLiteral("77");
    QTest::newRow("no organisation") << QStringLiteral("tok-1") << QString();
    QTest::newRow("neither") << QString() << QString();
}

void TstFacturacionApi::headersPresentAndAbsent()
{
    QFETCH(QString, token);
    QFETCH(QString, org);
    FakeService fake;
    const QString path = kFacturacionEmitidos;
    fake.on("GET", path, FakeResponse::json(200, "{\"ok\":true,\"data\":{\"items\":[]}}"));
    fake.on("GET", facturaPdfPath(1), FakeResponse::text(200, "%PDF"));
    // Both providers write to one list, which shows the order between them. Shared ownership keeps
    // it alive for the copies of the lambdas held by the client.
    auto asks = std::make_shared<QStringList>();
    // Built directly instead of through client(), because the providers have to record their
    // calls.
    ComprobantesFacturacionApi api(
        fake.baseUrl(),
        [token, asks]() -> QCoro::Task<QString> {
            asks->append(QStringLiteral("token"));
            co_return token;
        },
        [org, asks] {
            asks->append(QStringLiteral("org"));
            return org;
        });
    runTask(api.requestList("GET", api.urlFor(path), std::nullopt, FacturacionDecoder::jsonObject, FacturacionApi::kDeadline));
    // Downloads are a separate kind of call and expect bytes, yet they must ask the same providers
    // and send the same headers as the JSON requests.
    runTask(api.downloadBinary(QStringLiteral("pdf"), 1, FactDocumentType::factura));
    // Both providers, token first, on every request.
    QCOMPARE(*asks, (QStringList{"token", "org", "token", "org"}));
    QCOMPARE(fake.requests().size(), 2);
    for (const FakeRequest &r : fake.requests()) {
        QCOMPARE(r.hasHeader("Authorization"), !token.isEmpty());
        QCOMPARE(r.hasHeader("X-Organization-Id"), !org.isEmpty());
        if (!token.isEmpty())
            QCOMPARE(r.header("Authorization"), "Bearer " + token.toUtf8());
        if (!org.isEmpty())
            QCOMPARE(r.header("X-Organization-Id"), org.toUtf8());
    }
    // The JSON request announces its content type although this GET has no body. A download must
    // not send the header.
    QCOMPARE(fake.requests().at(0).header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!fake.requests().at(1).hasHeader("Content-Type"));
}

void TstFacturacionApi::queryEncodingAndPaths()
{
    FakeService fake;
    fake.on("GET", kFacturacionContextoPlantilla,
            FakeResponse::json(200, "{\"ok\":true,\"data\":{\"cliente\":\"ACME\"}}"));
    fake.on("GET", kFacturacionEmitidos, FakeResponse::json(200, "{\"items\":[{\"id\":1}]}"));
    // A trailing "/" of the base never doubles the path's slash.
    auto api = client(fake.baseUrl() + QStringLiteral("/"));

    // The path already contains its query, so urlFor has to split it rather than encode the "?"
    // into the path. The reply's ok and data envelope is removed on the way, which is why cliente
    // is read directly from the result.
    const QJsonObject contexto = runTask(api->requestObject(
        "GET", api->urlFor(FacturacionContracts::modelosFacturacionContextoPlantilla(42)), std::nullopt,
        FacturacionDecoder::jsonObject, FacturacionApi::kDeadline));
    QCOMPARE(contexto.value(QStringLiteral("cliente")).toString(), QStringLiteral("ACME"));

    // Traced: the blanks become "+", "&" becomes %26 so that it does not end the value, and "í"
    // becomes its two UTF-8 bytes %C3%AD. The empty second value leaves its key without "=".
    const url_rules::QueryItems query{{QStringLiteral("q"), QStringLiteral("García & hijos")},
                                      {QStringLiteral("solo_pendientes"), QString()},
                                      {QStringLiteral("mes"), QStringLiteral("2026-03")}};
    // The "?x=1" is there to collide with the items passed beside it; it must be gone from the
    // query the service receives.
    const QList<QJsonObject> rows = runTask(api->requestList("GET", api->urlFor(kFacturacionEmitidos + QStringLiteral("?x=1"), query),
                                                             std::nullopt, FacturacionDecoder::jsonObject,
                                                             FacturacionApi::kDeadline));
    QCOMPARE(rows.size(), 1);

    QCOMPARE(fake.requests().size(), 2);
    QCOMPARE(fake.requests().at(0).path, kFacturacionContextoPlantilla);
    QCOMPARE(fake.requests().at(0).query, QStringLiteral("id_cliente=42"));
    QCOMPARE(fake.requests().at(1).path, kFacturacionEmitidos);
    // Form encoding, the empty value as its bare key; the path's own query replaced.
    QCOMPARE(fake.requests().at(1).query, QStringLiteral("q=Garc%C3%ADa+%26+hijos&solo_pendientes&mes=2026-03"));
}

void TstFacturacionApi::htmlErrorPageGivesExcerpt()
{
    FakeService fake;
    QByteArray page = "<html><body>";
    // The opening tags and each repeated text are 12 bytes long, so the loop stops at 288. Cutting
    // to 287 and adding 14 bytes of closing tags gives the 301 checked below.
    while (page.size() < 287)
        page += "Bad Gateway ";
    page = page.left(287) + "</body></html>";
    QCOMPARE(page.size(), 301);
    // The body has blanks in front and a line break at the end. The excerpt must be counted after
    // trimming, or it would start with two blanks and lose two characters of the page.
    FakeResponse answer{502, "  " + page.left(300) + "\n", {{"Content-Type", "text/html"}}};
    fake.on("GET", kFacturacionPanel, answer);
    auto api = client(fake.baseUrl());
    const std::exception_ptr error = runTaskError(api->requestObject(
        "GET", api->urlFor(kFacturacionPanel), std::nullopt, FacturacionDecoder::jsonObject,
        FacturacionApi::kDeadline));
    // The page is plain ASCII, so 240 bytes are 240 characters. The ellipsis is added only because
    // the text was cut; a text of exactly 240 has none, as decoding_data shows.
    const QString expected = QStringLiteral("Respuesta no JSON del servidor: ") + QString::fromUtf8(page.left(240))
                             + QChar(0x2026);
    const auto e = errorAs<FacturacionApiException>(error);
    QVERIFY(e);
    QCOMPARE(e->statusCode(), 502);
    QCOMPARE(e->message(), expected);
    // The excerpt must survive the step to stored text without another prefix or a second cut.
    QCOMPARE(textoFalloFacturacion(error), expected);
}

// Replies past the inline limit are decoded on a worker: the rows keep their
// order and normalisation, and a long error page still fails with its excerpt.
void TstFacturacionApi::longRepliesDecodedOffThread()
{
    // Ids run from 1 to 3000 in order of position, so any loss, repetition or change of order
    // shows up as an id that differs from its index plus one.
    QJsonArray items;
    for (int i = 0; i < 3000; ++i)
        items.append(QJsonObject{{"id", i + 1}, {"tipo_documento", "01"}, {"serie", "F001"},
                                 {"correlativo", QString::number(1000 + i)}, {"sunat", QJsonObject{{"estado", "aceptado"}}}});
    const QByteArray lista = QJsonDocument(QJsonObject{{"ok", true}, {"data", QJsonObject{{"items", items}}}})
                                 .toJson(QJsonDocument::Compact);
    // Guards the premise of the test. The rows take close to 100 bytes each, far above 65536 in
    // total; if they were made much smaller or fewer, the reply could be decoded inline and the
    // worker path would go untested.
    QVERIFY(lista.size() > 64 * 1024);
    QByteArray pagina = "<html>" + QByteArray(100 * 1024, 'x') + "</html>";
    FakeService fake;
    fake.on("GET", kFacturacionEmitidos, FakeResponse::json(200, lista));
    fake.on("GET", kFacturacionPanel, FakeResponse{502, pagina, {{"Content-Type", "text/html"}}});
    auto api = client(fake.baseUrl());

    const QList<QJsonObject> rows = runTask(api->requestList("GET", api->urlFor(kFacturacionEmitidos),
                                                             std::nullopt, FacturacionDecoder::jsonObject,
                                                             FacturacionApi::kDeadline));
    QCOMPARE(rows.size(), 3000);
    for (int i = 0; i < rows.size(); ++i) {
        // Compared by hand so that the failure names the row; a plain comparison would show only
        // the two ids.
        if (rows.at(i).value(QStringLiteral("id")).toInt() != i + 1)
            QFAIL(qPrintable(QStringLiteral("row %1 out of place").arg(i)));
    }
    // Neither key was sent. requestList normalises its rows itself: tipo comes from
    // tipo_documento, and sunat_status from estado inside sunat. The last row is read to show that
    // this reaches the end of a long list.
    QCOMPARE(rows.last().value(QStringLiteral("tipo")).toString(), QStringLiteral("01"));
    QCOMPARE(rows.last().value(QStringLiteral("sunat_status")).toString(), QStringLiteral("aceptado"));

    // The failure arises from a body decoded off the thread, and must still arrive through the
    // task with its type, status and excerpt intact.
    const std::exception_ptr error = runTaskError(api->requestObject(
        "GET", api->urlFor(kFacturacionPanel), std::nullopt, FacturacionDecoder::jsonObject,
        FacturacionApi::kDeadline));
    const auto e = errorAs<FacturacionApiException>(error);
    QVERIFY(e);
    QCOMPARE(e->statusCode(), 502);
    QCOMPARE(e->message(), QStringLiteral("Respuesta no JSON del servidor: ") + QString::fromUtf8(pagina.left(240)) + QChar(0x2026));
}

void TstFacturacionApi::successWithoutJsonIsFailure_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("call"); // 0 object, 1 list, 2 asserted
    QTest::addColumn<int>("decoder");
    QTest::addColumn<QString>("failure"); // empty: succeeds with an empty payload
    // The decoder travels through the table as an int, a column type QTest already knows, and is
    // cast back in the test.
    const int json = int(FacturacionDecoder::jsonObject);
    const int map = int(FacturacionDecoder::map);
    // With the jsonObject decoder, a 200 whose body is not an object is a failure, because the
    // decoded object says ok false.
    QTest::newRow("object, HTML") << QByteArray("<html>ok</html>") << 0 << json
                                  << QStringLiteral("Respuesta no JSON del servidor: <html>ok</html>");
    QTest::newRow("list, empty body") << QByteArray() << 1 << json << QStringLiteral("Respuesta vacía (no JSON)");
    // Even for a call that wants rows, a list at the top level is refused: rows have to come
    // inside an object.
    QTest::newRow("list, a bare list") << QByteArray("[{\"id\":1}]") << 1 << json
                                       << QStringLiteral("Respuesta no JSON del servidor: [{\"id\":1}]");
    QTest::newRow("asserted, HTML") << QByteArray("oops") << 2 << json
                                    << QStringLiteral("Respuesta no JSON del servidor: oops");
    // With the map decoder the same body becomes an empty map. It has no flag that refuses, so the
    // call succeeds; choosing this decoder means giving up the check for a real answer.
    QTest::newRow("decodeMap keeps an empty map") << QByteArray("oops") << 0 << map << QString();
    QTest::newRow("decodeMap asserted passes") << QByteArray() << 2 << map << QString();
}

void TstFacturacionApi::successWithoutJsonIsFailure()
{
    QFETCH(QByteArray, body);
    QFETCH(int, call);
    QFETCH(int, decoder);
    QFETCH(QString, failure);
    FakeService fake;
    fake.on("POST", kFacturacion + QStringLiteral("/x"), FakeResponse::text(200, body));
    auto api = client(fake.baseUrl());
    const QUrl url = api->urlFor(kFacturacion + QStringLiteral("/x"));
    const auto d = FacturacionDecoder(decoder);
    const std::optional<QByteArray> sent = QByteArray("{}");
    std::exception_ptr error;
    if (call == 0) {
        // The outcome holds either an error or a value, so the value is read only after the error
        // has been ruled out.
        const auto outcome = runTaskOutcome(api->requestObject("POST", url, sent, d, FacturacionApi::kDeadline));
        error = outcome.error;
        if (!error)
            QCOMPARE(*outcome.value, QJsonObject());
    } else if (call == 1) {
        // The list and asserted calls are judged by their error alone; their results are not
        // examined.
        error = runTaskError(api->requestList("POST", url, sent, d, FacturacionApi::kDeadline));
    } else {
        error = runTaskError(api->requestAsserted("POST", url, sent, d, FacturacionApi::kDeadline));
    }
    if (failure.isEmpty()) {
        QVERIFY(!error);
        // A row that must succeed ends here, since there is no exception for the comparisons below
        // to read.
        return;
    }
    QCOMPARE(failureText(error), failure);
    // The exception keeps the real status, so a failure can carry 200. Code that handles it must
    // not infer success from the number.
    QCOMPARE(errorAs<FacturacionApiException>(error)->statusCode(), 200);
}

void TstFacturacionApi::timeoutTextIsNetworkFailure()
{
    FakeService fake;
    fake.on("GET", kFacturacionPanel, FakeResponse::never());
    auto api = client(fake.baseUrl());
    // A short limit only for the call whose answer never comes.
    const std::exception_ptr error = runTaskError(api->requestObject(
        "GET", api->urlFor(kFacturacionPanel), std::nullopt, FacturacionDecoder::jsonObject,
        std::chrono::milliseconds(100)));
    // The type is checked before the text, so that the phrases are known to come from a real
    // deadline and not from another failure worded alike.
    QVERIFY(errorAs<TimeoutException>(error));
    const QString stored = textoFalloFacturacion(error);
    QVERIFY2(matchedAsNetworkFailure(stored, {"timeoutexception", "future not completed"}), qPrintable(stored));
}

void TstFacturacionApi::refusedConnectionTextIsNetworkFailure()
{
    // No service is started: the address is one that refuses connections, so the failure comes
    // from the transport and there is no reply to decode.
    auto api = client(FakeService::refusedBaseUrl());
    const std::exception_ptr error = runTaskError(api->requestList(
        "GET", api->urlFor(kFacturacionEmitidos), std::nullopt, FacturacionDecoder::jsonObject,
        FacturacionApi::kDeadline));
    // Unlike the exceptions made by hand in failureTextsOfPlainFailures, this one comes from Qt's
    // network layer, so its real wording is put through the same check.
    QVERIFY(errorAs<NetworkException>(error));
    const QString stored = textoFalloFacturacion(error);
    QVERIFY2(matchedAsNetworkFailure(stored, {"socketexception", "connection"}), qPrintable(stored));
}

void TstFacturacionApi::downloads()
{
    FakeService fake;
    fake.on("GET", boletaXmlPath(7), FakeResponse::text(200, "<xml/>"));
    // The service explains itself in detail, but a refused download does not read it: the message
    // is built from the format and the status alone.
    fake.on("GET", bajaCdrPath(3),
            FakeResponse::json(404, "{\"detail\":\"no hay CDR\"}"));
    fake.on("GET", servicioFacturacionXmlPath(5), FakeResponse::text(200, "<x/>"));
    fake.on("GET", servicioFacturacionPdfPath(5), FakeResponse::text(200, "%PDF-1.4"));
    auto api = client(fake.baseUrl());

    QCOMPARE(runTask(api->downloadBinary(QStringLiteral("xml"), 7, FactDocumentType::boleta)), QByteArray("<xml/>"));
    const std::exception_ptr refused =
        runTaskError(api->downloadBinary(QStringLiteral("cdr"), 3, FactDocumentType::comunicacionBaja));
    QCOMPARE(failureText(refused), QStringLiteral("No se pudo descargar cdr (404)."));
    // The last argument adds solo_subido=true, but only for xml and only when true. The pdf call
    // below passes true as well and must send no query.
    QCOMPARE(runTask(api->downloadServicioBinary(5, QStringLiteral("xml"), true)), QByteArray("<x/>"));
    QCOMPARE(runTask(api->downloadServicioBinary(5, QStringLiteral("xml"), false)), QByteArray("<x/>"));
    QCOMPARE(runTask(api->downloadServicioBinary(5, QStringLiteral("pdf"), true)), QByteArray("%PDF-1.4"));

    // The calls were run one after the other, so position 0 is the request made with true and
    // position 1 the one made with false.
    const QList<FakeRequest> servicio = fake.requestsTo("GET", servicioFacturacionXmlPath(5));
    QCOMPARE(servicio.size(), 2);
    QCOMPARE(servicio.at(0).query, QStringLiteral("solo_subido=true"));
    QCOMPARE(servicio.at(1).query, QString());
    QCOMPARE(fake.requestsTo("GET", servicioFacturacionPdfPath(5)).at(0).query, QString());
}

void TstFacturacionApi::refusedFormatSendsNothing()
{
    FakeService fake;
    auto api = client(fake.baseUrl());
    // The refusal comes through the task like other failures, so callers handle it in the same
    // place.
    QCOMPARE(failureText(runTaskError(api->downloadBinary(QStringLiteral("zip"), 1, FactDocumentType::factura))),
             QStringLiteral("Formato no soportado: zip"));
    // Formats are compared with their case, so "PDF" is not taken for "pdf".
    QCOMPARE(failureText(runTaskError(api->downloadBinary(QStringLiteral("PDF"), 1, FactDocumentType::factura))),
             QStringLiteral("Formato no soportado: PDF"));
    // "cdr" is accepted for documents, as downloads shows, but not for a servicio.
    QCOMPARE(failureText(runTaskError(api->downloadServicioBinary(1, QStringLiteral("cdr"), true))),
             QStringLiteral("Formato no soportado: cdr"));
    // The format is checked before any traffic, so an unsupported one costs no request.
    QVERIFY(fake.requests().isEmpty());
}

void TstFacturacionApi::clientEndStopsRequest_data()
{
    QTest::addColumn<bool>("destroyClient");
    QTest::newRow("client destroyed") << true;
    QTest::newRow("login disposed") << false;
}

void TstFacturacionApi::clientEndStopsRequest()
{
    QFETCH(bool, destroyClient);
    FakeService fake;
    const QString path = kFacturacionEmitidos;
    // The reply is kept back until releaseHeld, which leaves the request open for as long as the
    // test needs.
    fake.on("GET", path, FakeResponse::json(200, "{\"items\":[{\"id\":1}]}").heldBack());
    auto login = std::make_shared<AbortScope>();
    std::unique_ptr<ComprobantesFacturacionApi> api;
    {
        // The scope is current only while the client is being built. The push has ended before the
        // request starts, so aborting the login can reach it only through a link made at
        // construction.
        const AbortScope::Push push(login);
        api = client(fake.baseUrl());
    }
    // The task is kept without waiting for it, so that the client can be ended while the request
    // is under way. It has to outlive the client in the first row.
    QCoro::Task<QList<QJsonObject>> call =
        api->requestList("GET", api->urlFor(path), std::nullopt, FacturacionDecoder::jsonObject, FacturacionApi::kDeadline);
    QSignalSpy held(&fake, &FakeService::requestHeld);
    // Runs the event loop until the service holds the request. Without this wait the end below
    // could come before anything was sent, and the test would not cover a request in flight.
    QVERIFY(held.wait(5000));
    if (destroyClient)
        api.reset();
    else
        login->abort();
    // Both ways of ending must finish the task with CancelledException instead of leaving it
    // waiting or reporting a network failure. The task is moved because it cannot be copied.
    QVERIFY(errorAs<CancelledException>(runTaskError(std::move(call), 5000)));
    fake.releaseHeld();
    // After the held reply is let go there is still just the one request: the cancelled call was
    // not tried again.
    QCOMPARE(fake.requestsTo("GET", path).size(), 1);
}

KORVAN_TEST_MAIN(TstFacturacionApi)

} // namespace tst_facturacion_api

#include "tst_facturacion_api.moc"
