/*
 * Drives the payroll screen against a fake HTTP service, with the real API, repository and
 * controller between the widgets and canned JSON answers. A shared bench registers the answers,
 * opens month 2025-05 and waits for its three lines; the tests then click, type or resize, and
 * check what the widgets show or which requests the fake recorded. Replies come in through the
 * event loop, so checks that depend on one use the QTRY macros, and plain checks follow once the
 * state has settled. An answer has to be registered before the action that asks for it.
 */
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/planillas/ui/panel_detalle_tecnico_card.h"
#include "features/modules/planillas/ui/planilla_detalle_secciones.h"
#include "features/modules/planillas/ui/planilla_movimiento_table.h"
#include "features/modules/planillas/ui/planillas_screen.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sliding_pill_selector.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/save_file_dialog.h"
#include "fake_service.h"
#include "register_ui_test_support.h"
#include "theme_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QToolButton>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QFile>
#include <QTableView>
#include <QTest>
#include <QVariantAnimation>
#include "test_main.h"

namespace tst_planillas_screen {

using namespace test_support;
using Campo = NovedadesMesForm::Campo;

namespace {

// Builds one payroll line whose figures agree: the net is the income less 200, which is 80 of
// discounts plus 120 of worker contribution, so 2500 gives 2300. The two concepts in the detail
// also add up to the income. Movement ids are ten times the worker id, so a route that mixes the
// two up finds no answer. Even ids have a supporting document, and the kinds other than "planilla"
// need one.
QByteArray linea(int id, const char *nombre, const char *modalidad, int ingresos)
{
    const QJsonObject o{{"id_movimiento", id * 10}, {"id_trabajador", id}, {"id_periodo", 1}, {"ingresos", ingresos},
                        {"descuentos", 80}, {"aporte_trabajador", 120}, {"aporte_empleador", 90},
                        {"neto_a_pagar", ingresos - 200}, {"nombre_completo", nombre}, {"numero_documento", "4012345" + QString::number(id)},
                        {"modalidad_laboral", modalidad}, {"requiere_sustento", QString(modalidad) != "planilla"},
                        {"tiene_sustento", id % 2 == 0}, {"nombre_archivo_sustento", "rh_mayo.pdf"},
                        {"detalle_json", QJsonObject{{"ingresos", QJsonArray{QJsonObject{{"codigo_concepto", "REMUNERACION_BASICA"}, {"monto", ingresos - 100}},
                                                                            QJsonObject{{"codigo_concepto", "ASIGNACION_FAMILIAR"}, {"monto", 100}}}}}}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The 202505 in the path has to match the month "2025-05" that the bench stores, or the screen
// would ask for routes with no answer.
const QString kBase = QStringLiteral("/api/auth/planillas/periodos/202505");

struct Banco
{
    // Passing "cerrado" gives the same month in its closed state; the summary's "estado" is the
    // one value that changes.
    explicit Banco(const char *estado = "abierto")
        : api(fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
              [] { return QStringLiteral("1"); })
        , repository(api)
        , controller(repository)
    {
        // The answers go in before the screen is built, so no request of its start can come too
        // early.
        fake.on("GET", "/api/auth/planillas/trabajadores", FakeResponse::json(200, R"({"items": []})"));
        // The totals fit the three lines below: 2500 + 1500 + 1200 = 5200 of income, less 200 for
        // each of three workers = 4600 net, and 3 × 90 = 270 of employer contribution. Change a
        // line and these need changing too.
        fake.on("GET", kBase + "/resumen",
                FakeResponse::json(200, QJsonDocument(QJsonObject{{"estado", estado}, {"cantidad_trabajadores", 3},
                                                                  {"total_ingresos", 5200}, {"total_neto", 4600},
                                                                  {"total_aporte_empleador", 270}})
                                            .toJson()));
        fake.on("GET", kBase + "/movimiento",
                FakeResponse::json(200, "[" + linea(1, "Rosa Quispe", "planilla", 2500) + "," +
                                            linea(2, "Beto Huamán", "recibo_honorarios", 1500) + "," +
                                            linea(3, "Carla Díaz", "locacion_servicios", 1200) + "]"));
        fake.on("GET", kBase + "/declaracion", FakeResponse::json(200, "{}"));
        fake.on("GET", "/api/auth/planillas/periodos", FakeResponse::json(200, "[]"));
        // All three workers get the same detail answers. The amounts match worker 1 (2500, of
        // which 2400 is basic pay), so a check of amounts in the card makes sense for that worker
        // and not for the other two.
        for (int id = 1; id <= 3; ++id) {
            fake.on("GET", QStringLiteral("%1/cambios-mes/%2").arg(kBase).arg(id),
                    FakeResponse::json(200, QJsonDocument(QJsonObject{{"id_periodo", 1}, {"id_trabajador", id},
                                                                      {"dias_laborados", 30}, {"observaciones_mes", "ok"}})
                                                .toJson()));
            fake.on("GET", QStringLiteral("%1/trabajador/%2").arg(kBase).arg(id),
                    FakeResponse::json(200, R"({"ingresos": 2500, "trabajador": {"asignacion_familiar": true}})"));
            fake.on("GET", QStringLiteral("%1/trabajador/%2/detalle-tecnico").arg(kBase).arg(id),
                    FakeResponse::json(200, R"({"ingresos": [{"codigo_concepto": "REMUNERACION_BASICA", "monto": 2400}],
                       "descuentos": [], "aportes": [{"codigo_concepto": "ONP", "monto_trabajador": 120, "monto_empleador": 0}]})"));
        }
        // Saving changes is answered for worker 1 alone; a test that saves another worker has to
        // register its own PUT.
        fake.on("PUT", kBase + "/cambios-mes/1", FakeResponse::json(200, R"({"id_periodo": 1, "id_trabajador": 1})"));
        fake.on("POST", kBase + "/recalcular", FakeResponse::json(200, "{}"));
        // The month is stored first, so the screen finds it when it is built with this store.
        periodos.setMesPara(PlanillasScreen::scope(), QStringLiteral("2025-05"));
        screen = std::make_unique<PlanillasScreen>(controller, &periodos, nullptr);
        // A second, plain pointer is kept because enVentana() empties `screen`; from then on this
        // is the bench's way to reach the widget.
        pantalla = screen.get();
        screen->resize(1280, 900);
        // isVisible() is true just for widgets whose parents are shown as well, so the visibility
        // checks in the tests need a shown screen.
        screen->show();
        screen->seleccionarTab(1);
        // "Not loading" also holds before the request has started, so the wait asks for lines in
        // the list too.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.loadingMovimiento() && !controller.movimientos().isEmpty(), 8000);
        // Pictures show the tab bar at rest.
        auto *tabs = screen->findChild<ModuleSlidingPillSelector *>(QStringLiteral("PlanillasTabs"));
        // The pointer is tested first, so a missing tab bar fails the check instead of being
        // dereferenced.
        QTRY_VERIFY(tabs && tabs->pillAnimation()->state() == QAbstractAnimation::Stopped);
    }
    // Goes through `pantalla` and not `screen`, so it still works after the screen has moved into
    // a window.
    PlanillaDetallePeriodo &detalle() const { return *pantalla->detallePeriodo(); }
    // The screen moves into a window with a page host, where toasts show.
    void enVentana(PageHostWindow &ventana)
    {
        // After release() the bench no longer deletes the screen. The tests that call this declare
        // the window after the bench, so the window is destroyed first, while the controller and
        // the month store still exist.
        ventana.show(screen.release());
        QTRY_VERIFY(pantalla->isVisible());
    }
    // Opens the line of a model row, which is a position and not a worker id. It calls the detail
    // object directly instead of clicking, so it also works in a closed month, where the action
    // column is hidden.
    void abrir(int fila)
    {
        PlanillaMovimientoModelo *m = detalle().tabla()->modelo();
        detalle().detalle().abrir(m->recordAt(fila));
        QTRY_VERIFY_WITH_TIMEOUT(!detalle().detalle().cargando() && detalle().card()->isVisible(), 8000);
    }
    // The order of these members matters. They are built from top to bottom, since the API needs
    // the fake's address, the repository the API and the controller the repository. They are
    // destroyed from bottom to top, so a screen still owned here goes before the controller and
    // the store it was given.
    FakeService fake;
    PlanillasApi api;
    PlanillasRepository repository;
    PlanillasController controller;
    FinanzasPeriodoStore periodos;
    std::unique_ptr<PlanillasScreen> screen;
    PlanillasScreen *pantalla = nullptr;
};

} // namespace

class TstPlanillasScreen : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so they all start from the
    // same theme setting.
    void init() { useTheme(false); }
    // The two file pickers are global hooks. One test installs a lambda that refers to its own
    // local variables, so the hooks are emptied after each test, a failed one included.
    void cleanup()
    {
        setLocalDocumentFileChooserForTests({});
        setSaveFilePathPickerForTests({});
    }
    void runShownSortedAndSnapshots();
    void paintedEditarOpensItsLine();
    void cardHeightFollowsTheWindow_data();
    void cardHeightFollowsTheWindow();
    void attachAndRemoveAtTheCard();
    void payslipLandsInTheChosenFolder();
    void typedAmountSavedOnTheSameWorker();
    void closedMonthIsReadOnly();
    void narrowFiguresShowWhole();
    void tabsTellTheHelpAssistant();
};

void TstPlanillasScreen::runShownSortedAndSnapshots()
{
    Banco b;
    PlanillaDetallePeriodo &d = b.detalle();
    QVERIFY(d.metricas()->isVisible());
    QVERIFY(!d.bannerCerrado()->isVisible());
    QVERIFY(d.botonCerrar()->isEnabled());
    PlanillaMovimientoModelo *m = d.tabla()->modelo();
    QCOMPARE(m->rowCount(), 3);
    // The number is the fixed "4012345" followed by worker id 1.
    QCOMPARE(m->cellText(0, PlanillaMovimientoModelo::trabajador), QStringLiteral("Rosa Quispe (40123451)"));
    // The service sends 90 here, but this line is a fee receipt and the table shows a dash in
    // place of the employer contribution.
    QCOMPARE(m->cellText(1, PlanillaMovimientoModelo::aporteEmpleador), QStringLiteral("—"));
    // Row 1 is worker 2, whose even id means the document is there. Row 2 is worker 3, who needs
    // one and has none.
    QCOMPARE(m->cellText(1, PlanillaMovimientoModelo::doc), QStringLiteral("Listo"));
    QCOMPARE(m->cellText(2, PlanillaMovimientoModelo::doc), QStringLiteral("Falta"));
    QVERIFY(d.tabla()->vista()->horizontalHeader()->length() >= PlanillaMovimientoTable::kAnchoMinimo);
    saveSnapshotsInThemes(b.screen.get(), QStringLiteral("planillas_liquidacion"));
    b.abrir(0);
    auto *pagina = b.screen->findChild<QScrollArea *>(QStringLiteral("PlanillasLiquidacionScroll"));
    QVERIFY(pagina);
    // Scrolls to the end of the page, so the picture takes in the opened card.
    pagina->verticalScrollBar()->setValue(pagina->verticalScrollBar()->maximum());
    saveSnapshotsInThemes(b.screen.get(), QStringLiteral("planillas_card_del_mes"));
    d.card()->setSeccion(1);
    QVERIFY(qobject_cast<TabResumenBoleta *>(d.card()->seccionActual()));
    // Another section can change the height of the page, so the scroll goes to the new maximum.
    pagina->verticalScrollBar()->setValue(pagina->verticalScrollBar()->maximum());
    saveSnapshotsInThemes(b.screen.get(), QStringLiteral("planillas_card_resumen"));
    b.abrir(1);
    QCOMPARE(d.card()->seccion(), 1); // the section survives another line
    // Worker 2 needs a document and has one, so the bar shows and offers its removal.
    QVERIFY(d.card()->barraSustento()->isVisible());
    QVERIFY(d.card()->botonQuitar()->isVisible());
}

// "179,49" typed key by key into a money field reaches the body as 179.49;
// the card ends open on the same worker.
void TstPlanillasScreen::typedAmountSavedOnTheSameWorker()
{
    Banco b;
    b.abrir(0);
    // The card opens on the form of the month's changes; the cast gives null for any other
    // section, and the next check stops there.
    auto *form = qobject_cast<TabNovedadesSimplificada *>(b.detalle().card()->seccionActual());
    QVERIFY(form);
    QLineEdit *bono = form->campo(Campo::bono)->edit();
    QVERIFY(qobject_cast<KorvanMoneyField *>(form->campo(Campo::bono)));
    // Selecting the text first makes the typed keys replace the amount in the field instead of
    // adding to it.
    bono->selectAll();
    QTest::keyClicks(bono, QStringLiteral("179,49"));
    QTest::mouseClick(form->botonGuardar(), Qt::LeftButton);
    // Recalculating comes after the save, so once this request is recorded the PUT has to be there
    // already and is counted without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(b.fake.requestsTo("POST", kBase + "/recalcular").size(), 1, 8000);
    const QList<FakeRequest> puts = b.fake.requestsTo("PUT", kBase + "/cambios-mes/1");
    QCOMPARE(puts.size(), 1);
    QVERIFY2(puts.first().body.contains(R"("bono":179.49)"), puts.first().body.constData());
    // The first read came from opening the line, the second is the reload after the save.
    QTRY_COMPARE_WITH_TIMEOUT(b.fake.requestsTo("GET", kBase + "/cambios-mes/1").size(), 2, 8000);
    QTRY_VERIFY_WITH_TIMEOUT(!b.detalle().detalle().cargando() && b.detalle().card()->isVisible()
                                 && qobject_cast<TabNovedadesSimplificada *>(b.detalle().card()->seccionActual()),
                             8000);
    QCOMPARE(b.detalle().detalle().seleccionada()->idTrabajador, 1);
}

// Only the painted "Editar" of a row opens it; the rest of the row does nothing.
void TstPlanillasScreen::paintedEditarOpensItsLine()
{
    Banco b;
    QTableView *vista = b.detalle().tabla()->vista();
    PlanillaMovimientoModelo *m = b.detalle().tabla()->modelo();
    // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not to
    // the table itself.
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {},
                      vista->visualRect(m->index(1, PlanillaMovimientoModelo::trabajador)).center());
    // Nothing signals that a click had no effect, so a short wait gives a wrong opening time to
    // show.
    QTest::qWait(50);
    QVERIFY(!b.detalle().detalle().seleccionada());
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {},
                      vista->visualRect(m->index(1, PlanillaMovimientoModelo::accion)).center());
    QTRY_VERIFY_WITH_TIMEOUT(b.detalle().detalle().seleccionada() && !b.detalle().detalle().cargando(), 8000);
    // Compared with the model's own row and not with a fixed id, so the check does not depend on
    // the order of the lines.
    QCOMPARE(b.detalle().detalle().seleccionada()->idTrabajador, m->recordAt(1).idTrabajador);
    QTRY_VERIFY(b.detalle().card()->isVisible());
}

void TstPlanillasScreen::cardHeightFollowsTheWindow_data()
{
    // The limits come from 0.7 of the height, held between two bounds: 1100 gives 770, lowered to
    // 620; 700 gives 490, used as it is; 360 gives 252, raised to 280.
    QTest::addColumn<int>("alto");
    QTest::addColumn<int>("limite");
    QTest::newRow("tall window: 620 at most") << 1100 << 620;
    QTest::newRow("0.7 of the window") << 700 << 490;
    QTest::newRow("short window: 280 at least") << 360 << 280;
}

// The card stays within 0.7 of the window's height (280 to 620) and its
// section scrolls inside once it is taller than that.
void TstPlanillasScreen::cardHeightFollowsTheWindow()
{
    QFETCH(int, alto);
    QFETCH(int, limite);
    Banco b;
    b.screen->resize(1280, alto);
    b.abrir(0);
    PanelDetalleTecnicoCard *card = b.detalle().card();
    // The height check that follows leaves 40 px of slack: with a limit of 490 the card has to be
    // between 451 and 490 px high.
    QTRY_COMPARE(card->maximumHeight(), limite);
    // The changes form is taller than any of these limits: the card takes its
    // limit and the form scrolls inside, none of it cut off.
    QTRY_VERIFY2(card->height() <= limite && card->height() > limite - 40, qPrintable(QString::number(card->height())));
    // A maximum above zero means the content is taller than the visible area, so there is
    // something to scroll to.
    QTRY_VERIFY(card->areaContenido()->verticalScrollBar()->maximum() > 0);
}

// Attaching uploads the picked file once and reloads the line; removing
// deletes it; each tells the user.
void TstPlanillasScreen::attachAndRemoveAtTheCard()
{
    Banco b;
    // These routes take the movement id, so 30 is worker 3, who lacks a document, and 20 is worker
    // 2, who has one.
    const QString subida = kBase + "/movimiento/30/sustento";
    const QString borrado = kBase + "/movimiento/20/sustento";
    b.fake.on("POST", subida, FakeResponse::json(200, R"({"ok": true})"));
    b.fake.on("DELETE", borrado, FakeResponse::json(200, R"({"ok": true})"));
    PageHostWindow ventana;
    // The window is needed because both halves of the test wait for a toast.
    b.enVentana(ventana);
    PlanillaMovimientoModelo *m = b.detalle().tabla()->modelo();
    // Finds the row by worker id when it is needed, since the lines may be loaded again between
    // the two halves. It gives -1 when no row has the id.
    const auto filaDe = [m](qint64 id) {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->recordAt(r).idTrabajador == id)
                return r;
        return -1;
    };
    b.abrir(filaDe(3));
    PanelDetalleTecnicoCard *card = b.detalle().card();
    QVERIFY(card->botonAdjuntar()->isVisible());
    const QByteArray pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
    PlatformFile archivo;
    archivo.name = QStringLiteral("rh_mayo.pdf");
    archivo.bytes = pdf;
    // Stands in for the file dialog, which would block the test. The file is captured by value, so
    // the hook does not depend on this function's local.
    setLocalDocumentFileChooserForTests([archivo](QWidget *, const QString &) { return std::optional<PlatformFile>(archivo); });
    // Opening the line has already read it, so the reload is seen as a rise over this count and
    // not as a fixed number.
    const qsizetype lecturas = b.fake.requestsTo("GET", kBase + "/cambios-mes/3").size();
    QTest::mouseClick(card->botonAdjuntar(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(b.fake.requestsTo("POST", subida).size(), 1, 8000);
    // The body of an upload may hold more than the file, so the bytes are searched for inside it.
    QVERIFY(b.fake.requestsTo("POST", subida).first().body.contains(pdf));
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Documento adjunto"), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(b.fake.requestsTo("GET", kBase + "/cambios-mes/3").size() > lecturas, 8000);
    // The upload has to be over before the next line is opened, or the two operations would
    // overlap.
    QTRY_VERIFY_WITH_TIMEOUT(!b.detalle().detalle().sustentoEnCurso() && card->botonAdjuntar()->isEnabled(), 8000);
    // Counted again once all has settled, to catch a second upload that came late.
    QCOMPARE(b.fake.requestsTo("POST", subida).size(), 1);

    b.abrir(filaDe(2));
    QVERIFY(card->botonQuitar()->isVisible());
    QTest::mouseClick(card->botonQuitar(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(b.fake.requestsTo("DELETE", borrado).size(), 1, 8000);
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Documento quitado"), 8000);
    // Waits for the removal to end before the window and the bench are destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(!b.detalle().detalle().sustentoEnCurso(), 8000);
}

// The payslip's bytes land as the file the user chose.
void TstPlanillasScreen::payslipLandsInTheChosenFolder()
{
    Banco b;
    const QByteArray pdf = "%PDF-1.4\nboleta\n%%EOF\n";
    b.fake.on("GET", kBase + "/boleta/1", FakeResponse{200, pdf, {{"Content-Type", "application/pdf"}}});
    QTemporaryDir carpeta;
    QVERIFY(carpeta.isValid());
    QString sugerido;
    // Answers in place of the save dialog: it notes the proposed name and returns a path in the
    // temporary folder. It refers to `sugerido` and `carpeta`, so both have to exist for as long
    // as the download can ask for a path.
    setSaveFilePathPickerForTests([&](QWidget *, QString, QString nombre, QStringList) -> QCoro::Task<std::optional<QString>> {
        sugerido = nombre;
        co_return carpeta.filePath(nombre);
    });
    PageHostWindow ventana;
    b.enVentana(ventana);
    b.abrir(0);
    // Section 1 is the payslip summary, which holds the download button.
    b.detalle().card()->setSeccion(1);
    auto *resumen = qobject_cast<TabResumenBoleta *>(b.detalle().card()->seccionActual());
    QVERIFY(resumen && resumen->botonDescarga());
    QTest::mouseClick(resumen->botonDescarga(), Qt::LeftButton);
    // The name is tested first because an empty one would give the path of the folder itself,
    // which exists.
    QTRY_VERIFY_WITH_TIMEOUT(!sugerido.isEmpty() && QFile::exists(carpeta.filePath(sugerido)), 8000);
    // The file can exist before its content is complete, so its bytes are read after the toast
    // that reports the save.
    QTRY_COMPARE_WITH_TIMEOUT(lastToast(), QStringLiteral("Archivo guardado"), 8000);
    QFile f(carpeta.filePath(sugerido));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), pdf);
    // A slash in the proposed name would point into a subfolder instead of naming a file.
    QVERIFY2(!sugerido.contains(QLatin1Char('/')), qPrintable(sugerido));
}

void TstPlanillasScreen::closedMonthIsReadOnly()
{
    Banco b("cerrado");
    PlanillaDetallePeriodo &d = b.detalle();
    QVERIFY(d.bannerCerrado()->isVisible());
    QVERIFY(!d.botonCerrar()->isVisible());
    QVERIFY(!d.botonRecalcular()->isVisible());
    // With the action column hidden, the table offers no "Editar" in a closed month.
    QVERIFY(d.tabla()->vista()->isColumnHidden(PlanillaMovimientoModelo::accion));
    saveSnapshotsInThemes(b.screen.get(), QStringLiteral("planillas_mes_cerrado"));
    // A closed month can still be looked at: the card opens, with its fields locked.
    b.abrir(0);
    auto *form = qobject_cast<TabNovedadesSimplificada *>(d.card()->seccionActual());
    QVERIFY(form);
    QVERIFY(form->campo(Campo::bono)->edit()->isReadOnly());
    QVERIFY(!form->botonGuardar()->isEnabled());
    QVERIFY(!form->asignacionSwitch()->isEnabled());
    QVERIFY(!form->ceseSwitch()->isEnabled());
    // Row 2 needs a document and has none. The bar still says so, but the button to attach one is
    // hidden.
    b.abrir(2);
    QVERIFY(d.card()->barraSustento()->isVisible());
    QVERIFY(!d.card()->botonAdjuntar()->isVisible());
}

// At 390 px every figure of the month fits its card, none is cut.
void TstPlanillasScreen::narrowFiguresShowWhole()
{
    Banco b;
    b.screen->resize(390, 900);
    // Delivers the layout requests that the resize left waiting, and the zero wait runs the event
    // loop once more, so the labels are measured at their final width.
    QApplication::sendPostedEvents();
    QTest::qWait(0);
    const QList<QLabel *> valores = b.detalle().metricas()->findChildren<QLabel *>(QStringLiteral("MetricaValor"));
    // The count also protects the loop, which would pass without checking a thing if no label had
    // this name.
    QCOMPARE(valores.size(), 5);
    for (QLabel *v : valores) {
        QVERIFY(!v->text().isEmpty());
        // Compares the width of the text in pixels with the room inside the label's margins.
        QVERIFY2(v->fontMetrics().horizontalAdvance(v->text()) <= v->contentsRect().width(), qPrintable(v->text()));
    }
}

// Each tab names its sub-screen to the help assistant; the screen clears only its own.
void TstPlanillasScreen::tabsTellTheHelpAssistant()
{
    // The context is one object for the whole process, so what an earlier test left in it is
    // dropped first.
    KorvanExpertContext::resetForTests();
    KorvanExpertContext &ctx = KorvanExpertContext::instance();
    {
        Banco b;
        // This is tab 1, which the bench selects as it starts; the list below covers the other
        // four.
        QTRY_COMPARE(ctx.subpantalla(), std::optional<QString>("planilla"));
        const std::pair<int, const char *> tabs[] = {{4, "beneficios"}, {0, "trabajadores"}, {2, "declaracion"},
                                                     {3, "conciliacion"}};
        for (const auto &[tab, nombre] : tabs) {
            b.screen->seleccionarTab(tab);
            QCOMPARE(ctx.subpantalla(), std::optional<QString>(nombre));
        }
        // Destroys the screen alone. The value in the context is still the one this screen set, so
        // it is cleared.
        b.screen.reset();
        QCOMPARE(ctx.subpantalla(), std::nullopt);
    }
    Banco otra;
    QTRY_COMPARE(ctx.subpantalla(), std::optional<QString>("planilla"));
    // Another value now replaces the one the screen set, so destroying the screen has to leave it
    // as it is.
    ctx.updateSubpantalla(QStringLiteral("formulario"));
    otra.screen.reset();
    QCOMPARE(ctx.subpantalla(), std::optional<QString>("formulario"));
    KorvanExpertContext::resetForTests();
}

KORVAN_UI_TEST_MAIN(TstPlanillasScreen)

} // namespace tst_planillas_screen

#include "tst_planillas_screen.moc"
