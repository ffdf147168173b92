/*
 * Drives the vehicle list screen and the vehicle sheet through their own widgets and checks what
 * they show and what they send to a fake HTTP service. Most tests build a Fixture, which holds the
 * service, the controller and the lookup pause, then open a SheetFixture or a ShownScreen on its
 * controller, so the Fixture has to be declared first and outlive them. Answers are registered
 * before the action that asks for them. From there data runs from JSON through Vehiculo into field
 * text, and on save back from field text into a request body. Table-driven tests take their rows
 * from the slot of the same name ending in _data.
 */
#include "core/time/clock.h"
#include "core/ui/app_navigator.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/mireth_toast.h"
#include "fake_service.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/modules/vehiculos/repositories/vehiculos_repository.h"
#include "features/modules/vehiculos/ui/vehiculo_sheet.h"
#include "features/modules/vehiculos/ui/vehiculos_screen.h"
#include "register_ui_test_support.h"
#include "routes/lookups_routes.h"
#include "routes/vehiculos_routes.h"
#include "snapshot.h"
#include "task_runner.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/module_list_card.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheets.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace tst_vehiculos_ui {

using namespace test_routes;
using namespace std::chrono_literals;
using namespace test_support;
using Field = VehiculoSheetForm::Field;

// Field (as int) and text pairs of a table row.
using Entries = QList<QPair<int, QString>>;

namespace {

// Has neither cost, start of use, capacity nor rate. Tests lean on those gaps: the sheet shows the
// default rate for it, and sending it to the trash asks for no retirement date.
const QByteArray kVolvo = "{\"id_vehiculo\":1,\"placa\":\"ABC123\",\"nombre_vehiculo\":\"TRACTO 1\",\"marca\":\"VOLVO\","
                          "\"modelo\":\"FH\",\"anio\":2019,\"tipo\":\"TRACTO\",\"constancia\":\"15M210456789\","
                          "\"es_activo\":true}";
// Without name and make, so its title has to be built from the plate.
const QByteArray kOnlyModel = "{\"id_vehiculo\":2,\"placa\":\"XYZ987\",\"modelo\":\"FH\",\"es_activo\":true}";
// Without make, model and year, so the card has no lines under the title. The long name also sorts
// before the titles of the two records above.
const QByteArray kBare = "{\"id_vehiculo\":3,\"placa\":\"QWE456\",\"nombre_vehiculo\":\"CAMIONETA DE REPARTO DEL ALMACÉN"
                         " CENTRAL DE AREQUIPA NÚMERO DOS\",\"es_activo\":true}";
// Depreciating: a cost and a start of use.
const QByteArray kDepreciating = "{\"id_vehiculo\":7,\"placa\":\"F1G234\",\"nombre_vehiculo\":\"TRACTO 7\",\"marca\":\"SCANIA\","
                                 "\"modelo\":\"R450\",\"tipo\":\"TRACTO\",\"constancia\":\"15M210456780\",\"capacidad_kg\":12500,"
                                 "\"costo_adquisicion_sin_igv\":350000,\"fecha_inicio_uso\":\"2023-03-15\","
                                 "\"tasa_depreciacion_anual\":0.07,\"es_activo\":true}";

// Wraps vehicle data the way the plate lookup answers it. `data` is pasted in unquoted, so it has
// to be the text of a complete JSON object.
QByteArray placaAnswer(const QByteArray &data)
{
    return "{\"ok\":true,\"data\":" + data + ",\"source\":{\"mtc\":true,\"factiliza\":false}}";
}

// Text that does not parse gives an empty object here rather than a failure, so a typo in a test
// record shows up only later, as fields without values.
Vehiculo vehiculoOf(const QByteArray &json)
{
    return Vehiculo::fromJson(QJsonDocument::fromJson(json).object());
}

// The register over the fake service; the plate lookup's pause fires when the test says.
struct Fixture : RegisterFixture<VehiculosApi, VehiculosRepository, VehiculosController>
{
    // The fixed clock is what the date expectations are counted from: today is 2026-03-10, the end
    // of the month 2026-03-31 and the picker's last day 2031-12-31. Moving it means changing those
    // too.
    Fixture()
        : RegisterFixture({.now = QDateTime(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC)})
    {
    }

    int listRequests() const { return requestsTo("GET", kVehiculos); }
    // The plate goes into the path as given, so callers pass "ABC123" and not the "ABC-123" that
    // the field shows.
    int lookups(const QString &placa) const { return requestsTo("GET", "/api/auth/placa/" + placa + "/"); }
};

// A sheet with its form, opened over a window.
struct SheetFixture : RegisterSheetFixture<TerceroSheetResult, VehiculoSheetForm>
{
    // Without a vehicle the sheet is for a new record, with one it edits that record. The lambda
    // refers to this constructor's parameter and moves the vehicle out of it, so it is good for
    // one call, made while the constructor runs.
    explicit SheetFixture(Fixture &f, std::optional<Vehiculo> vehiculo = std::nullopt)
        : RegisterSheetFixture([&](QWidget *window, auto done) {
            return openVehiculoSheet(window, f.controller, std::move(vehiculo), done);
        })
    {
    }
    QLineEdit *at(Field which) const { return form->field(which); }
    // A field without an error reads as an empty string, which lets tests compare against
    // QString() for "no error".
    QString error(Field which) const { return form->fieldError(which).value_or(QString()); }
};

// Types a plate and lets the pause run out: the lookup it starts ends before this returns.
void typePlacaAndLookup(Fixture &f, SheetFixture &s, const QString &placa)
{
    // An earlier plate has to go first: the field takes six characters, so keys typed behind a
    // full plate would be refused.
    s.at(Field::placa)->clear();
    s.at(Field::placa)->setFocus();
    QTest::keyClicks(s.at(Field::placa), placa);
    // Shows that the complete plate did start the pause. A failed check in this helper returns
    // from the helper only; the calling test goes on.
    QVERIFY(f.debounce->pending());
    // Read before the pause fires, so that the end of this lookup can be told from the end of an
    // earlier one. The count also moves when a lookup fails, which the test with a 404 answer
    // needs.
    const quint64 before = f.controller.placaLookupsEnded();
    f.debounce->fire();
    QTRY_VERIFY(f.controller.placaLookupsEnded() > before);
}

// Fills just the six fields a save demands and leaves the others as the sheet opened them,
// including the rate with its default.
void fillValid(SheetFixture &s)
{
    // The mixed case and the hyphen are deliberate input: a save sends "ABC123" and "TRACTO 1" for
    // the first two, while the fields keep the text as entered.
    const std::pair<Field, QString> values[] = {{Field::placa, "ABC-123"},     {Field::nombre, "Tracto 1"},
                                                {Field::marca, "Volvo"},       {Field::modelo, "FH"},
                                                {Field::tipo, "Tracto"},       {Field::constancia, "15M210456789"}};
    for (const auto &[field, text] : values)
        s.at(field)->setText(text);
}

// The picker open over `window`, once it shows (none after a few seconds without it).
KorvanDatePicker *openPicker(QWidget *window)
{
    KorvanDatePicker *picker = nullptr;
    // Existing is not enough, since a picker can be a child of the window before it is shown or
    // after it was closed. The lambda stores what it last found, so the result of the wait, not
    // the pointer, tells whether it is visible.
    const bool shown = QTest::qWaitFor(
        [&] { return (picker = window->findChild<KorvanDatePicker *>()) != nullptr && picker->isVisible(); }, 5000);
    return shown ? picker : nullptr;
}

// Looks the button up anew at each call and gives null while the confirmation is not showing, so
// callers poll it until it returns something.
QPushButton *trashAnswer(bool confirm)
{
    return visibleButton(confirm ? QStringLiteral("terceroTrashConfirm") : QStringLiteral("terceroTrashCancel"));
}

} // namespace

// Qt Test runs each private slot as a test, after the _data slot that fills its table if there is
// one. The class has no fields, so tests pass nothing to each other through it and can be run
// alone by name.
class TstVehiculosUi : public QObject
{
    Q_OBJECT
private slots:
    void cardRows_data();
    void cardRows();
    void listShowsThePlateAtTheEndOfTheTitle();
    void longNameNeverHidesThePlate();
    void plateFormatter_data();
    void plateFormatter();
    void storedValuesInTheFields_data();
    void storedValuesInTheFields();
    void prefillKeepsTypedText();
    void failedLookupTakesBackOnlyPrefilledValues();
    void editSheetIgnoresALookupFromBeforeItOpened();
    void leavingThePlateLooksItUpAgain();
    void saveChecks_data();
    void saveChecks();
    void saveSendsConvertedValues_data();
    void saveSendsConvertedValues();
    void saveErrorsUseTheKitWording();
    void datePickerFillsTheField();
    void sendToTrash_data();
    void sendToTrash();
    void binFromTheScreen();
    void snapshots_data();
    void snapshots();
};

// The title is the name, else the make, else "Vehículo" and the plate. Below it come one line with
// make and model joined by a dot and one with the year; a part the record lacks leaves no
// separator and no blank line behind.
void TstVehiculosUi::cardRows_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("make, model and year") << kVolvo << "TRACTO 1" << QStringList{"VOLVO · FH", "2019"};
    QTest::newRow("only the model") << kOnlyModel << "Vehículo XYZ987" << QStringList{"FH"};
    // The make stands in for the absent name and still keeps its own line, so it shows twice.
    QTest::newRow("only the make")
        << QByteArray("{\"id_vehiculo\":4,\"placa\":\"B2C345\",\"marca\":\"HINO\",\"anio\":2021,\"es_activo\":true}") << "HINO"
        << QStringList{"HINO", "2021"};
    QTest::newRow("nothing under the title") << kBare << "CAMIONETA DE REPARTO DEL ALMACÉN CENTRAL DE AREQUIPA NÚMERO DOS"
                                             << QStringList{};
}

void TstVehiculosUi::cardRows()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    const Vehiculo v = vehiculoOf(json);
    // rowOf is called on the class, without a screen, so this test needs no service and no
    // controller.
    const RegisterListRow row = VehiculosScreen::rowOf(v);
    QCOMPARE(row.title, title);
    QCOMPARE(row.lines, lines);
    // The plate as stored, without hyphen.
    QCOMPARE(row.titleMeta, v.placa);
}

void TstVehiculosUi::listShowsThePlateAtTheEndOfTheTitle()
{
    Fixture f;
    // Registered before the screen exists, because the screen itself asks for the list. The
    // records are deliberately not in display order: C, T, V is the expected order of the titles,
    // so the last one sent comes first.
    f.service.on("GET", kVehiculos, FakeResponse::json(200, listOf(kVolvo + "," + kOnlyModel + "," + kBare)));
    ShownScreen<VehiculosScreen> screen({390, 700}, f.controller, nullptr);
    // The list arrives asynchronously; before this state the model may not hold the rows yet.
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    const QAbstractItemModel *model = screen.listView()->model();
    QCOMPARE(model->rowCount(), 3);
    // Sorted by display name; the plate travels in the meta role the card paints at the title's end.
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("CAMIONETA DE REPARTO DEL ALMACÉN CENTRAL DE AREQUIPA NÚMERO DOS"));
    QCOMPARE(model->index(0, 0).data(ModuleDataMasterListDelegate::TitleMetaRole).toString(), QStringLiteral("QWE456"));
    QCOMPARE(model->index(1, 0).data(ModuleDataMasterListDelegate::BelowTitleRole).toStringList(),
             QStringList({"VOLVO · FH", "2019"}));

}

// A long name gives way to the plate: the end of the title row looks the same
// under a long name as under a short one.
void TstVehiculosUi::longNameNeverHidesThePlate()
{
    // Lends its font, palette and size to the style option and is never shown.
    QWidget context;
    context.resize(390, 200);
    // The delegate is a child of `context` but lives on the stack. Declared after it, it is
    // destroyed first and leaves its parent; the other way round the parent would delete it a
    // second time.
    ModuleDataMasterListDelegate delegate(&context);
    QStandardItemModel model;
    // The short title gives the reference picture. 120 wide letters cannot fit in 390 pixels, so
    // the second title has to be cut.
    for (const QString &title : {QStringLiteral("T1"), QString(120, QLatin1Char('W'))}) {
        auto *item = new QStandardItem(title);
        item->setData(QStringLiteral("ABC123"), ModuleDataMasterListDelegate::TitleMetaRole);
        item->setData(QStringLiteral("maes_vehiculos"), ModuleDataMasterListDelegate::ModuleIdRole);
        model.appendRow(item);
    }
    QStyleOptionViewItem option;
    option.initFrom(&context);
    // The height of the short row serves for both, so that the two pictures have the same size and
    // can be compared pixel by pixel.
    const int height = delegate.sizeHint(option, model.index(0, 0)).height();
    option.rect = QRect(0, 0, 390, height);
    QList<QImage> pictures;
    for (int row = 0; row < 2; ++row) {
        QImage picture(option.rect.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; without the fill, parts the delegate leaves
        // unpainted could differ between the pictures by chance.
        picture.fill(Qt::white);
        QPainter painter(&picture);
        delegate.paint(&painter, option, model.index(row, 0));
        pictures << picture;
    }
    // The test takes the card's own layout to find where the content ends, so it follows a change
    // of the margins or the chevron.
    const ModuleListCardLayout layout = ModuleListCardLayout::compute(
        option.rect, ModuleListCardLayout::defaultMargin(),
        QSize(ModuleListCardLayout::chevronSize, ModuleListCardLayout::chevronSize), 0);
    // Has to be the font the plate is painted in, or the strip measured from it would cut the
    // plate or reach into the title.
    const QFontMetrics meta(KorvanTheme::cardMetaStyle(&context).font(&context));
    const int plateWidth = meta.horizontalAdvance(QStringLiteral("ABC123"));
    // The strip lies against the right end of the content. With content ending at 350 and a plate
    // 50 wide it covers x from 300 to 349, over the whole height of the card.
    const QRect plate(int(layout.content.right()) - plateWidth, 0, plateWidth, height);
    // If the long title ran under the plate, or pushed it aside, the strips would differ.
    QCOMPARE(pictures[1].copy(plate), pictures[0].copy(plate));
    // And the plate is there at all: the strip is not blank.
    QImage blank(plate.size(), QImage::Format_ARGB32);
    blank.fill(Qt::white);
    QVERIFY(pictures[0].copy(plate) != blank);
}

// Letters are raised to upper case, anything but letters and digits is dropped, and the hyphen
// comes after the third character once there is a fourth. So "abc 1" becomes ABC1 and then
// "ABC-1", while "a-b.c" leaves three characters and stays "ABC". The limit of six counts without
// the hyphen.
void TstVehiculosUi::plateFormatter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lower case, hyphen inserted") << "abc123" << "ABC-123";
    QTest::newRow("a seventh character is refused") << "abc1234" << "ABC-123";
    QTest::newRow("blanks and signs dropped") << "abc 1" << "ABC-1";
    QTest::newRow("three or fewer: no hyphen") << "a-b.c" << "ABC";
}

void TstVehiculosUi::plateFormatter()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Fixture f;
    SheetFixture s(f);
    s.at(Field::placa)->setFocus();
    QTest::keyClicks(s.at(Field::placa), typed);
    QCOMPARE(s.at(Field::placa)->text(), shown);
    // The inserted hyphen has to push the cursor along: six keys for "abc123" give seven
    // characters and the cursor at 7. Left at 6, the next key would land before the last
    // character.
    QCOMPARE(s.at(Field::placa)->cursorPosition(), int(shown.size()));
}

// The sheet shows other units than the record stores: kilograms as tonnes and the rate's fraction
// as a percentage. 12500 becomes "12.5" and 0.07 becomes "7.00".
void TstVehiculosUi::storedValuesInTheFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("placa");
    QTest::addColumn<QString>("capacidad");
    QTest::addColumn<QString>("costo");
    QTest::addColumn<QString>("tasa");
    QTest::newRow("depreciation data") << kDepreciating << "F1G-234" << "12.5" << "350000" << "7.00";
    // A stored 0.2 shows as "20", the same text as a record without a rate and without the
    // decimals other rates get. The plate has four characters, so it is shown as stored, lower
    // case and without hyphen.
    QTest::newRow("none: the rate's default")
        << QByteArray("{\"id_vehiculo\":8,\"placa\":\"ab12\",\"capacidad_kg\":30000,\"tasa_depreciacion_anual\":0.2,"
                      "\"es_activo\":true}")
        << "ab12" << "30" << "" << "20";
    QTest::newRow("no rate stored") << kVolvo << "ABC-123" << "" << "" << "20";
}

void TstVehiculosUi::storedValuesInTheFields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, placa);
    QFETCH(QString, capacidad);
    QFETCH(QString, costo);
    QFETCH(QString, tasa);
    Fixture f;
    // The fields hold the record's values as soon as the sheet is built, so the comparisons need
    // no waiting.
    SheetFixture s(f, vehiculoOf(json));
    QCOMPARE(s.at(Field::placa)->text(), placa);
    QCOMPARE(s.at(Field::capacidad)->text(), capacidad);
    QCOMPARE(s.at(Field::costo)->text(), costo);
    QCOMPARE(s.at(Field::tasa)->text(), tasa);
}

void TstVehiculosUi::prefillKeepsTypedText()
{
    Fixture f;
    f.service.on("GET", placaLookup("ABC123"),
                 FakeResponse::json(200, placaAnswer("{\"placa\":\"ABC123\",\"marca\":\"VOLVO\",\"modelo\":\"FH\","
                                                     "\"anio\":2019,\"constancia\":\"15M210456789\"}")));
    f.service.on("GET", placaLookup("XYZ987"),
                 FakeResponse::json(200, placaAnswer("{\"marca\":\"SCANIA\",\"modelo\":\"R450\",\"tipo\":\"TRACTO\"}")));
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    // Typed before any lookup, so the model belongs to the user. Both answers bring a model of
    // their own, and neither may replace this one.
    QTest::keyClicks(s.at(Field::modelo), "Mi modelo");
    typePlacaAndLookup(f, s, "abc123");
    QCOMPARE(s.at(Field::marca)->text(), QStringLiteral("VOLVO"));
    QCOMPARE(s.at(Field::anio)->text(), QStringLiteral("2019"));
    QCOMPARE(s.at(Field::constancia)->text(), QStringLiteral("15M210456789"));
    QCOMPARE(s.at(Field::tipo)->text(), QString()); // the answer had none
    QCOMPARE(s.at(Field::modelo)->text(), QStringLiteral("Mi modelo"));

    // What a lookup put in is not the user's: another plate's answer replaces it.
    typePlacaAndLookup(f, s, "xyz987");
    QCOMPARE(s.at(Field::marca)->text(), QStringLiteral("SCANIA"));
    QCOMPARE(s.at(Field::tipo)->text(), QStringLiteral("TRACTO"));
    QCOMPARE(s.at(Field::modelo)->text(), QStringLiteral("Mi modelo"));
    // The second answer has no year, so the first one's stays: a successful lookup writes the
    // values it brings and does not empty the others.
    QCOMPARE(s.at(Field::anio)->text(), QStringLiteral("2019"));
}

// A field's text comes from a lookup or from the user, and a failed lookup empties only the first
// kind. A prefilled field that the user changes becomes the user's from then on.
void TstVehiculosUi::failedLookupTakesBackOnlyPrefilledValues()
{
    Fixture f;
    f.service.on("GET", placaLookup("ABC123"),
                 FakeResponse::json(200, placaAnswer("{\"marca\":\"VOLVO\",\"modelo\":\"FH\",\"anio\":2019}")));
    f.service.on("GET", placaLookup("ZZZ999"), FakeResponse::json(404, "{\"detail\":\"no encontrada\"}"));
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    typePlacaAndLookup(f, s, "abc123");
    QCOMPARE(s.at(Field::marca)->text(), QStringLiteral("VOLVO"));
    // The user corrects the model and types the type.
    s.at(Field::modelo)->selectAll();
    // Replaces the prefilled "FH", since the text was selected. That the field started with a
    // lookup's value no longer counts.
    QTest::keyClicks(s.at(Field::modelo), "FH16");
    QTest::keyClicks(s.at(Field::tipo), "TRACTO");

    typePlacaAndLookup(f, s, "zzz999");
    // The failure leaves its message in the controller, while the sheet stays open and can be
    // filled in by hand.
    QCOMPARE(f.controller.placaError(), std::optional<QString>("No se pudo detectar. Completa manualmente."));
    QCOMPARE(s.at(Field::marca)->text(), QString());
    QCOMPARE(s.at(Field::anio)->text(), QString());
    QCOMPARE(s.at(Field::modelo)->text(), QStringLiteral("FH16"));
    QCOMPARE(s.at(Field::tipo)->text(), QStringLiteral("TRACTO"));

    // Back to the first plate: its answer fills the emptied fields again.
    typePlacaAndLookup(f, s, "abc123");
    QCOMPARE(s.at(Field::marca)->text(), QStringLiteral("VOLVO"));
    QCOMPARE(s.at(Field::modelo)->text(), QStringLiteral("FH16"));
}

void TstVehiculosUi::editSheetIgnoresALookupFromBeforeItOpened()
{
    Fixture f;
    f.service.on("GET", placaLookup("XYZ987"),
                 FakeResponse::json(200, placaAnswer("{\"marca\":\"SCANIA\",\"modelo\":\"R450\",\"tipo\":\"TRACTO\"}")));
    // The stored plate gets an answer unlike the stored make, so a lookup of it that nobody asked
    // for would show up in the comparisons below.
    f.service.on("GET", placaLookup("ABC123"),
                 FakeResponse::json(200, placaAnswer("{\"marca\":\"MERCEDES\",\"modelo\":\"ACTROS\"}")));
    // Another form looked XYZ987 up before this sheet opened.
    runTask(f.controller.lookupPlaca("XYZ987"));
    // The result is held by the controller, not by a form, which is why a sheet opened later can
    // come across it.
    QVERIFY(f.controller.placaResult());
    SheetFixture s(f, vehiculoOf(kVolvo));
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    // A notification with the stored plate changes nothing either.
    f.controller.setSearch("x");
    QCOMPARE(s.at(Field::marca)->text(), QStringLiteral("VOLVO"));

    // Pasting that plate finds the old result held: no new lookup, and the old one is not applied.
    s.at(Field::placa)->selectAll();
    // Puts the whole plate in at once, as a paste does, so the field never passes through
    // half-typed plates.
    s.at(Field::placa)->insert("xyz987");
    QCOMPARE(s.at(Field::placa)->text(), QStringLiteral("XYZ-987"));
    QVERIFY(!f.debounce->pending());
    // Any notification (a list reload, a search) makes the sheet look at the lookup state again.
    f.controller.setSearch("y");
    QCOMPARE(s.at(Field::marca)->text(), QStringLiteral("VOLVO"));
    QCOMPARE(s.at(Field::tipo)->text(), QStringLiteral("TRACTO"));

    // A lookup that ends now does replace the stored, untouched values.
    QTest::mouseClick(s.form->consultarPlacaButton(), Qt::LeftButton);
    // The button's lookup runs asynchronously, hence the wait. The model below needs none, because
    // one answer fills both fields.
    QTRY_COMPARE(s.at(Field::marca)->text(), QStringLiteral("SCANIA"));
    QCOMPARE(s.at(Field::modelo)->text(), QStringLiteral("R450"));
    // One lookup ran before the sheet opened and one came from the button. It is a lower bound
    // because leaving the plate field can start another.
    QVERIFY(f.lookups("XYZ987") >= 2);
}

void TstVehiculosUi::leavingThePlateLooksItUpAgain()
{
    Fixture f;
    // The answer waits until the test releases it, which keeps the lookup running long enough to
    // check how the form looks meanwhile.
    f.service.on("GET", placaLookup("ABC123"),
                 FakeResponse::json(200, placaAnswer("{\"marca\":\"VOLVO\"}")).heldBack());
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    s.at(Field::placa)->setFocus();
    QTest::keyClicks(s.at(Field::placa), "abc123");
    // Enter completes the plate and moves on; leaving the field looks it up at once.
    QTest::keyClick(s.at(Field::placa), Qt::Key_Return);
    // The test never fires the pause, so this request can only come from leaving the field.
    QTRY_COMPARE(f.service.heldCount(), 1);
    QVERIFY(s.form->showsLookupRunning());
    QVERIFY(s.at(Field::nombre)->hasFocus());
    f.service.releaseHeld();
    QTRY_COMPARE(s.at(Field::marca)->text(), QStringLiteral("VOLVO"));
    QVERIFY(!s.form->showsLookupRunning());
    // Leaving the field again looks the plate up again, though its lookup succeeded.
    f.service.on("GET", placaLookup("ABC123"), FakeResponse::json(200, placaAnswer("{\"marca\":\"VOLVO\"}")));
    // Entering and leaving without a change is enough. The answer registered just above is not
    // held back, so this second lookup can end by itself.
    s.at(Field::placa)->setFocus();
    s.at(Field::nombre)->setFocus();
    QTRY_COMPARE(f.lookups("ABC123"), 2);
    // Enter in another field reaches the sheet, which has no default button to close it with.
    QTest::keyClicks(s.at(Field::nombre), "Tracto");
    QTest::keyClick(s.at(Field::nombre), Qt::Key_Return);
    QCoreApplication::processEvents();
    // The events processed just before give a close set off by Enter the chance to happen. The
    // pointer is tested first because a closed sheet may be gone.
    QVERIFY(s.sheet && s.sheet->isVisible() && !s.closed);
}

// `errors` has to name every field in error, since the test also checks that the fields not named
// have none. A row needs at least one error, because the test goes on to type into the first one's
// field.
void TstVehiculosUi::saveChecks_data()
{
    QTest::addColumn<Entries>("typed"); // field, text on top of a valid form
    QTest::addColumn<Entries>("errors");
    const auto f = [](Field field) { return int(field); };
    Entries empty;
    // The same six fields that fillValid fills, emptied again.
    for (Field field : {Field::placa, Field::nombre, Field::marca, Field::modelo, Field::tipo, Field::constancia})
        empty << qMakePair(f(field), QString());
    QTest::newRow("an empty sheet")
        << empty
        << Entries{{f(Field::placa), "La placa es obligatoria"},         {f(Field::nombre), "Nombre vehículo es obligatorio"},
                 {f(Field::marca), "Marca es obligatorio"},            {f(Field::modelo), "Modelo es obligatorio"},
                 {f(Field::tipo), "Tipo es obligatorio"},              {f(Field::constancia), "La constancia es obligatoria"}};
    // The certificate has 13 characters as typed and 11 without the hyphen and the blank, so
    // neither count gives the 12 required. The name is one character over its limit.
    QTest::newRow("short plate, bad certificate, long name")
        << Entries{{f(Field::placa), "AB1"}, {f(Field::constancia), "15M-2104 5678"}, {f(Field::nombre), QString(101, 'N')}}
        << Entries{{f(Field::placa), "La placa debe tener 6 caracteres (letras/números). Ej: X5I-812 o X5I812"},
                 {f(Field::constancia), "La constancia debe tener exactamente 12 caracteres (letras/números)"},
                 {f(Field::nombre), "Nombre vehículo excede 100 caracteres"}};
    // One below the lowest year accepted.
    QTest::newRow("year out of range") << Entries{{f(Field::anio), "1899"}}
                                       << Entries{{f(Field::anio), "El año debe estar entre 1900 y 2100"}};
    QTest::newRow("negative capacity and cost")
        << Entries{{f(Field::capacidad), "-5"}, {f(Field::costo), "-1"}}
        << Entries{{f(Field::capacidad), "La capacidad no puede ser negativa"}, {f(Field::costo), "El costo no puede ser negativo"}};
    // Digits and points alone do not make a number. These texts get a message of their own, apart
    // from the ones for values out of range.
    QTest::newRow("not numbers") << Entries{{f(Field::capacidad), "."}, {f(Field::costo), "1.2.3"}, {f(Field::tasa), "."}}
                                 << Entries{{f(Field::capacidad), "La capacidad debe ser un número válido"},
                                          {f(Field::costo), "El costo debe ser un número válido"},
                                          {f(Field::tasa), "La tasa debe ser un número válido"}};
    // The limits apply to the percentage as typed: 0 itself is refused, while 20, the default, is
    // accepted.
    QTest::newRow("rate of 0") << Entries{{f(Field::tasa), "0"}}
                               << Entries{{f(Field::tasa), "La tasa debe ser mayor a 0 y máximo 20%"}};
    QTest::newRow("rate of 25") << Entries{{f(Field::tasa), "25"}}
                                << Entries{{f(Field::tasa), "La tasa debe ser mayor a 0 y máximo 20%"}};
    // A real date, but month and day need two digits each.
    QTest::newRow("a date typed 2024-1-5") << Entries{{f(Field::inicioUso), "2024-1-5"}}
                                           << Entries{{f(Field::inicioUso), "Usa formato AAAA-MM-DD"}};
    // One day too early. The rule spans two fields, yet the error goes to the retirement date
    // alone.
    QTest::newRow("retirement before the start")
        << Entries{{f(Field::inicioUso), "2024-01-05"}, {f(Field::fechaBaja), "2024-01-04"}}
        << Entries{{f(Field::fechaBaja), "No puede ser anterior al inicio de uso"}};
    // The shape is right but the day does not exist: February 2024 ends on the 29th. It gets the
    // same message as a wrong shape.
    QTest::newRow("a retirement that is no date") << Entries{{f(Field::fechaBaja), "2024-02-30"}}
                                                  << Entries{{f(Field::fechaBaja), "Usa formato AAAA-MM-DD"}};
}

void TstVehiculosUi::saveChecks()
{
    QFETCH(Entries, typed);
    QFETCH(Entries, errors);
    Fixture f;
    // Accepts whatever arrives, so a save that slipped past the checks would succeed and be
    // noticed by the request count and the closed sheet.
    f.service.on("POST", kVehiculos, FakeResponse::json(201, "{\"data\":" + kVolvo + "}"));
    SheetFixture s(f);
    fillValid(s);
    // An error from an earlier attempt is replaced.
    s.form->field(Field::anio)->setText("abc");
    runTask(s.form->save());
    QCOMPARE(s.error(Field::anio), QStringLiteral("El año debe ser un número válido"));
    // Without this the year's error would come back in the second attempt, in rows that do not
    // expect it.
    s.form->field(Field::anio)->clear();

    for (const auto &[field, text] : typed)
        s.at(Field(field))->setText(text);
    runTask(s.form->save());
    // Goes through every field of the form, not just the ones in the row, so an error left over or
    // put on the wrong field fails too.
    for (int i = 0; i < VehiculoSheetForm::fieldCount; ++i) {
        QString expected;
        for (const auto &[field, message] : errors)
            if (field == i)
                expected = message;
        QCOMPARE(s.error(Field(i)), expected);
    }
    // Nothing sent, the sheet open with the typed data.
    QVERIFY(f.service.requestsTo("POST", kVehiculos).isEmpty());
    QVERIFY(s.sheet && s.sheet->isVisible() && !s.closed);
    // A refused save must not tidy up the text: the fields still hold exactly what was entered.
    for (const auto &[field, text] : typed)
        QCOMPARE(s.at(Field(field))->text(), text);
    // Typing into a field clears its error.
    const Field first = Field(errors.first().first);
    QTest::keyClicks(s.at(first), "1");
    QCOMPARE(s.error(first), QString());
}

void TstVehiculosUi::saveSendsConvertedValues_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<Entries>("typed");
    QTest::addColumn<QByteArray>("body");
    // 30 tonnes go out as 30000 kilograms, and the untouched "20" as 0.2. Fields left empty on a
    // new vehicle, such as the year, cost and dates, have no key in the body at all.
    QTest::newRow("new: tonnes to kilograms, the default rate")
        << false << Entries{{int(Field::capacidad), "30"}, {int(Field::placa), "abc123"}}
        << QByteArray("{\"placa\":\"ABC123\",\"nombre_vehiculo\":\"TRACTO 1\",\"marca\":\"VOLVO\",\"modelo\":\"FH\","
                      "\"tipo\":\"TRACTO\",\"constancia\":\"15M210456789\",\"capacidad_kg\":30000.0,"
                      "\"tasa_depreciacion_anual\":0.2}");
    // An edit sends the whole record, and an empty field as null: leaving the key out would not
    // tell the service to clear the stored cost. The retirement date goes as null although it was
    // never set. 12.5 percent becomes 0.125.
    QTest::newRow("edit: percent to a fraction, cleared cost and dates")
        << true
        << Entries{{int(Field::tasa), "12.5"}, {int(Field::costo), ""}, {int(Field::inicioUso), ""}, {int(Field::anio), "2020"}}
        << QByteArray("{\"placa\":\"F1G234\",\"nombre_vehiculo\":\"TRACTO 7\",\"marca\":\"SCANIA\",\"modelo\":\"R450\","
                      "\"anio\":2020,\"tipo\":\"TRACTO\",\"constancia\":\"15M210456780\",\"capacidad_kg\":12500.0,"
                      "\"costo_adquisicion_sin_igv\":null,\"fecha_inicio_uso\":null,\"tasa_depreciacion_anual\":0.125,"
                      "\"fecha_baja\":null}");
}

void TstVehiculosUi::saveSendsConvertedValues()
{
    QFETCH(bool, edit);
    QFETCH(Entries, typed);
    QFETCH(QByteArray, body);
    Fixture f;
    f.service.on("GET", kVehiculos, FakeResponse::json(200, listOf(kVolvo)));
    f.service.on("POST", kVehiculos, FakeResponse::json(201, "{\"data\":" + kVolvo + "}"));
    f.service.on("PUT", vehiculoPath(7), FakeResponse::json(200, "{\"data\":" + kDepreciating + "}"));
    SheetFixture s(f, edit ? std::optional<Vehiculo>(vehiculoOf(kDepreciating)) : std::nullopt);
    // An edit already has valid values from the record, which fillValid would overwrite.
    if (!edit)
        fillValid(s);
    // Applied after fillValid, so a row can replace one of its values, as the first one does with
    // the plate.
    for (const auto &[field, text] : typed)
        s.at(Field(field))->setText(text);
    runTask(s.form->save());
    QTRY_VERIFY(s.closed);
    QCOMPARE(s.result, std::optional<TerceroSheetResult>(edit ? TerceroSheetResult::updated : TerceroSheetResult::saved));
    const QList<FakeRequest> sent = f.service.requestsTo(edit ? "PUT" : "POST",
                                                        edit ? vehiculoPath(7) : kVehiculos);
    // Exactly one, so a save that sends twice fails here.
    QCOMPARE(sent.size(), 1);
    // The values (the data layer's own tests pin the order of the keys).
    QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(), QJsonDocument::fromJson(body).object());
}

void TstVehiculosUi::saveErrorsUseTheKitWording()
{
    Fixture f;
    // The answers are used in order, one for each save: first a JSON error that waits to be
    // released, then a plain text one.
    f.service.on("POST", kVehiculos,
                 QList<FakeResponse>{FakeResponse::json(400, "{\"detail\":\"La placa ya existe: ABC123\"}").heldBack(),
                                     FakeResponse::text(500, "fallo")});
    SheetFixture s(f);
    fillValid(s);
    // Clicked instead of run to its end, because the test has to look at the form while the answer
    // is still held back.
    QTest::mouseClick(s.form->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(f.service.heldCount(), 1);
    // Saving: nothing else can start or close the sheet.
    QVERIFY(s.form->saving());
    QVERIFY(!s.form->cancelButton()->isEnabled());
    f.service.releaseHeld();
    QTRY_VERIFY(!s.form->saving());
    // From a JSON error only the text of `detail` is shown; a body that is plain text is shown
    // whole, as in the second attempt. Both appear under the plate field.
    QCOMPARE(s.error(Field::placa), QStringLiteral("Error al guardar: La placa ya existe: ABC123"));
    // The values are converted for the request only, so after a failure the name is still in the
    // case the user typed.
    QCOMPARE(s.at(Field::nombre)->text(), QStringLiteral("Tracto 1"));
    runTask(s.form->save());
    QCOMPARE(s.error(Field::placa), QStringLiteral("Error al guardar: fallo"));
    QVERIFY(!s.closed);
}

void TstVehiculosUi::datePickerFillsTheField()
{
    Fixture f;
    SheetFixture s(f);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    // An empty field starts on today; the range runs from 1990 to five years after this one.
    QTest::mouseClick(s.form->inicioUsoCalendarButton(), Qt::LeftButton);
    KorvanDatePicker *picker = openPicker(s.sheet);
    QVERIFY(picker);
    QCOMPARE(picker->calendar()->selectedDate(), QDate(2026, 3, 10));
    QCOMPARE(picker->calendar()->minimumDate(), QDate(1990, 1, 1));
    QCOMPARE(picker->calendar()->maximumDate(), QDate(2031, 12, 31));
    picker->calendar()->setSelectedDate(QDate(2024, 1, 5));
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    // The date is written in the one form that the save check accepts, with two digits for month
    // and day.
    QTRY_COMPARE(s.at(Field::inicioUso)->text(), QStringLiteral("2024-01-05"));

    // A field holding a date starts there; cancelling leaves the field as it was.
    s.at(Field::fechaBaja)->setText("2025-06-30");
    QTest::mouseClick(s.form->fechaBajaCalendarButton(), Qt::LeftButton);
    // The first picker may still be a child of the sheet at this point, so the wait is for one
    // that is visible.
    picker = openPicker(s.sheet);
    QVERIFY(picker);
    QCOMPARE(picker->calendar()->selectedDate(), QDate(2025, 6, 30));
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    // Waits until the cancel has gone through. The text is expected not to change, so reading it
    // too early would prove nothing.
    QTRY_VERIFY(!s.sheet->findChild<KorvanDatePicker *>());
    QCOMPARE(s.at(Field::fechaBaja)->text(), QStringLiteral("2025-06-30"));
}

// The date is asked for only when the record has both a cost and a start of use; the second row
// has the cost alone and goes straight to the request. An empty `query` means a DELETE without
// parameters, which is not the same as "-", no DELETE at all.
void TstVehiculosUi::sendToTrash_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("picker"); // "", "pick" or "cancel"
    QTest::addColumn<QString>("query");  // of the DELETE; "-" when none is sent
    QTest::newRow("no cost: only the confirmation") << kVolvo << "" << "";
    QTest::newRow("cost without a start of use")
        << QByteArray("{\"id_vehiculo\":1,\"placa\":\"ABC123\",\"costo_adquisicion_sin_igv\":1000,\"es_activo\":true}") << ""
        << "";
    // The date is the picker's own proposal, the end of the clock's month, confirmed unchanged.
    QTest::newRow("depreciating: the retirement date goes along") << kDepreciating << "pick" << "fecha_baja=2026-03-31";
    QTest::newRow("retirement date cancelled") << kDepreciating << "cancel" << "-";
}

void TstVehiculosUi::sendToTrash()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, picker);
    QFETCH(QString, query);
    Fixture f;
    const Vehiculo v = vehiculoOf(json);
    // The records carry different ids, 1 and 7, so the path is built from the one in use. The
    // query is no part of it and is compared separately.
    const QString path = QStringLiteral("/api/auth/vehiculos/%1/").arg(v.idVehiculo);
    f.service.on("GET", kVehiculos, FakeResponse::json(200, listOf("")));
    f.service.on("DELETE", path, FakeResponse::json(200, "{}"));
    SheetFixture s(f, v);
    QVERIFY(QTest::qWaitForWindowExposed(s.sheet));
    QTest::mouseClick(s.form->trashButton(), Qt::LeftButton);
    QPushButton *confirm = nullptr;
    QTRY_VERIFY((confirm = trashAnswer(true)) != nullptr);
    confirm->click();
    if (!picker.isEmpty()) {
        KorvanDatePicker *dialog = openPicker(s.sheet);
        QVERIFY(dialog);
        // Not before the start of use; it starts at the end of this month.
        QCOMPARE(dialog->calendar()->minimumDate(), QDate(2023, 3, 15));
        QCOMPARE(dialog->calendar()->selectedDate(), QDate(2026, 3, 31));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Enviar a papelera"));
        QCOMPARE(dialog->helpLabel()->text(), QStringLiteral("Fecha de baja (fin de la depreciación)"));
        // The form starts saving only once the date is confirmed, so that a cancel leaves nothing
        // to undo.
        QVERIFY(!s.form->saving());
        QTest::mouseClick(picker == QLatin1String("pick") ? dialog->confirmButton() : dialog->cancelButton(), Qt::LeftButton);
    }
    if (query == QLatin1String("-")) {
        QTRY_VERIFY(!s.sheet->findChild<KorvanDatePicker *>());
        // A request that must not happen cannot be waited for, so events run for a while to let a
        // wrong one come out before the check.
        processEventsFor(50);
        QVERIFY(f.service.requestsTo("DELETE", path).isEmpty());
        QVERIFY(!s.closed && s.sheet->isVisible());
        // The user can try again after the cancel. The rest of the test is about a sheet that
        // closed, hence the return that follows.
        QVERIFY(s.form->trashButton()->isEnabled());
        return;
    }
    QTRY_VERIFY(s.closed);
    QCOMPARE(s.result, std::optional<TerceroSheetResult>(TerceroSheetResult::deleted));
    const QList<FakeRequest> sent = f.service.requestsTo("DELETE", path);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().query, query);
}

void TstVehiculosUi::binFromTheScreen()
{
    Fixture f;
    // The first answer is the list as it opens, the second the list after the delete, without
    // vehicle 1. The row count below can only fall to 1 if the screen asks for the list again.
    f.service.on("GET", kVehiculos,
                 QList<FakeResponse>{FakeResponse::json(200, listOf(kVolvo + "," + kOnlyModel)),
                                     FakeResponse::json(200, listOf(kOnlyModel))});
    f.service.on("DELETE", vehiculoPath(1), FakeResponse::json(200, "{}"));
    // As in the program: the screen is a page of the window's page host, where toasts show.
    PageHostWindow shown;
    auto *screen = &shown.show(new VehiculosScreen(f.controller, nullptr));
    QTRY_COMPARE(screen->listState(), RegisterListScreen::ListState::list);
    QCOMPARE(screen->listModel()->rowCount(), 2);
    // Looked up by id because the list is sorted by title, so the position in the answer says
    // nothing about the row.
    const int row = screen->listModel()->rowOfId(1);
    // Emits the view's signal directly, which spares the test from working out where the card is
    // painted.
    screen->listView()->clicked(screen->listModel()->index(row, 0));
    VehiculoSheetForm *form = nullptr;
    QTRY_VERIFY((form = screen->findChild<VehiculoSheetForm *>()) != nullptr);
    QTest::mouseClick(form->trashButton(), Qt::LeftButton);
    QPushButton *confirm = nullptr;
    QTRY_VERIFY((confirm = trashAnswer(true)) != nullptr);
    confirm->click();
    QTRY_COMPARE(lastToast(), QStringLiteral("Vehículo enviado a papelera"));
    // Read without waiting, so the test also requires that the list is up to date by the time the
    // toast shows.
    QCOMPARE(screen->listModel()->rowCount(), 1);
    QCOMPARE(f.service.requestsTo("DELETE", vehiculoPath(1)).size(), 1);
}

void TstVehiculosUi::snapshots_data()
{
    addSnapshotRows();
}

void TstVehiculosUi::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    // Comes before the theme is changed, so a skipped run leaves the theme as it was for the other
    // tests.
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    useTheme(dark);
    Fixture f;
    f.service.on("GET", kVehiculos,
                 FakeResponse::json(200, listOf(kVolvo + "," + kOnlyModel + "," + kBare + "," + kDepreciating)));
    ShownScreen<VehiculosScreen> screen({width, 800}, f.controller, nullptr);
    screen.setAutoFillBackground(true);
    QTRY_COMPARE(screen.listState(), RegisterListScreen::ListState::list);
    const QString suffix = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(width);
    saveSnapshot(&screen, QStringLiteral("vehiculos_screen_") + suffix);

    // Opened directly rather than through SheetFixture, because the picture needs the sheet over
    // the list screen and not over an empty window. No callback is given, as nothing here looks at
    // the outcome.
    auto *sheet = openVehiculoSheet(&screen, f.controller, vehiculoOf(kDepreciating), {});
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    auto *form = sheet->findChild<VehiculoSheetForm *>();
    // An empty plate and a rate of 25 make the save below stop at its checks. That puts the error
    // texts into the picture and sends nothing, so no answer for a PUT is registered.
    form->field(Field::placa)->clear();
    form->field(Field::tasa)->setText("25");
    runTask(form->save());
    saveSnapshotOver(screen, {sheet}, QStringLiteral("vehiculo_sheet_") + suffix);

    // The sheet scrolled to its depreciation section, and the retirement-date picker over it.
    if (auto *scroll = sheet->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(form->trashButton());
    QTest::mouseClick(form->fechaBajaCalendarButton(), Qt::LeftButton);
    KorvanDatePicker *picker = openPicker(sheet);
    QVERIFY(picker);
    saveSnapshotOver(screen, {sheet, picker}, QStringLiteral("vehiculo_sheet_picker_") + suffix);
    // Closed from the top down, the picker before the sheet it belongs to, and both before the
    // screen under them goes out of scope.
    picker->reject();
    sheet->reject();
    // The theme outlasts this test, so the light one is put back for whatever runs next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstVehiculosUi)

} // namespace tst_vehiculos_ui

#include "tst_vehiculos_ui.moc"
