/*
 * Drives the sender's dispatch-guide form against a fake HTTP service and a hand-moved clock, and
 * checks its step validation, payload, motive presets, initial load, corrections, route points and
 * carrier look-ups. Many data rows carry a function that edits a form; the test then flattens the
 * fields it cares about into a string list and compares that with the row. Login owns the clock,
 * the service and the API clients, and has to outlive the forms it hands out. Deferred change
 * handlers move nothing until the clock is flushed, so tests call the handler, check that the old
 * value stands, flush, and check again. Responses have to be registered before the load or look-up
 * that asks for them.
 */
#include "facturacion_test_samples.h"
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "guia_remitente_test_data.h"
#include "manual_timers.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "routes/facturacion_routes.h"
#include "routes/lookups_routes.h"
#include "task_runner.h"

#include "features/lookups/ubigeos_api.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/forms/guia_remitente_emitir_state.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include "test_main.h"

#include <functional>
#include <memory>

namespace tst_guia_remitente_form {

using namespace facturacion_test_samples;
using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

using guia_test::kRucEmpresa;

// Serialised without whitespace, to serve as the body of a fake response.
QByteArray jsonDe(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// With no ubigeo given, the key is still present with an empty string, so a route fill from such a
// branch can copy the address but has no place to resolve.
QJsonObject sucursal(const char *codigo, const char *direccion, const char *ubigeo = "")
{
    return QJsonObject{{"codigo", codigo}, {"direccion", direccion}, {"ubigeo", ubigeo}};
}

// Addresses go by argument position, not by code: the first code gets "Av. Partida 100" and the
// second "Jr. Llegada 200". Called with "0001" and "0000", a departure from 0000 therefore shows
// "Jr. Llegada 200". codigosSucursal and sucursales are filled together, as the form reads codes
// from one and addresses from the other.
void dosSucursales(GuiaRemitenteEmitirSheetState &s, const char *a, const char *b)
{
    s.codigosSucursal = {QString::fromLatin1(a), QString::fromLatin1(b)};
    s.sucursales = {sucursal(a, "Av. Partida 100"), sucursal(b, "Jr. Llegada 200")};
}

// Turns the complete private form into a valid motive 04 one: the company on both ends of the
// route and as consignee, and two different local codes that both figure in its branches. Rows
// then break one of these conditions. The motive is assigned directly, so no preset runs and the
// values below stay as written.
void comoMotivo04(GuiaRemitenteEmitirSheetState &s)
{
    guia_test::completarRemitentePrivado(s);
    dosSucursales(s, "0000", "0001");
    s.motivo = QStringLiteral("04");
    s.destinatario().aplicarValores(QStringLiteral("6"), kRucEmpresa, QStringLiteral("Transportes Sur SAC"), true);
    s.partidaRuc = kRucEmpresa;
    s.llegadaRuc = kRucEmpresa;
    s.partidaCodLocal = QStringLiteral("0000");
    s.llegadaCodLocal = QStringLiteral("0001");
}

// One signed-in session for a test: clock, fake service, clients and ready-made forms. Tests
// declare it before the form, so the form is destroyed first; the form keeps a raw pointer or
// callbacks into it.
struct Login
{
    // The body runs after the members with default initialisers are built, so the service already
    // has a base URL here. The clients made here directly get that URL with the test token and
    // organisation.
    Login()
    {
        empresa = std::make_unique<EmpresaRepository>(
            std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId()));
        // Has to come before the controller, which is built from this object's guias member.
        api = facturacion_test::billingClient(service.baseUrl());
        guias = std::make_unique<GuiasController>(api->guias);
        ubigeos = std::make_unique<UbigeosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId());
    }

    // With no argument the form is for a new guide; a correccion makes it load an existing one.
    // Place look-ups are wired only when conUbigeos is true, so tests that ignore places need no
    // response for them. The ubigeos pointer is borrowed from this Login.
    std::unique_ptr<GuiaRemitenteEmitirSheetState> form(GuiaCorreccionEntrada correccion = {}, bool conUbigeos = false)
    {
        GuiaRemitenteDependencias deps{*empresa, *guias};
        if (conUbigeos)
            deps.ubigeos = ubigeos.get();
        return std::make_unique<GuiaRemitenteEmitirSheetState>(std::move(deps), std::move(correccion));
    }

    // A form whose carrier look-ups ask the fake service.
    std::unique_ptr<GuiaRemitenteEmitirSheetState> formTransportista()
    {
        GuiaRemitenteDependencias deps{*empresa, *guias};
        // Both callbacks capture this Login, so a look-up must not start once it has been
        // destroyed.
        deps.partes.ruc = [this](QString ruc) { return clientesRepo.lookupByRuc(std::move(ruc)); };
        deps.partes.mtc = [this](QString ruc) { return vehiculosRepo.lookupMtcPorRuc(std::move(ruc)); };
        auto f = std::make_unique<GuiaRemitenteEmitirSheetState>(std::move(deps));
        // No load runs for these forms, so the company RUC is set by hand; the check that the
        // carrier is not the issuer compares against it. Mode "01" is public transport, the one
        // that needs carrier data.
        f->empresaRuc = kRucEmpresa;
        f->modo = QStringLiteral("01");
        return f;
    }

    // The count is cumulative over the life of the service, so a test that repeats a look-up
    // expects 1 and later 2, not 1 twice.
    int consultas(const QString &ruta) const { return int(service.requestsTo("GET", ruta).size()); }

    // Registers the responses the initial load needs. Without datos the shared company sample is
    // served. The motive list is empty, which leaves the form on "01". A test that wants another
    // answer for one of these paths registers it after this call, so that its own takes over.
    void empresaConSucursales(const QJsonArray &items, const char *datos = nullptr)
    {
        service.on("GET", kEmpresaDatos,
                   FakeResponse::json(200, datos ? QByteArray(datos)
                                                 : kEmpresaTransportesSur));
        service.on("GET", kEmpresaBranches, FakeResponse::json(200, jsonDe(QJsonObject{{"items", items}})));
        service.on("GET", kFacturacionMotivosTraslado,
                   FakeResponse::json(200, "{\"ok\":true,\"data\":[]}"));
    }

    // Advancing by zero runs what is due now without letting time pass, so the 500 ms pause of the
    // carrier look-up does not elapse. Where one deferred step leads to another, tests call it
    // several times in a row.
    void flush() { time.advance(0ms); }

    // Declaration order matters. The clock and the service come first, so they exist when the
    // repositories below read service.baseUrl() in their initialisers, and they are destroyed
    // after everything that uses them.
    ManualTime time;
    FakeService service;
    std::unique_ptr<EmpresaRepository> empresa;
    std::unique_ptr<facturacion_test::BillingClients> api;
    std::unique_ptr<GuiasController> guias;
    std::unique_ptr<UbigeosApi> ubigeos;
    ClientesRepository clientesRepo{std::make_unique<ClientesApi>(service.baseUrl(), registerTestToken(), registerTestOrgId())};
    VehiculosRepository vehiculosRepo{std::make_unique<VehiculosApi>(service.baseUrl(), registerTestToken(), registerTestOrgId())};
};

} // namespace

// Qt Test runs the private slots, pairing each test with the slot of the same name plus "_data"
// and calling it once per row; renaming one half of a pair breaks the link. Tests that need a form
// build their own Login inside the function, so no row sees state left by another.
class TstGuiaRemitenteForm : public QObject
{
    Q_OBJECT
private slots:
    void pasos_data();
    void pasos();
    void ordenDelCuerpo_data();
    void ordenDelCuerpo();
    void indicadores_data();
    void indicadores();
    void presetsDeMotivo_data();
    void presetsDeMotivo();
    void rellenoTardioDeSucursalSeDescarta();
    void modoYM1L_data();
    void modoYM1L();
    void seriesDeCampo_data();
    void seriesDeCampo();
    void cargaInicial_data();
    void cargaInicial();
    void seriesDeReserva();
    void cerrarDuranteLaCargaNoCambiaNada();
    void correccionDesdeDetalle();
    void correccionDesdeFilaCuandoFallaElDetalle();
    void correccionSinFilaNiDetalleFallaLaCarga();
    void correccionCasos_data();
    void correccionCasos();
    void recursosDelPasoTransporteUnaVez();
    void localesDeRuta_data();
    void localesDeRuta();
    void ubigeoDeRuta_data();
    void ubigeoDeRuta();
    void consultaTransportista_data();
    void consultaTransportista();
    void pausaYErroresDelTransportista();
};

// Step 0 covers the document, consignee, buyer and weight, step 1 the route, step 2 the transport
// and goods. A row starts from a complete form and spoils one thing, so the expected text names
// the check that fires; an empty text means the step passes.
void TstGuiaRemitenteForm::pasos_data()
{
    QTest::addColumn<int>("paso");
    QTest::addColumn<guia_test::Preparar>("preparar");
    QTest::addColumn<QString>("esperado");

    QTest::newRow("completo 0") << 0 << guia_test::Preparar(guia_test::completarRemitentePrivado) << QString();
    QTest::newRow("completo 1") << 1 << guia_test::Preparar(guia_test::completarRemitentePrivado) << QString();
    QTest::newRow("completo 2") << 2 << guia_test::Preparar(guia_test::completarRemitentePrivado) << QString();
    QTest::newRow("sin serie") << 0 << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.serie.reset(); })
                               << "Configura la serie de guía en Empresa › Sucursales fiscales.";
    // Document type "6" is held to the RUC length: 2051234567 has 10 digits, one short of 11, and
    // is refused although a name is given.
    QTest::newRow("ruc de 10") << 0 << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.destinatario().aplicarValores("6", "2051234567", "X", false);
    }) << "El RUC del destinatario debe tener 11 dígitos.";
    // The wording follows the document type: type "1" asks for given names and surnames, while a
    // type "6" party without a name is asked for its razón social, as the buyer row below shows.
    QTest::newRow("dni sin nombre") << 0 << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.destinatario().aplicarValores("1", "12345678", "", false);
    }) << "Ingresá los nombres y apellidos del destinatario.";
    QTest::newRow("compra con otro destinatario") << 0 << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        // Assigning the motive directly skips the preset that would have put the company in as
        // consignee, so the customer stays and the mismatch is reported.
        s.motivo = "02";
    }) << "Motivo Compra: el destinatario debe ser tu empresa (RUC 20100070970). SUNAT exige que coincida con el remitente.";
    // A missing company RUC is reported as such, before any comparison of the consignee with it.
    // Step 1 has its own wording for the same gap, checked further down.
    QTest::newRow("04 sin ruc de empresa en destinatario") << 0 << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.empresaRuc.clear();
        s.motivo = "04";
    }) << "Motivo 04: configura el RUC de tu empresa en Empresa › Datos fiscales.";
    QTest::newRow("comprador igual al destinatario") << 0 << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.compradorActivo = true;
        // The number is the consignee's while the name differs, so it is the document number that
        // decides whether the two are the same party.
        s.comprador().aplicarValores("6", "20512345678", "Otro", false);
    }) << "El comprador y el destinatario deben ser personas distintas.";
    QTest::newRow("comprador sin nombre") << 0 << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.compradorActivo = true;
        // The number differs from the consignee's, which gets past the distinct-party check and
        // reaches the one for the name.
        s.comprador().aplicarValores("6", "20600000001", "", false);
    }) << "Ingresá la razón social del comprador.";
    // A single comma is read as a decimal mark when a guide is loaded ("12,5" becomes "12.5"), but
    // "1.234,50" has both separators and is refused rather than guessed at.
    QTest::newRow("peso ilegible") << 0 << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.peso = "1.234,50"; })
                                   << "Indica un peso total válido.";
    QTest::newRow("peso cero") << 0 << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.peso = "0"; })
                               << "Indica un peso total válido.";
    QTest::newRow("04 sin ruc de empresa") << 1 << guia_test::Preparar([](auto &s) { comoMotivo04(s); s.empresaRuc.clear(); })
                                           << "Motivo 04 requiere el RUC de tu empresa en Empresa › Datos fiscales.";
    QTest::newRow("04 con una sucursal") << 1 << guia_test::Preparar([](auto &s) {
        comoMotivo04(s);
        // Only the code list shrinks; sucursales still holds two entries. The rule therefore
        // counts codes, and it fires before the arrival code 0001, now missing from the list, is
        // questioned.
        s.codigosSucursal = {"0000"};
    }) << "Motivo 04 (entre establecimientos) requiere al menos dos sucursales SUNAT registradas en Empresa. SUNAT "
          "rechazará la guía si no hay un segundo local.";
    QTest::newRow("sin ubigeo de llegada") << 1 << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.llegadaUbigeo.reset(); })
                                           << "Completá departamento, provincia y distrito de partida y llegada.";
    // A single space counts as no address, so the check looks at the trimmed text.
    QTest::newRow("sin dirección de llegada") << 1 << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.llegadaDireccion = " "; })
                                              << "Indica la dirección de llegada.";
    // "000001" is six characters long and also absent from the company's branches; the length rule
    // is the one that answers first.
    QTest::newRow("04 código de 6") << 1 << guia_test::Preparar([](auto &s) { comoMotivo04(s); s.llegadaCodLocal = "000001"; })
                                    << "El código de establecimiento admite hasta 5 caracteres.";
    // Both ends now carry code 0000. It is a known branch, so only the rule that departure and
    // arrival differ can refuse it.
    QTest::newRow("04 mismo local") << 1 << guia_test::Preparar([](auto &s) { comoMotivo04(s); s.llegadaCodLocal = "0000"; })
                                    << "Partida y llegada deben ser establecimientos distintos (códigos locales diferentes).";
    // 0009 has a valid length and differs from the departure, but the branches are 0000 and 0001.
    // The code is quoted in the message.
    QTest::newRow("04 local ajeno") << 1 << guia_test::Preparar([](auto &s) { comoMotivo04(s); s.llegadaCodLocal = "0009"; })
                                    << "El código de local de llegada (0009) no figura en tus sucursales SUNAT (SUNAT puede "
                                       "rechazar con error 3370).";
    QTest::newRow("04 ruc ajeno") << 1 << guia_test::Preparar([](auto &s) { comoMotivo04(s); s.llegadaRuc = "20512345678"; })
                                  << "Motivo 04: el RUC de partida y llegada debe ser el de tu empresa (20100070970).";
    // The arrival RUC is set to the company so that the missing local code is the only thing left
    // to report. The consignee is still a customer, which step 0 would refuse, but step 1 does not
    // look at it.
    QTest::newRow("02 sin local de llegada") << 1 << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.motivo = "02";
        s.llegadaRuc = kRucEmpresa;
    }) << "Motivo Compra: seleccioná el establecimiento de llegada (código local SUNAT).";
    QTest::newRow("privado sin vehículo") << 2 << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.logistica.idVehiculo.reset(); })
                                          << "Seleccioná el vehículo principal.";
    QTest::newRow("privado sin conductor") << 2 << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.logistica.idConductor.reset(); })
                                           << "Seleccioná el conductor principal.";
    // Motive 04 waives the fleet: the vehicle and the driver are both cleared and the step passes,
    // whereas the two rows above fail for missing either one under another motive.
    QTest::newRow("04 privado sin vehículo pasa") << 2 << guia_test::Preparar([](auto &s) {
        comoMotivo04(s);
        s.logistica.clear();
    }) << QString();
    QTest::newRow("público sin transportista") << 2 << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.modo = "01"; })
                                               << "Completa los datos del transportista.";
    // With the carrier's RUC and name in place, a driver's name alone is enough to make the
    // vehicle plate required.
    QTest::newRow("público con placa a medias") << 2 << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.modo = "01";
        s.transpRuc = "20600000001";
        s.transpRazon = "Trans SAC";
        s.logisticaManual.nombres = "Juan";
    }) << "Indicá la placa del vehículo del transportista.";
    // In public mode an absent carrier would normally stop this step. With M1/L on it is skipped
    // and the goods are checked instead: the added line has index 1 and quantity "0", and the
    // message counts from one, hence "línea 2".
    QTest::newRow("M1L solo mira los bienes") << 2 << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.modo = "01";
        s.aplicarModoM1L(true);
        s.lineas.agregarLinea();
        s.lineas.setDescripcion(1, "Arena");
        s.lineas.setCantidad(1, "0");
    }) << "Revisa la línea 2 de bienes a trasladar.";
    // The last step has no check of its own, so even a form without a series passes it.
    QTest::newRow("paso 3") << 3 << guia_test::Preparar([](auto &s) { s.serie.reset(); }) << QString();
}

void TstGuiaRemitenteForm::pasos()
{
    QFETCH(int, paso);
    QFETCH(guia_test::Preparar, preparar);
    QFETCH(QString, esperado);
    Login login;
    auto form = login.form();
    preparar(*form);
    // No value means the step passes; it becomes a null string so that rows can express success as
    // QString().
    QCOMPARE(form->validateWizardStep(paso).value_or(QString()), esperado);
}

// The payload builder repeats the checks over the whole form and stops at the first failure, so
// the order is part of its behaviour. Two rows spoil two things at once to show which one wins.
// Some texts differ from those of the wizard steps for the same gap, so both sets need updating if
// a wording changes.
void TstGuiaRemitenteForm::ordenDelCuerpo_data()
{
    QTest::addColumn<guia_test::Preparar>("preparar");
    QTest::addColumn<QString>("esperado");

    // "T01" has three characters where a series has four, as in T001, so it is treated like a
    // series that was never configured.
    QTest::newRow("serie") << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.serie = "T01"; })
                           << "Configura la serie de guía de remisión en Empresa › Sucursales fiscales.";
    // The consignee number is empty and the departure place is missing; the consignee is reported
    // first.
    QTest::newRow("destinatario antes que ubigeo") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.destinatario().aplicarValores("6", "", "", false);
        s.partidaPick.reset();
    }) << "Ingresá el RUC o número de documento del destinatario.";
    QTest::newRow("sin picks") << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.llegadaPick.reset(); })
                               << "Seleccioná departamento, provincia y distrito de partida y llegada.";
    // The place is still picked, but its code has four digits instead of the six of a full code
    // such as 150101, so it gets its own message instead of the one for a missing pick.
    QTest::newRow("código sin resolver") << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.partidaUbigeo = "1501"; })
                                         << "No se pudo resolver el ubigeo. Volvé a seleccionar la ubicación.";
    QTest::newRow("direcciones") << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.partidaDireccion.clear(); })
                                 << "Indica la dirección de partida y llegada.";
    // With both the weight and the first description blank, the weight is reported and the goods
    // line is not reached.
    QTest::newRow("peso antes que líneas") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.peso.clear();
        s.lineas.setDescripcion(0, "");
    }) << "Indica un peso total válido.";
    QTest::newRow("línea") << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.lineas.setCantidad(0, "abc"); })
                           << "Revisa la línea 1 de bienes a trasladar.";
    // Public transport means a hired carrier, so the company's own RUC is refused there even
    // though number and name are both present.
    QTest::newRow("transportista es la empresa") << guia_test::Preparar([](auto &s) {
        guia_test::completarRemitentePrivado(s);
        s.modo = "01";
        s.transpRuc = kRucEmpresa;
        s.transpRazon = "Yo";
    }) << "El transportista no puede ser la misma empresa emisora (RUC 20100070970). Usa transporte privado si "
          "trasladas con tu propio vehículo, o indica el RUC de la empresa de transporte contratada.";
    QTest::newRow("privado sin vehículo") << guia_test::Preparar([](auto &s) { guia_test::completarRemitentePrivado(s); s.logistica.idVehiculo.reset(); })
                                          << "Seleccioná el vehículo principal.";
    // The same fleet waiver as in step 2. The two have to agree, or a form that passes the wizard
    // could not be sent.
    QTest::newRow("04 privado sin flota") << guia_test::Preparar([](auto &s) {
        comoMotivo04(s);
        s.logistica.clear();
    }) << QString();
}

void TstGuiaRemitenteForm::ordenDelCuerpo()
{
    QFETCH(guia_test::Preparar, preparar);
    QFETCH(QString, esperado);
    Login login;
    auto form = login.form();
    preparar(*form);
    const GuiaRemitentePayload p = form->buildPayload();
    QCOMPARE(p.error.value_or(QString()), esperado);
    // Error and body exclude each other: a body exists exactly when the row expects no error.
    QCOMPARE(p.body.has_value(), esperado.isEmpty());
}

// The flags come in the argument order of build, which is not the order of its result:
// transshipment, M1/L, returned packaging, then the carrier's vehicle and drivers. The row with
// all four set pins that down.
void TstGuiaRemitenteForm::indicadores_data()
{
    QTest::addColumn<bool>("vehiculoTransp");
    QTest::addColumn<bool>("retorno");
    QTest::addColumn<bool>("transbordo");
    QTest::addColumn<bool>("m1l");
    QTest::addColumn<QStringList>("esperado");

    QTest::newRow("ninguno") << false << false << false << false << QStringList();
    QTest::newRow("todos en orden") << true << true << true << true
                                    << QStringList{GuiaRemisionIndicadores::transbordo, GuiaRemisionIndicadores::m1l,
                                                   GuiaRemisionIndicadores::retornoEnvases,
                                                   GuiaRemisionIndicadores::vehiculoConductoresTransp};
    QTest::newRow("retorno y vehículo") << true << true << false << false
                                        << QStringList{GuiaRemisionIndicadores::retornoEnvases,
                                                       GuiaRemisionIndicadores::vehiculoConductoresTransp};
}

void TstGuiaRemitenteForm::indicadores()
{
    QFETCH(bool, vehiculoTransp);
    QFETCH(bool, retorno);
    QFETCH(bool, transbordo);
    QFETCH(bool, m1l);
    QFETCH(QStringList, esperado);
    QCOMPARE(GuiaRemisionIndicadores::build(vehiculoTransp, retorno, transbordo, m1l), esperado);
    // These three do not depend on the row. The flag is found among other entries of an array, but
    // a bare string holding the same text does not count, since only an array is searched.
    QCOMPARE(GuiaRemisionIndicadores::contieneM1L(QJsonArray{"X", GuiaRemisionIndicadores::m1l}), true);
    QCOMPARE(GuiaRemisionIndicadores::contieneM1L(QJsonValue(GuiaRemisionIndicadores::m1l)), false);
    QCOMPARE(GuiaRemisionIndicadores::contieneM1L(QJsonArray{GuiaRemisionIndicadores::transbordo}), false);
}

// A row prepares the form under an earlier motive and names the one to switch to. That motive has
// to differ from the starting one, or the check that nothing moves within the frame would fail.
void TstGuiaRemitenteForm::presetsDeMotivo_data()
{
    QTest::addColumn<guia_test::Preparar>("preparar");
    QTest::addColumn<QString>("motivo");
    // Expected after the frames: departure and arrival code, RUC, address,
    // consignee number and name, buyer declared.
    QTest::addColumn<QStringList>("esperado");

    // Common start: the company is known and the consignee is a customer, so a preset that swaps
    // the consignee is visible. Rows capture this function by value because they run after the
    // data slot has returned.
    const guia_test::Preparar empresa = [](GuiaRemitenteEmitirSheetState &s) {
        s.empresaRuc = kRucEmpresa;
        s.empresaNombre = "Transportes Sur SAC";
        s.destinatario().aplicarValores("6", "20512345678", "Cliente SAC", true);
    };
    // Branch 0000 becomes the departure wherever it stands in the list, and the other one the
    // arrival. Here 0000 is second, so the departure address is "Jr. Llegada 200".
    QTest::newRow("04 con 0000 y 0001") << guia_test::Preparar([empresa](auto &s) {
        empresa(s);
        dosSucursales(s, "0001", "0000");
    }) << "04"
       << QStringList{"0000", "0001", kRucEmpresa, kRucEmpresa, "Jr. Llegada 200", "Av. Partida 100", kRucEmpresa,
                      "Transportes Sur SAC", "no"};
    // With no 0000 among the codes, list order decides: the first is the departure and the second
    // the arrival.
    QTest::newRow("04 sin 0000") << guia_test::Preparar([empresa](auto &s) {
        empresa(s);
        dosSucursales(s, "0002", "0005");
    }) << "04"
       << QStringList{"0002", "0005", kRucEmpresa, kRucEmpresa, "Av. Partida 100", "Jr. Llegada 200", kRucEmpresa,
                      "Transportes Sur SAC", "no"};
    // A purchase arrives at the company, so its RUC and the default code 0000 are set even with no
    // branch to match; the address then stays empty.
    QTest::newRow("02 sin sucursales") << guia_test::Preparar(empresa) << "02"
                                       << QStringList{"", "0000", "", kRucEmpresa, "", "", kRucEmpresa,
                                                      "Transportes Sur SAC", "no"};
    // The arrival address comes from branch 0000, not from 0003, which is first in the list.
    // Motive 02 leaves the departure untouched.
    QTest::newRow("02 con sucursal 0000") << guia_test::Preparar([empresa](auto &s) {
        empresa(s);
        dosSucursales(s, "0003", "0000");
    }) << "02"
       << QStringList{"", "0000", "", kRucEmpresa, "", "Jr. Llegada 200", kRucEmpresa, "Transportes Sur SAC", "no"};
    // Leaving motive 02 clears the route, the hand-written departure address included, and the
    // company's number as consignee. The name survives because it is not the company's own.
    QTest::newRow("02 a 01 deshace el preset, el nombre escrito queda") << guia_test::Preparar([empresa](auto &s) {
        empresa(s);
        s.motivo = "02";
        s.destinatario().aplicarValores("6", kRucEmpresa, "Mi nombre", true);
        s.partidaDireccion = "escrita";
    }) << "01" << QStringList{"", "", "", "", "", "", "", "Mi nombre", "no"};
    // Here the name equals the company's, so it is taken as filled in by the preset and goes along
    // with the number.
    QTest::newRow("04 a 01 con el nombre de la empresa lo vacía") << guia_test::Preparar([empresa](auto &s) {
        empresa(s);
        s.motivo = "04";
        s.destinatario().aplicarValores("6", kRucEmpresa, "Transportes Sur SAC", true);
    }) << "01" << QStringList{"", "", "", "", "", "", "", "", "no"};
    // A buyer belongs to motive 03 only, so leaving it withdraws the declaration. The consignee
    // was a customer all along and stays.
    QTest::newRow("03 con comprador a 01") << guia_test::Preparar([empresa](auto &s) {
        empresa(s);
        s.motivo = "03";
        s.compradorActivo = true;
        s.comprador().aplicarValores("6", "20600000001", "Comprador SAC", true);
    }) << "01" << QStringList{"", "", "", "", "", "", "20512345678", "Cliente SAC", "no"};
    // Entering 03 does not reset a declaration that was already made.
    QTest::newRow("01 a 03 guarda el comprador") << guia_test::Preparar([empresa](auto &s) {
        empresa(s);
        s.compradorActivo = true;
    }) << "03" << QStringList{"", "", "", "", "", "", "20512345678", "Cliente SAC", "sí"};
}

void TstGuiaRemitenteForm::presetsDeMotivo()
{
    QFETCH(guia_test::Preparar, preparar);
    QFETCH(QString, motivo);
    QFETCH(QStringList, esperado);
    Login login;
    auto form = login.form();
    preparar(*form);
    const int revision = form->revisionRuta;
    form->onMotivoTrasladoChanged(motivo);
    // The route revision goes up at once and by exactly one, ahead of the motive itself, which
    // waits for the next frame.
    QCOMPARE(form->revisionRuta, revision + 1);
    // Nothing changes within the frame.
    QVERIFY(form->motivo != motivo);
    // The motive and the values that follow from it arrive over several deferred steps, so a
    // single flush may stop halfway.
    for (int i = 0; i < 4; ++i)
        login.flush();
    QCOMPARE(form->motivo, motivo);
    const QStringList visto{form->partidaCodLocal,
                            form->llegadaCodLocal,
                            form->partidaRuc,
                            form->llegadaRuc,
                            form->partidaDireccion,
                            form->llegadaDireccion,
                            form->destinatario().numero(),
                            form->destinatario().nombre(),
                            form->compradorActivo ? "sí" : "no"};
    QCOMPARE(visto, esperado);
    // When a preset puts the company in as consignee, its RUC is recorded as already looked up
    // along with the number.
    if (form->destinatario().numero() == kRucEmpresa)
        QCOMPARE(form->destinatario().rucConsultado(), std::optional<QString>(kRucEmpresa));
}

// A branch fill waits for a place look-up, and the user can change the motive meanwhile. The late
// answer must then write nothing, or a motive 01 guide would end up with the company's address as
// its arrival.
void TstGuiaRemitenteForm::rellenoTardioDeSucursalSeDescarta()
{
    Login login;
    // Two answers for one path: the first is held until the test lets it go, and the second serves
    // the undisturbed fill later on.
    login.service.on("GET", ubigeosCodigo("150101"),
                     {FakeResponse::json(200, "{\"data\":{\"id_ubigeo\":1,\"codigo_ubigeo\":\"150101\",\"departamento\":"
                                              "\"LIMA\",\"provincia\":\"LIMA\",\"distrito\":\"LIMA\"}}")
                          .heldBack(),
                      FakeResponse::json(200, "{\"data\":{\"id_ubigeo\":1,\"codigo_ubigeo\":\"150101\",\"departamento\":"
                                              "\"LIMA\",\"provincia\":\"LIMA\",\"distrito\":\"LIMA\"}}")});
    auto form = login.form({}, true);
    form->empresaRuc = kRucEmpresa;
    form->motivo = QStringLiteral("02");
    form->codigosSucursal = {"0000"};
    form->sucursales = {sucursal("0000", "Av. Sede 1", "150101")};
    // Created before the fill starts, so that the held request cannot slip by unseen.
    QSignalSpy held(&login.service, &FakeService::requestHeld);
    // The task runs up to its first wait and is kept in a variable, so it can be finished after
    // the motive has changed.
    QCoro::Task<void> relleno = form->aplicarSucursalARuta("0000", false);
    // The request may already be held by now. QSignalSpy::wait looks for a new emission, so
    // without the count check first it could sit out its five seconds for a signal that has come
    // and gone.
    QVERIFY(login.service.heldCount() == 1 || held.wait(5000));
    // A later motive while the branch is being resolved.
    form->onMotivoTrasladoChanged("01");
    login.flush();
    QCOMPARE(form->motivo, QStringLiteral("01"));
    // A count of one confirms that the fill was still waiting when the motive changed; otherwise
    // the test would prove nothing about late answers.
    QCOMPARE(login.service.releaseHeld(), 1);
    runTask(std::move(relleno));
    for (int i = 0; i < 3; ++i)
        login.flush();
    // Address, pick and code are checked apart, since a fill that was only partly dropped would
    // leave a place that does not match its address.
    QCOMPARE(form->llegadaDireccion, QString());
    QVERIFY(!form->llegadaPick);
    QVERIFY(!form->llegadaUbigeo);

    // The same fill, left alone, applies address, pick and code.
    form->motivo = QStringLiteral("02");
    // The motive went back to 02 by plain assignment, so no preset competes with this fill, and
    // what is checked below comes from it alone.
    runTask(form->aplicarSucursalARuta("0000", false));
    login.flush();
    QCOMPARE(form->llegadaDireccion, QStringLiteral("Av. Sede 1"));
    QCOMPARE(form->llegadaUbigeo.value_or(QString()), QStringLiteral("150101"));
    QCOMPARE(form->llegadaPick->distrito(), QStringLiteral("LIMA"));
    // A departure fill outside motive 04 does nothing.
    runTask(form->aplicarSucursalARuta("0000", true));
    login.flush();
    QVERIFY(form->partidaDireccion.isEmpty());
}

// The form starts with vehicle 5, a carrier and a typed plate all at once, a mix no single mode
// would have, so the list shows exactly what each action removed and what it spared.
void TstGuiaRemitenteForm::modoYM1L_data()
{
    QTest::addColumn<QString>("accion");
    QTest::addColumn<QStringList>("esperado");
    // Expected: own vehicle, carrier RUC, typed plate, M1/L flag.
    QTest::newRow("a público limpia la flota propia") << "01" << QStringList{"", "20600000001", "ABC-123", "no"};
    // The form is already in mode "02"; choosing it again still clears the carrier and the plate
    // and keeps the own vehicle.
    QTest::newRow("a privado limpia el transportista") << "02" << QStringList{"5", "", "", "no"};
    QTest::newRow("M1L limpia todo") << "m1l" << QStringList{"", "", "", "sí"};
    // Switching M1/L off when it was not on clears nothing.
    QTest::newRow("quitar M1L no repone nada") << "sinm1l" << QStringList{"5", "20600000001", "ABC-123", "no"};
}

void TstGuiaRemitenteForm::modoYM1L()
{
    QFETCH(QString, accion);
    QFETCH(QStringList, esperado);
    Login login;
    auto form = login.form();
    guia_test::completarRemitentePrivado(*form);
    form->transpRuc = "20600000001";
    form->transpRazon = "Trans SAC";
    form->transpRucConsultado = "20600000001";
    form->transpRazonManual = true;
    form->logisticaManual.placa = "ABC-123";
    // M1/L is applied directly and shows at once, whereas a mode change goes through the deferred
    // handler: the mode still reads "02" until the flush.
    if (accion == "m1l" || accion == "sinm1l") {
        form->aplicarModoM1L(accion == "m1l");
    } else {
        form->onModoTransporteChanged(accion);
        QCOMPARE(form->modo, QStringLiteral("02"));
        login.flush();
        QCOMPARE(form->modo, accion);
    }
    const QStringList visto{form->logistica.idVehiculo ? QString::number(*form->logistica.idVehiculo) : QString(),
                            form->transpRuc, form->logisticaManual.placa, form->indicadorM1L ? "sí" : "no"};
    QCOMPARE(visto, esperado);
    // The carrier is reset as a unit. If the mark of the last look-up or the typed-name flag
    // outlived the RUC, the next carrier would inherit them.
    if (form->transpRuc.isEmpty()) {
        QVERIFY(!form->transpRucConsultado);
        QVERIFY(!form->transpRazonManual);
        QCOMPARE(form->transpTipoDoc, QStringLiteral("6"));
    }
    if (accion == "m1l") {
        // The goods lines alone are checked now.
        QCOMPARE(form->validateWizardStep(2), std::nullopt);
    }
}

// The field may be an array or a comma-separated text. Entries are trimmed and kept only in the
// four-character shape of T001, so "T0002" and "X1" are dropped without an error.
void TstGuiaRemitenteForm::seriesDeCampo_data()
{
    QTest::addColumn<QJsonValue>("valor");
    QTest::addColumn<QStringList>("esperado");
    QTest::newRow("lista") << QJsonValue(QJsonArray{" T001 ", "T0002", "T002"}) << QStringList{"T001", "T002"};
    QTest::newRow("texto con comas") << QJsonValue("T001,T002, X1 ,T003") << QStringList{"T001", "T002", "T003"};
    QTest::newRow("en blanco") << QJsonValue("  ") << QStringList();
    // Neither a list nor text, so it yields no series instead of being turned into a string.
    QTest::newRow("número") << QJsonValue(1234) << QStringList();
    QTest::newRow("nulo") << QJsonValue() << QStringList();
}

void TstGuiaRemitenteForm::seriesDeCampo()
{
    QFETCH(QJsonValue, valor);
    QFETCH(QStringList, esperado);
    QCOMPARE(GuiaRemitenteEmitirSheetState::parseSeriesField(valor), esperado);
}

void TstGuiaRemitenteForm::cargaInicial_data()
{
    QTest::addColumn<QJsonArray>("sucursales");
    QTest::addColumn<QByteArray>("motivos");
    QTest::addColumn<QString>("serieFila");
    QTest::addColumn<QStringList>("series");
    QTest::addColumn<QString>("elegida");
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<QStringList>("codigos");

    // One load exercises both encodings of the series. " 0001 " is trimmed, the blank code is
    // skipped and 0000 kept, which gives {"0001", "0000"} in list order. The series of all three
    // branches are merged and sorted into T001, T002, T003; T003 counts even though its branch has
    // no code.
    const QJsonArray ramas{QJsonObject{{"codigo", " 0001 "}, {"series_guia_remision", "T002, T001,X1"}},
                           QJsonObject{{"codigo", ""}, {"series_guia_remision", QJsonArray{"T003"}}},
                           QJsonObject{{"codigo", "0000"}}};
    QTest::newRow("series de las sucursales") << ramas << QByteArray("{\"ok\":true,\"data\":[]}") << QString()
                                              << QStringList{"T001", "T002", "T003"} << "T001" << "01"
                                              << QStringList{"0001", "0000"};
    // T009 belongs to no branch but to the guide being corrected. It is added to the choices and
    // selected in place of T001, so a correction keeps its series.
    QTest::newRow("serie de la fila se agrega") << ramas << QByteArray("{\"ok\":true,\"data\":[]}") << "T009"
                                                << QStringList{"T001", "T002", "T003", "T009"} << "T009" << "01"
                                                << QStringList{"0001", "0000"};
    // Motive "2" is padded to "02". With no "01" on offer, the first motive of the list is
    // selected.
    QTest::newRow("motivos sin 01") << ramas
                                    << QByteArray("{\"ok\":true,\"data\":[{\"codigo\":\"2\",\"nombre\":\"Compra\"},"
                                                  "{\"codigo\":\"04\",\"nombre\":\"Entre locales\"}]}")
                                    << QString() << QStringList{"T001", "T002", "T003"} << "T001" << "02"
                                    << QStringList{"0001", "0000"};
}

void TstGuiaRemitenteForm::cargaInicial()
{
    QFETCH(QJsonArray, sucursales);
    QFETCH(QByteArray, motivos);
    QFETCH(QString, serieFila);
    QFETCH(QStringList, series);
    QFETCH(QString, elegida);
    QFETCH(QString, motivo);
    QFETCH(QStringList, codigos);
    Login login;
    login.empresaConSucursales(sucursales);
    // Registered after the helper's empty motive list for the same path, so that the row's list is
    // the one served.
    login.service.on("GET", kFacturacionMotivosTraslado,
                     FakeResponse::json(200, motivos));
    GuiaCorreccionEntrada correccion;
    if (!serieFila.isEmpty()) {
        // Only rows with their own series open the form as a correction; the others load a new
        // guide.
        correccion.guiaId = 9;
        correccion.inicial = QJsonObject{{"id", 9}, {"serie", serieFila}};
    }
    auto form = login.form(correccion);
    QSignalSpy fin(form.get(), &GuiaRemitenteEmitirSheetState::cambioCargaOEnvio);
    runTask(form->inicializarFormulario());
    QVERIFY(!form->cargando);
    // A whole load notifies once, when it ends. The spy is connected before the load starts, so an
    // extra notification at any point would show up here.
    QCOMPARE(fin.size(), 1);
    QCOMPARE(form->errorCarga, std::nullopt);
    QCOMPARE(form->series, series);
    QCOMPARE(form->serie.value_or(QString()), elegida);
    QCOMPARE(form->motivo, motivo);
    QCOMPARE(form->codigosSucursal, codigos);
    QCOMPARE(form->empresaRuc, kRucEmpresa);
    QCOMPARE(form->empresaNombre, QStringLiteral("Transportes Sur SAC"));
    // Branches read their series: the fallback list is not asked.
    QCOMPARE(login.service.requestsTo("GET", kEmpresaSeriesGuiaRemision).size(), 0);
}

// When no branch lists a series, the separate series list is asked. Its entries are trimmed,
// upper-cased, filtered and sorted: "t002", "T01" and " t001 " give T001 and T002, and the first
// is selected.
void TstGuiaRemitenteForm::seriesDeReserva()
{
    Login login;
    login.empresaConSucursales(QJsonArray{QJsonObject{{"codigo", "0000"}}});
    login.service.on("GET", kEmpresaSeriesGuiaRemision,
                     FakeResponse::json(200, "{\"items\":[\"t002\",\"T01\",\" t001 \"]}"));
    auto form = login.form();
    runTask(form->inicializarFormulario());
    // Polled because the fallback answer may come after the load task has finished. The list needs
    // its parentheses: the preprocessor would otherwise split the macro arguments at the comma
    // inside the braces.
    QTRY_COMPARE_WITH_TIMEOUT(form->series, (QStringList{"T001", "T002"}), 5000);
    QCOMPARE(form->serie.value_or(QString()), QStringLiteral("T001"));
}

void TstGuiaRemitenteForm::cerrarDuranteLaCargaNoCambiaNada()
{
    Login login;
    login.empresaConSucursales(QJsonArray{QJsonObject{{"codigo", "0000"}, {"series_guia_remision", "T001"}}});
    // Replaces the company answer of the helper with one that is held back, which stops the load
    // halfway.
    login.service.on("GET", kEmpresaDatos, FakeResponse::json(200, "{\"data\":{\"ruc\":\"20100070970\"}}").heldBack());
    auto form = login.form();
    QSignalSpy held(&login.service, &FakeService::requestHeld);
    QCoro::Task<void> cargando = form->inicializarFormulario();
    QVERIFY(login.service.heldCount() == 1 || held.wait(5000));
    form->cerrar();
    // Connected after closing, so it counts only what the resumed load would emit, not signals
    // from the start or from the closing itself.
    QSignalSpy cambios(form.get(), &GuiaRemitenteEmitirSheetState::changed);
    login.service.releaseHeld();
    runTask(std::move(cargando));
    login.flush();
    QCOMPARE(cambios.size(), 0);
    QVERIFY(form->series.isEmpty());
    QVERIFY(form->empresaRuc.isEmpty());
    // Even the end of the load is not recorded: once closed, the form writes nothing, so the flag
    // stays as it was when cerrar was called.
    QVERIFY(form->cargando);
}

// The detail fetched for a correction takes precedence over the list row that opened it: the row
// says T001, the detail T004, and T004 is selected.
void TstGuiaRemitenteForm::correccionDesdeDetalle()
{
    Login login;
    login.empresaConSucursales(QJsonArray{QJsonObject{{"codigo", "0000"}, {"series_guia_remision", "T001"}}});
    login.service.on("GET", ubigeosCodigo("150101"),
                     FakeResponse::json(200, "{\"data\":{\"id_ubigeo\":1,\"codigo_ubigeo\":\"150101\",\"departamento\":"
                                             "\"LIMA\",\"provincia\":\"LIMA\",\"distrito\":\"LIMA\"}}"));
    // The arrival code has no known place; the load has to survive the 404 without reporting an
    // error.
    login.service.on("GET", ubigeosCodigo("110101"), FakeResponse::json(404, "{}"));
    GuiaCorreccionEntrada correccion;
    correccion.guiaId = 31;
    correccion.inicial = QJsonObject{{"id", 31}, {"serie", "T001"}, {"destinatario_doc", "20512345678"}};
    AsyncResult<QJsonObject> detalle;
    // Handed over while still without a value; setValue below reaches the form through this copy.
    correccion.detalleRemoto = detalle;
    // The record mixes the shapes a reader must accept: motive 3 as a number becomes "03", weight
    // "12,5" becomes "12.5", the buyer's number has spaces to trim, an item 7 is no object, the
    // arrival address stands only in punto_llegada, plate ABC123 gets its hyphen, and the second
    // driver has nothing but a number.
    const QJsonObject registro = facturacion_test::obj(
        "{\"id\":31,\"serie\":\"T004\",\"fecha_emision\":\"2026-01-10\",\"envio\":{\"fecha_traslado\":\"2026-01-11T08:00:00\","
        "\"cod_traslado\":3,\"mod_traslado\":\"01\",\"peso_total\":\"12,5\",\"und_peso_total\":\"TNE\"},"
        "\"destinatario_doc\":\"20512345678\",\"destinatario\":\"Cliente SAC\",\"comprador\":{\"num_doc\":\" 20600000001 \","
        "\"razon_social\":\"Comprador SAC\"},\"num_bultos\":4,\"direcciones\":{\"partida\":{\"direccion\":\"Av. Grau 1\","
        "\"ubigeo\":\"150101\"},\"llegada\":{\"ubigeo\":\"110101\",\"ruc\":\"20512345678\",\"cod_local\":\"0003\"}},"
        "\"punto_llegada\":\"Calle Ica 2\",\"items\":[{\"descripcion\":\"Cemento\",\"cantidad\":\"1,5\",\"unidad\":\"KGM\"},7],"
        "\"observacion\":\"Frágil\",\"indicadores\":[\"SUNAT_Envio_IndicadorTransbordoProgramado\"],"
        "\"transportista\":{\"num_doc\":\"20600000002\",\"razon_social\":\"Trans SAC\",\"mtc\":\"MTC-9\"},"
        "\"vehiculo\":{\"placa\":\"ABC123\",\"nro_circulacion\":\"C-1\"},"
        "\"conductor\":[{\"num_doc\":\"12345678\",\"nombres\":\"Ana\",\"apellidos\":\"Rojas Díaz\",\"licencia\":\"Q1\"},"
        "{\"num_doc\":\"87654321\"}]}");
    detalle.setValue(registro);
    auto form = login.form(correccion, true);
    runTask(form->inicializarFormulario());
    QCOMPARE(form->errorCarga, std::nullopt);
    QCOMPARE(form->serie.value_or(QString()), QStringLiteral("T004"));
    // The branch's T001 stays available next to the guide's own T004.
    QCOMPARE(form->series, (QStringList{"T001", "T004"}));
    QCOMPARE(form->fechaEmision, QDate(2026, 1, 10));
    QCOMPARE(form->fechaTraslado, QDate(2026, 1, 11));
    // The record has no delivery date, so it follows the transfer date; the time of day is dropped
    // from both.
    QCOMPARE(form->fechaEntregaBienes, QDate(2026, 1, 11));
    QCOMPARE(form->motivo, QStringLiteral("03"));
    QCOMPARE(form->modo, QStringLiteral("01"));
    // The record gives no document type for the consignee; its 11-digit number makes it a RUC,
    // type "6".
    QCOMPARE(form->destinatario().tipoDoc(), QStringLiteral("6"));
    QCOMPARE(form->destinatario().numero(), QStringLiteral("20512345678"));
    QCOMPARE(form->destinatario().nombre(), QStringLiteral("Cliente SAC"));
    // A loaded RUC is recorded as already looked up, just as after a preset.
    QCOMPARE(form->destinatario().rucConsultado(), std::optional<QString>("20512345678"));
    QVERIFY(form->compradorActivo);
    QCOMPARE(form->comprador().tipoDoc(), QStringLiteral("6"));
    QCOMPARE(form->comprador().numero(), QStringLiteral("20600000001"));
    QCOMPARE(form->peso, QStringLiteral("12.5"));
    QCOMPARE(form->unidadPeso, QStringLiteral("TNE"));
    QCOMPARE(form->bultos, QStringLiteral("4"));
    QCOMPARE(form->partidaDireccion, QStringLiteral("Av. Grau 1"));
    QCOMPARE(form->llegadaDireccion, QStringLiteral("Calle Ica 2"));
    QCOMPARE(form->llegadaRuc, QStringLiteral("20512345678"));
    QCOMPARE(form->llegadaCodLocal, QStringLiteral("0003"));
    QCOMPARE(form->partidaUbigeo.value_or(QString()), QStringLiteral("150101"));
    QVERIFY(form->partidaPick.has_value());
    // An unknown code is kept alone: the route step asks for the place again.
    QCOMPARE(form->llegadaUbigeo.value_or(QString()), QStringLiteral("110101"));
    QVERIFY(!form->llegadaPick);
    // Two items came in, but the bare 7 is no object and yields no line.
    QCOMPARE(form->lineas.count(), 1);
    QCOMPARE(form->lineas.lineas().front().descripcion, QStringLiteral("Cemento"));
    QCOMPARE(form->lineas.lineas().front().cantidad, QStringLiteral("1.5"));
    QCOMPARE(form->lineas.lineas().front().unidad, QStringLiteral("KGM"));
    QCOMPARE(form->observacion, QStringLiteral("Frágil"));
    QVERIFY(form->indicadorTransbordo);
    QVERIFY(!form->indicadorRetornoEnvases);
    QCOMPARE(form->transpRuc, QStringLiteral("20600000002"));
    QCOMPARE(form->transpTipoDoc, QStringLiteral("6"));
    QCOMPARE(form->transpMtc, QStringLiteral("MTC-9"));
    QCOMPARE(form->logisticaManual.placa, QStringLiteral("ABC-123"));
    QCOMPARE(form->logisticaManual.constancia, QStringLiteral("C-1"));
    QCOMPARE(form->logisticaManual.dni, QStringLiteral("12345678"));
    QCOMPARE(form->logisticaManual.apellidos, QStringLiteral("Rojas Díaz"));
    // The second driver came without names or licence and is not carried over as a secondary one.
    QVERIFY(form->logisticaManual.conductoresSecundarios.empty());
    // The departure establishment is never read back.
    QVERIFY(form->partidaCodLocal.isEmpty());
}

// A failed detail is not fatal while the list row is there: the form fills from the row, with its
// flat keys such as punto_partida and cod_traslado "1", and reports no load error.
void TstGuiaRemitenteForm::correccionDesdeFilaCuandoFallaElDetalle()
{
    Login login;
    login.empresaConSucursales(QJsonArray{QJsonObject{{"codigo", "0000"}, {"series_guia_remision", "T001"}}});
    GuiaCorreccionEntrada correccion;
    correccion.guiaId = 31;
    correccion.inicial = facturacion_test::obj(
        "{\"id\":31,\"serie\":\"T002\",\"cod_traslado\":\"1\",\"destinatario_doc\":\"20512345678\","
        "\"punto_partida\":\"Av. Fila 3\",\"fecha_traslado\":\"2026-02-03\",\"items\":[1,\"x\"]}");
    AsyncResult<QJsonObject> detalle;
    detalle.setError(std::make_exception_ptr(AppException("Respuesta inválida al consultar la guía.")));
    correccion.detalleRemoto = detalle;
    auto form = login.form(correccion);
    runTask(form->inicializarFormulario());
    QCOMPARE(form->errorCarga, std::nullopt);
    QCOMPARE(form->serie.value_or(QString()), QStringLiteral("T002"));
    QCOMPARE(form->motivo, QStringLiteral("01"));
    // The row names no transport mode, so the form stays on private transport, "02".
    QCOMPARE(form->modo, QStringLiteral("02"));
    QCOMPARE(form->destinatario().tipoDoc(), QStringLiteral("6"));
    QCOMPARE(form->partidaDireccion, QStringLiteral("Av. Fila 3"));
    QCOMPARE(form->fechaEntregaBienes, QDate(2026, 2, 3));
    // Items that are no maps leave one empty line.
    QCOMPARE(form->lineas.count(), 1);
    QVERIFY(form->lineas.lineas().front().descripcion.isEmpty());
    QVERIFY(form->lineas.lineasQuitadas().size() == 1);
}

// With neither a row nor a detail there is nothing to correct, so the detail's own error becomes
// the load error.
void TstGuiaRemitenteForm::correccionSinFilaNiDetalleFallaLaCarga()
{
    Login login;
    login.empresaConSucursales(QJsonArray{QJsonObject{{"codigo", "0000"}, {"series_guia_remision", "T001"}}});
    GuiaCorreccionEntrada correccion;
    correccion.guiaId = 31;
    AsyncResult<QJsonObject> detalle;
    detalle.setError(std::make_exception_ptr(AppException("Respuesta inválida al consultar la guía.")));
    correccion.detalleRemoto = detalle;
    auto form = login.form(correccion);
    runTask(form->inicializarFormulario());
    QCOMPARE(form->errorCarga.value_or(QString()), QStringLiteral("Respuesta inválida al consultar la guía."));
    // The branches did offer T001, yet no series is kept: a failed load leaves no half-filled form
    // behind. The loading flag does go off, unlike after closing.
    QVERIFY(form->series.isEmpty());
    QVERIFY(!form->serie);
    QVERIFY(!form->cargando);
}

// Small records, each with one peculiarity, loaded as the list row with no detail. In the first,
// motive 4 becomes "04" and the company takes over as consignee, while the arrival RUC and code
// stay empty.
void TstGuiaRemitenteForm::correccionCasos_data()
{
    QTest::addColumn<QByteArray>("registro");
    QTest::addColumn<QStringList>("esperado");
    // Expected: motive, consignee number, arrival RUC, arrival code, M1/L, carrier RUC, buyer declared.
    QTest::newRow("cod_traslado numérico") << QByteArray("{\"cod_traslado\":4}")
                                           << QStringList{"04", kRucEmpresa, "", "", "no", "", "no"};
    // A purchase is addressed to the company, so the customer in the record is replaced. The
    // arrival code given in the record is respected.
    QTest::newRow("02 con otro destinatario y local dado")
        << QByteArray("{\"cod_traslado\":\"02\",\"destinatario_doc\":\"20512345678\",\"llegada_cod_local\":\"0001\"}")
        << QStringList{"02", kRucEmpresa, kRucEmpresa, "0001", "no", "", "no"};
    // The same record without a code falls back to 0000, which then decides the arrival address.
    QTest::newRow("02 sin local toma el de defecto")
        << QByteArray("{\"cod_traslado\":\"02\",\"destinatario_doc\":\"20512345678\"}")
        << QStringList{"02", kRucEmpresa, kRucEmpresa, "0000", "no", "", "no"};
    // The buyer in the record is ignored, because only motive 03 declares one.
    QTest::newRow("01 con comprador no lo declara")
        << QByteArray("{\"cod_traslado\":\"01\",\"destinatario_doc\":\"12345678\",\"comprador\":{\"num_doc\":\"1\"}}")
        << QStringList{"01", "12345678", "", "", "no", "", "no"};
    // M1/L outranks the public mode: the carrier and the plate in the record are dropped, as they
    // are when the flag is switched on by hand.
    QTest::newRow("M1L con transportista público")
        << QByteArray("{\"mod_traslado\":\"01\",\"indicadores\":[\"SUNAT_Envio_IndicadorTrasladoVehiculoM1L\"],"
                      "\"transportista\":{\"num_doc\":\"20600000002\",\"razon_social\":\"T\"},"
                      "\"vehiculo\":{\"placa\":\"ABC123\"}}")
        << QStringList{"01", "", "", "", "sí", "", "no"};
}

void TstGuiaRemitenteForm::correccionCasos()
{
    QFETCH(QByteArray, registro);
    QFETCH(QStringList, esperado);
    Login login;
    login.empresaConSucursales(QJsonArray{QJsonObject{{"codigo", "0000"}, {"direccion", "Av. Sede 1"},
                                                      {"series_guia_remision", "T001"}},
                                          QJsonObject{{"codigo", "0001"}, {"direccion", "Jr. Almacén 2"}}});
    GuiaCorreccionEntrada correccion;
    correccion.guiaId = 8;
    correccion.inicial = QJsonDocument::fromJson(registro).object();
    auto form = login.form(correccion);
    runTask(form->inicializarFormulario());
    // Filling the arrival from the branch may go on after the load itself, so the frames are run
    // before comparing.
    for (int i = 0; i < 3; ++i)
        login.flush();
    const QStringList visto{form->motivo,       form->destinatario().numero(),   form->llegadaRuc,
                            form->llegadaCodLocal, form->indicadorM1L ? "sí" : "no", form->transpRuc,
                            form->compradorActivo ? "sí" : "no"};
    QCOMPARE(visto, esperado);
    if (form->motivo == "02") {
        // The arrival is the company's branch of that code.
        QCOMPARE(form->llegadaDireccion,
                 form->llegadaCodLocal == "0001" ? QStringLiteral("Jr. Almacén 2") : QStringLiteral("Av. Sede 1"));
    }
    if (form->indicadorM1L)
        QVERIFY(form->logisticaManual.placa.isEmpty());
}

// Catalogues and cargo descriptions are fetched on the first visit to the transport step and not
// again on later ones, so moving back and forth costs no more requests. The counters are captured
// by reference and so are declared ahead of the form that holds the callbacks.
void TstGuiaRemitenteForm::recursosDelPasoTransporteUnaVez()
{
    Login login;
    int catalogos = 0;
    int descripciones = 0;
    GuiaRemitenteDependencias deps{*login.empresa, *login.guias};
    deps.refrescarCatalogosLogistica = [&catalogos]() -> QCoro::Task<void> {
        ++catalogos;
        co_return;
    };
    deps.descripcionesCarga = [&descripciones]() -> QCoro::Task<QStringList> {
        ++descripciones;
        co_return QStringList{"Cemento", "Arena"};
    };
    GuiaRemitenteEmitirSheetState form(std::move(deps));
    form.setStep(2);
    for (int i = 0; i < 3; ++i)
        login.flush();
    // Two more visits to the step; with a fetch on every entry the counters would read 3.
    form.setStep(1);
    form.setStep(2);
    form.setStep(1);
    form.setStep(2);
    for (int i = 0; i < 3; ++i)
        login.flush();
    QCOMPARE(catalogos, 1);
    QCOMPARE(descripciones, 1);
    QCOMPARE(form.descripcionesCarga, (QStringList{"Cemento", "Arena"}));
}

// A local code change can touch both ends of the route. Under 04 a new departure must not equal
// the arrival, and a branch address is filled in only where the motive makes that end a company
// site.
void TstGuiaRemitenteForm::localesDeRuta_data()
{
    QTest::addColumn<QString>("motivo");
    QTest::addColumn<bool>("partida");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QStringList>("codigos");
    QTest::addColumn<QString>("llegadaAntes");
    // Expected: departure code, arrival code, departure address, arrival address.
    QTest::addColumn<QStringList>("esperado");
    const QStringList tres{"0000", "0001", "0002"};
    // The departure takes 0001, which the arrival was using, so the arrival moves to the first
    // other code, 0000, and both addresses follow.
    QTest::newRow("04 partida toma el local de la llegada")
        << "04" << true << "0001" << tres << "0001" << QStringList{"0001", "0000", "Local 0001", "Local 0000"};
    QTest::newRow("04 partida con llegada vacía") << "04" << true << "0000" << tres << ""
                                                  << QStringList{"0000", "0001", "Local 0000", "Local 0001"};
    // The codes already differ, so the arrival code is left alone, but its address is still filled
    // from its branch.
    QTest::newRow("04 partida distinta conserva la llegada")
        << "04" << true << "0000" << tres << "0002" << QStringList{"0000", "0002", "Local 0000", "Local 0002"};
    // There is no second branch to move to, so the arrival stays empty instead of repeating 0000.
    QTest::newRow("04 con una sola sucursal") << "04" << true << "0000" << QStringList{"0000"} << ""
                                              << QStringList{"0000", "", "Local 0000", ""};
    // An unknown code is kept as chosen but brings no address, and the arrival still gets the
    // first code that differs, 0000.
    QTest::newRow("04 código sin sucursal") << "04" << true << "0009" << tres << ""
                                            << QStringList{"0009", "0000", "", "Local 0000"};
    QTest::newRow("04 llegada") << "04" << false << "0002" << tres << "0001" << QStringList{"", "0002", "", "Local 0002"};
    QTest::newRow("02 llegada") << "02" << false << "0001" << tres << "" << QStringList{"", "0001", "", "Local 0001"};
    // Under motive 01 the place is not the company's, so only the code is stored.
    QTest::newRow("01 no rellena") << "01" << false << "0001" << tres << "" << QStringList{"", "0001", "", ""};
    // Under 02 just the arrival is a company site: the departure keeps its code without an
    // address, while the arrival's existing code 0000 gets its address filled.
    QTest::newRow("02 partida: solo la llegada se rellena") << "02" << true << "0001" << tres << "0000"
                                                            << QStringList{"0001", "0000", "", "Local 0000"};
}

void TstGuiaRemitenteForm::localesDeRuta()
{
    QFETCH(QString, motivo);
    QFETCH(bool, partida);
    QFETCH(QString, codigo);
    QFETCH(QStringList, codigos);
    QFETCH(QString, llegadaAntes);
    QFETCH(QStringList, esperado);
    Login login;
    auto form = login.form();
    form->motivo = motivo;
    form->codigosSucursal = codigos;
    // The address repeats the code, so the result tells which branch was used. qPrintable points
    // into a temporary that lives until the end of the full expression, which is long enough
    // because the JSON object takes its own copy.
    for (const QString &c : codigos)
        form->sucursales << sucursal(qPrintable(c), qPrintable(QStringLiteral("Local ") + c));
    form->llegadaCodLocal = llegadaAntes;
    // Connected after the fields above are set, so it sees only what the handler emits.
    QSignalSpy changed(form.get(), &GuiaRemitenteEmitirSheetState::changed);
    if (partida)
        form->onPartidaLocalChanged(codigo);
    else
        form->onLlegadaLocalChanged(codigo);
    // Within the frame nothing moves.
    QCOMPARE(form->llegadaCodLocal, llegadaAntes);
    QCOMPARE(changed.size(), 0);
    for (int i = 0; i < 4; ++i)
        login.flush();
    const QStringList visto{form->partidaCodLocal, form->llegadaCodLocal, form->partidaDireccion, form->llegadaDireccion};
    QCOMPARE(visto, esperado);
    // A branch without ubigeo or place names leaves the points' places alone.
    QVERIFY(!form->partidaPick && !form->llegadaPick);
}

// An incomplete choice arrives with neither code nor pick, and has to clear the point instead of
// leaving the old place in it.
void TstGuiaRemitenteForm::ubigeoDeRuta_data()
{
    QTest::addColumn<bool>("partida");
    QTest::addColumn<bool>("vacio");
    QTest::newRow("partida") << true << false;
    QTest::newRow("llegada") << false << false;
    QTest::newRow("partida incompleta") << true << true;
    QTest::newRow("llegada incompleta") << false << true;
}

void TstGuiaRemitenteForm::ubigeoDeRuta()
{
    QFETCH(bool, partida);
    QFETCH(bool, vacio);
    Login login;
    auto form = login.form();
    guia_test::completarRemitente(*form);
    const UbigeoPick nuevo(QStringLiteral("CUSCO"), QStringLiteral("CUSCO"), QStringLiteral("CUSCO"), QString(), 9);
    const std::optional<UbigeoPick> pick = vacio ? std::nullopt : std::optional<UbigeoPick>(nuevo);
    const std::optional<QString> codigo = vacio ? std::nullopt : std::optional<QString>(QStringLiteral("080101"));
    // The opposite point is recorded before the change, since mixing up the two ends is the
    // mistake this guards against.
    const std::optional<UbigeoPick> otroPick = partida ? form->llegadaPick : form->partidaPick;
    const std::optional<QString> otroCodigo = partida ? form->llegadaUbigeo : form->partidaUbigeo;
    const std::optional<QString> antes = partida ? form->partidaUbigeo : form->llegadaUbigeo;
    form->onRutaUbigeoChanged(codigo, partida, pick);
    // Within the frame nothing moves.
    QCOMPARE(partida ? form->partidaUbigeo : form->llegadaUbigeo, antes);
    login.flush();
    QCOMPARE(partida ? form->partidaUbigeo : form->llegadaUbigeo, codigo);
    QCOMPARE((partida ? form->partidaPick : form->llegadaPick).has_value(), !vacio);
    if (!vacio)
        QCOMPARE((partida ? form->partidaPick : form->llegadaPick)->idUbigeo(), qint64(9));
    QCOMPARE(partida ? form->llegadaUbigeo : form->partidaUbigeo, otroCodigo);
    QCOMPARE((partida ? form->llegadaPick : form->partidaPick)->idUbigeo(), otroPick->idUbigeo());
    // A report that comes after the form closed changes nothing.
    form->onRutaUbigeoChanged(std::nullopt, partida, std::nullopt);
    // Closing comes between the report and the frame that would apply it, so the queued change is
    // dropped and the code set above remains.
    form->cerrar();
    login.flush();
    QCOMPARE(partida ? form->partidaUbigeo : form->llegadaUbigeo, codigo);
}

// The look-up has two parts, the RUC and the MTC number, and the second runs even when the first
// finds nothing. In the pedido column, true stands for the button and false for the look-up after
// a pause in typing; only the button reports a RUC that was not found.
void TstGuiaRemitenteForm::consultaTransportista_data()
{
    QTest::addColumn<FakeResponse>("ruc");
    QTest::addColumn<FakeResponse>("mtc");
    QTest::addColumn<bool>("pedido");
    QTest::addColumn<QString>("nombreTecleado");
    QTest::addColumn<QString>("mtcTecleado");
    // Expected: name, MTC number, RUC error, last RUC.
    QTest::addColumn<QStringList>("esperado");
    const FakeResponse encontrado =
        FakeResponse::json(200, "{\"ruc\":\"20600000001\",\"razon_social\":\" Trans Sur SAC \"}");
    // An empty legal name makes the look-up fall back to the trade name.
    const FakeResponse soloComercial =
        FakeResponse::json(200, "{\"ruc\":\"20600000001\",\"razon_social\":\"\",\"nombre_comercial\":\"TSur\"}");
    const FakeResponse noEncontrado = FakeResponse::json(404, "{\"detail\":\"No encontrado\"}");
    const FakeResponse mtc = FakeResponse::json(200, "{\"ruc\":\"20600000001\",\"nro_mtc\":\" 1523456CNG \"}");
    const FakeResponse mtcFalla = FakeResponse::json(500, "{}");
    const QString rucTransp = QStringLiteral("20600000001");
    const QString noHallado = GuiaRemitenteEmitirSheetState::rucTransportistaNoEncontrado;

    QTest::newRow("encontrado con MTC") << encontrado << mtc << true << "" << ""
                                        << QStringList{"Trans Sur SAC", "1523456CNG", "", rucTransp};
    QTest::newRow("nombre comercial") << soloComercial << mtc << false << "" << ""
                                      << QStringList{"TSur", "1523456CNG", "", rucTransp};
    // The missing RUC is still recorded as looked up, and the MTC number is filled in next to the
    // error.
    QTest::newRow("404 pedido sin nombre: MTC igual") << noEncontrado << mtc << true << "" << ""
                                                      << QStringList{"", "1523456CNG", noHallado, rucTransp};
    // A name typed by hand makes the missing record harmless, so no error is shown even though the
    // button was used.
    QTest::newRow("404 pedido con nombre tecleado") << noEncontrado << mtc << true << "Mi Carga" << ""
                                                    << QStringList{"Mi Carga", "1523456CNG", "", rucTransp};
    QTest::newRow("404 desde la pausa") << noEncontrado << mtc << false << "" << ""
                                        << QStringList{"", "1523456CNG", "", rucTransp};
    // Typed values win over those found, for the name and for the MTC number alike.
    QTest::newRow("tecleados se conservan") << encontrado << mtc << true << "Propia" << "MTC-MIO"
                                            << QStringList{"Propia", "MTC-MIO", "", rucTransp};
    // An MTC failure stays silent: the field is left empty and the name from the first part is
    // kept.
    QTest::newRow("MTC que falla no cambia nada") << encontrado << mtcFalla << true << "" << ""
                                                  << QStringList{"Trans Sur SAC", "", "", rucTransp};
}

void TstGuiaRemitenteForm::consultaTransportista()
{
    QFETCH(FakeResponse, ruc);
    QFETCH(FakeResponse, mtc);
    QFETCH(bool, pedido);
    QFETCH(QString, nombreTecleado);
    QFETCH(QString, mtcTecleado);
    QFETCH(QStringList, esperado);
    Login login;
    login.service.on("GET", rucLookup("20600000001"), ruc);
    login.service.on("GET", mtcRucLookup("20600000001"), mtc);
    auto form = login.formTransportista();
    // Number, name and MTC go through the same handlers the user's typing does, because those also
    // mark the texts as typed; assigning the fields would not protect them from the look-up.
    form->onTransportistaNumDocChanged(QStringLiteral("20600000001"));
    if (!nombreTecleado.isEmpty())
        form->onTransportistaRazonChanged(nombreTecleado);
    if (!mtcTecleado.isEmpty())
        form->onTransportistaMtcChanged(mtcTecleado);
    login.flush();
    runTask(form->consultarRucTransportista(pedido, true));
    for (int i = 0; i < 3; ++i)
        login.flush();
    QVERIFY(!form->transpRucLoading);
    const QStringList visto{form->transpRazon, form->transpMtc, form->transpRucError().value_or(QString()),
                            form->transpRucConsultado.value_or(QString())};
    QCOMPARE(visto, esperado);
    QCOMPARE(form->transpRuc, QStringLiteral("20600000001"));
    // Exactly one request: the flushes do not advance the clock, so the look-up that the typed
    // number schedules never comes due beside this direct one.
    QCOMPARE(login.consultas(rucLookup("20600000001")), 1);
    // A typed MTC number is final: no MTC step at all.
    QCOMPARE(login.consultas(mtcRucLookup("20600000001")), mtcTecleado.isEmpty() ? 1 : 0);
}

// One form goes through the whole sequence, so each block relies on the state and the request
// counts left by the one before it.
void TstGuiaRemitenteForm::pausaYErroresDelTransportista()
{
    Login login;
    login.service.on("GET", rucLookup("20600000001"), FakeResponse::json(404, "{}"));
    login.service.on("GET", mtcRucLookup("20600000001"), FakeResponse::json(200, "{\"nro_mtc\":\"M-1\"}"));
    auto form = login.formTransportista();

    // The company's own RUC: its text, and no look-up scheduled.
    form->onTransportistaNumDocChanged(kRucEmpresa);
    login.flush();
    QCOMPARE(form->transpRucError(), form->validarTransportistaDistintoEmisor());
    QVERIFY(form->transpRucError()->startsWith(QStringLiteral("El transportista no puede ser la misma empresa emisora")));
    // Checked on the timer itself and again by letting a full second pass, twice the pause,
    // without any request.
    QVERIFY(!form->transpRucTimer->pending());
    login.time.advance(1000ms);
    QCOMPARE(login.consultas(rucLookup("20100070970")), 0);

    // Another number: that text goes; the look-up comes 500 ms after the last keystroke.
    form->onTransportistaNumDocChanged(QStringLiteral("2060000000"));
    login.flush();
    QVERIFY(!form->transpRucError());
    form->onTransportistaNumDocChanged(QStringLiteral("20600000001"));
    // The earlier ten-digit number started a wait of its own; this one restarts it. At 499 ms
    // nothing has been sent, and one more millisecond completes the 500.
    login.time.advance(499ms);
    QCOMPARE(login.consultas(rucLookup("20600000001")), 0);
    login.time.advance(1ms);
    // The HTTP answer arrives through the real event loop while the form's deferred steps wait on
    // the manual clock, so each poll flushes before testing. The outer parentheses keep the comma
    // expression together as one macro argument.
    QTRY_VERIFY_WITH_TIMEOUT((login.flush(), form->transpRucConsultado && !form->transpRucLoading), 10000);
    // From the pause a failure shows nothing; the MTC step still ran.
    QVERIFY(!form->transpRucError());
    QCOMPARE(form->transpMtc, QStringLiteral("M-1"));
    // The same RUC is not looked up again by the pause.
    form->onTransportistaNumDocChanged(QStringLiteral("20600000001"));
    // 600 ms is past the 500 ms pause, so a scheduled look-up would have gone out by now.
    login.time.advance(600ms);
    login.flush();
    QCOMPARE(login.consultas(rucLookup("20600000001")), 1);

    // The button looks up again and, with no name, says it was not found.
    runTask(form->consultarRucTransportista(true, true));
    for (int i = 0; i < 3; ++i)
        login.flush();
    // The button is not bound by the rule against repeating a RUC, so the total rises from 1 to 2.
    QCOMPARE(login.consultas(rucLookup("20600000001")), 2);
    QCOMPARE(form->transpRucError().value_or(QString()), GuiaRemitenteEmitirSheetState::rucTransportistaNoEncontrado);
    // A typed name clears it.
    form->onTransportistaRazonChanged(QStringLiteral("Trans SAC"));
    login.flush();
    QVERIFY(!form->transpRucError());

    // A wrong length on the button.
    form->onTransportistaNumDocChanged(QStringLiteral("2060 00"));
    // "2060 00" falls short of 11 digits with or without its space, so the button answers with the
    // length text and sends nothing.
    runTask(form->consultarRucTransportista(true, true));
    login.flush();
    QCOMPARE(form->transpRucError().value_or(QString()), GuiaRemitenteEmitirSheetState::rucTransportistaInvalido);
    QCOMPARE(login.consultas(rucLookup("20600000001")), 2);

    // The private mode resets the carrier: look-ups replace name and MTC again.
    form->aplicarModoTransporte(QStringLiteral("02"));
    // aplicarModoTransporte acts at once, so no flush is needed, unlike with
    // onModoTransporteChanged. Returning to public mode does not bring the carrier back.
    form->aplicarModoTransporte(QStringLiteral("01"));
    QVERIFY(form->transpRuc.isEmpty() && form->transpRazon.isEmpty() && form->transpMtc.isEmpty());
    QVERIFY(!form->transpRazonManual && !form->transpMtcManual && !form->transpRucConsultado && !form->transpRucError());
}

// Stands inside the namespace, where the class name resolves without a prefix. The moc include
// after it is required because the Q_OBJECT class is declared in a source file, not in a header.
KORVAN_TEST_MAIN(TstGuiaRemitenteForm)

} // namespace tst_guia_remitente_form

#include "tst_guia_remitente_form.moc"
