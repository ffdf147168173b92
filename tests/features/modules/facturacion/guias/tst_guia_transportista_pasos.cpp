/*
 * Drives the form that issues a carrier's guide for one trip as a real widget against a fake HTTP
 * service. Each test builds a PasosFixture, whose repositories and controllers point at that
 * service, opens a sheet with abrir() and takes it down with cerrar(). The trip goes in as JSON:
 * kSinConductor lacks the driver, completa() has it, and that difference together with the options
 * decides which body the sheet shows. Checks read the sheet's estado() and the sections reached
 * through pasosView(), which must agree with each other. Answers arrive through the event loop, so
 * what depends on them is awaited with the QTRY macros.
 */
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "register_test_support.h"
#include "routes/clientes_routes.h"
#include "routes/conductores_routes.h"
#include "routes/ejecutoras_routes.h"
#include "routes/empresa_routes.h"
#include "routes/lookups_routes.h"
#include "routes/vehiculos_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "core/api/http.h"
#include "features/lookups/ubigeos_api.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/domain/guia_party_lookup.h"
#include "features/modules/facturacion/ui/guias/guia_grt_caso_ui.h"
#include "features/modules/facturacion/ui/guias/guia_logistica_section.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_emision_sheet.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_pasos.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_secciones.h"
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"
#include "widgets/module_sheet_fields.h"

#include "features/modules/facturacion/ui/guias/guia_destinatario_section.h"
#include "features/registers/ui/register_lookup_button.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QToolButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace tst_guia_transportista_pasos {

using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;
using facturacion_test::obj;
using Estado = GuiaTransportistaEmisionSheetState;

namespace {

// A trip whose shipper's guide lacks the driver: a carrier's guide citing it.
const char *const kSinConductor =
    "{\"codigo_expediente\":\"EXP-7\",\"numero_guia_remision\":\"EG07-118\",\"fecha_traslado\":\"2026-03-06\","
    "\"placa_principal\":\"ABC123\",\"remitente_ruc\":\"20100070970\",\"remitente_razon_social\":\"Minera SAC\","
    "\"destinatario_ruc\":\"20512345678\",\"destinatario_razon_social\":\"Cliente SAC\",\"peso_total\":30,"
    "\"punto_partida\":\"Av. Uno\",\"punto_llegada\":\"Calle Dos\",\"mod_traslado\":\"02\"}";

// The same with its driver: the shipper's guide covers the transport.
QJsonObject completa()
{
    QJsonObject d = obj(kSinConductor);
    // This document number is the one the fixture's driver catalogue serves as id 7, so trip and
    // catalogue agree on the driver.
    d.insert(QStringLiteral("dni_conductor"), QStringLiteral("44556677"));
    d.insert(QStringLiteral("conductor_nombre"), QStringLiteral("Ana Pérez"));
    // kSinConductor has only the street addresses; the two ubigeos are added here, so a complete
    // trip differs from it by the route codes as well as by the driver.
    d.insert(QStringLiteral("partida_ubigeo"), QStringLiteral("150131"));
    d.insert(QStringLiteral("llegada_ubigeo"), QStringLiteral("040101"));
    return d;
}

// Holds what a sheet needs for as long as it is open. The service comes from the base, so it
// exists before the members that ask for its address and outlives them. A sheet must be declared
// after the fixture in the test: a failed check returns early, and locals are then destroyed in
// reverse order, sheet first.
struct PasosFixture : RegisterServiceFixture
{
    // The members are already built when this body runs, so the answers only have to be in place
    // before a test refreshes a controller or opens a sheet. A test that wants another answer
    // registers it again afterwards, as failedCatalogueOffersRetry() does.
    PasosFixture()
    {
        // The plate is the placa_principal of kSinConductor, so the trip's vehicle can be found in
        // the catalogue.
        service.on("GET", kVehiculos,
                   FakeResponse::json(200, listOf(QList<QByteArray>{"{\"id_vehiculo\":5,\"placa\":\"ABC123\","
                                                                    "\"es_activo\":true}"})));
        service.on("GET", kConductores,
                   FakeResponse::json(200, listOf(QList<QByteArray>{
                                               "{\"id_conductor\":7,\"dni_conductor\":\"44556677\",\"nombre_conductor\":"
                                               "\"Ana Pérez\",\"licencia_conductor\":\"Q44556677\",\"es_activo\":true}"})));
        // Executors, clients and branches answer with well-formed empty lists, so a load of them
        // succeeds and simply finds nothing.
        service.on("GET", kEjecutoras, FakeResponse::json(200, listOf(QList<QByteArray>{})));
        service.on("GET", kClientes, FakeResponse::json(200, listOf(QList<QByteArray>{})));
        service.on("GET", kEmpresaBranches, FakeResponse::json(200, "{\"items\":[]}"));
        // V001 is also the series of the guide corrected in correctionKeepsItsNumber(); the series
        // box is expected to show it there.
        service.on("GET", kEmpresaSeriesGuiaTransportista,
                   FakeResponse::json(200, "{\"items\":[\"V001\"]}"));
        service.on("GET", kUbigeosDepartamentos, FakeResponse::json(200, "{\"items\":[\"CUSCO\",\"LIMA\"]}"));
    }
    ~PasosFixture()
    {
        // The network manager is not a member of the fixture, so the connections it keeps open
        // would outlast the test. They are dropped here, and the service, still alive in the base,
        // gets up to 5 seconds to see them close. The result is ignored: a slow close does not
        // fail the test.
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }

    // Passes addresses of the fixture's own members, and the refresh callback captures this, so no
    // sheet may outlive the fixture that opened it.
    GuiaTransportistaDependencias deps()
    {
        GuiaTransportistaDependencias d{empresa, *guias};
        d.ubigeos = &ubigeos;
        d.clientes = &clientes;
        d.vehiculos = &vehiculos;
        d.conductores = &conductores;
        d.ejecutoras = &ejecutoras;
        // Refreshes the same three controllers that are passed above, so a test can look at
        // f.vehiculos to see what the sheet's retry has loaded.
        d.refrescarCatalogosLogistica = [this] { return refreshGuiaLogisticaCatalogos(ejecutoras, vehiculos, conductores); };
        // Makes no request: the coroutine finishes with one fixed description.
        d.descripcionesCarga = []() -> QCoro::Task<QStringList> { co_return QStringList{QStringLiteral("Cemento")}; };
        return d;
    }

    // Opens the sheet at the given step, 0 to 2 for the three pages, inside a shown scroll area.
    // The caller holds the sheet, but setWidget() also makes it a child that the scroll area would
    // delete. Call cerrar() before opening another one: assigning a new host destroys the old area
    // together with its sheet, and the first pointer would be left dangling.
    std::unique_ptr<GuiaTransportistaEmisionSheet> abrir(const QJsonObject &datos, GuiaTransportistaOpciones op = {},
                                                         int step = 0, GuiaCorreccionEntrada correccion = {})
    {
        auto sheet = std::make_unique<GuiaTransportistaEmisionSheet>(deps(), datos, std::move(correccion), op, step);
        host = std::make_unique<QScrollArea>();
        // Makes the sheet follow the viewport's width instead of keeping its own size hint, which
        // stepsFitTheirWidth() depends on.
        host->setWidgetResizable(true);
        host->setWidget(sheet.get());
        host->resize(560, 900);
        host->show();
        return sheet;
    }
    // The scroll area gives the sheet back before it goes.
    void cerrar(std::unique_ptr<GuiaTransportistaEmisionSheet> &sheet)
    {
        // takeWidget() ends the area's ownership, so the sheet is deleted once, by its unique_ptr,
        // and the order of the two resets no longer matters. The null check lets it run when no
        // host was opened.
        if (host)
            (void)host->takeWidget();
        sheet.reset();
        host.reset();
    }

    // Declaration order is construction order here: billing comes before the controller built from
    // billing->guias, and each repository before the controller built from it. Moving a controller
    // above its repository would hand it an object not yet constructed.
    EmpresaRepository empresa{std::make_unique<EmpresaApi>(service.baseUrl(), registerTestToken(), registerTestOrgId())};
    std::unique_ptr<facturacion_test::BillingClients> billing = facturacion_test::billingClient(service.baseUrl());
    std::unique_ptr<GuiasController> guias = std::make_unique<GuiasController>(billing->guias);
    UbigeosApi ubigeos{service.baseUrl(), registerTestToken(), registerTestOrgId()};
    ClientesRepository clientesRepo{api<ClientesApi>()};
    ClientesController clientes{clientesRepo};
    VehiculosRepository vehiculosRepo{api<VehiculosApi>()};
    ConductoresRepository conductoresRepo{api<ConductoresApi>()};
    EjecutorasRepository ejecutorasRepo{api<EjecutorasApi>()};
    VehiculosController vehiculos{vehiculosRepo};
    ConductoresController conductores{conductoresRepo};
    EjecutorasController ejecutoras{ejecutorasRepo};
    // Null until abrir() and again after cerrar(). Being the last member it is destroyed first,
    // while the controllers still exist.
    std::unique_ptr<QScrollArea> host;
};

// isVisibleTo() tells whether w would show if raiz were shown, so the answer does not depend on
// the window around it. A null w counts as hidden, which lets a test ask about a section the view
// has not built in the current mode.
bool visibleEn(QWidget *w, QWidget *raiz)
{
    return w && w->isVisibleTo(raiz);
}

} // namespace

// QtTest runs a slot once for each row of the _data slot with the same name, and the fixtures are
// built inside the test bodies, so no row sees the catalogues or the sheet of another.
class TstGuiaTransportistaPasos : public QObject
{
    Q_OBJECT
private slots:
    void modesDrawTheirBody_data();
    void modesDrawTheirBody();
    void chipsFollowTheFields();
    void chipsAndSectionsByCase_data();
    void chipsAndSectionsByCase();
    void correctionKeepsItsNumber_data();
    void correctionKeepsItsNumber();
    void relatedDocumentTypeAndNumber();
    void subcontractingOffEmptiesThePayer();
    void failedCatalogueOffersRetry();
    void stepsFitTheirWidth_data();
    void stepsFitTheirWidth();
    void snapshots();
};

// conConductor picks completa() over kSinConductor, and modo names the one body that must show.
// With the driver and no option the shipper's guide is enough, so the substitute panel shows;
// forcing leads to the assistant, and forcing plus quick issue to the quick view.
void TstGuiaTransportistaPasos::modesDrawTheirBody_data()
{
    QTest::addColumn<bool>("conConductor");
    QTest::addColumn<bool>("rapida");
    QTest::addColumn<bool>("forzar");
    QTest::addColumn<QString>("modo");
    QTest::newRow("shipper's guide stands in") << true << false << false << "sustituta";
    QTest::newRow("forced carrier's guide") << true << false << true << "asistente";
    QTest::newRow("quick issue of a complete trip") << true << true << true << "rapida";
    // Quick issue gives way to the assistant when the trip lacks its driver, since there is still
    // something to fill in.
    QTest::newRow("quick issue with a field missing") << false << true << false << "asistente";
}

void TstGuiaTransportistaPasos::modesDrawTheirBody()
{
    QFETCH(bool, conConductor);
    QFETCH(bool, rapida);
    QFETCH(bool, forzar);
    QFETCH(QString, modo);
    PasosFixture f;
    // Loaded before the sheet is opened, so it starts over catalogues that already hold the trip's
    // plate and the driver of completa().
    runTask(f.vehiculos.refresh(true));
    runTask(f.conductores.refresh(true));
    GuiaTransportistaOpciones op;
    op.emisionRapida = rapida;
    op.forzarEmisionGrt = forzar;
    auto sheet = f.abrir(conConductor ? completa() : obj(kSinConductor), op);
    GuiaTransportistaPasosView *v = sheet->pasosView();
    // The quick view is checked only after the loading and the resolving of the ubigeos have
    // ended. The other modes are checked as soon as the sheet is open.
    if (modo == QLatin1String("rapida"))
        QTRY_VERIFY(!sheet->estado().cargando && !sheet->estado().resolviendoUbigeos);
    // All three bodies are compared with the expected mode, so a row fails when the right one is
    // missing and also when two show at once.
    QCOMPARE(visibleEn(v->panelSustituta(), sheet.get()), modo == QLatin1String("sustituta"));
    QCOMPARE(visibleEn(v->vistaRapida(), sheet.get()), modo == QLatin1String("rapida"));
    QCOMPARE(visibleEn(v->emisionSection(), sheet.get()), modo == QLatin1String("asistente"));
    if (modo == QLatin1String("asistente")) {
        // The related document is asked of a carrier's guide.
        QVERIFY(visibleEn(v->docRelSection(), sheet.get()));
        QVERIFY(v->remitenteFields());
        // The client catalogue is served empty, and the box must still offer this entry at the
        // top.
        QCOMPARE(v->remitenteFields()->catalogoBox()->itemText(0), QStringLiteral("Otro remitente"));
    }
    if (modo == QLatin1String("rapida")) {
        QVERIFY(v->vistaRapida()->findChild<GuiaGrtCasoBanner *>());
        // The load's end alone hides the bar.
        QTRY_VERIFY(!v->cargaBar()->isVisibleTo(sheet.get()));
    }
    f.cerrar(sheet);
}

// The trip starts without driver and without weight, so both are listed as missing. Filling the
// weight must remove its own chip and leave the driver's, which shows that the chips are worked
// out again field by field.
void TstGuiaTransportistaPasos::chipsFollowTheFields()
{
    PasosFixture f;
    QJsonObject sinPeso = obj(kSinConductor);
    sinPeso.remove(QStringLiteral("peso_total"));
    auto sheet = f.abrir(sinPeso);
    GuiaTransportistaPasosView *v = sheet->pasosView();
    QVERIFY(v->chips());
    const QStringList antes = v->chips()->etiquetas();
    QVERIFY2(antes.contains(QStringLiteral("Conductor")), qPrintable(antes.join(',')));
    QVERIFY2(antes.contains(QStringLiteral("Peso total")), qPrintable(antes.join(',')));
    QCOMPARE(v->chips()->tituloLabel()->text(), QStringLiteral("Por completar:"));
    // Letters are dropped, a comma stays, and the chips follow at once.
    QLineEdit *peso = v->trasladoSection()->pesoField();
    QTest::keyClicks(peso, QStringLiteral("1x2,5"));
    QCOMPARE(peso->text(), QStringLiteral("12,5"));
    QCOMPARE(sheet->estado().peso, QStringLiteral("12,5"));
    // Once the typing ends it shows as every weight does, and the form holds that text.
    emit peso->editingFinished();
    // The signal is emitted by hand because keyClicks() neither leaves the field nor presses
    // Enter. It turns 12,5 into 12.5 in the field and in the state alike; a difference between the
    // two would show one weight and keep another.
    QCOMPARE(peso->text(), QStringLiteral("12.5"));
    QCOMPARE(sheet->estado().peso, QStringLiteral("12.5"));
    saveSnapshotsInThemes(sheet.get(), QStringLiteral("grt_peso_escrito"));
    // The chips are asked for again rather than kept from above, so this reads whatever the view
    // holds now; antes is a copy taken before the typing.
    const QStringList despues = v->chips()->etiquetas();
    QVERIFY2(!despues.contains(QStringLiteral("Peso total")), qPrintable(despues.join(',')));
    QVERIFY(despues.contains(QStringLiteral("Conductor")));
    f.cerrar(sheet);
}

// An empty titulo stands for no chips at all, and conSecciones tells whether the view has a page
// for that step.
void TstGuiaTransportistaPasos::chipsAndSectionsByCase_data()
{
    QTest::addColumn<QJsonObject>("datos");
    QTest::addColumn<bool>("forzar");
    QTest::addColumn<int>("paso");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<bool>("conSecciones");
    // The driver is missing here too, so this row shows that the chips depend on citing a
    // shipper's guide and not on missing fields alone.
    QJsonObject sinGrr = obj(kSinConductor);
    sinGrr.remove(QStringLiteral("numero_guia_remision"));
    QTest::newRow("citing the shipper's guide, a field missing")
        << obj(kSinConductor) << false << 1 << "Por completar:" << true;
    QTest::newRow("without a shipper's guide: no chips however incomplete") << sinGrr << false << 0 << "" << true;
    // Nothing is missing from completa(), yet the chips stay: their title changes from the list's
    // heading to the ready message.
    QTest::newRow("forced on a complete trip: ready")
        << completa() << true << 2 << "Datos principales listos. Revisa y emite la guía." << true;
    // The pages are 0, 1 and 2, so step 3 has none, while the chips are still drawn.
    QTest::newRow("a step past the last: only the chips") << obj(kSinConductor) << false << 3 << "Por completar:" << false;
}

void TstGuiaTransportistaPasos::chipsAndSectionsByCase()
{
    QFETCH(QJsonObject, datos);
    QFETCH(bool, forzar);
    QFETCH(int, paso);
    QFETCH(QString, titulo);
    QFETCH(bool, conSecciones);
    PasosFixture f;
    GuiaTransportistaOpciones op;
    op.forzarEmisionGrt = forzar;
    auto sheet = f.abrir(datos, op, paso);
    GuiaTransportistaPasosView *v = sheet->pasosView();
    // Chips and title go together: a row with an empty titulo expects a null chips(), and the text
    // is read only when there is one.
    QCOMPARE(v->chips() != nullptr, !titulo.isEmpty());
    if (v->chips()) {
        QVERIFY(v->chips()->isVisibleTo(sheet.get()));
        QCOMPARE(v->chips()->tituloLabel()->text(), titulo);
    }
    QWidget *pagina = v->paginaPaso(paso);
    QCOMPARE(pagina != nullptr, conSecciones);
    if (pagina)
        QVERIFY(pagina->isVisibleTo(sheet.get()));
    // In each row the driver is missing or the guide is forced, so the shipper's guide never
    // stands in for it.
    QVERIFY(!visibleEn(v->panelSustituta(), sheet.get()));
    // Only the open step's page may show. For paso 3 no i matches, so all three must be hidden; a
    // page that was not built is null and counts as hidden.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(visibleEn(v->paginaPaso(i), sheet.get()), i == paso);
    f.cerrar(sheet);
}

void TstGuiaTransportistaPasos::correctionKeepsItsNumber_data()
{
    // sunat is a piece of JSON spliced in just before the guide's closing brace. That is why the
    // second row starts with a comma, and why an empty value still leaves a valid object.
    QTest::addColumn<QByteArray>("sunat");
    QTest::addColumn<bool>("conChips");
    QTest::newRow("accepted guide: its missing fields are listed") << QByteArray() << true;
    QTest::newRow("refused as not needed: nothing to complete")
        << QByteArray(R"(,"estado_sunat":"RECHAZADO","sunat_code":"3620")") << false;
}

// A correction shows the issued number read-only, keeps its series and,
// unless SUNAT said no carrier's guide was needed, the fields still missing.
void TstGuiaTransportistaPasos::correctionKeepsItsNumber()
{
    QFETCH(QByteArray, sunat);
    QFETCH(bool, conChips);
    PasosFixture f;
    GuiaCorreccionEntrada correccion;
    correccion.guiaId = 31;
    // The number has blanks around it on purpose: " V001-00000012 " must reach the field as
    // "V001-00000012". The related document of type 09 is EG07-118, the same shipper's guide that
    // kSinConductor cites.
    correccion.inicial = obj(QByteArray(R"({"id":31,"tipo":"31","serie":"V001","numero_completo":" V001-00000012 ",)"
                                        R"("fecha_emision":"2026-03-05","doc_relacionado":[{"tipo_codigo":"09",)"
                                        R"("numero":"EG07-118","ruc_emisor":"20100070970"}])")
                             .append(sunat).append("}").constData());
    auto sheet = f.abrir(obj(kSinConductor), {}, 0, correccion);
    GuiaTransportistaPasosView *v = sheet->pasosView();
    QTRY_VERIFY(!sheet->estado().cargando);
    GuiaTransportistaEmisionSection *s = v->emisionSection();
    QVERIFY(s->numeroGrtBlock()->isVisibleTo(sheet.get()));
    QCOMPARE(s->numeroGrtField()->text(), QStringLiteral("V001-00000012"));
    QVERIFY(s->numeroGrtField()->isReadOnly());
    QVERIFY(!s->serieBox()->isEnabled());
    // A disabled box must still show the guide's own series, so its text is awaited and not just
    // its state checked.
    QTRY_COMPARE(s->serieBox()->currentText(), QStringLiteral("V001"));
    // The trip lacks its driver in both rows, so the refusal alone accounts for the chips being
    // absent in the second.
    QCOMPARE(v->chips() != nullptr, conChips);
    f.cerrar(sheet);
}

// Walks through type, number and issuer of the related document on one sheet. The type is set on
// the state and the rest through the widgets, so both directions are covered: the section follows
// the state, and the state follows the section.
void TstGuiaTransportistaPasos::relatedDocumentTypeAndNumber()
{
    PasosFixture f;
    GuiaTransportistaOpciones op;
    op.forzarEmisionGrt = true;
    auto sheet = f.abrir(completa(), op);
    Estado &e = sheet->estado();
    GuiaTransportistaDocRelSection *s = sheet->pasosView()->docRelSection();
    QVERIFY(s);
    e.elegirDocRelTipo(QStringLiteral("12"));
    QVERIFY(!s->emisorSwitchBlock()->isVisibleTo(s));
    // A single digit is padded, so "9" is stored as "09" and treated as the shipper's guide, which
    // brings back the issuer switch that type 12 had hidden.
    e.elegirDocRelTipo(QStringLiteral("9"));
    QCOMPARE(e.docRelTipo, QStringLiteral("09"));
    QVERIFY(s->emisorSwitchBlock()->isVisibleTo(s));
    // Enter puts the number in its canonical form and checks it.
    s->numeroField()->clear();
    // Capitals come with each key, the hyphen only with Enter: eg07118 reads EG07118 while typing
    // and EG07-118 afterwards.
    QTest::keyClicks(s->numeroField(), QStringLiteral("eg07118"));
    QCOMPARE(s->numeroField()->text(), QStringLiteral("EG07118"));
    QTest::keyClick(s->numeroField(), Qt::Key_Return);
    QCOMPARE(s->numeroField()->text(), QStringLiteral("EG07-118"));
    QVERIFY(s->numeroWrap()->errorText().isEmpty());
    // X1 is refused on Enter. The next key clears the error before X12 has been checked, so no
    // message stays beside a text it was not about.
    s->numeroField()->clear();
    QTest::keyClicks(s->numeroField(), QStringLiteral("X1"));
    QTest::keyClick(s->numeroField(), Qt::Key_Return);
    QVERIFY(!s->numeroWrap()->errorText().isEmpty());
    QTest::keyClicks(s->numeroField(), QStringLiteral("2"));
    QVERIFY(s->numeroWrap()->errorText().isEmpty());
    // The issuer switch off copies the shipper's eleven digits as found: nothing is looked up.
    s->emisorSwitch()->click();
    QCOMPARE(e.docRelEmisorEsRemitente, false);
    QVERIFY(s->emisorFields()->isVisibleTo(s));
    QCOMPARE(s->emisorFields()->numeroField()->text(), QStringLiteral("20100070970"));
    QCOMPARE(s->emisorFields()->nombreField()->text(), QStringLiteral("Minera SAC"));
    QVERIFY(s->emisorFields()->nombreField()->isReadOnly());
    QCOMPARE(e.docRelEmisor().rucConsultado(), std::optional<QString>(QStringLiteral("20100070970")));
    // Switching back on empties the separate issuer, so the copied number does not stay in the
    // state once the issuer is the shipper again.
    s->emisorSwitch()->click();
    QVERIFY(e.docRelEmisor().numero().isEmpty());
    f.cerrar(sheet);
}

// The payer and the subcontractor hang on one switch. Turning it off has to reset their data as
// well as hide their fields, because values kept behind a hidden block would still be part of the
// state.
void TstGuiaTransportistaPasos::subcontractingOffEmptiesThePayer()
{
    PasosFixture f;
    GuiaTransportistaOpciones op;
    op.forzarEmisionGrt = true;
    auto sheet = f.abrir(completa(), op, 2);
    Estado &e = sheet->estado();
    GuiaTransportistaIndicadoresSection *s = sheet->pasosView()->indicadoresSection();
    QVERIFY(s);
    QVERIFY(!s->subcontratoBlock()->isVisibleTo(s));
    s->subcontratadoSwitch()->click();
    QVERIFY(s->subcontratoBlock()->isVisibleTo(s));
    QVERIFY(!s->pagadorFields()->isVisibleTo(s));
    // Choosing an index from code does not emit activated(), which Qt keeps for the user's choice,
    // so it is emitted by hand. Index 2 is the third-party payer, as the next check shows.
    emit s->pagadorBox()->activated(2);
    QTRY_COMPARE(e.pagadorFleteTipo, Estado::PagadorFlete::tercero);
    QVERIFY(s->pagadorFields()->isVisibleTo(s));
    // Nine digits fit neither the 8 of a DNI nor the 11 of a RUC, so the lookup button answers
    // with the field's error at once and the text can be checked without waiting.
    QTest::keyClicks(s->pagadorFields()->numeroField(), QStringLiteral("123456789"));
    s->pagadorFields()->lookupButton()->button()->click();
    QCOMPARE(s->pagadorFields()->numeroWrap()->errorText(), QStringLiteral("Ingresá 8 dígitos (DNI) u 11 (RUC)."));
    QTest::keyClicks(s->subcontratadorFields()->nombreField(), QStringLiteral("Sub SAC"));
    QCOMPARE(e.subcontratador().nombre(), QStringLiteral("Sub SAC"));
    s->subcontratadoSwitch()->click();
    // The payer falls back to the shipper, and the typed 123456789 and "Sub SAC" are gone from the
    // state.
    QCOMPARE(e.pagadorFleteTipo, Estado::PagadorFlete::remitente);
    QVERIFY(e.pagador().numero().isEmpty());
    QVERIFY(e.subcontratador().nombre().isEmpty());
    QVERIFY(!s->subcontratoBlock()->isVisibleTo(s));
    f.cerrar(sheet);
}

void TstGuiaTransportistaPasos::failedCatalogueOffersRetry()
{
    PasosFixture f;
    // Takes the place of the fixture's vehicle answer and has to come before abrir(), so that the
    // sheet's own load is the one that fails.
    f.service.on("GET", kVehiculos, FakeResponse::json(500, "{\"detail\":\"Caído\"}"));
    GuiaTransportistaOpciones op;
    op.forzarEmisionGrt = true;
    auto sheet = f.abrir(completa(), op, 2);
    GuiaTransportistaLogisticaBlock *b = sheet->pasosView()->logisticaBlock();
    QVERIFY(b);
    QTRY_VERIFY(b->errorBlock()->isVisibleTo(b));
    // A failed load must also end the loading bar, otherwise the error and a running bar would
    // show together.
    QVERIFY(!b->cargaBar()->isVisibleTo(b));
    QCOMPARE(b->reintentarButton()->text(), QStringLiteral("Reintentar"));
    QVERIFY(!b->errorLabel()->text().isEmpty());
    // The good answer is registered before the click, so the retry finds the service working.
    f.service.on("GET", kVehiculos,
                 FakeResponse::json(200, listOf(QList<QByteArray>{"{\"id_vehiculo\":5,\"placa\":\"ABC123\","
                                                                  "\"es_activo\":true}"})));
    b->reintentarButton()->click();
    QTRY_VERIFY(!b->errorBlock()->isVisibleTo(b));
    // A hidden error block alone would not prove a load. The hydrated flag and a vehicle in the
    // fixture's controller, which the sheet shares, show that the retry brought the catalogue in.
    QTRY_VERIFY(sheet->estado().logisticaHidratada);
    QVERIFY(f.vehiculos.hasAnyVehiculo());
    f.cerrar(sheet);
}

// ancho is the width in pixels given to the scroll area. The check itself uses the viewport, the
// part of it that is left for the sheet.
void TstGuiaTransportistaPasos::stepsFitTheirWidth_data()
{
    QTest::addColumn<int>("ancho");
    QTest::newRow("390") << 390;
    QTest::newRow("480") << 480;
    QTest::newRow("560") << 560;
    QTest::newRow("700") << 700;
    QTest::newRow("800") << 800;
}

// No step needs more width than the sheet gives it: nothing scrolls sideways.
void TstGuiaTransportistaPasos::stepsFitTheirWidth()
{
    QFETCH(int, ancho);
    // Set before any widget exists, so the sizes and the pictures do not depend on the theme an
    // earlier test left behind.
    useTheme(false);
    PasosFixture f;
    runTask(f.vehiculos.refresh(true));
    runTask(f.conductores.refresh(true));
    // The step is given when the sheet is built, so each one needs a new sheet, closed at the end
    // of the round before abrir() replaces the host.
    for (int paso = 0; paso < 3; ++paso) {
        auto sheet = f.abrir(obj(kSinConductor), {}, paso);
        // Overrides the 560 pixels that abrir() gives to the host.
        f.host->resize(ancho, 900);
        GuiaTransportistaPasosView *v = sheet->pasosView();
        QTRY_VERIFY(!v->cargaBar()->isVisibleTo(sheet.get()));
        // The widest rows each step can show.
        if (paso == 0)
            v->docRelSection()->emisorSwitch()->click();
        if (paso == 2) {
            // The logistics must be in place first, so that the width is measured with the trip's
            // data in the fields and not on a half-filled step.
            QTRY_VERIFY(sheet->estado().logisticaHidratada);
            v->indicadoresSection()->subcontratadoSwitch()->click();
            emit v->indicadoresSection()->pagadorBox()->activated(2);
            QTRY_VERIFY(v->indicadoresSection()->pagadorFields()->isVisibleTo(sheet.get()));
        }
        // Lets the layout requests of the rows just shown run, since minimumSizeHint() would
        // otherwise still describe the step without them.
        QCoreApplication::processEvents();
        // The sheet's smallest width is compared with the viewport and the scroll bar is checked
        // after it. On failure the first check names the step and both widths, which the second
        // could not tell.
        QVERIFY2(sheet->minimumSizeHint().width() <= f.host->viewport()->width(),
                 qPrintable(QStringLiteral("paso %1: %2 > %3")
                                .arg(paso)
                                .arg(sheet->minimumSizeHint().width())
                                .arg(f.host->viewport()->width())));
        QTRY_VERIFY(!f.host->horizontalScrollBar()->isVisible());
        saveSnapshot(sheet.get(), QStringLiteral("grt_paso%1_%2px").arg(paso).arg(ancho));
        f.cerrar(sheet);
    }
}

// Saves pictures of the three steps, the substitute panel and the quick view in both themes. The
// only checks are the waits that keep a half-loaded sheet out of a picture.
void TstGuiaTransportistaPasos::snapshots()
{
    for (const bool dark : {false, true}) {
        // Comes before the fixture and the sheets, so the widgets are created under the theme they
        // are pictured in.
        useTheme(dark);
        const QString tema = dark ? QStringLiteral("oscuro") : QStringLiteral("claro");
        PasosFixture f;
        runTask(f.vehiculos.refresh(true));
        runTask(f.conductores.refresh(true));
        GuiaTransportistaOpciones forzada;
        forzada.forzarEmisionGrt = true;
        for (int paso = 0; paso < 3; ++paso) {
            // No option is needed here: the missing driver is enough to bring up the assistant
            // with its steps.
            auto sheet = f.abrir(obj(kSinConductor), {}, paso);
            QTRY_VERIFY(!sheet->pasosView()->cargaBar()->isVisibleTo(sheet.get()));
            if (paso == 2)
                QTRY_VERIFY(sheet->estado().logisticaHidratada);
            QTest::qWait(50);
            // The whole step, not only what the viewport shows.
            saveSnapshot(sheet.get(), QStringLiteral("grt_paso%1_%2").arg(paso).arg(tema));
            f.cerrar(sheet);
        }
        // A complete trip with no option shows the substitute panel. This picture and the quick
        // one are taken of the host, so they have its 560 by 900 pixels.
        auto sustituta = f.abrir(completa());
        QTest::qWait(50);
        saveSnapshot(f.host.get(), QStringLiteral("grt_modo_sustituta_%1").arg(tema));
        f.cerrar(sustituta);
        // Quick issue is added to the forced options, the same pair as in the quick row of
        // modesDrawTheirBody_data().
        GuiaTransportistaOpciones rapida = forzada;
        rapida.emisionRapida = true;
        auto quick = f.abrir(completa(), rapida);
        // The route is resolved after the series: wait for the bar to go.
        QTest::qWait(200);
        QTRY_VERIFY(!quick->pasosView()->cargaBar()->isVisibleTo(quick.get()));
        saveSnapshot(f.host.get(), QStringLiteral("grt_modo_rapida_%1").arg(tema));
        f.cerrar(quick);
    }
    // The theme is not tied to the fixture, so the light one is put back by hand.
    useTheme(false);
}

// The Q_OBJECT class is declared in this source file, so the moc output has to be included at its
// end, after the class and outside the namespace.
KORVAN_UI_TEST_MAIN(TstGuiaTransportistaPasos)

} // namespace tst_guia_transportista_pasos

#include "tst_guia_transportista_pasos.moc"
