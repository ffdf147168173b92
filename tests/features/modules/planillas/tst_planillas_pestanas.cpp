/*
 * Drives the payroll screen and its tabs against a fake HTTP service. Each test builds a Banco,
 * which registers canned answers, shows the screen for May 2025 and loads the workers; the test
 * then clicks widgets or calls their methods and checks what is shown and which requests went out.
 * Registering a route again replaces its answer, which is how later failures are staged. Tasks are
 * run to their end with runTask, or started without waiting when the state in between matters, and
 * the QTRY_ checks wait for the interface to settle.
 */
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "core/ui/save_file_dialog.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/planillas/controllers/conciliacion_compensaciones.h"
#include "features/modules/planillas/ui/declaracion_periodo_panel.h"
#include "features/modules/planillas/ui/planillas_screen.h"
#include "features/modules/planillas/ui/tab_beneficios.h"
#include "features/modules/planillas/ui/tab_conciliacion.h"
#include "features/modules/planillas/ui/tab_trabajadores.h"
#include "features/modules/planillas/ui/trabajador_planilla_sheet.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sliding_pill_selector.h"
#include "fake_service.h"
#include "manual_task.h"
#include "task_runner.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "theme_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include "test_main.h"

namespace tst_planillas_pestanas {

using namespace test_support;
using namespace std::chrono_literals;

namespace {

// The list is read and a worker is created under this same path; an update adds the id, as in
// "/4".
const QString kWorkers = QStringLiteral("/api/auth/planillas/trabajadores");
const QString kBeneficios = QStringLiteral("/api/auth/planillas/beneficios");

// Whatever is not an array is written as an object, so a plain number or text would come out as
// {}. Pass only arrays and objects.
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// The id decides the variety: multiples of 3 are paid by "recibo_honorarios", multiples of 4 are
// inactive, and pay is 1500 plus the id. Worker 3 is thus an active RH with 1503 and worker 4 an
// inactive employee with 1504. The afp key is left out when empty, not sent as blank text.
QJsonObject trabajador(int id, const QString &doc, const QString &nombre, const QString &regimen = "ONP",
                       const QString &afp = QString())
{
    QJsonObject o{{"id_trabajador", id}, {"id_organizacion", 1}, {"numero_documento", doc}, {"nombre_completo", nombre},
                  {"tipo_documento", "DNI"}, {"modalidad_laboral", id % 3 == 0 ? "recibo_honorarios" : "planilla"},
                  {"fecha_ingreso", "2024-02-01"}, {"regimen_pensionario", regimen}, {"remuneracion_basica", 1500 + id},
                  {"es_activo", id % 4 != 0}};
    if (!afp.isEmpty())
        o.insert("afp", afp);
    return o;
}

// Each run carries the same summary, 3 workers and 2400.5 to pay. The message checked in benefits
// relies on both figures.
QJsonObject proceso(int id, const QString &tipo, const QString &estado)
{
    return {{"id_proceso", id}, {"id_organizacion", 1}, {"tipo", tipo}, {"periodo_ref", "202505"}, {"estado", estado},
            {"resumen_json", QJsonObject{{"trabajadores", 3}, {"total_a_pagar", 2400.5}}}};
}

// Joins the non-empty labels of the message now on screen with blanks. With no message it gives
// empty text, so QTRY_COMPARE can poll it until the expected one appears.
QString toastText()
{
    MirethSnackBar *bar = MirethFeedback::currentSnackBarForTests();
    if (!bar)
        return {};
    QStringList parts;
    for (QLabel *l : bar->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            parts.append(l->text());
    return parts.join(' ');
}

// Shaped for declarationExports: there is no block for service contracts, one document number has
// dots, a dash and a blank in it, and the second person has no id.
const QByteArray kDeclaracion = R"({"totales": {"a_pagar": 4600, "costo_empresa": 5470},
  "plame_0601": {"cantidad": 2, "totales_casillas": {"0121": 2400, "0804": 216, "9999": 5, "0607": 0, "0500": 1},
     "items": [{"id_trabajador": 1, "nombre_completo": "Rosa Quispe", "numero_documento": "40.12-3 45"},
               {"nombre_completo": "Sin id", "numero_documento": "1"}]},
  "renta_4ta": {"cantidad": 1, "total_honorarios": 1500, "total_retencion": 120, "total_neto": 1380},
  "t_registro_pendientes": {"cantidad": 1, "altas": [{"nombre_completo": "Rosa Quispe", "fecha_ingreso": "2025-05-02"}]}})";

// Holds the fake service, the clients, the controller and the screen of one test. The members are
// built in the order they are declared and each needs earlier ones: the clients take the fake's
// address, the repositories take the clients, and the controller takes its repository. Moving a
// member changes that order whatever the initialiser list says.
struct Banco
{
    Banco()
        : api(fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
              [] { return QStringLiteral("1"); })
        , personalApi(fake.baseUrl(), []() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
                      [] { return QStringLiteral("1"); })
        , repository(api)
        , personal(personalApi)
        , controller(repository)
    {
        // Each worker covers a case: 1 has its AFP in small letters, 2 has a blank name, 3 has a
        // name in small letters with an accent, and 4 is inactive with its AFP in capitals. The
        // tests address them by row, so the order matters as well.
        QJsonArray items;
        items.append(trabajador(1, "40123451", "Rosa Quispe", "AFP", "prima"));
        items.append(trabajador(2, "40123452", "  "));
        items.append(trabajador(3, "10401234", "beto huamán"));
        items.append(trabajador(4, "40123454", "Carla Díaz", "AFP", "HABITAT"));
        fake.on("GET", kWorkers, FakeResponse::json(200, json(QJsonObject{{"items", items}})));
        fake.on("GET", "/api/auth/planillas/periodos", FakeResponse::json(200, "[]"));
        fake.on("GET", "/api/auth/planillas/periodos/202505/resumen", FakeResponse::json(200, R"({"estado": "abierto"})"));
        fake.on("GET", "/api/auth/planillas/periodos/202505/movimiento", FakeResponse::json(200, "[]"));
        fake.on("POST", "/api/auth/planillas/periodos/202505/generar", FakeResponse::json(200, "{}"));
        fake.on("GET", "/api/auth/planillas/periodos/202505/declaracion", FakeResponse::json(200, kDeclaracion));
        // Gratificación has just a closed run, while CTS has run 2, which can still be generated.
        // The two halves of benefits depend on this difference.
        fake.on("GET", kBeneficios,
                FakeResponse::json(200, json(QJsonArray{proceso(1, "gratificacion", "CERRADO"), proceso(2, "cts", "generado"),
                                                        proceso(5, "cese", "abierto")})));
        // The figures agree with each other and with the items below: 5470 - 5000 = 470 and 5000 -
        // 4200 = 800. The items commit 2400 + 1500 + 1100 = 5000 and pay 2400 + 800 + 1000 = 4200.
        fake.on("GET", "/api/auth/personal/compensacion/conciliacion/202505",
                FakeResponse::json(200, R"({"planilla_calculada": 5470, "obligaciones_generadas": 5000, "monto_pagado": 4200,
                    "brecha_planilla_obligaciones": 470, "brecha_obligaciones_pagado": 800})"));
        // One item has no contract kind, one is an RH and one a service contract, so the RH filter
        // leaves a single row.
        fake.on("GET", "/api/auth/personal/compensacion/periodo/202505",
                FakeResponse::json(200, R"({"items": [
                    {"concepto_compensacion": "Planilla mayo", "trabajador_nombre": "Rosa Quispe", "monto_comprometido": 2400, "monto_pagado": 2400},
                    {"concepto_compensacion": "Honorario", "modalidad_laboral": "recibo_honorarios", "trabajador_documento": "10401234", "monto_comprometido": 1500, "monto_pagado": 800},
                    {"concepto_compensacion": "Flete", "modalidad_laboral": "locacion_servicios", "monto_comprometido": 1100, "monto_pagado": 1000}]})"));
        // Set before the screen is created, so that it starts on the month the routes above answer
        // for. The store takes "2025-05", while the paths use "202505".
        periodos.setMesPara(PlanillasScreen::scope(), QStringLiteral("2025-05"));
        screenOwner = std::make_unique<PlanillasScreen>(controller, &periodos, nullptr, &personal);
        screen = screenOwner.get();
        AppMessenger::setWindow(screen);
        screen->resize(1280, 900);
        screen->show();
        // Waits for the list, so a test starts with the workers already in the controller.
        runTask(controller.loadTrabajadores());
    }
    // Undoes what outlives the fixture: the file picker replaced by a test, and the window
    // registered for messages. This body runs before the members are destroyed, so the screen
    // pointer is still valid here.
    ~Banco()
    {
        setSaveFilePathPickerForTests({});
        AppMessenger::clearWindow(screen);
    }
    FakeService fake;
    PlanillasApi api;
    PersonalApi personalApi;
    PlanillasRepository repository;
    PersonalRepository personal;
    PlanillasController controller;
    FinanzasPeriodoStore periodos;
    // Declared after the controller, the month store and the personal repository that the screen
    // was given, so it is destroyed before them.
    std::unique_ptr<PlanillasScreen> screenOwner;
    PlanillasScreen *screen = nullptr;
};

// Looks through the top-level windows for one that is visible and contains the form. The
// visibility test matters because a closed window may exist a little longer; it should then count
// as gone. Null means no open sheet, so the tests poll this both for opening and for closing.
TrabajadorPlanillaSheetForm *sheetAbierta()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *s = w->findChild<TrabajadorPlanillaSheetForm *>(); s && w->isVisible())
            return s;
    }
    return nullptr;
}

} // namespace

// Pictures show the tab bar at rest, after its slide.
void tabsEnReposo(QWidget *screen)
{
    // A timeout marks the test as failed but returns from this helper alone, so the calling test
    // carries on.
    auto *tabs = screen->findChild<ModuleSlidingPillSelector *>(QStringLiteral("PlanillasTabs"));
    QTRY_VERIFY(tabs && tabs->pillAnimation()->state() == QAbstractAnimation::Stopped);
}

// Each slot builds its own Banco, so answers and filters set in one test do not reach the next.
class TstPlanillasPestanas : public QObject
{
    Q_OBJECT
private slots:
    void workersTab();
    void workerSheetAmountAndSave();
    void workerSheetRefusalAndSnapshots();
    void declarationExports();
    void reconciliation();
    void benefits();
};

void TstPlanillasPestanas::workersTab()
{
    Banco b;
    TabTrabajadores *tab = b.screen->tabTrabajadores();
    QTRY_COMPARE(tab->model()->rowCount(), 4);
    QVERIFY(!tab->showingSecondView()); // 1280 wide: the table
    // Rows keep the order of the answer. Row 1 has a blank name and shows its document number, row
    // 0 shows "prima" as "Prima", row 2 has no AFP and shows a dash, and row 3 is the inactive
    // worker 4.
    QCOMPARE(tab->model()->index(1, TrabajadoresListModel::Nombre).data().toString(), QStringLiteral("40123452"));
    QCOMPARE(tab->model()->index(0, TrabajadoresListModel::Afp).data().toString(), QStringLiteral("Prima"));
    QCOMPARE(tab->model()->index(2, TrabajadoresListModel::Afp).data().toString(), QStringLiteral("—"));
    QCOMPARE(tab->model()->index(3, TrabajadoresListModel::Activo).data().toString(), QStringLiteral("No"));
    QCOMPARE(tab->model()->index(2, TrabajadoresListModel::Modalidad).data().toString(), QStringLiteral("RH"));
    QVERIFY(b.screen->botonNuevaPersona()->isVisible());
    tabsEnReposo(b.screen);
    saveSnapshotsInThemes(b.screen, QStringLiteral("planillas_personas"));
    // The cards below 800 px of list area.
    b.screen->resize(799, 900);
    QTRY_VERIFY(tab->showingSecondView());
    // Widening again must bring the table back, so the switch is tested in both directions.
    b.screen->resize(1280, 900);
    QTRY_VERIFY(!tab->showingSecondView());
    // The search in capitals finds the small-letter name; a miss over a full list.
    b.controller.setSearchTrabajadores(QStringLiteral("BETO"));
    QTRY_COMPARE(tab->model()->rowCount(), 1);
    // Part of a document number is enough: it matches 40123451, 40123452 and 40123454, but not
    // 10401234.
    b.controller.setSearchTrabajadores(QStringLiteral("4012345"));
    QTRY_COMPARE(tab->model()->rowCount(), 3);
    b.controller.setSearchTrabajadores(QStringLiteral("zzz"));
    QTRY_COMPARE(tab->emptyTitle()->text(), QStringLiteral("No se encontraron resultados"));
    QCOMPARE(tab->emptyBody()->text(), QStringLiteral("Prueba con otros filtros o términos de búsqueda"));
    // A reload that answers nothing: an empty register, even while searching.
    b.fake.on("GET", kWorkers, FakeResponse::json(200, R"({"items": []})"));
    runTask(b.controller.loadTrabajadores(true));
    QTRY_COMPARE(tab->emptyTitle()->text(), QStringLiteral("No hay personas registradas"));
    QCOMPARE(tab->emptyBody()->text(), QStringLiteral("Agrega personal con el botón +"));
    // A failed load with no rows: the error page, without the toolbar.
    b.fake.on("GET", kWorkers, FakeResponse::json(500, R"({"detail": "Caído"})"));
    runTask(b.controller.loadTrabajadores(true));
    // The empty reload above is what makes this state reachable, since it left no rows behind. The
    // order of the two reloads therefore matters.
    QTRY_COMPARE(tab->listState(), RecordListScreen::ListState::error);
    QVERIFY(!tab->toolbar()->isVisible());
}

// "1500" typed into the amount reaches the create's body as 1500; the footer
// is closed from the save's first await.
void TstPlanillasPestanas::workerSheetAmountAndSave()
{
    Banco b;
    // The answer is held until releaseHeld, which gives the test time to look at the sheet while
    // the save is under way.
    b.fake.on("POST", kWorkers, FakeResponse::json(200, json(trabajador(9, "40999999", "Nueva"))).heldBack());
    // Started without waiting for its end, because the test has to fill in and save the sheet
    // while this task is still pending.
    startDetached(b.screen->abrirTrabajador(std::nullopt), QStringLiteral("[test]"));
    QTRY_VERIFY(sheetAbierta());
    TrabajadorPlanillaSheetForm *s = sheetAbierta();
    using Texto = TrabajadorPlanillaForm::Texto;
    QTest::keyClicks(s->campo(Texto::documento), QStringLiteral("40999999"));
    QTest::keyClicks(s->campo(Texto::nombre), QStringLiteral("Nueva Persona"));
    // The date is set through the form object and not typed, unlike the document, the name and the
    // amount.
    s->form().setTexto(Texto::fechaIngreso, QStringLiteral("2025-05-01"));
    // Emptied first, so the typed digits cannot join a value already in the field.
    s->montoField()->edit()->clear();
    QTest::keyClicks(s->montoField()->edit(), QStringLiteral("1500"));
    saveSnapshotsInThemes(s->window(), QStringLiteral("planillas_persona_nueva"), {390, 700, 1280}, 860);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    // One held request means the save has reached the service and is waiting. Only from then on do
    // the disabled buttons prove that the footer is closed during a save.
    QTRY_VERIFY(b.fake.heldCount() == 1);
    QVERIFY(!s->saveButton()->isEnabled());
    QVERIFY(!s->cancelButton()->isEnabled());
    const QList<FakeRequest> posts = b.fake.requestsTo("POST", kWorkers);
    QCOMPARE(posts.size(), 1);
    // The comma in the searched text ends the number, so 15000 or 1500.5 would not match. The body
    // is passed along to be printed on failure.
    QVERIFY2(posts.first().body.contains(R"("remuneracion_basica":1500,)"), posts.first().body.constData());
    b.fake.releaseHeld();
    QTRY_COMPARE(toastText(), QStringLiteral("Trabajador creado"));
    QTRY_VERIFY(!sheetAbierta());
}

void TstPlanillasPestanas::workerSheetRefusalAndSnapshots()
{
    Banco b;
    // The refusal is set for worker 4, the one in row 3 that is opened below.
    b.fake.on("PUT", kWorkers + "/4", FakeResponse::json(422, R"({"detail": "Documento duplicado"})"));
    TabTrabajadores *tab = b.screen->tabTrabajadores();
    QTRY_COMPARE(tab->model()->rowCount(), 4);
    // Row 3 is an inactive worker with an AFP, which is why both the AFP list and the leaving date
    // must be showing. The wait for four rows above makes this index valid.
    startDetached(b.screen->abrirTrabajador(tab->model()->recordAt(3)), QStringLiteral("[test]"));
    QTRY_VERIFY(sheetAbierta());
    TrabajadorPlanillaSheetForm *s = sheetAbierta();
    using Lista = TrabajadorPlanillaForm::Lista;
    QVERIFY(s->envolturaLista(Lista::afp)->isVisibleTo(s));
    QVERIFY(s->envoltura(TrabajadorPlanillaForm::Texto::fechaCese)->isVisibleTo(s)); // an inactive worker
    saveSnapshotsInThemes(s->window(), QStringLiteral("planillas_persona_editar"), {390, 700, 1280}, 860);
    // Scrolls each area to its end, so that the narrow picture shows the lower part of the form.
    for (QScrollArea *area : s->window()->findChildren<QScrollArea *>())
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    saveSnapshotsInThemes(s->window(), QStringLiteral("planillas_persona_editar_pie"), {390}, 860);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    // The service's own text appears under the name field and the sheet stays open. Save must be
    // enabled again, so the user can correct the entry and retry.
    QTRY_COMPARE(s->envoltura(TrabajadorPlanillaForm::Texto::nombre)->errorText(), QStringLiteral("Documento duplicado"));
    QVERIFY(s->saveButton()->isEnabled());
    // Switching to RH hides the pension fields and shows the withholding switch.
    s->form().elegir(Lista::modalidad, QStringLiteral("recibo_honorarios"));
    // isVisibleTo asks whether the field would show within the sheet, so the answer depends on the
    // form's own hiding and not on the state of the window.
    QVERIFY(!s->envolturaLista(Lista::regimen)->isVisibleTo(s));
    QVERIFY(s->interruptor(TrabajadorPlanillaForm::Interruptor::retencion4ta)->isVisibleTo(s));
    // The sheet was opened by a detached task, so it is closed here before Banco destroys the
    // screen.
    s->cancelButton()->click();
    QTRY_VERIFY(!sheetAbierta());
}

void TstPlanillasPestanas::declarationExports()
{
    Banco b;
    QTemporaryDir dir;
    // Shared between this test and the picker stored outside it, which both need the same list.
    auto nombres = std::make_shared<QStringList>();
    // Stands in for the file dialog: it notes the suggested name and at once answers with a path
    // in the temporary folder, so the exports can run to their end without a user.
    setSaveFilePathPickerForTests([dir = dir.path(), nombres](QWidget *, QString, QString sugerido,
                                                              QStringList) -> QCoro::Task<std::optional<QString>> {
        nombres->append(sugerido);
        co_return dir + QLatin1Char('/') + sugerido;
    });
    b.fake.on("GET", "/api/auth/planillas/periodos/202505/export/plame", FakeResponse::text(200, "plame"));
    b.fake.on("GET", "/api/auth/planillas/periodos/202505/export/rh", FakeResponse::text(200, "rh"));
    b.fake.on("GET", "/api/auth/planillas/periodos/202505/archivo-banco", FakeResponse::text(200, "banco"));
    b.fake.on("GET", "/api/auth/planillas/periodos/202505/boleta/1", FakeResponse::text(200, "%PDF"));
    // Tabs are chosen by position: 2 is the declaration, 3 the reconciliation and 4 the benefits.
    b.screen->seleccionarTab(2);
    DeclaracionPeriodoPanel *p = b.screen->declaracionPanel();
    // The order of the buttons matches the index given to exportar: 0 for PLAME, 1 for renta 4ta,
    // 2 for service contracts, 3 for the bank file.
    QTRY_COMPARE(p->botonesExport().size(), 4);
    QVERIFY(p->botonesExport()[0]->isEnabled());
    QVERIFY(p->botonesExport()[1]->isEnabled());
    QVERIFY(!p->botonesExport()[2]->isEnabled()); // no service contracts
    QVERIFY(p->botonesExport()[3]->isEnabled());
    // A person without an id keeps a payslip row, but its button is disabled.
    QCOMPARE(p->botonesBoleta().size(), 2);
    QVERIFY(!p->botonesBoleta()[1]->isEnabled()); // no id
    // Box groups: the known ones, then "OTRAS CASILLAS" in the answer's order.
    QStringList secciones;
    for (QLabel *l : p->findChildren<QLabel *>(QStringLiteral("DeclaracionSubtitulo")))
        secciones.append(l->text());
    // The payslip heading shares the object name of the box groups, so it ends this list too.
    QCOMPARE(secciones, (QStringList{"INGRESOS", "RETENCIONES / APORTE TRABAJADOR", "APORTES EMPLEADOR", "OTRAS CASILLAS", "BOLETAS PDF"}));
    tabsEnReposo(b.screen);
    saveSnapshotsInThemes(b.screen, QStringLiteral("planillas_declaracion"));
    // Each export is run to its end before the next starts, which fixes the order of the names
    // compared below. Index 2 is left out, as its button is disabled.
    runTask(p->exportar(0));
    runTask(p->exportar(1));
    runTask(p->exportar(3));
    runTask(p->descargarBoleta(1, QStringLiteral("40.12-3 45")));
    // The document number loses its punctuation in the file name: "40.12-3 45" becomes 4012345.
    QCOMPARE(*nombres, (QStringList{"plame_0601_202505.txt", "renta_4ta_202505.csv", "archivo_banco_202505.csv",
                                    "boleta_202505_4012345.pdf"}));
    QTRY_COMPARE(toastText(), QStringLiteral("Archivo guardado"));
    // The search narrows the payslip rows, never the counts.
    b.screen->findChild<QLineEdit *>();
    p->setBusqueda(QStringLiteral("nadie"));
    QTRY_COMPARE(p->botonesBoleta().size(), 0);
    QVERIFY(p->botonesExport()[0]->isEnabled());
    // A period from the service holding "/" and "..": the suggested name is a safe base name.
    b.fake.on("GET", "/api/auth/planillas/periodos/..%2F..%2Fx/declaracion", FakeResponse::json(200, kDeclaracion));
    b.fake.on("GET", "/api/auth/planillas/periodos/..%2F..%2Fx/archivo-banco", FakeResponse::text(200, "b"));
    // The period travels as a single path segment: its slashes are percent-encoded and its dots
    // stay, so "../../x" is asked for as "..%2F..%2Fx", the form registered above.
    runTask(b.controller.loadDeclaracion(QStringLiteral("../../x")));
    QTRY_COMPARE(p->botonesExport().size(), 4);
    // Emptied, so the first name checked below comes from this export and not from the earlier
    // ones.
    nombres->clear();
    runTask(p->exportar(3));
    QCOMPARE(nombres->size(), 1);
    QVERIFY2(!nombres->first().contains('/') && !nombres->first().contains(".."), qPrintable(nombres->first()));
}

void TstPlanillasPestanas::reconciliation()
{
    Banco b;
    b.screen->seleccionarTab(3);
    TabConciliacion *t = b.screen->tabConciliacion();
    QTRY_COMPARE(t->filas().size(), 3);
    QVERIFY(t->metricas()->isVisible());
    tabsEnReposo(b.screen);
    saveSnapshotsInThemes(b.screen, QStringLiteral("planillas_conciliacion"));
    // Keeps only the item with the kind "recibo_honorarios".
    t->chip(2)->click(); // RH
    QTRY_COMPARE(t->filas().size(), 1);
    // Search and chip apply together. The text would match "Flete" despite its blanks and
    // capitals, but that item is a service contract, so nothing is left under the RH chip.
    t->setBusqueda(QStringLiteral("  FLETE "));
    QTRY_COMPARE(t->filas().size(), 0);
    QCOMPARE(t->textoLista()->text(), QStringLiteral("Sin resultados con el filtro actual."));
    // Chip 0 lifts the filter by kind while the search stays, so the "Flete" row comes back alone.
    t->chip(0)->click();
    QTRY_COMPARE(t->filas().size(), 1);
    // Changing the search asks nothing of the service.
    const int antes = b.fake.requests().size();
    t->setBusqueda(QString());
    QCOMPARE(b.fake.requests().size(), antes);
}

// "Generar" reuses the open run of the kind and month; a lost create keeps
// "Generar" closed with "Comprobar de nuevo".
void TstPlanillasPestanas::benefits()
{
    Banco b;
    // The zero total_essalud is deliberate: the totals bar must then leave that amount out. The
    // worker count of 3 appears only in the run's own summary, not in the summary beside it.
    b.fake.on("POST", kBeneficios + "/2/generar",
              FakeResponse::json(200, json(QJsonObject{{"proceso", proceso(2, "cts", "generado")},
                                                       {"resumen", QJsonObject{{"total_a_pagar", 2400.5}, {"total_essalud", 0}}},
                                                       {"lineas", QJsonArray{}}})));
    b.screen->seleccionarTab(4);
    TabBeneficios *t = b.screen->tabBeneficios();
    // Both conditions are needed: "not loading" alone would also hold before the first load has
    // begun.
    QTRY_VERIFY(!b.controller.loadingBeneficios() && !b.controller.beneficios().isEmpty());
    QTRY_COMPARE(t->filas().size(), 1); // gratificación, closed
    // A closed run offers no action, so its row has no buttons.
    QCOMPARE(t->filas().first()->findChildren<QPushButton *>().size(), 0);
    tabsEnReposo(b.screen);
    saveSnapshotsInThemes(b.screen, QStringLiteral("planillas_beneficios"));
    t->segmento(1)->click();
    QTRY_COMPARE(t->filas().size(), 1);
    // CTS already has run 2 open, so no run is created: the list path gets no POST, and the
    // generate path of run 2 gets exactly one.
    runTask(t->crearYGenerar());
    QCOMPARE(b.fake.requestsTo("POST", kBeneficios).size(), 0);
    QCOMPARE(b.fake.requestsTo("POST", kBeneficios + "/2/generar").size(), 1);
    QTRY_COMPARE(toastText(), QStringLiteral("CTS generada · 3 trabajadores · ") + formatAppCurrency(2400.5, "PEN"));
    QTRY_VERIFY(t->barraTotales()->isVisible());
    QVERIFY(!t->textoTotales()->text().contains("EsSalud"));
    tabsEnReposo(b.screen);
    saveSnapshotsInThemes(b.screen, QStringLiteral("planillas_beneficios_cts"));
    // Gratificación has no open run: the create is lost and the list read fails.
    ManualTime time;
    t->segmento(0)->click();
    // Held by a shared pointer because the handler stays registered in the fake service, which is
    // destroyed after this local.
    auto reads = std::make_shared<int>(0);
    // Reads 1 and 2 show just the closed run, and from the third on the service answers 500. The
    // new run thus never appears in a list, and the outcome of the create stays unknown.
    b.fake.on("GET", kBeneficios, [reads](const FakeRequest &) {
        return ++*reads <= 2 ? FakeResponse::json(200, json(QJsonArray{proceso(1, "gratificacion", "CERRADO")}))
                             : FakeResponse::text(500, "x");
    });
    b.fake.onCreate("POST", kBeneficios, FakeWriteScenario::gatewayTimeoutAfterCreate, json(proceso(8, "gratificacion", "borrador")),
                    QStringLiteral("No"));
    // Watched and driven on manual time, unlike the plain runTask calls above, and the drive must
    // succeed before its outcome is examined.
    auto watched = startWatched(t->crearYGenerar());
    QVERIFY(driveOnManualTime(time, watched, 5s));
    QCOMPARE(b.fake.requestsTo("POST", kBeneficios).size(), 1);
    // The expected wording comes from the shared function and the controller's own words, so the
    // test does not hold a second copy of the sentence.
    QCOMPARE(t->aviso()->text(), issueUnknownText(PlanillasController::palabrasBeneficio()));
    QVERIFY(!t->botonGenerar()->isEnabled());
    QVERIFY(t->botonComprobar()->isVisible());
    // Calls the method directly, past the disabled button, so the refusal has to come from the
    // method itself. The count of creates must stay at 1, or a second run could arise for the same
    // month.
    runTask(t->crearYGenerar()); // closed: nothing sent
    QCOMPARE(b.fake.requestsTo("POST", kBeneficios).size(), 1);
}

KORVAN_UI_TEST_MAIN(TstPlanillasPestanas)

} // namespace tst_planillas_pestanas

#include "tst_planillas_pestanas.moc"
