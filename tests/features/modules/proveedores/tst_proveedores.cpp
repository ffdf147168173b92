/*
 * Exercises a supplier register end to end against a fake HTTP service: canned replies are
 * registered per method and path, a controller or repository task is run to completion, and the
 * results, errors and recorded requests are compared. Table-driven tests take their rows from the
 * matching _data function, and each test builds its own fixture or service, so no state passes
 * between them. Replies must be registered before the task that consumes them starts. Expected
 * bodies and messages are compared literally, so JSON key order, Spanish wording and spacing are
 * all part of what is checked.
 */
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "features/modules/proveedores/controllers/proveedores_controller.h"
#include "features/modules/proveedores/repositories/proveedores_repository.h"
#include "register_test_support.h"
#include "routes/proveedores_routes.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

namespace tst_proveedores {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace proveedores_test {

// Builds one supplier row as the service would send it. The RUC is derived from the id, so id 7
// gives 20100000007, eleven digits. Name and email are pasted in unescaped, so they must not
// contain quotes or backslashes. The email key is left out altogether when the argument is empty.
QByteArray supplier(int id, const QByteArray &name, bool active = true, const QByteArray &email = {})
{
    QByteArray row = "{\"id_proveedor\":" + QByteArray::number(id) + ",\"ruc_proveedor\":\"20" + QByteArray::number(100000000 + id)
                     + "\",\"razon_social\":\"" + name + "\",\"es_activo\":" + (active ? "true" : "false");
    if (!email.isEmpty())
        row += ",\"email\":\"" + email + "\"";
    return row + "}";
}

// Both ends are included: suppliers(1, 100) gives exactly 100 rows, which is a full page at the
// page size used here. With first greater than last the list is empty.
QList<QByteArray> suppliers(int first, int last)
{
    QList<QByteArray> rows;
    for (int id = first; id <= last; ++id)
        rows << supplier(id, "PROVEEDOR " + QByteArray::number(id));
    return rows;
}

using Fixture = RegisterFixture<ProveedoresApi, ProveedoresRepository, ProveedoresController>;

} // namespace proveedores_test

using namespace proveedores_test;

// Qt Test finds the private slots through the meta-object and pairs each test with the slot of the
// same name plus _data. Renaming one half of a pair therefore breaks the table for the other. The
// class has no fields, which keeps the tests independent of their order.
class TstProveedores : public QObject
{
    Q_OBJECT
private slots:
    void listReadsToTheEnd();
    void failedPageKeepsTheList_data();
    void failedPageKeepsTheList();
    void onePageForPickers();
    void serviceOrderAndSearch_data();
    void serviceOrderAndSearch();
    void namesAndBookSuppliers();
    void writesNormalizeOrRefuse_data();
    void writesNormalizeOrRefuse();
    void binIsAStatusChange_data();
    void binIsAStatusChange();
    void cuentasList_data();
    void cuentasList();
    void cuentaWrites_data();
    void cuentaWrites();
    void createSendsEveryAccount();
    void timeoutsAreWorded_data();
    void timeoutsAreWorded();
    void eachExchangeHasItsOwnDeadline();
};

void TstProveedores::listReadsToTheEnd()
{
    Fixture f;
    // Two full pages and then a short one: the 30 rows of the third page are what tell the reader
    // to stop, so exactly three requests are expected.
    f.service.onPages("GET", kProveedores,
                      QList<FakeResponse>{FakeResponse::json(200, listOf(suppliers(1, 100))),
                                          FakeResponse::json(200, listOf(suppliers(101, 200))),
                                          FakeResponse::json(200, listOf(suppliers(201, 230)))});
    runTask(f.controller.refresh());
    QVERIFY(!f.controller.error());
    QCOMPARE(f.controller.items().size(), 230);
    QCOMPARE(f.controller.activeFiltered().size(), 230);
    const QList<FakeRequest> sent = f.service.requestsTo("GET", kProveedores);
    // The helper returns a description of the first difference, so an empty text means all three
    // requests carried the expected query.
    QCOMPARE(pagedRequestsMismatch(sent, 3, QStringLiteral("include_inactive=false&page=%1&page_size=100")), QString());
    QCOMPARE(sent.at(0).header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(sent.at(0).header("x-organization-id"), QByteArray("12"));
}

void TstProveedores::failedPageKeepsTheList_data()
{
    QTest::addColumn<FakeResponse>("secondPage");
    QTest::addColumn<QString>("error");
    QTest::newRow("refused") << FakeResponse::text(500, "caído") << "Exception: Error listando proveedores (500): caído";
    // The status is 200 here, so the failure comes from parsing the row, not from the exchange.
    // The text 7a is not a number and spoils the whole load instead of being skipped.
    QTest::newRow("an id that is not an integer")
        << FakeResponse::json(200, listOf({"{\"id_proveedor\":\"7a\"}"})) << "Exception: id_proveedor no es un número entero: 7a";
}

void TstProveedores::failedPageKeepsTheList()
{
    QFETCH(FakeResponse, secondPage);
    QFETCH(QString, error);
    Fixture f;
    // The first load puts a known single row in the controller. One row is less than a page, so
    // the load ends after one request.
    f.service.on("GET", kProveedores, FakeResponse::json(200, listOf({supplier(1, "ALFA")})));
    runTask(f.controller.refresh());
    QCOMPARE(f.controller.items().size(), 1);

    // The first page has to hold 100 rows; a shorter one would end the reading and secondPage
    // would never be requested.
    f.service.on("GET", kProveedores, QList<FakeResponse>{FakeResponse::json(200, listOf(suppliers(1, 100))), secondPage});
    // The true argument forces a new load although the controller already holds a list.
    runTask(f.controller.refresh(true));
    // The controller reports failure through error() as text with an "Exception: " prefix, while
    // the tests that read a repository error through errorMessage expect the bare message.
    QCOMPARE(f.controller.error(), std::optional<QString>(error));
    // Never a partial list: the one before stays.
    QCOMPARE(displayNames(f.controller.items()), QStringList{"ALFA"});
}

void TstProveedores::onePageForPickers()
{
    Fixture f;
    f.service.on("GET", kProveedores, FakeResponse::json(200, listOf(suppliers(201, 300))));
    const QList<Proveedor> page = runTask(f.repository.list(3, 100));
    // The page is full, yet only one request goes out: list with an explicit page number returns
    // that page alone and does not read on, unlike refresh.
    QCOMPARE(page.size(), 100);
    QCOMPARE(f.service.requests().size(), 1);
    QCOMPARE(f.service.requests().first().query, QStringLiteral("include_inactive=false&page=3&page_size=100"));
}

void TstProveedores::serviceOrderAndSearch_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    // Two of the six rows are missing from the expected list: id 4, which is inactive, and id 8,
    // whose es_activo is the text "true" and not a JSON boolean. The supplier with id 7 has an
    // empty name and shows as "Proveedor 7".
    QTest::newRow("the service's order, inactive left out")
        << "" << QStringList{"ZETA", "Proveedor 7", "ALFA", "beta sac"};
    // The search text is trimmed and compared without regard to case: "  A  " becomes a single
    // letter that matches ZETA, ALFA and beta sac, while "Proveedor 7" does not contain it.
    QTest::newRow("folded name keeps the order") << "  A  " << QStringList{"ZETA", "ALFA", "beta sac"};
    // Id 7 has the RUC 20100000007, which contains these nine digits; the RUCs of the other
    // suppliers end in other digits.
    QTest::newRow("part of a RUC") << "100000007" << QStringList{"Proveedor 7"};
    QTest::newRow("e-mail") << "ventas@zeta" << QStringList{"ZETA"};
    QTest::newRow("accents are not folded") << "nacion" << QStringList{};
}

void TstProveedores::serviceOrderAndSearch()
{
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    Fixture f;
    // The ids arrive as 3, 7, 1, 4, 2, 8, so sorting by id or by name would change the result and
    // fail the comparison.
    f.service.on("GET", kProveedores,
                 FakeResponse::json(200, listOf({supplier(3, "ZETA", true, "ventas@zeta.pe"),
                                                 "{\"id_proveedor\":7,\"ruc_proveedor\":\"20100000007\",\"razon_social\":\"\","
                                                 "\"es_activo\":true}",
                                                 supplier(1, "ALFA"), supplier(4, "NACIÓN", false), supplier(2, "beta sac"),
                                                 "{\"id_proveedor\":8,\"razon_social\":\"TEXTO\",\"es_activo\":\"true\"}"})));
    runTask(f.controller.refresh());
    // items() keeps all six rows, inactive ones included; filtering takes place only in
    // activeFiltered().
    QCOMPARE(f.controller.items().size(), 6);
    f.controller.setSearch(search);
    QCOMPARE(displayNames(f.controller.activeFiltered()), expected);
}

void TstProveedores::namesAndBookSuppliers()
{
    // A name of blanks only counts as absent, which is why razonSocial is empty below and the
    // display name falls back to "Proveedor del libro".
    const Proveedor libro = Proveedor::desdeLibroSoloRuc(QStringLiteral("20123456789"), QStringLiteral("  "));
    const Proveedor libroBlancos = Proveedor::desdeLibroSoloRuc(QStringLiteral("  20123456789 "), QStringLiteral(" Sur SAC "));
    // Suppliers known only from the book get a negative id, which keeps them apart from the
    // positive ids used for registered ones. The id depends on the trimmed RUC, so both spellings
    // of 20123456789 give the same id.
    QVERIFY(libro.idProveedor < 0);
    QCOMPARE(libroBlancos.idProveedor, libro.idProveedor);
    QCOMPARE(libroBlancos.rucProveedor, QStringLiteral("20123456789"));
    QCOMPARE(libro.displayName(), QStringLiteral("Proveedor del libro"));
    QCOMPARE(libroBlancos.displayName(), QStringLiteral("Sur SAC"));
    QVERIFY(libro.esSinteticoLibro && libro.esActivo && !libro.razonSocial);
    QVERIFY(Proveedor::desdeLibroSoloRuc(QStringLiteral("20987654321"), {}).idProveedor != libro.idProveedor);
    // Even without a RUC the synthetic id stays negative.
    QVERIFY(Proveedor::idSinteticoLibro(QString()) < 0);

    // A resolved candidate keeps the register id it is given, and with no name its display name is
    // built from that id.
    const Proveedor registrado = Proveedor::desdeCandidatoResuelto(7, QStringLiteral(" 20123456789 "), QString());
    QCOMPARE(registrado.displayName(), QStringLiteral("Proveedor 7"));
    QVERIFY(!registrado.esSinteticoLibro && registrado.esActivo);
    // The same RUC from the book and from the register are two suppliers.
    QVERIFY(!registrado.denotesSameAs(libroBlancos));
    QVERIFY(libro.denotesSameAs(libroBlancos));
    // From the service: never a book supplier; a commercial name stands in for an empty razón social.
    const Proveedor leido = Proveedor::fromJson(
        QJsonDocument::fromJson("{\"id_proveedor\":\"9\",\"razon_social\":null,\"nombre_comercial\":\"SUR\",\"es_activo\":true}")
            .object());
    // The id came as the text "9" and is still read as a number; only text that is not an integer,
    // such as 7a, is refused.
    QCOMPARE(leido.idProveedor, qint64(9));
    QCOMPARE(leido.displayName(), QStringLiteral("SUR"));
    QVERIFY(!leido.esSinteticoLibro);
}

void TstProveedores::writesNormalizeOrRefuse_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<QString>("ruc");
    QTest::addColumn<QString>("error"); // empty: the write goes out
    const QString normalizedBody;
    // Blanks and dashes are removed from the RUC, so this row and the next both end up as
    // 20123456789 in the body that is sent.
    QTest::newRow("create") << true << " 20-123456789 " << "";
    QTest::newRow("update") << false << "20 123 456 789" << "";
    // Once the dashes are gone nothing remains, so the RUC counts as missing. The update row below
    // reaches the same refusal with a blank between the dashes.
    QTest::newRow("create, RUC of dashes only") << true << "----" << "El RUC del proveedor es obligatorio.";
    QTest::newRow("update, RUC of dashes only") << false << "- -" << "El RUC del proveedor es obligatorio.";
}

void TstProveedores::writesNormalizeOrRefuse()
{
    QFETCH(bool, create);
    QFETCH(QString, ruc);
    QFETCH(QString, error);
    Fixture f;
    f.service.on("GET", kProveedores, FakeResponse::json(200, listOf({})));
    f.service.on("POST", kProveedores, FakeResponse::json(201, "{\"data\":" + supplier(12, "SUR") + "}"));
    f.service.on("PUT", proveedorPath(12), FakeResponse::json(200, "{\"data\":" + supplier(12, "SUR") + "}"));
    // Each field is deliberately untidy to show its own rule: names and address go to upper case
    // with inner blanks collapsed, the email to lower case, and an absent commercial name is sent
    // as an explicit null.
    ProveedorInput input{ruc, QStringLiteral("  transportes   sur "), std::nullopt, QStringLiteral(" av. lima 1 "),
                         QStringLiteral(" (01) 555-1234 "), QStringLiteral(" Ventas@Sur.PE ")};
    const std::exception_ptr failure = create ? runTaskError(f.controller.createProveedor(input))
                                              : runTaskError(f.controller.updateProveedor(12, input));
    // Refused input fails before any exchange, so the service must have seen no request at all,
    // not even the reload.
    if (!error.isEmpty()) {
        QCOMPARE(errorMessage(failure), error);
        QCOMPARE(f.service.requests().size(), 0);
        return;
    }
    QVERIFY(!failure);
    const QList<FakeRequest> writes = create ? f.service.requestsTo("POST", kProveedores)
                                             : f.service.requestsTo("PUT", proveedorPath(12));
    QCOMPARE(writes.size(), 1);
    // Create and update share one expected body. The phone part is computed with the production
    // normalizer, so this test checks that the normalizer is applied, not what it produces.
    QCOMPARE(writes.first().body, QByteArray("{\"ruc_proveedor\":\"20123456789\",\"razon_social\":\"TRANSPORTES SUR\","
                                             "\"nombre_comercial\":null,\"direccion\":\"AV. LIMA 1\","
                                             "\"telefono\":\"" + TextNormalizers::normPhone(QStringLiteral(" (01) 555-1234 "))->toUtf8()
                                             + "\",\"email\":\"ventas@sur.pe\"}"));
    // One forced reload follows the write.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("GET", kProveedores).size(), 1, 5000);
}

void TstProveedores::binIsAStatusChange_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("accepted") << 200 << QByteArray("{\"ok\":true}");
    // The error message carries the raw reply body whether or not it has a detail key, so this row
    // and the next share one expected format.
    QTest::newRow("409 with detail") << 409 << QByteArray("{\"detail\":\"Tiene pagos pendientes\"}");
    QTest::newRow("422 without detail") << 422 << QByteArray("{\"errors\":[\"es_activo\"]}");
}

void TstProveedores::binIsAStatusChange()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    Fixture f;
    f.service.on("GET", kProveedores, FakeResponse::json(200, listOf({supplier(12, "SUR")})));
    f.service.on("PATCH", proveedorStatusPath(12), FakeResponse::json(status, body));
    // Deactivation goes out as a PATCH that sets es_activo to false; no DELETE is involved. The
    // fixture has made no GET so far, so any GET counted below was caused by this call.
    const std::exception_ptr failure = runTaskError(f.controller.deactivateProveedor(12));
    const QList<FakeRequest> patches = f.service.requestsTo("PATCH", proveedorStatusPath(12));
    QCOMPARE(patches.size(), 1);
    QCOMPARE(patches.first().body, QByteArray("{\"es_activo\":false}"));
    if (status == 200) {
        QVERIFY(!failure);
        QCOMPARE(f.service.requestsTo("GET", kProveedores).size(), 1); // reloaded before it completed
        return;
    }
    const auto refused = errorAs<ApiException>(failure);
    // QVERIFY leaves the test when it fails, which protects the dereferences below from a null
    // result when the error is of another type.
    QVERIFY(refused);
    QCOMPARE(refused->statusCode(), status);
    QCOMPARE(refused->message(), QStringLiteral("Error cambiando estado del proveedor (%1): %2").arg(status).arg(QString::fromUtf8(body)));
    // After a refusal nothing has changed on the service, so the controller does not reload.
    QCOMPARE(f.service.requestsTo("GET", kProveedores).size(), 0);
}

void TstProveedores::cuentasList_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("expected"); // "banco|tipo|moneda|numero"
    QTest::addColumn<QString>("error");
    // Null and absent items both mean no accounts, while items of another type, as in the third
    // row, is an error. The distinction keeps a malformed reply from passing as an empty list.
    QTest::newRow("items null") << 200 << QByteArray("{\"items\":null}") << QStringList{} << "";
    QTest::newRow("items absent") << 200 << QByteArray("{\"total\":0}") << QStringList{} << "";
    QTest::newRow("items a text") << 200 << QByteArray("{\"items\":\"ninguna\"}") << QStringList{}
                                  << "La respuesta no trae la lista de cuentas.";
    // The first account lacks type and currency and gets corriente and PEN; the second keeps its
    // own values. Its missing number is printed as empty, which leaves the bar at the end of the
    // expected text.
    QTest::newRow("defaults of type and currency")
        << 200
        << QByteArray("{\"items\":[{\"id_cuenta\":5,\"banco\":\"BCP\",\"numero_cuenta\":\"191-1\"},"
                      "{\"id_cuenta\":6,\"banco\":\"BBVA Perú\",\"tipo_cuenta\":\"Detracciones\",\"moneda\":\"USD\"}]}")
        << QStringList{"BCP|corriente|PEN|191-1", "BBVA Perú|Detracciones|USD|"} << "";
    QTest::newRow("refused") << 404 << QByteArray("{\"detail\":\"No existe\"}") << QStringList{}
                             << "Error listando cuentas del proveedor (404): {\"detail\":\"No existe\"}";
}

void TstProveedores::cuentasList()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);
    Fixture f;
    // No final "/" on the account paths.
    f.service.on("GET", proveedorCuentasPath(12), FakeResponse::json(status, reply));
    // The outcome holds either a value or an error, so value may be dereferenced only after the
    // error has been ruled out, as done below.
    const auto outcome = runTaskOutcome(f.repository.listCuentasProveedor(12));
    if (!error.isEmpty()) {
        QCOMPARE(errorMessage(outcome.error), error);
        return;
    }
    QVERIFY(!outcome.error);
    QStringList got;
    for (const CuentaBancaria &c : *outcome.value)
        got << QStringList{c.banco, c.tipoCuenta, c.moneda, c.numeroCuenta.value_or(QString())}.join('|');
    QCOMPARE(got, expected);
}

void TstProveedores::cuentaWrites_data()
{
    QTest::addColumn<QString>("numero");
    QTest::addColumn<QString>("cci");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("body");  // sent
    QTest::addColumn<QString>("error");
    // The record sits under data, and its id 31 is what the success rows are checked against.
    const QByteArray created = "{\"data\":{\"id_cuenta\":31,\"banco\":\"BCP\"}}";
    QTest::newRow("only a bank") << "" << "" << 201 << created
                                 << QByteArray("{\"banco\":\"BCP\",\"tipo_cuenta\":\"Detracciones\",\"moneda\":\"USD\"}") << "";
    // Only the outer blanks go: "  191 2345-ABC  " is sent as "191 2345-ABC". Unlike the RUC,
    // account numbers keep their inner blanks, dashes and letters.
    QTest::newRow("blanks and letters, trimmed as typed")
        << "  191 2345-ABC  " << " 002 191 X " << 201 << created
        << QByteArray("{\"banco\":\"BCP\",\"tipo_cuenta\":\"Detracciones\",\"moneda\":\"USD\",\"numero_cuenta\":\"191 2345-ABC\","
                      "\"cci\":\"002 191 X\"}")
        << "";
    // Three blanks trim to nothing, and the key is then left out of the body instead of being sent
    // as empty or null. The CCI is unaffected.
    QTest::newRow("blank number, CCI given") << "   " << "00219100" << 201 << created
                                             << QByteArray("{\"banco\":\"BCP\",\"tipo_cuenta\":\"Detracciones\",\"moneda\":\"USD\","
                                                           "\"cci\":\"00219100\"}")
                                             << "";
    // The 201 status alone is not enough: the id stands at the top level, not under data, so the
    // reply has no record to return.
    QTest::newRow("created without data") << "" << "" << 201 << QByteArray("{\"id_cuenta\":31}")
                                          << QByteArray("{\"banco\":\"BCP\",\"tipo_cuenta\":\"Detracciones\",\"moneda\":\"USD\"}")
                                          << "La respuesta no trae el registro.";
    QTest::newRow("409 with detail") << "" << "" << 409 << QByteArray("{\"detail\":\"Cuenta duplicada\"}")
                                     << QByteArray("{\"banco\":\"BCP\",\"tipo_cuenta\":\"Detracciones\",\"moneda\":\"USD\"}")
                                     << "Error creando cuenta del proveedor (409): {\"detail\":\"Cuenta duplicada\"}";
    QTest::newRow("422 without detail") << "" << "" << 422 << QByteArray("no procesable")
                                        << QByteArray("{\"banco\":\"BCP\",\"tipo_cuenta\":\"Detracciones\",\"moneda\":\"USD\"}")
                                        << "Error creando cuenta del proveedor (422): no procesable";
}

void TstProveedores::cuentaWrites()
{
    QFETCH(QString, numero);
    QFETCH(QString, cci);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    Fixture f;
    f.service.on("POST", proveedorCuentasPath(12), FakeResponse::json(status, reply));
    // DELETE answers 204 in the rows where POST answers 201, and repeats the same refusal in the
    // others, so one row covers both operations.
    f.service.on("DELETE", "/api/auth/proveedores/12/cuentas/5", FakeResponse::json(status == 201 ? 204 : status, reply));
    // Number and CCI arrive as present but possibly empty texts, not as absent values, so the
    // dropping of empty keys is left to the code under test.
    CuentaProveedorInput cuenta{QStringLiteral("BCP"), QStringLiteral("Detracciones"), QStringLiteral("USD"), numero, cci};
    const auto added = runTaskOutcome(f.repository.createCuentaProveedor(12, cuenta));
    // runTaskError captures the failure instead of throwing, and the deletion runs even when the
    // creation before it was refused.
    const std::exception_ptr deleted = runTaskError(f.repository.deleteCuentaProveedor(12, 5));
    const QList<FakeRequest> posts = f.service.requestsTo("POST", proveedorCuentasPath(12));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().body, body);
    QCOMPARE(f.service.requestsTo("DELETE", "/api/auth/proveedores/12/cuentas/5").size(), 1);
    if (error.isEmpty()) {
        QVERIFY(!added.error);
        QCOMPARE(added.value->idCuenta, qint64(31));
        QVERIFY(!deleted);
        return;
    }
    QCOMPARE(errorMessage(added.error), error);
    // The row "created without data" has an expected error but status 201; its DELETE was answered
    // with 204, so there is no refusal text to compare.
    if (status >= 400)
        QCOMPARE(errorMessage(deleted), QStringLiteral("Error eliminando cuenta del proveedor (%1): %2")
                                            .arg(status)
                                            .arg(QString::fromUtf8(reply)));
}

void TstProveedores::createSendsEveryAccount()
{
    Fixture f;
    f.service.on("GET", kProveedores, FakeResponse::json(200, listOf({})));
    f.service.on("POST", kProveedores, FakeResponse::json(201, "{\"data\":" + supplier(12, "SUR") + "}"));
    // Replies are handed out in order: the first account is refused with 422 and the second is
    // accepted. The path uses id 12, which the controller can only know from the reply to the
    // supplier's POST.
    f.service.on("POST", proveedorCuentasPath(12),
                 QList<FakeResponse>{FakeResponse::json(422, "{\"detail\":\"CCI inválido\"}"),
                                     FakeResponse::json(201, "{\"data\":{\"id_cuenta\":2,\"banco\":\"BBVA Perú\"}}")});
    const QList<CuentaProveedorInput> cuentas{{QStringLiteral("BCP"), QStringLiteral("corriente"), QStringLiteral("PEN"),
                                               std::nullopt, QStringLiteral("x")},
                                              {QStringLiteral("BBVA Perú"), QStringLiteral("ahorro"), QStringLiteral("USD"),
                                               QStringLiteral("0011"), std::nullopt}};
    // The whole call still succeeds although one account fails: the supplier already exists by
    // then, so the account error is returned beside it in cuentaFallida.
    const ProveedorCreado created = runTask(f.controller.createProveedor(
        {QStringLiteral("20123456789"), QStringLiteral("sur"), {}, {}, {}, {}}, cuentas));
    QCOMPARE(created.proveedor.idProveedor, qint64(12));
    // The refusal of the first did not stop the second.
    const QList<FakeRequest> sent = f.service.requestsTo("POST", proveedorCuentasPath(12));
    QCOMPARE(sent.size(), 2);
    // Checking how each body starts confirms that the accounts were posted in the order of the
    // list.
    QVERIFY(sent.at(0).body.startsWith("{\"banco\":\"BCP\""));
    QVERIFY(sent.at(1).body.startsWith("{\"banco\":\"BBVA Perú\""));
    const auto refused = errorAs<ApiException>(created.cuentaFallida);
    QVERIFY(refused);
    QCOMPARE(refused->statusCode(), 422);
}

void TstProveedores::timeoutsAreWorded_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("message");
    QTest::newRow("list") << "list" << "La carga de proveedores se demoró demasiado (timeout).";
    QTest::newRow("create") << "create" << "El guardado del proveedor se demoró demasiado (timeout).";
    QTest::newRow("list accounts") << "cuentas" << "La carga de cuentas se demoró demasiado (timeout).";
    QTest::newRow("add account") << "cuenta" << "El guardado de la cuenta se demoró demasiado (timeout).";
    QTest::newRow("delete account") << "borrar" << "La eliminación se demoró demasiado (timeout).";
    QTest::newRow("bin") << "papelera" << "Enviar a papelera se demoró demasiado (timeout).";
}

void TstProveedores::timeoutsAreWorded()
{
    QFETCH(QString, operation);
    QFETCH(QString, message);
    // Only the calls whose answers never come get the short limit.
    Fixture f({.timeout = 150ms});
    // Every method is silenced on every path, more combinations than are used, so whichever
    // operation the row picks ends in a timeout and not in an unexpected reply.
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST"), QByteArray("DELETE"), QByteArray("PATCH")}) {
        f.service.on(method, kProveedores, FakeResponse::never());
        f.service.on(method, proveedorCuentasPath(12), FakeResponse::never());
        f.service.on(method, "/api/auth/proveedores/12/cuentas/5", FakeResponse::never());
        f.service.on(method, proveedorStatusPath(12), FakeResponse::never());
    }
    std::exception_ptr failure;
    // The names must match the first column of the table. Anything not listed falls through to
    // deactivate, which serves the row "papelera".
    if (operation == "list")
        failure = runTaskError(f.repository.list());
    else if (operation == "create")
        failure = runTaskError(f.repository.create({QStringLiteral("20123456789"), {}, {}, {}, {}, {}}));
    else if (operation == "cuentas")
        failure = runTaskError(f.repository.listCuentasProveedor(12));
    else if (operation == "cuenta")
        failure = runTaskError(f.repository.createCuentaProveedor(12, {QStringLiteral("BCP")}));
    else if (operation == "borrar")
        failure = runTaskError(f.repository.deleteCuentaProveedor(12, 5));
    else
        failure = runTaskError(f.repository.deactivate(12));
    // The type is checked as well as the text, since callers can tell a timeout from a refusal by
    // the exception class.
    QVERIFY(errorAs<TimeoutException>(failure));
    QCOMPARE(errorMessage(failure), message);
}

// The client bounds every exchange by itself, worded as the repository would.
void TstProveedores::eachExchangeHasItsOwnDeadline()
{
    FakeService service;
    // The first page is full, so a second request follows and goes unanswered. The limit thus runs
    // out on a later exchange, after one has already succeeded.
    service.on("GET", kProveedores, QList<FakeResponse>{FakeResponse::json(200, listOf(suppliers(1, 100))), FakeResponse::never()});
    RegisterApiTable table = ProveedoresApi::apiTable();
    // The real limit of 12 seconds is checked first; the local copy is then shortened to 150 ms so
    // that the test need not wait that long.
    QCOMPARE(table.exchangeDeadline, std::optional<std::chrono::milliseconds>(12000ms));
    table.exchangeDeadline = 150ms;
    // The inner coroutine lambda must stay free of captures: it is a temporary destroyed when the
    // return statement ends, and a coroutine that resumed later would read captures that no longer
    // exist.
    RegisterApi<Proveedor> api(service.baseUrl(), [] { return []() -> QCoro::Task<QString> { co_return QString(); }(); },
                               [] { return QString(); }, table);
    const std::exception_ptr failure = runTaskError(api.list());
    QVERIFY(errorAs<TimeoutException>(failure));
    // Without the table's deadline the client's default (60 s, another text) would apply.
    QCOMPARE(errorMessage(failure), QStringLiteral("La carga de proveedores se demoró demasiado (timeout)."));
}

// Stays inside the namespace so that the class name resolves unqualified. The moc include at the
// end is needed because a Q_OBJECT class defined in a source file has its meta-object code
// compiled along with it.
KORVAN_TEST_MAIN(TstProveedores)

} // namespace tst_proveedores

#include "tst_proveedores.moc"
