/*
 * Drives the transport guide tab of the service sheet through its widgets and checks what the
 * sheet then holds and shows. Data rows give stored JSON, a clicked choice or both; the fixture
 * opens a new or a stored sheet, and the tests compare the tab's estado, its visible sections and
 * the rows of its summary card. A stored service is registered before the sheet opens, and
 * waitDetail() comes before the comparisons. Work that ends later, such as issuing a guide or
 * omitting an observation, is awaited with QTRY checks, because its result arrives through the
 * event loop.
 */
#include "features/modules/servicios/ui/servicio_sheet_date_field.h"
#include "features/modules/servicios/ui/servicio_sheet_flow_choice.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_transportista.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "features/general/ui/modal_panel_route.h"
#include "servicio_sheet_fixture.h"
#include "snapshot.h"
#include "ui_test_main.h"
#include "widgets/module_sheet_buttons.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>

namespace tst_servicio_sheet_transportista {

using namespace servicio_sheet_test;
using Estado = ServicioSheetTransportistaTab::Estado;

} // namespace tst_servicio_sheet_transportista

// Lets Estado travel in a QVariant, which addColumn and QFETCH need for the estado column. The
// macro specialises a Qt template and has to stand at global scope, so the test namespace closes
// before it and opens again after it.
Q_DECLARE_METATYPE(ServicioSheetTransportistaTab::Estado)

namespace tst_servicio_sheet_transportista {

class TstServicioSheetTransportista : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before every test function and every data row, so what one row leaves
    // in the shared context can't reach the next.
    void init() { KorvanExpertContext::resetForTests(); }
    void splitUbigeo_data();
    void splitUbigeo();
    void shownStates_data();
    void shownStates();
    void choiceResetsTheStage();
    void emitirGrtStartsAfterTheFrame();
    void ocrSwitchNamesTheButton();
    void resumenCard_data();
    void resumenCard();
    void identificacionYMaterial();
    void omitirFromTheCard();
    void snapshots();
};

// The first part becomes the main text and the remaining parts are joined with " · ". A second
// part equal to the first, ignoring case, is dropped.
void TstServicioSheetTransportista::splitUbigeo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QString>("rest");
    QTest::newRow("una palabra") << " Lima " << "Lima" << QString();
    // With nothing between the hyphens there is no part to pick, so the trimmed text itself comes
    // back as the main part.
    QTest::newRow("solo guiones") << " - - " << "- -" << QString();
    QTest::newRow("departamento y provincia iguales") << "Arequipa - arequipa - Yura" << "Arequipa" << "Yura";
    // A hyphen splits with or without blanks around it: "Lima-Huaral - Chancay" yields three
    // parts, the last two of which form the rest.
    QTest::newRow("tres distintas") << "Lima-Huaral - Chancay" << "Lima" << "Huaral · Chancay";
    QTest::newRow("dos iguales") << "Ica - ICA" << "Ica" << QString();
}

void TstServicioSheetTransportista::splitUbigeo()
{
    QFETCH(QString, text);
    QFETCH(QString, main);
    QFETCH(QString, rest);
    const auto [m, r] = servicio_resumen::splitUbigeoPretty(text);
    QCOMPARE(m, main);
    // A missing rest and an empty one compare equal here, so these rows don't tell the two apart.
    QCOMPARE(r.value_or(QString()), rest);
}

// An empty json opens a new sheet, an empty eleccion clicks nothing, and chooser says whether the
// choices stay visible.
void TstServicioSheetTransportista::shownStates_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("eleccion");
    QTest::addColumn<Estado>("estado");
    QTest::addColumn<bool>("chooser");
    QTest::newRow("nuevo") << QByteArray() << QString() << Estado::noElegido << true;
    QTest::newRow("adjuntar") << QByteArray() << "automatico" << Estado::documento << true;
    QTest::newRow("virtual") << QByteArray() << "virtual" << Estado::virtualGuia << true;
    QTest::newRow("usar grr") << QByteArray() << "grr_sustituta" << Estado::sustitucion << true;
    QTest::newRow("emitir grt") << QByteArray() << "electronica" << Estado::electronica << true;
    // The choice is clicked although the chooser is hidden: a stage that counts as filled must
    // keep showing its summary whatever flow is picked.
    QTest::newRow("no aplica") << QByteArray("\"estado_transportista\":\"no_aplica\",\"modo_transportista\":\"sustituida_por_grr\"")
                               << "automatico" << Estado::resumen << false;
    // A stored substitution counts as filled even while the state is pending.
    QTest::newRow("sustituida pendiente")
        << QByteArray("\"estado_transportista\":\"pendiente\",\"modo_transportista\":\"sustituida_por_grr\"") << QString()
        << Estado::resumen << false;
    QTest::newRow("completo") << QByteArray("\"estado_transportista\":\"completo\",\"numero_guia_transportista\":\"T001-4\"")
                              << "virtual" << Estado::resumen << false;
    // A stored pending state without a mode behaves like a new sheet: the chooser is there and
    // none of its segments is checked.
    QTest::newRow("pendiente guardado") << QByteArray("\"estado_transportista\":\"pendiente\"") << QString()
                                        << Estado::noElegido << true;
}

void TstServicioSheetTransportista::shownStates()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, eleccion);
    QFETCH(Estado, estado);
    QFETCH(bool, chooser);
    Fixture f;
    // The same JSON goes to stored() and to open(), so the detail that loads afterwards agrees
    // with the record the sheet was opened with.
    if (!json.isEmpty()) {
        f.stored(3, json);
        f.open(servicioDe(3, json));
        f.waitDetail();
    } else {
        f.open(std::nullopt);
    }
    ServicioSheetTransportistaTab *tab = f.sheet->transportistaTab();
    QVERIFY(tab);
    QCOMPARE(f.sheet->pages()->widget(2), tab);
    if (!eleccion.isEmpty()) {
        tab->chooser()->segmentButton(eleccion)->click();
    }
    QCOMPARE(tab->estado(), estado);
    // isVisibleTo(tab) asks whether the widget would show if the tab did. isVisible() would be
    // false here whenever another page of the stack is current.
    QCOMPARE(tab->chooser()->isVisibleTo(tab), chooser);
    if (chooser) {
        QCOMPARE(tab->chooser()->selected().value_or(QString()), eleccion);
        // Checks that the segments exclude each other: the chosen one is down and the other three
        // are up. With no choice, all four must be up.
        for (const char *mode : {"automatico", "virtual", "grr_sustituta", "electronica"})
            QCOMPARE(tab->chooser()->segmentButton(mode)->isChecked(), eleccion == QLatin1String(mode));
    }
    // Each of these four sections belongs to one estado. For noElegido and electronica all four
    // stay hidden.
    QCOMPARE(tab->subirSection()->isVisibleTo(tab), estado == Estado::documento);
    QCOMPARE(tab->virtualBody()->isVisibleTo(tab), estado == Estado::virtualGuia);
    QCOMPARE(tab->sustitucionHost()->isVisibleTo(tab), estado == Estado::sustitucion);
    QCOMPARE(tab->resumenCard()->isVisibleTo(tab), estado == Estado::resumen);
    // Gives events queued by the click a turn while the fixture still exists.
    QTest::qWait(1);
}

// Picking a different flow clears what was entered for the old one, while picking the same flow
// again keeps it. The test fills the number, the date and the OCR switch with values unlike their
// defaults, so that the reset can be seen.
void TstServicioSheetTransportista::choiceResetsTheStage()
{
    Fixture f;
    f.open(std::nullopt);
    ServicioSheetTransportistaTab *tab = f.sheet->transportistaTab();
    tab->chooser()->segmentButton("virtual")->click();
    QCOMPARE(f.sheet->transportistaFlujo(), std::optional<QString>("virtual"));
    QCOMPARE(f.sheet->modoTransportista(), QStringLiteral("virtual"));
    tab->fechaField()->setValue(QDate(2026, 3, 4));
    // setValue fills the widget, and the signal emitted by hand stands for the user's pick that
    // tells the sheet. Both are needed, since the end of the test checks that the field and the
    // sheet have each lost the date.
    emit tab->fechaField()->changed(QDate(2026, 3, 4));
    QCOMPARE(f.sheet->fechaGuiaTransportista(), std::optional<QDate>(QDate(2026, 3, 4)));
    f.sheet->numeroGuiaTransportistaCtrl().setText("T001-9");
    // The segment is already selected, so this click must not count as a change of flow.
    tab->chooser()->segmentButton("virtual")->click();
    QCOMPARE(f.sheet->numeroGuiaTransportistaCtrl().text(), QStringLiteral("T001-9"));
    // Turned off so that the switch found on again after the next choice proves a reset.
    tab->ocrSwitch()->setChecked(false);

    tab->chooser()->segmentButton("automatico")->click();
    QCOMPARE(f.sheet->transportistaFlujo(), std::optional<QString>("automatico"));
    QCOMPARE(f.sheet->numeroGuiaTransportistaCtrl().text(), QString());
    QVERIFY(!f.sheet->fechaGuiaTransportista());
    QCOMPARE(f.sheet->estadoTransportista(), QStringLiteral("pendiente"));
    QVERIFY(f.sheet->transportistaUsarOcr());
    QVERIFY(tab->ocrSwitch()->isChecked());
    QVERIFY(!tab->fechaField()->value());
}

// The order matters here: the old number goes away inside the click, while the checks that may
// refuse the issuing wait for the event loop. Everything up to the first QTRY therefore sees the
// state before those checks.
void TstServicioSheetTransportista::emitirGrtStartsAfterTheFrame()
{
    Fixture f;
    f.open(std::nullopt);
    ServicioSheetTransportistaTab *tab = f.sheet->transportistaTab();
    f.sheet->goToTab(2);
    tab->chooser()->segmentButton("virtual")->click();
    // A leftover number from the virtual flow, there to show that the new choice clears it at
    // once.
    f.sheet->numeroGuiaTransportistaCtrl().setText("T001-9");
    ToastLog shown;
    tab->chooser()->segmentButton("electronica")->click();
    // The choice shows at once; the issuing starts one frame later.
    QCOMPARE(f.sheet->numeroGuiaTransportistaCtrl().text(), QString());
    QCOMPARE(f.sheet->estadoTransportista(), QStringLiteral("pendiente"));
    QCOMPARE(tab->estado(), Estado::electronica);
    QVERIFY(tab->chooser()->segmentButton("electronica")->isChecked());
    // No events have been processed since the click, so a warning found here would mean the checks
    // ran inside it.
    QCOMPARE(shown.shown(), QStringList());
    // One frame later the checks run: without a complete shipper's guide, a warning and no flow.
    QTRY_VERIFY_WITH_TIMEOUT(!f.sheet->transportistaFlujo(), 10000);
    QCOMPARE(shown.shown(),
             QStringList{QStringLiteral("Completa la guía remitente y el flete antes de emitir la GRT electrónica.")});
}

// The upload button's text follows the switch: with OCR off it offers a plain attachment, and the
// button for the cache is hidden. "automatico" is picked first because the upload section shows
// for that flow.
void TstServicioSheetTransportista::ocrSwitchNamesTheButton()
{
    Fixture f;
    f.open(std::nullopt);
    ServicioSheetTransportistaTab *tab = f.sheet->transportistaTab();
    tab->chooser()->segmentButton("automatico")->click();
    QCOMPARE(tab->subirButton()->text(), QStringLiteral("Subir guía transportista"));
    tab->ocrSwitch()->click();
    QVERIFY(!f.sheet->transportistaUsarOcr());
    QCOMPARE(tab->subirButton()->text(), QStringLiteral("Adjuntar PDF o imagen (sin OCR)"));
    QVERIFY(!tab->usarCacheButton()->isVisibleTo(tab));
}

// Rows are listed as "label=value" in the order of the card. A field without data has no row,
// except the number, which can show "(sin número)".
void TstServicioSheetTransportista::resumenCard_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("filas");
    // The number is that of the shipper's guide, as it replaces the carrier's, and it is put in
    // capitals: "eg07-5" becomes "EG07-5". The state no_aplica reads as COMPLETO, and the repeated
    // department in the destination collapses to "AREQUIPA / YURA".
    QTest::newRow("sustituida por la grr")
        << QByteArray("\"estado_transportista\":\"no_aplica\",\"modo_transportista\":\"sustituida_por_grr\","
                      "\"numero_guia_remision\":\"eg07-5\",\"origen\":\"Lima\",\"destino\":\"Arequipa - AREQUIPA - Yura\"")
        << QStringList{"Nro=EG07-5", "Estado=COMPLETO · GRR_SUSTITUTA", "Origen=LIMA", "Destino=AREQUIPA / YURA"};
    // Under no_aplica a missing number leaves its row out, whereas the pending state in the next
    // case keeps the row with "(sin número)".
    QTest::newRow("sustituida sin numero de grr")
        << QByteArray("\"estado_transportista\":\"no_aplica\",\"modo_transportista\":\"sustituida_por_grr\"")
        << QStringList{"Estado=COMPLETO · GRR_SUSTITUTA"};
    QTest::newRow("modo sustituida, estado pendiente")
        << QByteArray("\"estado_transportista\":\"pendiente\",\"modo_transportista\":\"sustituida_por_grr\"")
        << QStringList{"Nro=(sin número)", "Estado=COMPLETO · GRR_SUSTITUTA"};
    // The carrier's number is trimmed but keeps its case, unlike the names and the cargo. The
    // client "20111222333 - Minera Sur" is divided into the RUC and Cliente rows.
    QTest::newRow("completa")
        << QByteArray("\"estado_transportista\":\"completo\",\"modo_transportista\":\"automatico\","
                      "\"numero_guia_transportista\":\" t001-44 \",\"fecha_guia_transportista\":\"2026-03-05\","
                      "\"cliente_nombre\":\"20111222333 - Minera Sur\",\"conductor_nombre\":\"Pedro\",\"origen\":\" - - \","
                      "\"descripcion_carga\":\"cal\"")
        << QStringList{"Nro=t001-44", "Estado=COMPLETO · AUTOMATICO", "Fecha=2026-03-05", "RUC=20111222333",
                       "Cliente=MINERA SUR", "Conductor=PEDRO", "Origen=- -", "Descripción Carga=CAL"};
    // Without a stored mode the label falls back to VIRTUAL.
    QTest::newRow("observada manual") << QByteArray("\"estado_transportista\":\"observado\"")
                                      << QStringList{"Nro=(sin número)", "Estado=OBSERVADO · VIRTUAL"};
}

void TstServicioSheetTransportista::resumenCard()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, filas);
    Fixture f;
    f.stored(3, json);
    f.open(servicioDe(3, json));
    f.waitDetail();
    ServicioSheetTransportistaTab *tab = f.sheet->transportistaTab();
    QCOMPARE(tab->estado(), Estado::resumen);
    QVERIFY(tab->resumenCard()->isVisibleTo(tab));
    QCOMPARE(tab->resumenCard()->title(), QStringLiteral("Resumen de Guía Transportista"));
    // Qualified because the local filas from QFETCH hides the helper of the same name. Comparing
    // lists also checks the order of the rows.
    QCOMPARE(servicio_sheet_test::filas(tab->resumenCard()), filas);
}

// Covers two questions the sheet answers: whether to show the identification fields, and whether
// there is cargo text for a virtual guide. A description made of blanks counts as none.
void TstServicioSheetTransportista::identificacionYMaterial()
{
    Fixture f;
    f.open(std::nullopt);
    QVERIFY(!f.sheet->mostrarIdentificacionGuiaTransportista());
    QVERIFY(!f.sheet->tieneMaterialCargaParaGuiaVirtualTransportista());
    ServicioSheetTransportistaTab *tab = f.sheet->transportistaTab();
    tab->chooser()->segmentButton("virtual")->click();
    emit tab->fechaField()->changed(QDate(2026, 3, 4));
    QVERIFY(f.sheet->mostrarIdentificacionGuiaTransportista());
    f.sheet->descripcionCargaCtrl().setText("  ");
    QVERIFY(!f.sheet->tieneMaterialCargaParaGuiaVirtualTransportista());
    f.sheet->descripcionCargaCtrl().setText("Cal viva");
    QVERIFY(f.sheet->tieneMaterialCargaParaGuiaVirtualTransportista());

    // A second sheet shows the fallback: once the field is emptied, the description saved with the
    // service, "Cobre", still counts as cargo.
    Fixture g;
    g.stored(3, "\"descripcion_carga\":\"Cobre\"");
    g.open(servicioDe(3, "\"descripcion_carga\":\"Cobre\""));
    g.waitDetail();
    g.sheet->descripcionCargaCtrl().setText(QString());
    QVERIFY(g.sheet->tieneMaterialCargaParaGuiaVirtualTransportista());
}

// Follows an omission from the card's button to the reloaded card. The PATCH answers an empty
// object, so the new mode and state have to come from the record stored for the reload.
void TstServicioSheetTransportista::omitirFromTheCard()
{
    Fixture f;
    const QByteArray antes = "\"estado_transportista\":\"observado\",\"modo_transportista\":\"manual\"";
    f.stored(8, antes,
             "[{\"tipo\":\"transportista_vs_remitente\",\"fuente\":\"pdf_transportista\",\"campo\":\"destino\","
             "\"esperado\":\"Ilo\",\"encontrado\":\"Tacna\"}]");
    f.open(servicioDe(8, antes));
    f.waitDetail();
    ServicioSheetTransportistaTab *tab = f.sheet->transportistaTab();
    QPushButton *ver = tab->resumenCard()->observacionButton();
    QVERIFY(ver->isVisibleTo(tab));
    f.service.on("PATCH", kServicios + "8/transportista", FakeResponse::json(200, "{}"));
    // Replaced before the click, so that the load after the PATCH finds the completed stage with
    // an empty list of validations. The mode differs from the first record's "manual", which shows
    // that it was read again.
    f.stored(8, "\"estado_transportista\":\"completo\",\"modo_transportista\":\"virtual\"", "[]");
    ver->click();
    ModalPanelRoute *route = nullptr;
    // The dialog opens through the event loop, so it is looked up repeatedly; the assignment
    // inside the condition keeps the pointer for the lines below.
    QTRY_VERIFY((route = f.pages.window.findChild<ModalPanelRoute *>("servicioObservacionesDialog")) && route->isVisible());
    QCOMPARE(route->findChild<QLabel *>("servicioObservacionesDialogTitle")->text(),
             QStringLiteral("Detalle de la observación (transportista)"));
    route->findChild<QPushButton *>("servicioObservacionesOmitir")->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.sheet->estadoTransportista(), QStringLiteral("completo"), 10000);
    // The state can change before the busy mark is released, hence a wait of its own.
    QTRY_VERIFY(!f.sheet->guardando());
    QCOMPARE(f.sheet->transportistaFlujo(), std::optional<QString>("virtual"));
    QCOMPARE(filas(tab->resumenCard()).mid(0, 2), (QStringList{"Nro=(sin número)", "Estado=COMPLETO · VIRTUAL"}));
    QVERIFY(!tab->resumenCard()->observacionButton()->isVisibleTo(tab));
    QVERIFY(!tab->chooser()->isVisibleTo(tab));
}

// Saves one picture per case, and leaves at once when snapshots aren't being taken.
void TstServicioSheetTransportista::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    useTheme(false);
    struct Caso
    {
        const char *name;
        QByteArray json;
        QString eleccion;
    };
    const QList<Caso> casos{
        {"nuevo", QByteArray(), QString()},
        {"adjuntar", QByteArray(), "automatico"},
        {"virtual", QByteArray(), "virtual"},
        {"usar_grr", QByteArray(), "grr_sustituta"},
        {"sustituida",
         "\"estado_transportista\":\"no_aplica\",\"modo_transportista\":\"sustituida_por_grr\",\"numero_guia_remision\":\"EG07-5\","
         "\"cliente_nombre\":\"20111222333 - Minera Sur SAC\",\"origen\":\"Arequipa - Arequipa - Yura\",\"destino\":\"Lima\"",
         QString()},
        {"observada",
         "\"estado_transportista\":\"observado\",\"numero_guia_transportista\":\"T001-44\",\"fecha_guia_transportista\":\"2026-03-05\","
         "\"docs_json\":{\"validaciones\":[{\"tipo\":\"transportista_vs_remitente\",\"fuente\":\"pdf_transportista\",\"campo\":\"origen\"}]}",
         QString()},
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
        // The tab has to be the current page, or the picture would show another one.
        f.sheet->goToTab(2);
        if (!c.eleccion.isEmpty())
            f.sheet->transportistaTab()->chooser()->segmentButton(c.eleccion)->click();
        // A fixed size keeps pictures comparable between runs; the wait after it leaves time for
        // layout and painting.
        f.pages.window.resize(720, 820);
        QTest::qWait(100);
        saveSnapshot(f.sheet, QStringLiteral("servicio_transportista_%1").arg(QLatin1String(c.name)));
    }
}

KORVAN_UI_TEST_MAIN(TstServicioSheetTransportista)

} // namespace tst_servicio_sheet_transportista

#include "tst_servicio_sheet_transportista.moc"
