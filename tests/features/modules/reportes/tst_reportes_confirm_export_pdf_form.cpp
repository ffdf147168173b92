/*
 * Checks the form that settles the bank account, the contact line and the attachment switch before
 * a report goes out as PDF. The loading tests script the two Empresa routes on a FakeService, run
 * cargar() to its end and read the form, which turns the JSON into a list of accounts, a proposed
 * one and a contact text. confirmar() then hands over the chosen data, or nothing while no account
 * is selected. The last two tests need no server: they work on report lines and on a form without
 * a repository.
 */
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/reportes/forms/reportes_confirm_export_pdf_form.h"

#include "fake_service.h"
#include "register_test_support.h"
#include "task_runner.h"
#include "test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace tst_reportes_confirm_export_pdf_form {

namespace {

const QString kCuentas = QStringLiteral("/api/auth/empresa/cuentas");
const QString kDatos = QStringLiteral("/api/auth/empresa/datos");

// The repository owns its API, while the form gets a bare pointer from repo.get(). The tests
// therefore declare service, repository and form in that order, so the form is destroyed first.
std::unique_ptr<EmpresaRepository> empresa(const FakeService &svc)
{
    return std::make_unique<EmpresaRepository>(std::make_unique<EmpresaApi>(
        svc.baseUrl(), test_support::registerTestToken(), test_support::registerTestOrgId()));
}

// Builds a line from just the keys a test cares about; "{}" gives one with every field missing.
SubsidioDieselLinea linea(const QByteArray &json)
{
    return SubsidioDieselLinea::fromJson(QJsonDocument::fromJson(json).object());
}

} // namespace

class TestConfirmExportPdfForm : public QObject
{
    Q_OBJECT

private slots:
    void proposal_data();
    void proposal();
    void contactLine_data();
    void contactLine();
    void loadFailureBlocksConfirm();
    void onlyDetractionsAccount();
    void chooseAndConfirm();
    void chips();
    void attachments();
};

// The rows pin down the proposal: the first active account in PEN that has a number or a CCI, and
// failing that the first active account.
void TestConfirmExportPdfForm::proposal_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<qint64>("proposed");
    // Account 1 is in USD and account 2 has neither number nor CCI, so the CCI alone makes 3 the
    // pick.
    QTest::newRow("PEN with only a CCI after USD and bare PEN")
        << QByteArray(R"([{"id_cuenta":1,"banco":"BBVA","moneda":"USD","numero_cuenta":"001","es_activo":true},
                          {"id_cuenta":2,"banco":"BCP","moneda":"PEN","es_activo":true},
                          {"id_cuenta":3,"banco":"IBK","moneda":"PEN","cci":"003","es_activo":true}])")
        << qint64(3);
    // Account 2 is in PEN but bare, so it does not qualify and the fallback takes the first in the
    // list.
    QTest::newRow("no PEN with number: the first")
        << QByteArray(R"([{"id_cuenta":1,"moneda":"USD","es_activo":true},{"id_cuenta":2,"moneda":"PEN","es_activo":true}])")
        << qint64(1);
    // " pen " counts as PEN once trimmed and compared without case, and so beats the USD account
    // ahead of it.
    QTest::newRow("currency lower case with blanks")
        << QByteArray(R"([{"id_cuenta":1,"moneda":"USD","numero_cuenta":"9","es_activo":true},
                          {"id_cuenta":2,"moneda":" pen ","numero_cuenta":"5","es_activo":true}])")
        << qint64(2);
    // Account 1 would win on currency and number, but being inactive it is out before the rule is
    // applied.
    QTest::newRow("inactive left out")
        << QByteArray(R"([{"id_cuenta":1,"moneda":"PEN","numero_cuenta":"9","es_activo":false},
                          {"id_cuenta":2,"moneda":"USD","es_activo":true}])")
        << qint64(2);
}

void TestConfirmExportPdfForm::proposal()
{
    QFETCH(QByteArray, items);
    QFETCH(qint64, proposed);
    FakeService svc;
    // The data column holds just the array; the object the route answers with is put around it
    // here.
    svc.on("GET", kCuentas, FakeResponse::json(200, "{\"items\":" + items + "}"));
    svc.on("GET", kDatos, FakeResponse::json(200, "{}"));
    auto repo = empresa(svc);
    ConfirmExportPdfForm form(repo.get());
    // The form counts as loading from its construction, before cargar() runs, so nothing can be
    // confirmed in between.
    QVERIFY(form.cargando());
    QVERIFY(!form.puedeConfirmar());
    test_support::runTask(form.cargar());
    QVERIFY(!form.cargando());
    // Stops the test here if nothing was proposed, before the next line dereferences it.
    QVERIFY(form.cuentaSel());
    QCOMPARE(form.cuentaSel()->idCuenta, proposed);
    QVERIFY(form.puedeConfirmar());
    // Missing contact data leaves an empty text and does not block confirming.
    QCOMPARE(form.contacto(), QString());
}

// E-mail and phone are trimmed and joined with " · ". A blank part is dropped together with the
// separator, so a phone of two spaces leaves an empty line.
void TestConfirmExportPdfForm::contactLine_data()
{
    QTest::addColumn<QByteArray>("datos");
    QTest::addColumn<QString>("contacto");
    QTest::newRow("both") << QByteArray(R"({"email_contacto":" a@b.pe ","telefono_contacto":"999"})") << "a@b.pe · 999";
    QTest::newRow("only e-mail") << QByteArray(R"({"email_contacto":"a@b.pe"})") << "a@b.pe";
    QTest::newRow("neither") << QByteArray(R"({"telefono_contacto":"  "})") << "";
}

void TestConfirmExportPdfForm::contactLine()
{
    QFETCH(QByteArray, datos);
    QFETCH(QString, contacto);
    FakeService svc;
    // Bank and number carry blanks on purpose; the confirmed data below must have them trimmed.
    svc.on("GET", kCuentas, FakeResponse::json(200, R"({"items":[{"id_cuenta":4,"banco":" BCP ","moneda":"PEN","numero_cuenta":" 191 ","es_activo":true}]})"));
    svc.on("GET", kDatos, FakeResponse::json(200, datos));
    auto repo = empresa(svc);
    ConfirmExportPdfForm form(repo.get());
    test_support::runTask(form.cargar());
    QCOMPARE(form.contacto(), contacto);
    const std::optional<ConfirmExportPdf> r = form.confirmar();
    QVERIFY(r);
    QCOMPARE(r->banco, QStringLiteral("BCP"));
    QCOMPARE(r->numeroCuenta, QStringLiteral("191"));
    QCOMPARE(r->contacto, contacto);
}

void TestConfirmExportPdfForm::loadFailureBlocksConfirm()
{
    FakeService svc;
    // The answers are used up in order, one per request: the first load gets the errors and the
    // second the good data.
    svc.on("GET", kCuentas, QList<FakeResponse>{FakeResponse::json(500, R"({"detail":"boom"})"),
                                               FakeResponse::json(200, R"({"items":[{"id_cuenta":7,"moneda":"PEN","es_activo":true}]})")});
    svc.on("GET", kDatos, QList<FakeResponse>{FakeResponse::json(500, "{}"), FakeResponse::json(200, R"({"email_contacto":"x@y.pe"})")});
    auto repo = empresa(svc);
    ConfirmExportPdfForm form(repo.get());
    QSignalSpy spy(&form, &ConfirmExportPdfForm::changed);
    test_support::runTask(form.cargar());
    // The user reads a fixed text, not the server's "boom".
    QCOMPARE(form.error(), std::optional<QString>(QStringLiteral("No se pudieron cargar las cuentas de Empresa.")));
    QVERIFY(form.cuentas().isEmpty());
    QVERIFY(!form.puedeConfirmar());
    QCOMPARE(form.contacto(), QString());
    // The contact is asked even when the accounts failed.
    QCOMPARE(svc.requestsTo("GET", kDatos).size(), 1);
    // "Reintentar" loads both again.
    test_support::runTask(form.cargar());
    QVERIFY(!form.error());
    QCOMPARE(form.cuentaSel()->idCuenta, qint64(7));
    QCOMPARE(form.contacto(), QStringLiteral("x@y.pe"));
    QVERIFY(form.puedeConfirmar());
    // A lower bound over the two loads, so extra change signals do not break the test.
    QVERIFY(spy.count() >= 4);
}

// This account is active, in PEN and numbered, so it would win the proposal; its type alone keeps
// it off the list. An empty list is not an error, yet it leaves nothing to confirm.
void TestConfirmExportPdfForm::onlyDetractionsAccount()
{
    FakeService svc;
    svc.on("GET", kCuentas, FakeResponse::json(200, R"({"items":[{"id_cuenta":9,"banco":"Banco de la Nación","tipo_cuenta":"detracciones","moneda":"PEN","numero_cuenta":"00-123","es_activo":true}]})"));
    svc.on("GET", kDatos, FakeResponse::json(200, "{}"));
    auto repo = empresa(svc);
    ConfirmExportPdfForm form(repo.get());
    test_support::runTask(form.cargar());
    QVERIFY(!form.error());
    QVERIFY(form.cuentas().isEmpty());
    QVERIFY(!form.cuentaSel());
    QVERIFY(!form.puedeConfirmar());
    QVERIFY(!form.confirmar());
}

void TestConfirmExportPdfForm::chooseAndConfirm()
{
    FakeService svc;
    svc.on("GET", kCuentas, FakeResponse::json(200, R"({"items":[
        {"id_cuenta":1,"banco":"BCP","moneda":"PEN","numero_cuenta":"111","es_activo":true},
        {"id_cuenta":2,"banco":"IBK","tipo_cuenta":" ahorros ","moneda":"PEN","cci":"222","titular":" ANDES ","es_activo":true}]})"));
    svc.on("GET", kDatos, FakeResponse::json(200, "{}"));
    auto repo = empresa(svc);
    ConfirmExportPdfForm form(repo.get());
    test_support::runTask(form.cargar());
    // The proposal was account 1, the first in PEN with a number, so the values below can come
    // just from this choice.
    form.elegirCuenta(2);
    const ConfirmExportPdf r = *form.confirmar();
    QCOMPARE(r.banco, QStringLiteral("IBK"));
    QCOMPARE(r.tipoCuenta, QStringLiteral("ahorros"));
    // A number missing from the JSON comes out as empty text, and the CCI does not take its place.
    QCOMPARE(r.numeroCuenta, QString());
    QCOMPARE(r.cci, QStringLiteral("222"));
    QCOMPARE(r.titular, QStringLiteral("ANDES"));
    // An unknown id clears the selection instead of keeping account 2.
    form.elegirCuenta(99);
    QVERIFY(!form.cuentaSel());
    QVERIFY(!form.puedeConfirmar());
}

// Ineligible lines stay out of the three figures: with the second line counted the amount would be
// 112.5 and there would be two invoices.
void TestConfirmExportPdfForm::chips()
{
    const QList<SubsidioDieselLinea> una{linea(R"({"elegible":true,"monto_subsidio":12.5,"galones":3.255})"),
                                         linea(R"({"elegible":false,"monto_subsidio":100,"galones":50})")};
    const ConfirmExportPdfChips c = confirmExportPdfChips(una);
    // Units are ten-thousandths: 12.5 is 125000.
    QCOMPARE(c.monto, Decimal::fromUnits(125000));
    QCOMPARE(c.galones, QStringLiteral("3.26 gal"));
    QCOMPARE(c.facturas, QStringLiteral("1 factura"));
    const ConfirmExportPdfChips cero = confirmExportPdfChips({});
    QCOMPARE(cero.monto, Decimal());
    QCOMPARE(cero.galones, QStringLiteral("0.00 gal"));
    QCOMPARE(cero.facturas, QStringLiteral("0 facturas"));
}

void TestConfirmExportPdfForm::attachments()
{
    const QList<SubsidioDieselLinea> lineas{linea(R"({"id_archivo":5,"elegible":false})"), linea(R"({"id_archivo":5})"),
                                            linea(R"({"id_archivo":0})"), linea(R"({"id_archivo":8})"), linea("{}")};
    // Ids 5, 5, 0, 8 and none give 2: a repeated file counts once, and a zero or missing id is no
    // file.
    QCOMPARE(adjuntosDisponibles(lineas), 2);
    // The repository can be null because this test does not load anything; the second argument is
    // the number of files to attach.
    ConfirmExportPdfForm sin(nullptr, 0);
    QVERIFY(sin.anexar());
    sin.setAnexar(false);
    QVERIFY(sin.anexar()); // nothing to attach: the switch cannot move
    ConfirmExportPdfForm con(nullptr, 2);
    con.setAnexar(false);
    QVERIFY(!con.anexar());
}

KORVAN_TEST_MAIN(TestConfirmExportPdfForm)

} // namespace tst_reportes_confirm_export_pdf_form

#include "tst_reportes_confirm_export_pdf_form.moc"
