/*
 * Exercises the EmpresaApi client against a FakeService, checking both the HTTP request each call
 * sends and what the caller gets back from a scripted answer. One table, endpointTable(), pairs a
 * call with the request it must produce; endpoints() walks it by index, and statuses() reuses its
 * calls by name with other status codes and bodies. The remaining tests cover base address
 * joining, headers, secrets in refusals, odd answer shapes, uploads and the deadline. A test
 * scripts its routes on a fresh FakeService, builds the client with apiOf(), then drives the
 * coroutine through runTask(), or through failureOf() or runTaskError() when the exception is what
 * matters.
 */
#include "echo_refusal.h"
#include "features/modules/empresa/api/empresa_api.h"
#include "multipart_parts.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "task_runner.h"

#include <QTest>
#include "test_main.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace tst_empresa_api {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

using Call = std::function<QCoro::Task<void>(EmpresaApi &)>;

// Turns a task with any result into a Task<void>, so calls with different return types fit the one
// Call signature. The task is taken by value and therefore lives in this coroutine's frame until
// it finishes; a reference to the caller's temporary would dangle after a suspension.
template<typename T>
QCoro::Task<void> ignoring(QCoro::Task<T> task)
{
    // The result is dropped, but an exception thrown by the inner task still passes through, which
    // is what failureOf() relies on.
    co_await std::move(task);
}

// An answer every JSON endpoint of the table reads.
const QByteArray kAnyAnswer = "{\"ok\":true,\"data\":{\"id_instrumento\":1,\"id_organizacion\":1,\"id_billetera\":2,"
                              "\"id_cuenta_bancaria\":5},\"items\":[],\"id_cuenta\":4}";

// One call and the exact request it must cause. It is used through an index or a name rather than
// as a test column, because a std::function member is awkward to pass through QFETCH.
struct Endpoint
{
    // Serves as the row title in endpoints() and as the lookup key in statuses_data(), so renaming
    // an entry here means changing the rows there that refer to it.
    const char *name;
    // Gets the client at run time, so the same entry can run against a new FakeService in every
    // row.
    Call call;
    QByteArray method;
    QString path;
    // The query as it goes over the wire, percent-encoded and without the leading question mark.
    // Empty means that no query may be sent.
    QString query;
    // Compared byte for byte, so key order, spacing and number format all count: a balance of 12
    // must be written 12, not 12.0.
    QByteArray body;
};

// Builds the table afresh on each call, in a fixed order, so an index taken in a _data function
// still points to the same entry in the test itself. The lambdas capture their input structs by
// value because the locals here are gone once the table is returned.
std::vector<Endpoint> endpointTable()
{
    // Every optional field is set, so this input fixes the full key order of the PUT body.
    // incluirUbicacion is left at its default, and the expected body still contains the address
    // and the ubigeo.
    EmpresaApi::DatosCambios todo;
    todo.razonSocial = QStringLiteral("Sur SAC");
    todo.nombreComercial = QStringLiteral("Sur");
    todo.domicilioFiscal = QStringLiteral("Av. 1");
    todo.idUbigeo = 1501;
    todo.emailContacto = QStringLiteral("a@b.pe");
    todo.telefonoContacto = QStringLiteral("999");
    todo.regimenTributario = QStringLiteral("MYPE");
    todo.coeficienteRenta = 0.0117;
    todo.fiscalLaravelAvanzado = QJsonObject{{QStringLiteral("k"), 1}};
    // With the location switched off, the address and ubigeo keys vanish instead of becoming null.
    // A regime without a coefficient sends coeficiente_renta as an explicit null, so the two keys
    // travel together.
    EmpresaApi::DatosCambios regimen;
    regimen.incluirUbicacion = false;
    regimen.regimenTributario = QStringLiteral("RG");
    // Left entirely at its defaults: the body still holds domicilio_fiscal and id_ubigeo, both
    // null, while the other unset fields are omitted. A caller that does not mean to touch the
    // location must therefore clear incluirUbicacion.
    EmpresaApi::DatosCambios ubicacion;
    // Only the bank has content. The expected body shows PEN and corriente coming from the
    // struct's defaults, and the empty number and CCI being left out rather than sent as empty
    // strings.
    EmpresaApi::CuentaNueva minima;
    minima.banco = QStringLiteral("BCP");
    minima.numeroCuenta = QString();
    minima.cci = QString();
    EmpresaApi::CuentaNueva completa;
    completa.banco = QStringLiteral("BBVA");
    completa.moneda = QStringLiteral("USD");
    completa.tipoCuenta = QStringLiteral("ahorro");
    completa.numeroCuenta = QStringLiteral("191");
    completa.cci = QStringLiteral("002");
    completa.titular = QStringLiteral("Sur SAC");
    // Decimal units are ten-thousandths here: 15005000 / 10000 = 1500.5, which is the number
    // expected in saldo_inicial.
    completa.saldoInicial = Decimal::fromUnits(15005000);
    // For the principal branch the address keeps its surrounding blanks, and the unset phone and
    // e-mail are sent as null. Only the two series lists given here appear in the body.
    EmpresaApi::SucursalPrincipal principal;
    principal.direccion = QStringLiteral(" Av. 1 ");
    principal.fillDefaultSeries = true;
    principal.series.factura = QStringList{QStringLiteral("F001")};
    principal.series.guiaRemision = QStringList{QStringLiteral("T001"), QStringLiteral("T002")};
    // A new branch treats contact fields differently from the principal one: the blank phone is
    // dropped and the e-mail is trimmed, yet the unset address is still sent as null.
    EmpresaApi::SucursalNueva nueva;
    nueva.codigo = QStringLiteral("0001");
    nueva.nombre = QStringLiteral("Arequipa");
    nueva.activo = false;
    nueva.telefono = QStringLiteral("  ");
    nueva.email = QStringLiteral(" s@b.pe ");
    nueva.series.boleta = QStringList{QStringLiteral("B002")};
    // An empty list is not the same as an unset one: this is sent as series_nota_debito with [],
    // whereas the series that were never assigned leave no key at all.
    nueva.series.notaDebito = QStringList{};
    const QJsonObject meta{{QStringLiteral("limite"), 5000}};
    const QString e = kEmpresa;
    // Entries for one endpoint differ in a single input, to pin when a key is sent, null or
    // omitted. In the series entries the typed text is trimmed and lower-cased before encoding, so
    // "  NOTA CREDITO " becomes nota%20credito. A typed & becomes %26 and = becomes %3D, which
    // keeps boleta&ensure=true a single value instead of adding a second parameter.
    return {
        {"getDatos", [](EmpresaApi &a) { return ignoring(a.getDatos()); }, "GET", e + "/datos", "", ""},
        {"putDatos: every key in order", [todo](EmpresaApi &a) { return ignoring(a.putDatos(todo)); }, "PUT", e + "/datos", "",
         "{\"razon_social\":\"Sur SAC\",\"nombre_comercial\":\"Sur\",\"domicilio_fiscal\":\"Av. 1\",\"id_ubigeo\":1501,"
         "\"email_contacto\":\"a@b.pe\",\"telefono_contacto\":\"999\",\"regimen_tributario\":\"MYPE\","
         "\"coeficiente_renta\":0.0117,\"fiscal_laravel_avanzado\":{\"k\":1}}"},
        {"putDatos: regime without location, coefficient null", [regimen](EmpresaApi &a) { return ignoring(a.putDatos(regimen)); },
         "PUT", e + "/datos", "", "{\"regimen_tributario\":\"RG\",\"coeficiente_renta\":null}"},
        {"putDatos: location always sent, null when none", [ubicacion](EmpresaApi &a) { return ignoring(a.putDatos(ubicacion)); },
         "PUT", e + "/datos", "", "{\"domicilio_fiscal\":null,\"id_ubigeo\":null}"},
        {"listCuentas", [](EmpresaApi &a) { return ignoring(a.listCuentas()); }, "GET", e + "/cuentas", "", ""},
        {"createCuenta: empty number and CCI left out", [minima](EmpresaApi &a) { return ignoring(a.createCuenta(minima)); },
         "POST", e + "/cuentas", "", "{\"banco\":\"BCP\",\"moneda\":\"PEN\",\"tipo_cuenta\":\"corriente\"}"},
        {"createCuenta: every key", [completa](EmpresaApi &a) { return ignoring(a.createCuenta(completa)); }, "POST",
         e + "/cuentas", "",
         "{\"banco\":\"BBVA\",\"moneda\":\"USD\",\"tipo_cuenta\":\"ahorro\",\"numero_cuenta\":\"191\",\"cci\":\"002\","
         "\"titular\":\"Sur SAC\",\"saldo_inicial\":1500.5}"},
        {"updateCuenta: number null, balance left out",
         [](EmpresaApi &a) { return ignoring(a.updateCuenta(4, std::nullopt, std::nullopt)); }, "PUT", e + "/cuentas/4", "",
         "{\"numero_cuenta\":null}"},
        {"updateCuenta with balance",
         [](EmpresaApi &a) { return ignoring(a.updateCuenta(4, QStringLiteral("77"), Decimal::fromInteger(12))); }, "PUT",
         e + "/cuentas/4", "", "{\"numero_cuenta\":\"77\",\"saldo_inicial\":12}"},
        {"deleteCuenta", [](EmpresaApi &a) { return a.deleteCuenta(4); }, "DELETE", e + "/cuentas/4", "", ""},
        {"instruments: no type", [](EmpresaApi &a) { return ignoring(a.listInstrumentosFinancieros()); }, "GET",
         e + "/instrumentos-financieros", "", ""},
        {"instruments: a blank type is encoded",
         [](EmpresaApi &a) { return ignoring(a.listInstrumentosFinancieros(QStringLiteral("linea credito"))); }, "GET",
         e + "/instrumentos-financieros", "tipo=linea%20credito", ""},
        {"instruments: empty type left out",
         [](EmpresaApi &a) { return ignoring(a.listInstrumentosFinancieros(QString())); }, "GET",
         e + "/instrumentos-financieros", "", ""},
        {"getInstrumentoDetalle", [](EmpresaApi &a) { return ignoring(a.getInstrumentoDetalle(9)); }, "GET",
         e + "/instrumentos-financieros/9", "", ""},
        {"createInstrumentoFinanciero",
         [meta](EmpresaApi &a) {
             // The arguments run alias, bank, meta, currency, type, while the body starts with the
             // type. Several neighbours are plain strings, so the compiler would not notice a
             // swap; the distinct values here do.
             return ignoring(a.createInstrumentoFinanciero(QStringLiteral("Visa"), QStringLiteral("BCP"), meta,
                                                           QStringLiteral("PEN"), QStringLiteral("tarjeta_credito")));
         },
         "POST", e + "/instrumentos-financieros", "",
         "{\"tipo\":\"tarjeta_credito\",\"alias\":\"Visa\",\"moneda\":\"PEN\",\"banco\":\"BCP\",\"meta_json\":{\"limite\":5000}}"},
        {"createInstrumentoFinanciero without bank",
         [](EmpresaApi &a) {
             // A missing bank drops its key, but an empty meta object is still sent as {}.
             return ignoring(a.createInstrumentoFinanciero(QStringLiteral("Aporte"), std::nullopt, {}, QStringLiteral("USD"),
                                                           QStringLiteral("aporte_capital")));
         },
         "POST", e + "/instrumentos-financieros", "",
         "{\"tipo\":\"aporte_capital\",\"alias\":\"Aporte\",\"moneda\":\"USD\",\"meta_json\":{}}"},
        {"deleteInstrumentoFinanciero", [](EmpresaApi &a) { return a.deleteInstrumentoFinanciero(9); }, "DELETE",
         e + "/instrumentos-financieros/9", "", ""},
        {"listBilleterasInstrumentos", [](EmpresaApi &a) { return ignoring(a.listBilleterasInstrumentos()); }, "GET",
         e + "/instrumentos-financieros/billeteras", "", ""},
        {"createBilleteraInstrumento",
         [](EmpresaApi &a) { return ignoring(a.createBilleteraInstrumento(QStringLiteral("Caja"), 5, QStringLiteral("yape"))); },
         "POST", e + "/instrumentos-financieros/billeteras", "",
         "{\"id_cuenta_bancaria\":5,\"plataforma\":\"yape\",\"alias\":\"Caja\"}"},
        {"createBilleteraInstrumento: empty alias left out",
         [](EmpresaApi &a) { return ignoring(a.createBilleteraInstrumento(QString(), 5, QStringLiteral("plin"))); }, "POST",
         e + "/instrumentos-financieros/billeteras", "", "{\"id_cuenta_bancaria\":5,\"plataforma\":\"plin\"}"},
        {"deleteBilleteraInstrumento", [](EmpresaApi &a) { return a.deleteBilleteraInstrumento(2); }, "DELETE",
         e + "/instrumentos-financieros/billeteras/2", "", ""},
        {"listLaravelBranches", [](EmpresaApi &a) { return ignoring(a.listLaravelBranches()); }, "GET",
         e + "/laravel/branches", "", ""},
        {"principal branch: nulls kept, given series only",
         [principal](EmpresaApi &a) { return ignoring(a.upsertLaravelPrincipalBranch(principal)); }, "PUT",
         e + "/laravel/branches/principal", "",
         "{\"fill_default_series\":true,\"direccion\":\" Av. 1 \",\"telefono\":null,\"email\":null,"
         "\"series_factura\":[\"F001\"],\"series_guia_remision\":[\"T001\",\"T002\"]}"},
        {"new branch: blank phone left out, e-mail trimmed",
         [nueva](EmpresaApi &a) { return ignoring(a.createLaravelBranch(nueva)); }, "POST", e + "/laravel/branches", "",
         "{\"codigo\":\"0001\",\"nombre\":\"Arequipa\",\"activo\":false,\"fill_default_series\":false,\"email\":\"s@b.pe\","
         "\"direccion\":null,\"series_boleta\":[\"B002\"],\"series_nota_debito\":[]}"},
        {"series: trimmed, lower-cased, encoded",
         [](EmpresaApi &a) { return ignoring(a.listSeriesComprobantes(QStringLiteral("  NOTA CREDITO "))); }, "GET",
         e + "/laravel/series-comprobantes", "tipo=nota%20credito", ""},
        {"series with defaults ensured",
         [](EmpresaApi &a) { return ignoring(a.listSeriesComprobantes(QStringLiteral("Factura"), true)); }, "GET",
         e + "/laravel/series-comprobantes", "tipo=factura&ensure=true", ""},
        {"series: a typed & stays inside the value",
         [](EmpresaApi &a) { return ignoring(a.listSeriesComprobantes(QStringLiteral("boleta&ensure=true"))); }, "GET",
         e + "/laravel/series-comprobantes", "tipo=boleta%26ensure%3Dtrue", ""},
        {"listSeriesGuiaRemision", [](EmpresaApi &a) { return ignoring(a.listSeriesGuiaRemision()); }, "GET",
         e + "/laravel/series-guia-remision", "", ""},
        {"listSeriesGuiaTransportista", [](EmpresaApi &a) { return ignoring(a.listSeriesGuiaTransportista()); }, "GET",
         e + "/laravel/series-guia-transportista", "", ""},
        {"importarSunatEstablecimientos", [](EmpresaApi &a) { return ignoring(a.importarSunatEstablecimientos()); }, "POST",
         e + "/sunat/establecimientos/importar", "",
         "{\"importar_todos\":true,\"actualizar_existentes\":true,\"sincronizar_laravel\":true}"},
        {"getCredencialesFiscora", [](EmpresaApi &a) { return ignoring(a.getCredencialesFiscora()); }, "GET",
         e + "/credenciales/fis-cora", "", ""},
        {"saveCredencialesFiscora",
         [](EmpresaApi &a) {
             // The branch id (3) comes before the company id (8) in the arguments, and the body
             // lists them the other way round. Two different numbers are used so that mixing them
             // up fails the comparison. The unset production mode is sent as null, not omitted.
             return ignoring(a.saveCredencialesFiscora(3, 8, QStringLiteral("https://f.pe"), QStringLiteral("u@f.pe"),
                                                       std::nullopt, QStringLiteral("pw")));
         },
         "PUT", e + "/credenciales/fis-cora", "",
         "{\"email\":\"u@f.pe\",\"password\":\"pw\",\"base_url\":\"https://f.pe\",\"fiscora_company_id\":8,"
         "\"fiscora_branch_id\":3,\"modo_produccion\":null}"},
        {"probarCredencialesFiscora", [](EmpresaApi &a) { return ignoring(a.probarCredencialesFiscora()); }, "POST",
         e + "/credenciales/fis-cora/probar", "", ""},
        {"setModoProduccionFiscora",
         [](EmpresaApi &a) { return ignoring(a.setModoProduccionFiscora(true, QStringLiteral("pw"))); }, "PUT",
         e + "/credenciales/fis-cora/modo", "", "{\"modo_produccion\":true,\"confirm_password\":\"pw\"}"},
        {"getCredencialesSire", [](EmpresaApi &a) { return ignoring(a.getCredencialesSire()); }, "GET",
         e + "/credenciales/sire", "", ""},
        {"saveCredencialesSire",
         [](EmpresaApi &a) {
             // The SOL password is the first argument but the last key of the body. This call
             // already returns Task<void>, so it needs no ignoring().
             return a.saveCredencialesSire(QStringLiteral("clave"), QStringLiteral("cid"), QStringLiteral("sec"),
                                           QStringLiteral("USR"));
         },
         "PUT", e + "/credenciales/sire", "",
         "{\"client_id\":\"cid\",\"client_secret\":\"sec\",\"usuario_sol\":\"USR\",\"clave_sol\":\"clave\"}"},
        {"probarCredencialesSire", [](EmpresaApi &a) { return ignoring(a.probarCredencialesSire()); }, "POST",
         e + "/credenciales/sire/probar", "", ""},
        {"getFiscalElectronicaEstado", [](EmpresaApi &a) { return ignoring(a.getFiscalElectronicaEstado()); }, "GET",
         e + "/facturacion-electronica/estado", "", ""},
        {"getBrandingLogo", [](EmpresaApi &a) { return ignoring(a.getBrandingLogo()); }, "GET", e + "/branding/logo", "", ""},
        {"fetchComprobantePdfPreview",
         [](EmpresaApi &a) { return ignoring(a.fetchComprobantePdfPreview(QJsonObject{{QStringLiteral("tipo"), "factura"}})); },
         "POST", e + "/comprobante-pdf/preview", "", "{\"tipo\":\"factura\"}"},
    };
}

// Builds a client pointed at the fake, whose base address exists only while the fake does, so the
// fake has to outlive the calls made. The default token and organisation are the values
// endpoints() looks for in the headers, and the 60 s deadline is long enough not to interfere with
// tests that are not about time.
EmpresaApi apiOf(const FakeService &fake, const QString &suffix = QString(), std::chrono::milliseconds deadline = 60s,
                 QString token = QStringLiteral("tok"), QString org = QStringLiteral("12"))
{
    // The inner lambda is a coroutine without captures and receives the token as a parameter,
    // because parameters are copied into the coroutine frame. A captured token would live in the
    // temporary lambda object, which is destroyed before a suspended coroutine resumes.
    auto tokenProvider = [token] { return [](QString t) -> QCoro::Task<QString> { co_return t; }(token); };
    return EmpresaApi(fake.baseUrl() + suffix, tokenProvider, [org] { return org; }, deadline);
}

// Runs the task to its end and hands back the exception it threw, or a null pointer if it
// succeeded; statuses() reads null as success.
std::exception_ptr failureOf(QCoro::Task<void> task)
{
    return runTaskError(std::move(task));
}

} // namespace

// Qt Test runs the private slots as tests and finds the rows of a test in the slot with the same
// name plus _data, so the two names must change together. Because a Q_OBJECT class is defined in a
// .cpp, the generated .moc has to be included at the end of it.
class TstEmpresaApi : public QObject
{
    Q_OBJECT
private slots:
    void endpoints_data();
    void endpoints();
    void baseUrlJoining_data();
    void baseUrlJoining();
    void headers_data();
    void headers();
    void statuses_data();
    void statuses();
    void secretCallsNeverCarryTheBody_data();
    void secretCallsNeverCarryTheBody();
    void secretsNeverEchoed_data();
    void secretsNeverEchoed();
    void answerShapes_data();
    void answerShapes();
    void accountListVariants_data();
    void accountListVariants();
    void instrumentsByTypes();
    void logoImageAndPreview();
    void uploads();
    void wholeCallDeadline();
};

void TstEmpresaApi::endpoints_data()
{
    // Only the position is stored; the test rebuilds the table and picks the entry by it.
    QTest::addColumn<int>("index");
    const std::vector<Endpoint> all = endpointTable();
    for (size_t i = 0; i < all.size(); ++i)
        QTest::newRow(all[i].name) << int(i);
}

void TstEmpresaApi::endpoints()
{
    QFETCH(int, index);
    // Copies the entry. at() returns a reference into a temporary vector that dies at the end of
    // this statement, so binding a reference here would dangle.
    const Endpoint ep = endpointTable().at(size_t(index));
    FakeService fake;
    // The route is registered with the expected method and path, and the one generic answer serves
    // every entry since these rows judge the request, not the decoded result.
    fake.on(ep.method, ep.path, FakeResponse::json(200, kAnyAnswer));
    EmpresaApi api = apiOf(fake);
    runTask(ep.call(api));
    // Has to come before first(), which may not be called on an empty list. It also catches a call
    // that sends more than one request.
    QCOMPARE(fake.requests().size(), 1);
    const FakeRequest &r = fake.requests().first();
    QCOMPARE(r.method, ep.method);
    QCOMPARE(r.path, ep.path);
    QCOMPARE(r.query, ep.query);
    QCOMPARE(r.body, ep.body);
    QCOMPARE(r.header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(r.header("x-organization-id"), QByteArray("12"));
    // Expected for GET and DELETE entries as well, although they have no body. The logo image
    // download is different: logoImageAndPreview() requires that header to be absent.
    QCOMPARE(r.header("content-type"), QByteArray("application/json"));
}

void TstEmpresaApi::baseUrlJoining_data()
{
    // The text appended to the fake's base address to imitate the ways a server address may be
    // configured.
    QTest::addColumn<QString>("suffix");
    QTest::newRow("origin") << "";
    QTest::newRow("origin with a slash") << "/";
    QTest::newRow("ending in /api/auth/: no second prefix") << "/api/auth/";
    QTest::newRow("ending in /api/auth") << "/api/auth";
    QTest::newRow("ending in /api: the prefix still goes in front") << "/api";
}

void TstEmpresaApi::baseUrlJoining()
{
    QFETCH(QString, suffix);
    FakeService fake;
    // Only the suffix /api changes the path: it stays in front of the complete normal path. The
    // empty suffix, the slash and both /api/auth forms must all end at the same path as a bare
    // origin, without a doubled slash or prefix.
    const QString expected = (suffix == QLatin1String("/api") ? QStringLiteral("/api") : QString())
                             + kEmpresaDatos;
    fake.on("GET", expected, FakeResponse::json(200, "{\"ruc\":\"201\"}"));
    EmpresaApi api = apiOf(fake, suffix);
    // This answer has no data wrapper, so the row also shows that the company fields are read from
    // the top level of the object.
    QCOMPARE(runTask(api.getDatos()).ruc, std::optional<QString>(QStringLiteral("201")));
    QCOMPARE(fake.requests().first().path, expected);
}

void TstEmpresaApi::headers_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("org");
    // Each row empties one provider and keeps the other, which shows that one missing value does
    // not suppress the other header.
    QTest::newRow("no token: no Authorization at all") << "" << "12";
    QTest::newRow("no organisation: no header") << "tok" << "";
}

void TstEmpresaApi::headers()
{
    QFETCH(QString, token);
    QFETCH(QString, org);
    FakeService fake;
    fake.on("GET", kEmpresaDatos, FakeResponse::json(200, "{}"));
    EmpresaApi api = apiOf(fake, QString(), 60s, token, org);
    runTask(api.getDatos());
    const FakeRequest &r = fake.requests().first();
    // Tests whether the header is present, not what it holds: an Authorization header with an
    // empty token would count as a failure here.
    QCOMPARE(r.hasHeader("authorization"), !token.isEmpty());
    QCOMPARE(r.hasHeader("x-organization-id"), !org.isEmpty());
}

// Each row names an entry of endpointTable() and replaces its answer, because which codes count as
// success and where the error text comes from differ by endpoint.
void TstEmpresaApi::statuses_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error"); // empty: success

    // Turns the entry's name into its index. The name is wrapped in QByteArray so that the
    // characters are compared; two plain char pointers would be compared by address.
    const auto row = [](const char *name, const char *endpoint, int status, const QByteArray &body, const QString &error) {
        const std::vector<Endpoint> all = endpointTable();
        for (size_t i = 0; i < all.size(); ++i)
            if (QByteArray(all[i].name) == endpoint) {
                QTest::newRow(name) << int(i) << status << body << error;
                return;
            }
        // Reached when no entry has that name, for example after a rename in the table. QFAIL
        // returns from this lambda only, so the rows that follow are still added.
        QFAIL(endpoint);
    };
    row("a 201 is not a success for a read", "getDatos", 201, "{}", "Error 201: {}");
    row("default text carries the body", "listCuentas", 500, "fallo", "Error 500: fallo");
    // Creating an account accepts 201 here and 200 in endpoints(). Creating an instrument takes
    // 200 but refuses 201, as a later row shows.
    row("account created with 201", "createCuenta: every key", 201, "{\"id_cuenta\":4}", "");
    row("account create refused", "createCuenta: every key", 409, "{\"detail\":\"dup\"}", "Error 409: {\"detail\":\"dup\"}");
    row("account deleted with 204", "deleteCuenta", 204, "", "");
    // Only certain codes count as success for a delete, not the whole 2xx range. With an empty
    // body the default text keeps its colon and trailing space.
    row("account delete 202 refused", "deleteCuenta", 202, "", "Error 202: ");
    row("instrument deleted with 204", "deleteInstrumentoFinanciero", 204, "", "");
    row("wallet deleted with 204", "deleteBilleteraInstrumento", 204, "", "");
    row("instrument create 201 refused", "createInstrumentoFinanciero", 201, "{}", "Error 201: {}");
    // When detail is a list, each element is written as compact JSON and the pieces are joined
    // with "; ", so two entries give one line of text.
    row("account update: validation list joined", "updateCuenta with balance", 422,
        "{\"detail\":[{\"msg\":\"a\"},{\"msg\":\"b\"}]}", "{\"msg\":\"a\"}; {\"msg\":\"b\"}");
    row("account update: text detail", "updateCuenta with balance", 400, "{\"detail\":\"Número inválido\"}",
        "Número inválido");
    row("account update: not JSON", "updateCuenta with balance", 502, "<html>", "Error al actualizar cuenta");
    // A 200 is not enough for this call: ok must be true. The search for a reason skips the blank
    // sync_branch message and goes on to patch_company, giving "RUC no coincide".
    row("principal branch 200 without ok", "principal branch: nulls kept, given series only", 200,
        "{\"ok\":false,\"sync_branch\":{\"message\":\"  \"},\"patch_company\":{\"error\":\"RUC no coincide\"}}",
        "RUC no coincide");
    // The string "true" does not count as the boolean. A null message falls through to error, and
    // the text found is returned untrimmed, with its leading blank.
    row("principal branch: first non-blank message", "principal branch: nulls kept, given series only", 200,
        "{\"ok\":\"true\",\"sync_branch\":{\"message\":null,\"error\":\" Token vencido\"}}", " Token vencido");
    row("principal branch: nothing said", "principal branch: nulls kept, given series only", 200, "{\"ok\":false}",
        "No se pudo sincronizar la sucursal principal con Fiscora.");
    row("principal branch refused: detail", "principal branch: nulls kept, given series only", 409,
        "{\"detail\":\"Ocupada\"}", "Ocupada");
    // Unlike the principal branch, a new branch ignores the nested messages and reports its own
    // fixed text, so the "x" must not appear.
    row("new branch 200 without ok", "new branch: blank phone left out, e-mail trimmed", 200,
        "{\"ok\":false,\"patch_company\":{\"message\":\"x\"}}", "No se pudo sincronizar la sucursal con Fiscora.");
    row("new branch refused without detail", "new branch: blank phone left out, e-mail trimmed", 500, "{}", "Error 500");
    // Here a body that is not JSON is left out of the message, whereas the default text used by
    // listCuentas would append it.
    row("production mode 403 without JSON", "setModoProduccionFiscora", 403, "prohibido", "Error 403");
    row("production mode: the detail alone", "setModoProduccionFiscora", 400, "{\"detail\":\"Clave incorrecta\"}",
        "Clave incorrecta");
    row("detail record without data", "getInstrumentoDetalle", 200, "{\"ok\":true}", "Respuesta sin data");
    // A null data is treated like a missing one: both end in "Respuesta sin data" despite the 200.
    row("created wallet without data", "createBilleteraInstrumento", 200, "{\"data\":null}", "Respuesta sin data");
}

void TstEmpresaApi::statuses()
{
    QFETCH(int, index);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    const Endpoint ep = endpointTable().at(size_t(index));
    FakeService fake;
    fake.on(ep.method, ep.path, FakeResponse::json(status, body));
    EmpresaApi api = apiOf(fake);
    const std::exception_ptr failure = failureOf(ep.call(api));
    // An empty expected text stands for success, so a row that expects a failure must give a
    // non-empty message.
    if (error.isEmpty())
        QVERIFY2(!failure, qPrintable(errorMessage(failure)));
    else
        QCOMPARE(errorMessage(failure), error);
}

// The default error text appends the raw answer, which for these calls could repeat a password.
// The rows require that at most the detail of the answer reaches the message, and the bare status
// when there is no readable detail.
void TstEmpresaApi::secretCallsNeverCarryTheBody_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("SIRE: detail only") << "sire" << QByteArray("{\"detail\":\"Usuario SOL inválido\",\"clave_sol\":\"clave\"}")
                                       << "Error 400: Usuario SOL inválido";
    QTest::newRow("SIRE: raw echo") << "sire" << QByteArray("clave_sol=clave") << "Error 400";
    QTest::newRow("e-invoicing link") << "fiscora" << QByteArray("{\"password\":\"pw\"}") << "Error 400";
    QTest::newRow("certificate") << "certificado" << QByteArray("{\"detail\":\"PEM inválido\",\"pw\":\"pw\"}")
                                 << "Error 400: PEM inválido";
}

void TstEmpresaApi::secretCallsNeverCarryTheBody()
{
    QFETCH(QString, which);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    FakeService fake;
    // All three routes give the same refusal; the which column decides the one that is called.
    fake.on("PUT", kEmpresaSire, FakeResponse::json(400, body));
    fake.on("PUT", kEmpresaFisCora, FakeResponse::json(400, body));
    fake.on("POST", kEmpresaCertificado, FakeResponse::json(400, body));
    EmpresaApi api = apiOf(fake);
    std::exception_ptr failure;
    if (which == QLatin1String("sire"))
        failure = failureOf(api.saveCredencialesSire(QStringLiteral("clave"), QStringLiteral("c"), QStringLiteral("s"),
                                                     QStringLiteral("u")));
    else if (which == QLatin1String("fiscora"))
        failure = failureOf(ignoring(api.saveCredencialesFiscora(1, 2, QStringLiteral("https://f.pe"), QStringLiteral("e"),
                                                                 true, QStringLiteral("pw"))));
    else
        failure = failureOf(ignoring(api.uploadCertificadoFacturacion(QStringLiteral("pw"), "PEM", QStringLiteral("c.pem"))));
    QCOMPARE(errorMessage(failure), error);
    // errorAs() gives an empty optional when the exception is of another type, so it must be
    // verified before it is dereferenced below.
    const std::optional<ApiException> refused = errorAs<ApiException>(failure);
    QVERIFY(refused);
    QCOMPARE(refused->statusCode(), 400);
    // Checking the message alone would not do: code that logs or shows the exception's body would
    // still expose the secret.
    QVERIFY(refused->body().isEmpty());
}

namespace {

const QString kSecreto = QStringLiteral("Cl@ve \"S3creta\"/ñ");

// Each call that sends a secret, with kSecreto in the field named.
struct SecretCall
{
    // The key under which the secret is sent. It links a row from addSecretRefusalRows() to its
    // call and tells sentField() where to look.
    const char *field;
    QByteArray method;
    QString path;
    Call call;
};

// The two SIRE entries put the secret into one argument each and leave the other password empty,
// so a leak can be traced to a single field.
QList<SecretCall> secretCalls()
{
    const QString e = kEmpresa;
    return {
        {"client_secret", "PUT", e + "/credenciales/sire",
         [](EmpresaApi &a) { return a.saveCredencialesSire(QString(), QStringLiteral("cid"), kSecreto, QStringLiteral("USR")); }},
        {"clave_sol", "PUT", e + "/credenciales/sire",
         [](EmpresaApi &a) { return a.saveCredencialesSire(kSecreto, QStringLiteral("cid"), QString(), QStringLiteral("USR")); }},
        {"password", "PUT", e + "/credenciales/fis-cora",
         [](EmpresaApi &a) {
             return ignoring(a.saveCredencialesFiscora(1, 2, QStringLiteral("https://f.pe"), QStringLiteral("e@f.pe"), true,
                                                       kSecreto));
         }},
        {"confirm_password", "PUT", e + "/credenciales/fis-cora/modo",
         [](EmpresaApi &a) { return ignoring(a.setModoProduccionFiscora(true, kSecreto)); }},
        {"certificado_password", "POST", e + "/facturacion-electronica/certificado",
         [](EmpresaApi &a) { return ignoring(a.uploadCertificadoFacturacion(kSecreto, "PEM", QStringLiteral("c.pem"))); }},
    };
}

} // namespace

void TstEmpresaApi::secretsNeverEchoed_data()
{
    // The rows come from a shared helper, which must supply the field, kind and message columns
    // fetched below, and field names that secretCalls() knows.
    addSecretRefusalRows();
}

void TstEmpresaApi::secretsNeverEchoed()
{
    QFETCH(QString, field);
    QFETCH(int, kind);
    QFETCH(QString, message);
    const QList<SecretCall> calls = secretCalls();
    const auto call = std::find_if(calls.begin(), calls.end(), [&](const SecretCall &c) { return field == QLatin1String(c.field); });
    // A row whose field has no matching call fails here, before the iterator is dereferenced.
    QVERIFY(call != calls.end());
    FakeService fake;
    fake.on(call->method, call->path, echoRefusal(field, EchoKind(kind)));
    EmpresaApi api = apiOf(fake);
    const std::exception_ptr failure = failureOf(call->call(api));
    // The peer did quote it.
    QCOMPARE(fake.requestsTo(call->method, call->path).size(), 1);
    // Proves that the secret really travelled in the named field. Without this, a call that failed
    // to send it would pass the checks below for the wrong reason.
    QCOMPARE(sentField(fake.requests().first(), field), kSecreto);
    QCOMPARE(errorMessage(failure), message);
    const std::optional<ApiException> refused = errorAs<ApiException>(failure);
    QVERIFY(refused);
    QVERIFY(refused->body().isEmpty());
}

// Each answer is valid JSON with status 200 but has the wrong shape somewhere, so any failure has
// to come from decoding and not from the status.
void TstEmpresaApi::answerShapes_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("company data that is not an object") << "datos" << QByteArray("{\"data\":[1]}");
    QTest::newRow("company answer that is a list") << "datos" << QByteArray("[]");
    // The first element is valid and the second is the number 3: one bad element rejects the whole
    // list instead of being skipped.
    QTest::newRow("an instrument that is not an object") << "instrumentos" << QByteArray("{\"items\":[{\"id_instrumento\":1,"
                                                                                         "\"id_organizacion\":1},3]}");
    QTest::newRow("items that are not a list") << "billeteras" << QByteArray("{\"items\":{}}");
    QTest::newRow("a raw map that is a list") << "branches" << QByteArray("[1]");
}

void TstEmpresaApi::answerShapes()
{
    QFETCH(QString, which);
    QFETCH(QByteArray, answer);
    FakeService fake;
    // The same malformed answer is placed on four routes, and only the one chosen by which is
    // requested.
    fake.on("GET", kEmpresaDatos, FakeResponse::json(200, answer));
    fake.on("GET", kEmpresaInstrumentos, FakeResponse::json(200, answer));
    fake.on("GET", kEmpresaBilleteras, FakeResponse::json(200, answer));
    fake.on("GET", kEmpresaBranches, FakeResponse::json(200, answer));
    EmpresaApi api = apiOf(fake);
    std::exception_ptr failure;
    if (which == QLatin1String("datos"))
        failure = failureOf(ignoring(api.getDatos()));
    else if (which == QLatin1String("instrumentos"))
        failure = failureOf(ignoring(api.listInstrumentosFinancieros()));
    else if (which == QLatin1String("billeteras"))
        failure = failureOf(ignoring(api.listBilleterasInstrumentos()));
    else
        failure = failureOf(ignoring(api.listLaravelBranches()));
    // The type matters: a wrong shape must surface as DecodeException, not as the ApiException
    // used for refused statuses.
    QVERIFY(errorAs<DecodeException>(failure));
}

// Accounts are read more leniently than instruments: the list may be in items, in data.items or
// directly in data, and its absence means an empty list, not an error.
void TstEmpresaApi::accountListVariants_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("items") << QByteArray("{\"items\":[{\"id_cuenta\":1},{\"id_cuenta\":2}]}") << QList<qint64>{1, 2};
    // An empty top-level items does not end the search; the account with id 3 is still found under
    // data.items.
    QTest::newRow("empty items, then data.items") << QByteArray("{\"items\":[],\"data\":{\"items\":[{\"id_cuenta\":3}]}}")
                                                  << QList<qint64>{3};
    QTest::newRow("data as a list") << QByteArray("{\"data\":[{\"id_cuenta\":4}]}") << QList<qint64>{4};
    // The 7 is not dropped but becomes a default account with id 0, so the result is 0, 5 and the
    // positions match the answer.
    QTest::newRow("an element that is not an object is a default account")
        << QByteArray("{\"items\":[7,{\"id_cuenta\":5}]}") << QList<qint64>{0, 5};
    QTest::newRow("nothing") << QByteArray("{}") << QList<qint64>{};
}

void TstEmpresaApi::accountListVariants()
{
    QFETCH(QByteArray, answer);
    QFETCH(QList<qint64>, ids);
    FakeService fake;
    fake.on("GET", kEmpresaCuentas, FakeResponse::json(200, answer));
    EmpresaApi api = apiOf(fake);
    QList<qint64> got;
    for (const CuentaBancaria &c : runTask(api.listCuentas()))
        got << c.idCuenta;
    QCOMPARE(got, ids);
}

// Traces the merge of two lists. The first type yields 1 visa and the inactive 2 Amex, the second
// yields 1 otra, 3 Zeta and 4 BCP. Dropping the inactive one and the repeated id leaves visa, Zeta
// and BCP, which are then sorted by alias.
void TstEmpresaApi::instrumentsByTypes()
{
    FakeService fake;
    // The handler answers by query, giving id 1 a different alias under each type; that is how the
    // test can tell which occurrence was kept.
    fake.on("GET", kEmpresaInstrumentos, [](const FakeRequest &r) {
        if (r.query == QLatin1String("tipo=tarjeta_credito"))
            return FakeResponse::json(200, "{\"items\":[{\"id_instrumento\":1,\"id_organizacion\":1,\"tipo\":\"tarjeta_credito\","
                                           "\"alias\":\"visa\"},{\"id_instrumento\":2,\"id_organizacion\":1,\"tipo\":"
                                           "\"tarjeta_credito\",\"alias\":\"Amex\",\"es_activo\":false}]}");
        return FakeResponse::json(200, "{\"items\":[{\"id_instrumento\":1,\"id_organizacion\":1,\"tipo\":\"linea_credito\","
                                       "\"alias\":\"otra\"},{\"id_instrumento\":3,\"id_organizacion\":1,\"tipo\":"
                                       "\"linea_credito\",\"alias\":\"Zeta\"},{\"id_instrumento\":4,\"id_organizacion\":1,"
                                       "\"tipo\":\"linea_credito\",\"alias\":\"BCP\"}]}");
    });
    EmpresaApi api = apiOf(fake);
    const QStringList tipos{QStringLiteral("tarjeta_credito"), QStringLiteral("linea_credito")};
    QStringList got;
    for (const InstrumentoFinanciero &i : runTask(api.listInstrumentosPorTipos(tipos)))
        got << QStringLiteral("%1 %2").arg(i.idInstrumento).arg(i.alias);
    // The first occurrence of 1 wins; the inactive one never shows; upper case sorts first.
    QCOMPARE(got, (QStringList{"4 BCP", "3 Zeta", "1 visa"}));
    // One request per type, in the order the types were given. That order also decides which
    // duplicate wins.
    QCOMPARE(fake.requests().size(), 2);
    QCOMPARE(fake.requests().at(0).query, QStringLiteral("tipo=tarjeta_credito"));
    QCOMPARE(fake.requests().at(1).query, QStringLiteral("tipo=linea_credito"));

    // Clears the two earlier requests so that the last check sees only what the empty type list
    // causes, which must be no request at all.
    fake.clearRequests();
    QVERIFY(runTask(api.listInstrumentosPorTipos({})).isEmpty());
    QVERIFY(fake.requests().isEmpty());
}

void TstEmpresaApi::logoImageAndPreview()
{
    FakeService fake;
    // The answers are used up one per call, so the four image calls below must stay in this order:
    // 404, empty 200, image, 500.
    fake.on("GET", kEmpresaLogoImagen,
            QList<FakeResponse>{FakeResponse::text(404, "no"), FakeResponse::text(200, ""), FakeResponse::text(200, "PNG"),
                                FakeResponse::text(500, "caído")});
    fake.on("POST", kEmpresaPdfPreview,
            QList<FakeResponse>{FakeResponse::text(200, "%PDF-1.4"), FakeResponse::text(200, "")});
    EmpresaApi api = apiOf(fake);
    // A 404 and an empty 200 both mean that there is no logo and give an empty optional; other
    // failures, such as the 500, still throw.
    QCOMPARE(runTask(api.fetchBrandingLogoImageBytes()), std::optional<QByteArray>());
    QCOMPARE(runTask(api.fetchBrandingLogoImageBytes()), std::optional<QByteArray>());
    QCOMPARE(runTask(api.fetchBrandingLogoImageBytes()), std::optional<QByteArray>("PNG"));
    QCOMPARE(errorMessage(runTaskError(api.fetchBrandingLogoImageBytes())), QStringLiteral("Error 500: caído"));
    const FakeRequest logo = fake.requests().first();
    QVERIFY(!logo.hasHeader("content-type"));
    QCOMPARE(logo.header("authorization"), QByteArray("Bearer tok"));

    QCOMPARE(runTask(api.fetchComprobantePdfPreview({})), QByteArray("%PDF-1.4"));
    // An empty 200 is an error for the preview, whereas for the logo image it simply means there
    // is none.
    QCOMPARE(errorMessage(runTaskError(api.fetchComprobantePdfPreview({}))), QStringLiteral("Vista previa PDF vacía"));
    const FakeRequest preview = fake.requestsTo("POST", kEmpresaPdfPreview).first();
    QCOMPARE(preview.header("accept"), QByteArray("application/pdf"));
    QCOMPARE(preview.header("content-type"), QByteArray("application/json"));
}

void TstEmpresaApi::uploads()
{
    FakeService fake;
    fake.on("POST", kEmpresaLogo, FakeResponse::json(200, "{\"url\":\"x\"}"));
    fake.on("POST", kEmpresaCertificado, FakeResponse::json(200, "{\"ok\":true}"));
    EmpresaApi api = apiOf(fake);
    QCOMPARE(runTask(api.uploadBrandingLogo("PNG", QStringLiteral("logo.png"))).value(QStringLiteral("url")).toString(),
             QStringLiteral("x"));
    // The blanks around the password are deliberate input: the part checked below must contain
    // them unchanged, because trimming would alter the password.
    runTask(api.uploadCertificadoFacturacion(QStringLiteral(" pw "), "PEM", QStringLiteral("firma.pem")));
    const FakeRequest logo = fake.requestsTo("POST", kEmpresaLogo).first();
    QCOMPARE(multipartParts(logo), (QStringList{"logo=logo.png (application/octet-stream)"}));
    // Only the start is compared, since a multipart content type goes on with a boundary
    // parameter.
    QVERIFY(logo.header("content-type").startsWith("multipart/form-data"));
    const FakeRequest cert = fake.requestsTo("POST", kEmpresaCertificado).first();
    QCOMPARE(multipartParts(cert),
             (QStringList{"certificado_password= pw ", "certificado_pem=firma.pem (application/octet-stream)"}));
}

// The route never answers, so the call can end only through the client's own deadline of 300 ms,
// and the caller must get the readable timeout text rather than a raw network error.
void TstEmpresaApi::wholeCallDeadline()
{
    FakeService fake;
    fake.on("GET", kEmpresaDatos, FakeResponse::never());
    // Only this call's answer never comes, so a short deadline says nothing about speed.
    EmpresaApi api = apiOf(fake, QString(), 300ms);
    QCOMPARE(errorMessage(runTaskError(api.getDatos())),
             QStringLiteral("El servidor tardó demasiado en responder. Intentá de nuevo."));
}

KORVAN_TEST_MAIN(TstEmpresaApi)

} // namespace tst_empresa_api

#include "tst_empresa_api.moc"
