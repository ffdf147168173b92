/*
 * Checks AuthService against a fake HTTP server, covering both the requests it sends and how it
 * turns answers into values or errors. A test registers canned answers by method and path, builds
 * a client on the fake's base URL, and runs the returned task through the runTask helpers.
 * Requests are then read back by index, so the order of calls within a test matters. Servers and
 * clients are local to a test, so no state passes from one test to another.
 */
#include "fake_service.h"
#include "routes/auth_routes.h"
#include "services/auth/auth_service.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

namespace tst_auth_service {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {
// The organisation id is text here, "15", while loginAnswerShape sends it as a number; both forms
// must parse to an integer.
const QByteArray kLoginOk =
    "{\"token_acceso\":\"acc\",\"token_refresco\":\"ref\",\"fecha_expiracion\":\"2026-01-15T20:00:00Z\","
    "\"id_usuario\":7,\"email\":\"ana@x.pe\",\"nombre\":\"Ana\",\"id_organizacion\":\"15\"}";
}

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for its
// namesake. Because Q_OBJECT sits in a .cpp file, the generated .moc has to be included at the
// end.
class TstAuthService : public QObject
{
    Q_OBJECT
private slots:
    void loginSendsOrderedBodyToOriginPath();
    void loginFailures_data();
    void loginFailures();
    void loginAnswerShape_data();
    void loginAnswerShape();
    void refreshRules();
    void getMeRules();
    void successStatusesPerEndpoint();
    void logoutNeverFails();
    void patchMeLocalizacionNormalisesCodes();
    void timeoutGivesEndpointText();
};

void TstAuthService::loginSendsOrderedBodyToOriginPath()
{
    FakeService fake;
    fake.on("POST", kAuthLogin, FakeResponse::json(200, kLoginOk));
    // The extra path must be dropped: the request has to arrive at kAuthLogin alone, not below
    // /some/base/path/.
    AuthService auth(fake.baseUrl() + "/some/base/path/");
    const AuthLoginResponse r = runTask(auth.login({QStringLiteral("  Ana@X.pe "), QStringLiteral(" p@ss "), true}));
    QCOMPARE(r.tokenAcceso, QStringLiteral("acc"));
    QCOMPARE(r.tokenRefresco.value_or(""), QStringLiteral("ref"));
    QCOMPARE(r.idOrganizacion.value_or(-1), 15);
    const FakeRequest req = fake.requests().at(0);
    QCOMPARE(req.path, kAuthLogin);
    // Comparing raw bytes also pins key order and spacing, which a comparison of parsed JSON would
    // miss.
    QCOMPARE(req.body, QByteArray("{\"email\":\"ana@x.pe\",\"password\":\" p@ss \",\"recordar_sesion\":true}"));
    QCOMPARE(req.header("content-type"), QByteArray("application/json"));
    QCOMPARE(req.header("accept"), QByteArray("application/json"));
    QVERIFY(!req.hasHeader("authorization"));
}

void TstAuthService::loginFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("detail text") << 401 << QByteArray("{\"detail\":\"Credenciales inválidas\"}")
                                 << "Credenciales inválidas";
    // With no body to quote, the fallback text carries the status number.
    QTest::newRow("empty body") << 500 << QByteArray() << "Error al iniciar sesión (500)";
    // A plain-text body is not shown to the user; a fixed sentence replaces it.
    QTest::newRow("plain server error") << 502 << QByteArray("Internal Server Error")
                                        << "El servidor respondió con un error. Intentá de nuevo en unos segundos.";
    // A detail list is turned into a sentence: the "missing" entry located at body, email has to
    // name the field as "El correo".
    QTest::newRow("validation list") << 422
                                     << QByteArray("{\"detail\":[{\"type\":\"missing\",\"loc\":[\"body\",\"email\"]}]}")
                                     << "Completá el campo El correo.";
}

void TstAuthService::loginFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakeService fake;
    fake.on("POST", kAuthLogin, FakeResponse::json(status, body));
    AuthService auth(fake.baseUrl());
    const auto error = runTaskError(auth.login({"a@x.pe", "p", false}));
    // Even a 401 must not count as an invalid token here, unlike in getMeRules: at login it means
    // rejected credentials, not a dead session.
    QVERIFY(!errorAs<AuthTokenInvalidException>(error));
    QCOMPARE(errorMessage(error), message);
}

void TstAuthService::loginAnswerShape_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("org"); // -1: none
    QTest::newRow("org as integer") << QByteArray("{\"token_acceso\":\"a\",\"fecha_expiracion\":\"x\",\"id_usuario\":1,"
                                                  "\"email\":\"e\",\"id_organizacion\":9}")
                                    << true << qint64(9);
    // An unreadable organisation id is dropped and login still succeeds, so the field comes back
    // empty and value_or gives -1.
    QTest::newRow("org as bad text") << QByteArray("{\"token_acceso\":\"a\",\"fecha_expiracion\":\"x\",\"id_usuario\":1,"
                                                   "\"email\":\"e\",\"id_organizacion\":\"x\"}")
                                     << true << qint64(-1);
    QTest::newRow("no token") << QByteArray("{\"fecha_expiracion\":\"x\",\"id_usuario\":1,\"email\":\"e\"}") << false
                              << qint64(-1);
    // Unlike the organisation id, the user id is not converted from text; "1" fails the whole
    // login.
    QTest::newRow("user id as text") << QByteArray("{\"token_acceso\":\"a\",\"fecha_expiracion\":\"x\","
                                                   "\"id_usuario\":\"1\",\"email\":\"e\"}")
                                     << false << qint64(-1);
    QTest::newRow("not json") << QByteArray("<html>") << false << qint64(-1);
    // Valid JSON, but not an object, so it fails just as HTML does.
    QTest::newRow("a list") << QByteArray("[]") << false << qint64(-1);
}

void TstAuthService::loginAnswerShape()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(qint64, org);
    FakeService fake;
    fake.on("POST", kAuthLogin, FakeResponse::json(200, body));
    AuthService auth(fake.baseUrl());
    const auto outcome = runTaskOutcome(auth.login({"a@x.pe", "p", false}));
    if (ok) {
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value->idOrganizacion.value_or(-1), org);
    } else {
        // A malformed 200 answer shares its prefix with a refused connection; only that prefix is
        // compared, leaving the rest of the text free.
        QVERIFY(errorMessage(outcome.error).startsWith(QStringLiteral("Error de conexión: ")));
    }
}

// The three answers are used up in call order: 200, then 400, then 500.
void TstAuthService::refreshRules()
{
    FakeService fake;
    fake.on("POST", kAuthRefresh,
            QList<FakeResponse>{FakeResponse::json(200, "{\"token_acceso\":\"n\",\"fecha_expiracion\":\"f\"}"),
                                FakeResponse::json(400, "{\"detail\":\"expirado\"}"),
                                FakeResponse::json(500, "{\"detail\":\"caído\"}")});
    AuthService auth(fake.baseUrl());

    QVERIFY(errorAs<AuthTokenInvalidException>(runTaskError(auth.refreshSession(QStringLiteral("   ")))));
    // A blank token is refused before anything is sent, so the 200 answer is still waiting for the
    // next call.
    QVERIFY(fake.requests().isEmpty());

    const AuthRefreshResponse r = runTask(auth.refreshSession(QStringLiteral(" ref ")));
    QCOMPARE(r.tokenAcceso, QStringLiteral("n"));
    QCOMPARE(fake.requests().at(0).body, QByteArray("{\"token_refresco\":\"ref\"}"));

    QVERIFY(errorAs<AuthTokenInvalidException>(runTaskError(auth.refreshSession("ref"))));
    // A server failure says nothing about the token, so it must stay distinct from the 400 case
    // and keep the server's detail text.
    const auto e500 = runTaskError(auth.refreshSession("ref"));
    QVERIFY(!errorAs<AuthTokenInvalidException>(e500));
    QCOMPARE(errorMessage(e500), QStringLiteral("caído"));
}

void TstAuthService::getMeRules()
{
    FakeService fake;
    fake.on("GET", kAuthMe,
            QList<FakeResponse>{FakeResponse::json(200, "{\"nombre\":\"Ana\"}"), FakeResponse::json(401, "{}"),
                                FakeResponse::json(500, "{\"detail\":\"x\"}")});
    AuthService auth(fake.baseUrl());
    QCOMPARE(runTask(auth.getMe("tok", QStringLiteral(" 12 "))).value("nombre").toString(), QStringLiteral("Ana"));
    QCOMPARE(fake.requests().at(0).header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(fake.requests().at(0).header("x-organization-id"), QByteArray("12"));

    // A blank organisation id counts as none, so the header is left out rather than sent empty.
    // The 401 alone signals the invalid token, since its body is {}.
    QVERIFY(errorAs<AuthTokenInvalidException>(runTaskError(auth.getMe("tok", QStringLiteral("  ")))));
    QVERIFY(!fake.requests().at(1).hasHeader("x-organization-id"));

    // The server's detail "x" is replaced by a fixed text here, whereas refreshSession passes the
    // detail on.
    QCOMPARE(errorMessage(runTaskError(auth.getMe("tok", std::nullopt))),
             QStringLiteral("Error al obtener información del usuario"));
    QVERIFY(!fake.requests().at(2).hasHeader("x-organization-id"));
}

void TstAuthService::successStatusesPerEndpoint()
{
    FakeService fake;
    fake.on("POST", kAuthRegisterWithToken, FakeResponse::json(201, "{}"));
    fake.on("POST", kAuthPasswordResetRequest, FakeResponse::json(202, ""));
    fake.on("POST", kAuthPasswordReset, FakeResponse::json(202, ""));
    AuthService auth(fake.baseUrl());

    runTask(auth.registerWithToken(" Ana@X.pe ", " Ana ", " clave ", " tk "));
    // This key order is not alphabetical, so a body built with QJsonObject, which sorts its keys,
    // would fail the comparison.
    QCOMPARE(fake.requests().at(0).body,
             QByteArray("{\"token_registro\":\"tk\",\"email\":\"ana@x.pe\",\"password\":\" clave \",\"nombre\":\"Ana\"}"));

    runTask(auth.sendPasswordResetEmail(" Ana@X.pe ", "https://app.x.pe"));
    QCOMPARE(fake.requests().at(1).body, QByteArray("{\"email\":\"ana@x.pe\",\"reset_base_url\":\"https://app.x.pe\"}"));

    // 202 is success only for the reset request.
    QCOMPARE(errorMessage(runTaskError(auth.confirmPasswordReset(" 123 ", " nueva ", " t "))),
             QStringLiteral("No se pudo restablecer la contraseña (202)"));
    // The request did go out before the 202 was rejected. Token and code are trimmed, but the new
    // password keeps its spaces.
    QCOMPARE(fake.requests().at(2).body, QByteArray("{\"token\":\"t\",\"codigo\":\"123\",\"nueva_password\":\" nueva \"}"));
}

// Logout must finish without an error both when no connection can be made and when the server
// answers 500.
void TstAuthService::logoutNeverFails()
{
    AuthService unreachable(FakeService::refusedBaseUrl());
    runTask(unreachable.logout("tok"));

    FakeService fake;
    fake.on("POST", kAuthLogout, FakeResponse::json(500, "x"));
    AuthService auth(fake.baseUrl());
    runTask(auth.logout("tok"));
    QCOMPARE(fake.requests().at(0).header("authorization"), QByteArray("Bearer tok"));
    QVERIFY(fake.requests().at(0).body.isEmpty());
}

// Currency and country go to upper case and the display mode to lower case ("pen" to "PEN", "ISO"
// to "iso"), while locale and time zone pass unchanged. The arguments are mostly strings and their
// order differs from the body's, so a swapped pair would compile; the exact body catches it.
void TstAuthService::patchMeLocalizacionNormalisesCodes()
{
    FakeService fake;
    fake.on("PATCH", kAuthMeLocalizacion, QList<FakeResponse>{FakeResponse::json(200, "{}"),
                                                                      FakeResponse::json(401, "{}")});
    AuthService auth(fake.baseUrl());
    runTask(auth.patchMeLocalizacion("es-PE", "ISO", "pen", QStringLiteral("3"), "pe", "America/Lima", "tok"));
    QCOMPARE(fake.requests().at(0).body,
             QByteArray("{\"timezone\":\"America/Lima\",\"locale\":\"es-PE\",\"moneda_preferida\":\"PEN\","
                        "\"pais_codigo\":\"PE\",\"moneda_display_modo\":\"iso\"}"));
    QCOMPARE(fake.requests().at(0).header("x-organization-id"), QByteArray("3"));
    QVERIFY(errorAs<AuthTokenInvalidException>(
        runTaskError(auth.patchMeLocalizacion("es-PE", "symbol", "PEN", std::nullopt, "PE", "America/Lima", "tok"))));
}

// Login and refresh have their own timeout texts, and a refused connection must be told apart from
// both. The 50 ms limit keeps the wait for the silent server short.
void TstAuthService::timeoutGivesEndpointText()
{
    FakeService fake;
    fake.on("POST", kAuthLogin, FakeResponse::never());
    fake.on("POST", kAuthRefresh, FakeResponse::never());
    AuthService auth(fake.baseUrl(), 50ms);
    QCOMPARE(errorMessage(runTaskError(auth.login({"a@x.pe", "p", false}))),
             QStringLiteral("El servidor no responde. Verifica la conexión con el backend de producción."));
    QCOMPARE(errorMessage(runTaskError(auth.refreshSession("r"))),
             QStringLiteral("El servidor no responde al renovar la sesión."));

    AuthService refused(FakeService::refusedBaseUrl());
    QVERIFY(errorMessage(runTaskError(refused.login({"a@x.pe", "p", false}))).startsWith("Error de conexión: "));
}

KORVAN_TEST_MAIN(TstAuthService)

} // namespace tst_auth_service

#include "tst_auth_service.moc"
