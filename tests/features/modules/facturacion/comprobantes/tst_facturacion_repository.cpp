/*
 * Runs the billing client code through Qt Test, mostly against a fake HTTP service. Apart from
 * comprobanteNuevo, which compares plain values, the tests register canned answers, build a client
 * on the fake's address, run the returned task to its end and then check two things: what the
 * caller got and which requests the fake recorded. Routes are registered before the first call,
 * and recorded requests are read by position, so the order of calls in a test matters. Each test
 * builds its own fake and client, so no state passes from one to the next. Many tables mark a
 * failing row with a special value, such as -1 rows or an empty text, which the test reads to
 * choose its branch.
 */
#include "core/api/write_outcome.h"
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"
#include "features/modules/facturacion/operaciones/repositories/reenvio_service.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"

#include "fake_service.h"
#include "manual_task.h"
#include "facturacion_test_support.h"
#include "routes/facturacion_routes.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTest>
#include <QUrlQuery>
#include "test_main.h"

#include <functional>
#include <memory>
#include <numeric>
#include <tuple>

namespace tst_facturacion_repository {

using namespace test_routes;
using namespace test_support;

namespace {

using facturacion_test::obj;
using facturacion_test::failureText;
using facturacion_test::billingClient;
using facturacion_test::cortos;

// Dereferences the parse result without a check, so the text must be a valid decimal literal. It
// is meant for constants written in the tests, not for input under test.
Decimal dec(const char *text)
{
    return *Decimal::fromString(QString::fromLatin1(text));
}

// One page of the day's documents: (id, type code, client document).
QByteArray paginaDelDia(const QList<std::tuple<qint64, const char *, const char *>> &filas)
{
    // The rows carry neither a "serie" nor a "totales" field, so a comparison against them can
    // rest only on type, number, day and client.
    QJsonArray items;
    for (const auto &[id, tipo, cliente] : filas)
        items.append(QJsonObject{{"id", id},
                                 {"tipo_documento", tipo},
                                 {"numero_completo", QStringLiteral("F001-%1").arg(id)},
                                 {"fecha_emision", "2026-03-10"},
                                 {"cliente", QJsonObject{{"num_doc", cliente}}}});
    // Page 1 of 1 is named as the last, so a reader that follows the paging stops after one
    // request. The look-up counts in emitirUnaVez depend on this: one look-up is one GET.
    return QJsonDocument(QJsonObject{{"items", items},
                                     {"paginacion", QJsonObject{{"pagina_actual", 1}, {"ultima_pagina", 1}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace


// Qt Test runs the private slots in the order declared and skips those ending in _data as tests of
// their own. A slot X with a matching X_data runs once per row of that table; one without, such as
// emitirSendsBodyAndReturnsAnswer, runs once. Renaming one of a pair without the other breaks the
// link, and QFETCH then finds no data.
class TstFacturacionRepository : public QObject
{
    Q_OBJECT
private slots:
    void comprobanteNuevo_data();
    void comprobanteNuevo();
    void emitirUnaVez_data();
    void emitirUnaVez();
    void dayListPages_data();
    void dayListPages();
    void unpagedLists_data();
    void unpagedLists();
    void prepararFacturaQuery_data();
    void prepararFacturaQuery();
    void prepararFacturaAnswers_data();
    void prepararFacturaAnswers();
    void emitirSendsBodyAndReturnsAnswer();
    void crearComprobante_data();
    void crearComprobante();
    void issuingIsSentOnceOnTimeout();
    void attachSkipAndLink();
    void candidatesAndFiscalState();
    void historicalDescriptions_data();
    void historicalDescriptions();
    void serviceFilesUnderTheirLimit();

    void guideListQuery();
    void guideDetailCoercion_data();
    void guideDetailCoercion();
    void guideIssuingAndCorrecting();
    void guideDownloads();
    void transferMotives_data();
    void transferMotives();
};

// ---- the inbox lists ----

void TstFacturacionRepository::unpagedLists_data()
{
    // This number is the index into the paths and limits arrays of the test, and it also picks the
    // call to run, so the three must keep the same order.
    QTest::addColumn<int>("which"); // 0 pending services, 1 registered vouchers, 2 registered carrier guides
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("rows");      // -1: fails
    QTest::addColumn<QString>("failure");
    // The nine answers below are repeated for the three lists, giving 27 runs, because the lists
    // are expected to read an answer by the same rules. The tag puts the list's number before the
    // row name, so a failure reads as "1: refused" and names stay distinct.
    for (int which = 0; which < 3; ++which) {
        const QByteArray tag = QByteArray::number(which) + ": ";
        QTest::newRow(tag + "two rows") << which << 200 << QByteArray("{\"ok\":true,\"items\":[{\"id_servicio\":1},{}]}")
                                        << 2 << QString();
        // A missing "items" is an empty list and no error, while an "items" of the wrong type,
        // further down, fails. Only absence is forgiven.
        QTest::newRow(tag + "no items") << which << 200 << QByteArray("{\"ok\":true}") << 0 << QString();
        // Only a JSON false refuses the answer. The text "false" is not taken as a boolean, so the
        // one item is still returned.
        QTest::newRow(tag + "ok as text is not false")
            << which << 200 << QByteArray("{\"ok\":\"false\",\"items\":[{}]}") << 1 << QString();
        QTest::newRow(tag + "ok false in a 200") << which << 200
                                                 << QByteArray("{\"ok\":false,\"error\":\"Sin permiso\"}") << -1
                                                 << QStringLiteral("Sin permiso");
        // The body gives no reason, so the failure falls back to a general text instead of an
        // empty one.
        QTest::newRow(tag + "refused") << which << 500 << QByteArray("{}") << -1 << QStringLiteral("Error API");
        QTest::newRow(tag + "items not a list")
            << which << 200 << QByteArray("{\"items\":{}}") << -1
            << QStringLiteral("Respuesta inválida del servidor: \"items\" no es una lista.");
        QTest::newRow(tag + "an element that is no object")
            << which << 200 << QByteArray("{\"items\":[{},1]}") << -1
            << QStringLiteral("Respuesta inválida del servidor: un elemento de la lista no es un objeto.");
        // The first element is fine and the second has a text where a number belongs. The call
        // must fail as a whole and not return the one good row, since a shortened list would look
        // complete to the caller.
        QTest::newRow(tag + "an ill-typed id fails the whole list")
            << which << 200 << QByteArray("{\"items\":[{},{\"id_servicio\":\"3\"}]}") << -1
            << QStringLiteral("Respuesta inválida del servidor: \"id_servicio\" no es un número.");
        QTest::newRow(tag + "no JSON") << which << 200 << QByteArray("<html>") << -1
                                       << QStringLiteral("Respuesta no JSON del servidor: <html>");
    }
}

void TstFacturacionRepository::unpagedLists()
{
    QFETCH(int, which);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, rows);
    QFETCH(QString, failure);
    const QString paths[] = {kFacturacionServiciosPendientes,
                             kFacturacionServiciosRegistradosExternos,
                             kFacturacionGrtRegistradasExternas};
    // The guides ask for twice as many rows as the two service lists, and in each case the limit
    // is the whole query: any further parameter would fail the comparison below.
    const QString limits[] = {QStringLiteral("limit=200"), QStringLiteral("limit=200"), QStringLiteral("limit=400")};
    // The fake is declared first and so destroyed last: the client and the repository that use its
    // address go before it. The other tests keep the same order.
    FakeService fake;
    fake.on("GET", paths[which], FakeResponse{status, body, {{"Content-Type", "application/json"}}});
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    // The three calls return lists of different element types. Each branch copies only the error
    // and the row count into this common shape, so the checks after the branches are written once.
    // The value stays unset on failure, which is why it is read only after the error check.
    Outcome<qsizetype> outcome;
    if (which == 0) {
        const auto o = runTaskOutcome(repository.listarPendientes());
        outcome.error = o.error;
        if (o.value)
            outcome.value = o.value->size();
    } else if (which == 1) {
        const auto o = runTaskOutcome(repository.listarRegistradosExternos());
        outcome.error = o.error;
        if (o.value)
            outcome.value = o.value->size();
    } else {
        const auto o = runTaskOutcome(api->guias.listarGrtRegistradasExternas());
        outcome.error = o.error;
        if (o.value)
            outcome.value = o.value->size();
    }
    // Checked before the rows are split into good and bad, so it holds for the 500 and the
    // unreadable answers too: a failed read is not repeated behind the caller's back.
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(fake.requests().at(0).query, limits[which]);
    QCOMPARE(fake.requests().at(0).header("Authorization"), QByteArray("Bearer tok"));
    if (rows < 0) {
        QCOMPARE(failureText(outcome.error), failure);
        return;
    }
    QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
    QCOMPARE(*outcome.value, qsizetype(rows));
}

// ---- service invoicing ----

void TstFacturacionRepository::prepararFacturaQuery_data()
{
    QTest::addColumn<FacturaServicioParametros>("parametros");
    QTest::addColumn<QString>("query");
    // With nothing given the query is empty, not a list of bare keys.
    QTest::newRow("nothing given") << FacturaServicioParametros{} << QString();
    FacturaServicioParametros adelanto;
    adelanto.adelanto = dec("150");
    // A text of blanks and a null text both count as not given and leave no key in the query. Only
    // the advance remains, and the whole number 150 is written with one decimal, as 150.0.
    adelanto.tipoMineral = QStringLiteral("  ");
    adelanto.cuota2Fecha = QString();
    QTest::newRow("only an advance of 150") << adelanto << QStringLiteral("adelanto=150.0");
    // Outer blanks are trimmed while the inner one is kept and encoded, so " Oro fino " becomes
    // Oro+fino. The expected text also fixes the order of the keys, since the query is compared as
    // one string.
    FacturaServicioParametros todo{QStringLiteral(" Oro fino "), 3, dec("150.5"), 2, dec("100"),
                                   QStringLiteral(" 2026-02-01"), QStringLiteral("2026-03-01 ")};
    QTest::newRow("everything, in order")
        << todo
        << QStringLiteral("tipo_mineral=Oro+fino&id_modelo=3&adelanto=150.5&numero_cuotas=2&cuota_1_monto=100.0"
                          "&cuota_1_fecha=2026-02-01&cuota_2_fecha=2026-03-01");
}

void TstFacturacionRepository::prepararFacturaQuery()
{
    QFETCH(FacturaServicioParametros, parametros);
    QFETCH(QString, query);
    FakeService fake;
    // The answer has a whole number for the total, and the test expects it back as the decimal
    // 118, read from inside "data".
    fake.on("GET", prepararFacturaPath(8), FakeResponse::json(200, "{\"data\":{\"total\":118}}"));
    fake.on("POST", emitirFacturaServicioPath(8), FakeResponse::json(200, "{\"ok\":true}"));
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    QCOMPARE(runTask(repository.prepararFactura(8, parametros)).total(), dec("118"));
    // Runs after the preparation has finished, so the GET is request 0 and this POST is request 1.
    // Both calls get the same parameters: the first puts them in the query, the second in the
    // body. The body is compared with what toBody() gives, so this test proves that the repository
    // sends it unchanged, not what its keys are.
    runTask(repository.emitirFacturaServicio(8, parametros));
    QCOMPARE(fake.requests().at(0).query, query);
    // Issuing sends what was prepared.
    QCOMPARE(fake.requests().at(1).body, parametros.toBody().toJson());
}

void TstFacturacionRepository::prepararFacturaAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("tipo"); // empty: fails
    QTest::addColumn<QString>("failure");
    // An "ok" of false does not refuse a preparation as long as "data" is there. This differs from
    // the lists and from issuing, where the same flag is a failure.
    QTest::newRow("data") << 200 << QByteArray("{\"ok\":false,\"data\":{\"tipo_comprobante\":\"03\"}}") << "03"
                          << QString();
    QTest::newRow("no data: the whole answer") << 200 << QByteArray("{\"tipo_comprobante\":\"01\",\"total\":5}") << "01"
                                               << QString();
    // Null counts as absent, so the top level is read. A list in the next row is present but of
    // the wrong type, and that fails instead of falling back.
    QTest::newRow("null data: the whole answer") << 200 << QByteArray("{\"data\":null,\"tipo_comprobante\":\"03\"}")
                                                 << "03" << QString();
    QTest::newRow("data is a list") << 200 << QByteArray("{\"data\":[]}") << QString()
                                    << QStringLiteral("Respuesta inválida del servidor: \"data\" no es un objeto.");
    QTest::newRow("no JSON") << 200 << QByteArray("") << QString() << QStringLiteral("Respuesta vacía (no JSON)");
    QTest::newRow("refused") << 404 << QByteArray("{\"detail\":\"Servicio no encontrado\"}") << QString()
                             << QStringLiteral("Servicio no encontrado");
}

void TstFacturacionRepository::prepararFacturaAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, tipo);
    QFETCH(QString, failure);
    FakeService fake;
    fake.on("GET", prepararFacturaPath(8), FakeResponse{status, body, {}});
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    const auto outcome = runTaskOutcome(repository.prepararFactura(8));
    // An empty type in the row means that a failure is expected. A row that should succeed must
    // therefore name a type code, or its missing error would be compared with the failure text.
    if (tipo.isEmpty()) {
        QCOMPARE(failureText(outcome.error), failure);
        return;
    }
    QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
    QCOMPARE(outcome.value->tipoComprobanteCodigo(), tipo);
}

void TstFacturacionRepository::emitirSendsBodyAndReturnsAnswer()
{
    FakeService fake;
    // The answers are served one per request, in this order, so the three calls below must stay in
    // the same order: a good answer with a warning in it, a 500, and a refusal carried by a 200.
    fake.on("POST", emitirFacturaServicioPath(8),
            QList<FakeResponse>{FakeResponse::json(200, "{\"ok\":true,\"registro_local_error\":\"x\"}"),
                                FakeResponse::json(500, "{\"mensaje\":\"Caído\"}"),
                                FakeResponse::json(200, "{\"exito\":false,\"error\":\"Serie vencida\"}")});
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    // A 2xx answer comes back as it is, for the caller to read its record.
    const QJsonObject answer = runTask(repository.emitirFacturaServicio(8));
    QCOMPARE(answer.value(QStringLiteral("registro_local_error")).toString(), QStringLiteral("x"));
    // Without parameters the body is an empty object, not an empty body, and it is still declared
    // as JSON.
    QCOMPARE(fake.requests().at(0).body, QByteArray("{}"));
    QCOMPARE(fake.requests().at(0).header("Content-Type"), QByteArray("application/json"));
    // The reason is read from "mensaje" here and from "error" in the next call, so both keys have
    // to be understood as the service's own words.
    QCOMPARE(failureText(runTaskError(repository.emitirFacturaServicio(8))), QStringLiteral("Caído"));
    // A refusal inside a 2xx is a refusal, in the service's words.
    const std::exception_ptr rehusada = runTaskError(repository.emitirFacturaServicio(8));
    QCOMPARE(failureText(rehusada), QStringLiteral("Serie vencida"));
    // The kind of failure matters as much as its text. Refused says that nothing was issued, so
    // the user may correct and send again; unknown would mean that the document may exist.
    QCOMPARE(int(writeOutcome(rehusada)), int(WriteOutcome::refused));
}

void TstFacturacionRepository::crearComprobante_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonObject>("expected");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("resultado"); // the outcome of a failure
    // The status says created but the body cannot be read. The result is unknown and not refused,
    // because treating it as a refusal would invite a second send of a document that may already
    // have been issued.
    QTest::newRow("no JSON: it may exist") << 201 << QByteArray("creado") << QJsonObject()
                                          << QStringLiteral("Respuesta no JSON del servidor: creado")
                                          << int(WriteOutcome::unknown);
    // With a true "ok" the caller gets the inner object {"id":4} and not the wrapper around it.
    // The last column is 0 in the rows that succeed and is not read there.
    QTest::newRow("ok with data unwrapped") << 200 << QByteArray("{\"ok\":true,\"data\":{\"id\":4}}")
                                            << obj("{\"id\":4}") << QString() << 0;
    // The text "true" is neither a success flag nor a refusal, so the answer is handed back whole,
    // with its "data" still inside.
    QTest::newRow("ok as text is not true") << 200 << QByteArray("{\"ok\":\"true\",\"data\":{\"id\":4}}")
                                            << obj("{\"ok\":\"true\",\"data\":{\"id\":4}}") << QString() << 0;
    QTest::newRow("ok false is a refusal") << 200 << QByteArray("{\"ok\":false,\"error\":\"SUNAT\"}") << QJsonObject()
                                           << QStringLiteral("SUNAT") << int(WriteOutcome::refused);
    QTest::newRow("estado false is a refusal") << 200 << QByteArray("{\"estado\":false,\"error\":\"Serie\"}")
                                               << QJsonObject() << QStringLiteral("Serie") << int(WriteOutcome::refused);
    // A second form of success: "estado" holds a word instead of a boolean and the record sits
    // under "datos". It is unwrapped just like "ok" with "data".
    QTest::newRow("estado exito") << 200 << QByteArray("{\"estado\":\"exito\",\"datos\":{\"numero_completo\":\"F001-1\"}}")
                                  << obj("{\"numero_completo\":\"F001-1\"}") << QString() << 0;
    // Errors grouped by field are flattened into one line, so {"serie":["inválida"]} reads as
    // "serie: inválida".
    QTest::newRow("refused") << 422 << QByteArray("{\"errores\":{\"serie\":[\"inválida\"]}}") << QJsonObject()
                             << QStringLiteral("serie: inválida") << int(WriteOutcome::refused);
}

void TstFacturacionRepository::crearComprobante()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, expected);
    QFETCH(QString, failure);
    QFETCH(int, resultado);
    FakeService fake;
    // Only the route for boletas is registered. The repository has to choose it from the document
    // type passed below, as the payload itself names no type.
    fake.on("POST", kFacturacionBoletas, FakeResponse{status, body, {}});
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    // The ordered object keeps the keys as inserted, where QJsonObject would sort them: "cliente"
    // would come before "serie". The expected body checks that order, and also that the total
    // 118.50 goes out as the number 118.5 and not as a text.
    OrderedJsonObject payload;
    payload.insert(QStringLiteral("serie"), QStringLiteral("B001"));
    payload.insert(QStringLiteral("total"), dec("118.50"));
    payload.insert(QStringLiteral("cliente"), OrderedJsonObject{{QStringLiteral("num_doc"), QStringLiteral("1")}});
    const auto outcome = runTaskOutcome(repository.crearComprobante(payload, FactDocumentType::boleta));
    // Tested for each row, failures included: whatever the answer, the document is posted once. A
    // repeat could issue a second one.
    QCOMPARE(fake.requests().size(), 1);
    QCOMPARE(fake.requests().at(0).body, QByteArray("{\"serie\":\"B001\",\"total\":118.5,\"cliente\":{\"num_doc\":\"1\"}}"));
    if (!failure.isEmpty()) {
        QCOMPARE(failureText(outcome.error), failure);
        QCOMPARE(int(writeOutcome(outcome.error)), resultado);
        return;
    }
    QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
    QCOMPARE(*outcome.value, expected);
}

// A document as the day's list gives it.
SunatDocumento documento(qint64 id, const char *tipo, const char *serie, const char *cliente, const char *total,
                         const char *fecha = "2026-03-10")
{
    // The total passes through a double and is stored as a JSON number, so "118.00" and "118" give
    // the same value. That is what makes document 16 a true twin of document 10 in the table
    // below.
    return SunatDocumento::fromJson(QJsonObject{{"id", id},
                                                {"tipo_documento", tipo},
                                                {"serie", serie},
                                                {"fecha_emision", fecha},
                                                {"totales", QJsonObject{{"total", QString::fromLatin1(total).toDouble()}}},
                                                {"cliente", QJsonObject{{"num_doc", cliente}}}});
}

void TstFacturacionRepository::comprobanteNuevo_data()
{
    QTest::addColumn<QString>("cliente"); // the client document sent
    QTest::addColumn<QList<qint64>>("ahora"); // ids listed now, from the rows below
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("hallado");
    using K = IssueMatch<ComprobanteEmitido>::Kind;
    // 7: listed before. 10: the same as sent. 11: another series. 12: another
    // total. 13: another client. 14: a credit note. 15: another day. 16: the
    // same again. 17: a boleta's client "-". 18: "00000000".
    const QString ruc = QStringLiteral("20100000001");
    // Document 7 has the same data as 10 but was already in the list taken before the send, so it
    // is left out and 10 remains as the only candidate.
    QTest::newRow("the one sent is found") << ruc << QList<qint64>{7, 10} << int(K::found) << qint64(10);
    QTest::newRow("the one listed before is not new") << ruc << QList<qint64>{7} << int(K::none) << qint64(0);
    QTest::newRow("another series, client, type or day is not it")
        << ruc << QList<qint64>{7, 11, 13, 14, 15} << int(K::none) << qint64(0);
    // The service may round the total otherwise: never taken, never sent again.
    QTest::newRow("only the total differs: cannot tell") << ruc << QList<qint64>{7, 12} << int(K::ambiguous)
                                                         << qint64(0);
    // A full match wins over a near one. Document 12 differs only in its total and would be
    // ambiguous alone, but beside 10 it no longer casts doubt.
    QTest::newRow("the one sent beside another total is found") << ruc << QList<qint64>{12, 10} << int(K::found)
                                                                << qint64(10);
    QTest::newRow("two candidates cannot be told apart") << ruc << QList<qint64>{10, 16} << int(K::ambiguous)
                                                         << qint64(0);
    // An empty client number stands for a customer without a document. Document 10 has a real
    // number and drops out; 17 has "-", which means the same as empty, and is the one found.
    QTest::newRow("a client without a number matches \"-\"") << QString() << QList<qint64>{10, 17} << int(K::found)
                                                            << qint64(17);
    QTest::newRow("\"-\" sent matches zeros") << QStringLiteral("-") << QList<qint64>{18} << int(K::found)
                                              << qint64(18);
    // Documents 17 and 18 write the missing number differently, "-" and "00000000", yet both
    // match. With two candidates the result is ambiguous and no id is given.
    QTest::newRow("without a number, any such new one counts")
        << QString() << QList<qint64>{17, 18} << int(K::ambiguous) << qint64(0);
}

void TstFacturacionRepository::comprobanteNuevo()
{
    QFETCH(QString, cliente);
    QFETCH(QList<qint64>, ahora);
    QFETCH(int, kind);
    QFETCH(qint64, hallado);
    // A new id used in the table needs a row here too. QMap::value gives a default document for an
    // unknown key, so a forgotten row would not fail where it is looked up but enter the
    // comparison as an empty document.
    const QMap<qint64, SunatDocumento> filas{
        {7, documento(7, "01", "F001", "20100000001", "118")},
        {10, documento(10, "01", "F001", "20100000001", "118")},
        {11, documento(11, "01", "F002", "20100000001", "118")},
        {12, documento(12, "01", "F001", "20100000001", "236")},
        {13, documento(13, "01", "F001", "20600000003", "118")},
        {14, documento(14, "07", "F001", "20100000001", "118")},
        {15, documento(15, "01", "F001", "20100000001", "118", "2026-03-09")},
        {16, documento(16, "01", "F001", "20100000001", "118.00")},
        {17, documento(17, "01", "F001", "-", "118")},
        {18, documento(18, "01", "F001", "00000000", "118")},
    };
    // The sent data is deliberately untidy. The series "f001 " must match F001 despite its case
    // and blank, and the total 118.004 must count as equal to the listed 118, while 236 in
    // document 12 must not.
    ComprobanteEnviado enviado;
    enviado.tipo = FactDocumentType::factura;
    enviado.serie = QStringLiteral("f001 ");
    enviado.fecha = QStringLiteral("2026-03-10");
    enviado.numDocCliente = cliente;
    enviado.total = dec("118.004");
    QList<SunatDocumento> listados;
    for (qint64 id : ahora)
        listados << filas.value(id);
    // The list from before the send is document 7 in every row; only the later list varies. A
    // match has to be in the later list and absent from the earlier one.
    const IssueMatch<ComprobanteEmitido> m =
        comprobante_emision::comprobanteNuevo(enviado, {filas.value(7)}, listados);
    QCOMPARE(int(m.kind), kind);
    // Zero stands for no record, or for a record without a listed document, so the rows that find
    // nothing expect 0.
    QCOMPARE(m.record && m.record->documento ? m.record->documento->id : qint64(0), hallado);
}

void TstFacturacionRepository::emitirUnaVez_data()
{
    // The three answers follow the course of the routine: the list read before the send, the reply
    // to the send itself, and the list read afterwards.
    QTest::addColumn<FakeResponse>("antes");
    QTest::addColumn<FakeResponse>("envio");
    QTest::addColumn<FakeResponse>("despues");
    QTest::addColumn<int>("fin"); // an IssueEnd, or -1: the routine fails
    QTest::addColumn<qint64>("hallado");
    QTest::addColumn<int>("envios");
    QTest::addColumn<int>("consultas");
    const FakeResponse dia = FakeResponse::json(200, paginaDelDia({{7, "01", "20100000001"}}));
    const FakeResponse perdida = FakeResponse::never();
    const int issued = int(IssueEnd::issued);
    // A readable answer settles the matter, so the only GET is the one made before the send. The
    // found id is 0 because the record comes from the answer and holds no listed document; its id,
    // 501, is checked at the end of the test.
    QTest::newRow("respondida") << dia << FakeResponse::json(201, R"({"id":501})") << dia << issued << qint64(0) << 1
                                << 1;
    QTest::newRow("rechazada: sin segunda consulta") << dia << FakeResponse::json(422, R"({"detail":"Serie"})") << dia
                                                     << int(IssueEnd::refused) << qint64(0) << 1 << 1;
    // The send is lost, but the first look-up already shows 501, which was not in the earlier
    // list. That ends the search at once: two reads in all, and the outcome is issued although the
    // send itself never answered.
    QTest::newRow("perdida y hallada")
        << dia << perdida
        << FakeResponse::json(200, paginaDelDia({{7, "01", "20100000001"}, {501, "01", "20100000001"}})) << issued
        << qint64(501) << 1 << 2;
    // The window runs its 60 s: the snapshot, then a look-up at 0, 5, … 55 s.
    QTest::newRow("perdida: la anterior no cuenta") << dia << perdida << dia << int(IssueEnd::notIssued) << qint64(0)
                                                    << 1 << 13;
    // Documents 8 and 9 are new, but one has type 03 and the other belongs to another client.
    // Neither may be taken for the lost one, so the look-ups run to the end of the window.
    QTest::newRow("perdida: otro tipo u otro cliente no cuentan")
        << dia << perdida
        << FakeResponse::json(200, paginaDelDia({{7, "01", "20100000001"}, {8, "03", "20100000001"}, {9, "01", "20600000003"}}))
        << int(IssueEnd::notIssued) << qint64(0) << 1 << 13;
    // Without the earlier list a new document could not be told from an old one after a lost send.
    // The routine therefore fails before sending: no POST and a single GET.
    QTest::newRow("la consulta previa falla: nada se envía")
        << FakeResponse::json(500, "{}") << FakeResponse::json(201, "{}") << dia << -1 << qint64(0) << 0 << 1;
    // Failed look-ups prove nothing about the document, so the end is unknown and not notIssued.
    // The search still goes on through the whole window, as a later look-up might have worked.
    QTest::newRow("perdida y la consulta falla") << dia << perdida << FakeResponse::json(500, "{}")
                                                 << int(IssueEnd::unknown) << qint64(0) << 1 << 13;
}

void TstFacturacionRepository::emitirUnaVez()
{
    QFETCH(FakeResponse, antes);
    QFETCH(FakeResponse, envio);
    QFETCH(FakeResponse, despues);
    QFETCH(int, fin);
    QFETCH(qint64, hallado);
    QFETCH(int, envios);
    QFETCH(int, consultas);
    ManualTime time;
    FakeService fake;
    QObject dueno;
    const QString lista = kFacturacionEmitidos;
    // The first read is the snapshot; every later one answers `despues`.
    auto lecturas = std::make_shared<int>(0);
    // The counter is held by a shared pointer so that copies of the handler count together, and so
    // that the lambda can change it without being mutable. Taking read number 1 as the earlier
    // list works because a list is one page, hence one request.
    fake.on("GET", lista, [lecturas, antes, despues](const FakeRequest &) { return ++*lecturas == 1 ? antes : despues; });
    fake.on("POST", kFacturacionFacturas, envio);
    auto api = billingClient(fake.baseUrl());
    // Only the send that never answers meets the short deadline.
    FacturacionRepository facturacion(api->comprobantes, envio.hang ? cortos() : FacturacionRepository::Limites{});
    EmitidosRepository emitidos(api->comprobantes, std::make_unique<ReenvioService>(api->operaciones, api->comprobantes));
    OrderedJsonObject body;
    body.insert(QStringLiteral("serie"), QStringLiteral("F001"));
    // A function that makes the task, not a task already made, so the routine decides when to
    // send, after its first read. The body is captured by copy and the repository by reference, so
    // the repository must outlive the routine.
    std::function<QCoro::Task<QJsonObject>()> enviar = [&facturacion, body] {
        return facturacion.crearComprobante(body, FactDocumentType::factura);
    };
    // Series and total stay unset, since the listed rows have no field for either. The type keeps
    // its default, which must correspond to code 01 for document 501 to be found. The blanks
    // around the client number must be trimmed before it is used as the search text.
    ComprobanteEnviado enviado;
    enviado.numDocCliente = QStringLiteral(" 20100000001 ");
    enviado.fecha = QStringLiteral("2026-03-10");
    // The routine is started here and then driven on the manual clock, so the 60 s window of the
    // lost sends takes no minute of real time. The owner object and both repositories are locals
    // declared earlier, so they outlive it.
    auto watched = startWatched(comprobante_emision::emitirUnaVez(&dueno, emitidos, enviado, enviar));
    QVERIFY(driveOnManualTime(time, watched, std::chrono::seconds(5)));
    // At most one POST in any row, including those where the answer is lost. This is the main
    // promise of the routine: it looks for the document and does not send it again.
    QCOMPARE(int(fake.requestsTo("POST", kFacturacionFacturas).size()), envios);
    const QList<FakeRequest> leidas = fake.requestsTo("GET", lista);
    QCOMPARE(int(leidas.size()), consultas);
    // Its own query: the type, the day and the client's number, never a list's filters.
    for (const FakeRequest &r : leidas) {
        QVERIFY2(r.query.contains(QStringLiteral("fecha_desde=2026-03-10")), qPrintable(r.query));
        QVERIFY2(r.query.contains(QStringLiteral("fecha_hasta=2026-03-10")), qPrintable(r.query));
        QVERIFY2(r.query.contains(QStringLiteral("search=20100000001")), qPrintable(r.query));
    }
    // A negative value means that the routine itself must end in an error, which is different from
    // ending well with the result refused or unknown.
    if (fin < 0) {
        QVERIFY(watched->error);
        return;
    }
    QVERIFY2(!watched->error, qPrintable(failureText(watched->error)));
    const IssueResult<ComprobanteEmitido> &r = *watched->value;
    QCOMPARE(int(r.end), fin);
    QCOMPARE(r.record && r.record->documento ? r.record->documento->id : qint64(0), hallado);
    // Only a record that came from the reply keeps the reply's own JSON. One found by a look-up is
    // identified by its listed document, checked above.
    if (r.issued() && r.answered)
        QCOMPARE(r.record->respuesta.value(QStringLiteral("id")).toInteger(), qint64(501));
}

// The day's list read before and after a send: page after page until an empty
// page or the last the service names (a short page before it does not end
// it); past 50 pages it fails, page 51 never asked.
void TstFacturacionRepository::dayListPages_data()
{
    QTest::addColumn<int>("ultima");    // the last page every answer names
    QTest::addColumn<int>("vaciaDesde"); // the first empty page; 0: none
    QTest::addColumn<int>("pedidas");
    QTest::addColumn<QString>("error");
    QTest::newRow("one page, the last") << 1 << 0 << 1 << QString();
    QTest::newRow("short pages up to the last") << 3 << 0 << 3 << QString();
    // Pages 1 and 2 have a row each and page 3 is empty. The empty page has to be asked for to be
    // seen, so three requests are made and two rows returned, although the service names ten
    // pages.
    QTest::newRow("an empty page before the last") << 10 << 3 << 3 << QString();
    // The bound itself is allowed: with 50 as the last page the list is complete and no error
    // follows. The next row also asks for 50 pages but knows that more exist, and must fail
    // instead of returning a part.
    QTest::newRow("the fiftieth page is the last") << 50 << 0 << 50 << QString();
    QTest::newRow("more than fifty pages")
        << 99 << 0 << 50 << QStringLiteral("La lista de comprobantes del día es demasiado larga para verificarla.");
}

void TstFacturacionRepository::dayListPages()
{
    QFETCH(int, ultima);
    QFETCH(int, vaciaDesde);
    QFETCH(int, pedidas);
    QFETCH(QString, error);
    FakeService fake;
    const QString lista = kFacturacionEmitidos;
    // Turns the offset back into a page number, for pages of 100: offset 0 is page 1 and offset
    // 200 is page 3. A missing offset converts to 0 and so counts as page 1.
    const auto paginaDe = [](const FakeRequest &r) {
        return QUrlQuery(r.query).queryItemValue(QStringLiteral("offset")).toInt() / 100 + 1;
    };
    fake.on("GET", lista, [=](const FakeRequest &r) {
        const int n = paginaDe(r);
        QJsonArray items;
        // Each page that is not empty holds a single row, far below the limit of 100. A reader
        // that took a short page for the last one would stop at page 1.
        if (vaciaDesde == 0 || n < vaciaDesde)
            items.append(QJsonObject{{"id", n}, {"tipo_documento", "01"}, {"numero_completo", QStringLiteral("F001-%1").arg(n)}});
        const QJsonObject cuerpo{{"items", items},
                                 {"paginacion", QJsonObject{{"pagina_actual", n}, {"ultima_pagina", ultima}}}};
        return FakeResponse::json(200, QJsonDocument(cuerpo).toJson(QJsonDocument::Compact));
    });
    auto api = billingClient(fake.baseUrl());
    EmitidosRepository emitidos(api->comprobantes, std::make_unique<ReenvioService>(api->operaciones, api->comprobantes));
    DocumentoFiltros filtros;
    filtros.fechaDesde = QStringLiteral("2026-03-10");
    filtros.fechaHasta = filtros.fechaDesde;

    const auto outcome = runTaskOutcome(comprobante_emision::emitidosTodasLasPaginas(emitidos, filtros), 30000);

    QList<int> paginas;
    for (const FakeRequest &r : fake.requestsTo("GET", lista)) {
        QCOMPARE(QUrlQuery(r.query).queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));
        paginas << paginaDe(r);
    }
    // The parentheses matter: they make a list of that many elements, which iota fills with 1, 2,
    // 3 and so on. Braces would make a list with the single number in it.
    QList<int> enOrden(pedidas);
    std::iota(enOrden.begin(), enOrden.end(), 1);
    QCOMPARE(paginas, enOrden); // one after the other
    if (!error.isEmpty()) {
        QCOMPARE(errorMessage(outcome.error), error);
        return;
    }
    QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
    // One row per filled page, so the size tells how many pages contributed: with page 3 empty it
    // is 3 - 1 = 2, otherwise it equals the pages asked for.
    QCOMPARE(int(outcome.value->size()), vaciaDesde ? vaciaDesde - 1 : pedidas);
}

void TstFacturacionRepository::issuingIsSentOnceOnTimeout()
{
    FakeService fake;
    // Two ways of losing an answer: a request that is accepted and never answered, which must run
    // into the deadline, and a connection that is cut, which must be reported as a network
    // failure. The callers see different exception types for them.
    fake.on("POST", kFacturacionFacturas, FakeResponse::never());
    fake.on("POST", emitirFacturaServicioPath(3), FakeResponse::drop());
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes, cortos());
    const std::exception_ptr timedOut = runTaskError(repository.crearComprobante({}, FactDocumentType::factura));
    QVERIFY(errorAs<TimeoutException>(timedOut));
    // The dropped connection keeps the full deadline, so a busy machine never turns it into a time-out.
    FacturacionRepository sinPrisa(api->comprobantes);
    const std::exception_ptr lost = runTaskError(sinPrisa.emitirFacturaServicio(3));
    QVERIFY(errorAs<NetworkException>(lost));
    // Read as a lost connection, never as Qt's unknown error.
    QVERIFY2(textoFalloFacturacion(lost).startsWith(QStringLiteral("SocketException: connection failed")),
             qPrintable(textoFalloFacturacion(lost)));
    // Both requests reached the service, so either document may exist. An automatic retry by the
    // client or by the network layer would show here as a count of 2.
    QCOMPARE(fake.requestsTo("POST", kFacturacionFacturas).size(), 1);
    QCOMPARE(fake.requestsTo("POST", emitirFacturaServicioPath(3)).size(), 1);
}

void TstFacturacionRepository::attachSkipAndLink()
{
    FakeService fake;
    const QString servicio = servicioFacturacionPath(5);
    fake.on("POST", servicio + QStringLiteral("/adjuntar-pdf"), FakeResponse::json(200, "{\"ok\":false}"));
    fake.on("POST", servicio + QStringLiteral("/adjuntar-xml"), FakeResponse::json(200, "{\"ok\":true}"));
    fake.on("POST", servicio + QStringLiteral("/omitir-pdf"), FakeResponse::json(200, "{\"ok\":true}"));
    fake.on("POST", servicio + QStringLiteral("/vincular-documento"), FakeResponse::json(200, "{\"ok\":true}"));
    fake.on("POST", servicio + QStringLiteral("/vincular-libro"),
            FakeResponse::json(409, "{\"detail\":\"Ya vinculado\"}"));
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);

    // A 2xx answer is handed back even when it says "ok" false.
    QCOMPARE(runTask(repository.adjuntarPdfServicio(5, 91)), obj("{\"ok\":false}"));
    runTask(repository.adjuntarXmlServicio(5, 92));
    runTask(repository.omitirPdfServicio(5));
    // The four texts are given in the order period, type, series and number, as the body checked
    // below shows. The number goes out as the text "123", not as a JSON number.
    runTask(repository.vincularDocumentoSire(5, DocumentoSireVinculo{QStringLiteral("202601"), QStringLiteral("01"),
                                                                      QStringLiteral("F001"), QStringLiteral("123")}));
    QCOMPARE(failureText(runTaskError(repository.vincularLibroSire(5, 77))), QStringLiteral("Ya vinculado"));

    const QList<FakeRequest> &r = fake.requests();
    // Five calls give five requests in the order they were made, so the indexes below follow the
    // calls above. The refused link is among them, as its request was sent too.
    QCOMPARE(r.size(), 5);
    QCOMPARE(r.at(0).body, QByteArray("{\"id_archivo\":91}"));
    QCOMPARE(r.at(1).body, QByteArray("{\"id_archivo\":92}"));
    // Skipping the PDF posts no body at all, unlike issuing without parameters, which posts an
    // empty object.
    QCOMPARE(r.at(2).body, QByteArray());
    QCOMPARE(r.at(3).body, QByteArray("{\"periodo\":\"202601\",\"tipo_comprobante\":\"01\",\"serie\":\"F001\",\"numero\":\"123\"}"));
    QCOMPARE(r.at(4).body, QByteArray("{\"id_row_conta_sire_ventas\":77}"));
}

void TstFacturacionRepository::candidatesAndFiscalState()
{
    FakeService fake;
    const QString servicio = servicioFacturacionPath(5);
    // The first answer has an empty "data" object beside the real fields. Unwrapping it, as other
    // calls do, would lose both the period and the items without any error.
    fake.on("GET", servicio + QStringLiteral("/candidatos-libro"),
            QList<FakeResponse>{FakeResponse::json(200, "{\"data\":{},\"periodo\":\"202601\",\"items\":[{\"id_row\":3}]}"),
                                FakeResponse::text(200, "")});
    // The flags are read loosely: the number 1 and the text "TRUE" both count as true. This is the
    // opposite of the strict reading of "ok" in the list and issuing tests.
    fake.on("GET", servicio + QStringLiteral("/estado-fiscal"),
            QList<FakeResponse>{FakeResponse::json(200, "{\"tiene_pdf\":1,\"tiene_xml\":\"TRUE\"}"),
                                FakeResponse::json(403, "{\"detail\":\"\"}")});
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);

    // Read whole, not from "data".
    const CandidatosLibroServicio candidatos = runTask(repository.listarCandidatosLibroServicio(5));
    QCOMPARE(candidatos.periodo, QStringLiteral("202601"));
    QCOMPARE(candidatos.items.size(), 1);
    QCOMPARE(candidatos.items.at(0).idRow, qint64(3));
    // An empty body is a failure, never "no candidates".
    QCOMPARE(failureText(runTaskError(repository.listarCandidatosLibroServicio(5))),
             QStringLiteral("Respuesta vacía (no JSON)"));

    // The outer parentheses keep the comma inside the braces from being taken as a separator of
    // macro arguments.
    QCOMPARE(runTask(repository.obtenerEstadoFiscal(5)), (EstadoFiscalServicio{true, true}));
    // An empty "detail" is not shown as a blank message; a general sentence takes its place.
    QCOMPARE(failureText(runTaskError(repository.obtenerEstadoFiscal(5))),
             QStringLiteral("No se pudo completar la operación."));
}

void TstFacturacionRepository::historicalDescriptions_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");
    // The list is found two levels down, and the element 3 is dropped because it is not a text. A
    // stray element costs only itself here, whereas it fails the whole call in the unpaged lists.
    QTest::newRow("nested data") << 200 << QByteArray("{\"data\":{\"data\":[\"Flete Lima\",3,\"Flete Ica\"]}}")
                                 << QStringList{"Flete Lima", "Flete Ica"};
    QTest::newRow("plain data") << 200 << QByteArray("{\"data\":[\"Carga\"]}") << QStringList{"Carga"};
    // The body holds a usable list, but the status is an error, so its "x" must not be returned.
    // As in the two rows below, the failure becomes an empty list and not an exception.
    QTest::newRow("refused") << 500 << QByteArray("{\"data\":[\"x\"]}") << QStringList();
    QTest::newRow("no JSON") << 200 << QByteArray("<html>") << QStringList();
    QTest::newRow("no list") << 200 << QByteArray("{\"data\":{\"data\":\"x\"}}") << QStringList();
}

void TstFacturacionRepository::historicalDescriptions()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    FakeService fake;
    fake.on("GET", kFacturacionDescripcionesHistoricas, FakeResponse{status, body, {}});
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes);
    // Uses runTask and not runTaskOutcome, since no row may end in an error: the descriptions are
    // an aid, and the caller gets an empty list when they cannot be read.
    QCOMPARE(runTask(repository.listarDescripcionesHistoricas()), expected);
    QVERIFY(!fake.requests().at(0).hasHeader("Content-Type"));
    QCOMPARE(fake.requests().at(0).header("X-Organization-Id"), QByteArray("12"));
}

void TstFacturacionRepository::serviceFilesUnderTheirLimit()
{
    FakeService fake;
    fake.on("GET", servicioFacturacionXmlPath(5), FakeResponse::text(200, "<xml/>"));
    fake.on("GET", servicioFacturacionPdfPath(6), FakeResponse::never());
    auto api = billingClient(fake.baseUrl());
    FacturacionRepository repository(api->comprobantes, cortos());
    // The bytes come back untouched, without any JSON reading. The last argument becomes
    // solo_subido=true in the query; the second download leaves it out.
    QCOMPARE(runTask(repository.downloadServicioBinary(5, QStringLiteral("xml"), true)), QByteArray("<xml/>"));
    QCOMPARE(fake.requests().at(0).query, QStringLiteral("solo_subido=true"));
    // Under the short deadlines a download that never answers has to end in a time-out, so the
    // limits given to the repository cover file downloads as well as issuing.
    QVERIFY(errorAs<TimeoutException>(runTaskError(repository.downloadServicioBinary(6, QStringLiteral("pdf")))));
}

// ---- guides ----

void TstFacturacionRepository::guideListQuery()
{
    FakeService fake;
    fake.on("GET", kFacturacionGuias,
            FakeResponse::json(200, "{\"ok\":true,\"data\":{\"items\":[{\"id\":1,\"estado_sunat\":\"ACEPTADO\"}]}}"));
    auto api = billingClient(fake.baseUrl());
    // The two calls separate "not given" from "given but empty". The null QString for the state is
    // a value and leaves its bare key in the query, whereas std::nullopt in the second call leaves
    // no key, and only the default limit of 50 remains.
    const QList<QJsonObject> rows = runTask(api->guias.listarGuias(QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31"),
                                                             QStringLiteral("31"), 50, QString()));
    runTask(api->guias.listarGuias(std::nullopt, std::nullopt, std::nullopt));
    QCOMPARE(rows.size(), 1);
    // Normalised rows carry the effective state.
    QCOMPARE(rows.at(0).value(QStringLiteral("sunat_status")).toString(), QStringLiteral("ACEPTADO"));
    // An empty text is still sent, as its bare key.
    QCOMPARE(fake.requests().at(0).query,
             QStringLiteral("limit=50&tipo=31&sunat_status&fecha_desde=2026-01-01&fecha_hasta=2026-01-31"));
    QCOMPARE(fake.requests().at(1).query, QStringLiteral("limit=50"));
}

void TstFacturacionRepository::guideDetailCoercion_data()
{
    QTest::addColumn<bool>("estado");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("numero"); // empty: fails
    QTest::addColumn<QString>("failure");
    // The guide is taken from "guia" inside "data", two levels down, so the number is expected at
    // the top of the returned object.
    QTest::newRow("inner guide of data") << false << 200
                                         << QByteArray("{\"ok\":true,\"data\":{\"guia\":{\"id\":5,\"numero_completo\":\"T001-5\"}}}")
                                         << "T001-5" << QString();
    // The same kind of bad answer gives a different text for each call: this one speaks of the
    // guide, the next of its state. The first column decides which call is made.
    QTest::newRow("data is a list") << false << 200 << QByteArray("{\"ok\":true,\"data\":[{\"id\":5}]}") << QString()
                                    << QStringLiteral("Respuesta inválida al consultar la guía.");
    QTest::newRow("state, data is a text") << true << 200 << QByteArray("{\"data\":\"x\"}") << QString()
                                           << QStringLiteral("Respuesta inválida al consultar estado de la guía.");
    QTest::newRow("row itself") << true << 200 << QByteArray("{\"id\":7,\"numero_completo\":\"V001-7\"}") << "V001-7"
                                << QString();
    // When the row lies in a list under "datos", its first element is used. This list is one level
    // below "data"; a list directly in "data" is refused above.
    QTest::newRow("first of a list under datos")
        << true << 200 << QByteArray("{\"data\":{\"datos\":[{\"numero_completo\":\"V001-8\"}]}}") << "V001-8"
        << QString();
    // The inner guide is empty and nothing in the answer identifies a guide, so the object under
    // "data" is returned with its "estado" kept, and no error is raised. The marker in the last
    // column tells the test to expect this.
    QTest::newRow("no identity: the copy") << false << 200 << QByteArray("{\"data\":{\"estado\":\"x\",\"guia\":{}}}")
                                           << "" << QStringLiteral("<copy>");
    QTest::newRow("refused") << true << 404 << QByteArray("{\"detail\":\"No existe\"}") << QString()
                             << QStringLiteral("No existe");
    QTest::newRow("no JSON") << false << 200 << QByteArray("oops") << QString()
                             << QStringLiteral("Respuesta no JSON del servidor: oops");
}

void TstFacturacionRepository::guideDetailCoercion()
{
    QFETCH(bool, estado);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, numero);
    QFETCH(QString, failure);
    FakeService fake;
    fake.on("GET", (estado ? guiaEstadoPath(5) : guiaPath(5)),
            FakeResponse{status, body, {}});
    auto api = billingClient(fake.baseUrl());
    // Only the chosen call is made. Its route is the only one registered, so using the wrong one
    // of the two would not get the expected answer.
    const auto outcome = runTaskOutcome(estado ? api->guias.consultarEstadoGuia(5) : api->guias.obtenerGuia(5));
    // Must come before the check for an empty number. The marked row has an empty number too and
    // would otherwise be treated as a failure, although it has none.
    if (failure == u"<copy>") {
        QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
        QCOMPARE(outcome.value->value(QStringLiteral("estado")).toString(), QStringLiteral("x"));
        return;
    }
    if (numero.isEmpty()) {
        QCOMPARE(failureText(outcome.error), failure);
        return;
    }
    QVERIFY2(!outcome.error, qPrintable(failureText(outcome.error)));
    QCOMPARE(outcome.value->value(QStringLiteral("numero_completo")).toString(), numero);
    // Normalised like a list row.
    QVERIFY(outcome.value->contains(QStringLiteral("sunat_status")));
}

void TstFacturacionRepository::guideIssuingAndCorrecting()
{
    FakeService fake;
    fake.on("POST", kFacturacionGuias,
            FakeResponse::json(200, "{\"ok\":true,\"data\":{\"id\":10}}"));
    fake.on("POST", kFacturacionGuiasTransportista,
            FakeResponse::json(200, "{\"ok\":false,\"public_error\":\"Placa inválida\"}"));
    // An empty 200 is accepted for a correction and gives an empty object. For the reads tested
    // above, an empty body is an error.
    fake.on("PUT", guiaPath(10), FakeResponse::text(200, ""));
    auto api = billingClient(fake.baseUrl());
    OrderedJsonObject body;
    body.insert(QStringLiteral("serie"), QStringLiteral("T001"));
    body.insert(QStringLiteral("peso"), dec("12.5"));
    // On success the caller gets the content of "data" alone. The carrier guide below is refused
    // by "ok" false inside a 200, with the reason taken from "public_error".
    QCOMPARE(runTask(api->guias.crearGuiaRemision(body)), obj("{\"id\":10}"));
    QCOMPARE(failureText(runTaskError(api->guias.crearGuiaTransportista(body))), QStringLiteral("Placa inválida"));
    QCOMPARE(runTask(api->guias.actualizarGuia(10, body)), QJsonObject());
    QCOMPARE(fake.requests().size(), 3);
    // The three calls, the failed one among them, must send the same bytes: keys in the order
    // inserted and the weight as a number.
    for (const FakeRequest &r : fake.requests())
        QCOMPARE(r.body, QByteArray("{\"serie\":\"T001\",\"peso\":12.5}"));
}

void TstFacturacionRepository::guideDownloads()
{
    FakeService fake;
    fake.on("GET", guiaDescargaPath(4, QStringLiteral("pdf")), FakeResponse::text(200, "%PDF"));
    fake.on("GET", guiaDescargaPath(4, QStringLiteral("xml")), FakeResponse::json(404, "{}"));
    auto api = billingClient(fake.baseUrl());
    QCOMPARE(runTask(api->guias.downloadGuiaPdf(4)), QByteArray("%PDF"));
    // The body has no reason to show, so the message is built from the kind of file and the status
    // code.
    QCOMPARE(failureText(runTaskError(api->guias.downloadGuiaXml(4))), QStringLiteral("No se pudo descargar XML de guía (404)."));
    QVERIFY(!fake.requests().at(0).hasHeader("Content-Type"));
}

void TstFacturacionRepository::transferMotives_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("codigos"); // empty: the built-in fourteen
    // The body has a readable motive, but with an error status it is ignored. In this and the two
    // rows below the built-in list is returned, so a form always has motives to offer.
    QTest::newRow("refused") << 500 << QByteArray("{\"data\":[{\"code\":\"01\"}]}") << QStringList();
    QTest::newRow("unreadable") << 200 << QByteArray("<html>") << QStringList();
    QTest::newRow("no list") << 200 << QByteArray("{\"data\":{\"x\":1}}") << QStringList();
    // The number 1 becomes the two-digit code "01", and "codigo" is accepted in place of "code".
    // The entry with an empty code and the bare 3 are dropped without failing the list, which
    // leaves 01 and 02.
    QTest::newRow("empty code dropped")
        << 200 << QByteArray("{\"ok\":true,\"data\":[{\"code\":1,\"name\":\"Venta\"},{\"codigo\":\"02\"},{\"code\":\"\"},3]}")
        << QStringList{"01", "02"};
    // A third form: the list is at the top under "items", and the code is read from "id".
    QTest::newRow("items") << 200 << QByteArray("{\"items\":[{\"id\":\"13\",\"descripcion\":\"Otros\"}]}")
                           << QStringList{"13"};
}

void TstFacturacionRepository::transferMotives()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, codigos);
    FakeService fake;
    fake.on("GET", kFacturacionMotivosTraslado, FakeResponse{status, body, {}});
    auto api = billingClient(fake.baseUrl());
    const QList<GuiaCatalogoOpcion> motivos = runTask(api->guias.listarMotivosTrasladoGuia());
    // An empty list of codes stands for the fallback, and here the whole options are compared, not
    // just their codes. The rows with codes compare only the codes, in order, so the names in
    // those answers are not checked.
    if (codigos.isEmpty()) {
        QCOMPARE(motivos, GuiaRemisionCatalogo::motivosTraslado());
        return;
    }
    QStringList got;
    for (const GuiaCatalogoOpcion &m : motivos)
        got << m.codigo;
    QCOMPARE(got, codigos);
}

// The class is declared with Q_OBJECT in a .cpp file, so the generated .moc has to be included at
// the end; without it the program does not link.
KORVAN_TEST_MAIN(TstFacturacionRepository)

} // namespace tst_facturacion_repository

#include "tst_facturacion_repository.moc"
