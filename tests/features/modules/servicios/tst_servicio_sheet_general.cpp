/*
 * Tests the operation tab of the service sheet at two levels: the text and rate helpers of
 * servicio_general on plain values, and the tab itself driven through its widgets. For the second
 * kind the fixture registers the fake service's answers, loads the registers from them and opens a
 * sheet. What a test types or picks is then checked on the sheet, which holds the chosen ids and
 * texts, and on the tab, which shows them. Answers must be registered before the refresh or
 * opening that reads them. A stored service is given twice from the same JSON: as the row that
 * opens the sheet and as the answer to its detail read.
 */
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/servicios/ui/servicio_sheet_general.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_date_field.h"
#include "features/general/ui/modal_panel_route.h"
#include "routes/clientes_routes.h"
#include "routes/conductores_routes.h"
#include "routes/fletes_routes.h"
#include "routes/vehiculos_routes.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "ui_test_main.h"
#include "widgets/elided_text_label.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_fields.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

namespace tst_servicio_sheet_general {

using namespace test_routes;
using namespace servicio_sheet_test;

namespace {

// Builds an active rate for the helper tests, which need no service. An empty origin or
// destination leaves the optional field unset instead of storing an empty text, so a test can tell
// a rate without a place from one whose place is blank. The default amount of 100 gives the short
// label an amount that stripTrailingAmount can take off.
Flete flete(qint64 id, std::optional<qint64> cliente, const QString &origen = {}, const QString &destino = {},
            double monto = 100)
{
    Flete f;
    f.idFlete = id;
    f.idCliente = cliente;
    if (!origen.isEmpty())
        f.lugarOrigenDetalle = origen;
    if (!destino.isEmpty())
        f.lugarDestinoDetalle = destino;
    f.montoBase = Decimal::fromDouble(monto);
    f.esActivo = true;
    return f;
}

// `more` holds raw JSON members without a leading comma; the comma is added here only when there
// is something to append, so fleteJson(2, 9) still closes as valid JSON. The amount 1200.5 and the
// tariff "viaje" are shared by all rates made here, and the rate card test expects them as
// 1,200.50 and "Por viaje".
QByteArray fleteJson(int id, int cliente, const QByteArray &more = {})
{
    return "{\"id_flete\":" + QByteArray::number(id) + ",\"id_cliente\":" + QByteArray::number(cliente)
           + ",\"es_activo\":true,\"monto_base\":1200.5,\"moneda\":\"PEN\",\"tipo_tarifa\":\"viaje\""
           + (more.isEmpty() ? QByteArray() : "," + more) + "}";
}

// Collects the texts of the labels named "detailValue" at any depth under the host. Visibility
// plays no part in the search, so a list of two values proves that the third row does not exist,
// not merely that it is hidden. The tests compare whole lists, which makes the order of the rows
// part of the check.
QStringList detailValues(QWidget *host)
{
    QStringList out;
    for (QLabel *l : host->findChildren<QLabel *>("detailValue"))
        out.append(l->text());
    return out;
}

QStringList comboTexts(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

// Picks an entry by the id kept in its item data, not by its text or position. setCurrentIndex
// emits currentIndexChanged but not activated, and nothing at all when the index is already
// current, so pick a different entry to see a reaction. A missing id records a failure and leaves
// this helper, but the calling test runs on to its next line.
void choose(QComboBox *box, qint64 id)
{
    const int i = box->findData(id);
    QVERIFY2(i >= 0, qPrintable(QString::number(id)));
    box->setCurrentIndex(i);
}

// The tab's fixture: the sheet's registers with customers, rates, units,
// drivers and vehicles loaded from the fake service.
struct GeneralFixture : Fixture
{
    // The customers, rates, units, drivers and vehicles are chosen together, and the tests count
    // on their ids. Changing one entry here can change which rate is picked on its own, which
    // label falls back to an id, or how many entries a combo box offers.
    GeneralFixture()
    {
        service.on("GET", kClientes,
                   FakeResponse::json(200, listOf({clienteJson(7, "20123456789", "ALFA BETA S.A."),
                                                   clienteJson(9, "20555555555", "CARGA SUR"),
                                                   clienteJson(11, "20999999999", "DOBLE SAC")})));
        // Three cases of rates per customer: customer 7 has one, customer 9 has two without
        // places, and customer 11 has rate 4 listed twice with different destinations. Rate 1 has
        // a four-part origin, which is long enough to need the second line on the card.
        service.on("GET", kFletes,
                   FakeResponse::json(200, listOf({fleteJson(1, 7, "\"lugar_origen_detalle\":\"LIMA / LIMA / ATE / KM 5\","
                                                                   "\"lugar_destino_detalle\":\"ICA\""),
                                                   fleteJson(2, 9), fleteJson(3, 9),
                                                   fleteJson(4, 11, "\"lugar_destino_detalle\":\"PISCO\""),
                                                   fleteJson(4, 11, "\"lugar_destino_detalle\":\"NAZCA\"")})));
        // Unit 5 is complete, with responsible 1 and vehicles 11 and 12. Unit 6 has responsible 0,
        // no secondary vehicle, and main vehicle 13, which is left out of the vehicle list below
        // so that its label has to fall back to the id.
        provideEjecutoras({"{\"id_ejecutora\":5,\"nombre\":\"FLOTA NORTE\",\"id_responsable\":1,"
                           "\"id_vehiculo_principal\":11,\"id_vehiculo_secundario\":12,\"es_activo\":true}",
                           "{\"id_ejecutora\":6,\"nombre\":\"FLOTA SUR\",\"id_responsable\":0,"
                           "\"id_vehiculo_principal\":13,\"es_activo\":true}"});
        service.on("GET", kConductores,
                   FakeResponse::json(200, listOf({"{\"id_conductor\":1,\"dni_conductor\":\"10000001\","
                                                   "\"nombre_conductor\":\"ROSA QUISPE\",\"es_activo\":true}"})));
        service.on("GET", kVehiculos,
                   FakeResponse::json(200, listOf({"{\"id_vehiculo\":11,\"placa\":\"ABC123\",\"nombre_vehiculo\":\"TRACTO 1\",\"es_activo\":true}",
                                                   "{\"id_vehiculo\":12,\"placa\":\"XYZ789\",\"es_activo\":true}"})));
        // The refreshes come after the answers above are registered, because each one reads its
        // register from the fake service at this point. A test that needs other rates later has to
        // register a new answer and refresh again.
        runTask(providers.get<ClientesController>().refresh(true));
        runTask(providers.get<FletesController>().refresh(true));
        runTask(providers.get<ConductoresController>().refresh(true));
        runTask(providers.get<VehiculosController>().refresh(true));
        // The register screens' searches narrow nothing the sheet offers.
        providers.get<ClientesController>().setSearch("zzz");
        providers.get<FletesController>().setSearch("zzz");
        providers.get<EjecutorasController>().setSearch("zzz");
        providers.get<ConductoresController>().setSearch("zzz");
        providers.get<VehiculosController>().setSearch("zzz");
    }

    // Opens the sheet on its operation tab, which is page 5. Only a service with an id has a
    // detail to wait for, and its answer must have been registered with stored() beforehand; a new
    // service, passed as nullopt, skips the wait. The returned tab goes away with the sheet, so a
    // test that deletes the sheet must take the pointer from its next call.
    ServicioSheetGeneralTab *openOperacion(std::optional<Servicio> s)
    {
        open(std::move(s));
        if (sheet->idServicio())
            waitDetail();
        sheet->goToTab(5);
        return sheet->generalTab();
    }
};

} // namespace

// Qt Test runs the slots in the order declared here and pairs each one with the slot of the same
// name ending in _data, running it once per row. The first group calls helper functions directly.
// The second group builds a new GeneralFixture in each run, so no choice carries over from one row
// to the next.
class TstServicioSheetGeneral : public QObject
{
    Q_OBJECT
private slots:
    void stripTrailingAmount_data();
    void stripTrailingAmount();
    void ubicacionTwoLines_data();
    void ubicacionTwoLines();
    void lugarVirtual_data();
    void lugarVirtual();
    void fleteLabels();
    void fletesDelClienteCollapse();
    void materialCantidad_data();
    void materialCantidad();
    void logisticsLabels();

    void newServiceShowsIdentificationUntilAGuideNumber();
    void clientChoosesItsOnlyRate_data();
    void clientChoosesItsOnlyRate();
    void rateCardShowsTwoLineOrigin();
    void unitFillsDriverAndVehicles();
    void virtualPlacesFromTheChosenRate();
    void sectionsFollowTariffAndTicket();
    void footerLayouts();
    void requiredMarksUntilChosen();
    void busyWhileSaving();
    void startBlockOfTheShippersGuide_data();
    void startBlockOfTheShippersGuide();
    void snapshots_data();
    void snapshots();
};

// The amount goes together with the separator before it, so "LIMA → ICA · S/ 1,200.50" leaves
// "LIMA → ICA" without a dangling dot. The space after the currency is optional and its case does
// not matter. An unlisted currency such as EUR stays, as does an amount followed by more text. A
// trailing dash is removed even when there was no amount after it.
void TstServicioSheetGeneral::stripTrailingAmount_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("soles") << QString::fromUtf8("LIMA → ICA · S/ 1,200.50") << QString::fromUtf8("LIMA → ICA");
    QTest::newRow("dollars tight") << "RUTA USD1200" << "RUTA";
    QTest::newRow("lower-case code") << "RUTA - pen 12.5  " << "RUTA";
    QTest::newRow("dollar sign") << "RUTA $ 3" << "RUTA";
    QTest::newRow("other currency kept") << "RUTA EUR 300" << "RUTA EUR 300";
    QTest::newRow("only trailing dashes") << QString::fromUtf8("RUTA —") << "RUTA";
    QTest::newRow("amount not at the end") << "S/ 10 RUTA" << "S/ 10 RUTA";
}

void TstServicioSheetGeneral::stripTrailingAmount()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(servicio_general::stripTrailingAmount(value), expected);
}

// The text is split at slashes, the parts are trimmed and blank parts are dropped before counting.
// The first three parts share line one and the rest share line two. In "A//B/C/D/E" the gap takes
// no place, so the result is "A · B · C" over "D · E"; with three parts or fewer there is no line
// break at all.
void TstServicioSheetGeneral::ubicacionTwoLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blanks and slashes") << " / / " << "";
    QTest::newRow("one") << " LIMA " << "LIMA";
    QTest::newRow("two") << "LIMA/ ATE" << QString::fromUtf8("LIMA · ATE");
    QTest::newRow("three") << "A / B / C" << QString::fromUtf8("A · B · C");
    QTest::newRow("four") << "LIMA / LIMA / ATE / KM 5" << QString::fromUtf8("LIMA · LIMA · ATE\nKM 5");
    QTest::newRow("five with gaps") << "A//B/C/D/E" << QString::fromUtf8("A · B · C\nD · E");
}

void TstServicioSheetGeneral::ubicacionTwoLines()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(servicio_general::fmtUbicacionTwoLines(text), expected);
}

// The `none` column exists because an expected empty text could not tell an absent place from a
// present but empty one. A CR LF pair becomes a single space, not two, and a text over 200
// characters is cut to its first 200.
void TstServicioSheetGeneral::lugarVirtual_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("none");
    QTest::newRow("blank") << "  \n " << "" << true;
    QTest::newRow("two lines made one") << QString::fromUtf8("A · B · C\r\nD") << QString::fromUtf8("A · B · C D") << false;
    QTest::newRow("250 characters") << QString(250, QLatin1Char('X')) << QString(200, QLatin1Char('X')) << false;
}

void TstServicioSheetGeneral::lugarVirtual()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, none);
    const std::optional<QString> got = servicio_general::lugarParaDocumentoVirtual(text);
    // Presence is compared first and the text only when there is one, so in a row that expects
    // none the `expected` column is not used.
    QCOMPARE(!got.has_value(), none);
    if (got)
        QCOMPARE(*got, expected);
}

void TstServicioSheetGeneral::fleteLabels()
{
    Flete f = flete(3, 7, " LIMA / ATE ", "ICA");
    // Both the detail and the place are set for the origin, and the label must take the detail;
    // "IGNORADO" appearing in the result would show that the order of preference had changed.
    f.origenLugar = "IGNORADO";
    QCOMPARE(servicio_general::fleteLabelRuta(f), QString::fromUtf8("LIMA / ATE → ICA"));
    // The two steps differ on purpose: fleteLabelRuta trims the outer blanks but keeps the slash,
    // and prettyFleteLabel then turns each slash, with whatever blanks surround it, into a middle
    // dot. The arrow between origin and destination is left as it is.
    QCOMPARE(servicio_general::prettyFleteLabel(servicio_general::fleteLabelRuta(f)), QString::fromUtf8("LIMA · ATE → ICA"));
    QCOMPARE(servicio_general::prettyFleteLabel("A/B  /   C"), QString::fromUtf8("A · B · C"));
    Flete soloDestino = flete(4, 7);
    // Without a destination detail the label falls back to the destination place, and with no
    // origin there is neither an arrow nor a gap before it.
    soloDestino.destinoLugar = "PISCO";
    QCOMPARE(servicio_general::fleteLabelRuta(soloDestino), QStringLiteral("PISCO"));
    Flete sinLugares = flete(5, 7);
    sinLugares.descripcionRuta = "RUTA LARGA";
    // With neither origin nor destination the route label is the rate's own display name. The test
    // compares against displayName() and not a literal, so the wording of that name can change
    // without breaking this check.
    QCOMPARE(servicio_general::fleteLabelRuta(sinLugares), sinLugares.displayName());
    // The meta field shows the short label without its amount.
    QCOMPARE(servicio_general::stripTrailingAmount(servicio_general::fleteLabelCorto(f)),
             QString::fromUtf8("LIMA / ATE → ICA"));
    // The card's places: none gives two empty texts; no place or detail shows empty.
    QCOMPARE(servicio_general::buildOrigenDestinoForFlete(nullptr), (std::pair<QString, QString>{}));
    // `sinLugares` has a route description, yet its origin stays empty: the description serves the
    // label and does not stand in for a place on the card.
    QCOMPARE(servicio_general::buildOrigenDestinoForFlete(&sinLugares).first, QString());
}

void TstServicioSheetGeneral::fletesDelClienteCollapse()
{
    // Rate 4 appears twice for customer 11 with other entries in between, so collapsing has to
    // work by id and not just on neighbours. Rate 6 has no customer and must turn up in nobody's
    // list.
    const QList<Flete> activos{flete(4, 11, {}, "PISCO"), flete(1, 7), flete(4, 11, {}, "NAZCA"), flete(2, 9),
                               flete(3, 9), flete(6, std::nullopt)};
    const QList<Flete> doble = servicio_general::fletesDelCliente(activos, 11);
    QCOMPARE(doble.size(), 1);
    // Of two entries with the same id the later one wins: PISCO comes first in the list and NAZCA
    // replaces it.
    QCOMPARE(doble.first().lugarDestinoDetalle, std::optional<QString>("NAZCA"));
    // Listed twice counts twice: it is not chosen on its own.
    QCOMPARE(servicio_general::fleteUnicoDelCliente(activos, 11), std::nullopt);
    QCOMPARE(servicio_general::fleteUnicoDelCliente(activos, 7), std::optional<qint64>(1));
    QCOMPARE(servicio_general::fleteUnicoDelCliente(activos, 9), std::nullopt);
    QCOMPARE(servicio_general::fletesDelCliente(activos, 9).size(), 2);
    // A missing customer gives an empty list. It is not matched against rate 6, whose customer is
    // missing too, so a sheet without a customer offers no rates.
    QVERIFY(servicio_general::fletesDelCliente(activos, std::nullopt).isEmpty());
    // Both lookups come back empty: one has no id to look for, the other asks for rate 1, which
    // exists in `activos` but not in the list already narrowed to customer 11.
    QVERIFY(!servicio_general::findFleteById(doble, std::nullopt));
    QVERIFY(!servicio_general::findFleteById(doble, 1));
}

void TstServicioSheetGeneral::materialCantidad_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 25.0 << "25";
    QTest::newRow("almost whole") << 3.0000000001 << "3";
    QTest::newRow("half") << 25.5 << "25.5";
    QTest::newRow("four decimals") << 1.23456 << "1.2346";
    QTest::newRow("trailing zeros") << 2.1 << "2.1";
    QTest::newRow("rounds to whole at four") << 7.99999 << "8";
}

void TstServicioSheetGeneral::materialCantidad()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(servicio_general::fmtMaterialCantidadGuia(value), expected);
}

void TstServicioSheetGeneral::logisticsLabels()
{
    Conductor sinNombre;
    sinNombre.idConductor = 2;
    sinNombre.dniConductor = "44556677";
    Vehiculo sinNombreV;
    sinNombreV.idVehiculo = 12;
    sinNombreV.placa = "XYZ789";
    // Starts as a copy of the unnamed vehicle and then gets its own id, plate and name, so the two
    // differ just in what the label uses.
    Vehiculo conNombre = sinNombreV;
    conNombre.idVehiculo = 11;
    conNombre.placa = "ABC123";
    conNombre.nombreVehiculo = "TRACTO";
    const QString dash = QString::fromUtf8("—");
    // The fallbacks run in steps. No id gives a dash; an id that is not in the list gives "ID 9";
    // a driver found without a name shows the document number, and a vehicle found without a name
    // shows the plate alone. A named vehicle shows plate and name joined by a hyphen.
    QCOMPARE(servicio_general::conductorLabel({sinNombre}, std::nullopt), dash);
    QCOMPARE(servicio_general::conductorLabel({sinNombre}, 2), QStringLiteral("44556677"));
    QCOMPARE(servicio_general::conductorLabel({sinNombre}, 9), QStringLiteral("ID 9"));
    QCOMPARE(servicio_general::vehiculoLabel({sinNombreV, conNombre}, 12), QStringLiteral("XYZ789"));
    QCOMPARE(servicio_general::vehiculoLabel({sinNombreV, conNombre}, 11), QStringLiteral("ABC123 - TRACTO"));
    QCOMPARE(servicio_general::vehiculoLabel({}, 11), QStringLiteral("ID 11"));
    QCOMPARE(servicio_general::vehiculoLabel({}, std::nullopt), dash);
}

// Follows a new service from its first view to the moment a shipper's guide number is typed. That
// number is the switch: before it the customer, material and footer parts are hidden, and typing
// it brings out the customer and material parts.
void TstServicioSheetGeneral::newServiceShowsIdentificationUntilAGuideNumber()
{
    GeneralFixture f;
    ServicioSheetGeneralTab *tab = f.openOperacion(std::nullopt);
    QVERIFY(tab);
    QCOMPARE(f.sheet->pages()->currentWidget(), tab);
    // A new sheet gets its pending code after the first frame; without one the field says when it comes.
    QCOMPARE(tab->expedienteField()->text(), f.sheet->codigoCtrl().text());
    QVERIFY(!tab->identificacionNota()->isVisible());
    // A code made of blanks counts as no code, so the field must show its placeholder sentence and
    // the note below it. refresh() makes the tab take up the text that was set on the controller
    // behind its back.
    f.sheet->codigoCtrl().setText("  ");
    tab->refresh();
    QCOMPARE(tab->expedienteField()->text(), QStringLiteral("Se asigna al guardar"));
    QVERIFY(tab->identificacionNota()->isVisible());
    QVERIFY(!tab->bloqueClienteFlete()->isVisible());
    QVERIFY(!tab->bloqueMateriales()->isVisible());
    QVERIFY(!tab->footer()->isVisible());
    QVERIFY(!tab->filaGuiaTransportista()->isVisible());

    // Real key events are sent one by one, so the field's own input handling runs. The lower-case
    // "t" must reach the sheet as "T", and the sections must appear from typing alone, with no
    // refresh() call in between.
    QTest::keyClicks(tab->numeroGuiaRemisionField(), "t001-45");
    QCOMPARE(f.sheet->numeroGuiaRemisionCtrl().text(), QStringLiteral("T001-45"));
    QVERIFY(tab->bloqueClienteFlete()->isVisible());
    QVERIFY(tab->bloqueMateriales()->isVisible());
    QCOMPARE(tab->headerClienteFlete()->titleLabel()->text(), QStringLiteral("Cliente y flete"));
    // The register searches hide nothing: every active customer is offered.
    QCOMPARE(comboTexts(tab->clienteCombo()),
             (QStringList{"20123456789 - ALFA BETA S.A.", "20555555555 - CARGA SUR", "20999999999 - DOBLE SAC"}));
    // The rate list stays disabled until a customer is chosen, since rates are offered per
    // customer.
    QVERIFY(!tab->fleteCombo()->isEnabled());
}

// `rates` counts the entries the combo box offers after collapsing, and `chosen` is the rate
// picked without the user, where 0 stands for none. The last row sets the two apart: customer 11
// sees one entry, but because the register lists it twice it is not picked automatically.
void TstServicioSheetGeneral::clientChoosesItsOnlyRate_data()
{
    QTest::addColumn<int>("cliente");
    QTest::addColumn<int>("rates");
    QTest::addColumn<int>("chosen");
    QTest::newRow("one rate") << 7 << 1 << 1;
    QTest::newRow("two rates") << 9 << 2 << 0;
    QTest::newRow("one rate listed twice") << 11 << 1 << 0;
}

void TstServicioSheetGeneral::clientChoosesItsOnlyRate()
{
    QFETCH(int, cliente);
    QFETCH(int, rates);
    QFETCH(int, chosen);
    GeneralFixture f;
    const QByteArray json = "\"codigo\":\"EXP-45\",\"numero_guia_remision\":\"T001-45\",\"estado_remitente\":\"completo\"";
    f.stored(5, json);
    ServicioSheetGeneralTab *tab = f.openOperacion(servicioDe(5, json));
    QVERIFY(tab->bloqueClienteFlete()->isVisible());
    QCOMPARE(tab->expedienteField()->text(), QStringLiteral("EXP-45"));
    QVERIFY(!tab->identificacionNota()->isVisible());

    choose(tab->clienteCombo(), cliente);
    QCOMPARE(f.sheet->idCliente(), std::optional<qint64>(cliente));
    QCOMPARE(tab->fleteCombo()->count(), rates);
    QVERIFY(tab->fleteCombo()->isEnabled());
    QCOMPARE(f.sheet->idFlete(), chosen ? std::optional<qint64>(chosen) : std::nullopt);
    // An automatic choice must also show in the combo box: index 0 is the sole entry, and -1 means
    // that nothing is selected even though entries exist.
    QCOMPARE(tab->fleteCombo()->currentIndex(), chosen ? 0 : -1);
    QCOMPARE(tab->fleteCardHost()->isVisible(), chosen != 0);
    // Where nothing was picked, the last entry is picked by hand: index 1 for customer 9 and index
    // 0 for customer 11. This proves that the card appears for a manual choice as well, and gives
    // the final step a rate to clear.
    if (!chosen) {
        choose(tab->fleteCombo(), tab->fleteCombo()->itemData(rates - 1).toLongLong());
        QVERIFY(f.sheet->idFlete());
        QVERIFY(tab->fleteCardHost()->isVisible());
    }
    // Another customer always clears the rate.
    choose(tab->clienteCombo(), cliente == 9 ? 11 : 9);
    // The second customer is 9 or 11 and not 7, because customer 7 would get rate 1 at once and
    // the clearing could not be seen.
    QVERIFY(!f.sheet->idFlete());
    QVERIFY(!tab->fleteCardHost()->isVisible());
}

void TstServicioSheetGeneral::rateCardShowsTwoLineOrigin()
{
    GeneralFixture f;
    const QByteArray json = "\"numero_guia_remision\":\"T001-45\",\"id_cliente\":7,\"id_flete\":1";
    f.stored(5, json);
    ServicioSheetGeneralTab *tab = f.openOperacion(servicioDe(5, json));
    QVERIFY(tab->fleteCardHost()->isVisible());
    QCOMPARE(detailValues(tab->fleteCardHost()),
             (QStringList{QString::fromUtf8("LIMA · LIMA · ATE\nKM 5"), QStringLiteral("ICA")}));
    QLabel *monto = tab->fleteCardHost()->findChild<QLabel *>("fleteMonto");
    // 1200.5 must show with two decimals, but either style of separators passes, so the check does
    // not hang on the number format in use.
    QVERIFY(monto->text().contains(QStringLiteral("1,200.50")) || monto->text().contains(QStringLiteral("1.200,50")));
    QCOMPARE(tab->fleteCardHost()->findChild<QLabel *>("fleteTipoTarifa")->text(), QStringLiteral("Por viaje"));

    // A rate of another customer shows no selection and no card; the id stays.
    f.sheet->setIdFlete(2);
    // The id is set on the sheet directly, past the combo box, and refresh() then shows it. Rate 2
    // belongs to customer 9 while the sheet still has customer 7, so it is not among the entries
    // offered. The tab must not erase an id merely because it cannot display it.
    tab->refresh();
    QCOMPARE(tab->fleteCombo()->currentIndex(), -1);
    QVERIFY(!tab->fleteCardHost()->isVisible());
    QCOMPARE(f.sheet->idFlete(), std::optional<qint64>(2));
}

void TstServicioSheetGeneral::unitFillsDriverAndVehicles()
{
    GeneralFixture f;
    // The service has a driver and a vehicle but no unit, and the ids 77 and 78 are in neither
    // register. The logistics part stays hidden because it follows the unit, not these ids.
    const QByteArray json = "\"numero_guia_remision\":\"T001-45\",\"id_conductor\":77,\"id_vehiculo\":78";
    f.stored(5, json);
    ServicioSheetGeneralTab *tab = f.openOperacion(servicioDe(5, json));
    QVERIFY(!tab->logisticsHost()->isVisible());
    QCOMPARE(comboTexts(tab->ejecutoraCombo()).size(), 2);

    // Choosing the unit overwrites the stored 77 and 78 with the unit's own responsible and
    // vehicles. Vehicle 12 has no name in the register, so its row shows just the plate.
    choose(tab->ejecutoraCombo(), 5);
    QCOMPARE(f.sheet->idEjecutora(), std::optional<qint64>(5));
    QCOMPARE(f.sheet->idConductor(), std::optional<qint64>(1));
    QCOMPARE(f.sheet->idVehiculo(), std::optional<qint64>(11));
    QCOMPARE(f.sheet->idVehiculoSecundario(), std::optional<qint64>(12));
    QVERIFY(tab->logisticsHost()->isVisible());
    QCOMPARE(detailValues(tab->logisticsHost()),
             (QStringList{"ROSA QUISPE", "ABC123 - TRACTO 1", "XYZ789"}));

    // Responsible 0: no driver; an unknown vehicle shows by its id; no secondary row.
    choose(tab->ejecutoraCombo(), 6);
    // Driver 1 and secondary vehicle 12 were set by unit 5 a moment ago, so this also proves that
    // switching units clears what the new unit lacks instead of keeping the old values.
    QCOMPARE(f.sheet->idConductor(), std::nullopt);
    QCOMPARE(f.sheet->idVehiculo(), std::optional<qint64>(13));
    QCOMPARE(f.sheet->idVehiculoSecundario(), std::nullopt);
    QCOMPARE(detailValues(tab->logisticsHost()), (QStringList{QString::fromUtf8("—"), "ID 13"}));
}

void TstServicioSheetGeneral::virtualPlacesFromTheChosenRate()
{
    GeneralFixture f;
    const QByteArray json = "\"numero_guia_remision\":\"T001-45\"";
    f.stored(5, json);
    f.openOperacion(servicioDe(5, json));
    // With no rate chosen the result is a pair of two absent values, not two empty texts.
    QCOMPARE(f.sheet->origenDestinoDesdeFleteSeleccionado(),
             (std::pair<std::optional<QString>, std::optional<QString>>{}));
    // Calls the sheet's handler directly; customer 7 has one rate, so rate 1 is chosen with it.
    // The card shows this origin on two lines, while here the line break before "KM 5" has become
    // a space.
    f.sheet->onClienteChanged(7);
    QCOMPARE(f.sheet->origenDestinoDesdeFleteSeleccionado(),
             (std::pair<std::optional<QString>, std::optional<QString>>{QString::fromUtf8("LIMA · LIMA · ATE KM 5"),
                                                                       QStringLiteral("ICA")}));
    // A rate without origin gives none for it.
    f.sheet->onClienteChanged(9);
    // Customer 9 has two rates and neither is chosen on its own, so rate 2 is set by hand.
    f.sheet->setIdFlete(2);
    QCOMPARE(f.sheet->origenDestinoDesdeFleteSeleccionado().first, std::nullopt);

    // A 250-character place is cut to 200; one of blanks and slashes is none.
    f.service.on("GET", kFletes,
                 FakeResponse::json(200, listOf({fleteJson(8, 9, "\"lugar_origen_detalle\":\"" + QByteArray(250, 'Q')
                                                                     + "\",\"lugar_destino_detalle\":\" / / \"")})));
    runTask(f.providers.get<FletesController>().refresh(true));
    // The new answer leaves customer 9 with a single rate, 8. The customer is already 9, yet the
    // call must run the choice again and replace rate 2, which the reloaded register no longer
    // holds.
    f.sheet->onClienteChanged(9);
    QCOMPARE(f.sheet->idFlete(), std::optional<qint64>(8));
    QCOMPARE(f.sheet->origenDestinoDesdeFleteSeleccionado(),
             (std::pair<std::optional<QString>, std::optional<QString>>{QString(200, QLatin1Char('Q')), std::nullopt}));
}

void TstServicioSheetGeneral::sectionsFollowTariffAndTicket()
{
    GeneralFixture f;
    // A bag tariff in capitals, its rate not active: the bag section shows.
    const QByteArray bolsa = "\"numero_guia_remision\":\"T001-45\",\"flete_tipo_tarifa\":\"BOLSA\",\"id_flete\":99";
    f.stored(5, bolsa);
    ServicioSheetGeneralTab *tab = f.openOperacion(servicioDe(5, bolsa));
    // Rate 99 is in no register, so the tariff can come only from the service's own
    // flete_tipo_tarifa, and "BOLSA" has to match whatever its case.
    QVERIFY(tab->bloqueBolsas()->isVisible());
    QVERIFY(!tab->bloquePesoTicket()->isVisible());
    QVERIFY(!tab->bloqueObservaciones()->isVisible());
    // One fixture serves three services in turn. The sheet takes its tab with it, so `tab` is
    // stale from here until the next openOperacion assigns it again.
    delete f.sheet;

    // A weighed ticket already numbered: weights and observations, the number read-only.
    const QByteArray tonelada = "\"numero_guia_remision\":\"T001-45\",\"flete_tipo_tarifa\":\"tonelada\","
                                "\"numero_ticket_peso\":\"TK-9\",\"peso_ticket\":25,\"observaciones\":\"Llegó tarde\"";
    f.stored(6, tonelada);
    tab = f.openOperacion(servicioDe(6, tonelada));
    QVERIFY(!tab->bloqueBolsas()->isVisible());
    QVERIFY(tab->bloquePesoTicket()->isVisible());
    QVERIFY(tab->numeroTicketField()->isReadOnly());
    QCOMPARE(tab->numeroTicketField()->text(), QStringLiteral("TK-9"));
    QVERIFY(tab->bloqueObservaciones()->isVisible());
    QCOMPARE(tab->observacionesEdit()->toPlainText(), QStringLiteral("Llegó tarde"));
    // Editing the box must write through to the sheet's controller at once; no save or refresh
    // comes between the two lines.
    tab->observacionesEdit()->setPlainText("Otra nota");
    QCOMPARE(f.sheet->observacionesCtrl().text(), QStringLiteral("Otra nota"));
    delete f.sheet;

    // No rate and no tariff: a trip, neither section.
    const QByteArray viaje = "\"numero_guia_remision\":\"T001-45\",\"peso_ticket\":25";
    f.stored(7, viaje);
    tab = f.openOperacion(servicioDe(7, viaje));
    // The stored weight of 25 does not bring up the weight section, since that follows the tariff.
    // It comes with visible observations all the same, unlike the first service, which had no
    // ticket data.
    QVERIFY(!tab->bloqueBolsas()->isVisible());
    QVERIFY(!tab->bloquePesoTicket()->isVisible());
    QVERIFY(tab->bloqueObservaciones()->isVisible());
}

void TstServicioSheetGeneral::footerLayouts()
{
    GeneralFixture f;
    // All three stages are complete here, and the confirm button is expected to be visible in that
    // state.
    const QByteArray json = "\"numero_guia_remision\":\"T001-45\",\"estado_remitente\":\"completo\","
                            "\"estado_transportista\":\"completo\",\"estado_ticket_peso\":\"completo\"";
    f.stored(5, json);
    f.pages.window.resize(1200, 900);
    ServicioSheetGeneralTab *tab = f.openOperacion(servicioDe(5, json));
    QVERIFY(tab->footer()->isVisible());
    QVERIFY(tab->confirmarButton()->isVisible());
    QCOMPARE(tab->papeleraButton()->text(), QStringLiteral("Papelera"));
    QCOMPARE(tab->papeleraButton()->toolTip(), QStringLiteral("Enviar a papelera"));
    // Waits for the layout to settle before comparing positions. The trash button must end to the
    // left of the save button, and the confirm button must lie above the save button. geometry()
    // is relative to the parent widget, so these comparisons need the buttons to share one.
    QTRY_VERIFY(tab->papeleraButton()->geometry().right() < tab->guardarButton()->geometry().left());
    QVERIFY(tab->confirmarButton()->geometry().bottom() < tab->guardarButton()->geometry().top());
}

void TstServicioSheetGeneral::requiredMarksUntilChosen()
{
    GeneralFixture f;
    ServicioSheetGeneralTab *tab = f.openOperacion(std::nullopt);
    QTest::keyClicks(tab->numeroGuiaRemisionField(), "T001-45");
    // Moves away from the operation tab first, so that finding page 5 at the end proves the
    // dialog's button led there.
    f.sheet->goToTab(1);
    // The task is started but not waited for, because it cannot finish until its dialog is
    // answered. The test finds the dialog, clicks the button that leads to the operation tab, and
    // only then collects the result, which is false because the data are still lacking.
    QCoro::Task<bool> asking = f.sheet->ensureMinimosParaVirtual(f.sheet->missingLabelsForVirtualGuia(), "Faltan datos");
    ModalPanelRoute *route = nullptr;
    QTRY_VERIFY((route = f.pages.window.findChild<ModalPanelRoute *>("servicioMinimosVirtualDialog")) && route->isVisible());
    route->findChild<QPushButton *>("servicioMinimosVirtualIrOperacion")->click();
    QCOMPARE(runTask(std::move(asking)), false);
    QCOMPARE(f.sheet->currentTab(), 5);
    const QString req = QStringLiteral("Requerido");
    QCOMPARE(tab->clienteField()->errorText(), req);
    QCOMPARE(tab->fleteField()->errorText(), req);
    QCOMPARE(tab->ejecutoraField()->errorText(), req);
    // One choice clears two marks: customer 7 has a single rate, so the rate is filled along with
    // the customer. The unit's mark has to stay until a unit is chosen, which shows that each
    // field is judged by itself.
    choose(tab->clienteCombo(), 7);
    QCOMPARE(tab->clienteField()->errorText(), QString());
    QCOMPARE(tab->fleteField()->errorText(), QString());
    QCOMPARE(tab->ejecutoraField()->errorText(), req);
    choose(tab->ejecutoraCombo(), 6);
    QCOMPARE(tab->ejecutoraField()->errorText(), QString());
}

void TstServicioSheetGeneral::busyWhileSaving()
{
    GeneralFixture f;
    const QByteArray json = "\"numero_guia_remision\":\"T001-45\",\"numero_ticket_peso\":\"TK-9\","
                            "\"flete_tipo_tarifa\":\"tonelada\"";
    f.stored(5, json);
    // The PUT is held back so that the sheet stays busy long enough to be examined. The three
    // stage patches answer immediately, so once the PUT is released nothing else holds the save
    // up.
    f.service.on("PUT", kServicios + "5", FakeResponse::json(200, "{}").heldBack());
    for (const char *stage : {"/remitente", "/transportista", "/ticket-peso"})
        f.service.on("PATCH", kServicios + "5" + QLatin1String(stage), FakeResponse::json(200, "{}"));
    ServicioSheetGeneralTab *tab = f.openOperacion(servicioDe(5, json));
    QVERIFY(tab->guardarButton()->isEnabled());
    // The spy is connected before the click; a request held before the connection would not be
    // counted and the wait below would time out.
    QSignalSpy held(&f.service, &FakeService::requestHeld);
    tab->guardarButton()->click();
    QTRY_VERIFY(f.sheet->guardando());
    QTRY_COMPARE_WITH_TIMEOUT(held.size(), 1, 10000);
    for (QPushButton *b : {tab->guardarButton(), tab->papeleraButton()})
        QVERIFY(!b->isEnabled());
    QVERIFY(tab->numeroGuiaRemisionField()->isReadOnly());
    QVERIFY(tab->numeroTicketField()->isReadOnly());
    f.service.releaseHeld();
    // After the release the sheet must leave its busy state by itself, and the controls locked for
    // saving must open again.
    QTRY_VERIFY_WITH_TIMEOUT(!f.sheet->guardando(), 10000);
    QVERIFY(tab->guardarButton()->isEnabled());
    QVERIFY(!tab->numeroGuiaRemisionField()->isReadOnly());
    // A ticket number already stored stays read-only.
    QVERIFY(tab->numeroTicketField()->isReadOnly());
}

// The flag decides whether the block includes the material part, and the second section's title
// has to follow it.
void TstServicioSheetGeneral::startBlockOfTheShippersGuide_data()
{
    QTest::addColumn<bool>("material");
    QTest::addColumn<QString>("titulo");
    QTest::newRow("virtual guide") << true << "Ejecutora y material";
    QTest::newRow("preliminary guide") << false << "Ejecutora";
}

void TstServicioSheetGeneral::startBlockOfTheShippersGuide()
{
    QFETCH(bool, material);
    QFETCH(QString, titulo);
    GeneralFixture f;
    ServicioSheetGeneralTab *tab = f.openOperacion(std::nullopt);
    QTest::keyClicks(tab->numeroGuiaRemisionField(), "T001-45");
    // The block is built next to the tab on the same sheet and owned by it. It has its own combo
    // boxes under other object names, but reads and writes the sheet's state, which is what the
    // rest of the test relies on.
    auto *block = new ServicioOperacionInicioRemitente(*f.sheet, material, f.sheet);
    block->show();
    QStringList titles;
    for (KorvanSectionHeader *h : block->findChildren<KorvanSectionHeader *>())
        titles.append(h->titleLabel()->text());
    QCOMPARE(titles, (QStringList{"Fecha, cliente y flete", titulo}));
    QCOMPARE(block->material() != nullptr, material);
    QCOMPARE(block->selectores()->clienteCombo->objectName(), QStringLiteral("remitente_cliente"));

    // One state: a choice in the block shows on the operation tab too.
    choose(block->selectores()->clienteCombo, 7);
    QCOMPARE(f.sheet->idFlete(), std::optional<qint64>(1));
    // isVisibleTo(block) asks whether the card would show within the block, so the answer does not
    // depend on whether the block's own parents are on screen.
    QVERIFY(block->selectores()->fleteCardHost->isVisibleTo(block));
    QCOMPARE(tab->clienteCombo()->currentData().toLongLong(), 7);
    choose(block->selectores()->ejecutoraCombo, 5);
    QCOMPARE(detailValues(block->selectores()->logisticsHost).first(), QStringLiteral("ROSA QUISPE"));

    QLineEdit *fecha = block->fechaGuiaRemitente()->lineEdit();
    fecha->setFocus();
    // The date is typed as day, month and year, and Return commits it. On this new service the
    // guide's date becomes the service date as well, so both must read 20 March 2026.
    QTest::keyClicks(fecha, "20/03/2026");
    QTest::keyClick(fecha, Qt::Key_Return);
    QCOMPARE(f.sheet->fechaGuiaRemision(), std::optional<QDate>(QDate(2026, 3, 20)));
    QCOMPARE(f.sheet->fechaServicio(), std::optional<QDate>(QDate(2026, 3, 20)));
}

void TstServicioSheetGeneral::snapshots_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    QTest::newRow("wide") << 1100 << false;
    QTest::newRow("phone") << 390 << false;
    QTest::newRow("wide dark") << 1100 << true;
}

void TstServicioSheetGeneral::snapshots()
{
    // Comes before the theme change and the fixture, so a run that takes no snapshots leaves
    // without building a sheet.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    QFETCH(int, width);
    QFETCH(bool, dark);
    useTheme(dark);
    const QString tema = dark ? QStringLiteral("_dark") : QString();
    GeneralFixture f;
    f.pages.window.resize(width, 1900);
    ServicioSheetGeneralTab *tab = f.openOperacion(std::nullopt);
    QTest::qWait(100);
    saveSnapshot(f.sheet, QStringLiteral("servicio_operacion_nuevo_%1").arg(width) + tema);
    // The empty new service is done; the second picture needs a stored service with all stages
    // complete, opened on a sheet of its own.
    delete f.sheet;

    const QByteArray json = "\"codigo\":\"EXP-45\",\"numero_guia_remision\":\"T001-45\",\"estado_remitente\":\"completo\","
                            "\"flete_tipo_tarifa\":\"tonelada\",\"numero_ticket_peso\":\"TK-9\",\"peso_ticket\":25,"
                            "\"estado_transportista\":\"completo\",\"estado_ticket_peso\":\"completo\","
                            "\"numero_guia_transportista\":\"V001-9\"";
    f.stored(5, json);
    tab = f.openOperacion(servicioDe(5, json));
    choose(tab->clienteCombo(), 7);
    choose(tab->ejecutoraCombo(), 5);
    QTest::qWait(200);
    saveSnapshot(f.sheet, QStringLiteral("servicio_operacion_completo_%1").arg(width) + tema);
    // The open lists: a customer's rates with their amounts, the units over their responsibles.
    choose(tab->clienteCombo(), 9);
    for (QComboBox *box : {tab->fleteCombo(), tab->ejecutoraCombo()}) {
        box->showPopup();
        QTest::qWait(100);
        // An open list lives in a top-level window of its own, so a picture of the sheet would
        // miss it; the window is reached through the box's view.
        saveSnapshot(box->view()->window(), QStringLiteral("servicio_operacion_lista_%1_%2").arg(box->objectName()).arg(width) + tema);
        box->hidePopup();
    }
    // Puts the light theme back after a dark row, because the theme outlives this fixture.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstServicioSheetGeneral)

} // namespace tst_servicio_sheet_general

#include "tst_servicio_sheet_general.moc"
