/*
 * Tests the sheet's optional date field: reading typed dates, committing or reverting them, and
 * choosing one in the calendar. FieldWindow shows a field beside a second control and records each
 * changed signal, so a test can type, commit by key, click or focus change, and compare the
 * reports with the text and value left behind. Text being typed is kept apart from the field's
 * value until it is committed, and unreadable text brings that value back. The calendar opens
 * asynchronously, so tests wait for it to appear and to close. A manual clock set for the whole
 * run fixes today and the calendar's last day.
 */
#include "core/time/clock.h"
#include "features/modules/servicios/ui/servicio_sheet_date_field.h"
#include "register_ui_test_support.h"
#include "snapshot.h"
#include "ui_test_main.h"
#include "widgets/korvan_date_picker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include "test_metatypes.h"

namespace tst_servicio_sheet_date_field {

using namespace test_support;

namespace {

// A window with the field and another control to move the focus to.
struct FieldWindow
{
    // The layout gives the field and the other control to the window, which deletes them. The
    // third flag leaves out the calendar button and keeps only the leading icon.
    explicit FieldWindow(std::optional<QDate> value, bool enabled = true, bool unSoloIcono = false)
    {
        auto *column = new QVBoxLayout(&window);
        field = new SheetNullableDateFormField(QStringLiteral("Fecha guía remitente"), value, enabled, unSoloIcono);
        other = new QLineEdit;
        column->addWidget(field);
        column->addWidget(other);
        window.resize(420, 160);
        window.show();
        QApplication::setActiveWindow(&window);
        // Keyboard focus needs an active window. A platform that does not activate it only logs a
        // warning here, and the test goes on.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        // Created last, so that nothing emitted while the window was being set up is counted as a
        // report.
        spy = std::make_unique<QSignalSpy>(field, &SheetNullableDateFormField::changed);
    }

    // Replaces the whole text by real key events, so the field sees a user typing. Focus is given
    // directly instead of by a click, because a click into the text opens the calendar.
    void type(const QString &text)
    {
        field->lineEdit()->setFocus(Qt::TabFocusReason);
        field->lineEdit()->selectAll();
        // With text to type, the first key replaces the selection. Empty text has no key to do
        // that, so Backspace deletes the selection.
        if (text.isEmpty())
            QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        for (const QChar c : text) {
            // keyClicks takes ASCII only; "ñ" is sent as the key's text.
            if (c.unicode() < 128) {
                QTest::keyClick(field->lineEdit(), char(c.unicode()));
            } else {
                QTest::sendKeyEvent(QTest::Press, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }

    // Gives the i-th reported value, or the latest one when i is negative. At least one report
    // must exist, since with none the index would be -1.
    std::optional<QDate> reported(int i = -1) const
    {
        return spy->at(i < 0 ? spy->size() - 1 : i).at(0).value<std::optional<QDate>>();
    }

    QWidget window;
    // Owned by the window. calendarPickAndDismiss deletes it early, and the pointer must not be
    // used after that.
    SheetNullableDateFormField *field;
    QLineEdit *other;
    std::unique_ptr<QSignalSpy> spy;
};

// The picker is a window of its own, so it is looked for among the application's top-level
// widgets. Pickers that are already hidden are passed over.
KorvanDatePicker *visiblePicker()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<KorvanDatePicker *>(w); p && p->isVisible())
            return p;
    return nullptr;
}

// The calendar once it shows (it opens from a coroutine).
KorvanDatePicker *openPicker()
{
    // Runs the event loop while waiting, which the opening coroutine needs in order to proceed.
    // After five seconds it gives null, and callers check for that.
    if (!QTest::qWaitFor([] { return visiblePicker() != nullptr; }, 5000))
        return nullptr;
    return visiblePicker();
}

} // namespace

class TstServicioSheetDateField : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void parse_data();
    void parse();
    void clamp_data();
    void clamp();
    void commitTyped_data();
    void commitTyped();
    void enterWithoutChangeReportsAgain();
    void disabledField();
    void newValueWhileTyping();
    void calendarRange_data();
    void calendarRange();
    void calendarPickAndDismiss();
    void sheetBusyDisablesField();
    void snapshots();

private:
    // Fixed at midday UTC or so, which makes 25 March 2026 the today expected for an empty field
    // and the starting point of the calendar's upper limit.
    ManualClock m_clock{QDateTime(QDate(2026, 3, 25), QTime(15, 0), Qt::UTC)};
};

void TstServicioSheetDateField::initTestCase()
{
    // The application keeps a pointer to this member. cleanupTestCase clears it so that it does
    // not outlive the test object.
    setAppClock(&m_clock);
    useTheme(false);
}

void TstServicioSheetDateField::cleanupTestCase()
{
    setAppClock(nullptr);
}

// An invalid QDate in the expected column means that the text must be refused. Every accepted row
// has three numeric parts, separated by dashes, slashes or a mix of both.
void TstServicioSheetDateField::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // invalid: none
    QTest::newRow("year first, short parts") << "2024-2-5" << QDate(2024, 2, 5);
    // Without four digits in front the order is day, month, year, so 5/2/2024 is 5 February and
    // not 2 May.
    QTest::newRow("day first, slashes") << "5/2/2024" << QDate(2024, 2, 5);
    QTest::newRow("day first, dashes") << "5-2-2024" << QDate(2024, 2, 5);
    QTest::newRow("mixed separators") << "1-2/2024" << QDate(2024, 2, 1);
    QTest::newRow("blanks and plus around parts") << " 01 / +2 / 2024 " << QDate(2024, 2, 1);
    // Mended: an impossible day is refused, never rolled over into May.
    QTest::newRow("31 April refused") << "31/04/2024" << QDate();
    // The parts are not swapped to make the date fit: 13 stays in the month's place and the text
    // is refused.
    QTest::newRow("month 13 refused") << "1/13/2024" << QDate();
    QTest::newRow("day 0 refused") << "0/3/2024" << QDate();
    // Mended: a two-digit year is this century, not the year 24.
    QTest::newRow("two-digit year") << "1/2/24" << QDate(2024, 2, 1);
    // Mended: four digits first read as the year with slashes too.
    QTest::newRow("year first, slashes") << "2024/02/05" << QDate(2024, 2, 5);
    QTest::newRow("leap day") << "29/02/2024" << QDate(2024, 2, 29);
    QTest::newRow("a word") << "mañana" << QDate();
    QTest::newRow("two parts") << "5/2" << QDate();
    QTest::newRow("letters in a part") << "5/feb/2024" << QDate();
    // Two and four digits are accepted for the year; 024 is neither, and is not read as 24.
    QTest::newRow("three-digit year") << "5/2/024" << QDate();
    QTest::newRow("blank") << "   " << QDate();
}

void TstServicioSheetDateField::parse()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const std::optional<QDate> date = parseSheetNullableDate(text);
    // Whether there is a date is compared first, so a refused text fails here clearly and the
    // value is read only when one exists.
    QCOMPARE(date.has_value(), expected.isValid());
    if (date)
        QCOMPARE(*date, expected);
}

// Both limits are inclusive: the first day stays as it is, and dates outside move to the nearest
// limit.
void TstServicioSheetDateField::clamp_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("before") << QDate(2019, 3, 3) << QDate(2020, 1, 1);
    QTest::newRow("inside") << QDate(2024, 6, 1) << QDate(2024, 6, 1);
    QTest::newRow("first day") << QDate(2020, 1, 1) << QDate(2020, 1, 1);
    QTest::newRow("after") << QDate(2101, 1, 1) << QDate(2100, 12, 31);
}

void TstServicioSheetDateField::clamp()
{
    QFETCH(QDate, date);
    QFETCH(QDate, expected);
    QCOMPARE(clampDateForMaterialPicker(QDate(2020, 1, 1), QDate(2100, 12, 31), date), expected);
}

// Each row starts from a field holding 2024-03-01. When reports is false, the text must go back to
// that date without a signal.
void TstServicioSheetDateField::commitTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("commit"); // "enter", "other" (a press on another control), "blank" (on the window), "tab"
    QTest::addColumn<bool>("reports");
    QTest::addColumn<QDate>("reported"); // invalid: none
    QTest::addColumn<QString>("shown");
    QTest::newRow("iso, Enter") << "2024-2-5" << "enter" << true << QDate(2024, 2, 5) << "2024-02-05";
    QTest::newRow("day first, Enter") << "5/2/2024" << "enter" << true << QDate(2024, 2, 5) << "2024-02-05";
    QTest::newRow("dashes, press on another field") << "5-2-2024" << "other" << true << QDate(2024, 2, 5) << "2024-02-05";
    QTest::newRow("two-digit year") << "1/2/24" << "enter" << true << QDate(2024, 2, 1) << "2024-02-01";
    QTest::newRow("year first, slashes") << "2024/02/05" << "enter" << true << QDate(2024, 2, 5) << "2024-02-05";
    QTest::newRow("31 April reverts") << "31/04/2024" << "enter" << false << QDate() << "2024-03-01";
    QTest::newRow("mañana, press on the window reverts") << "mañana" << "blank" << false << QDate() << "2024-03-01";
    QTest::newRow("mañana, Tab away reverts") << "mañana" << "tab" << false << QDate() << "2024-03-01";
    QTest::newRow("day first, press on the window") << "7/3/2024" << "blank" << true << QDate(2024, 3, 7) << "2024-03-07";
    // Clearing is a real change and not a failed reading: it is reported, with no date, and the
    // field stays empty. That is why reports is true here although the date is invalid.
    QTest::newRow("cleared, Enter") << "" << "enter" << true << QDate() << "";
    QTest::newRow("cleared, press on another field") << "" << "other" << true << QDate() << "";
}

void TstServicioSheetDateField::commitTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, commit);
    QFETCH(bool, reports);
    QFETCH(QDate, reported);
    QFETCH(QString, shown);
    FieldWindow w(QDate(2024, 3, 1));
    QCOMPARE(w.field->lineEdit()->text(), QStringLiteral("2024-03-01"));
    w.type(typed);
    // True for the cleared row as well, since deleting the text also counts as typing.
    QCOMPARE(w.field->typing(), true);
    QCOMPARE(w.spy->size(), 0); // nothing is reported while typing
    if (commit == QLatin1String("enter"))
        QTest::keyClick(w.field->lineEdit(), Qt::Key_Return);
    else if (commit == QLatin1String("other"))
        QTest::mouseClick(w.other, Qt::LeftButton);
    else if (commit == QLatin1String("tab"))
        QTest::keyClick(w.field->lineEdit(), Qt::Key_Tab);
    else
        QTest::mouseClick(&w.window, Qt::LeftButton, {}, QPoint(w.window.width() - 3, w.window.height() - 3));
    // Checked without waiting: the commit has to report within the key or mouse event itself.
    QCOMPARE(w.spy->size(), reports ? 1 : 0);
    if (reports)
        QCOMPARE(w.reported(), reported.isValid() ? std::optional<QDate>(reported) : std::nullopt);
    QCOMPARE(w.field->lineEdit()->text(), shown);
    QCOMPARE(w.field->typing(), false);
    // A reverted text leaves the value untouched. A cleared field holds no date, which differs
    // from holding an invalid one.
    QCOMPARE(w.field->value(), reports ? (reported.isValid() ? std::optional<QDate>(reported) : std::nullopt)
                                       : std::optional<QDate>(QDate(2024, 3, 1)));
}

void TstServicioSheetDateField::enterWithoutChangeReportsAgain()
{
    FieldWindow w(QDate(2024, 3, 1));
    w.field->lineEdit()->setFocus();
    // Enter reports the current value each time it is pressed, even when the text has not changed;
    // the two presses give two signals.
    QTest::keyClick(w.field->lineEdit(), Qt::Key_Return);
    QTest::keyClick(w.field->lineEdit(), Qt::Key_Return);
    QCOMPARE(w.spy->size(), 2);
    QCOMPARE(w.reported(), std::optional<QDate>(QDate(2024, 3, 1)));
    // After a reverted text, the value the revert brought back is the one kept.
    w.type(QStringLiteral("31/02/2024"));
    QTest::keyClick(w.field->lineEdit(), Qt::Key_Return);
    QCOMPARE(w.spy->size(), 2);
    QCOMPARE(w.field->lineEdit()->text(), QStringLiteral("2024-03-01"));
}

void TstServicioSheetDateField::disabledField()
{
    // Every way in is tried below: keys, Enter, a click on the text and a click on the leading
    // icon. None may change the text, report a value or open a calendar.
    FieldWindow w(QDate(2024, 3, 1), false);
    QLineEdit *edit = w.field->lineEdit();
    QVERIFY(edit->isReadOnly());
    QVERIFY(edit->placeholderText().isEmpty());
    // The button exists but is hidden, unlike in the icon-only variant at the end, where there is
    // no button at all.
    QVERIFY(w.field->calendarButton() && !w.field->calendarButton()->isVisible());
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("5/2/2024"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(w.field->leadingIcon());
    QTest::mouseClick(w.field->leadingIcon(), Qt::LeftButton);
    // The calendar opens from a coroutine, so pending events get a chance to run before the test
    // concludes that none appeared.
    QCoreApplication::processEvents();
    QCOMPARE(edit->text(), QStringLiteral("2024-03-01"));
    QCOMPARE(w.spy->size(), 0);
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<KorvanDatePicker *>(top) || !top->isVisible());
    // A new value from the form still shows.
    w.field->setValue(QDate(2025, 7, 9));
    QCOMPARE(edit->text(), QStringLiteral("2025-07-09"));

    // Enabled again: hint and button are back.
    w.field->setFieldEnabled(true);
    QVERIFY(!edit->isReadOnly());
    QCOMPARE(edit->placeholderText(), QStringLiteral("dd/mm/aaaa"));
    QVERIFY(w.field->calendarButton()->isVisible());

    FieldWindow solo(std::nullopt, true, true);
    QVERIFY(!solo.field->calendarButton());
    QVERIFY(solo.field->leadingIcon());
}

void TstServicioSheetDateField::newValueWhileTyping()
{
    FieldWindow w(QDate(2024, 3, 1));
    // Only two parts, so it cannot be read as a date. It stands for a user who is halfway through
    // typing.
    w.type(QStringLiteral("7/3"));
    w.field->setValue(QDate(2024, 4, 2));
    // A value arriving from outside must not wipe out what the user is typing. It is kept in the
    // background and appears only if the text is reverted.
    QCOMPARE(w.field->lineEdit()->text(), QStringLiteral("7/3"));
    // The unreadable text brings back the newest value, not the first one.
    QTest::keyClick(w.field->lineEdit(), Qt::Key_Return);
    QCOMPARE(w.field->lineEdit()->text(), QStringLiteral("2024-04-02"));
    QCOMPARE(w.spy->size(), 0);
    // Not typing: a new value replaces the text.
    w.field->setValue(std::nullopt);
    QCOMPARE(w.field->lineEdit()->text(), QString());
}

// The calendar opens on the field's value moved into its range, or on today when the field is
// empty.
void TstServicioSheetDateField::calendarRange_data()
{
    QTest::addColumn<QDate>("value"); // invalid: empty field
    QTest::addColumn<QDate>("initial");
    QTest::newRow("before 2020") << QDate(2019, 3, 3) << QDate(2020, 1, 1);
    // The range ends 1,825 days after 25 March 2026. That is five times 365, and 29 February 2028
    // falls in between, so the limit is 24 March 2031 and not the 25th.
    QTest::newRow("ten years ahead") << QDate(2036, 3, 25) << QDate(2031, 3, 24);
    QTest::newRow("empty: today") << QDate() << QDate(2026, 3, 25);
    QTest::newRow("inside") << QDate(2024, 2, 5) << QDate(2024, 2, 5);
}

void TstServicioSheetDateField::calendarRange()
{
    QFETCH(QDate, value);
    QFETCH(QDate, initial);
    FieldWindow w(value.isValid() ? std::optional<QDate>(value) : std::nullopt);
    QTest::mouseClick(w.field->calendarButton(), Qt::LeftButton);
    KorvanDatePicker *picker = openPicker();
    QVERIFY(picker);
    QCOMPARE(picker->calendar()->minimumDate(), QDate(2020, 1, 1));
    // 2026-03-25 15:00 UTC (10:00 in Lima) plus 1,825 days.
    QCOMPARE(picker->calendar()->maximumDate(),
             m_clock.nowUtc().toLocalTime().addSecs(157680000).date());
    QCOMPARE(picker->selectedDate(), initial);
    picker->reject();
    // Waits until the picker has gone, so that the next row's openPicker() cannot find this one.
    QTRY_VERIFY(!visiblePicker());
}

void TstServicioSheetDateField::calendarPickAndDismiss()
{
    FieldWindow w(QDate(2024, 3, 1));
    // A typed text, then the calendar from a tap into the text: the choice replaces it.
    w.type(QStringLiteral("9/9"));
    QTest::mouseClick(w.field->lineEdit(), Qt::LeftButton);
    KorvanDatePicker *picker = openPicker();
    QVERIFY(picker);
    QCOMPARE(w.spy->size(), 0); // opening the calendar commits nothing
    picker->calendar()->setSelectedDate(QDate(2024, 5, 17));
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    // The field takes over the choice once its coroutine resumes, so the report may come after the
    // click has returned.
    QTRY_COMPARE(w.spy->size(), 1);
    QCOMPARE(w.reported(), std::optional<QDate>(QDate(2024, 5, 17)));
    QCOMPARE(w.field->lineEdit()->text(), QStringLiteral("2024-05-17"));
    QVERIFY(!w.field->typing());

    // Dismissed from the leading icon: nothing changes.
    QTest::mouseClick(w.field->leadingIcon(), Qt::LeftButton);
    picker = openPicker();
    QVERIFY(picker);
    // A different day is selected before cancelling, to show that moving the selection alone does
    // not reach the field.
    picker->calendar()->setSelectedDate(QDate(2024, 6, 1));
    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!visiblePicker());
    QCOMPARE(w.spy->size(), 1);
    QCOMPARE(w.field->lineEdit()->text(), QStringLiteral("2024-05-17"));

    // The field gone while its calendar is open: nothing is touched afterwards.
    QTest::mouseClick(w.field->calendarButton(), Qt::LeftButton);
    picker = openPicker();
    QVERIFY(picker);
    // The picker does not go with the field: it can still be confirmed below. The code waiting for
    // its result must notice that the field is gone. The spy keeps its earlier record, so the
    // count stays at 1.
    delete w.field;
    QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY(!visiblePicker());
    QCOMPARE(w.spy->size(), 1);
}

void TstServicioSheetDateField::sheetBusyDisablesField()
{
    std::optional<QDate> heard;
    int calls = 0;
    // These fields have no parent, so the unique pointers own them.
    std::unique_ptr<SheetNullableDateFormField> busy(
        dateFieldNullable(QStringLiteral("Fecha ticket"), [&](std::optional<QDate> d) { heard = d; ++calls; },
                          QDate(2024, 1, 2), true));
    QVERIFY(!busy->fieldEnabled());
    // Here the sheet is not busy, but the extra last argument switches the field off by itself.
    // The next field leaves that argument out and is enabled.
    std::unique_ptr<SheetNullableDateFormField> off(dateFieldNullable(
        QStringLiteral("Fecha ticket"), [](std::optional<QDate>) {}, std::nullopt, false, false));
    QVERIFY(!off->fieldEnabled());
    std::unique_ptr<SheetNullableDateFormField> on(dateFieldNullable(
        QStringLiteral("Fecha ticket"), [&](std::optional<QDate> d) { heard = d; ++calls; }, std::nullopt, false));
    QVERIFY(on->fieldEnabled());
    on->lineEdit()->setText(QStringLiteral("3/1/2024"));
    // Text set by code is not a commit, so the commit is called directly. 3/1/2024 is read day
    // first and reaches the callback once, as 3 January.
    on->commitManualText();
    QCOMPARE(calls, 1);
    QCOMPARE(heard, std::optional<QDate>(QDate(2024, 1, 3)));
}

void TstServicioSheetDateField::snapshots()
{
    KORVAN_SKIP_UNLESS_SNAPSHOTTING();
    for (bool dark : {false, true}) {
        useTheme(dark);
        // A new window for each theme, so its widgets are created after the theme has been set.
        // The four rows show a filled, an empty, a disabled and an icon-only field.
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->addWidget(new SheetNullableDateFormField(QStringLiteral("Fecha guía remitente"), QDate(2024, 2, 1)));
        column->addWidget(new SheetNullableDateFormField(QStringLiteral("Fecha ticket"), std::nullopt));
        column->addWidget(new SheetNullableDateFormField(QStringLiteral("Fecha guía transportista"), QDate(2024, 2, 1), false));
        column->addWidget(new SheetNullableDateFormField(QStringLiteral("Fecha del ticket *"), std::nullopt, true, true));
        window.resize(420, 330);
        window.show();
        // Waits until the window is on screen, so that the picture is not taken before its first
        // layout.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        saveSnapshot(&window, dark ? QStringLiteral("servicio_date_field_dark") : QStringLiteral("servicio_date_field_light"));
    }
    // Restores the light theme for later tests; the calendar picture below is therefore taken in
    // light only.
    useTheme(false);
    FieldWindow w(QDate(2024, 2, 1));
    QTest::mouseClick(w.field->calendarButton(), Qt::LeftButton);
    KorvanDatePicker *picker = openPicker();
    QVERIFY(picker);
    saveSnapshot(picker, QStringLiteral("servicio_date_field_calendar"));
    picker->reject();
}

KORVAN_UI_TEST_MAIN(TstServicioSheetDateField)

} // namespace tst_servicio_sheet_date_field

#include "tst_servicio_sheet_date_field.moc"
