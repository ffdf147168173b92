/*
 * Drives the sender's guide tab of the service sheet against faked HTTP replies and checks which
 * stage it shows, what its summary card lists, what its actions send and when a guide is reported
 * as another client's. Tests that need a sheet build their own Fixture: records and replies are
 * set up first, then the sheet is opened, and for a stored service waitDetail runs before anything
 * is checked. After that they click the tab's widgets and read the result from the tab, the sheet
 * and the recorded requests. The table of RUC cases needs no sheet and calls the comparison
 * function directly.
 */
#include "features/modules/servicios/ui/servicio_sheet_flow_choice.h"
#include "features/modules/servicios/ui/servicio_sheet_remitente.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "features/general/ui/modal_panel_route.h"
#include "servicio_sheet_fixture.h"

#include "core/ui/local_document_picker.h"
#include "snapshot.h"
#include "ui_test_main.h"
#include "widgets/module_sheet_buttons.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace tst_servicio_sheet_remitente {

using namespace servicio_sheet_test;
using Estado = ServicioSheetRemitenteTab::Estado;

} // namespace tst_servicio_sheet_remitente

// The macro specialises a Qt template and has to stand at global scope, so the namespace is closed
// and reopened around it. It must also come before the first addColumn<Estado>.
Q_DECLARE_METATYPE(ServicioSheetRemitenteTab::Estado)

namespace tst_servicio_sheet_remitente {

namespace {

// The trade name and the legal name differ, which lets the card's client row show which one it
// uses: the test on whole lists expects ALFA.
const QByteArray kAlfa = "{\"id_cliente\":1,\"ruc_cliente\":\"20123456789\",\"razon_social\":\"ALFA BETA SAC\","
                         "\"nombre_comercial\":\"Alfa\",\"es_activo\":true}";
const QByteArray kJuan = "{\"id_conductor\":4,\"dni_conductor\":\"44556677\",\"nombre_conductor\":\"Juan Quispe\",\"es_activo\":true}";
const QByteArray kCamion = "{\"id_vehiculo\":6,\"placa\":\"ABC123\",\"nombre_vehiculo\":\"Volvo FH\",\"es_activo\":true}";

} // namespace

class TstServicioSheetRemitente : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init before each test function and each data row, so expert-context state left
    // by one does not reach the next.
    void init() { KorvanExpertContext::resetForTests(); }
    void shownStates_data();
    void shownStates();
    void createdOnDemandWaitsForTheDocument();
    void choiceResetsTheStage();
    void ocrSwitchNamesTheButton();
    void preliminaryGuideCreatesTheService();
    void resumenCard_data();
    void resumenCard();
    void resumenReadsWholeActiveLists();
    void observacionOpensTheDetail();
    void clienteCheck_data();
    void clienteCheck();
    void clienteCheckAppliesOnlyToAServiceWithoutGuide();
    void snapshots();
};

void TstServicioSheetRemitente::shownStates_data()
{
    QTest::addColumn<bool>("existente");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("eleccion");
    // The segment to click, or empty for none. The test leaves the click out when the chooser is
    // hidden.
    QTest::addColumn<Estado>("estado");
    QTest::addColumn<bool>("chooser");
    QTest::addColumn<QString>("seleccion");
    QTest::addColumn<bool>("preliminar");
    QTest::newRow("nuevo") << false << QByteArray() << QString() << Estado::noElegido << true << QString() << false;
    QTest::newRow("nuevo adjuntar") << false << QByteArray() << "automatico" << Estado::documento << true << "automatico"
                                    << true;
    QTest::newRow("nuevo virtual") << false << QByteArray() << "virtual" << Estado::virtualGuia << true << "virtual" << false;
    // No click happens here, as the chooser is hidden: a stored pending guide without a number
    // waits for its document, whatever the eleccion column holds.
    QTest::newRow("pendiente sin numero") << true << QByteArray("\"estado_remitente\":\"pendiente\"") << "virtual"
                                          << Estado::esperaDocumento << false << QString() << false;
    QTest::newRow("completo") << true << QByteArray("\"estado_remitente\":\"completo\",\"numero_guia_remision\":\"EG07-1\"")
                              << "automatico" << Estado::resumen << false << QString() << false;
    // The observed state alone leads to the summary; no guide number is needed for it.
    QTest::newRow("observado") << true << QByteArray("\"estado_remitente\":\"observado\"") << QString() << Estado::resumen
                               << false << QString() << false;
    // A stored "manual" shows as "Virtual"; a number keeps the stage out of the waiting notice.
    QTest::newRow("pendiente con numero manual")
        << true << QByteArray("\"estado_remitente\":\"pendiente\",\"modo_remitente\":\"manual\",\"numero_guia_remision\":\"EG07-9\"")
        << QString() << Estado::virtualGuia << true << "virtual" << false;
}

void TstServicioSheetRemitente::shownStates()
{
    QFETCH(bool, existente);
    QFETCH(QByteArray, json);
    QFETCH(QString, eleccion);
    QFETCH(Estado, estado);
    QFETCH(bool, chooser);
    QFETCH(QString, seleccion);
    QFETCH(bool, preliminar);
    Fixture f;
    if (existente) {
        // The same JSON is both the stored record and the service handed to the sheet, so the
        // expected stage does not depend on which of the two the tab has read.
        f.stored(3, json);
        f.open(servicioDe(3, json));
        f.waitDetail();
    } else {
        f.open(std::nullopt);
    }
    ServicioSheetRemitenteTab *tab = f.sheet->remitenteTab();
    QVERIFY(tab);
    QCOMPARE(f.sheet->pages()->widget(1), tab);
    // isVisibleTo asks whether the widget would show if the tab did. Plain isVisible would be
    // false for everything in a tab that is not the current page.
    if (!eleccion.isEmpty() && tab->chooser()->isVisibleTo(tab))
        tab->chooser()->segmentButton(eleccion)->click();
    QCOMPARE(tab->estado(), estado);
    QCOMPARE(tab->chooser()->isVisibleTo(tab), chooser);
    if (chooser)
        QCOMPARE(tab->chooser()->selected().value_or(QString()), seleccion);
    QCOMPARE(tab->avisoEspera()->isVisibleTo(tab), estado == Estado::esperaDocumento);
    // The upload section serves two stages: a stored service waiting for its document, and a new
    // one for which attaching was chosen.
    QCOMPARE(tab->subirSection()->isVisibleTo(tab), estado == Estado::esperaDocumento || estado == Estado::documento);
    QCOMPARE(tab->virtualBody()->isVisibleTo(tab), estado == Estado::virtualGuia);
    QCOMPARE(tab->resumenCard()->isVisibleTo(tab), estado == Estado::resumen);
    QCOMPARE(tab->preliminarRow()->isVisibleTo(tab), preliminar);
    // The preliminary form stays closed even in the row where its toggle line is shown, since it
    // takes a click to open it. The button for the cached document is hidden in all of these rows
    // too.
    QVERIFY(!tab->preliminarForm()->isVisibleTo(tab));
    QVERIFY(!tab->usarCacheButton()->isVisibleTo(tab));
}

void TstServicioSheetRemitente::createdOnDemandWaitsForTheDocument()
{
    Fixture f;
    f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":41}"));
    f.open(std::nullopt);
    ServicioSheetRemitenteTab *tab = f.sheet->remitenteTab();
    tab->chooser()->segmentButton("virtual")->click();
    QCOMPARE(tab->estado(), Estado::virtualGuia);
    // Another flow creates the service; no snapshot is loaded yet.
    QCOMPARE(runTask(f.sheet->ensureServiceExists()), qint64(41));
    QVERIFY(!f.sheet->servicio());
    // The new id alone moves the tab on. A stage worked out from the loaded service would still be
    // virtualGuia here, because servicio() is empty.
    QCOMPARE(tab->estado(), Estado::esperaDocumento);
    QVERIFY(tab->avisoEspera()->isVisibleTo(tab));
    QVERIFY(!tab->chooser()->isVisibleTo(tab));
    QVERIFY(!tab->virtualBody()->isVisibleTo(tab));
}

void TstServicioSheetRemitente::choiceResetsTheStage()
{
    Fixture f;
    f.open(std::nullopt);
    ServicioSheetRemitenteTab *tab = f.sheet->remitenteTab();
    tab->chooser()->segmentButton("virtual")->click();
    QCOMPARE(f.sheet->remitenteFlujo(), std::optional<QString>("virtual"));
    QCOMPARE(f.sheet->modoRemitente(), QStringLiteral("virtual"));
    f.sheet->numeroGuiaRemisionCtrl().setText("EG07-44");
    // The guide's date also becomes the service's date, which the next line checks.
    f.sheet->applyFechaGuiaRemitente(QDate(2026, 3, 2));
    QCOMPARE(f.sheet->fechaServicio(), std::optional<QDate>(QDate(2026, 3, 2)));
    // The same choice again changes nothing.
    tab->chooser()->segmentButton("virtual")->click();
    QCOMPARE(f.sheet->numeroGuiaRemisionCtrl().text(), QStringLiteral("EG07-44"));
    // Turned off so that the change of flow below has something to restore.
    tab->ocrSwitch()->setChecked(false);

    // Switching to another flow starts the stage over: number and guide date are cleared, the
    // state returns to pending and reading by OCR is on again. Without this, data typed for a
    // virtual guide would end up with an attached one.
    tab->chooser()->segmentButton("automatico")->click();
    QCOMPARE(f.sheet->remitenteFlujo(), std::optional<QString>("automatico"));
    QCOMPARE(f.sheet->numeroGuiaRemisionCtrl().text(), QString());
    QVERIFY(!f.sheet->fechaGuiaRemision());
    QCOMPARE(f.sheet->estadoRemitente(), QStringLiteral("pendiente"));
    QVERIFY(f.sheet->remitenteUsarOcr());
    // The sheet's flag and the switch are checked separately, as a reset of the flag could leave
    // the widget showing the old position.
    QVERIFY(tab->ocrSwitch()->isChecked());
    QVERIFY(!f.sheet->remitenteSoloAdjunto());
    QVERIFY(tab->chooser()->segmentButton("automatico")->isChecked());
    QVERIFY(!tab->chooser()->segmentButton("virtual")->isChecked());
}

void TstServicioSheetRemitente::ocrSwitchNamesTheButton()
{
    Fixture f;
    f.stored(3, "\"estado_remitente\":\"pendiente\"");
    f.open(servicioDe(3, "\"estado_remitente\":\"pendiente\""));
    f.waitDetail();
    ServicioSheetRemitenteTab *tab = f.sheet->remitenteTab();
    QCOMPARE(tab->subirButton()->text(), QStringLiteral("Subir guía remitente"));
    tab->ocrSwitch()->click();
    QVERIFY(!f.sheet->remitenteUsarOcr());
    QCOMPARE(tab->subirButton()->text(), QStringLiteral("Adjuntar PDF o imagen (sin OCR)"));
    // A cancelled pick sends nothing and says nothing.
    setLocalDocumentFileChooserForTests([](QWidget *, const QString &) { return std::optional<PlatformFile>(); });
    tab->subirButton()->click();
    // Lets work queued by the click run while the stubbed chooser is still in place.
    QCoreApplication::processEvents();
    // The stub is set through a free function and would outlive this test, so it is taken out
    // again, but not before the queued events have run.
    setLocalDocumentFileChooserForTests({});
    QVERIFY(f.writes().isEmpty());
    QVERIFY(!f.sheet->error());
    tab->ocrSwitch()->click();
    QCOMPARE(tab->subirButton()->text(), QStringLiteral("Subir guía remitente"));
}

void TstServicioSheetRemitente::preliminaryGuideCreatesTheService()
{
    Fixture f;
    // The replies for creating, patching and reading service 77 have to be ready before the create
    // button is clicked.
    f.service.on("POST", kServicios, FakeResponse::json(201, "{\"id_servicio\":77}"));
    f.patchesTaken(77);
    f.stored(77, "\"estado_remitente\":\"pendiente\"");
    f.open(std::nullopt);
    ServicioSheetRemitenteTab *tab = f.sheet->remitenteTab();
    // The line with the preliminary toggle shows for a new service only once attaching is chosen,
    // so this click has to come first.
    tab->chooser()->segmentButton("automatico")->click();
    QVERIFY(tab->preliminarRow()->isVisibleTo(tab));
    QCOMPARE(tab->preliminarToggle()->text(), QStringLiteral("Guía preliminar"));
    tab->preliminarToggle()->click();
    QVERIFY(f.sheet->mostrarGuiaPreliminarRemitente());
    QCOMPARE(tab->preliminarToggle()->text(), QStringLiteral("Ocultar"));
    QVERIFY(tab->preliminarForm()->isVisibleTo(tab));
    f.sheet->origenCtrl().setText("Arequipa");
    f.sheet->descripcionCargaCtrl().setText("Cobre");

    tab->crearButton()->click();
    // Creation runs through several asynchronous steps. The sheet's close is the sign that they
    // are done, and the requests are read after it.
    QTRY_COMPARE_WITH_TIMEOUT(f.closes.size(), 1, 10000);
    const QList<FakeRequest> w = f.writes();
    QVERIFY(!w.isEmpty());
    // Other writes may follow, so the test looks at the first one: the service must be created
    // before anything can be saved under its id.
    QCOMPARE(w[0].method, QByteArray("POST"));
    const QJsonObject body = QJsonDocument::fromJson(w[0].body).object();
    QCOMPARE(body.value("origen").toString(), QStringLiteral("Arequipa"));
    // The preliminary guide is saved without its cargo.
    QVERIFY(!body.contains("descripcion_carga"));
    // The id comes from the 201 reply, so the sheet has taken over the service it created.
    QCOMPARE(f.sheet->idServicio(), std::optional<qint64>(77));
}

void TstServicioSheetRemitente::resumenCard_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QList<QByteArray>>("fletes");
    // The card's rows as "label=value", in order. The whole list is compared, so a row that should
    // have been left out for lack of data makes the test fail as well.
    QTest::addColumn<QStringList>("filas");
    // Client 99 is in no loaded list, so the stored text is split at the dash: "20111222333 -
    // Minera Sur SAC" gives the RUC row and the client row. Names and plate are put in capitals;
    // the guide number is trimmed but keeps its lower case.
    QTest::newRow("ruc y nombre del servicio")
        << QByteArray("\"estado_remitente\":\"completo\",\"modo_remitente\":\"manual\",\"numero_guia_remision\":\" eg07-12 \","
                      "\"fecha_guia_remision\":\"2026-03-02\",\"id_cliente\":99,\"cliente_nombre\":\"20111222333 - Minera Sur SAC\","
                      "\"conductor_nombre\":\"Pedro Rojas\",\"vehiculo_placa\":\"xyz987\",\"descripcion_carga\":\"cobre\"")
        << QList<QByteArray>{}
        << QStringList{"Nro=eg07-12", "Estado=COMPLETO · MANUAL", "Fecha=2026-03-02", "RUC=20111222333",
                       "Cliente=MINERA SUR SAC", "Conductor=PEDRO ROJAS", "Placa=XYZ987", "Descripción Carga=COBRE"};
    // Without a number in front, the client text gives no RUC row. A service that stores no mode
    // is shown as MANUAL.
    QTest::newRow("sin numero, solo nombre")
        << QByteArray("\"estado_remitente\":\"observado\",\"cliente_nombre\":\"Minera Sur\",\"origen\":\"Lima\"")
        << QList<QByteArray>{}
        << QStringList{"Nro=(sin número)", "Estado=OBSERVADO · MANUAL", "Cliente=MINERA SUR", "Origen=LIMA"};
    // The freight's place wins over the service's own "texto". Place and detail differ only in
    // case, so one is shown. The freight has no destination, which leaves the service's "Ilo".
    QTest::newRow("lugar del flete igual al detalle")
        << QByteArray("\"estado_remitente\":\"completo\",\"id_flete\":5,\"origen\":\"texto\",\"destino\":\"Ilo\"")
        << QList<QByteArray>{"{\"id_flete\":5,\"es_activo\":true,\"origen_lugar\":\"Mina Cobre\",\"lugar_origen_detalle\":\"MINA COBRE\","
                             "\"origen_distrito\":\"Yura\",\"origen_provincia\":\"Arequipa\",\"origen_departamento\":\"Arequipa\"}"}
        << QStringList{"Nro=(sin número)", "Estado=COMPLETO · MANUAL", "Origen=MINA COBRE / YURA · AREQUIPA · AREQUIPA",
                       "Destino=ILO"};
    // Here the detail says something else and is joined to the place. Missing parts are skipped
    // along with their separators, so a destination without a place starts straight at the
    // province.
    QTest::newRow("lugar y detalle distintos, destino por ubigeo")
        << QByteArray("\"estado_remitente\":\"completo\",\"id_flete\":5")
        << QList<QByteArray>{"{\"id_flete\":5,\"es_activo\":true,\"origen_lugar\":\"Mina\",\"lugar_origen_detalle\":\"Tajo Norte\","
                             "\"origen_distrito\":\"Yura\",\"destino_provincia\":\"Islay\",\"destino_departamento\":\"Arequipa\"}"}
        << QStringList{"Nro=(sin número)", "Estado=COMPLETO · MANUAL", "Origen=MINA · TAJO NORTE / YURA",
                       "Destino=ISLAY · AREQUIPA"};
    // A 250-character place is shown whole in the row (the card cuts it at two lines).
    QTest::newRow("lugar largo")
        << QByteArray("\"estado_remitente\":\"completo\",\"origen\":\"" + QByteArray(250, 'a') + "\"")
        << QList<QByteArray>{}
        << QStringList{"Nro=(sin número)", "Estado=COMPLETO · MANUAL", "Origen=" + QString(250, 'A')};
}

void TstServicioSheetRemitente::resumenCard()
{
    QFETCH(QByteArray, json);
    QFETCH(QList<QByteArray>, fletes);
    QFETCH(QStringList, filas);
    Fixture f;
    // The lists are clients, drivers, vehicles and freights, in that order. With the first three
    // empty, the card has to use the names stored in the service.
    f.registers({}, {}, {}, fletes);
    f.stored(3, json);
    f.open(servicioDe(3, json));
    f.waitDetail();
    ServicioSheetRemitenteTab *tab = f.sheet->remitenteTab();
    QCOMPARE(tab->estado(), Estado::resumen);
    QCOMPARE(tab->resumenCard()->title(), QStringLiteral("Resumen de Guía Remitente"));
    // The qualified name is needed because the fetched variable filas hides the helper function of
    // the same name.
    QCOMPARE(servicio_sheet_test::filas(tab->resumenCard()), filas);
}

void TstServicioSheetRemitente::resumenReadsWholeActiveLists()
{
    Fixture f;
    f.registers({kAlfa}, {kJuan}, {kCamion}, {});
    // A register screen's search must not hide the service's records from the card.
    f.providers.get<ClientesController>().setSearch("zzz");
    f.providers.get<ConductoresController>().setSearch("zzz");
    f.providers.get<VehiculosController>().setSearch("zzz");
    // Makes sure the search really hides the client; otherwise the rest would pass without testing
    // anything.
    QVERIFY(f.providers.get<ClientesController>().activeFiltered().isEmpty());
    // The stored texts contradict the registers: the client's name and OLD111 must lose to the
    // records found by id. Vehicle 8 is not in the list, so its plate comes from the stored text,
    // as SEC222.
    const QByteArray json = "\"estado_remitente\":\"completo\",\"id_cliente\":1,\"cliente_nombre\":\"otro - nombre\","
                            "\"id_conductor\":4,\"id_vehiculo\":6,\"vehiculo_placa\":\"OLD111\",\"id_vehiculo_secundario\":8,"
                            "\"vehiculo_secundario_placa\":\"sec222\"";
    f.stored(3, json);
    f.open(servicioDe(3, json));
    f.waitDetail();
    // The first two rows, number and state, are skipped; the other cards already cover them.
    QCOMPARE(filas(f.sheet->remitenteTab()->resumenCard()).mid(2),
             (QStringList{"RUC=20123456789", "Cliente=ALFA", "DNI=44556677", "Conductor=JUAN QUISPE", "Placa=ABC123",
                          "Vehículo=VOLVO FH", "Placa Sec.=SEC222"}));
}

void TstServicioSheetRemitente::observacionOpensTheDetail()
{
    Fixture f;
    const QByteArray json = "\"estado_remitente\":\"observado\"";
    // One remark belongs to the sender's guide and one to the ticket. The dialog must show the
    // first alone, hence the single text label expected below.
    f.stored(3, json, "[{\"fuente\":\"pdf_remitente\",\"detalle\":\"RUC distinto\"},{\"etapa\":\"ticket\",\"detalle\":\"x\"}]");
    f.open(servicioDe(3, json));
    f.waitDetail();
    ServicioSheetRemitenteTab *tab = f.sheet->remitenteTab();
    QPushButton *ver = tab->resumenCard()->observacionButton();
    QVERIFY(ver->isVisibleTo(tab));
    ver->click();
    ModalPanelRoute *route = nullptr;
    // The dialog may appear only after the event loop has run, so it is searched for again until
    // it is found and visible.
    QTRY_VERIFY((route = f.pages.window.findChild<ModalPanelRoute *>("servicioObservacionesDialog")) && route->isVisible());
    QCOMPARE(route->findChild<QLabel *>("servicioObservacionesDialogTitle")->text(),
             QStringLiteral("Detalle de la observación (remitente)"));
    QCOMPARE(route->findChildren<QLabel *>("servicioObservacionTexto").size(), 1);
    QCOMPARE(route->findChildren<QPushButton *>().size(), 1);
    // Closes the dialog before the fixture and its window are destroyed.
    route->reject();
}

void TstServicioSheetRemitente::clienteCheck_data()
{
    QTest::addColumn<QString>("registrado");
    QTest::addColumn<QByteArray>("guia");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("error");
    // One match among the guide's numbers is enough, here the recipient's. An empty error column
    // means the guide is accepted.
    QTest::newRow("coincide") << "20123456789" << QByteArray("{\"destinatario_ruc\":\"20123456789\"}") << QByteArray("{}") << QString();
    // Stripped to its digits, "RUC 20-999888777-1" is 209998887771, the same as ruc_emisor, so the
    // message names it once. The recipient's number comes from the raw data as a JSON number and
    // is still read.
    QTest::newRow("no coincide, sin duplicados")
        << "20123456789" << QByteArray("{\"remitente_ruc\":\"RUC 20-999888777-1\"}")
        << QByteArray("{\"ruc_emisor\":\"209998887771\",\"destinatario_ruc\":10555666777}")
        << "La guía no corresponde al cliente del servicio. RUC en el documento: 209998887771, 10555666777. RUC "
           "registrado: 20123456789.";
    // Seven digits are too few to count as a document number and the empty text gives nothing, so
    // there is nothing to compare. That gets its own message, not the one about a different
    // client.
    QTest::newRow("ruc cortos")
        << "20123456789" << QByteArray("{\"remitente_ruc\":\"1234567\"}") << QByteArray("{\"ruc_emisor\":\"\"}")
        << "En la guía no se leyó un RUC de remitente o destinatario; no se puede comprobar que sea del cliente del "
           "servicio (RUC registrado: 20123456789). Sube un PDF más legible o revisa el cliente en Operación.";
    // Eight digits are enough on both sides, so a client registered with a DNI can be matched too.
    QTest::newRow("dni de 8") << "44556677" << QByteArray("{\"destinatario_ruc\":\"44556677\"}") << QByteArray("{}") << QString();
    // When the registered number is itself too short or absent, there is nothing to check against
    // and no error is given, even though the guide has no number either.
    QTest::newRow("registrado corto") << "1234567" << QByteArray("{}") << QByteArray("{}") << QString();
    QTest::newRow("sin registrado") << QString() << QByteArray("{}") << QByteArray("{}") << QString();
}

void TstServicioSheetRemitente::clienteCheck()
{
    QFETCH(QString, registrado);
    QFETCH(QByteArray, guia);
    QFETCH(QByteArray, raw);
    QFETCH(QString, error);
    const GuiaExtracted g = GuiaExtracted::fromJson(QJsonDocument::fromJson(guia).object());
    // A QString column cannot tell absent from empty, so empty text is turned into nullopt here.
    const std::optional<QString> r = servicio_resumen::errorGuiaRemitenteCliente(
        registrado.isEmpty() ? std::nullopt : std::optional<QString>(registrado), QJsonDocument::fromJson(raw).object(), g);
    QCOMPARE(r.value_or(QString()), error);
}

void TstServicioSheetRemitente::clienteCheckAppliesOnlyToAServiceWithoutGuide()
{
    const GuiaExtracted otra = GuiaExtracted::fromJson(QJsonObject{{"remitente_ruc", "20999888777"}});
    {
        // The client's RUC from the whole loaded list, even when the register search hides it.
        Fixture f;
        f.registers({kAlfa}, {}, {}, {});
        f.providers.get<ClientesController>().setSearch("zzz");
        // The service's own number differs from the register's. The message below ends in
        // 20123456789, which shows that the register comes first.
        const QByteArray json = "\"id_cliente\":1,\"cliente_nro_doc\":\"20555555555\"";
        f.stored(3, json);
        f.open(servicioDe(3, json));
        f.waitDetail();
        QVERIFY(f.sheet->subidaGuiaRemitenteRequiereValidacionCliente());
        QCOMPARE(f.sheet->errorGuiaRemitenteClienteServicio({}, otra).value_or(QString()),
                 QStringLiteral("La guía no corresponde al cliente del servicio. RUC en el documento: 20999888777. "
                                "RUC registrado: 20123456789."));
    }
    {
        // A client not loaded: the service's own document.
        Fixture f;
        // No clients are loaded in this fixture, so the id leads to no record and the number
        // stored with the service is used.
        const QByteArray json = "\"id_cliente\":1,\"cliente_nro_doc\":\"20555555555\"";
        f.stored(3, json);
        f.open(servicioDe(3, json));
        f.waitDetail();
        QVERIFY(f.sheet->errorGuiaRemitenteClienteServicio({}, otra)->endsWith("RUC registrado: 20555555555."));
    }
    // Two ways out of the check: the service already has a guide number, or it has no client id
    // even though a document number is stored. The guide that fails above gives no error in either
    // case.
    for (const QByteArray &json : {QByteArray("\"id_cliente\":1,\"cliente_nro_doc\":\"20555555555\",\"numero_guia_remision\":\"EG07-1\""),
                                  QByteArray("\"cliente_nro_doc\":\"20555555555\"")}) {
        Fixture f;
        f.stored(3, json);
        f.open(servicioDe(3, json));
        f.waitDetail();
        QVERIFY(!f.sheet->subidaGuiaRemitenteRequiereValidacionCliente());
        QVERIFY(!f.sheet->errorGuiaRemitenteClienteServicio({}, otra));
    }
    // A new service has no stored client to compare with.
    Fixture nuevo;
    nuevo.open(std::nullopt);
    QVERIFY(!nuevo.sheet->subidaGuiaRemitenteRequiereValidacionCliente());
}

void TstServicioSheetRemitente::snapshots()
{
    // Ends the test unless pictures were asked for; what follows saves images and compares
    // nothing.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    useTheme(false);
    struct Caso
    {
        const char *name;
        // Empty means a new service; otherwise the fields of stored service 3.
        QByteArray json;
        QString eleccion;
        bool preliminar;
    };
    const QList<Caso> casos{
        {"nuevo", QByteArray(), QString(), false},
        {"adjuntar", QByteArray(), "automatico", false},
        {"preliminar", QByteArray(), "automatico", true},
        {"virtual", QByteArray(), "virtual", false},
        {"espera", "\"estado_remitente\":\"pendiente\"", QString(), false},
        {"resumen",
         "\"estado_remitente\":\"observado\",\"modo_remitente\":\"automatico\",\"numero_guia_remision\":\"EG07-00012\","
         "\"fecha_guia_remision\":\"2026-03-02\",\"cliente_nombre\":\"20111222333 - Minera Sur SAC\","
         "\"conductor_nombre\":\"44556677 - Pedro Rojas\",\"vehiculo_placa\":\"XYZ987\",\"origen\":\"Arequipa - Arequipa - Yura\","
         "\"descripcion_carga\":\"Concentrado de cobre\",\"docs_json\":{\"validaciones\":[{\"fuente\":\"pdf_remitente\",\"detalle\":\"x\"}]}",
         QString(), false},
    };
    for (const Caso &c : casos) {
        Fixture f;
        if (!c.json.isEmpty()) {
            f.stored(3, c.json);
            f.open(servicioDe(3, c.json));
            f.waitDetail();
        } else {
            f.open(std::nullopt);
        }
        // Brings the tab to the front, since the picture is of the whole sheet. The other tests
        // ask isVisibleTo and can do without this.
        f.sheet->goToTab(1);
        ServicioSheetRemitenteTab *tab = f.sheet->remitenteTab();
        if (!c.eleccion.isEmpty())
            tab->chooser()->segmentButton(c.eleccion)->click();
        // Works only after the click on "automatico" above, which is what brings up the line with
        // this toggle.
        if (c.preliminar)
            tab->preliminarToggle()->click();
        // A fixed size keeps the pictures comparable between runs, and the short wait gives layout
        // and painting time to settle before saving.
        f.pages.window.resize(720, 820);
        QTest::qWait(100);
        saveSnapshot(f.sheet, QStringLiteral("servicio_remitente_%1").arg(QLatin1String(c.name)));
    }
}

KORVAN_UI_TEST_MAIN(TstServicioSheetRemitente)

} // namespace tst_servicio_sheet_remitente

#include "tst_servicio_sheet_remitente.moc"
