/*
 * Drives the shipper-guide form through its widgets against a fake HTTP service and checks the
 * widgets, the form's state and the requests sent. Each test builds a Secciones fixture, which
 * registers the answers, owns the repositories and controllers and opens a sheet over them; the
 * test then waits for the load to end before touching anything. Small helpers pick motives and
 * branch codes and move the wizard on. Most results arrive through the event loop, so checks poll
 * with a timeout. The fixture must outlive the sheet, so it is declared first in each test.
 */
#include "facturacion_test_samples.h"
#include "facturacion_test_support.h"
#include "fake_service.h"
#include "guia_remitente_test_data.h"
#include "label_colours.h"
#include "register_test_support.h"
#include "routes/empresa_routes.h"
#include "routes/facturacion_routes.h"
#include "routes/lookups_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "core/api/http.h"
#include "core/formatting/app_format.h"
#include "features/general/ui/flow_choice_segmented_button.h"
#include "features/general/ui/material_descripcion_field.h"
#include "features/lookups/ubigeos_api.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/clientes/repositories/clientes_repository.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/ui/guias/guia_destinatario_section.h"
#include "features/modules/facturacion/ui/guias/guia_lineas_bienes_section.h"
#include "features/modules/facturacion/ui/guias/guia_logistica_section.h"
#include "features/modules/facturacion/ui/guias/guia_remitente_emitir_sheet.h"
#include "features/modules/facturacion/ui/guias/guia_remitente_secciones.h"
#include "features/modules/facturacion/ui/shared/guia_ruta_punto_field.h"
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"
#include "features/registers/ui/register_lookup_button.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/module_sheet_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_guia_remitente_secciones {

using namespace facturacion_test_samples;
using namespace test_routes;
using namespace test_support;
using namespace std::chrono_literals;

namespace {

// A single branch with a series but no ubigeo, the default for tests that do not depend on filling
// route points from branches.
const QByteArray kUnaSucursal =
    "{\"items\":[{\"codigo\":\"0000\",\"direccion\":\"Av. Sede 1\",\"series_guia_remision\":\"T001\"}]}";
// Two branches with their ubigeos.
const QByteArray kDosSucursales =
    "{\"items\":[{\"codigo\":\"0000\",\"direccion\":\"Av. Sede 1\",\"ubigeo\":\"150101\",\"series_guia_remision\":\"T001\"},"
    "{\"codigo\":\"0001\",\"direccion\":\"Jr. Ica 2\",\"ubigeo\":\"110101\"}]}";

// The department name also serves as the province, so ("LIMA", "LIMA") gives LIMA three times. The
// id is placed first; the second arg() call then fills %2, %3 and %4 in one pass, so inserted text
// is not scanned again for markers.
FakeResponse ubigeoPorCodigo(int id, const char *codigo, const char *dep, const char *dist)
{
    // The by-code look-up wraps its object in "data", unlike the department, province and district
    // lists, which come under "items".
    return FakeResponse::json(200, QStringLiteral("{\"data\":{\"id_ubigeo\":%1,\"codigo_ubigeo\":\"%2\",\"departamento\":"
                                                  "\"%3\",\"provincia\":\"%3\",\"distrito\":\"%4\"}}")
                                       .arg(id)
                                       .arg(QLatin1String(codigo), QLatin1String(dep), QLatin1String(dist))
                                       .toUtf8());
}

// The shipper-guide form over the fake service with every register it shows.
struct Secciones : RegisterServiceFixture
{
    // Registers the answers before a sheet is opened. The motive catalogue is empty, yet tests
    // still pick 01, 02 and 04 from the selector. By-code look-ups are answered here for 110101
    // only; a test that needs 150101 adds it itself, which lets one of them hold that answer back.
    explicit Secciones(const QByteArray &sucursales = kUnaSucursal)
    {
        service.on("GET", kEmpresaDatos,
                   FakeResponse::json(200, kEmpresaTransportesSur));
        service.on("GET", kEmpresaBranches, FakeResponse::json(200, sucursales));
        service.on("GET", kFacturacionMotivosTraslado, FakeResponse::json(200, "{\"ok\":true,\"data\":[]}"));
        service.on("GET", kFacturacionGuias,
                   FakeResponse::json(200, "{\"ok\":true,\"data\":{\"items\":[]}}"));
        service.on("GET", kUbigeosDepartamentos, FakeResponse::json(200, "{\"items\":[\"ICA\",\"LIMA\"]}"));
        service.on("GET", ubigeosProvincias("LIMA"), FakeResponse::json(200, "{\"items\":[\"LIMA\"]}"));
        service.on("GET", ubigeosProvincias("ICA"), FakeResponse::json(200, "{\"items\":[\"ICA\"]}"));
        service.on("GET", ubigeosDistritos("LIMA", "LIMA"), FakeResponse::json(200, "{\"items\":[\"LIMA\"]}"));
        service.on("GET", ubigeosDistritos("ICA", "ICA"), FakeResponse::json(200, "{\"items\":[\"ICA\"]}"));
        service.on("GET", ubigeosCodigo("110101"), ubigeoPorCodigo(2, "110101", "ICA", "ICA"));
    }
    // The body runs before the members are destroyed, so the service is still alive while the
    // client's cached connections close. The wait is capped at five seconds and its result is
    // dropped, so a connection that lingers does not fail the test.
    ~Secciones()
    {
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }

    // The dependencies hold pointers to this fixture's members and lambdas that capture this, so
    // the returned sheet must be destroyed before the fixture. Locals are destroyed in reverse
    // order, which is why tests declare the fixture first. The load is still to be waited for with
    // listo().
    std::unique_ptr<GuiaRemitenteEmitirSheet> abrir()
    {
        GuiaRemitenteDependencias deps{empresa, guias};
        deps.ubigeos = &ubigeos;
        deps.clientes = &clientes;
        deps.conductores = &conductores;
        deps.vehiculos = &vehiculos;
        deps.ejecutoras = &ejecutoras;
        deps.vehiculosRepo = &vehiculosRepo;
        deps.conductoresRepo = &conductoresRepo;
        deps.refrescarCatalogosLogistica = [this] { return refreshGuiaLogisticaCatalogos(ejecutoras, vehiculos, conductores); };
        // Three look-ups for a party's data, each from a different repository: RUC through
        // clients, DNI through drivers, MTC number through vehicles.
        deps.partes.ruc = [this](QString ruc) { return clientesRepo.lookupByRuc(std::move(ruc)); };
        deps.partes.dni = [this](QString dni) { return conductoresRepo.lookupByDni(std::move(dni)); };
        deps.partes.mtc = [this](QString ruc) { return vehiculosRepo.lookupMtcPorRuc(std::move(ruc)); };
        auto sheet = std::make_unique<GuiaRemitenteEmitirSheet>(std::move(deps), GuiaCorreccionEntrada{});
        sheet->resize(560, 900);
        sheet->show();
        return sheet;
    }

    // Tests poll this after abrir(); until it is true the series, branches and other loaded values
    // cannot be relied on.
    static bool listo(const GuiaRemitenteEmitirSheet &s) { return !s.estado().cargando; }

    // The order of the members matters: each controller takes a reference to a repository or
    // client declared above it, so it is built later and destroyed earlier. The service's base URL
    // is read here too, which works because the base class is built first.
    EmpresaRepository empresa{api<EmpresaApi>()};
    std::unique_ptr<facturacion_test::BillingClients> billing = facturacion_test::billingClient(service.baseUrl());
    GuiasController guias{billing->guias};
    UbigeosApi ubigeos{service.baseUrl(), registerTestToken(), registerTestOrgId()};
    ClientesRepository clientesRepo{api<ClientesApi>()};
    ClientesController clientes{clientesRepo};
    EjecutorasRepository ejecutorasRepo{api<EjecutorasApi>()};
    VehiculosRepository vehiculosRepo{api<VehiculosApi>()};
    ConductoresRepository conductoresRepo{api<ConductoresApi>()};
    EjecutorasController ejecutoras{ejecutorasRepo};
    VehiculosController vehiculos{vehiculosRepo};
    ConductoresController conductores{conductoresRepo};
};

// The next step, as the shell moves on: only when this one holds.
void avanzar(GuiaRemitenteEmitirSheet &sheet)
{
    // A failed QVERIFY2 returns from this helper only, and the calling test goes on with the step
    // unchanged. Each caller therefore compares step() right after the call.
    const std::optional<QString> error = sheet.validateWizardStep(sheet.step());
    QVERIFY2(!error, qPrintable(error.value_or(QString())));
    sheet.setStep(sheet.step() + 1);
}

// A motive picked in the selector, as the user picks it.
void elegirMotivo(GuiaRemitenteEmitirSheet &sheet, const QString &codigo)
{
    // QComboBox emits activated() for a user's choice, not for setCurrentIndex(), so the signal is
    // emitted by hand. The helper returns once the state holds the motive; route points filled
    // from look-ups may still be pending, and callers wait for those themselves.
    QComboBox *combo = sheet.trasladoSection()->motivoSelector()->combo();
    // Searches by the code stored as item data, since the visible text also carries the motive's
    // name. A code not on offer gives -1 and stops here.
    const int i = combo->findData(codigo);
    QVERIFY(i >= 0);
    combo->setCurrentIndex(i);
    emit combo->activated(i);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.estado().motivo, codigo, 5000);
}

// A local code picked in a route point's drop-down.
void elegirLocal(GuiaRutaPuntoField *punto, const QString &codigo)
{
    // Here the visible text is the code itself, so findText() is enough. Nothing is waited for:
    // the caller polls for the address and ubigeo that follow from the choice.
    QComboBox *box = punto->codLocalBox();
    const int i = box->findText(codigo);
    QVERIFY(i >= 0);
    box->setCurrentIndex(i);
    emit box->activated(i);
}

// Keeps the order of the list, so a comparison checks the order as well as the content.
QStringList textos(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Pending events run first so that queued layout and style changes are in the picture.
void fotografiar(QWidget *w, const QString &nombre)
{
    QCoreApplication::processEvents();
    saveSnapshot(w, nombre);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the one it is named after. As Q_OBJECT stands in a .cpp, the .moc include at the end is
// needed for the class to link.
class TstGuiaRemitenteSecciones : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests and picks the light theme; the tests that switch to dark switch
    // back when they finish.
    void initTestCase() { useTheme(false); }
    void etiquetasDeMotivo_data();
    void etiquetasDeMotivo();
    void emisionYTraslado();
    void rutaConEstablecimientos_data();
    void rutaConEstablecimientos();
    void cambioDeMotivoDuranteElRelleno();
    void transporteEnSusTresFormas();
    void transportistaRucYMtc();
    void cuerpoTecleadoEnLasSecciones();
    void temaCambiadoTrasConstruir();
    void fotosDeLosPasos();
};

// Covers both shapes a motive name can arrive in. A bare name is trimmed and gets its code in
// front; a name that already reads "01 — Venta " is only trimmed, so the result is not "01 — 01 —
// Venta".
void TstGuiaRemitenteSecciones::etiquetasDeMotivo_data()
{
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("etiqueta");
    QTest::newRow("nombre solo") << "04" << " Traslado entre establecimientos " << "04 — Traslado entre establecimientos";
    QTest::newRow("nombre con raya") << "01" << "01 — Venta " << "01 — Venta";
}

// The label is built into descripcion alone; the code must come through unchanged, as the selector
// is searched by it.
void TstGuiaRemitenteSecciones::etiquetasDeMotivo()
{
    QFETCH(QString, codigo);
    QFETCH(QString, nombre);
    QFETCH(QString, etiqueta);
    const FacturacionCatalogoOpcion o = guiaEtiquetaMotivo({codigo, nombre});
    QCOMPARE(o.codigo, codigo);
    QCOMPARE(o.descripcion, etiqueta);
}

// Goes through the first step's issue and transfer sections, first with a company that has no
// series, then with one that has. The second half follows one sheet through typing, transport
// mode, M1/L and motive, so each check builds on the state left by the one before.
void TstGuiaRemitenteSecciones::emisionYTraslado()
{
    // No series anywhere: the box is off and says so, the note only once loaded.
    Secciones vacia("{\"items\":[{\"codigo\":\"0000\"}]}");
    // Both sources are emptied: the branch carries no series_guia_remision and the company's
    // series list has no items.
    vacia.service.on("GET", kEmpresaSeriesGuiaRemision, FakeResponse::json(200, "{\"items\":[]}"));
    auto sinSeries = vacia.abrir();
    GuiaRemitenteEmisionSection *em = sinSeries->emisionSection();
    // isVisibleTo(em) asks whether the label would show if its section did, so the answer does not
    // depend on the sheet's own visibility or the current step.
    QVERIFY(!em->sinSeriesLabel()->isVisibleTo(em));
    QTRY_VERIFY_WITH_TIMEOUT(Secciones::listo(*sinSeries), 5000);
    QVERIFY(em->sinSeriesLabel()->isVisibleTo(em));
    QVERIFY(!em->serieBox()->isEnabled());
    // A QComboBox shows its placeholder only while no item is current, so the index must be -1 for
    // the text below to be seen.
    QCOMPARE(em->serieBox()->currentIndex(), -1);
    QCOMPARE(em->serieBox()->placeholderText(), QStringLiteral("Sin series configuradas"));

    Secciones f;
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(Secciones::listo(*sheet), 5000);
    GuiaRemitenteEmitirSheet *form = sheet.get();
    GuiaRemitenteEmitirSheetState &e = form->estado();
    em = form->emisionSection();
    GuiaRemitenteTrasladoSection *tr = form->trasladoSection();
    // T001 is the series of the one branch in kUnaSucursal.
    QCOMPARE(textos(em->serieBox()), QStringList{"T001"});
    QVERIFY(em->serieBox()->isEnabled() && !em->sinSeriesLabel()->isVisibleTo(em));
    // The state keeps a date and the field shows the app's format of it; going through the ISO
    // text keeps the check independent of the day the test runs.
    QCOMPARE(em->fechaField(GuiaRemitenteEmisionSection::Fecha::emision)->lineEdit()->text(),
             formatAppDateFromIsoString(KorvanDatePicker::isoText(e.fechaEmision)));
    // For a date in 2026 the picker runs from the first day of the year before to the first day
    // two years later.
    QCOMPARE(guiaRangoPickerFecha(QDate(2026, 3, 1)), std::make_pair(QDate(2025, 1, 1), QDate(2028, 1, 1)));

    // Typing: only digits, points and commas in the weight; digits in the packages.
    QTest::keyClicks(tr->pesoField(), QStringLiteral("1a2.b,5"));
    // The filter works letter by letter and does not judge the number: "a" and "b" drop out of
    // "1a2.b,5" and both separators stay, giving "12.,5". A comma is turned into a point only when
    // editing ends, as the route test shows.
    QCOMPARE(tr->pesoField()->text(), QStringLiteral("12.,5"));
    QCOMPARE(e.peso, QStringLiteral("12.,5"));
    QTest::keyClicks(tr->bultosField(), QStringLiteral("3x4"));
    QCOMPARE(e.bultos, QStringLiteral("34"));
    // As with the motive, the index change alone does not count as a user's choice, so activated()
    // follows. Index 1 is TNE.
    tr->unidadBox()->setCurrentIndex(1);
    emit tr->unidadBox()->activated(1);
    QTRY_COMPARE_WITH_TIMEOUT(e.unidadPeso, QStringLiteral("TNE"), 5000);

    // The delivery date stands only for a public transport without M1/L.
    QWidget *entrega = em->entregaBlock();
    QVERIFY(!entrega->isVisibleTo(em));
    QTest::mouseClick(tr->modoButtons()->segmentButton(QStringLiteral("01")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(e.modo, QStringLiteral("01"), 5000);
    // Polled apart from the mode, because the state can change before the section has refreshed
    // from it.
    QTRY_VERIFY_WITH_TIMEOUT(entrega->isVisibleTo(em), 5000);
    QVERIFY(!tr->m1lNota()->isVisibleTo(tr));
    QTest::mouseClick(tr->m1lSwitch(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(e.indicadorM1L, 5000);
    QVERIFY(!entrega->isVisibleTo(em));
    QVERIFY(tr->m1lNota()->isVisibleTo(tr));
    QVERIFY(tr->m1lSwitch()->isChecked());

    QVERIFY(!tr->nota04()->isVisibleTo(tr));
    elegirMotivo(*sheet, QStringLiteral("04"));
    QTRY_VERIFY_WITH_TIMEOUT(tr->nota04()->isVisibleTo(tr), 5000);

    // While sending every input is off.
    e.setEnviando(true);
    // The sections refresh from the state on changed(). The checks below do not wait, so that
    // refresh has to happen within the emit itself.
    emit e.changed();
    QVERIFY(!em->serieBox()->isEnabled());
    QVERIFY(!tr->pesoField()->isEnabled() && !tr->bultosField()->isEnabled() && !tr->unidadBox()->isEnabled());
    QVERIFY(!tr->m1lSwitch()->isEnabled() && !tr->motivoSelector()->combo()->isEnabled());
    // The segmented button reports the lock through busy(), so isEnabled() is not what is asked
    // here.
    QVERIFY(tr->modoButtons()->busy());
    QVERIFY(!form->observacionesSection()->observacionField()->isEnabled());
    e.setEnviando(false);
    emit e.changed();

    // A step beyond the last shows none.
    form->setStep(3);
    // The steps are numbered 0 to 2, so with step 3 set none of the three views may show.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!form->pasoView(i)->isVisibleTo(form));
}

// The two motives that take points from the company's own branches: 04 fills departure and
// arrival, 02 the arrival only.
void TstGuiaRemitenteSecciones::rutaConEstablecimientos_data()
{
    QTest::addColumn<QString>("motivo");
    QTest::newRow("04") << "04";
    QTest::newRow("02") << "02";
}

// Follows a motive's preset from the first step into the route step, changes a branch there, and
// finally goes back to a motive that has no preset. The two motives share the path and differ in
// which points are bound to a branch.
void TstGuiaRemitenteSecciones::rutaConEstablecimientos()
{
    QFETCH(QString, motivo);
    const bool es04 = motivo == QLatin1String("04");
    Secciones f(kDosSucursales);
    // The first branch's ubigeo needs its own answer, since the fixture only answers for 110101.
    f.service.on("GET", ubigeosCodigo("150101"), ubigeoPorCodigo(1, "150101", "LIMA", "LIMA"));
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(Secciones::listo(*sheet), 5000);
    GuiaRemitenteEmitirSheet *form = sheet.get();
    GuiaRemitenteEmitirSheetState &e = form->estado();
    elegirMotivo(*sheet, motivo);
    // The motive's preset fills its points from the branches.
    if (es04) {
        // Branch 0000 becomes the departure and 0001 the arrival. The ubigeos are polled because
        // they depend on the by-code look-ups.
        QTRY_VERIFY_WITH_TIMEOUT(e.partidaUbigeo == QStringLiteral("150101") && e.llegadaUbigeo == QStringLiteral("110101"),
                                 5000);
        QCOMPARE(e.partidaDireccion, QStringLiteral("Av. Sede 1"));
    } else {
        // With 02 the first branch is the arrival, and the departure stays empty for the user to
        // type.
        QTRY_VERIFY_WITH_TIMEOUT(e.llegadaUbigeo == QStringLiteral("150101"), 5000);
        QVERIFY(e.partidaDireccion.isEmpty());
    }
    QCOMPARE(e.llegadaDireccion, es04 ? QStringLiteral("Jr. Ica 2") : QStringLiteral("Av. Sede 1"));
    QTest::keyClicks(form->trasladoSection()->pesoField(), QStringLiteral("12,5"));
    // Simulated keys leave the focus in the field, so the end of editing is signalled by hand.
    // That is when "12,5" becomes "12.5" in both the field and the state.
    emit form->trasladoSection()->pesoField()->editingFinished();
    QCOMPARE(form->trasladoSection()->pesoField()->text(), QStringLiteral("12.5"));
    QCOMPARE(e.peso, QStringLiteral("12.5"));
    // No consignee is typed in this test; the first step holds with the motive, its preset and the
    // weight.
    avanzar(*sheet);
    QCOMPARE(sheet->step(), 1);

    GuiaRemitenteRutaSection *ruta = form->rutaSection();
    // An establecimiento point is chosen from the branch codes. Under 02 only the arrival is one,
    // under 04 both are.
    QCOMPARE(ruta->partidaField()->establecimiento(), es04);
    QVERIFY(ruta->llegadaField()->establecimiento());
    QCOMPARE(ruta->partidaField()->objectName(), QStringLiteral("grr-ruta-partida"));
    QCOMPARE(ruta->llegadaField()->placeField()->text(), e.llegadaDireccion);
    QVERIFY(!ruta->llegadaField()->rucField());
    QCOMPARE(ruta->nota04()->isVisibleTo(ruta), es04);
    QCOMPARE(ruta->nota02()->isVisibleTo(ruta), !es04);
    // Under 04 the arrival does not offer the departure's branch: with 0000 as departure, only
    // 0001 is left. Under 02 the departure is not a branch, so both codes are on offer.
    QCOMPARE(textos(ruta->llegadaField()->codLocalBox()), (es04 ? QStringList{"0001"} : QStringList{"0000", "0001"}));
    fotografiar(sheet.get(), QStringLiteral("guia_remitente_ruta_") + motivo);

    if (es04) {
        // The departure takes the arrival's code: the arrival moves to the other one, both filled again.
        QCOMPARE(textos(ruta->partidaField()->codLocalBox()), (QStringList{"0000", "0001"}));
        elegirLocal(ruta->partidaField(), QStringLiteral("0001"));
        // Waiting for both ubigeos matters: they come from separate look-ups, and either alone
        // could show a half-finished swap.
        QTRY_VERIFY_WITH_TIMEOUT(e.partidaUbigeo == QStringLiteral("110101") && e.llegadaUbigeo == QStringLiteral("150101"),
                                 5000);
        QCOMPARE(e.partidaCodLocal, QStringLiteral("0001"));
        QCOMPARE(e.llegadaCodLocal, QStringLiteral("0000"));
        QCOMPARE(e.partidaDireccion, QStringLiteral("Jr. Ica 2"));
        QCOMPARE(e.llegadaDireccion, QStringLiteral("Av. Sede 1"));
        // The arrival's list is rebuilt around the new departure: 0001 is taken, so only 0000
        // remains.
        QTRY_COMPARE_WITH_TIMEOUT(textos(ruta->llegadaField()->codLocalBox()), QStringList{"0000"}, 5000);
    } else {
        elegirLocal(ruta->llegadaField(), QStringLiteral("0001"));
        // The expected value is wrapped in std::optional because QCOMPARE needs both sides to have
        // the same type.
        QTRY_COMPARE_WITH_TIMEOUT(e.llegadaUbigeo, std::optional<QString>(QStringLiteral("110101")), 5000);
        QCOMPARE(e.llegadaCodLocal, QStringLiteral("0001"));
        QCOMPARE(e.llegadaDireccion, QStringLiteral("Jr. Ica 2"));
        QTRY_COMPARE_WITH_TIMEOUT(ruta->llegadaField()->placeField()->text(), QStringLiteral("Jr. Ica 2"), 5000);
    }
    // value_or turns "no error" into an empty string, so both rows compare text. Under 02 the
    // departure was never filled, hence the message; under 04 both points are complete.
    QCOMPARE(e.validateWizardStep(1).value_or(QString()),
             es04 ? QString() : QStringLiteral("Completá departamento, provincia y distrito de partida y llegada."));

    // Another motive: plain points, no notes.
    sheet->setStep(sheet->step() - 1);
    elegirMotivo(*sheet, QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(!ruta->llegadaField()->establecimiento(), 5000);
    QVERIFY(!ruta->partidaField()->establecimiento());
    QVERIFY(!ruta->nota02()->isVisibleTo(ruta) && !ruta->nota04()->isVisibleTo(ruta));
}

// Guards against a late answer: motive 02 starts filling the arrival, the motive changes to 01
// while the ubigeo request is still open, and the answer then arrives. It belongs to a motive no
// longer chosen and must not write into the form.
void TstGuiaRemitenteSecciones::cambioDeMotivoDuranteElRelleno()
{
    Secciones f(kDosSucursales);
    f.service.on("GET", ubigeosCodigo("150101"), ubigeoPorCodigo(1, "150101", "LIMA", "LIMA").heldBack());
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(Secciones::listo(*sheet), 5000);
    GuiaRemitenteEmitirSheetState &e = sheet->estado();
    // Created before the motive is picked, so the signal cannot be missed. The count is checked
    // first below because the request may already be held when elegirMotivo() returns, and wait()
    // only sees later signals.
    QSignalSpy retenida(&f.service, &FakeService::requestHeld);
    elegirMotivo(*sheet, QStringLiteral("02"));
    QVERIFY(f.service.heldCount() == 1 || retenida.wait(5000));
    elegirMotivo(*sheet, QStringLiteral("01"));
    // The same pattern: the spy exists before the release, and an answer already written is
    // accepted without waiting.
    QSignalSpy escrita(&f.service, &FakeService::answerWritten);
    QCOMPARE(f.service.releaseHeld(), 1);
    QVERIFY(escrita.size() == 1 || escrita.wait(5000));
    // The client reads the late answer; it must change nothing.
    QTest::qWait(300);
    // That nothing changes cannot be polled for, so a fixed pause gives the client time to process
    // the answer before these checks.
    QVERIFY(!e.llegadaPick && !e.llegadaUbigeo);
    QVERIFY(e.llegadaDireccion.isEmpty());
    QVERIFY(!sheet->rutaSection()->llegadaField()->establecimiento());
}

// The transport section shows one of three blocks, decided by the mode and the M1/L switch of the
// transfer section. The test walks through private, public, M1/L and back to public.
void TstGuiaRemitenteSecciones::transporteEnSusTresFormas()
{
    Secciones f(kDosSucursales);
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(Secciones::listo(*sheet), 5000);
    GuiaRemitenteEmitirSheet *form = sheet.get();
    GuiaRemitenteEmitirSheetState &e = form->estado();
    GuiaRemitenteTransporteSection *t = form->transporteSection();
    // Each block has a fixed place in the list and an empty string when hidden, so one comparison
    // proves which block shows and that the other two do not.
    const auto forma = [t] {
        return QStringList{t->m1lBlock()->isVisibleTo(t) ? "m1l" : "", t->publicoBlock()->isVisibleTo(t) ? "público" : "",
                           t->privadoBlock()->isVisibleTo(t) ? "privado" : ""};
    };
    // A new form starts on private transport, before any mode is clicked.
    QCOMPARE(forma(), (QStringList{"", "", "privado"}));
    QVERIFY(t->logisticaSection());
    QVERIFY(!t->notaOpcional()->isVisibleTo(t));
    elegirMotivo(*sheet, QStringLiteral("04"));
    QTRY_VERIFY_WITH_TIMEOUT(t->notaOpcional()->isVisibleTo(t), 5000);

    QTest::mouseClick(form->trasladoSection()->modoButtons()->segmentButton(QStringLiteral("01")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(forma(), (QStringList{"", "público", ""}), 5000);
    QVERIFY(t->manualSection());
    // The carrier's document type is fixed to RUC and cannot be edited.
    QCOMPARE(t->tipoDocField()->text(), QStringLiteral("RUC"));
    QVERIFY(!t->tipoDocField()->isEnabled());
    QCOMPARE(t->rucWrap()->labelView()->text(), QStringLiteral("RUC transportista"));

    QTest::mouseClick(form->trasladoSection()->m1lSwitch(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(forma(), (QStringList{"m1l", "", ""}), 5000);
    QVERIFY(e.logisticaOpcional());
    // Turning M1/L off returns to the public block without another click on the mode, so the
    // switch leaves mode 01 in place.
    QTest::mouseClick(form->trasladoSection()->m1lSwitch(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(forma(), (QStringList{"", "público", ""}), 5000);
}

// Follows the carrier's RUC look-up and the MTC look-up tied to it through their three triggers: a
// pause in typing, the button and the Return key. The request counts are running totals for the
// whole test, so adding or removing a look-up shifts the later numbers.
void TstGuiaRemitenteSecciones::transportistaRucYMtc()
{
    Secciones f;
    const QString rucPath = rucLookup("20600000001");
    const QString mtcPath = mtcRucLookup("20600000001");
    // The RUC is unknown but its MTC number is not, which shows that the second look-up does not
    // depend on the success of the first.
    f.service.on("GET", rucPath, FakeResponse::json(404, "{\"detail\":\"No encontrado\"}"));
    f.service.on("GET", mtcPath, FakeResponse::json(200, "{\"nro_mtc\":\"MTC-77\"}"));
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(Secciones::listo(*sheet), 5000);
    GuiaRemitenteEmitirSheet *form = sheet.get();
    GuiaRemitenteEmitirSheetState &e = form->estado();
    GuiaRemitenteTransporteSection *t = form->transporteSection();
    QTest::mouseClick(form->trasladoSection()->modoButtons()->segmentButton(QStringLiteral("01")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(t->publicoBlock()->isVisibleTo(t), 5000);

    // The pause looks the RUC up; its 404 shows nothing and the MTC step still runs.
    QTest::keyClicks(t->rucField(), QStringLiteral("20600000001"));
    QCOMPARE(t->rucContador()->text(), QStringLiteral("11/11"));
    QTRY_COMPARE_WITH_TIMEOUT(t->mtcField()->text(), QStringLiteral("MTC-77"), 10000);
    // The field must be free again before the next look-up starts; the MTC text can appear while
    // the loading flag is still set.
    QTRY_VERIFY_WITH_TIMEOUT(!e.transpRucLoading && t->rucField()->isEnabled(), 5000);
    QCOMPARE(t->rucWrap()->errorText(), QString());
    QCOMPARE(f.service.requestsTo("GET", rucPath).size(), 1);

    // The button asks again: with no name it says the RUC was not found.
    emit t->rucLookup()->clicked();
    QTRY_COMPARE_WITH_TIMEOUT(t->rucWrap()->errorText(), GuiaRemitenteEmitirSheetState::rucTransportistaNoEncontrado, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!e.transpRucLoading, 5000);
    QTest::keyClicks(t->razonField(), QStringLiteral("Trans Propia"));
    // Typing a name by hand answers the error, so the message goes without a new look-up.
    QTRY_COMPARE_WITH_TIMEOUT(t->rucWrap()->errorText(), QString(), 5000);
    // Ctrl+A selects the number the look-up had filled in, so the typed text replaces MTC-77
    // instead of being appended to it.
    QTest::keyClick(t->mtcField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(t->mtcField(), QStringLiteral("MIO"));

    // Typed name and MTC number stay whatever the look-ups find.
    f.service.on("GET", rucPath, FakeResponse::json(200, "{\"ruc\":\"20600000001\",\"razon_social\":\"Otra SAC\"}"));
    f.service.on("GET", mtcPath, FakeResponse::json(200, "{\"nro_mtc\":\"MTC-99\"}"));
    QTest::keyClick(t->rucField(), Qt::Key_Return);
    // Third request in all: the pause, the button and now Return.
    QTRY_COMPARE_WITH_TIMEOUT(f.service.requestsTo("GET", rucPath).size(), qsizetype(3), 10000);
    // Checking that the fields stayed the same means something only once the answer has been
    // handled, so both flags are awaited first.
    QTRY_VERIFY_WITH_TIMEOUT(!e.transpRucLoading && e.transpRucConsultado, 5000);
    QCOMPARE(t->razonField()->text(), QStringLiteral("Trans Propia"));
    QCOMPARE(t->mtcField()->text(), QStringLiteral("MIO"));
    // Three RUC look-ups but two MTC requests: the MTC step does not follow each of them.
    QCOMPARE(f.service.requestsTo("GET", mtcPath).size(), qsizetype(2));

    // Private and back: an empty carrier whose look-ups fill again.
    QTest::mouseClick(form->trasladoSection()->modoButtons()->segmentButton(QStringLiteral("02")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(t->privadoBlock()->isVisibleTo(t), 5000);
    QTest::mouseClick(form->trasladoSection()->modoButtons()->segmentButton(QStringLiteral("01")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(t->publicoBlock()->isVisibleTo(t), 5000);
    // Leaving public transport empties the carrier, typed values included. The fields then count
    // as untouched, which is why the same RUC now fills MTC-99 and Otra SAC where earlier the
    // typed values were kept.
    QVERIFY(t->rucField()->text().isEmpty() && t->razonField()->text().isEmpty() && t->mtcField()->text().isEmpty());
    QTest::keyClicks(t->rucField(), QStringLiteral("20600000001"));
    QTRY_COMPARE_WITH_TIMEOUT(t->mtcField()->text(), QStringLiteral("MTC-99"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(t->razonField()->text(), QStringLiteral("Otra SAC"), 5000);

    // The company's own RUC is refused while typing and not looked up.
    t->rucField()->selectAll();
    // The selection makes the typed number replace the old RUC. No button or Return is involved,
    // so the refusal comes from typing alone.
    QTest::keyClicks(t->rucField(), QStringLiteral("20100070970"));
    QTRY_VERIFY_WITH_TIMEOUT(t->rucWrap()->errorText().startsWith(QStringLiteral("El transportista no puede ser la misma")),
                             5000);
    QCOMPARE(f.service.requestsTo("GET", rucLookup("20100070970")).size(), qsizetype(0));
}

// Fills a whole public-transport guide through the widgets, step by step, submits it and compares
// the request body with a stored one. Any change to what a field writes into the state or how the
// body is built shows up here.
void TstGuiaRemitenteSecciones::cuerpoTecleadoEnLasSecciones()
{
    Secciones f;
    // The name and the MTC number come with spaces around them on purpose: the checks below expect
    // "Cliente SAC" and "MTC-1" in the fields, so the trimming is covered too.
    f.service.on("GET", rucLookup("20512345678"),
                 FakeResponse::json(200, "{\"ruc\":\"20512345678\",\"razon_social\":\" Cliente SAC \"}"));
    f.service.on("GET", rucLookup("20600000001"),
                 FakeResponse::json(200, "{\"ruc\":\"20600000001\",\"razon_social\":\"Trans SAC\"}"));
    f.service.on("GET", mtcRucLookup("20600000001"), FakeResponse::json(200, "{\"nro_mtc\":\" MTC-1 \"}"));
    f.service.on("POST", kFacturacionGuias,
                 FakeResponse::json(200, kGuiaRemitenteCreada));
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(Secciones::listo(*sheet), 5000);
    GuiaRemitenteEmitirSheet *form = sheet.get();
    GuiaRemitenteEmitirSheetState &e = form->estado();
    // The dates come from the system's modal picker: set as it would.
    e.fechaEmision = QDate(2026, 3, 1);
    // The stored body is a constant, so the dates have to be fixed and not depend on today.
    e.fechaTraslado = QDate(2026, 3, 1);
    e.fechaEntregaBienes = QDate(2026, 3, 2);

    GuiaParteFields *dest = form->destinatarioSection()->destinatarioFields();
    QTest::keyClicks(dest->numeroField(), QStringLiteral("20512345678"));
    // The look-up starts from the typed number alone; its name must be in place before the step is
    // validated.
    QTRY_COMPARE_WITH_TIMEOUT(dest->nombreField()->text(), QStringLiteral("Cliente SAC"), 10000);
    GuiaRemitenteTrasladoSection *tr = form->trasladoSection();
    QTest::keyClicks(tr->pesoField(), QStringLiteral("12,5"));
    QTest::mouseClick(tr->transbordoSwitch(), Qt::LeftButton);
    QTest::mouseClick(tr->modoButtons()->segmentButton(QStringLiteral("01")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(e.indicadorTransbordo && e.esTransportePublico(), 5000);
    avanzar(*sheet);
    QCOMPARE(sheet->step(), 1);

    GuiaRemitenteRutaSection *ruta = form->rutaSection();
    QTest::keyClicks(ruta->partidaField()->placeField(), QStringLiteral("Av. Grau 1 "));
    QTest::keyClicks(ruta->llegadaField()->placeField(), QStringLiteral("Calle Lima 2"));
    // The places as the points' cascades report them.
    e.onRutaUbigeoChanged(QStringLiteral("150101"), true,
                          UbigeoPick(QStringLiteral("LIMA"), QStringLiteral("LIMA"), QStringLiteral("LIMA"), QString(), 1));
    // The flag tells the points apart: true is the departure, false the arrival.
    e.onRutaUbigeoChanged(QStringLiteral("110101"), false,
                          UbigeoPick(QStringLiteral("ICA"), QStringLiteral("ICA"), QStringLiteral("ICA"), QString(), 2));
    QTRY_VERIFY_WITH_TIMEOUT(e.llegadaPick.has_value(), 5000);
    avanzar(*sheet);
    QCOMPARE(sheet->step(), 2);

    GuiaRemitenteTransporteSection *t = form->transporteSection();
    QTest::keyClicks(t->rucField(), QStringLiteral("20600000001"));
    // All three conditions are needed: name and MTC number come from separate look-ups, and the
    // loading flag must be down before the guide is sent.
    QTRY_VERIFY_WITH_TIMEOUT(t->razonField()->text() == QStringLiteral("Trans SAC")
                                 && t->mtcField()->text() == QStringLiteral("MTC-1") && !e.transpRucLoading,
                             10000);
    QWidget *manual = t->manualSection();
    // The manual vehicle and driver fields are reached by object name, so renaming one makes
    // findChild() return null here.
    QTest::keyClicks(manual->findChild<QLineEdit *>(QStringLiteral("manual-placa-pri")), QStringLiteral("ABC-123"));
    QTest::keyClicks(manual->findChild<QLineEdit *>(QStringLiteral("manual-dni-pri")), QStringLiteral("12345678"));
    QTest::keyClicks(manual->findChild<QLineEdit *>(QStringLiteral("manual-nombres-pri")), QStringLiteral("Juan"));
    QLineEdit *apellidos = manual->findChild<QLineEdit *>(QStringLiteral("manual-apellidos-pri"));
    QTest::keyClicks(apellidos, QStringLiteral("P"));
    // The accented letter goes as its own key event with its text given, between the plain
    // letters, so the surname covers a non-ASCII character.
    QTest::sendKeyEvent(QTest::Click, apellidos, Qt::Key_Eacute, QStringLiteral("é"), Qt::NoModifier);
    QTest::keyClicks(apellidos, QStringLiteral("rez"));
    QTest::keyClicks(manual->findChild<QLineEdit *>(QStringLiteral("manual-licencia-pri")), QStringLiteral("Q12345678"));
    // A goods line is found by its key, not by its position; a new form already has one line, so
    // front() is valid.
    QWidget *linea = form->lineasSection()->bloque(e.lineas.lineas().front().key);
    QTest::keyClicks(linea->findChild<MaterialDescripcionCatalogoOverlayField *>()->editor(), QStringLiteral("Cemento"));
    QLineEdit *cantidad = linea->findChild<QLineEdit *>(QStringLiteral("cantidad"));
    // Selected first so that "10" replaces whatever the quantity already holds.
    cantidad->selectAll();
    QTest::keyClicks(cantidad, QStringLiteral("10"));

    // The spy must exist before submit(), as the signal is emitted while the task runs. A
    // successful send ends the form exactly once and makes exactly one POST.
    QSignalSpy emitida(sheet.get(), &GuiaRemitenteEmitirSheet::terminada);
    runTask(sheet->submit());
    QCOMPARE(emitida.size(), 1);
    const QList<FakeRequest> enviados = f.service.requestsTo("POST", kFacturacionGuias);
    QCOMPARE(enviados.size(), 1);
    QCOMPARE(enviados.first().body, guia_test::kCuerpoPublicoTipeado);
}

void TstGuiaRemitenteSecciones::temaCambiadoTrasConstruir()
{
    // The consignee's and the buyer's fields, built in the light theme, then
    // the theme changes under them.
    Secciones f;
    auto sheet = f.abrir();
    QTRY_VERIFY_WITH_TIMEOUT(Secciones::listo(*sheet), 5000);
    GuiaDestinatarioSection *destinatario = sheet->destinatarioSection();
    // Keyed by label pointer, so the comparison at the end requires the very same labels with the
    // very same colours. The minimum of four keeps an empty result from passing.
    const QHash<QLabel *, QColor> claros = labelTextColours(destinatario);
    QVERIFY(claros.size() >= 4);
    useTheme(true);
    // Returns the offending texts themselves, which the failure message then prints.
    const QStringList oscuros = textsTooDarkForTheDarkTheme(destinatario);
    QVERIFY2(oscuros.isEmpty(), qPrintable(oscuros.join(QStringLiteral(", "))));
    useTheme(false);
    // Going back to light must restore each colour exactly, so no label may keep a colour from the
    // dark theme.
    QCOMPARE(labelTextColours(destinatario), claros);
}

// Saves pictures of the three steps for each transport form: 3 forms, 3 steps, 2 widths and 2
// themes make 36. Without the environment variable the test is skipped, not failed.
void TstGuiaRemitenteSecciones::fotosDeLosPasos()
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("Pictures only for a snapshot run.");
    // Each form gets its own fixture and sheet, so nothing carries over from the one before.
    for (const QString &forma : {QStringLiteral("privado"), QStringLiteral("publico"), QStringLiteral("m1l")}) {
        Secciones f(kDosSucursales);
        auto sheet = f.abrir();
        QTRY_VERIFY_WITH_TIMEOUT(Secciones::listo(*sheet), 5000);
        GuiaRemitenteEmitirSheetState &e = sheet->estado();
        guia_test::completarRemitentePrivado(e);
        if (forma != QLatin1String("privado")) {
            // The mode goes first because a change of mode can leave the carrier empty, as the RUC
            // test shows; the RUC and name are written afterwards. M1/L is then set on top of
            // public transport.
            e.aplicarModoTransporte(QStringLiteral("01"));
            e.transpRuc = QStringLiteral("20600000001");
            e.transpRazon = QStringLiteral("Trans SAC");
        }
        if (forma == QLatin1String("m1l"))
            e.aplicarModoM1L(true);
        e.postFrameSetState([] {});
        for (int paso = 0; paso < 3; ++paso) {
            // The first step is pictured as it opens; avanzar() validates the step being left, so
            // the filled data must be valid for all three forms.
            if (paso > 0)
                avanzar(*sheet);
            QCOMPARE(sheet->step(), paso);
            for (const int ancho : {390, 1280}) {
                // The height the content needs at that width, wrapped texts included.
                sheet->resize(ancho, std::max(sheet->sizeHint().height(),
                                              sheet->hasHeightForWidth() ? sheet->heightForWidth(ancho) : 0));
                for (const bool oscuro : {false, true}) {
                    useTheme(oscuro);
                    // Gives names such as guia_remitente_publico_paso1_390_oscuro, so no picture
                    // overwrites another.
                    fotografiar(sheet.get(), QStringLiteral("guia_remitente_%1_paso%2_%3_%4")
                                                 .arg(forma)
                                                 .arg(paso)
                                                 .arg(ancho)
                                                 .arg(oscuro ? QStringLiteral("oscuro") : QStringLiteral("claro")));
                }
            }
        }
        // The inner loop ends on dark, so light is restored for the next form and for whatever
        // runs afterwards.
        useTheme(false);
    }
}

KORVAN_UI_TEST_MAIN(TstGuiaRemitenteSecciones)

} // namespace tst_guia_remitente_secciones

#include "tst_guia_remitente_secciones.moc"
