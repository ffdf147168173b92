/*
 * Runs the units' list screen and their create and edit sheet against a fake service, checking
 * what the widgets show, which requests go out and with what body. A test registers its canned
 * answers first, then builds a screen or a sheet over the fixture's controllers, drives it with
 * clicks, keys or emitted signals, and compares the result. Lists load through the event loop, so
 * what depends on a load is awaited with the QTRY macros or finished beforehand with runTask. The
 * drivers and vehicles come from two further registers on the same fake service, and most sheet
 * tests rely on their fixed ids: drivers 1 to 3, vehicles 11 to 14. The sub-screen name sits in a
 * context shared by the whole process, which the fixture resets.
 */
#include "core/time/clock.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "fake_service.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/conductores/repositories/conductores_repository.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/ejecutoras/repositories/ejecutoras_repository.h"
#include "features/modules/ejecutoras/ui/ejecutora_existing_options_field.h"
#include "features/modules/ejecutoras/ui/ejecutora_sheet.h"
#include "features/modules/ejecutoras/ui/ejecutoras_screen.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"
#include "register_ui_test_support.h"
#include "routes/conductores_routes.h"
#include "routes/ejecutoras_routes.h"
#include "routes/vehiculos_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tst_ejecutoras_ui {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;

namespace {

// The JSON of an active unit with driver 1 and main vehicle 11, ids that the fixture's drivers and
// vehicles also use. The extra text lands just before the closing brace, so it has to start with a
// comma. Nothing is escaped: a quote in an argument would break the JSON.
QByteArray unit(int id, const QByteArray &area, const QByteArray &unidad, const QByteArray &extra = {})
{
    return "{\"id_ejecutora\":" + QByteArray::number(id) + ",\"area_productiva\":\"" + area + "\",\"unidad\":\"" + unidad
           + "\",\"id_responsable\":1,\"id_vehiculo_principal\":11,\"es_activo\":true" + extra + "}";
}

// The id is appended to seven fixed digits, so only a one-digit id gives an eight-digit number:
// driver 3 gets 10000003.
QByteArray driver(int id, const QByteArray &nombre, bool active = true)
{
    return "{\"id_conductor\":" + QByteArray::number(id) + ",\"dni_conductor\":\"1000000" + QByteArray::number(id)
           + "\",\"nombre_conductor\":\"" + nombre + "\",\"es_activo\":" + (active ? "true" : "false") + "}";
}

// The plate is given without a hyphen, as in ABC123; dropDowns() checks that the sheet shows it as
// ABC-123.
QByteArray vehicle(int id, const QByteArray &placa, const QByteArray &nombre, bool active = true)
{
    return "{\"id_vehiculo\":" + QByteArray::number(id) + ",\"placa\":\"" + placa + "\",\"nombre_vehiculo\":\"" + nombre
           + "\",\"es_activo\":" + (active ? "true" : "false") + "}";
}

// The units, drivers and vehicles over the fake service.
struct Fixture : RegisterFixture<EjecutorasApi, EjecutorasRepository, EjecutorasController>
{
    // The base is built first because both other registers are constructed on its service. All
    // three then share one set of answers and one log of requests.
    explicit Fixture(const RegisterSetup &setup = {})
        : RegisterFixture(setup)
        , conductores(service)
        , vehiculos(service)
    {
        // The context outlives a single test, so without the reset a sub-screen reported by an
        // earlier test would still be there.
        KorvanExpertContext::resetForTests();
        // Driver 3 and vehicle 14 are inactive on purpose: the tests expect the sheet not to offer
        // them, and editKeepsAnUnlistedDriver() uses driver 3 as a stored choice that can't be
        // listed.
        service.on("GET", kConductores,
                   FakeResponse::json(200, listOf({driver(1, "ROSA QUISPE"), driver(2, "ANA LOPEZ"), driver(3, "VIEJO", false)})));
        // Named so that the name order is the id order.
        service.on("GET", kVehiculos,
                   FakeResponse::json(200, listOf({vehicle(11, "ABC123", "A TRACTO 1"), vehicle(12, "XYZ789", "B TRACTO 2"),
                                                   vehicle(13, "DEF456", "C FURGÓN"), vehicle(14, "OLD001", "D VIEJO", false)})));
    }

    // Built on this fixture's own controllers, so what loadPickers() brings in, even later, is
    // what an open sheet offers.
    EjecutoraSheetPickers pickers() const
    {
        return ejecutoraSheetPickers(conductores.controller, vehiculos.controller);
    }
    // Counts the loads of the unit list, which is how the tests tell a reload from none and one
    // reload from two.
    int listRequests() const { return requestsTo("GET", kEjecutoras); }
    // A second call has to fetch again and not settle for the lists already held: dropDowns()
    // changes the drivers' answer in between and expects the new names.
    void loadPickers()
    {
        runTask(conductores.controller.refresh(true));
        runTask(vehiculos.controller.refresh(true));
    }

    RegisterOf<ConductoresApi, ConductoresRepository, ConductoresController> conductores;
    RegisterOf<VehiculosApi, VehiculosRepository, VehiculosController> vehiculos;
};

// A sheet with its form, opened over a window; it closes with whether it saved.
struct SheetFixture : RegisterSheetFixture<bool, EjecutoraSheetForm>
{
    // Without a unit the sheet is for a new one and saves with POST; with a unit it edits that one
    // and saves with PUT. The opener captures the constructor's parameters by reference and moves
    // the unit out, so it may run only once and only during construction. The fixture has to
    // outlive the sheet.
    explicit SheetFixture(Fixture &f, std::optional<Ejecutora> ejecutora = std::nullopt, QSize size = QSize(390, 844))
        : RegisterSheetFixture(
              [&](QWidget *window, auto done) {
                  return showEjecutoraSheet(window, f.controller, f.pickers(), std::move(ejecutora), done);
              },
              size)
    {
    }
};

// Goes through the same fromJson() as any parsed unit. Text that isn't valid JSON gives an empty
// object, not an error, so a typing slip shows up only in later checks.
Ejecutora ejecutoraOf(const QByteArray &json)
{
    return Ejecutora::fromJson(QJsonDocument::fromJson(json).object());
}

// Keeps the order of the rows, so comparing the result checks the sorting as well as the content.
QStringList itemsOf(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Has no value when no sub-screen is set, which is why the tests compare it with an optional and
// not with a plain string.
std::optional<QString> subpantalla()
{
    return KorvanExpertContext::instance().subpantalla();
}

// Fills what a save needs; the vehicles and driver chosen by id.
void fillRequired(EjecutoraSheetForm *form)
{
    // Lower case on purpose: saveFailures() checks that this exact text is still in the field
    // after a failed save.
    form->areaField()->input()->setText(QStringLiteral("mina"));
    form->unidadField()->input()->setText(QStringLiteral("volquetes"));
    // The ids are accepted even if the drivers and vehicles were never loaded. saveFailures()
    // depends on this: it skips loadPickers() and its save still gets as far as the service.
    form->chooseResponsable(1);
    form->choosePrincipal(11);
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, and the texts
// in QFETCH have to match the column names there. Each run builds its own Fixture, so no answers
// or requests carry over between rows.
class TstEjecutorasUi : public QObject
{
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void errorAndSubScreens();
    void suggestions_data();
    void suggestions();
    void pickingASuggestion();
    void suggestionListPlacement_data();
    void suggestionListPlacement();
    void dropDowns();
    void editKeepsAnUnlistedDriver();
    void saveChecks_data();
    void saveChecks();
    void saveFailures_data();
    void saveFailures();
    void saveFromTheScreen_data();
    void saveFromTheScreen();
    void sendToTrash_data();
    void sendToTrash();
    void snapshots_data();
    void snapshots();
};

void TstEjecutorasUi::rows_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("area and unit") << unit(1, "MINA", "VOLQUETES", ",\"responsable_nombre\":\"ROSA\"") << "MINA - VOLQUETES"
                                   << QStringList{"MINA · VOLQUETES", "Resp: ROSA"};
    // The title joins the raw values while the lines use trimmed ones. Here " MINA " + " - " + two
    // blanks gives " MINA  -   " as the title, but the first line is just "MINA", without a
    // separator for the blank unit.
    QTest::newRow("area only, blanks trimmed") << unit(1, " MINA ", "  ") << " MINA  -   "
                                               << QStringList{"MINA", "Resp: ID 1"};
    // The driver line shows the name if the unit carries one, as in the first row, the DNI here,
    // and the bare id when it has neither, as in "Resp: ID 1".
    QTest::newRow("unit only") << unit(1, "", "VOLQUETES", ",\"responsable_dni\":\"12345678\"") << "VOLQUETES"
                               << QStringList{"VOLQUETES", "Resp: 12345678"};
    // With neither area nor unit the title falls back to the unit's own name, and the area line is
    // left out instead of being shown empty, so only the driver line remains.
    QTest::newRow("neither") << QByteArray("{\"id_ejecutora\":5,\"nombre\":\"FLOTA\",\"id_responsable\":9,\"es_activo\":true}")
                             << "FLOTA" << QStringList{"Resp: ID 9"};
}

void TstEjecutorasUi::rows()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    Fixture f;
    f.service.on("GET", kEjecutoras,
                 FakeResponse::json(200, listOf({json, "{\"id_ejecutora\":6,\"nombre\":\"INACTIVA\",\"es_activo\":false}"})));
    ShownScreen<EjecutorasScreen> screen({390, 700}, f.controller, f.pickers(), nullptr);
    // The screen starts its own load when shown; the test only waits for the list to appear.
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    const QAbstractItemModel *model = screen.listView()->model();
    QCOMPARE(model->rowCount(), 1); // the inactive unit is not listed
    QCOMPARE(model->index(0, 0).data().toString(), title);
    // The lines under the title travel in this custom role as a string list. The number has to
    // stay in step with the role the list model uses.
    QCOMPARE(model->index(0, 0).data(Qt::UserRole + 2).toStringList(), lines);
}

void TstEjecutorasUi::errorAndSubScreens()
{
    Fixture f;
    // The answers are served in order: the first load gets the 500, the retry gets the list.
    f.service.on("GET", kEjecutoras,
                 QList<FakeResponse>{FakeResponse::text(500, "{\"detail\":\"x\"}"), FakeResponse::json(200, listOf({unit(1, "MINA", "U1")}))});
    ShownScreen<EjecutorasScreen> screen({390, 700}, f.controller, f.pickers(), nullptr);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::error);
    QCOMPARE(screen.errorText()->text(), QStringLiteral("Error del servidor al cargar ejecutoras."));
    QCOMPARE(subpantalla(), std::optional<QString>("lista"));
    // Retrying sends the second list request, the last one this test allows for.
    QTest::mouseClick(screen.findChild<QPushButton *>("registerRetryButton"), Qt::LeftButton);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);

    // The sheet reports "formulario" while it is open, "lista" once it goes, however it goes.
    auto *sheet = showEjecutoraSheet(&screen, f.controller, f.pickers(), std::nullopt, {});
    QCOMPARE(subpantalla(), std::optional<QString>("formulario"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_COMPARE(subpantalla(), std::optional<QString>("lista"));
    // The two are the failed first load and the retry; opening and dismissing the sheet adds none.
    QCOMPARE(f.listRequests(), 2); // a dismissed sheet reloads nothing
}

void TstEjecutorasUi::suggestions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    // The matches come sorted by text, not in the order of the units: CAMPO MILAGRO belongs to
    // unit 3 yet stands first. Unit 4's " mina  norte" folds to the same text as MINA NORTE and so
    // isn't offered a second time.
    QTest::newRow("a folded substring, not a prefix") << "mi" << QStringList{"CAMPO MILAGRO", "MINA NORTE", "MINA SUR"};
    QTest::newRow("blanks around the typed text") << "  sur " << QStringList{"MINA SUR"};
    QTest::newRow("nothing matches: no list") << "zz" << QStringList{};
    // Two-digit numbers make the text order match the number order. The last row takes AREA 01 to
    // AREA 09 from here; AREA 99, CAMPO MILAGRO and MINA NORTE bring it to twelve, so MINA SUR,
    // the thirteenth, is cut off.
    QStringList first12;
    for (int i = 1; i <= 12; ++i)
        first12 << QStringLiteral("AREA %1").arg(i, 2, 10, QLatin1Char('0'));
    // Inactive units count too: AREA 99 belongs to an inactive one.
    QTest::newRow("empty text: the first twelve") << "" << QStringList(first12.mid(0, 9) << "AREA 99" << "CAMPO MILAGRO" << "MINA NORTE");
}

void TstEjecutorasUi::suggestions()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    Fixture f;
    QList<QByteArray> units{unit(1, "MINA NORTE", "U1"), unit(2, "MINA SUR", "U2"), unit(3, "CAMPO MILAGRO", "U3"),
                            unit(4, " mina  norte", "U4"),
                            "{\"id_ejecutora\":5,\"area_productiva\":\"AREA 99\",\"es_activo\":false}"};
    // The nine extra areas are added only for the empty text, which needs more than twelve options
    // to reach the limit. Their ids run from 11 to 19, clear of the first five.
    if (typed.isEmpty()) {
        for (int i = 1; i <= 9; ++i)
            units << unit(10 + i, QStringLiteral("AREA %1").arg(i, 2, 10, QLatin1Char('0')).toUtf8(), "U");
    }
    f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf(units)));
    // The suggestions are drawn from the units the controller holds, so these are loaded before
    // the sheet opens.
    runTask(f.controller.refresh());
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    EjecutoraExistingOptionsField *area = s.form->areaField();
    area->input()->setFocus();
    QTRY_VERIFY(area->input()->hasFocus());
    // For the empty row this sends no key at all, so there the list has to open from the focus
    // alone.
    QTest::keyClicks(area->input(), typed);
    if (typed.isEmpty()) {
        // Nine areas, AREA 99 and three more, folded duplicates once; the list shows twelve.
        QCOMPARE(area->options().size(), 13);
    }
    QCOMPARE(area->shownOptions(), shown);
    // With no match the list stays closed and isn't shown empty, even though the field has the
    // focus.
    QCOMPARE(area->listOpen(), !shown.isEmpty());
    // Leaving the field closes the list.
    s.form->nombreField()->setFocus();
    QTRY_VERIFY(!area->listOpen());
}

void TstEjecutorasUi::pickingASuggestion()
{
    Fixture f;
    f.service.on("GET", kEjecutoras,
                 FakeResponse::json(200, listOf({unit(1, "Mina  Norte", "U1"), unit(2, "MINA SUR", "U2")})));
    runTask(f.controller.refresh());
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    EjecutoraExistingOptionsField *area = s.form->areaField();
    area->input()->setFocus();
    QTest::keyClicks(area->input(), "nor");
    // The option is offered as it was stored, with its mixed case and double blank.
    QTRY_COMPARE(area->shownOptions(), QStringList{"Mina  Norte"});
    QListView *list = area->listView();
    QVERIFY(list);
    // Item views receive the mouse on their viewport, and visualRect() is in the viewport's
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    // Picking writes the normalized text, not the stored spelling: "Mina  Norte" becomes upper
    // case with a single blank. That is 10 characters, so the cursor position checked next is the
    // end of the text.
    QCOMPARE(area->input()->text(), QStringLiteral("MINA NORTE"));
    QCOMPARE(area->input()->cursorPosition(), 10);
    QVERIFY(!area->listOpen());
    QVERIFY(area->input()->hasFocus());
    // Typing again opens it again.
    QTest::keyClick(area->input(), Qt::Key_Backspace);
    // Backspace leaves "MINA NORT", which still matches the one option; a text without a match
    // would keep the list closed.
    QTRY_VERIFY(area->listOpen());
    // Submitting closes it and drops the focus, and nothing else: the sheet stays.
    QTest::keyClick(area->input(), Qt::Key_Return);
    QVERIFY(!area->listOpen());
    QVERIFY(!area->input()->hasFocus());
    QVERIFY(s.sheet->isVisible());
    QVERIFY(!s.closed);
    // A tap outside the field and its list closes the list and drops the focus.
    area->input()->setFocus();
    // The text is still "MINA NORT", so regaining the focus is enough to open the list.
    QTRY_VERIFY(area->listOpen());
    QWidget *title = s.form->findChild<QLabel *>("registerSheetTitle");
    // A label takes no focus on a click by default, so the field can't count on another widget
    // taking the focus away: the press outside has to be noticed as such.
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(!area->listOpen());
    QVERIFY(!area->input()->hasFocus());
    // A typed text of its own is kept as typed.
    area->input()->setText(QStringLiteral("otra área"));
    QCOMPARE(area->input()->text(), QStringLiteral("otra área"));
}

void TstEjecutorasUi::suggestionListPlacement_data()
{
    QTest::addColumn<int>("windowHeight");
    QTest::addColumn<bool>("above");
    QTest::newRow("room below") << 900 << false;
    // The row's name gives the rule: the list goes above only if less than 120 pixels are left
    // below and there is more room above.
    QTest::newRow("under 120 px below, more above") << 340 << true;
}

void TstEjecutorasUi::suggestionListPlacement()
{
    QFETCH(int, windowHeight);
    QFETCH(bool, above);
    Fixture f;
    f.service.on("GET", kEjecutoras,
                 FakeResponse::json(200, listOf({unit(1, "MINA NORTE", "U1"), unit(2, "MINA SUR", "U2")})));
    runTask(f.controller.refresh());
    SheetFixture s(f, std::nullopt, QSize(1280, windowHeight));
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    EjecutoraExistingOptionsField *field = s.form->unidadField();
    // The field and the list are compared in the coordinates of the field's top-level window,
    // which is also what limits the room below.
    QWidget *window = field->input()->window();
    field->input()->setFocus();
    QTRY_VERIFY(field->listOpen());
    const QPoint top = field->input()->mapTo(window, QPoint(0, 0));
    const int bottom = top.y() + field->input()->height();
    const QRect list = field->listGeometry();
    QCOMPARE(list.width(), field->input()->width());
    QCOMPARE(list.x(), top.x());
    const int roomBelow = window->height() - bottom - 12;
    // Proves that the window height really produces the case the row is named for. With a window
    // of 340 and a field ending at 230, 340 - 230 - 12 leaves 98, so the list belongs above. A
    // layout change that moves the field fails here instead of quietly testing the wrong branch.
    QCOMPARE(roomBelow < 120, above);
    if (above) {
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. The list then ends
        // 6 pixels above the field, the same gap as below it.
        QCOMPARE(list.bottom() + 1, top.y() - 6);
        // Two options need 8 + 2 * 52 = 112 pixels. Above the field the height is also held to the
        // space there, but not under 100: a field at 120 gives min(112, 108) = 108, and one at 90
        // gives min(112, 100) = 100.
        QCOMPARE(list.height(), std::min(8 + 2 * 52, std::max(top.y() - 12, 100)));
    } else {
        QCOMPARE(list.y(), bottom + 6);
        QCOMPARE(list.height(), 8 + 2 * 52);
    }
}

void TstEjecutorasUi::dropDowns()
{
    Fixture f;
    f.loadPickers();
    // The drivers' and vehicles' screens' searches do not narrow what the sheet offers.
    f.conductores.controller.setSearch(QStringLiteral("rosa"));
    // Either search would leave a single row if it applied: ROSA QUISPE for the drivers, XYZ789
    // for the vehicles.
    f.vehiculos.controller.setSearch(QStringLiteral("xyz"));
    SheetFixture s(f);
    // Sorted by name, so ANA LOPEZ with id 2 comes before ROSA QUISPE with id 1. An index in this
    // box is therefore not the order of the ids.
    QCOMPARE(itemsOf(s.form->responsableBox()), QStringList({"ANA LOPEZ", "ROSA QUISPE"}));
    QCOMPARE(s.form->responsableBox()->currentIndex(), -1);
    // The secondary box starts with a row for no vehicle, which the main box lacks, so the same
    // vehicle sits one index further down here until a main vehicle is chosen.
    QCOMPARE(itemsOf(s.form->secundarioBox()),
             QStringList({"Sin secundario", "ABC-123 · A TRACTO 1", "XYZ-789 · B TRACTO 2", "DEF-456 · C FURGÓN"}));

    // Emitting activated() stands in for the user's pick. It doesn't move the box's current index
    // by itself, so the form has to take the choice from the index in the signal.
    s.form->principalBox()->activated(1); // XYZ-789
    QCOMPARE(s.form->chosenPrincipal(), std::optional<qint64>(12));
    // The main vehicle is taken out of the secondary box. Later rows move up: DEF-456 was at index
    // 3 and is now at 2, the index used next.
    QCOMPARE(itemsOf(s.form->secundarioBox()), QStringList({"Sin secundario", "ABC-123 · A TRACTO 1", "DEF-456 · C FURGÓN"}));
    s.form->secundarioBox()->activated(2); // DEF-456
    QCOMPARE(s.form->chosenSecundario(), std::optional<qint64>(13));
    // The secondary chosen as main clears the secondary.
    s.form->principalBox()->activated(2);
    // Index 2 is vehicle 13 because the main box still lists all three vehicles; a chosen
    // secondary isn't removed from it.
    QCOMPARE(s.form->chosenPrincipal(), std::optional<qint64>(13));
    QCOMPARE(s.form->chosenSecundario(), std::nullopt);
    QCOMPARE(s.form->secundarioBox()->currentText(), QStringLiteral("Sin secundario"));

    // A driver load that lands while the sheet is open is offered at once.
    f.service.on("GET", kConductores, FakeResponse::json(200, listOf({driver(4, "LUIS")})));
    // Picks ANA LOPEZ, id 2, before the new load, whose answer holds only LUIS.
    s.form->responsableBox()->activated(0);
    QCOMPARE(s.form->chosenResponsable(), std::optional<qint64>(2));
    f.loadPickers();
    QCOMPARE(itemsOf(s.form->responsableBox()), QStringList{"LUIS"});
    QCOMPARE(s.form->responsableBox()->currentIndex(), -1);
    // The chosen id survives although the box can no longer show it. Losing it on a refresh would
    // silently change what a save sends.
    QCOMPARE(s.form->chosenResponsable(), std::optional<qint64>(2));
}

void TstEjecutorasUi::editKeepsAnUnlistedDriver()
{
    Fixture f;
    f.loadPickers();
    const QByteArray stored = unit(7, "MINA", "VOLQUETES", ",\"nombre\":\"FLOTA\",\"id_vehiculo_secundario\":12");
    f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf({stored})));
    f.service.on("PUT", ejecutoraPath(7), FakeResponse::json(200, "{\"data\":" + stored + "}"));
    Ejecutora e = ejecutoraOf(stored);
    // The fixture lists driver 3 as inactive, so the sheet can't find a row for it and the box
    // stays without a selection.
    e.idResponsable = 3; // a driver that became inactive
    SheetFixture s(f, e);
    QCOMPARE(s.form->responsableBox()->currentIndex(), -1);
    QCOMPARE(s.form->principalBox()->currentText(), QStringLiteral("ABC-123 · A TRACTO 1"));
    QCOMPARE(s.form->secundarioBox()->currentText(), QStringLiteral("XYZ-789 · B TRACTO 2"));
    QCOMPARE(s.form->nombreField()->text(), QStringLiteral("FLOTA"));
    // Clearing the secondary and saving without choosing a driver.
    s.form->secundarioBox()->activated(0);
    runTask(s.form->save());
    QTRY_VERIFY(s.closed);
    QCOMPARE(s.result, std::optional<bool>(true));
    const QList<FakeRequest> puts = f.service.requestsTo("PUT", ejecutoraPath(7));
    QCOMPARE(puts.size(), 1);
    // The body is compared byte for byte, so the order of the fields counts too. The cleared
    // secondary is sent as an explicit null, and the unlisted driver 3 goes out unchanged.
    QCOMPARE(puts.first().body, QByteArray("{\"nombre\":\"FLOTA\",\"area_productiva\":\"MINA\",\"unidad\":\"VOLQUETES\","
                                           "\"id_responsable\":3,\"id_vehiculo_principal\":11,\"id_vehiculo_secundario\":null}"));
}

void TstEjecutorasUi::saveChecks_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("unidad");
    QTest::addColumn<qint64>("responsable"); // 0: none
    QTest::addColumn<qint64>("principal");   // 0: none
    QTest::addColumn<QString>("error");
    // An area made only of blanks counts as missing, the same as an empty one.
    QTest::newRow("area of blanks") << "   " << "U1" << qint64(1) << qint64(11) << "El área productiva es requerida";
    QTest::newRow("no unit") << "MINA" << "" << qint64(1) << qint64(11) << "La unidad es requerida";
    // Two things are missing but one message is shown, so this row pins the order of the checks.
    QTest::newRow("neither driver nor vehicle: the driver first") << "MINA" << "U1" << qint64(0) << qint64(0)
                                                                  << "El responsable (conductor) es requerido";
    QTest::newRow("no main vehicle") << "MINA" << "U1" << qint64(1) << qint64(0) << "El vehículo principal es requerido";
}

void TstEjecutorasUi::saveChecks()
{
    QFETCH(QString, area);
    QFETCH(QString, unidad);
    QFETCH(qint64, responsable);
    QFETCH(qint64, principal);
    QFETCH(QString, error);
    Fixture f;
    f.loadPickers();
    SheetFixture s(f);
    QCOMPARE(s.form->errorText(), std::nullopt);
    s.form->areaField()->input()->setText(area);
    s.form->unidadField()->input()->setText(unidad);
    // A 0 skips the call, leaving the choice unset instead of choosing an id 0.
    if (responsable)
        s.form->chooseResponsable(responsable);
    if (principal)
        s.form->choosePrincipal(principal);
    runTask(s.form->save());
    QCOMPARE(s.form->errorText(), std::optional<QString>(error));
    // The checks run before any request: a rejected form sends nothing and the sheet stays open.
    QVERIFY(f.service.requestsTo("POST", kEjecutoras).isEmpty());
    QVERIFY(!s.closed);
}

void TstEjecutorasUi::saveFailures_data()
{
    QTest::addColumn<int>("status"); // 0: no answer
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::newRow("409 with a detail") << 409 << QByteArray("{\"detail\":\"Ya existe MINA - U1\"}") << "Ya existe MINA - U1";
    // A body that isn't JSON has no detail to show, so a 409 falls back to a fixed text.
    QTest::newRow("409 without") << 409 << QByteArray("conflicto") << "Conflicto: el registro ya existe.";
    // A detail that isn't a string is shown as compact JSON: the list holding 1 becomes "[1]".
    QTest::newRow("422 with a detail list") << 422 << QByteArray("{\"detail\":[1]}") << "[1]";
    // A null detail counts as no detail, so the fixed text for a 422 appears and not the word
    // null.
    QTest::newRow("422 without") << 422 << QByteArray("{\"detail\":null}")
                                 << "Datos inválidos. Revisa los campos e inténtalo de nuevo.";
    QTest::newRow("400 with a detail: the detail, never a piece of the JSON") << 400 << QByteArray("{\"detail\":\"Dato malo\"}")
                                                                               << "Dato malo";
    QTest::newRow("403") << 403 << QByteArray("no") << "No tienes permisos para esta operación.";
    // The status decides, not what the body says.
    QTest::newRow("500 whose body names a 404") << 500 << QByteArray("not found (404)")
                                                << "Error del servidor. Intenta nuevamente en unos segundos.";
    // Unlike a 403 or a 500, a 400 without a detail shows its plain body as it came. The 500
    // inside the text doesn't turn it into a server error.
    QTest::newRow("400 whose body names a 500") << 400 << QByteArray("upstream 500") << "upstream 500";
    QTest::newRow("no answer") << 0 << QByteArray() << "El guardado de la ejecutora se demoró demasiado (timeout).";
}

void TstEjecutorasUi::saveFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    // Only the save that never gets an answer runs on a short deadline.
    Fixture f({.timeout = status ? EjecutorasRepository::ejecutorasTimeout : 150ms});
    // The answer that never comes leaves it to the repository's timeout to end the save, here
    // after 150 ms.
    f.service.on("POST", kEjecutoras, status ? FakeResponse::text(status, body) : FakeResponse::never());
    SheetFixture s(f);
    fillRequired(s.form);
    runTask(s.form->save());
    QCOMPARE(s.form->errorText(), std::optional<QString>(error));
    QVERIFY(!s.closed);
    // After a failure the sheet has to be ready for another try: no longer saving, the typed text
    // kept and the save button enabled.
    QVERIFY(!s.form->saving());
    QCOMPARE(s.form->areaField()->input()->text(), QStringLiteral("mina"));
    QVERIFY(s.form->saveButton()->isEnabled());
}

void TstEjecutorasUi::saveFromTheScreen_data()
{
    QTest::addColumn<bool>("fromRow");
    QTest::newRow("new unit") << false;
    QTest::newRow("existing unit") << true;
}

void TstEjecutorasUi::saveFromTheScreen()
{
    QFETCH(bool, fromRow);
    Fixture f;
    f.loadPickers();
    // The same stored unit answers the list, the POST and the PUT, so both rows can run with one
    // set of answers.
    const QByteArray stored = unit(7, "MINA", "U1");
    f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf({stored})));
    f.service.on("POST", kEjecutoras, FakeResponse::json(201, "{\"data\":" + stored + "}"));
    f.service.on("PUT", ejecutoraPath(7), FakeResponse::json(200, "{\"data\":" + stored + "}"));
    PageHostWindow shown;
    auto *screen = &shown.show(new EjecutorasScreen(f.controller, f.pickers(), nullptr));
    QTRY_COMPARE(screen->listState(), RegisterListScreen::ListState::list);
    if (fromRow)
        screen->listView()->clicked(screen->listView()->model()->index(0, 0));
    else
        QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    EjecutoraSheetForm *form = nullptr;
    // The inner parentheses make this an assignment that is repeated on each poll, so the form is
    // picked up as soon as the sheet has been created under the screen.
    QTRY_VERIFY((form = screen->findChild<EjecutoraSheetForm *>()) != nullptr);
    QCOMPARE(form->findChild<QLabel *>("registerSheetTitle")->text(),
             fromRow ? QStringLiteral("Editar Ejecutora") : QStringLiteral("Nueva Ejecutora"));
    // Only an existing unit can go to the trash, so the form for a new one has no such button at
    // all.
    QCOMPARE(form->trashButton() != nullptr, fromRow);
    // The existing unit already carries an area, a unit, driver 1 and vehicle 11, so it can be
    // saved untouched.
    if (!fromRow)
        fillRequired(form);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(lastToast(), fromRow ? QStringLiteral("Ejecutora actualizada") : QStringLiteral("Ejecutora guardada"));
    // No waiting here: once the toast is up, the form has to be gone from the screen already.
    QVERIFY(!screen->findChild<EjecutoraSheetForm *>());
    QCOMPARE(f.service.requestsTo(fromRow ? "PUT" : "POST", fromRow ? ejecutoraPath(7) : kEjecutoras).size(), 1);
    // One fresh load after the save, shared by the screen's refresh.
    QCOMPARE(f.listRequests(), 2);
}

void TstEjecutorasUi::sendToTrash_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("error");
    QTest::newRow("confirmed") << 200 << true << "";
    // The status plays no part in this row, since cancelling the question sends no request.
    QTest::newRow("not confirmed") << 200 << false << "";
    QTest::newRow("refused") << 403 << true << "No tienes permisos para esta operación.";
}

void TstEjecutorasUi::sendToTrash()
{
    QFETCH(int, status);
    QFETCH(bool, confirm);
    QFETCH(QString, error);
    Fixture f;
    const QByteArray stored = unit(7, "MINA", "U1");
    f.service.on("GET", kEjecutoras, FakeResponse::json(200, listOf({stored})));
    f.service.on("DELETE", ejecutoraPath(7), FakeResponse::text(status, "{}"));
    SheetFixture s(f, ejecutoraOf(stored));
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    QTest::mouseClick(s.form->trashButton(), Qt::LeftButton);
    QLabel *question = nullptr;
    // The question is looked up by its text among the visible labels of the whole window, because
    // it is shown over the sheet and isn't part of the form.
    for (QLabel *label : s.window.findChildren<QLabel *>())
        if (label->isVisible() && label->text() == EjecutoraSheetForm::trashQuestion)
            question = label;
    QVERIFY(question);
    QPushButton *answer = visibleButton(confirm ? QStringLiteral("terceroTrashConfirm") : QStringLiteral("terceroTrashCancel"));
    QVERIFY(answer);
    answer->click();
    if (status == 200 && confirm) {
        QTRY_VERIFY(s.closed);
        QCOMPARE(s.result, std::optional<bool>(true));
        // Nothing loaded the list earlier in this test, so the single request is the reload made
        // by the sheet itself.
        QCOMPARE(f.listRequests(), 1); // reloaded before it closed
        return;
    }
    // Only a confirmed deletion has an answer to wait for. After a cancel the checks below can run
    // at once.
    if (confirm)
        QTRY_VERIFY_WITH_TIMEOUT(!s.form->saving(), 10000);
    QVERIFY(!s.closed);
    QCOMPARE(f.service.requestsTo("DELETE", ejecutoraPath(7)).size(), confirm ? 1 : 0);
    // No error and an empty column both read as an empty string, so one comparison serves the
    // cancelled and the refused row.
    QCOMPARE(s.form->errorText().value_or(QString()), error);
    QVERIFY(s.form->trashButton()->isEnabled());
}

void TstEjecutorasUi::snapshots_data()
{
    addSnapshotRows();
}

void TstEjecutorasUi::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    // Comes before the theme and the fixture, so a normal run does no work here and leaves the
    // theme alone.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    useTheme(dark);
    Fixture f;
    f.loadPickers();
    // Four units for four looks of a row: driver by name, driver by DNI, area without a unit, and
    // a name long enough to test a narrow width.
    f.service.on("GET", kEjecutoras,
                 FakeResponse::json(200, listOf({unit(1, "MINA NORTE", "VOLQUETES", ",\"responsable_nombre\":\"ROSA QUISPE\""),
                                                 unit(2, "MINA SUR", "CISTERNAS", ",\"responsable_dni\":\"12345678\""),
                                                 unit(3, "CAMPO MILAGRO", ""),
                                                 "{\"id_ejecutora\":4,\"nombre\":\"FLOTA NORTE DE TRANSPORTE PESADO Y CARGA "
                                                 "ESPECIAL PARA OPERACIONES MINERAS\",\"id_responsable\":9,\"es_activo\":true}"})));
    ShownScreen<EjecutorasScreen> screen({width, 800}, f.controller, f.pickers(), nullptr);
    // Makes the screen paint its own background, so the saved picture doesn't depend on what lies
    // behind it.
    screen.setAutoFillBackground(true);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    saveSnapshot(&screen, QStringLiteral("ejecutoras_screen_%1_%2").arg(dark ? "dark" : "light").arg(width));

    auto *sheet = showEjecutoraSheet(&screen, f.controller, f.pickers(), std::nullopt, {});
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    auto *form = sheet->findChild<EjecutoraSheetForm *>();
    form->chooseResponsable(1);
    form->choosePrincipal(12);
    // Driver and vehicle are chosen but area and unit are empty, so the save stops at the missing
    // area and sends nothing. The picture then shows an error box together with filled drop-downs.
    runTask(form->save()); // shows the error box
    form->areaField()->input()->setFocus();
    QTest::keyClicks(form->areaField()->input(), "mi");
    // The loaded areas hold three matches for "mi", so the list is open when the picture is taken.
    QTRY_VERIFY(form->areaField()->listOpen());
    // The error box's new height reaches the sheet's scroll area through the event queue.
    const QWidget *body = form->parentWidget();
    QTRY_VERIFY(body->height() >= body->minimumSizeHint().height());
    saveSnapshotOver(screen, {sheet}, QStringLiteral("ejecutora_sheet_%1_%2").arg(dark ? "dark" : "light").arg(width));
    sheet->reject();
    // The theme outlasts this test, so the light one is put back for whatever runs next.
    useTheme(false);
}

// The class is declared in a .cpp file, so its moc output has to be included at the end. That
// include stands outside the namespace because the generated code names the class with its
// namespace already.
KORVAN_UI_TEST_MAIN(TstEjecutorasUi)

} // namespace tst_ejecutoras_ui

#include "tst_ejecutoras_ui.moc"
