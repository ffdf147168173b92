/*
 * Checks the fiscal rules behind the company module as plain functions: text typed by a user or
 * JSON from the service goes in, and a value, a notice or an exact Spanish message comes out.
 * Table-driven slots take their rows from the matching _data slot, while the others walk one rule
 * through its cases in order. The last two slots have state: one moves a manual clock across the
 * lifetime of the production mode cache, the other runs the reader against a fake service and
 * counts the requests it makes. Those two depend on the order of their steps, since each step
 * starts from what the previous one left in the cache.
 */
#include "features/modules/empresa/models/empresa_fiscal_rules.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/empresa/services/modo_produccion_cache.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

namespace tst_empresa_fiscal {

using namespace test_routes;
using namespace empresa_fiscal;
using namespace test_support;

namespace {

// Text that does not parse as a JSON object gives an empty object, not a failure, so a typing slip
// in a literal shows up as "field absent" in the check that uses it.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// The repository owns the API object, which is built on the base URL of the fake. Keep the fake
// alive for as long as the repository is used.
std::unique_ptr<EmpresaRepository> repositoryOf(FakeService &fake)
{
    return std::make_unique<EmpresaRepository>(
        std::make_unique<EmpresaApi>(fake.baseUrl(), registerTestToken(), registerTestOrgId()));
}

} // namespace

// Qt Test runs the private slots in declaration order and calls name_data() before name(), once
// per row. A new test must be declared here to run, and because Q_OBJECT stands in a .cpp file,
// the .moc include at the end must stay.
class TstEmpresaFiscal : public QObject
{
    Q_OBJECT
private slots:
    void coeficiente_data();
    void coeficiente();
    void tasaPagoCuenta();
    void ubigeoCanon();
    void activeFlagOneReader_data();
    void activeFlagOneReader();
    void seriesFields();
    void principalBranchFromSunatAndCompany();
    void importToasts();
    void sireTestMessages_data();
    void sireTestMessages();
    void certificateAndRole();
    void estadoToast();
    void technicalRules();
    void connectionTest();
    void productionModeCache();
    void productionModeReader();
};

// Rows where valor is -1 and error is empty mean "nothing to store and nothing to complain about":
// blank text, a regime that takes no coefficient, or no regime at all.
void TstEmpresaFiscal::coeficiente_data()
{
    QTest::addColumn<QString>("regimen");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<double>("valor"); // -1: none
    QTest::addColumn<QString>("error");
    const QString decimal = QStringLiteral("Ingresa el coeficiente art. 85 en decimal (ej. 0.0117).");
    const QString rango = QStringLiteral("El coeficiente art. 85 debe ser decimal SUNAT (mayor que 0 y menor que 1).");
    // Surrounding blanks are dropped and a decimal comma is accepted, so " 0,0117 " reads as
    // 0.0117.
    QTest::newRow("decimal comma") << "GENERAL" << " 0,0117 " << 0.0117 << "";
    QTest::newRow("point") << "MYPE" << "0.5" << 0.5 << "";
    // Both bounds are exclusive: 1 and 0 are well-formed numbers, so they get the range message,
    // while text that is not a number gets the format message below.
    QTest::newRow("one") << "GENERAL" << "1" << -1.0 << rango;
    QTest::newRow("zero") << "MYPE" << "0" << -1.0 << rango;
    QTest::newRow("negative") << "MYPE" << "-0.1" << -1.0 << rango;
    QTest::newRow("letters") << "GENERAL" << "abc" << -1.0 << decimal;
    // A comma and a point together do not make a number, so the format message is expected even
    // though part of the text could be read as 0.01.
    QTest::newRow("two separators") << "GENERAL" << "0,01.1" << -1.0 << decimal;
    QTest::newRow("empty MYPE") << "MYPE" << "  " << -1.0 << "";
    QTest::newRow("RER ignores text") << "RER" << "abc" << -1.0 << "";
    QTest::newRow("no regime") << "" << "0.2" << -1.0 << "";
}

void TstEmpresaFiscal::coeficiente()
{
    QFETCH(QString, regimen);
    QFETCH(QString, texto);
    QFETCH(double, valor);
    QFETCH(QString, error);
    // An empty regimen cell stands for a company with no regime, so it is turned into nullopt
    // rather than passed on as an empty string.
    const CoeficienteLeido r = leerCoeficiente(regimen.isEmpty() ? std::nullopt : std::optional<QString>(regimen), texto);
    QCOMPARE(r.error.value_or(QString()), error);
    // The sentinel -1 makes valor >= 0 false, which demands an absent value; the number itself is
    // compared only when there is one.
    QCOMPARE(r.valor.has_value(), valor >= 0);
    if (r.valor)
        QCOMPARE(*r.valor, valor);
}

// A missing rate and a rate of 0 both show as a dash. The same EmpresaDatos is changed from step
// to step, so each expectation rests on the fields set before it.
void TstEmpresaFiscal::tasaPagoCuenta()
{
    EmpresaDatos d;
    QCOMPARE(tasaPagoCuentaTexto(d), QStringLiteral("—"));
    d.tasaPagoCuenta = 0;
    QCOMPARE(tasaPagoCuentaTexto(d), QStringLiteral("—"));
    // The rate is a fraction: 0.01 is a whole percentage and prints as "1%", while 0.015 below
    // keeps two decimals and prints as "1.50%". Method and period are added when present, and a
    // blank period counts as absent.
    d.tasaPagoCuenta = 0.01;
    d.metodoPagoCuenta = QStringLiteral(" coeficiente ");
    d.periodoTasaPagoCuenta = QStringLiteral("2024");
    QCOMPARE(tasaPagoCuentaTexto(d), QStringLiteral("1% · coeficiente (2024)"));
    d.tasaPagoCuenta = 0.015;
    d.metodoPagoCuenta.reset();
    d.periodoTasaPagoCuenta = QStringLiteral(" ");
    QCOMPARE(tasaPagoCuentaTexto(d), QStringLiteral("1.50%"));
}

// The match ignores case and outer blanks, but the result is the spelling found in the list, so
// "lima " gives "LIMA". A name outside the list, blank text or an empty list gives nullopt.
void TstEmpresaFiscal::ubigeoCanon()
{
    const QStringList deps{QStringLiteral("LIMA"), QStringLiteral("CUSCO")};
    QCOMPARE(canonUbigeoOption(QStringLiteral("lima "), deps), QStringLiteral("LIMA"));
    QCOMPARE(canonUbigeoOption(QStringLiteral("CUSCO"), deps), QStringLiteral("CUSCO"));
    QCOMPARE(canonUbigeoOption(QStringLiteral("PIURA"), deps), std::nullopt);
    QCOMPARE(canonUbigeoOption(QStringLiteral("  "), deps), std::nullopt);
    QCOMPARE(canonUbigeoOption(QStringLiteral("LIMA"), {}), std::nullopt);
}

// A branch is active unless the flag says otherwise: a missing or null flag counts as true. The
// refusals accepted are false, 0 and the texts "0" and "no", the latter trimmed and in either
// case, as " NO " shows.
void TstEmpresaFiscal::activeFlagOneReader_data()
{
    QTest::addColumn<QByteArray>("branch");
    QTest::addColumn<bool>("activo");
    QTest::newRow("absent") << QByteArray("{}") << true;
    QTest::newRow("null") << QByteArray("{\"activo\":null}") << true;
    QTest::newRow("false") << QByteArray("{\"activo\":false}") << false;
    QTest::newRow("zero") << QByteArray("{\"activo\":0}") << false;
    QTest::newRow("one") << QByteArray("{\"activo\":1}") << true;
    QTest::newRow("text no") << QByteArray("{\"activo\":\" NO \"}") << false;
    QTest::newRow("text 0") << QByteArray("{\"activo\":\"0\"}") << false;
    QTest::newRow("text si") << QByteArray("{\"activo\":\"si\"}") << true;
}

void TstEmpresaFiscal::activeFlagOneReader()
{
    QFETCH(QByteArray, branch);
    QFETCH(bool, activo);
    QCOMPARE(leerActivoBranch(obj(branch)), activo);
}

void TstEmpresaFiscal::seriesFields()
{
    // Empty pieces between commas vanish and the rest are trimmed, so " F001 ,, ,F002," leaves two
    // series. When nothing is left the result is nullopt, not an empty list.
    QCOMPARE(parseSeriesField(QStringLiteral(" F001 ,, ,F002,")), (QStringList{"F001", "F002"}));
    QCOMPARE(parseSeriesField(QStringLiteral(" , ")), std::nullopt);
    // The service may send a series field as a list or as a single text; both become one editable
    // line, and a null becomes an empty string.
    QCOMPARE(seriesListToText(QJsonArray{QStringLiteral("F001"), QStringLiteral("F002")}), QStringLiteral("F001, F002"));
    QCOMPARE(seriesListToText(QStringLiteral(" F001 ")), QStringLiteral("F001"));
    QCOMPARE(seriesListToText(QJsonValue()), QString());
}

void TstEmpresaFiscal::principalBranchFromSunatAndCompany()
{
    // The fixture mixes an entry that is not an object, a code with blanks around it, and a blank
    // address. The principal establishment must still be found as "0000", and the blank address
    // must count as a gap to fill.
    const QJsonObject fiscal = obj("{\"sucursales\":[\"x\",{\"codigo\":\" 0000 \",\"nombre\":\"Sede\",\"direccion\":\"  \","
                                   "\"telefono\":\"01-222\",\"es_activo\":false},{\"codigo\":\"0001\",\"nombre\":\"Norte\"}]}");
    EmpresaDatos datos;
    datos.domicilioFiscal = QStringLiteral("Av. Grau 1");
    datos.departamento = QStringLiteral("LIMA");
    datos.codigoUbigeo = QStringLiteral("150101");
    // Fiscora has no "0000": SUNAT's establishment stands in, the company's address fills its gap.
    const std::optional<QJsonObject> card = branchPrincipalParaCard({}, fiscal, datos);
    QVERIFY(card);
    QCOMPARE(card->value("nombre").toString(), QStringLiteral("Sede"));
    QCOMPARE(card->value("direccion").toString(), QStringLiteral("Av. Grau 1"));
    QCOMPARE(card->value("departamento").toString(), QStringLiteral("LIMA"));
    QCOMPARE(card->value("ubigeo").toString(), QStringLiteral("150101"));
    // The card keeps the inactive state of SUNAT's record, given there as es_activo, although the
    // flag tested elsewhere is called activo.
    QVERIFY(!leerActivoBranch(card));
    // Fiscora's own values win; a branch without a code is completed as the principal one.
    const QJsonObject sinCodigo = enriquecerBranchParaCard(obj("{\"nombre\":\"Propia\"}"), fiscal, datos);
    QCOMPARE(sinCodigo.value("nombre").toString(), QStringLiteral("Propia"));
    QCOMPARE(sinCodigo.value("telefono").toString(), QStringLiteral("01-222"));
    // Code "0001" exists in the SUNAT data but has no address there. The company's address belongs
    // to the principal branch, so it must not be lent to this one.
    QVERIFY(!enriquecerBranchParaCard(obj("{\"codigo\":\"0001\"}"), fiscal, datos).contains("direccion"));
    QCOMPARE(branchPrincipalParaCard({}, std::nullopt, datos), std::nullopt);
    QCOMPARE(ubigeoLineaBranch(obj("{\"departamento\":\"LIMA\",\"provincia\":\" \",\"distrito\":\"MIRAFLORES\"}")),
             QStringLiteral("LIMA · MIRAFLORES"));
    QCOMPARE(ubigeoLineaBranch({}), QStringLiteral("—"));
}

// A counter missing from the answer counts as 0: {"importados":2,"errores":1} reads as 2 new, 0
// updated, 1 failed. One failure is enough for a warning, and three zeros give the "already up to
// date" text.
void TstEmpresaFiscal::importToasts()
{
    QCOMPARE(avisoImportacionSunat(obj("{\"importados\":0,\"actualizados\":0,\"errores\":0}")).texto,
             QStringLiteral("Padrón SUNAT ya estaba al día."));
    const Aviso conError = avisoImportacionSunat(obj("{\"importados\":2,\"errores\":1}"));
    QCOMPARE(conError.tipo, AvisoTipo::warning);
    QCOMPARE(conError.texto, QStringLiteral("Padrón SUNAT: 2 nuevos, 0 actualizados, 1 con error."));
    QCOMPARE(avisoImportacionSunat(obj("{\"actualizados\":3}")).tipo, AvisoTipo::success);
}

void TstEmpresaFiscal::sireTestMessages_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("mensaje");
    // This text matches two rules at once, the rejected credentials and the missing RUC. The
    // expected message pins their order: credentials are looked at first. The mixed case here and
    // in the next row shows that case is ignored.
    QTest::newRow("credentials first") << "Exception: Error 400: invalid_credentials; Organización SIN RUC"
                                       << "No se pudo validar en SUNAT. Verifica Usuario SOL, Clave SOL, Client ID y Client Secret.";
    QTest::newRow("sin ruc") << "Error 400: Organización Sin Ruc"
                             << "No se puede validar porque la organización no tiene RUC configurado.";
    QTest::newRow("missing") << "Faltan credenciales SIRE"
                             << "Completa primero las credenciales SIRE (Client ID, Client Secret, Usuario SOL y Clave SOL).";
    QTest::newRow("other") << "Error 500" << "No se pudo validar las credenciales SIRE. Intenta nuevamente.";
}

void TstEmpresaFiscal::sireTestMessages()
{
    QFETCH(QString, error);
    QFETCH(QString, mensaje);
    QCOMPARE(mensajePruebaSireFallida(error), mensaje);
}

void TstEmpresaFiscal::certificateAndRole()
{
    // The flag must be a real JSON boolean. The text "true" gives nullopt, meaning "the service
    // did not say", which differs from a plain false.
    QCOMPARE(certificadoConfiguradoDelServicio(obj("{\"certificado_configurado\":\"true\"}")), std::nullopt);
    QCOMPARE(certificadoConfiguradoDelServicio(obj("{\"certificado_configurado\":false}")), false);
    QCOMPARE(certificadoConfiguradoDelServicio(std::nullopt), std::nullopt);
    // A blank role is passed over in favour of rol, and the code found there is upper-cased. A
    // display label, as in the next check, is kept as written.
    QCOMPARE(resolverRolTecnicoFiscora(obj("{\"role\":\"  \",\"rol\":\"emisor\"}"), std::nullopt), QStringLiteral("EMISOR"));
    QCOMPARE(resolverRolTecnicoFiscora(std::nullopt, obj("{\"technical_user_role_label\":\"Emisor técnico\"}")),
             QStringLiteral("Emisor técnico"));
    QCOMPARE(resolverRolTecnicoFiscora(std::nullopt, std::nullopt), QStringLiteral("—"));
}

// The order of precedence is fixed here: fiscal_listo true gives success even beside a "failed"
// status. On failure the user message and the trimmed technical error are joined by an empty line,
// and an empty answer gives a warning.
void TstEmpresaFiscal::estadoToast()
{
    Aviso a = avisoEstadoFacturacion(obj("{\"provisioning_status\":\"failed\"}"));
    QCOMPARE(a.tipo, AvisoTipo::error);
    QCOMPARE(a.texto, QStringLiteral("Error al activar la facturación electrónica."));
    a = avisoEstadoFacturacion(obj("{\"provisioning_status\":\"failed\",\"mensaje_usuario\":\"A\",\"provisioning_error\":\" B \"}"));
    QCOMPARE(a.texto, QStringLiteral("A\n\nB"));
    a = avisoEstadoFacturacion(obj("{\"fiscal_listo\":true,\"mensaje_usuario\":\"Listo\",\"provisioning_status\":\"failed\"}"));
    QCOMPARE(a.tipo, AvisoTipo::success);
    QCOMPARE(a.texto, QStringLiteral("Listo"));
    a = avisoEstadoFacturacion({});
    QCOMPARE(a.tipo, AvisoTipo::warning);
    QCOMPARE(a.texto, QStringLiteral("Aún no está listo para facturar electrónicamente."));
}

void TstEmpresaFiscal::technicalRules()
{
    // Shortens the calls to validarCredencialesTecnicas: the arguments are email, URL, password,
    // whether a password is already stored, company id and branch id. An empty result means the
    // input was accepted.
    const auto v = [](const char *email, const char *url, const char *pw, bool configurada, const char *c, const char *b) {
        return validarCredencialesTecnicas(QString::fromUtf8(email), QString::fromUtf8(url), QString::fromUtf8(pw),
                                           configurada, QString::fromUtf8(c), QString::fromUtf8(b))
            .value_or(QString());
    };
    const QString ids = QStringLiteral("Indicá empresa y sucursal fiscal (IDs numéricos válidos).");
    QCOMPARE(v(" ", "u", "p", false, "1", "1"), QStringLiteral("Indicá el correo del usuario técnico."));
    QCOMPARE(v("e", "", "p", false, "1", "1"), QStringLiteral("Indicá la URL del servicio de facturación."));
    QCOMPARE(v("e", "u", "  ", false, "1", "1"), QStringLiteral("La contraseña es obligatoria en el primer registro."));
    // With a password already stored, an empty one is accepted, while the same field left blank on
    // a first registration is refused above.
    QCOMPARE(v("e", "u", "", true, "1", "2"), QString());
    // Ids must be whole numbers above zero. Zero, a negative, trailing letters, empty text and a
    // decimal get the same message, whichever of the two ids is wrong.
    for (const char *bad : {"0", "-3", "12a", "", "1.5"})
        QCOMPARE(v("e", "u", "p", false, bad, "1"), ids);
    QCOMPARE(v("e", "u", "p", false, "1", "0"), ids);
    QCOMPARE(idFiscal(QStringLiteral(" 42 ")), 42);
}

void TstEmpresaFiscal::connectionTest()
{
    // The synchronisation notice holds a blank, so it must not appear in the text; with no user
    // given, the short message is used.
    PruebaConexion p = leerPruebaConexion(obj("{\"ok\":true,\"fiscora_company_branch_sync\":{\"updated\":true,\"aviso\":\" \"}}"));
    QVERIFY(p.ok && syncActualizado(p.sync));
    QCOMPARE(mensajeConexionCorrecta(p, std::nullopt), QStringLiteral("Conexión con Fiscora correcta."));
    // Of the three permissions, the object whose name is blank is not counted, while a plain text
    // and an object with display_name are. That leaves the 2 in the message.
    p = leerPruebaConexion(obj("{\"ok\":true,\"data\":{\"user\":{\"role\":\"admin\",\"permissions\":[\"a\",{\"name\":\" \"},"
                               "{\"display_name\":\"c\"}]}}}"));
    QCOMPARE(mensajeConexionCorrecta(p, p.usuario), QStringLiteral("Conexión correcta. Rol: admin · 2 permisos reconocidos."));
    p = leerPruebaConexion(obj("{\"ok\":true,\"data\":{\"user\":{\"role\":\"admin\"}},"
                               "\"fiscora_company_branch_sync\":{\"updated\":true,\"aviso\":\"Re-enlazado.\"}}"));
    QCOMPARE(mensajeConexionCorrecta(p, p.usuario), QStringLiteral("Re-enlazado. Conexión correcta · Rol: admin."));
    QVERIFY(!leerPruebaConexion(obj("{\"ok\":\"true\"}")).ok);
}

void TstEmpresaFiscal::productionModeCache()
{
    // The cache holds a pointer to the clock, so the clock is declared first and destroyed last.
    ManualClock clock;
    ModoProduccionCache cache(&clock);
    QCOMPARE(cache.vigente(), std::nullopt);
    cache.recordar(true);
    // The lifetime ends exactly at vigenciaMs: one millisecond earlier the answer still holds, and
    // at the limit it is gone. ultimo() still returns it after expiry, until olvidar() drops both.
    clock.advanceMs(ModoProduccionCache::vigenciaMs - 1);
    QCOMPARE(cache.vigente(), true);
    clock.advanceMs(1);
    QCOMPARE(cache.vigente(), std::nullopt);
    QCOMPARE(cache.ultimo(), true);
    cache.recordar(false);
    cache.olvidar();
    QCOMPARE(cache.vigente(), std::nullopt);
    QCOMPARE(cache.ultimo(), std::nullopt);
}

void TstEmpresaFiscal::productionModeReader()
{
    ManualClock clock;
    setAppClock(&clock);
    FakeService fake;
    // The answers are given out in this order, one per request, so an extra or a missing request
    // shifts the results that follow and shows up in the request counts.
    fake.on("GET", kEmpresaFisCora, QList<FakeResponse>{FakeResponse::json(200, "{\"modo_produccion\":false}"),
                                                 FakeResponse::json(200, "{\"modo_produccion\":true}"),
                                                 FakeResponse::json(500, "{}")});
    auto repository = repositoryOf(fake);
    QCOMPARE(runTask(facturacionEsModoProduccion(*repository)), false);
    // At 299 s the kept answer still serves and no second request goes out. Further down, 300 s
    // after the second answer, the reader asks again.
    clock.advanceSecs(299);
    QCOMPARE(runTask(facturacionEsModoProduccion(*repository)), false);
    QCOMPARE(fake.requestsTo("GET", kEmpresaFisCora).size(), 1);
    // Forgotten (a mode change, a technical save): the next call asks again.
    repository->modoProduccionCache().olvidar();
    QCOMPARE(runTask(facturacionEsModoProduccion(*repository)), true);
    clock.advanceSecs(300);
    // A failed read keeps the last answer, and caches nothing new.
    QCOMPARE(runTask(facturacionEsModoProduccion(*repository)), true);
    // The third request is the one that failed with 500, which shows that the true just returned
    // came from the last known answer and not from a valid cache.
    QCOMPARE(fake.requestsTo("GET", kEmpresaFisCora).size(), 3);
    repository->modoProduccionCache().olvidar();
    QCOMPARE(runTask(facturacionEsModoProduccion(*repository)), true); // nothing known: production
    setAppClock(nullptr);
}

KORVAN_TEST_MAIN(TstEmpresaFiscal)

} // namespace tst_empresa_fiscal

#include "tst_empresa_fiscal.moc"
