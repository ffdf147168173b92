/*
 * Checks `PagosApi` against a fake HTTP service from both sides: the method, path, query, headers
 * and JSON body it sends, and what it makes of the answers, including refusals, unreadable bodies
 * and timeouts. A test registers its answers, builds the API with `client`, runs a call to its end
 * with one of the `runTask` helpers and then looks at the result and the recorded requests. Where
 * a list of answers is registered for one route they are used up in order, so the order of the
 * calls in those tests is part of what they expect.
 */
#include "core/api/tesoreria_api_exception.h"
#include "features/modules/pagos/api/pagos_api.h"
#include "fake_service.h"
#include "multipart_parts.h"
#include "routes/comprobantes_routes.h"
#include "routes/finance_routes.h"
#include "routes/pagos_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <QTest>
#include "test_main.h"
#include "test_metatypes.h"

#include <functional>
#include <memory>

namespace tst_pagos_api {

using namespace test_routes;
using namespace test_support;

namespace {

// The token comes from a coroutine and the organization from a plain function; `requests` looks
// for both in the headers. The upload limit is a parameter so that the deadline test can shorten
// it.
std::unique_ptr<PagosApi> client(const QString &base, std::chrono::milliseconds upload = PagosApi::kUploadLimit)
{
    return std::make_unique<PagosApi>(
        base, []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, [] { return QStringLiteral("12"); },
        upload);
}

using Call = std::function<QCoro::Task<void>(PagosApi &)>;

// The items add up to the total: 100.5 + 50 = 150.5. The first sets the receipt flag and no third
// party, the second the reverse, so each optional field is seen once sent and once left out. No
// currency is set here, yet the bodies are expected to carry `PEN`.
PagoRegistro registro()
{
    PagoRegistro p;
    p.fechaPago = QDate(2025, 3, 5);
    p.idInstrumentoLibro = 4;
    p.monto = *Decimal::fromString(u"150.5");
    p.metodo = QStringLiteral("deposito");
    p.items = {{7, *Decimal::fromString(u"100.5"), true, std::nullopt},
               {8, Decimal::fromInteger(50), std::nullopt, 3}};
    return p;
}

} // namespace

} // namespace tst_pagos_api

// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed above and opened again below. Without it `Call` could not be a column of the test
// table.
Q_DECLARE_METATYPE(tst_pagos_api::Call)

namespace tst_pagos_api {

// Slots ending in `_data` fill the table for the slot of the same name, which then runs once per
// row. The other slots each go through several calls on one fake service.
class TstPagosApi : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void listsReadTolerantly();
    void saldo_data();
    void saldo();
    void bodies();
    void writes_data();
    void writes();
    void cerrarSinIdsSendsNothing();
    void obtenerPago_data();
    void obtenerPago();
    void upload();
    void uploadHeadDeadline();
    void downloadFallbacks();
    void candidatos();
};

// Each row is one call with the request expected from it. A base address that already ends in
// `/api/auth/` and a bare origin have to lead to the same paths.
void TstPagosApi::requests_data()
{
    QTest::addColumn<QString>("baseSuffix");
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");

    // The query lives in the closure, and the coroutine reads it from there. The closure must
    // therefore outlive the call, which the local `call` in `requests` ensures.
    const auto listPagos = [](PagosListQuery q) {
        return Call([q](PagosApi &api) -> QCoro::Task<void> { co_await api.listPagos(q); });
    };
    const auto listGastos = [](GastosListQuery q) {
        return Call([q](PagosApi &api) -> QCoro::Task<void> { co_await api.listGastos(q); });
    };
    // The payment list passes its limit on as given, 5000, while the expense list below cuts the
    // same number to 1000.
    QTest::newRow("payments, base under /api/auth/")
        << "/api/auth/" << listPagos({.idInstrumentoLibro = 4, .mes = QStringLiteral("2025-03"), .limit = 5000})
        << QByteArray("GET") << "/api/auth/pagos/" << "limit=5000&id_instrumento_libro=4&mes=2025-03";
    // No limit is set in this row, so the 200 in the query is the default. The two flags appear
    // only where they are set.
    QTest::newRow("payments, bare origin, flags")
        << "" << listPagos({.soloComprobanteModoParaTodos = true, .soloPagosRequierenComprobante = true}) << QByteArray("GET")
        << "/api/auth/pagos/" << "limit=200&solo_comprobante_modo_para_todos=true&solo_pagos_requieren_comprobante=true";
    QTest::newRow("expenses: limit clamped to 1000") << "" << listGastos({.limit = 5000}) << QByteArray("GET")
                                                     << "/api/auth/pagos/gastos" << "limit=1000";
    // The lower end of the range: a limit of 0 is sent as 1.
    QTest::newRow("expenses: limit at least 1")
        << "" << listGastos({.idEjecutora = 3, .mes = QStringLiteral("2025-04"), .limit = 0, .pendienteComprobante = true})
        << QByteArray("GET") << "/api/auth/pagos/gastos" << "limit=1&id_ejecutora=3&mes=2025-04&pendiente_comprobante=true";
    QTest::newRow("grouped payments")
        << "" << Call([](PagosApi &api) -> QCoro::Task<void> { co_await api.listPagosAgrupadosConGastos({.limit = 200}); })
        << QByteArray("GET") << "/api/auth/pagos/agrupados-con-gastos" << "limit=200";
    QTest::newRow("balance up to a date")
        << "" << Call([](PagosApi &api) -> QCoro::Task<void> { co_await api.getSaldoInstrumentoLibro(9, QDate(2025, 3, 5)); })
        << QByteArray("GET") << "/api/auth/pagos/saldo-instrumento/9" << "hasta=2025-03-05";
    // Without a date the query has to be empty, not a `hasta` without a value.
    QTest::newRow("balance, no query string")
        << "" << Call([](PagosApi &api) -> QCoro::Task<void> { co_await api.getSaldoInstrumentoLibro(9, std::nullopt); })
        << QByteArray("GET") << "/api/auth/pagos/saldo-instrumento/9" << "";
    QTest::newRow("treasury exception ids")
        << "" << Call([](PagosApi &api) -> QCoro::Task<void> { co_await api.idsGastoExcepcionTesoreriaRequerida(5); })
        << QByteArray("GET") << "/api/auth/pagos/5/excepcion-tesoreria-requerida" << "";
    QTest::newRow("confirm") << "" << Call([](PagosApi &api) -> QCoro::Task<void> { co_await api.confirmarPagoBorrador(5); })
                             << QByteArray("POST") << "/api/auth/pagos/5/confirmar" << "";
    // The caller gives only the id; `top_n=5` is added by default.
    QTest::newRow("supplier suggestions")
        << "" << Call([](PagosApi &api) -> QCoro::Task<void> { co_await api.candidatosProveedorResolvidos(31); })
        << QByteArray("GET") << "/api/auth/comprobantes/candidatos-proveedor-resolvidos" << "id_economico=31&top_n=5";
}

// The fake answers only at the expected method and path, and exactly one request may arrive, so a
// call that went elsewhere or asked twice fails here.
void TstPagosApi::requests()
{
    QFETCH(QString, baseSuffix);
    QFETCH(Call, call);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    FakeService fake;
    // One body serves every row: the lists and suggestions find an empty `items`, the balance
    // finds `saldo` and the confirmation finds a payment in `data`.
    fake.on(method, path, FakeResponse::json(200, R"({"saldo":1,"items":[],"data":{"id_pago":5}})"));
    const auto api = client(fake.baseUrl() + baseSuffix);
    runTask(call(*api));
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest &sent = fake.requests().first();
    QCOMPARE(sent.path, path);
    // Compared as text, so the order of the parameters counts as well.
    QTEST(sent.query, "query");
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(sent.header("x-organization-id"), QByteArray("12"));
}

// Lists are accepted in several wrappings, and an entry that cannot be read is dropped without
// failing the rest. Of the four expenses below, `"1"` is read as 1 and 3 is kept, while the id `x`
// and the bare 7 fall out, which leaves two.
void TstPagosApi::listsReadTolerantly()
{
    FakeService fake;
    fake.on("GET", kPagosGastos,
            FakeResponse::json(200, R"({"data":{"items":[{"id_gasto":"1"},{"id_gasto":"x"},7,{"id_gasto":3}]}})"));
    fake.on("GET", kPagos, FakeResponse::json(200, R"({"items":[],"data":[{"id_pago":1}]})"));
    // A bare array this time. The second entry has no payment and the third an unreadable id, so
    // one group is left.
    fake.on("GET", kPagosAgrupados,
            FakeResponse::json(200, R"([{"pago":{"id_pago":4},"gastos":[{"id_gasto":1}]},{"gastos":[]},{"pago":{"id_pago":"x"}}])"));
    const auto api = client(fake.baseUrl());
    const QList<GastoPendiente> gastos = runTask(api->listGastos({}));
    QCOMPARE(gastos.size(), 2);
    QCOMPARE(gastos.at(1).idGasto, qint64(3));
    // An empty top-level list wins over `data`.
    QCOMPARE(runTask(api->listPagos({})).size(), 0);
    const QList<PagoConGastosGrupo> grupos = runTask(api->listPagosAgrupadosConGastos({}));
    QCOMPARE(grupos.size(), 1);
    QCOMPARE(grupos.first().cantidadGastos(), 1);

    // Registering a route again replaces its earlier answer. The message joins the status and the
    // body.
    fake.on("GET", kPagosGastos, FakeResponse::json(500, "boom"));
    QCOMPARE(errorMessage(runTaskError(api->listGastos({}))), QStringLiteral("Error listando gastos (500): boom"));
    // A status of 200 is not enough: a body that is not JSON ends in a `DecodeException`, not in
    // an empty list.
    fake.on("GET", kPagosGastos, FakeResponse::text(200, "<html>"));
    QVERIFY(errorAs<DecodeException>(runTaskError(api->listGastos({}))));
}

// A balance that cannot be read has to fail and must not turn into 0, which would look like an
// empty account. The rows also fix where the value is looked for.
void TstPagosApi::saldo_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("saldo"); // empty: the call fails
    QTest::newRow("text with a decimal comma") << QByteArray(R"({"saldo":"1234,5"})") << "1234.5";
    // When both places have a value, the one inside `data` wins: -20.25, not 1.
    QTest::newRow("inside data") << QByteArray(R"({"data":{"saldo":-20.25},"saldo":1})") << "-20.25";
    QTest::newRow("data without saldo is read at the top") << QByteArray(R"({"data":{"x":1},"saldo":3})") << "3";
    QTest::newRow("no saldo is no zero") << QByteArray(R"({"data":{}})") << "";
    QTest::newRow("an unreadable saldo") << QByteArray(R"({"saldo":"abc"})") << "";
    // A null inside `data` still counts as present, so the 5 at the top is not used. Compare the
    // row above where `data` has no `saldo` key at all.
    QTest::newRow("null saldo inside data") << QByteArray(R"({"data":{"saldo":null},"saldo":5})") << "";
    QTest::newRow("not an object") << QByteArray("[1]") << "";
}

void TstPagosApi::saldo()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, saldo);
    FakeService fake;
    fake.on("GET", pagosSaldoInstrumentoPath(9), FakeResponse::json(200, body));
    const auto api = client(fake.baseUrl());
    const Outcome<Decimal> outcome = runTaskOutcome(api->getSaldoInstrumentoLibro(9, std::nullopt));
    // An empty expectation stands for failure. Otherwise the numbers are compared as decimals, not
    // as text.
    if (saldo.isEmpty()) {
        QVERIFY(errorAs<DecodeException>(outcome.error));
    } else {
        QVERIFY(!outcome.error);
        QCOMPARE(*outcome.value, *Decimal::fromString(saldo));
    }
}

// The bodies are compared byte by byte, so the order of the keys is fixed along with the values.
// Optional fields that are not set are left out, not sent as null.
void TstPagosApi::bodies()
{
    PagoRegistro p = registro();
    QCOMPARE(PagosApi::crearPagoBody(p).toJson(),
             QByteArray(R"({"fecha_pago":"2025-03-05","id_instrumento_libro":4,"monto":150.5,"moneda":"PEN","metodo":"deposito",)"
                        R"("items":[{"id_gasto":7,"monto_aplicado":100.5,"requiere_comprobante":true},{"id_gasto":8,"monto_aplicado":50,"id_tercero":3}],)"
                        R"("guardar_borrador":true})"));

    // From here the text fields carry stray blanks and capitals. The reference is trimmed, the
    // blank PDF name is dropped, ` Caja_Chica ` becomes `caja_chica` and `Yape` becomes `yape`.
    p.referencia = QStringLiteral(" op-1 ");
    p.nombrePdfVoucher = QStringLiteral("  ");
    p.pagoFileId = QStringLiteral("F9");
    p.modalidad = QStringLiteral(" Caja_Chica ");
    p.confirmarMontoAlto = true;
    p.medioPago = QStringLiteral("Yape");
    p.idBilletera = 2;
    p.metaJson = OrderedJsonObject{{QStringLiteral("comprobante_modo"), QStringLiteral("por_gasto")}};
    p.comisionBancaria = Decimal();
    // The part both bodies share is cut in two because a draft's changes carry `validar_fondos`
    // between the halves. `guardar_borrador` ends a new payment's body and is absent from the
    // changes.
    const QByteArray medio =
        R"("fecha_pago":"2025-03-05","id_instrumento_libro":4,"monto":150.5,"moneda":"PEN","metodo":"deposito",)"
        R"("items":[{"id_gasto":7,"monto_aplicado":100.5,"requiere_comprobante":true},{"id_gasto":8,"monto_aplicado":50,"id_tercero":3}],)"
        R"("referencia":"op-1","pago_file_id":"F9","modalidad":"caja_chica","confirmar_monto_alto":true,)";
    const QByteArray cola = R"("medio_pago":"yape","id_billetera":2,"meta_json":{"comprobante_modo":"por_gasto"},)";
    // A commission of 0 is left out of a new payment, sent as 0 on a draft's changes.
    QCOMPARE(PagosApi::crearPagoBody(p).toJson(), "{" + medio + cola + R"("guardar_borrador":true})");
    QCOMPARE(PagosApi::actualizarPagoBody({.idPago = 5, .datos = p, .validarFondos = true}).toJson(),
             "{" + medio + R"("validar_fondos":true,)" + cola + R"("comision_bancaria":0})");
    p.comisionBancaria = *Decimal::fromString(u"3.5");
    // An empty `meta_json` is left out altogether, so the commission follows directly on the
    // wallet. A commission of 3.5 is sent on a new payment, unlike the 0 before.
    p.metaJson = OrderedJsonObject();
    QVERIFY(PagosApi::crearPagoBody(p).toJson().endsWith(R"("id_billetera":2,"comision_bancaria":3.5,"guardar_borrador":true})"));
}

// Two marks steer the checks in `writes`. An id of 0 means the call fails; an error code of `-`
// means a general error, while an empty code means a `TesoreriaApiException` that carries no code.
void TstPagosApi::writes_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<qint64>("idPago"); // 0: fails
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("errorCode");

    QTest::newRow("created") << false << FakeResponse::json(201, R"({"data":{"id_pago":31,"estado":"borrador"}})") << qint64(31)
                             << "" << "";
    QTest::newRow("updated") << true << FakeResponse::json(200, R"({"data":{"id_pago":5}})") << qint64(5) << "" << "";
    // A 422 whose `detail` is an object becomes a treasury refusal with its trimmed `mensaje` and
    // its code.
    QTest::newRow("a treasury refusal")
        << false
        << FakeResponse::json(422, R"({"detail":{"error_code":"MODALIDAD_REQUERIDA","mensaje":" Elige la modalidad "}})")
        << qint64(0) << "Elige la modalidad" << "MODALIDAD_REQUERIDA";
    // The object has neither `mensaje` nor a code, so a fixed text is used and the code stays
    // empty. It is a treasury refusal all the same.
    QTest::newRow("a treasury refusal of a draft's changes")
        << true << FakeResponse::json(422, R"({"detail":{"advertencia":{"requiere_confirmacion":true}}})") << qint64(0)
        << "Solicitud no válida" << "";
    // Here `detail` is a list, so the general error is raised with the list as JSON in its
    // message.
    QTest::newRow("a 422 without a detail object")
        << false << FakeResponse::json(422, R"({"detail":[{"msg":"field required"}]})") << qint64(0)
        << R"(Error registrando pago: [{"msg":"field required"}])" << "-";
    QTest::newRow("a refusal without body") << true << FakeResponse::text(500, "") << qint64(0)
                                            << "Error actualizando borrador de pago: Sin respuesta" << "-";
    // Status 200 alone does not make a success: `data` holds no payment object, and the call
    // fails.
    QTest::newRow("a success without the payment") << false << FakeResponse::json(200, R"({"data":[1]})") << qint64(0)
                                                   << "Error registrando pago: la respuesta no trae el pago" << "-";
}

// Both routes get the same answer, and `update` picks between creating with POST and changing
// draft 5 with PATCH.
void TstPagosApi::writes()
{
    QFETCH(bool, update);
    QFETCH(FakeResponse, answer);
    QFETCH(qint64, idPago);
    QFETCH(QString, message);
    QFETCH(QString, errorCode);
    FakeService fake;
    fake.on("POST", kPagos, answer);
    fake.on("PATCH", pagoPath(5), answer);
    const auto api = client(fake.baseUrl());
    const Outcome<Pago> outcome = update ? runTaskOutcome(api->actualizarPagoBorrador({.idPago = 5, .datos = registro()}))
                                         : runTaskOutcome(api->crearPago(registro()));
    // One request in every row, the refused ones included: a write is not repeated, as a second
    // POST could create a second payment.
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(fake.requests().first().header("content-type"), QByteArray("application/json"));
    if (idPago) {
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->idPago, idPago);
        return;
    }
    QCOMPARE(errorMessage(outcome.error), message);
    const std::optional<TesoreriaApiException> refusal = errorAs<TesoreriaApiException>(outcome.error);
    // First the kind of error, then its code. The code is only looked at for a treasury refusal.
    QCOMPARE(refusal.has_value(), errorCode != QLatin1String("-"));
    if (refusal)
        QCOMPARE(refusal->errorCode().value_or(QString()), errorCode);
}

// Expenses are closed either by payment or by a list of ids, and at least one of the two must be
// given. A payment id of 0 counts as none, so with an empty list the call fails before anything is
// sent.
void TstPagosApi::cerrarSinIdsSendsNothing()
{
    FakeService fake;
    fake.on("POST", kPagosCerrarSinPago,
            FakeResponse::json(200, R"({"data":{"ids_gasto":[4,"x",0,"6"]}})"));
    const auto api = client(fake.baseUrl());
    QCOMPARE(errorMessage(runTaskError(api->cerrarGastosSinPago(0, {}, QStringLiteral("m"), QStringLiteral("tesoreria")))),
             QStringLiteral("Indique idsGasto o idPago para cerrar gastos"));
    QVERIFY(fake.requests().isEmpty());

    // The payment id wins over the list: `ids_gasto` is missing from the body although 1 and 2
    // were passed. In the answer `"6"` is read as 6, while `x` and 0 are dropped, which leaves 4
    // and 6.
    QCOMPARE(runTask(api->cerrarGastosSinPago(9, {1, 2}, QStringLiteral(" Sin saldo "), QStringLiteral("tesoreria"))),
             (QList<qint64>{4, 6}));
    QCOMPARE(fake.requests().last().body, QByteArray(R"({"motivo":"Sin saldo","tipo_cierre":"tesoreria","id_pago":9})"));
    // Without a payment the list is sent. The blank reason and the empty closing type are left out
    // of the body.
    runTask(api->cerrarGastosSinPago(std::nullopt, {1, 2}, QStringLiteral(" "), QString()));
    QCOMPARE(fake.requests().last().body, QByteArray(R"({"ids_gasto":[1,2]})"));

    fake.on("POST", kPagosCerrarSinPago,
            FakeResponse::json(400, R"({"detail":{"motivo":"requerido"}})"));
    // A payment id alone is enough to send the request. The object in `detail` appears as JSON in
    // the message.
    QCOMPARE(errorMessage(runTaskError(api->cerrarGastosSinPago(9, {}, QString(), QString()))),
             QStringLiteral(R"(Error cerrando gasto(s): {"motivo":"requerido"})"));
}

// A 404 gets a fixed text and its `detail` is not shown, while other refusals give the status and
// the detail. The last two rows are answers with status 200 that still fail, because the body or
// its `pago` is not what is needed.
void TstPagosApi::obtenerPago_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<QString>("message"); // empty: read
    QTest::newRow("read") << FakeResponse::json(200, R"({"pago":{"id_pago":5},"items":[{"id_gasto":7,"monto_aplicado":10}]})")
                          << "";
    QTest::newRow("missing") << FakeResponse::json(404, R"({"detail":"x"})") << "Pago no encontrado";
    QTest::newRow("refused") << FakeResponse::json(500, R"({"detail":"caído"})") << "Error obteniendo pago (500): caído";
    QTest::newRow("no object") << FakeResponse::json(200, "[]") << "Respuesta inválida al obtener pago";
    QTest::newRow("no payment") << FakeResponse::json(200, R"({"items":[]})") << "Respuesta sin cabecera de pago";
}

void TstPagosApi::obtenerPago()
{
    QFETCH(FakeResponse, answer);
    QFETCH(QString, message);
    FakeService fake;
    fake.on("GET", pagoPath(5), answer);
    const auto api = client(fake.baseUrl());
    const Outcome<PagoConItemsDetalle> outcome = runTaskOutcome(api->obtenerPagoConItems(5));
    // An empty message stands for a successful read, where the one item has to arrive with the
    // payment.
    if (message.isEmpty()) {
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->items.size(), 1);
    } else {
        QCOMPARE(errorMessage(outcome.error), message);
    }
}

// Three uploads take the three answers in turn: a numeric file id without a name, a complete
// answer, and a refusal.
void TstPagosApi::upload()
{
    FakeService fake;
    fake.on("POST", kPagosSubirVoucher,
            QList<FakeResponse>{FakeResponse::json(200, R"({"file_id":77})"),
                                FakeResponse::json(200, R"({"file_id":"a1","nombre_pdf_voucher":"guardado.pdf"})"),
                                FakeResponse::json(413, R"({"detail":"muy grande"})")});
    const auto api = client(fake.baseUrl());
    const VoucherSubido sinNombre = runTask(api->uploadVoucher(QStringLiteral("recibo"), QByteArray("%PDF-1.4 x")));
    // The number 77 is read as the text `77`. As the service returns no name, the one passed in is
    // kept, without the extension.
    QCOMPARE(sinNombre.fileId, QStringLiteral("77"));
    QCOMPARE(sinNombre.nombrePdfVoucher, QStringLiteral("recibo"));
    const FakeRequest &sent = fake.requests().first();
    // `.pdf` is added to the name of the part that is sent, because `recibo` has none.
    QCOMPARE(multipartParts(sent), QStringList{QStringLiteral("file=recibo.pdf (application/pdf)")});
    QVERIFY(sent.header("content-type").startsWith("multipart/form-data"));

    const VoucherSubido conNombre = runTask(api->uploadVoucher(QStringLiteral("Recibo.PDF"), QByteArray("%PDF-1.4 y")));
    // `Recibo.PDF` already ends in the extension, whatever its case, so nothing is added to it.
    QCOMPARE(multipartParts(fake.requests().at(1)), QStringList{QStringLiteral("file=Recibo.PDF (application/pdf)")});
    // The name returned by the service takes precedence over the one passed in.
    QCOMPARE(conNombre.nombrePdfVoucher, QStringLiteral("guardado.pdf"));
    QCOMPARE(errorMessage(runTaskError(api->uploadVoucher(QStringLiteral("r"), QByteArray("%PDF")))),
             QStringLiteral("Error subiendo voucher: muy grande"));
}

// An upload has one limit for the head of the answer and one for reading its body. Both end the
// call, and the message tells which part was late.
void TstPagosApi::uploadHeadDeadline()
{
    FakeService fake;
    fake.on("POST", kPagosSubirVoucher, FakeResponse::never());
    // 300 ms keep the test short; the fake does not answer at all, so a longer limit would only
    // add waiting.
    const auto api = client(fake.baseUrl(), std::chrono::milliseconds(300));
    const std::exception_ptr error = runTaskError(api->uploadVoucher(QStringLiteral("r"), QByteArray("%PDF-1.4")));
    QVERIFY(errorAs<TimeoutException>(error));
    QCOMPARE(errorMessage(error), QStringLiteral("Subir voucher (sin respuesta del servidor)"));

    // The body's own limit once the head has come; long enough for a busy
    // machine to deliver the head first.
    fake.on("POST", kPagosSubirVoucher,
            FakeResponse::json(200, R"({"file_id":"1","nombre_pdf_voucher":"a.pdf"})").inSteps(4));
    const auto lento = client(fake.baseUrl(), std::chrono::milliseconds(3000));
    const std::exception_ptr cut = runTaskError(lento->uploadVoucher(QStringLiteral("r"), QByteArray("%PDF-1.4")));
    QCOMPARE(errorMessage(cut), QStringLiteral("Subir voucher (leyendo respuesta)"));
}

// A voucher can come from the stored file or from the voucher endpoint. The two lists below are
// used up across the calls that follow, so moving or adding a call shifts the answers of the later
// ones.
void TstPagosApi::downloadFallbacks()
{
    FakeService fake;
    fake.on("GET", archivoDescargaPath(77),
            QList<FakeResponse>{FakeResponse::text(200, ""), FakeResponse::text(200, "%PDF-archivo")});
    fake.on("GET", kPagosVoucherDescarga,
            QList<FakeResponse>{FakeResponse::text(200, "%PDF-voucher"), FakeResponse::text(404, "no"),
                                FakeResponse::text(200, "%PDF-por-pago")});
    const auto api = client(fake.baseUrl());

    // The stored file gives nothing: the voucher endpoint is asked.
    QCOMPARE(runTask(api->downloadVoucher(QStringLiteral(" Archivos/77/Download "), QStringLiteral(" v.pdf "), 3)),
             std::optional<QByteArray>("%PDF-voucher"));
    // Two requests: the empty file first, then the voucher endpoint. ` Archivos/77/Download ` was
    // read as stored file 77 in spite of the blanks and capitals.
    QCOMPARE(fake.requests().size(), 2);
    const QUrlQuery voucher(fake.requests().at(1).query);
    QCOMPARE(fake.requests().at(1).path, kPagosVoucherDescarga);
    // Decoded before comparing, so it does not matter how the slashes were escaped. The reference
    // is passed on trimmed but with its capitals.
    QCOMPARE(voucher.queryItemValue(QStringLiteral("file_id"), QUrl::FullyDecoded), QStringLiteral("Archivos/77/Download"));
    QCOMPARE(voucher.queryItemValue(QStringLiteral("nombre")), QStringLiteral("v.pdf"));
    QCOMPARE(voucher.queryItemValue(QStringLiteral("id_pago")), QStringLiteral("3"));
    QVERIFY(!fake.requests().at(1).hasHeader("content-type"));

    // The stored file gives bytes: nothing more is asked.
    QCOMPARE(runTask(api->downloadVoucher(QStringLiteral("77"), std::nullopt, std::nullopt)),
             std::optional<QByteArray>("%PDF-archivo"));
    // The count goes from 2 to 3: only the stored file was asked.
    QCOMPARE(fake.requests().size(), 3);

    // A reference that names no stored file goes to the voucher endpoint; a refusal is none.
    QCOMPARE(runTask(api->downloadVoucher(QStringLiteral("abc"), std::nullopt, std::nullopt)), std::optional<QByteArray>());
    // The 404 gave an empty result, not an exception. Parameters without a value are left out of
    // the query.
    QCOMPARE(fake.requests().last().query, QStringLiteral("file_id=abc"));

    // No reference: by payment only, and nothing at all without one.
    QCOMPARE(runTask(api->downloadVoucher(QString(), QStringLiteral("p.pdf"), 3)), std::optional<QByteArray>("%PDF-por-pago"));
    QCOMPARE(fake.requests().last().query, QStringLiteral("nombre=p.pdf&id_pago=3"));
    // The count is taken just before the last call. A blank reference with payment id 0 leaves
    // nothing to ask for, so it has to stay the same.
    const qsizetype antes = fake.requests().size();
    QCOMPARE(runTask(api->downloadVoucher(QStringLiteral("  "), std::nullopt, 0)), std::optional<QByteArray>());
    QCOMPARE(fake.requests().size(), antes);
}

// The suggestions are read leniently. The four calls below take the four answers in order.
void TstPagosApi::candidatos()
{
    FakeService fake;
    fake.on("GET", kCandidatosProveedor,
            QList<FakeResponse>{FakeResponse::json(200, R"({"items":[{"ruc":"20100"},1,{"ruc":"20200"}]})"),
                                FakeResponse::json(201, R"({"items":[{"ruc":"20100"}]})"),
                                FakeResponse::json(200, R"({"items":{}})"), FakeResponse::json(200, "[]")});
    const auto api = client(fake.baseUrl());
    // The bare 1 between the two objects is skipped, which leaves two suppliers.
    QCOMPARE(runTask(api->candidatosProveedorResolvidos(31)).size(), 2);
    // The 201 carries a supplier, but only the 200 answers are read, so the list is empty.
    QCOMPARE(runTask(api->candidatosProveedorResolvidos(31)).size(), 0);
    // `items` is an object here, not a list, and counts as no suggestions.
    QCOMPARE(runTask(api->candidatosProveedorResolvidos(31)).size(), 0);
    // A body that is not an object at all is an error, unlike the unusable `items` before it.
    QVERIFY(errorAs<DecodeException>(runTaskError(api->candidatosProveedorResolvidos(31))));
}

// The class with `Q_OBJECT` lives in this .cpp, so the moc file included at the end supplies its
// meta-object, which the test run needs to find the slots.
KORVAN_TEST_MAIN(TstPagosApi)

} // namespace tst_pagos_api

#include "tst_pagos_api.moc"
