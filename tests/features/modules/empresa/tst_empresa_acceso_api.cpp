/*
 * Tests the clients for organisation members and roles against a fake HTTP service, and then the
 * functions that turn the members summary into rows, subtitles and role choices. In the HTTP part
 * a row carries a Call, which builds a client for the given service and awaits one operation; the
 * test registers a reply, runs the task and looks at the recorded request or the captured error.
 * The summary part needs no service: it hands literal JSON to the functions in the miembros
 * namespace and compares what they return. Tests that need a service create their own, so no
 * request or reply passes from one to another.
 */
#include "features/modules/empresa/api/miembros_api.h"
#include "features/modules/empresa/api/roles_api.h"
#include "features/modules/empresa/models/miembros_resumen.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include "test_main.h"

#include <functional>

namespace tst_empresa_acceso_api {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

using Call = std::function<QCoro::Task<void>(FakeService &)>;

// Drops the result so that operations with different return types fit the one Call signature. The
// task is taken by value and moved into the await, so this coroutine owns it until it ends, and an
// exception from it still reaches the caller.
template<typename T>
QCoro::Task<void> ignoring(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// The inner lambda takes the token as a parameter, which is copied into the coroutine frame. A
// capture would live in the temporary lambda, which is gone by the time a suspended task resumes.
TokenProvider tokenOf(QString token)
{
    return [token] { return [](QString t) -> QCoro::Task<QString> { co_return t; }(token); };
}

// A client on a base URL that carries a path of its own: the members and
// roles paths replace it.
template<typename Api>
Api clientOf(FakeService &service, QString token = QStringLiteral("tok"), QString org = QStringLiteral("12"))
{
    // The blanks and the trailing slash are deliberate noise. The path checked in requests() is
    // the bare route, so neither they nor /v2/app may show up in the request.
    return Api(QStringLiteral("  ") + service.baseUrl() + QStringLiteral("/v2/app/  "), tokenOf(token),
               [org] { return org; });
}

// Malformed text gives an empty object, so a typo in a literal looks like missing keys.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Maps rows to texts in their given order, which lets one comparison check the content and the
// order of a whole list.
QStringList texts(const QList<QJsonObject> &rows, const std::function<QString(const QJsonObject &)> &of)
{
    QStringList out;
    for (const QJsonObject &r : rows)
        out << of(r);
    return out;
}

} // namespace

class TstEmpresaAccesoApi : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void failures_data();
    void failures();
    void headersReadAtEveryCall();
    void deadline();

    void titular_data();
    void titular();
    void rowOrderAndInvitations();
    void subtitles_data();
    void subtitles();
    void availableRolesAndTemplates_data();
    void availableRolesAndTemplates();
    void initialRole_data();
    void initialRole();
    void assignedUnitsAndOwnRow();
};

// The expected path and body are exact. The calls go through ignoring() where the operation
// returns a value, since only the request matters here.
void TstEmpresaAccesoApi::requests_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");

    // The client is a local of the coroutine and lives until the awaited operation is done, so f
    // can take it by reference. f itself sits in the closure held by the Call, so the Call has to
    // outlive the task, as the local in requests() does.
    auto miembros = [](auto f) {
        return Call([f](FakeService &s) -> QCoro::Task<void> {
            MiembrosApi api = clientOf<MiembrosApi>(s);
            co_await f(api);
        });
    };
    auto roles = [](auto f) {
        return Call([f](FakeService &s) -> QCoro::Task<void> {
            RolesApi api = clientOf<RolesApi>(s);
            co_await f(api);
        });
    };
    const QString m = kMiembros;
    const QString r = kRoles;
    QTest::newRow("listar miembros") << miembros([](MiembrosApi &a) { return ignoring(a.listar()); }) << QByteArray("GET")
                                     << m << QByteArray();
    // Only the address is normalised; role and unit ids are sent as given.
    QTest::newRow("invitar: e-mail trimmed and lower case")
        << miembros([](MiembrosApi &a) {
               return ignoring(a.invitar(QStringLiteral("  Ana.Ruiz@Sur.PE "), QStringLiteral("ADMIN"), {2, 5, 7}));
           })
        << QByteArray("POST") << m + QStringLiteral("/invitar")
        << QByteArray(R"({"email_destino":"ana.ruiz@sur.pe","rol_asignado":"ADMIN","ejecutoras_ids":[2,5,7]})");
    // An empty active flag leaves es_activo out of the body. usar_plantilla_rol is sent as true
    // although the caller does not pass it.
    QTest::newRow("edit: role and units, no es_activo")
        << miembros([](MiembrosApi &a) {
               return ignoring(a.actualizar(9, QStringLiteral("LECTOR"), std::nullopt, QList<qint64>{3, 5}));
           })
        << QByteArray("PATCH") << m + QStringLiteral("/9")
        << QByteArray(R"({"rol_asignado":"LECTOR","usar_plantilla_rol":true,"ejecutoras_ids":[3,5]})");
    // The optional arguments differ when empty: the role is left out, while the units are sent as
    // an explicit null. Dropping that null would change the request.
    QTest::newRow("reactivate: no role, units null")
        << miembros([](MiembrosApi &a) { return ignoring(a.actualizar(9, std::nullopt, true)); }) << QByteArray("PATCH")
        << m + QStringLiteral("/9") << QByteArray(R"({"usar_plantilla_rol":true,"es_activo":true,"ejecutoras_ids":null})");
    // False is a value and not an absence, so es_activo must appear in the body.
    QTest::newRow("deactivate")
        << miembros([](MiembrosApi &a) { return ignoring(a.actualizar(4, std::nullopt, false)); }) << QByteArray("PATCH")
        << m + QStringLiteral("/4") << QByteArray(R"({"usar_plantilla_rol":true,"es_activo":false,"ejecutoras_ids":null})");
    QTest::newRow("listar roles") << roles([](RolesApi &a) { return ignoring(a.listar()); }) << QByteArray("GET") << r
                                  << QByteArray();
    // The accented letter is sent as plain UTF-8 and not as an escape, and the modules keep the
    // caller's order.
    QTest::newRow("crear: name trimmed, accents kept, order kept")
        << roles([](RolesApi &a) {
               return ignoring(a.crear(QStringLiteral("  Contador ñ "),
                                       {QStringLiteral("fina_pagos"), QStringLiteral("maes_clientes")}, true));
           })
        << QByteArray("POST") << r
        << QByteArray(R"({"nombre":"Contador ñ","modulos":["fina_pagos","maes_clientes"],"puede_confirmar":true})");
    QTest::newRow("actualizar: no name")
        << roles([](RolesApi &a) { return ignoring(a.actualizar(12, {QStringLiteral("inicio")}, false)); })
        << QByteArray("PATCH") << r + QStringLiteral("/12")
        << QByteArray(R"({"modulos":["inicio"],"puede_confirmar":false})");
    // This operation already returns a task without a result, so it needs no ignoring().
    QTest::newRow("eliminar") << roles([](RolesApi &a) { return a.eliminar(12); }) << QByteArray("DELETE")
                              << r + QStringLiteral("/12") << QByteArray();
}

// Runs one call and checks the single request it produced, down to the bytes of the body and the
// headers.
void TstEmpresaAccesoApi::requests()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    FakeService service;
    // The reply has to be a JSON object: a 200 with anything else can count as a failure, as the
    // last row of failures_data shows.
    service.on(method, path, FakeResponse::json(200, "{\"ok\":true}"));
    const Outcome<void> out = runTaskOutcome(call(service));
    QVERIFY(!out.error);
    // Exactly one request is allowed, so a retry or an extra lookup would fail here.
    QCOMPARE(service.requests().size(), 1);
    const FakeRequest &req = service.requests().first();
    QCOMPARE(req.method, method);
    QCOMPARE(req.path, path);
    // This compares bytes, so key order counts. The expected order is not alphabetical, and a body
    // written from a QJsonObject, which sorts its keys, would not match: ejecutoras_ids would come
    // before email_destino.
    QCOMPARE(req.body, body);
    QCOMPARE(req.header("Accept"), QByteArray("application/json"));
    // The content type is expected on GET and DELETE as well, although they carry no body.
    QCOMPARE(req.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(req.header("Authorization"), QByteArray("Bearer tok"));
    // The token and the organisation are the default arguments of clientOf.
    QCOMPARE(req.header("X-Organization-Id"), QByteArray("12"));
}

// The rule behind the messages: a detail that is text is shown as it came, and otherwise the
// operation's own fixed text is used.
void TstEmpresaAccesoApi::failures_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    // These lambdas capture nothing, so the running coroutine depends only on its own frame and on
    // the service passed in.
    const Call listar = [](FakeService &s) -> QCoro::Task<void> {
        MiembrosApi api = clientOf<MiembrosApi>(s);
        co_await api.listar();
    };
    const Call invitar = [](FakeService &s) -> QCoro::Task<void> {
        MiembrosApi api = clientOf<MiembrosApi>(s);
        QList<qint64> ids;
        ids << 1;
        co_await api.invitar(QString::fromLatin1("a@b.pe"), QString::fromLatin1("OPERADOR"), ids);
    };
    const Call actualizar = [](FakeService &s) -> QCoro::Task<void> {
        MiembrosApi api = clientOf<MiembrosApi>(s);
        co_await api.actualizar(3, std::nullopt, false);
    };
    const Call crear = [](FakeService &s) -> QCoro::Task<void> {
        RolesApi api = clientOf<RolesApi>(s);
        QStringList modulos;
        modulos << QString::fromLatin1("inicio");
        co_await api.crear(QString::fromLatin1("X"), modulos, false);
    };
    const Call eliminar = [](FakeService &s) -> QCoro::Task<void> {
        RolesApi api = clientOf<RolesApi>(s);
        co_await api.eliminar(3);
    };
    const Call listarRoles = [](FakeService &s) -> QCoro::Task<void> {
        RolesApi api = clientOf<RolesApi>(s);
        co_await api.listar();
    };
    const QString m = kMiembros;
    const QString r = kRoles;
    QTest::newRow("detail text") << listar << QByteArray("GET") << m << 403 << QByteArray(R"({"detail":"Sin permiso"})")
                                 << QStringLiteral("Sin permiso");
    // The body looks like a successful invitation, but the status is not 200, so the call still
    // has to fail.
    QTest::newRow("201 from invite is a failure")
        << invitar << QByteArray("POST") << m + QStringLiteral("/invitar") << 201
        << QByteArray(R"({"token_registro":"abc"})") << QStringLiteral("Error al invitar usuario");
    // An empty success is refused as well, which means the update expects an answer with content.
    QTest::newRow("204 update") << actualizar << QByteArray("PATCH") << m + QStringLiteral("/3") << 204 << QByteArray()
                                << QStringLiteral("Error al actualizar miembro");
    // The detail is present but is a list, so it is not shown and the fixed text takes over.
    QTest::newRow("detail list") << actualizar << QByteArray("PATCH") << m + QStringLiteral("/3") << 422
                                 << QByteArray(R"({"detail":[{"msg":"x"}]})") << QStringLiteral("Error al actualizar miembro");
    // An HTML page must lead to the fixed text, not to a parse error that hides which operation
    // failed.
    QTest::newRow("body not JSON") << crear << QByteArray("POST") << r << 500 << QByteArray("<html>Bad gateway</html>")
                                   << QStringLiteral("Error al crear rol");
    QTest::newRow("201 create") << crear << QByteArray("POST") << r << 201 << QByteArray("{}")
                                << QStringLiteral("Error al crear rol");
    QTest::newRow("refused delete") << eliminar << QByteArray("DELETE") << r + QStringLiteral("/3") << 409
                                    << QByteArray(R"({"detail":"El rol está asignado a 2 usuarios"})")
                                    << QStringLiteral("El rol está asignado a 2 usuarios");
    // The status is right and the body is valid JSON, but a list cannot serve as the roles
    // summary.
    QTest::newRow("200 that is not an object") << listarRoles << QByteArray("GET") << r << 200 << QByteArray("[1,2]")
                                               << QStringLiteral("Error al listar roles");
}

void TstEmpresaAccesoApi::failures()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    FakeService service;
    service.on(method, path, FakeResponse::json(status, body));
    const Outcome<void> out = runTaskOutcome(call(service));
    // This has to come before the rethrow: QVERIFY leaves the function when there is no error, and
    // rethrowing a null exception pointer is undefined.
    QVERIFY(out.error);
    try {
        std::rethrow_exception(out.error);
    } catch (const AppException &e) {
        QCOMPARE(e.message(), message);
    }
}

// Guards against a client that stores the token or the organisation when it is built, which would
// go on using old values after a login or a change of organisation.
void TstEmpresaAccesoApi::headersReadAtEveryCall()
{
    FakeService service;
    service.on("GET", kRoles, FakeResponse::json(200, "{}"));
    QString token;
    QString org;
    // Both providers hold references to the locals above, so the assignments between the two calls
    // are visible to them. The token is copied into the coroutine each time the provider is
    // called.
    RolesApi api(service.baseUrl(),
                 [&token] { return [](QString t) -> QCoro::Task<QString> { co_return t; }(token); },
                 [&org] { return org; });
    // An empty token does not stop the request. It goes out without the two headers, not with
    // empty ones.
    QVERIFY(!runTaskOutcome(api.listar()).error);
    token = QStringLiteral("nuevo");
    org = QStringLiteral("77");
    QVERIFY(!runTaskOutcome(api.listar()).error);
    // Both calls reach the same service, and the index follows the order in which they were made.
    QCOMPARE(service.requests().size(), 2);
    QVERIFY(!service.requests().at(0).hasHeader("Authorization"));
    QVERIFY(!service.requests().at(0).hasHeader("X-Organization-Id"));
    QCOMPARE(service.requests().at(1).header("Authorization"), QByteArray("Bearer nuevo"));
    QCOMPARE(service.requests().at(1).header("X-Organization-Id"), QByteArray("77"));
}

void TstEmpresaAccesoApi::deadline()
{
    // A service that never answers ends in the time-out text, not a spinner for ever.
    FakeService service;
    service.on("GET", kMiembros, FakeResponse::never());
    // The last argument shortens the deadline to 200 ms so that the test ends quickly. The
    // organisation is empty because it plays no part here.
    MiembrosApi api(service.baseUrl(), tokenOf(QStringLiteral("t")), [] { return QString(); }, 200ms);
    const Outcome<QJsonObject> out = runTaskOutcome(api.listar());
    QVERIFY(out.error);
    try {
        std::rethrow_exception(out.error);
    } catch (const AppException &e) {
        // Only a fragment is matched, so the rest of the sentence can change without breaking the
        // test.
        QVERIFY(e.message().contains(QStringLiteral("tardó demasiado")));
    }
}

// The flag may arrive as a boolean, a number or a text. Exactly 1 and true count, bare or quoted;
// another non-zero number such as 2 does not.
void TstEmpresaAccesoApi::titular_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("titular");
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("\"1\"") << QByteArray("\"1\"") << true;
    QTest::newRow("\"true\"") << QByteArray("\"true\"") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("\"yes\"") << QByteArray("\"yes\"") << false;
    QTest::newRow("2") << QByteArray("2") << false;
    QTest::newRow("null") << QByteArray("null") << false;
}

void TstEmpresaAccesoApi::titular()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, titular);
    // The ADMIN role gives a non-owner a subtitle of its own, so the owner text can only come from
    // the flag.
    const QJsonObject fila = obj("{\"es_titular\":" + value + ",\"id_membresia\":1,\"roles\":[\"ADMIN\"]}");
    QCOMPARE(miembros::esTitular(fila), titular);
    // Compares two booleans, so the row checks both directions: the owner text appears for owners
    // and is absent for the others.
    QCOMPARE(miembros::subtituloMiembro(fila) == QStringLiteral("Titular · acceso completo"), titular);
}

// Expects the owner first, then pending invitations, then the remaining members, whatever the
// order in the summary. The owner is placed after another member in the input to prove the
// sorting.
void TstEmpresaAccesoApi::rowOrderAndInvitations()
{
    const QJsonObject resumen = obj(R"({
        "miembros":[{"id_membresia":3,"nombre":"Otro"},5,{"id_membresia":1,"nombre":"Dueña","es_titular":"1"},
                    {"id_membresia":4,"email":" z@sur.pe "}],
        "invitaciones_pendientes":[{"email_destino":"inv@sur.pe"},"x",{"email":"sin-destino@sur.pe","rol_asignado":"LECTOR",
                                   "ejecutoras_asignadas":[1,2]}]})");
    const QList<QJsonObject> filas = miembros::filasAcceso(resumen);
    // Seven entries go in and five rows come out, because the bare 5 and the text x are not
    // objects. A title is the name or else the trimmed e-mail; for an invitation it is
    // email_destino or else email.
    QCOMPARE(texts(filas, miembros::tituloMiembro),
             (QStringList{QStringLiteral("Dueña"), QStringLiteral("inv@sur.pe"), QStringLiteral("sin-destino@sur.pe"),
                          QStringLiteral("Otro"), QStringLiteral("z@sur.pe")}));
    QVERIFY(miembros::esInvitacionPendiente(filas[1]));
    QVERIFY(!miembros::esActivo(filas[1]));
    // Without a role the invitation shows OPERADOR, and without units it uses the longer wording.
    // The next row has a role and two units, so it shows the count and the shorter one.
    QCOMPARE(miembros::subtituloMiembro(filas[1]), QStringLiteral("OPERADOR · invitación pendiente de registro"));
    QCOMPARE(miembros::subtituloMiembro(filas[2]), QStringLiteral("LECTOR · 2 ejecutoras · invitación pendiente"));
    QVERIFY(!miembros::esInvitacionPendiente(filas[3]));
    QVERIFY(miembros::filasAcceso(obj("{}")).isEmpty());
    // The search returns the row as received, with the blanks around the address, since trimming
    // belongs to the title.
    QCOMPARE(miembros::miembroPorId(resumen, 4)->value(QStringLiteral("email")).toString(), QStringLiteral(" z@sur.pe "));
    QVERIFY(!miembros::miembroPorId(resumen, 99));
    // A missing id finds nothing, even though the summary holds rows without an id.
    QVERIFY(!miembros::miembroPorId(resumen, std::nullopt));
}

// The subtitle takes the first case that applies: deactivated, units required, restricted to
// units, and last the number of modules.
void TstEmpresaAccesoApi::subtitles_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("chip");
    QTest::newRow("modules") << QByteArray(R"({"roles":["ADMIN","LECTOR"],"modulos_permitidos":["a","b","c"]})")
                             << QStringLiteral("ADMIN, LECTOR · 3 módulos") << false;
    QTest::newRow("one module keeps the plural") << QByteArray(R"({"roles":["ADMIN","LECTOR"],"modulos_permitidos":["a"]})")
                                                 << QStringLiteral("ADMIN, LECTOR · 1 módulos") << false;
    // An inactive member does not get the chip either, although the requirement is set.
    QTest::newRow("inactive wins over assignment")
        << QByteArray(R"({"roles":["LECTOR"],"es_activo":false,"requiere_asignacion_ejecutoras":true})")
        << QStringLiteral("LECTOR · desactivado") << false;
    QTest::newRow("es_activo null is active") << QByteArray(R"({"roles":["LECTOR"],"es_activo":null})")
                                               << QStringLiteral("LECTOR · 0 módulos") << false;
    QTest::newRow("needs units") << QByteArray(R"({"roles":["OPERADOR"],"requiere_asignacion_ejecutoras":true})")
                                 << QStringLiteral("OPERADOR · requiere asignación de ejecutoras") << true;
    // Units have a singular form, whereas one module is still written in the plural in the row
    // above.
    QTest::newRow("restricted to one unit")
        << QByteArray(R"({"roles":["OPERADOR"],"tiene_restriccion_ejecutoras":true,"ejecutoras_asignadas":[4]})")
        << QStringLiteral("OPERADOR · 1 ejecutora") << false;
    // The restriction alone says nothing useful without units to count, so the module count is
    // shown.
    QTest::newRow("restricted without units falls through")
        << QByteArray(R"({"roles":["OPERADOR"],"tiene_restriccion_ejecutoras":true,"modulos_permitidos":["a","b"]})")
        << QStringLiteral("OPERADOR · 2 módulos") << false;
    // The leading blank and dot remain when the list of roles is empty, because the roles part is
    // simply an empty text.
    QTest::newRow("no roles") << QByteArray(R"({})") << QStringLiteral(" · 0 módulos") << false;
}

void TstEmpresaAccesoApi::subtitles()
{
    QFETCH(QByteArray, member);
    QFETCH(QString, subtitle);
    QFETCH(bool, chip);
    // The text and the chip come from two functions that read the same row, so both are checked to
    // keep them in step.
    QCOMPARE(miembros::subtituloMiembro(obj(member)), subtitle);
    QCOMPARE(miembros::muestraRequiereAsignacion(obj(member)), chip);
}

// In the last column -1 stands for no template to show. A real count cannot be negative, so the
// two cannot be mixed up.
void TstEmpresaAccesoApi::availableRolesAndTemplates_data()
{
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<QString>("rolPlantilla");
    QTest::addColumn<int>("modulosPlantilla");
    QTest::newRow("absent: the three defaults") << QByteArray("{}")
                                                << QStringList{"ADMIN", "OPERADOR", "LECTOR"} << "ADMIN" << -1;
    QTest::newRow("not a list: the three defaults") << QByteArray(R"({"roles_disponibles":{"nombre":"X"}})")
                                                    << QStringList{"ADMIN", "OPERADOR", "LECTOR"} << "ADMIN" << -1;
    // An empty list is an answer and leaves no role to choose, unlike a missing or malformed one,
    // which brings the defaults.
    QTest::newRow("empty list: no role") << QByteArray(R"({"roles_disponibles":[]})") << QStringList{} << "ADMIN" << -1;
    // Two of five entries survive: the others have a blank name, no name, or are a bare text. The
    // lookup for contador finds the template CONTADOR with its two modules, so the requested role
    // is put in upper case first.
    QTest::newRow("names, blanks and non-objects dropped")
        << QByteArray(R"({"roles_disponibles":[{"nombre":"CONTADOR"},{"nombre":""},{},"LECTOR",{"nombre":"ADMIN"}],
                          "plantillas_rol":{"CONTADOR":["a","b"],"ADMIN":[]}})")
        << QStringList{"CONTADOR", "ADMIN"} << "contador" << 2;
    // A template with no modules gives no value, not a count of 0.
    QTest::newRow("empty template shows nothing")
        << QByteArray(R"({"plantillas_rol":{"ADMIN":[]}})") << QStringList{"ADMIN", "OPERADOR", "LECTOR"} << "ADMIN" << -1;
    // Only the requested role is put in upper case, not the keys of the summary: the search is for
    // LECTOR and the key lector does not match.
    QTest::newRow("template keyed in lower case never shows")
        << QByteArray(R"({"plantillas_rol":{"lector":["a"]}})") << QStringList{"ADMIN", "OPERADOR", "LECTOR"} << "lector"
        << -1;
}

void TstEmpresaAccesoApi::availableRolesAndTemplates()
{
    QFETCH(QByteArray, summary);
    QFETCH(QStringList, roles);
    QFETCH(QString, rolPlantilla);
    QFETCH(int, modulosPlantilla);
    QCOMPARE(miembros::rolesDisponibles(obj(summary)), roles);
    QCOMPARE(miembros::modulosDePlantilla(obj(summary), rolPlantilla).value_or(-1), modulosPlantilla);
}

// Empty member bytes mean an invitation, and an object means an existing member being edited.
void TstEmpresaAccesoApi::initialRole_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QString>("role");
    const QStringList defaults{"ADMIN", "OPERADOR", "LECTOR"};
    QTest::newRow("invite: OPERADOR") << QByteArray() << defaults << "OPERADOR";
    // OPERADOR is returned even though it is not in the empty list, so the result is not always
    // one of the available roles.
    QTest::newRow("invite: no roles, OPERADOR") << QByteArray() << QStringList{} << "OPERADOR";
    // The order of the list decides: CONTADOR comes first, and ADMIN gets no preference.
    QTest::newRow("invite: first available without OPERADOR") << QByteArray() << QStringList{"CONTADOR", "ADMIN"}
                                                               << "CONTADOR";
    QTest::newRow("edit: own first role") << QByteArray(R"({"roles":["LECTOR","ADMIN"]})") << defaults << "LECTOR";
    // A role that is no longer available is not kept. The choice then follows the same path as for
    // an invitation.
    QTest::newRow("edit: unavailable role") << QByteArray(R"({"roles":["GERENTE"]})") << QStringList{"CONTADOR", "ADMIN"}
                                            << "CONTADOR";
    QTest::newRow("edit: empty roles") << QByteArray(R"({"roles":[]})") << defaults << "OPERADOR";
    QTest::newRow("edit: empty roles without OPERADOR") << QByteArray(R"({"roles":[]})") << QStringList{"LECTOR"}
                                                        << "LECTOR";
}

void TstEmpresaAccesoApi::initialRole()
{
    QFETCH(QByteArray, member);
    QFETCH(QStringList, available);
    QFETCH(QString, role);
    // Builds the empty optional that rolInicial reads as an invitation. A member with an empty
    // roles list is still an object and takes the edit path.
    const std::optional<QJsonObject> m = member.isEmpty() ? std::nullopt : std::optional<QJsonObject>(obj(member));
    QCOMPARE(miembros::rolInicial(m, available), role);
}

void TstEmpresaAccesoApi::assignedUnitsAndOwnRow()
{
    // Numeric texts are accepted next to numbers, and entries that are not whole numbers are left
    // out: 7.5 is dropped and not cut down to 7.
    QCOMPARE(miembros::ejecutorasAsignadas(obj(R"({"ejecutoras_asignadas":["3","x",5,null,"7.5"]})")),
             (QList<qint64>{3, 5}));
    // A text in place of the list gives no units, although the same text inside a list would
    // count.
    QVERIFY(miembros::ejecutorasAsignadas(obj(R"({"ejecutoras_asignadas":"3"})")).isEmpty());
    const QJsonObject fila = obj(R"({"id_membresia":8,"email":" Ana@Sur.pe "})");
    // The address is matched without regard to case or surrounding blanks.
    QVERIFY(miembros::esPropiaMembresia(fila, QStringLiteral("ana@sur.PE")));
    QVERIFY(!miembros::esPropiaMembresia(fila, QStringLiteral("otra@sur.pe")));
    QVERIFY(!miembros::esPropiaMembresia(fila, QString()));
    // Two empty addresses must not match, or a row without an e-mail would pass for the user's own
    // when the user's address is unknown.
    QVERIFY(!miembros::esPropiaMembresia(obj(R"({"email":""})"), QString()));
    // The id may also arrive as a numeric text. Text that is not a number gives no id, where a 0
    // could be mistaken for a real one.
    QCOMPARE(miembros::idMembresia(obj(R"({"id_membresia":"12"})")), std::optional<qint64>(12));
    QVERIFY(!miembros::idMembresia(obj(R"({"id_membresia":"doce"})")));
}

KORVAN_TEST_MAIN(TstEmpresaAccesoApi)

} // namespace tst_empresa_acceso_api

#include "tst_empresa_acceso_api.moc"
