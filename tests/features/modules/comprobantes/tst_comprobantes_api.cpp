/*
 * Runs the voucher API client against a fake HTTP service and checks both directions: the method,
 * path, query, headers and body it sends, and the value or error it makes of the answer. Tests
 * name an operation by a short text; one helper turns that text into a client call and the result
 * into bytes, while another gives the route to register on the fake, so both must know the same
 * names. Data tables supply the answers and the expectations. The failure cases cover refusals,
 * answers that never come and writes whose outcome cannot be known, and check that a write goes
 * out only once.
 */
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/comprobantes/domain/comprobante_registro_logic.h"

#include "core/api/write_outcome.h"

#include "fake_service.h"
#include "multipart_parts.h"
#include "routes/comprobantes_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

#include <memory>

namespace tst_comprobantes_api {

using namespace test_routes;
using namespace test_support;

namespace {

// Supplies the fixed token "tok" and organization "12" that the header checks look for. Tests that
// wait for a timeout pass a short deadline; the others keep the client's own.
std::unique_ptr<ComprobantesApi> client(const QString &base,
                                        std::chrono::milliseconds deadline = ComprobantesApi::kDeadline)
{
    return std::make_unique<ComprobantesApi>(
        base, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QStringLiteral("12"); },
        deadline);
}

// A plain function, not a coroutine: it hands on the client's task, so api must outlive that task.
// The tipo argument has no effect when xml is set.
QCoro::Task<QJsonObject> subir(ComprobantesApi &api, bool xml, QByteArray bytes, QString nombre,
                               std::optional<QString> tipo)
{
    if (xml)
        return api.uploadXmlFiscal(std::move(bytes), std::move(nombre));
    return api.uploadAdjunto(std::move(bytes), std::move(nombre), std::move(tipo));
}

Decimal montoDe(const char *text)
{
    // The optional is dereferenced without a check, so the text has to be a readable decimal
    // number.
    return *Decimal::fromString(QString::fromLatin1(text));
}

ImportesPorGasto montosDeConfirmacion()
{
    // Expense 9 stands before expense 2 on purpose: the expected request body keeps this order,
    // which would not show if the ids were already sorted.
    return {{9, montoDe("59.50")}, {2, montoDe("58.5")}};
}

// A draft as the sheet saves it: one item line and its metadata.
ComprobanteCompraCuerpo cuerpo()
{
    ComprobanteCompraCuerpo c;
    c.tipo = QStringLiteral("factura");
    c.serie = QStringLiteral("F001");
    c.numero = QStringLiteral("123");
    c.fechaEmision = QDate(2026, 3, 5);
    c.moneda = QStringLiteral("PEN");
    // The header amounts do not match the item line, 118.12 against 118, and the expected body has
    // both as given: neither is worked out from the other.
    c.subtotal = montoDe("100.10");
    c.igv = montoDe("18.02");
    c.total = montoDe("118.12");
    c.terceroNombreSnapshot = QStringLiteral("ACME SAC");
    c.metaJson.insert(QStringLiteral("id_archivo"), 3);
    ComprobanteDetalleApiDraft linea;
    linea.descripcion = QStringLiteral("Flete");
    linea.cantidad = Decimal::fromInteger(1);
    linea.precioUnitario = Decimal::fromInteger(118);
    linea.idGasto = 5;
    c.items.append(*buildComprobanteDetalleApiItem(linea, true));
    // The price of 118 is passed with true as the second argument, and the expected body splits it
    // into a subtotal of 100 and an igv of 18. The dereference relies on the draft being complete
    // enough to give an item.
    return c;
}

// QJsonObject keeps its keys sorted, so expected results are written in alphabetical order
// whatever the order in the answer. Anything that is neither object nor array becomes "null".
QByteArray compact(const QJsonValue &v)
{
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    return "null";
}

// Runs the named operation and gives its result as text.
QCoro::Task<QByteArray> llamar(ComprobantesApi &api, QString op)
{
    if (op == "listar") {
        // The limit of 2 is chosen against the answers: two items reach it and add " cortado", one
        // item does not.
        const ComprobantesListados l = co_await api.listar(2);
        QJsonArray items;
        for (const QJsonObject &o : l.items)
            items.append(o);
        co_return compact(items) + (l.posiblementeCortado ? QByteArray(" cortado") : QByteArray());
    }
    if (op == "listar sin sentido") {
        // A blank sentido has to leave the parameter out of the query, so only limit=300 is
        // expected.
        const ComprobantesListados l = co_await api.listar(300, QStringLiteral("  "));
        co_return QByteArray::number(l.items.size());
    }
    if (op == "obtener")
        co_return compact(co_await api.obtener(7));
    if (op == "crear")
        co_return compact(co_await api.crear(cuerpo()));
    if (op == "actualizar")
        co_return compact(co_await api.actualizarBorrador(7, cuerpo()));
    if (op == "confirmar")
        co_return compact(co_await api.confirmar(7));
    if (op == "confirmar con montos") {
        // The amounts sit in a local of this coroutine, so they stay alive while the call is
        // suspended, however the client takes them.
        const ImportesPorGasto montos = montosDeConfirmacion();
        co_return compact(co_await api.confirmar(7, montos));
    }
    if (op == "preview")
        co_return compact(co_await api.previewConfirmar(7));
    if (op == "constancia") {
        // The blank currency and the two zeros mean "not given": the expected body has just
        // id_gasto, monto and motivo.
        const Decimal monto = montoDe("40.10");
        co_return compact(co_await api.generarConstanciaSustento(5, monto, QStringLiteral("Sin comprobante"),
                                                                 QStringLiteral(" "), 0, 0));
    }
    if (op == "constancia completa") {
        // The counterpart with everything given: 8 is sent as id_pago, 7 as
        // id_comprobante_referencia, and " PEN " is trimmed.
        const Decimal monto = montoDe("40");
        co_return compact(co_await api.generarConstanciaSustento(5, monto, QStringLiteral("Peaje"),
                                                                 QStringLiteral(" PEN "), 8, 7));
    }
    if (op == "sugerir") {
        // The RUC is padded here and expected without spaces in the query. An empty optional is
        // turned into "none", so it can be told apart from an empty object.
        const std::optional<QJsonObject> s = co_await api.sugerirPrecioUnitario(31, QStringLiteral(" 20123456789 "));
        co_return s ? compact(*s) : QByteArray("none");
    }
    if (op == "candidatos") {
        QJsonArray items;
        for (const QJsonObject &o : co_await api.listarCandidatosProveedor(31))
            items.append(o);
        co_return compact(items);
    }
    if (op == "excluidos") {
        // The client returns a set, whose order is not fixed, so the values are sorted before they
        // are joined.
        QStringList rucs = (co_await api.listarRucsExcluidosOtroEconomico(31)).values();
        rucs.sort();
        co_return rucs.join(QLatin1Char(',')).toUtf8();
    }
    if (op == "descargar") {
        // No file and an empty file are different results; only the missing one becomes "none".
        const std::optional<QByteArray> bytes = co_await api.downloadArchivo(9);
        co_return bytes ? *bytes : QByteArray("none");
    }
    if (op == "extraer")
        co_return compact(co_await api.extraerArchivo(QByteArray("%PDF"), QStringLiteral("a.pdf")));
    if (op == "subir")
        co_return compact(co_await api.uploadAdjunto(QByteArray("%PDF"), QStringLiteral("a.pdf")));
    // An operation without a branch above stops the run where assertions are compiled in;
    // elsewhere it yields an empty result, and the comparison in the test has to catch it.
    Q_ASSERT_X(false, "llamar", qPrintable(op));
    co_return QByteArray();
}

// The method and path under which a test registers its answer on the fake, and which it later
// compares with the request received.
struct Ruta
{
    QByteArray method;
    QString path;
};

// Prefixes are compared where variants share a route: "confirmar con montos" goes where
// "confirmar" goes. The order of the branches does not matter as long as no prefix fits another
// operation.
Ruta rutaDe(const QString &op)
{
    if (op.startsWith(QLatin1String("listar")))
        return {"GET", kComprobantesLista};
    if (op == "obtener")
        return {"GET", kComprobante7};
    if (op == "crear")
        return {"POST", kComprobantesLista};
    if (op == "actualizar")
        return {"PATCH", kComprobante7};
    if (op.startsWith(QLatin1String("confirmar")))
        return {"POST", kComprobante7Confirmar};
    if (op == "preview")
        return {"GET", kComprobante7Preview};
    if (op.startsWith(QLatin1String("constancia")))
        return {"POST", kComprobantesConstancia};
    if (op == "sugerir")
        return {"GET", kComprobantesSugerencia};
    if (op == "candidatos")
        return {"GET", kComprobantesCandidatos};
    if (op == "excluidos")
        return {"GET", kComprobantesExcluidos};
    if (op == "descargar")
        return {"GET", kArchivo9Descarga};
    if (op == "subir")
        return {"POST", kComprobantesAdjunto};
    // The fallback is meant for "extraer", but any unknown name ends here too. A new operation
    // needs a branch in this function as well as in llamar, or its request will not match the
    // registered route.
    return {"POST", kComprobantesExtraer};
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which QTest then runs once
// per row. Each test starts its own fake service, so requests counted in one row never include
// those of another.
class TstComprobantesApi : public QObject
{
    Q_OBJECT
private slots:
    void uploads_data();
    void uploads();
    void refusals_data();
    void refusals();
    void uploadIsCutByItsDeadline();
    void operaciones_data();
    void operaciones();
    void errores_data();
    void errores();
    void tipoMimeInvalidoNoSale();
    void plazos_data();
    void plazos();
    void escriturasUnaVez_data();
    void escriturasUnaVez();
};

void TstComprobantesApi::uploads_data()
{
    // The suffix is added to the fake's address to try both forms of base URL. The expected path
    // is the same for both: /api/auth is added when missing and not doubled when present.
    QTest::addColumn<bool>("xml");
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<QString>("tipo"); // empty: none given
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("part");

    QTest::newRow("pdf, base without /api/auth")
        << false << "" << "application/pdf" << "/api/auth/comprobantes/upload-adjunto"
        << "file=factura.pdf (application/pdf)";
    // With no type given, the part is sent as application/octet-stream; the type is not guessed
    // from the .pdf ending.
    QTest::newRow("attachment without type, base already under /api/auth")
        << false << "/api/auth" << "" << "/api/auth/comprobantes/upload-adjunto"
        << "file=factura.pdf (application/octet-stream)";
    // The XML upload has its own route and a fixed part type, even though the file name here ends
    // in .pdf.
    QTest::newRow("xml") << true << "" << "" << "/api/auth/comprobantes/upload-xml-fiscal"
                         << "file=factura.pdf (application/xml)";
}

void TstComprobantesApi::uploads()
{
    QFETCH(bool, xml);
    QFETCH(QString, baseSuffix);
    QFETCH(QString, tipo);
    QFETCH(QString, path);
    QFETCH(QString, part);

    FakeService fake;
    fake.on("POST", path, FakeResponse::json(201, "{\"id_archivo\":77,\"nombre\":\"x\"}"));
    const auto api = client(fake.baseUrl() + baseSuffix);
    // The length is explicit because the content includes a zero byte: 18 characters of text plus
    // two bytes make 20. Without it the array would end at the zero, and the check of the body
    // would miss a client that cuts binary data.
    const QByteArray bytes("%PDF-1.4 contenido\x00\x01", 20);
    // The empty string of the table is turned into an absent type here, as the client is to be
    // tried with no type and not with a blank one.
    const QJsonObject answer = runTask(subir(*api, xml, bytes, QStringLiteral("factura.pdf"),
                                             tipo.isEmpty() ? std::nullopt : std::optional<QString>(tipo)));

    QCOMPARE(answer.value(QLatin1String("id_archivo")).toInt(), 77);
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest &sent = fake.requests().first();
    QCOMPARE(sent.path, path);
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(sent.header("x-organization-id"), QByteArray("12"));
    QVERIFY(sent.header("content-type").startsWith("multipart/form-data"));
    // One part is expected, described by its field name, file name and type; the content is
    // checked separately below.
    QCOMPARE(multipartParts(sent), QStringList{part});
    QVERIFY(sent.body.contains(bytes));
}

void TstComprobantesApi::refusals_data()
{
    QTest::addColumn<bool>("xml");
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("message");

    // Upload errors quote the raw body, JSON included, unlike the errors of creating or
    // confirming, which pick the detail out of it.
    QTest::newRow("attachment refused") << false << FakeResponse::json(413, "{\"detail\":\"Archivo muy grande\"}")
                                        << "Error subiendo adjunto (413): {\"detail\":\"Archivo muy grande\"}";
    QTest::newRow("xml refused") << true << FakeResponse::text(500, "boom") << "Error subiendo XML (500): boom";
    // A success status is not enough: an array carries no file id, so the call has to fail and not
    // return an empty object.
    QTest::newRow("2xx that is no object") << true << FakeResponse::json(200, "[1]")
                                           << "La respuesta del servidor al subir el archivo no se pudo leer.";
}

void TstComprobantesApi::refusals()
{
    QFETCH(bool, xml);
    QFETCH(FakeResponse, answer);
    QFETCH(QString, message);

    FakeService fake;
    // Both upload routes get the same answer, so a row only has to choose the kind of upload
    // through its xml flag.
    fake.on("POST", kComprobantesAdjunto, answer);
    fake.on("POST", kComprobantesXmlFiscal, answer);
    const auto api = client(fake.baseUrl());
    const std::exception_ptr error =
        runTaskError(subir(*api, xml, QByteArray("<a/>"), QStringLiteral("a.xml"), std::nullopt));
    QCOMPARE(errorMessage(error), message);
}

void TstComprobantesApi::uploadIsCutByItsDeadline()
{
    FakeService fake;
    fake.on("POST", kComprobantesAdjunto, FakeResponse::never());
    // 300 ms keeps the test short, while the fake never answers; only the client's own deadline
    // can end this call.
    const auto api = client(fake.baseUrl(), std::chrono::milliseconds(300));
    const std::exception_ptr error =
        runTaskError(api->uploadAdjunto(QByteArray("%PDF"), QStringLiteral("a.pdf"), QStringLiteral("application/pdf")));
    // The exception type and the wording are checked separately, since callers can act on the type
    // while users see the text.
    QVERIFY(errorAs<TimeoutException>(error));
    QCOMPARE(errorMessage(error), QStringLiteral("El servidor tardó demasiado en responder. Intentá de nuevo."));
}

void TstComprobantesApi::operaciones_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("result");

    // Two items for a limit of 2: the client cannot know whether more exist, so it marks the list
    // as possibly cut.
    QTest::newRow("list as long as its limit is marked cut")
        << "listar" << "" << QByteArray(R"({"items":[{"id_comprobante":1},{"id_comprobante":2}]})")
        << "limit=2&sentido=compra" << QByteArray() << QByteArray(R"([{"id_comprobante":1},{"id_comprobante":2}] cortado)");
    // One item under a limit of 2 is complete. The base ends in a slash here, which must not lead
    // to a double slash in the path.
    QTest::newRow("shorter list, base under /api/auth/") << "listar" << "/api/auth/"
                                                         << QByteArray(R"({"items":[{"id_comprobante":1}]})")
                                                         << "limit=2&sentido=compra" << QByteArray()
                                                         << QByteArray(R"([{"id_comprobante":1}])");
    // An answer without "items" counts as an empty list and not as an error.
    QTest::newRow("list answered by an empty object") << "listar sin sentido" << "/api/auth" << QByteArray("{}")
                                                      << "limit=300" << QByteArray() << QByteArray("0");
    QTest::newRow("read") << "obtener" << "" << QByteArray(R"({"data":{"id_comprobante":7}})") << "" << QByteArray()
                          << QByteArray(R"({"id_comprobante":7})");
    // The expected body is compared byte by byte, key order included. It is held in two pieces so
    // that como_borrador can stand between them when creating and be left out when updating.
    const QByteArray cabecera = R"({"sentido":"compra","tipo":"factura","serie":"F001","numero":"123",)"
                                R"("fecha_emision":"2026-03-05","moneda":"PEN","subtotal":100.1,"igv":18.02,)"
                                R"("total":118.12,"importe_incluye_igv":true,)";
    const QByteArray resto = R"("aplica_retencion":false,"tercero_nombre_snapshot":"ACME SAC","meta_json":{"id_archivo":3},)"
                             R"("items":[{"descripcion":"Flete","id_gasto":5,"cantidad":1,"precio_unitario":118,)"
                             R"("subtotal":100,"igv":18,"total":118}]})";
    QTest::newRow("create, keys in order, amounts as numbers")
        << "crear" << "" << QByteArray(R"({"data":{"id_comprobante":7,"estado":"borrador"}})") << "" << cabecera
        + QByteArray(R"("como_borrador":true,)") + resto << QByteArray(R"({"estado":"borrador","id_comprobante":7})");
    QTest::newRow("draft update without como_borrador")
        << "actualizar" << "" << QByteArray(R"({"data":{"id_comprobante":7}})") << "" << cabecera + resto
        << QByteArray(R"({"id_comprobante":7})");
    // Even with no amounts the request has a body, the empty object, and not zero bytes.
    QTest::newRow("confirm without amounts") << "confirmar" << "" << QByteArray(R"({"data":{"estado":"confirmado"}})")
                                             << "" << QByteArray("{}") << QByteArray(R"({"estado":"confirmado"})");
    QTest::newRow("confirm with amounts in order")
        << "confirmar con montos" << "" << QByteArray(R"({"data":{}})") << ""
        << QByteArray(R"({"montos_por_gasto":[{"id_gasto":9,"monto":59.5},{"id_gasto":2,"monto":58.5}]})")
        << QByteArray("{}");
    // The object under "data" is the result, without its wrapper; the next row shows what happens
    // when "data" is no object.
    QTest::newRow("preview data") << "preview" << "" << QByteArray(R"({"data":{"puede_confirmar":true}})") << ""
                                  << QByteArray() << QByteArray(R"({"puede_confirmar":true})");
    // Here "data" is the number 3, so the whole answer is returned instead. Its keys come out in
    // alphabetical order, which is why they are swapped against the input.
    QTest::newRow("preview without data") << "preview" << "" << QByteArray(R"({"puede_confirmar":false,"data":3})")
                                          << "" << QByteArray() << QByteArray(R"({"data":3,"puede_confirmar":false})");
    // The amount 40.10 is sent as the JSON number 40.1, without quotes or a trailing zero.
    QTest::newRow("certificate with only its three keys")
        << "constancia" << "" << QByteArray(R"({"data":{"id_constancia":4}})") << ""
        << QByteArray(R"({"id_gasto":5,"monto":40.1,"motivo":"Sin comprobante"})") << QByteArray(R"({"id_constancia":4})");
    QTest::newRow("certificate with payment, voucher and currency")
        << "constancia completa" << "" << QByteArray(R"({"data":{}})") << ""
        << QByteArray(R"({"id_gasto":5,"monto":40,"motivo":"Peaje","id_pago":8,"id_comprobante_referencia":7,"moneda":"PEN"})")
        << QByteArray("{}");
    QTest::newRow("price suggestion") << "sugerir" << "" << QByteArray(R"({"precio":12.5})")
                                      << "id_economico=31&ruc_proveedor=20123456789" << QByteArray()
                                      << QByteArray(R"({"precio":12.5})");
    // A suggestion is optional, so an unusable answer gives no suggestion and no error.
    QTest::newRow("price suggestion not an object") << "sugerir" << "" << QByteArray("[1]")
                                                    << "id_economico=31&ruc_proveedor=20123456789" << QByteArray()
                                                    << QByteArray("none");
    // The entry 2 is no object and is skipped, whereas the voucher list in errores_data fails on
    // such an entry.
    QTest::newRow("supplier candidates") << "candidatos" << "" << QByteArray(R"({"items":[{"ruc":"1"},2]})")
                                         << "id_economico=31&top_n=20" << QByteArray() << QByteArray(R"([{"ruc":"1"}])");
    QTest::newRow("excluded rucs: text, padded, number, 10 digits, null, other digits")
        << "excluidos" << ""
        << QByteArray(R"({"items":["20123456789"," 20123456789 ",20123456789,"2012345678",null,"2012345678x",)"
                      "\"\u0662\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\"]}")
        << "id_economico=31&min_peso=0.5" << QByteArray() << QByteArray("20123456789");
    QTest::newRow("excluded rucs without items") << "excluidos" << "" << QByteArray("{}")
                                                 << "id_economico=31&min_peso=0.5" << QByteArray() << QByteArray();
    // The bytes come back untouched, although the fake labels this answer as JSON.
    QTest::newRow("download") << "descargar" << "" << QByteArray("%PDF-bytes") << "" << QByteArray()
                              << QByteArray("%PDF-bytes");
    // The request is multipart, so the body column stays empty and operaciones checks the part
    // instead.
    QTest::newRow("extraction") << "extraer" << "" << QByteArray(R"({"data":{"total":118}})") << "" << QByteArray()
                                << QByteArray(R"({"total":118})");
}

void TstComprobantesApi::operaciones()
{
    QFETCH(QString, op);
    QFETCH(QString, baseSuffix);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, body);

    FakeService fake;
    const Ruta ruta = rutaDe(op);
    fake.on(ruta.method, ruta.path, FakeResponse::json(200, answer));
    const auto api = client(fake.baseUrl() + baseSuffix);

    QTEST(runTask(llamar(*api, op)), "result");
    // One operation has to cost one request; a hidden second one would fail here even if the
    // result is right.
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest &sent = fake.requests().first();
    QCOMPARE(sent.method, ruta.method);
    QCOMPARE(sent.path, ruta.path);
    QTEST(sent.query, "query");
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(sent.header("x-organization-id"), QByteArray("12"));
    if (op == "descargar") {
        // A download sends no body, so it must not announce a content type.
        QVERIFY(!sent.hasHeader("content-type"));
    } else if (op == "extraer") {
        // llamar passes no type for this file, and the part falls back to
        // application/octet-stream.
        QCOMPARE(multipartParts(sent), QStringList{"file=a.pdf (application/octet-stream)"});
    } else {
        // Byte equality also covers the calls without a body: their column is empty, so anything
        // sent would fail. The content type is only required when there is a body.
        QCOMPARE(sent.body, body);
        if (!body.isEmpty())
            QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
    }
}

void TstComprobantesApi::errores_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("message"); // empty: no error, `result` instead
    QTest::addColumn<QByteArray>("result");

    const QByteArray html = "<html><body>Bad gateway</body></html>";
    // Listing and reading quote the answer as received, so the message contains the whole JSON and
    // not just the "x".
    QTest::newRow("list refused, raw body") << "listar" << FakeResponse::json(500, R"({"detail":"x"})")
                                            << R"(Error listando comprobantes (500): {"detail":"x"})" << QByteArray();
    // One bad entry makes the whole list fail, so a voucher is not dropped from it silently.
    QTest::newRow("list entry not an object") << "listar" << FakeResponse::json(200, R"({"items":[1]})")
                                              << "La lista de comprobantes trae un registro que no es un objeto."
                                              << QByteArray();
    QTest::newRow("read refused") << "obtener" << FakeResponse::text(404, "no existe")
                                  << "Error obteniendo comprobante (404): no existe" << QByteArray();
    // Rule A, as these rows show it: a text detail is quoted alone, a detail object is quoted as
    // JSON, and without a detail the raw body is used. An empty body leaves the message ending
    // after the colon.
    QTest::newRow("create, rule A on a text detail") << "crear" << FakeResponse::json(422, R"({"detail":"Serie inválida"})")
                                                     << "Error creando comprobante (422): Serie inválida" << QByteArray();
    QTest::newRow("create, rule A on a detail object")
        << "crear" << FakeResponse::json(400, R"({"detail":{"mensaje":"m"}})")
        << R"(Error creando comprobante (400): {"mensaje":"m"})" << QByteArray();
    QTest::newRow("create, rule A on HTML") << "crear" << FakeResponse{400, html, {{"Content-Type", "text/html"}}}
                                            << "Error creando comprobante (400): " + QString::fromUtf8(html) << QByteArray();
    // Whether a proxy's 502 stored the voucher nobody knows: its page is no answer.
    QTest::newRow("create, a proxy's 502") << "crear" << FakeResponse{502, html, {{"Content-Type", "text/html"}}}
                                           << "Error creando comprobante (502): el servidor no confirmó la operación; "
                                              "puede que se haya registrado."
                                           << QByteArray();
    QTest::newRow("update, rule A on an empty body") << "actualizar" << FakeResponse::text(400, "")
                                                     << "Error actualizando comprobante (400): " << QByteArray();
    QTest::newRow("certificate, rule A without detail")
        << "constancia" << FakeResponse::json(409, R"({"error":"duplicada"})")
        << R"(Error generando constancia (409): {"error":"duplicada"})" << QByteArray();
    QTest::newRow("extraction, rule A") << "extraer" << FakeResponse::json(415, R"({"detail":"Formato no soportado"})")
                                        << "Error extrayendo archivo (415): Formato no soportado" << QByteArray();
    // Rule B looks inside a detail object: first mensaje, trimmed, then error_code, then the
    // object itself as JSON. The two spaces here count as no message, so the code is shown.
    QTest::newRow("confirm, rule B error code of a blank message")
        << "confirmar"
        << FakeResponse::json(409, R"({"detail":{"mensaje":"  ","error_code":"RECONCILE_TOTAL_MISMATCH"}})")
        << "Error confirmando comprobante (409): RECONCILE_TOTAL_MISMATCH" << QByteArray();
    QTest::newRow("confirm, rule B message first")
        << "confirmar" << FakeResponse::json(409, R"({"detail":{"mensaje":" No cuadra ","error_code":"X"}})")
        << "Error confirmando comprobante (409): No cuadra" << QByteArray();
    QTest::newRow("confirm, rule B detail object without words")
        << "confirmar" << FakeResponse::json(409, R"({"detail":{"campo":1}})")
        << R"(Error confirmando comprobante (409): {"campo":1})" << QByteArray();
    // A detail that is plain text is used directly, as under rule A; the two rules part only on
    // detail objects.
    QTest::newRow("preview, rule B text detail") << "preview" << FakeResponse::json(400, R"({"detail":"Sin gastos"})")
                                                 << "Error validando confirmación (400): Sin gastos" << QByteArray();
    QTest::newRow("preview, rule B on HTML") << "preview" << FakeResponse{500, html, {{"Content-Type", "text/html"}}}
                                             << "Error validando confirmación (500): " + QString::fromUtf8(html)
                                             << QByteArray();
    QTest::newRow("preview, rule B on an empty body") << "preview" << FakeResponse::text(503, "")
                                                      << "Error validando confirmación (503): " << QByteArray();
    // An empty message column marks the rows where a refusal is turned into "nothing found".
    // Suggestions, candidates, excluded RUCs and downloads treat a 404 this way.
    QTest::newRow("suggestion refused is none") << "sugerir" << FakeResponse::json(404, "{}") << ""
                                                << QByteArray("none");
    // The refused answer does carry an item, which shows that the status decides before the body
    // is read.
    QTest::newRow("candidates refused are none") << "candidatos" << FakeResponse::json(404, R"({"items":[{}]})") << ""
                                                 << QByteArray("[]");
    QTest::newRow("excluded rucs refused are none")
        << "excluidos" << FakeResponse::json(404, R"({"items":["20123456789"]})") << "" << QByteArray();
    QTest::newRow("missing file is none") << "descargar" << FakeResponse::text(404, "no") << "" << QByteArray("none");
}

void TstComprobantesApi::errores()
{
    QFETCH(QString, op);
    QFETCH(FakeResponse, answer);
    QFETCH(QString, message);

    FakeService fake;
    const Ruta ruta = rutaDe(op);
    fake.on(ruta.method, ruta.path, answer);
    const auto api = client(fake.baseUrl());
    // These rows expect a normal return, so the task is run for its value; a thrown error would
    // make the row fail.
    if (message.isEmpty()) {
        QTEST(runTask(llamar(*api, op)), "result");
        return;
    }
    QCOMPARE(errorMessage(runTaskError(llamar(*api, op))), message);
    // A refusal must not be tried again, whether it is a 4xx or a 5xx.
    QCOMPARE(fake.requests().size(), 1);
}

void TstComprobantesApi::tipoMimeInvalidoNoSale()
{
    FakeService fake;
    fake.on("POST", kComprobantesAdjunto, FakeResponse::json(200, R"({"id_archivo":1})"));
    const auto api = client(fake.baseUrl());
    // Three ways to be malformed: no slash, nothing after the slash, and a parameter without a
    // value.
    for (const QString &tipo : {QStringLiteral("pdf"), QStringLiteral("application/"), QStringLiteral("a/b; x")}) {
        const std::exception_ptr error = runTaskError(api->uploadAdjunto("%PDF", QStringLiteral("a.pdf"), tipo));
        QCOMPARE(errorMessage(error), QStringLiteral("El tipo de archivo «%1» no es válido.").arg(tipo));
        // The outcome is "refused" and not "unknown": the call fails before sending, so it is
        // certain that nothing was stored.
        QCOMPARE(int(writeOutcome(error)), int(WriteOutcome::refused));
    }
    // Checked before the valid upload below, whose request would otherwise be counted here.
    QVERIFY(fake.requests().isEmpty());

    // Spaces around the type are trimmed, and a complete parameter such as charset=utf-8 is kept
    // in the part's header.
    const QJsonObject answer =
        runTask(api->uploadAdjunto("%PDF", QStringLiteral("a.pdf"), QStringLiteral(" text/plain; charset=utf-8 ")));
    QCOMPARE(answer.value(QLatin1String("id_archivo")).toInt(), 1);
    QCOMPARE(multipartParts(fake.requests().first()), QStringList{"file=a.pdf (text/plain; charset=utf-8)"});
}

void TstComprobantesApi::plazos_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("message");

    const QString general = QStringLiteral("El servidor tardó demasiado en responder. Intentá de nuevo.");
    QTest::newRow("list") << "listar" << general;
    QTest::newRow("preview") << "preview" << general;
    QTest::newRow("candidates") << "candidatos" << general;
    // Downloading and extracting have deadlines and messages of their own, so the user learns
    // which step took too long.
    QTest::newRow("download") << "descargar" << "La descarga del archivo tardó demasiado. Intentá de nuevo.";
    QTest::newRow("extraction") << "extraer" << "La lectura del archivo tardó demasiado. Intentá de nuevo.";
}

void TstComprobantesApi::plazos()
{
    QFETCH(QString, op);
    FakeService fake;
    const Ruta ruta = rutaDe(op);
    fake.on(ruta.method, ruta.path, FakeResponse::never());
    const auto api = client(fake.baseUrl(), std::chrono::milliseconds(300));
    // The deadline given to the constructor does not cover file download and extraction; without
    // this call those two rows would wait for the client's own limits.
    api->setDeadlinesArchivos(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
    const std::exception_ptr error = runTaskError(llamar(*api, op));
    QVERIFY(errorAs<TimeoutException>(error));
    QTEST(errorMessage(error), "message");
}

void TstComprobantesApi::escriturasUnaVez_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<FakeWriteScenario>("scenario");

    // Crosses four writes with every scenario of the fake, so a scenario added there is tried here
    // without a change. The row name joins both, which tells a failing pair at once.
    for (const char *op : {"crear", "confirmar", "constancia", "subir"})
        for (FakeWriteScenario scenario : fake_write::all())
            QTest::addRow("%s, %s", op, fake_write::name(scenario)) << QString::fromLatin1(op) << scenario;
}

void TstComprobantesApi::escriturasUnaVez()
{
    QFETCH(QString, op);
    QFETCH(FakeWriteScenario, scenario);

    FakeService fake;
    const Ruta ruta = rutaDe(op);
    // The same route can answer, refuse or leave the client without an answer, depending on the
    // scenario. The last argument is the detail used when the service refuses.
    fake.onCreate(ruta.method, ruta.path, scenario, R"({"data":{"id_comprobante":7}})", QStringLiteral("Serie duplicada"));
    const auto api = client(fake.baseUrl(), std::chrono::milliseconds(300));
    const std::exception_ptr error = runTaskError(llamar(*api, op));

    // Checked ahead of the outcome and for each scenario: sending again after a lost answer could
    // store the voucher twice.
    QCOMPARE(fake.requests().size(), 1);
    if (scenario == FakeWriteScenario::answered) {
        QVERIFY(!error);
        return;
    }
    // If the service did answer, the write is known to be refused. If no answer of its own
    // arrived, the write may have been stored, so the only honest outcome is unknown.
    const WriteOutcome expected = fake_write::answers(scenario) ? WriteOutcome::refused : WriteOutcome::unknown;
    QCOMPARE(int(writeOutcome(error)), int(expected));
    const QString message = errorMessage(error);
    if (expected == WriteOutcome::refused)
        QCOMPARE(message, QStringLiteral("Serie duplicada"));
    // The message has to say something and must not expose an exception name or a proxy's
    // "Gateway" text; it is printed when the check fails.
    QVERIFY2(!message.trimmed().isEmpty() && !message.contains(QLatin1String("Exception"))
                 && !message.contains(QLatin1String("Gateway")),
             qPrintable(message));
}

KORVAN_TEST_MAIN(TstComprobantesApi)

} // namespace tst_comprobantes_api

#include "tst_comprobantes_api.moc"
