/*
 * Drives the creatable and the group autocomplete fields in real, active windows and checks the
 * option list that opens over them: what it shows, where it sits and when it closes. Most tests
 * build a Fixture, give it options, call show() and then focus(), in that order, because the edit
 * can only be placed once it is laid out and takes focus reliably only in an active window. What
 * the list holds is then read back through listRows(), and the rest through the field's accessors.
 * Checks wrapped in QTRY macros allow the list to change on a later turn of the event loop, while
 * plain ones demand the change at once.
 */
#include "features/modules/economicos/catalogo/ui/overlay_autocomplete_fields.h"
#include "snapshot.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "widgets/anchored_option_list.h"
#include "widgets/module_sheet_fields.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tst_overlay_autocomplete {

namespace {

// The palette and style sheet are set on the whole application, so a theme stays in force for
// every later test until another call replaces it.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// The two flags are filled by position, catalogue first and saved second; swapping them would
// still compile and would quietly change the expected order.
EcoAutocompleteOption opt(const QString &value, bool inCatalogue = false, bool saved = false)
{
    return EcoAutocompleteOption{value, inCatalogue, saved};
}

// Without an open list the result is empty, just as for a list without rows, so tests that care
// about the difference ask openList() as well. The list is looked up again on each call, which
// lets QTRY_COMPARE poll this while lists come and go.
QStringList listRows(const OverlayAutocompleteField *field)
{
    QStringList rows;
    const AnchoredOptionList *list = field->openList();
    if (!list)
        return rows;
    const QAbstractItemModel *model = list->listView()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        rows.append(model->index(r, 0).data().toString());
    return rows;
}

// Numbers are padded to two digits, as in "Opción 03", so that sorting by text and by number agree
// up to 100 values.
QStringList numbered(int count)
{
    QStringList values;
    for (int i = 0; i < count; ++i)
        values.append(QStringLiteral("Opción %1").arg(i, 2, 10, QLatin1Char('0')));
    return values;
}

// One field alone in a window, its line edit placed at a chosen height.
struct Fixture
{
    QWidget window;
    // Always set and owned by the window as its parent. Of the next two pointers exactly one is
    // set, to the same object, and the other stays null; setValues() and the tests branch on that.
    OverlayAutocompleteField *field = nullptr;
    OverlayCreatableAutocomplete *creatable = nullptr;
    OverlayStringAutocomplete *string = nullptr;

    explicit Fixture(bool creatableKind)
    {
        window.setAutoFillBackground(true);
        if (creatableKind)
            field = creatable = new OverlayCreatableAutocomplete(QStringLiteral("Genérica"), QStringLiteral("category_outlined"), &window);
        else
            field = string = new OverlayStringAutocomplete(QStringLiteral("Grupo"), QStringLiteral("folder_outlined"), &window);
        field->setFixedWidth(360);
        field->adjustSize();
        window.resize(420, 700);
    }

    QLineEdit *edit() const { return field->lineEdit(); }
    int editTop() const { return edit()->mapTo(&window, QPoint(0, 0)).y(); }

    // The group field takes plain strings. The creatable one gets each value marked as in the
    // catalogue but not saved, so no value is moved ahead for being saved.
    void setValues(const QStringList &values)
    {
        if (string) {
            string->setOptions(values);
            return;
        }
        QList<EcoAutocompleteOption> options;
        for (const QString &v : values)
            options.append(opt(v, true));
        creatable->setOptions(options);
    }

    // The line edit's top at `y` and `below` px between it and the window's
    // bottom once the 12 px edge margin is kept.
    void placeEditAt(int y, int below)
    {
        // The field is moved, not the edit, so the edit's offset inside it has to be taken off:
        // with an offset of 20, y = 200 puts the field at 170 + 10 = 180.
        const int offset = edit()->mapTo(field, QPoint(0, 0)).y();
        field->move(30, y - offset);
        window.resize(420, y + edit()->height() + 12 + below);
    }

    // Shows the window with the line edit at `y` (see placeEditAt).
    bool show(int y = 200, int below = 400)
    {
        // Exposure, activation and layout are awaited before placing, since the offset read in
        // placeEditAt() is only right after them. False means a wait timed out or the edit did not
        // land on y, so callers wrap this in QVERIFY.
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        // The field's inner layout is final once it has been shown.
        if (!QTest::qWaitFor([this] { return edit()->height() > 0 && edit()->mapTo(field, QPoint(0, 0)).y() > 0; }, 5000))
            return false;
        placeEditAt(y, below);
        return editTop() == y;
    }

    void focus()
    {
        edit()->setFocus(Qt::OtherFocusReason);
    }
};

} // namespace

// Qt Test runs the slots in the order declared here, and a slot ending in _data supplies the rows
// for the test of the same name, which then runs once per row.
class TestOverlayAutocomplete : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTheme(false); }
    void focusedEmptyFieldShowsEverythingSavedFirst();
    void matching_data();
    void matching();
    void pickWritesTheValueAndDoesNotReopen();
    void pressOutsideClosesAndTakesTheFocus_data();
    void pressOutsideClosesAndTakesTheFocus();
    void enter_data();
    void enter();
    void disablingWhileOpen_data();
    void disablingWhileOpen();
    void emptyOptionListShowsNothing();
    void heights_data();
    void heights();
    void windowResizePlacesTheListAgain();
    void followsTheFieldAndHidesOffScreen();
    void sameSignatureKeepsTheOpenList();
    void snapshots_data();
    void snapshots();
};

void TestOverlayAutocomplete::focusedEmptyFieldShowsEverythingSavedFirst()
{
    Fixture f(true);
    // The options cover all four flag combinations and are given out of order, so the expected
    // rows can't come from keeping the input order.
    f.creatable->setOptions({opt("beta"), opt("alfa", true, true), opt("Gamma", true), opt("Zeta", false, true)});
    QVERIFY(f.show());
    f.edit()->clearFocus(); // the window hands its first field the focus
    // Without the focus nothing is offered, even though four options are set.
    QCOMPARE(f.field->shownValues(), QStringList());
    QTRY_VERIFY(!f.field->openList());
    f.focus();
    QTRY_VERIFY(f.field->openList());
    // Both saved values lead. Zeta stands before alfa and Gamma before beta, which a sort by
    // letters alone, ignoring case, would turn round.
    QCOMPARE(listRows(f.field), (QStringList{"Zeta", "alfa", "Gamma", "beta"}));
}

void TestOverlayAutocomplete::matching_data()
{
    QTest::addColumn<bool>("creatable");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("creatable folds accents")
        << true << QStringList{"Repuestos", "Reparaciones", "Peajes"} << QStringLiteral("reparacion")
        << QStringList{"Reparaciones"};
    // "Arenas" shares only "are" with the typed word and must drop out, while "Área de carga"
    // matches despite the difference in case.
    QTest::newRow("creatable, capitals with accents")
        << true << QStringList{"Arenas", "Área de carga", "zona"} << QStringLiteral("ÁREA") << QStringList{"Área de carga"};
    QTest::newRow("creatable sorts what it keeps")
        << true << QStringList{"viajes b", "Viajes a"} << QStringLiteral("viajes") << QStringList{"Viajes a", "viajes b"};
    // Unlike the creatable field, the group field treats "u" and "ú" as different letters. The
    // match is found inside the text, not just at its start.
    QTest::newRow("group keeps accents")
        << false << QStringList{"Servicios públicos", "Servicios Publicos"} << QStringLiteral("publicos")
        << QStringList{"Servicios Publicos"};
    QTest::newRow("group, case folded")
        << false << QStringList{"Servicios públicos", "Servicios Publicos"} << QStringLiteral("PÚB")
        << QStringList{"Servicios públicos"};
    QTest::newRow("group keeps the caller's order")
        << false << QStringList{"Zeta gastos", "alfa gastos", "otro"} << QStringLiteral("gastos")
        << QStringList{"Zeta gastos", "alfa gastos"};
    QTest::newRow("no match, no list") << true << QStringList{"Repuestos"} << QStringLiteral("xyz") << QStringList{};
}

void TestOverlayAutocomplete::matching()
{
    QFETCH(bool, creatable);
    QFETCH(QStringList, options);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    Fixture f(creatable);
    f.setValues(options);
    QVERIFY(f.show());
    f.focus();
    // The list is open with all options before typing starts, so the row without matches also
    // checks that an open list closes.
    QTRY_VERIFY(f.field->openList());
    QTest::keyClicks(f.edit(), typed);
    // The filtered values must be right as soon as the keys are handled; only the list itself may
    // catch up later.
    QCOMPARE(f.field->shownValues(), expected);
    if (expected.isEmpty()) {
        QTRY_VERIFY(!f.field->openList());
    } else {
        QTRY_COMPARE(listRows(f.field), expected);
    }
}

void TestOverlayAutocomplete::pickWritesTheValueAndDoesNotReopen()
{
    Fixture f(true);
    f.setValues({"Repuestos", "Reparaciones"});
    QVERIFY(f.show());
    f.focus();
    QTest::keyClicks(f.edit(), QStringLiteral("rep"));
    QTRY_COMPARE(listRows(f.field), (QStringList{"Reparaciones", "Repuestos"}));

    QSignalSpy changes(f.edit(), &QLineEdit::textChanged);
    QListView *view = f.field->openList()->listView();
    // Row 1 is "Repuestos", the second of the two sorted matches. The click goes to the viewport
    // because visualRect() is in its coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    QCOMPARE(f.edit()->text(), QStringLiteral("Repuestos"));
    // "Repuestos" has 9 letters, so the cursor stands after the last one.
    QCOMPARE(f.edit()->cursorPosition(), 9);
    QVERIFY(!f.edit()->hasSelectedText());
    // The text has to be replaced in one step; clearing it first and then inserting would give two
    // signals.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).toString(), QStringLiteral("Repuestos"));
    QVERIFY(f.edit()->hasFocus());
    // A list that wrongly reopened might do so from a queued event. QTRY_VERIFY would pass at once
    // here, as the list is already closed, so the events are run first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!f.field->openList());

    // The next keystroke opens it again.
    QTest::keyClick(f.edit(), Qt::Key_Backspace);
    QTRY_COMPARE(listRows(f.field), (QStringList{"Repuestos"}));

    // Picking the text that is already there changes nothing, and the next
    // keystroke still counts.
    f.edit()->setText(QStringLiteral("Repuestos"));
    QTRY_VERIFY(f.field->openList());
    view = f.field->openList()->listView();
    // The text already equals the picked row, so QLineEdit sends no textChanged. A field that
    // waited for that signal to end its "just picked" state would swallow the Backspace below.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    QVERIFY(!f.field->openList());
    QTest::keyClick(f.edit(), Qt::Key_Backspace);
    QTRY_VERIFY(f.field->openList());
}

void TestOverlayAutocomplete::pressOutsideClosesAndTakesTheFocus_data()
{
    QTest::addColumn<bool>("creatable");
    QTest::newRow("creatable") << true;
    QTest::newRow("group") << false;
}

void TestOverlayAutocomplete::pressOutsideClosesAndTakesTheFocus()
{
    QFETCH(bool, creatable);
    Fixture f(creatable);
    f.setValues({"Uno", "Dos"});
    QVERIFY(f.show());
    f.focus();
    QTRY_VERIFY(f.field->openList());

    // The field's own label is inside the field.
    QLabel *label = f.field->decoratedField()->labelView();
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    QVERIFY(f.field->openList());
    QVERIFY(f.edit()->hasFocus());

    // The field starts at x = 30, so the point (4, 4) hits bare window.
    QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(!f.field->openList());
    QVERIFY(!f.edit()->hasFocus());
}

void TestOverlayAutocomplete::enter_data()
{
    QTest::addColumn<bool>("creatable");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("creatable, empty: nothing") << true << QString() << false;
    // The list must still be open after two blanks, though neither option contains them: blanks
    // count as an empty query.
    QTest::newRow("creatable, blanks: nothing") << true << QStringLiteral("  ") << false;
    QTest::newRow("creatable with text") << true << QStringLiteral("U") << true;
    QTest::newRow("group, empty") << false << QString() << true;
    QTest::newRow("group with text") << false << QStringLiteral("U") << true;
}

void TestOverlayAutocomplete::enter()
{
    QFETCH(bool, creatable);
    QFETCH(QString, typed);
    QFETCH(bool, leaves);
    Fixture f(creatable);
    f.setValues({"Uno", "Dos"});
    QVERIFY(f.show());
    f.focus();
    QTest::keyClicks(f.edit(), typed);
    QTRY_VERIFY(f.field->openList());
    QTest::keyClick(f.edit(), Qt::Key_Return);
    // Focus and list go together: either Enter drops the focus and closes the list, or it leaves
    // both as they were.
    QCOMPARE(f.edit()->hasFocus(), !leaves);
    QCOMPARE(f.field->openList() == nullptr, leaves);
}

void TestOverlayAutocomplete::disablingWhileOpen_data()
{
    QTest::addColumn<bool>("creatable");
    QTest::addColumn<bool>("keepsFocus");
    QTest::newRow("creatable: disabled, focus dropped") << true << false;
    QTest::newRow("group: read-only, focus kept") << false << true;
}

void TestOverlayAutocomplete::disablingWhileOpen()
{
    QFETCH(bool, creatable);
    QFETCH(bool, keepsFocus);
    Fixture f(creatable);
    // Gives Qt somewhere to move the focus. By default, disabling the focused widget passes the
    // focus to the next one in the tab chain, and without a second edit that could not show up.
    auto *other = new QLineEdit(&f.window);
    other->move(30, 20);
    f.setValues({"Uno", "Dos"});
    QVERIFY(f.show());
    f.focus();
    QTRY_VERIFY(f.field->openList());

    if (f.creatable)
        f.creatable->setFieldEnabled(false);
    else
        f.string->setFieldEnabled(false);
    QVERIFY(!f.field->openList());
    QCOMPARE(f.edit()->hasFocus(), keepsFocus);
    QVERIFY(!other->hasFocus()); // dropped, not handed on

    // Focus and options do not bring it back while disabled.
    f.focus();
    f.setValues({"Uno", "Dos", "Tres"});
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!f.field->openList());
    // The group field is locked by making its edit read-only, the creatable one by other means,
    // which is why only the group edit could keep the focus above.
    QCOMPARE(f.edit()->isReadOnly(), !creatable);
}

void TestOverlayAutocomplete::emptyOptionListShowsNothing()
{
    Fixture f(true);
    QVERIFY(f.show());
    f.focus();
    // Gives a queued opening the chance to run, so that the check below doesn't pass merely by
    // being early.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!f.field->openList());
    // New options while focused: placed at once.
    f.setValues({"Uno"});
    QTRY_COMPARE(listRows(f.field), QStringList{"Uno"});
    // And an emptied list closes it.
    f.setValues({});
    QTRY_VERIFY(!f.field->openList());

    // A parent disabled while the list is open closes it too.
    f.setValues({"Uno"});
    QTRY_VERIFY(f.field->openList());
    f.window.setEnabled(false);
    QVERIFY(!f.field->openList());
}

// Each row gives the rows to list, the edit's top, the room below it, and the expected direction
// and height.
void TestOverlayAutocomplete::heights_data()
{
    QTest::addColumn<bool>("creatable");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("editTop");
    QTest::addColumn<int>("below");
    QTest::addColumn<bool>("upwards");
    QTest::addColumn<int>("height");
    // The room above the line edit is its top less the 12 px margin.
    QTest::newRow("2 rows, 400 below") << true << 2 << 200 << 400 << false << 144;
    QTest::newRow("10 rows, 400 below: capped") << true << 10 << 200 << 400 << false << 280;
    // There is 312 - 12 = 300 above against 90 below, so the list goes up, where the full 280 plus
    // the 6 px gap fits.
    QTest::newRow("90 below, 300 above: upwards") << true << 10 << 312 << 90 << true << 280;
    QTest::newRow("2 rows, 90 below, 300 above: as needed upwards") << true << 2 << 312 << 90 << true << 144;
    // Above there is only 62 - 12 = 50, less than the 90 below, so it stays downwards. The minimum
    // of 120 wins over the room there is.
    QTest::newRow("90 below, 50 above: minimum downwards") << true << 10 << 62 << 90 << false << 120;
    QTest::newRow("group, 3 rows") << false << 3 << 200 << 400 << false << 164;
    // The same room as in the creatable case, but the group list has a smaller minimum, 100.
    QTest::newRow("group, 90 below, 50 above") << false << 10 << 62 << 90 << false << 100;
    QTest::newRow("group, 60 below, 300 above") << false << 10 << 312 << 60 << true << 280;
}

void TestOverlayAutocomplete::heights()
{
    QFETCH(bool, creatable);
    QFETCH(int, count);
    QFETCH(int, editTop);
    QFETCH(int, below);
    QFETCH(bool, upwards);
    QFETCH(int, height);
    Fixture f(creatable);
    f.setValues(numbered(count));
    QVERIFY(f.show(editTop, below));
    f.focus();
    QTRY_VERIFY(f.field->openList());
    const AnchoredOptionList *list = f.field->openList();
    QVERIFY(list->isVisible());
    QCOMPARE(list->opensUpwards(), upwards);
    QCOMPARE(list->height(), height);
    QCOMPARE(list->width(), f.edit()->width());
    QCOMPARE(list->x(), f.edit()->mapTo(&f.window, QPoint(0, 0)).x());
    // The gap is 6 px on either side of the edit. Opening upwards, the list's bottom edge is the
    // fixed one: with the edit at 312 it lies at 306, and a 280 px list starts at 26.
    if (upwards)
        QCOMPARE(list->y() + list->height(), editTop - 6);
    else
        QCOMPARE(list->y(), editTop + f.edit()->height() + 6);
}

void TestOverlayAutocomplete::windowResizePlacesTheListAgain()
{
    Fixture f(true);
    f.setValues(numbered(10));
    QVERIFY(f.show(62, 90));
    f.focus();
    QTRY_VERIFY(f.field->openList());
    QCOMPARE(f.field->openList()->height(), 120);
    // The room below grows from 90 to 400, so the list goes from its minimum to the 280 cap.
    f.window.resize(f.window.width(), f.window.height() + 310);
    // The list may be closed at the moment of a poll; -1 then simply fails to match and the
    // polling goes on.
    QTRY_COMPARE(f.field->openList() ? f.field->openList()->height() : -1, 280);
}

void TestOverlayAutocomplete::followsTheFieldAndHidesOffScreen()
{
    QWidget window;
    window.resize(420, 500);
    auto *layout = new QVBoxLayout(&window);
    auto *scroll = new QScrollArea;
    layout->addWidget(scroll);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *field = new OverlayStringAutocomplete(QStringLiteral("Grupo"));
    field->setOptions({"Uno", "Dos"});
    auto *spacer = new QWidget;
    // Taller than the 500 px window, so the content can scroll far enough to carry the field out
    // of view.
    spacer->setFixedHeight(1200);
    column->addWidget(field);
    column->addWidget(spacer);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->lineEdit()->setFocus();
    QTRY_VERIFY(field->openList());
    AnchoredOptionList *list = field->openList();
    QVERIFY(list->isVisible());

    scroll->verticalScrollBar()->setValue(30);
    const int editBottom = field->lineEdit()->mapTo(&window, QPoint(0, field->lineEdit()->height())).y();
    // The list moves with the edit as soon as the scroll bar does, with no event loop turn in
    // between.
    QCOMPARE(list->y(), editBottom + 6);

    scroll->verticalScrollBar()->setValue(400);
    QVERIFY(!list->isVisible());
    QVERIFY(field->openList()); // still open: shown again when the field comes back
    scroll->verticalScrollBar()->setValue(0);
    // The pointer taken before scrolling is used again: the list is hidden and shown, not built
    // anew.
    QVERIFY(list->isVisible());
}

void TestOverlayAutocomplete::sameSignatureKeepsTheOpenList()
{
    Fixture f(true);
    QList<EcoAutocompleteOption> options;
    for (const QString &v : numbered(10))
        options.append(opt(v, true));
    f.creatable->setOptions(options);
    QVERIFY(f.show());
    f.focus();
    QTRY_VERIFY(f.field->openList());
    QScrollBar *bar = f.field->openList()->listView()->verticalScrollBar();
    // Without something to scroll, the top and the bottom would be the same position and the
    // checks below would prove nothing.
    QVERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum());

    f.creatable->setOptions(options);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Setting equal options again must leave the list alone; a refill would lose the user's scroll
    // position.
    QCOMPARE(bar->value(), bar->maximum());

    // Only a flag changes, no text, yet that counts as a new set: the list is refilled from the
    // top and the saved "Opción 03" moves to the first row.
    options[3].saved = true;
    f.creatable->setOptions(options);
    QTRY_COMPARE(bar->value(), 0);
    QCOMPARE(listRows(f.field).first(), QStringLiteral("Opción 03"));
}

void TestOverlayAutocomplete::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestOverlayAutocomplete::snapshots()
{
    QFETCH(bool, dark);
    // Set before the fixtures are built, so that their widgets are laid out and painted in the
    // theme under test.
    useTheme(dark);
    {
        // Each fixture has its own block, so the first window is gone before the second one is
        // shown and activated.
        Fixture f(true);
        f.creatable->setOptions({opt("Repuestos", true, true), opt("Reparaciones", true), opt("Repintado general")});
        QVERIFY(f.show(80, 300));
        f.focus();
        QTRY_VERIFY(f.field->openList());
        saveSnapshot(&f.window, QStringLiteral("eco_creatable_list_%1").arg(dark ? "dark" : "light"));
    }
    {
        Fixture f(false);
        f.string->setOptions({"Servicios Publicos", "Gastos Eventual", "Mantenimiento de flota"});
        QVERIFY(f.show(80, 300));
        f.focus();
        QTRY_VERIFY(f.field->openList());
        saveSnapshot(&f.window, QStringLiteral("eco_string_list_%1").arg(dark ? "dark" : "light"));
    }
    // Puts back the light theme that initTestCase() set for all the tests.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TestOverlayAutocomplete)

} // namespace tst_overlay_autocomplete

#include "tst_overlay_autocomplete.moc"
