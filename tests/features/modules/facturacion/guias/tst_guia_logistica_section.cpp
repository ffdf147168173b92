/*
 * Drives the logistics section of the guide form as a user would, with its catalogues served by a
 * fake HTTP service. A fixture loads the controllers once, and each test then builds a section
 * over its own GuiaLogisticaState. Picks and clicks write to that state immediately, so it is
 * compared directly, while slots and labels are awaited with the QTRY macros. Two further tests
 * cover colours after a theme change and pictures in both themes; they switch the shared theme and
 * put the light one back at the end.
 */
#include "label_colours.h"
#include "register_test_support.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include "core/api/http.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/facturacion/guias/domain/guia_logistica_models.h"
#include "features/modules/facturacion/ui/guias/guia_logistica_section.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"
#include "routes/conductores_routes.h"
#include "routes/ejecutoras_routes.h"
#include "routes/vehiculos_routes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace tst_guia_logistica_section {

using namespace test_routes;
using namespace test_support;

namespace {

// Member order matters: the controllers are built from the repositories, so these are declared
// first and destroyed last. The service itself belongs to the base and therefore outlives them
// all.
struct LogisticaFixture : RegisterServiceFixture
{
    EjecutorasRepository ejecutorasRepo{api<EjecutorasApi>()};
    VehiculosRepository vehiculosRepo{api<VehiculosApi>()};
    ConductoresRepository conductoresRepo{api<ConductoresApi>()};
    EjecutorasController ejecutoras{ejecutorasRepo};
    VehiculosController vehiculos{vehiculosRepo};
    ConductoresController conductores{conductoresRepo};

    // Answers must be registered before the refresh on the last line asks for them. Once the
    // constructor ends the catalogues are loaded, so a section built next can offer its choices
    // without waiting.
    LogisticaFixture()
    {
        // Vehicle 2 lacks a certificate and vehicle 4 is inactive. The makes decide the order in
        // the pickers: Hino, Scania, Volvo gives 3, 2, 1, whereas sorting by plate would give 1,
        // 3, 2.
        service.on("GET", kVehiculos,
                   FakeResponse::json(200, listOf(QList<QByteArray>{
                       "{\"id_vehiculo\":1,\"placa\":\"ABC123\",\"marca\":\"Volvo\",\"es_activo\":true,\"constancia\":\"151001\"}",
                       "{\"id_vehiculo\":2,\"placa\":\"XYZ987\",\"marca\":\"Scania\",\"es_activo\":true}",
                       "{\"id_vehiculo\":3,\"placa\":\"QWE111\",\"marca\":\"Hino\",\"es_activo\":true,\"constancia\":\"151003\"}",
                       "{\"id_vehiculo\":4,\"placa\":\"OLD000\",\"marca\":\"Ford\",\"es_activo\":false}"})));
        service.on("GET", kConductores,
                   FakeResponse::json(200, listOf(QList<QByteArray>{
                       "{\"id_conductor\":10,\"dni_conductor\":\"44556677\",\"nombre_conductor\":\"Ana María Pérez Ruiz\","
                       "\"licencia_conductor\":\"Q44556677\",\"es_activo\":true}",
                       "{\"id_conductor\":11,\"dni_conductor\":\"11223344\",\"nombre_conductor\":\"Luis\",\"es_activo\":true}"})));
        // The ids refer to the two lists above: driver 11, who has no licence, vehicle 3 as main
        // and vehicle 1 as secondary. Changing an id there breaks the prefill test.
        service.on("GET", kEjecutoras,
                   FakeResponse::json(200, listOf(QList<QByteArray>{
                       "{\"id_ejecutora\":5,\"nombre\":\"Obra Norte\",\"id_responsable\":11,\"id_vehiculo_principal\":3,"
                       "\"id_vehiculo_secundario\":1,\"es_activo\":true}"})));
        runTask(refreshGuiaLogisticaCatalogos(ejecutoras, vehiculos, conductores));
    }
    // Drops cached connections and gives the service up to five seconds to see them close while
    // the base is still alive. The result is discarded, so a slow close does not fail the test.
    ~LogisticaFixture()
    {
        networkManager().clearConnectionCache();
        (void)QTest::qWaitFor([this] { return service.connectionCount() == 0; }, 5000);
    }
};

// Returns the ids in the order shown, so callers check sorting as well as content. Entries without
// data carry no id and are left out.
QList<qint64> offered(const QComboBox *box)
{
    QList<qint64> ids;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).isValid())
            ids << box->itemData(i).toLongLong();
    return ids;
}

// setCurrentIndex does not emit activated, which Qt reserves for a user's choice, so the signal is
// sent by hand. An id that is not offered gives index -1 and fails the test; that check leaves
// only this helper, not the calling test.
void pick(QComboBox *box, qint64 id)
{
    const int i = box->findData(id);
    QVERIFY2(i >= 0, qPrintable(QString::number(id)));
    box->setCurrentIndex(i);
    emit box->activated(i);
}

} // namespace

class TstGuiaLogisticaSection : public QObject
{
    Q_OBJECT
private slots:
    void pickersSeeTheWholeActiveList();
    void slotsOfferWhatNoOtherHolds();
    void ejecutoraPrefills();
    void disabledSectionIsInert();
    void followsAThemeChangedAfterBuilding();
    void snapshots();
};

void TstGuiaLogisticaSection::pickersSeeTheWholeActiveList()
{
    LogisticaFixture f;
    // The vehicles screen's search narrows its own list, never the pickers.
    f.vehiculos.setSearch(QStringLiteral("volvo"));
    // Confirms that the search really narrows the controller's list to the one Volvo, without
    // which the picker check below would prove nothing.
    QCOMPARE(f.vehiculos.activeFiltered().size(), 1);
    GuiaLogisticaState state;
    GuiaLogisticaSection section(state, f.ejecutoras, f.vehiculos, f.conductores);
    // Sorted by display name, the inactive one left out.
    QCOMPARE(offered(section.vehiculoBoxes().at(0)), (QList<qint64>{3, 2, 1}));
    QCOMPARE(offered(section.conductorBoxes().at(0)), (QList<qint64>{10, 11}));
    // Catalogues already loaded are not asked again.
    runTask(refreshGuiaLogisticaCatalogos(f.ejecutoras, f.vehiculos, f.conductores));
    // The single request is the one made by the fixture; the second refresh adds none.
    QCOMPARE(f.requestsTo("GET", kVehiculos), 1);
}

// A slot offers its own vehicle plus those no other slot holds. The active vehicles are 3, 2, 1 in
// display order, and the add button takes the first free one. After choosing 2 it adds 3, leaving
// 1 free for both slots, and the next click adds 1, leaving the main slot with only its own 2.
void TstGuiaLogisticaSection::slotsOfferWhatNoOtherHolds()
{
    LogisticaFixture f;
    GuiaLogisticaState state;
    int changes = 0;
    GuiaLogisticaSection section(state, f.ejecutoras, f.vehiculos, f.conductores);
    section.setOnChanged([&] { ++changes; });
    // There is nothing to add a secondary to until a main vehicle is chosen.
    QVERIFY(!section.agregarVehiculoButton()->isEnabled());
    pick(section.vehiculoBoxes().at(0), 2);
    QCOMPARE(changes, 1);
    // The button is fetched again on each retry, so the check still holds if the section replaces
    // its widgets in the meantime.
    QTRY_VERIFY(section.agregarVehiculoButton()->isEnabled());
    section.agregarVehiculoButton()->click();
    QTRY_COMPARE(section.vehiculoBoxes().size(), 2);
    QCOMPARE(state.idsVehiculosSecundarios, QList<qint64>{3});
    QCOMPARE(offered(section.vehiculoBoxes().at(0)), (QList<qint64>{2, 1}));
    QCOMPARE(offered(section.vehiculoBoxes().at(1)), (QList<qint64>{3, 1}));
    section.agregarVehiculoButton()->click();
    QTRY_COMPARE(section.vehiculoBoxes().size(), 3);
    // Two secondaries: the add button is gone.
    QVERIFY(!section.agregarVehiculoButton());
    QCOMPARE(offered(section.vehiculoBoxes().at(0)), QList<qint64>{2});
    // Removing a secondary offers it again and brings the add button back.
    QToolButton *quitar = nullptr;
    // Secondaries have remove buttons with the same tooltip, so the first found is used. It
    // belongs to vehicle 3, which is why the state keeps only 1 and the main slot offers 3 again.
    for (QToolButton *b : section.findChildren<QToolButton *>())
        if (!quitar && b->toolTip() == QStringLiteral("Quitar vehículo secundario"))
            quitar = b;
    QVERIFY(quitar);
    quitar->click();
    QCOMPARE(state.idsVehiculosSecundarios, QList<qint64>{1});
    QTRY_COMPARE(section.vehiculoBoxes().size(), 2);
    QVERIFY(section.agregarVehiculoButton());
    QCOMPARE(offered(section.vehiculoBoxes().at(0)), (QList<qint64>{3, 2}));

    // A vehicle without certificate says so under its slot.
    QTRY_VERIFY([&] {
        // Vehicle 1 has a certificate and vehicle 2, still the main one, has none. The notice is
        // placeholder text, so the field's own text must be empty for it to show.
        for (const QLineEdit *e : section.findChildren<QLineEdit *>())
            if (e->text().isEmpty() && e->placeholderText() == QStringLiteral("Sin constancia en Datos"))
                return true;
        return false;
    }());
}

// The secondary driver and the issuer are set beforehand so that both outcomes can be seen:
// choosing the unit removes the driver and keeps issuer "03".
void TstGuiaLogisticaSection::ejecutoraPrefills()
{
    LogisticaFixture f;
    GuiaLogisticaState state;
    state.idsConductoresSecundarios = {10};
    state.codEmisor = QStringLiteral("03");
    GuiaLogisticaSection section(state, f.ejecutoras, f.vehiculos, f.conductores);
    pick(section.ejecutoraBox(), 5);
    QCOMPARE(state.idConductor, std::optional<qint64>(11));
    QCOMPARE(state.idVehiculo, std::optional<qint64>(3));
    QCOMPARE(state.idsVehiculosSecundarios, QList<qint64>{1});
    QVERIFY(state.idsConductoresSecundarios.isEmpty());
    QCOMPARE(state.codEmisor, QStringLiteral("03"));
    // The driver without licence shows it in its summary.
    QTRY_VERIFY([&] {
        for (const QLabel *l : section.findChildren<QLabel *>())
            if (l->text() == QStringLiteral("— (sin licencia)"))
                return true;
        return false;
    }());
}

void TstGuiaLogisticaSection::disabledSectionIsInert()
{
    LogisticaFixture f;
    GuiaLogisticaState state;
    state.idVehiculo = 1;
    GuiaLogisticaSection section(state, f.ejecutoras, f.vehiculos, f.conductores);
    section.setSectionEnabled(false);
    QVERIFY(!section.vehiculoBoxes().at(0)->isEnabled());
    // With vehicle 1 chosen this button would normally be enabled, so its state here comes from
    // disabling the section.
    QVERIFY(!section.agregarVehiculoButton()->isEnabled());
    // Sending activated by hand reaches the handler even though the box is disabled. The section
    // must therefore refuse the choice itself, and vehicle 1 stays.
    pick(section.vehiculoBoxes().at(0), 2);
    QCOMPARE(state.idVehiculo, std::optional<qint64>(1));
}

void TstGuiaLogisticaSection::followsAThemeChangedAfterBuilding()
{
    LogisticaFixture f;
    GuiaLogisticaState state;
    state.idVehiculo = 1;
    state.idConductor = 10;
    state.idsConductoresSecundarios = {11};
    GuiaLogisticaSection section(state, f.ejecutoras, f.vehiculos, f.conductores);
    section.resize(560, 1200);
    section.show();
    QVERIFY(section.findChild<QWidget *>(QStringLiteral("guiaConductorSunat")));
    // Titles, notes and the driver's SUNAT data, built in the light theme.
    const QHash<QLabel *, QColor> claros = labelTextColours(&section);
    // A lower bound on the labels found, so that the colour checks cannot pass on an empty or
    // nearly empty section.
    QVERIFY(claros.size() >= 15);
    useTheme(true);
    const QStringList oscuros = textsTooDarkForTheDarkTheme(&section);
    QVERIFY2(oscuros.isEmpty(), qPrintable(oscuros.join(QStringLiteral(", "))));
    useTheme(false);
    // The map is keyed by label pointer, so equality needs the same labels as before as well as
    // the same colours. Recreating labels on a theme change would fail here.
    QCOMPARE(labelTextColours(&section), claros);
}

void TstGuiaLogisticaSection::snapshots()
{
    LogisticaFixture f;
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget host;
        host.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(16, 16, 16, 16);
        GuiaLogisticaState state;
        // These ids put both cases of each kind into the picture: vehicle 3 with a certificate and
        // 2 without, driver 10 with a licence and 11 without.
        state.idEjecutora = 5;
        state.idVehiculo = 3;
        state.idsVehiculosSecundarios = {2};
        state.idConductor = 10;
        state.idsConductoresSecundarios = {11};
        column->addWidget(new GuiaLogisticaSection(state, f.ejecutoras, f.vehiculos, f.conductores));
        column->addStretch(1);
        // Taken after the section is in the layout, because the height hint depends on its
        // contents.
        host.resize(440, host.sizeHint().height());
        host.show();
        // The window must be on screen before it is captured.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        saveSnapshot(&host, dark ? QStringLiteral("guia_logistica_dark") : QStringLiteral("guia_logistica_light"));
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstGuiaLogisticaSection)

} // namespace tst_guia_logistica_section

#include "tst_guia_logistica_section.moc"
