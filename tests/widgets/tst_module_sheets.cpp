/*
 * Tests the sheet widgets from the outside: a test builds a plain window or a bare widget, drives
 * it with synthetic input or direct calls, and compares geometry, text, signals and returned
 * values. A sheet ends either with a value from its save action or with none, and several tests
 * follow both ends through the same path. Functions ending in _data supply rows to the test of the
 * same name, so their column names must match the names fetched there. The theme is
 * application-wide state, which is why tests that switch to dark put the light theme back at their
 * end. The snapshot tests also save pictures for a person to look at, next to their own checks.
 */
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "theme/korvan_color_scheme.h"
#include "widgets/module_sheets.h"
#include "widgets/sheet_flow.h"
#include "widgets/sheet_step_footer.h"

#include "snapshot.h"
#include "task_runner.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTest>
#include <QTimer>
#include <QSignalSpy>

#include <memory>

namespace tst_module_sheets {

namespace {

// Palette and style sheet are set on the application, not on one window, so the choice carries
// over into later tests until this is called again.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// A sheet with one name field; saving fails while `failSave` is set.
struct NameSheet
{
    // The button callbacks and the save action capture this, so a NameSheet must stay at the
    // address where it was built and outlive the input sent to its sheet.
    NameSheet(QWidget *parent, ModuleSheetOptions options = {})
        : sheet(parent, options)
    {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->addWidget(new QLabel(QStringLiteral("Nuevo cliente")));
        field = new QLineEdit;
        column->addWidget(moduleMasterSheetInputDecoration(field, QStringLiteral("Razón social"),
                                                           {.hintText = QStringLiteral("Nombre o razón social")}));
        // The button only asks the sheet to save. The sheet then runs the action set below, so a
        // click and a direct save() take the same path.
        auto *saveButton = moduleMasterSheetSaveButton(nullptr, false, [this] { sheet.save(); });
        column->addWidget(saveButton);
        auto *primary = new QPushButton(QStringLiteral("Registrar"));
        applySheetFooterPrimaryFilledButtonStyle(primary);
        column->addWidget(sheetFooterCancelPrimaryRow([this] { sheet.reject(); }, primary));
        button = saveButton;
        sheet.setContent(moduleMasterSheetScrollableFrame(body));
        // An empty optional means the save failed and the sheet stays open; a string closes the
        // sheet and becomes its result. The counter goes up before the check, so failed attempts
        // are counted too.
        sheet.setSaveAction([this]() -> std::optional<QString> {
            ++saveCalls;
            if (failSave)
                return std::nullopt;
            return field->text();
        });
    }

    ModuleSheet<QString> sheet;
    // Handles for the tests to type into and click; the struct itself never deletes these widgets.
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;
    bool failSave = false;
    int saveCalls = 0;
};

// The content of a sheet opened through openSheet: it reports its saving mark.
class SavingForm : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    // Handed to openSheet as a template argument. While the last value sent is true the sheet
    // refuses to be dismissed, and false releases it again.
    void savingChanged(bool saving);
};

} // namespace

// Qt Test finds the tests through these private slots and runs them in declaration order. A new
// test needs its slot declared here, and its row function must carry the same name with _data
// added.
class TestModuleSheets : public QObject
{
    Q_OBJECT

private slots:
    void heightRules_data();
    void heightRules();
    void presenterPicksSheetByWindow_data();
    void presenterPicksSheetByWindow();
    void saveClosesWithTypedValue();
    void dismissGivesNone_data();
    void dismissGivesNone();
    void failingSaveKeepsSheetOpen();
    void showHelperReturnsValue();
    void saveButtonStates_data();
    void saveButtonStates();
    void footerRow_data();
    void footerRow();
    void searchFieldFill_data();
    void searchFieldFill();
    void bodyMaxHeight_data();
    void bodyMaxHeight();
    void dragToClose_data();
    void dragToClose();
    void dragResizesBetweenHeights_data();
    void dragResizesBetweenHeights();
    void masterFieldDecoration();
    void filterDropdown_data();
    void filterDropdown();
    void uploaderBorderWidensWithFocus();
    void snapshots_data();
    void snapshots();
    void openSheetFlow_data();
    void openSheetFlow();
    void sheetGoesWithItsWindow();
    void stepFooterWalks_data();
    void stepFooterWalks();
    void stepFooterWhileSaving_data();
    void stepFooterWhileSaving();
    void stepFooterLooksLikeSheetFooters_data();
    void stepFooterLooksLikeSheetFooters();
    void dropdownLeadingIcon_data();
    void dropdownLeadingIcon();
};

// The icon takes its room from the left padding alone: 42 px with an icon against 16 px without,
// while the right side stays at 44 px. The iconos column is the number of labels expected directly
// inside the combo box.
void TestModuleSheets::dropdownLeadingIcon_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("iconos");
    QTest::addColumn<QString>("relleno");

    QTest::newRow("with icon") << QStringLiteral("format_list_numbered_outlined") << 1
                               << QStringLiteral("padding: 13px 44px 13px 42px;");
    QTest::newRow("without icon") << QString() << 0 << QStringLiteral("padding: 13px 44px 13px 16px;");
}

void TestModuleSheets::dropdownLeadingIcon()
{
    QFETCH(QString, icon);
    QFETCH(int, iconos);
    QFETCH(QString, relleno);

    QWidget host;
    auto *box = new QComboBox;
    box->addItem(QStringLiteral("Uno"));
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(moduleMasterSheetDropdownDecoration(box, QStringLiteral("Campo"), icon));
    host.show();
    // The decoration may set the style sheet only once the widget is shown and events have run, so
    // this polls instead of checking once.
    QTRY_VERIFY(!box->styleSheet().isEmpty());
    // Only direct children count, so a label nested deeper inside the combo box can't upset the
    // number.
    const QList<QLabel *> labels = box->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(int(labels.size()), iconos);
    if (iconos)
        QVERIFY(!labels.first()->pixmap().isNull());
    QVERIFY2(box->styleSheet().contains(relleno), qPrintable(box->styleSheet()));
}

// The body gets the frame's height less 24, but at least 120 unless the frame itself is shorter. A
// frame of 500 gives 476; 130 would give 106 and is raised to 120; 100 can't hold 120, so it gives
// 100. A maximum of 0 or QWIDGETSIZE_MAX means no limit, and the window height takes its place:
// 900 - 24 = 876.
void TestModuleSheets::bodyMaxHeight_data()
{
    QTest::addColumn<int>("frameMax");
    QTest::addColumn<int>("windowHeight");
    QTest::addColumn<int>("expected");
    QTest::newRow("no frame limit: window 900") << 0 << 900 << 876;
    QTest::newRow("unbounded frame: window 900") << QWIDGETSIZE_MAX << 900 << 876;
    QTest::newRow("frame 500") << 500 << 900 << 476;
    QTest::newRow("frame 130: raised to 120") << 130 << 900 << 120;
    QTest::newRow("frame 100: whole safe height") << 100 << 900 << 100;
}

void TestModuleSheets::bodyMaxHeight()
{
    QFETCH(int, frameMax);
    QFETCH(int, windowHeight);
    QFETCH(int, expected);
    QCOMPARE(moduleSheetBodyMaxHeight(nullptr, frameMax, windowHeight), expected);
}

// dragFraction is a share of the sheet's own height, positive downwards. The rows place the
// closing threshold somewhere between 10 % and 40 % without fixing it exactly.
void TestModuleSheets::dragToClose_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("enableDrag");
    QTest::addColumn<double>("dragFraction");
    QTest::addColumn<bool>("closes");
    QTest::newRow("bottom sheet, 40 % down") << 390 << true << 0.4 << true;
    QTest::newRow("bottom sheet, 10 % down: springs back") << 390 << true << 0.1 << false;
    QTest::newRow("bottom sheet, 40 % up") << 390 << true << -0.4 << false;
    QTest::newRow("drag disabled") << 390 << false << 0.4 << false;
    QTest::newRow("side sheet") << 1280 << true << 0.4 << false;
}

void TestModuleSheets::dragToClose()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, enableDrag);
    QFETCH(double, dragFraction);
    QFETCH(bool, closes);
    QWidget top;
    top.resize(windowWidth, 844);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    NameSheet s(&top, {.enableDrag = enableDrag});
    s.sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&s.sheet));
    // Read only after the sheet is exposed, because both the moved and the sprung-back positions
    // are compared with it.
    const QPoint resting = s.sheet.pos();
    // The press lands 6 px below the top edge, centred across the sheet, which is where a drag has
    // to begin.
    const QPoint start(s.sheet.width() / 2, 6);
    // The cast cuts towards zero, so a sheet 700 px high would give 280 for 0.4 and -280 for -0.4.
    const int dy = int(dragFraction * s.sheet.height());
    QTest::mousePress(&s.sheet, Qt::LeftButton, {}, start);
    // The event is built by hand so that it reports the left button as held during the move. Its
    // global position is worked out while the sheet is still at rest, so the sheet's own movement
    // can't distort it.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, dy)), QPointF(s.sheet.mapToGlobal(start + QPoint(0, dy))),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&s.sheet, &move);
    // Only a bottom sheet with dragging enabled follows the pointer, pixel for pixel and only
    // downwards. The width test is enough to tell the sheets apart here because the rows use just
    // 390 and 1280.
    if (enableDrag && windowWidth < 600 && dy > 0)
        QCOMPARE(s.sheet.pos(), resting + QPoint(0, dy));
    else
        QCOMPARE(s.sheet.pos(), resting);
    QTest::mouseRelease(&s.sheet, Qt::LeftButton, {}, start + QPoint(0, dy));
    QCOMPARE(s.sheet.isVisible(), !closes);
    if (!closes)
        QCOMPARE(s.sheet.pos(), resting);
    // Closing by drag counts as a dismissal, so there is no value whether the sheet closed or
    // sprang back.
    QCOMPARE(s.sheet.result(), std::nullopt);
}

// The sheet starts at 0.85 of the safe height. Dragging up by 0.3 would reach 1.15 and is held at
// 0.95; down by 0.2 leaves 0.65; down by 0.5 would leave 0.35, under the 0.5 minimum, so the sheet
// closes. In that closing row heightFraction is never compared.
void TestModuleSheets::dragResizesBetweenHeights_data()
{
    QTest::addColumn<double>("dragFraction");
    QTest::addColumn<double>("heightFraction");
    QTest::addColumn<bool>("closes");
    QTest::newRow("up: grows, stops at 95 %") << -0.3 << 0.95 << false;
    QTest::newRow("a little down: smaller, stays") << 0.2 << 0.65 << false;
    QTest::newRow("down to the minimum: closes") << 0.5 << 0.85 << true;
}

void TestModuleSheets::dragResizesBetweenHeights()
{
    QFETCH(double, dragFraction);
    QFETCH(double, heightFraction);
    QFETCH(bool, closes);
    QWidget top;
    top.resize(390, 844);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    // With drag limits set and the height fixed, a drag changes the sheet's height instead of
    // moving the whole sheet as in dragToClose.
    NameSheet s(&top, {.heightFactor = 0.85, .alwaysBottomSheet = true, .fixedHeight = true, .dragMinFactor = 0.5,
                       .dragMaxFactor = 0.95});
    s.sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&s.sheet));
    // The height factors apply to the safe layout height, not to the raw window height, so the
    // expected values must start from the same figure.
    const double safe = KorvanTheme::safeLayoutHeight(&top, 844);
    // One pixel is allowed for rounding here and two after the drag, where the cut in dy adds its
    // own error. With a safe height of 844, the start is 717.4, dy for 0.2 is 168, and the result
    // of about 549 is compared with 548.6.
    QVERIFY(std::abs(s.sheet.height() - 0.85 * safe) <= 1);
    const QPoint start(s.sheet.width() / 2, 6);
    const int dy = int(dragFraction * safe);
    QTest::mousePress(&s.sheet, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, dy)), QPointF(s.sheet.mapToGlobal(start + QPoint(0, dy))),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&s.sheet, &move);
    if (!closes)
        QVERIFY2(std::abs(s.sheet.height() - heightFraction * safe) <= 2, qPrintable(QString::number(s.sheet.height())));
    QTest::mouseRelease(&s.sheet, Qt::LeftButton, {}, start + QPoint(0, dy));
    QCOMPARE(s.sheet.isVisible(), !closes);
    if (closes)
        return;
    // The height stays where the drag left it; the sheet still sits at the bottom.
    QVERIFY(std::abs(s.sheet.height() - heightFraction * safe) <= 2);
    QCOMPARE(s.sheet.geometry().bottom(), top.geometry().bottom());
}

// Checks the parts a decoration adds around a field: label, error line and prefix. Visibility is
// read only after the window is exposed, since a child of a hidden window never reports itself
// visible.
void TestModuleSheets::masterFieldDecoration()
{
    QWidget top;
    top.resize(390, 200);
    auto *column = new QVBoxLayout(&top);
    auto *field = new QLineEdit;
    KorvanLabeledField *decorated = moduleMasterSheetInputDecoration(
        field, QStringLiteral("Monto"), {.errorText = QStringLiteral("Ingrese un monto"), .prefixText = QStringLiteral("S/")});
    column->addWidget(decorated);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QCOMPARE(decorated->labelView()->text(), QStringLiteral("Monto"));
    QVERIFY(decorated->labelView()->isVisible());
    QVERIFY(decorated->errorView()->isVisible());
    // The property is compared as text, so both the string "true" and a boolean true would pass.
    QCOMPARE(field->property(KorvanStyleVariant::errorProperty).toString(), QStringLiteral("true"));
    // The typed text starts after the prefix.
    auto *prefix = field->findChild<QLabel *>(QStringLiteral("fieldPrefix"));
    QVERIFY(prefix && prefix->isVisible());
    QCOMPARE(prefix->text(), QStringLiteral("S/"));
    // The left text margin must be at least as wide as the prefix, or typed text would run
    // underneath it.
    QVERIFY(field->textMargins().left() >= prefix->sizeHint().width());

    // Clearing the error hides its line and the error border.
    decorated->setErrorText({});
    QVERIFY(!decorated->errorView()->isVisible());
    QCOMPARE(field->property(KorvanStyleVariant::errorProperty).toString(), QStringLiteral("false"));
    QVERIFY(field->isEnabled());
}

// The label text has two possible places: above the box, or inside it as placeholder text when
// withLabel is false. It must not appear in both.
void TestModuleSheets::filterDropdown_data()
{
    QTest::addColumn<bool>("withLabel");
    QTest::newRow("with label") << true;
    QTest::newRow("label as hint") << false;
}

void TestModuleSheets::filterDropdown()
{
    QFETCH(bool, withLabel);
    QWidget top;
    top.resize(390, 200);
    auto *column = new QVBoxLayout(&top);
    auto *box = new QComboBox;
    box->addItems({QStringLiteral("Todos"), QStringLiteral("Activos")});
    // Adding items to an empty combo box selects the first one, so the selection is cleared
    // afterwards. A placeholder shows only while nothing is selected.
    box->setCurrentIndex(-1);
    KorvanLabeledField *decorated = filterLabeledDropdownDecoration(box, withLabel, QStringLiteral("Estado"));
    column->addWidget(decorated);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QCOMPARE(box->height(), KorvanTheme::filterLabeledControlHeight(box));
    QCOMPARE(decorated->labelView()->isVisible(), withLabel);
    QCOMPARE(box->placeholderText(), withLabel ? QString() : QStringLiteral("Estado"));
}

void TestModuleSheets::uploaderBorderWidensWithFocus()
{
    QWidget top;
    top.resize(390, 120);
    auto *column = new QVBoxLayout(&top);
    auto *other = new QLineEdit;
    auto *button = new QPushButton(QStringLiteral("Adjuntar archivo"));
    applyUploaderButtonStyle(button);
    column->addWidget(other);
    column->addWidget(button);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QApplication::processEvents();
    QCOMPARE(button->height(), 56);
    // The button has to fill the column, so its width is the window's width less the layout's two
    // side margins.
    QCOMPARE(button->width(), top.width() - column->contentsMargins().left() - column->contentsMargins().right());

    // The second pixel in from the straight left edge belongs to the border only while focused.
    const auto edgeInner = [&] {
        // Each call paints the window afresh, so it sees the focus state of that moment. Half the
        // button's height keeps the sample away from the rounded corners. Widget coordinates index
        // the image directly, which holds at a device pixel ratio of 1.
        return top.grab().toImage().pixelColor(button->geometry().topLeft() + QPoint(1, button->height() / 2));
    };
    // Focus goes to the other field first so that the idle sample can't catch the button already
    // focused.
    other->setFocus();
    const QColor idle = edgeInner();
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    const QColor focused = edgeInner();
    // The focused border is the accent at 65 % opacity. What the picture holds is that colour
    // blended over the window background, so the expected value is blended the same way.
    const QColor accent = korvan_color::withAlpha(KorvanTheme::of(button).scheme.accent(), 0.65);
    QVERIFY2(idle != focused, qPrintable(idle.name(QColor::HexArgb)));
    QCOMPARE(focused.rgb(), korvan_color::compositeOver(accent, top.palette().color(QPalette::Window)).rgb());
}

// A light search field shows the window's own colour through it, while a dark one paints a fill of
// its own.
void TestModuleSheets::searchFieldFill_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light: no fill") << false;
    QTest::newRow("dark: filled") << true;
}

void TestModuleSheets::searchFieldFill()
{
    QFETCH(bool, dark);
    useTheme(dark);
    QWidget top;
    top.setAutoFillBackground(true);
    top.resize(320, 80);
    auto *column = new QVBoxLayout(&top);
    auto *field = new QLineEdit;
    searchDecoration(field, QStringLiteral("Buscar cliente"));
    column->addWidget(field);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QCOMPARE(field->placeholderText(), QStringLiteral("Buscar cliente"));

    const QImage picture = top.grab().toImage();
    // Sampled 10 px from the right end at half height, inside the border and away from the
    // placeholder text, which starts at the left.
    const QPoint inside = field->geometry().topLeft() + QPoint(field->width() - 10, field->height() / 2);
    const QColor seen = picture.pixelColor(inside);
    const KorvanColorScheme s = KorvanTheme::of(&top).scheme;
    // In dark mode the fill is onSurface at 6 % laid over surfaceContainerHigh; in light mode the
    // pixel must be exactly the window colour.
    const QColor expected = dark ? korvan_color::compositeOver(korvan_color::withAlpha(s.onSurface, 0.06), s.surfaceContainerHigh)
                                 : top.palette().color(QPalette::Window);
    QCOMPARE(seen.rgb(), expected.rgb());
    useTheme(false);
}

// The two flags act separately: busy decides the text and the spinner, and having an action
// decides whether the button is enabled. A busy button with an action is therefore still enabled.
void TestModuleSheets::saveButtonStates_data()
{
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("hasAction");
    QTest::addColumn<QString>("text");
    QTest::newRow("idle with action") << false << true << QStringLiteral("Guardar");
    QTest::newRow("idle without action") << false << false << QStringLiteral("Guardar");
    QTest::newRow("busy with action") << true << true << QStringLiteral("Guardando…");
    QTest::newRow("busy without action") << true << false << QStringLiteral("Guardando…");
}

void TestModuleSheets::saveButtonStates()
{
    QFETCH(bool, busy);
    QFETCH(bool, hasAction);
    QFETCH(QString, text);
    QWidget top;
    top.resize(390, 200);
    auto *column = new QVBoxLayout(&top);
    int clicks = 0;
    // Without an action the null pointer turns into an empty std::function, which is how the
    // button learns that there is nothing to run.
    auto *button = moduleMasterSheetSaveButton(&top, busy, hasAction ? std::function<void()>([&] { ++clicks; }) : nullptr);
    column->addWidget(button);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QCOMPARE(button->text(), text);
    QCOMPARE(button->isEnabled(), hasAction);
    QCOMPARE(button->spinner()->isVisible(), busy);
    QCOMPARE(button->width(), top.contentsRect().width() - column->contentsMargins().left() - column->contentsMargins().right());
    QVERIFY(button->height() >= 54);
    QTest::mouseClick(button, Qt::LeftButton);
    // The click is sent in every row. A disabled button ignores it, so the count shows whether the
    // action could be reached and not merely how the button looks.
    QCOMPARE(clicks, hasAction ? 1 : 0);
}

// Covers the two ways to size the row: by the buttons' vertical padding, or by a fixed height that
// both buttons must keep.
void TestModuleSheets::footerRow_data()
{
    QTest::addColumn<int>("height"); // 0: none
    QTest::newRow("plain") << 0;
    QTest::newRow("height 44") << 44;
}

void TestModuleSheets::footerRow()
{
    QFETCH(int, height);
    // The application style sheet gives buttons taller minimums than 44.
    useTheme(false);
    QWidget top;
    top.resize(412, 120);
    auto *column = new QVBoxLayout(&top);
    // With no margins the row gets the full 412 px, which the width sums below rely on.
    column->setContentsMargins(0, 0, 0, 0);
    int cancels = 0;
    auto *primary = new QPushButton(QStringLiteral("Registrar"));
    applySheetFooterPrimaryFilledButtonStyle(primary);
    // An empty optional asks for the default sizing; 0 is only this test's own mark for it and
    // never reaches the row.
    QWidget *row = sheetFooterCancelPrimaryRow([&] { ++cancels; }, primary, QStringLiteral("Cancelar"),
                                               height > 0 ? std::optional<int>(height) : std::nullopt);
    column->addWidget(row);
    column->addStretch(1);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    auto *cancel = row->findChild<QPushButton *>(QStringLiteral("sheetFooterCancel"));
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancelar"));
    // One share against two, with the 12 gap between.
    QCOMPARE(cancel->width() + primary->width() + 12, 412);
    // The 400 px left after the gap split into about 133 and 267. Twice 133 is 266, one off from
    // 267, so a small tolerance absorbs the whole-pixel rounding.
    QVERIFY(qAbs(primary->width() - 2 * cancel->width()) <= 2);
    if (height > 0) {
        QCOMPARE(cancel->height(), height);
        QCOMPARE(primary->height(), height);
        // A fixed height leaves no vertical padding, since padding on top of it could push the
        // button past 44. Without a fixed height, the 14 px above and below the text make the
        // height.
        QVERIFY(cancel->styleSheet().contains(QStringLiteral("padding: 0px 12px")));
    } else {
        QVERIFY(cancel->styleSheet().contains(QStringLiteral("padding: 14px 0px")));
    }
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(cancels, 1);
}

// The height is a share of the safe height: 0.8 on desktop (900 gives 720), 0.92 on a phone (800
// gives 736), or the given factor. It is raised to at least 360, so 0.5 of 600 gives 360 and not
// 300, but never beyond the safe height, so a window of 300 gives 300. Expanding ignores the share
// and takes everything under the top inset: 900 - 24 = 876.
void TestModuleSheets::heightRules_data()
{
    QTest::addColumn<double>("safeHeight");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("keyboard");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<double>("factor"); // 0: none
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("available");

    QTest::newRow("desktop 900") << 900.0 << false << 0 << 0 << false << 0.0 << 720 << 720;
    QTest::newRow("desktop keyboard 300") << 900.0 << false << 0 << 300 << false << 0.0 << 720 << 420;
    QTest::newRow("phone 800") << 800.0 << true << 0 << 0 << false << 0.0 << 736 << 736;
    QTest::newRow("factor 0.5 on 900") << 900.0 << false << 0 << 0 << false << 0.5 << 450 << 450;
    QTest::newRow("factor 0.5 on 600 raised to min") << 600.0 << false << 0 << 0 << false << 0.5 << 360 << 360;
    QTest::newRow("expand with top 24") << 900.0 << true << 24 << 0 << true << 0.0 << 876 << 876;
    // The available part is the height less the keyboard, 720 - 300 = 420 in the desktop row, but
    // at least 120. Here 736 - 1000 is negative and becomes 120. A sheet shorter than 120 keeps
    // its whole height instead, which is why the last row gives 100.
    QTest::newRow("keyboard taller than sheet") << 800.0 << true << 0 << 1000 << false << 0.0 << 736 << 120;
    QTest::newRow("window shorter than min") << 300.0 << true << 0 << 0 << false << 0.0 << 300 << 300;
    QTest::newRow("short sheet, keyboard") << 100.0 << true << 0 << 50 << false << 0.0 << 100 << 100;
}

void TestModuleSheets::heightRules()
{
    QFETCH(double, safeHeight);
    QFETCH(bool, phone);
    QFETCH(int, top);
    QFETCH(int, keyboard);
    QFETCH(bool, expand);
    QFETCH(double, factor);
    QFETCH(int, height);
    QFETCH(int, available);

    ModuleSheetOptions options;
    options.expandSheetToMaxHeight = expand;
    // A factor of 0 leaves heightFactor untouched, so those rows test the default shares.
    if (factor > 0)
        options.heightFactor = factor;
    const ModuleSheetHeight h = moduleSheetHeight(safeHeight, phone, top, keyboard, options);
    QCOMPARE(h.height, height);
    QCOMPARE(h.available, available);
}

// A side sheet needs both window sides to be at least 600. At 900x599 the height falls one short
// and gives a bottom sheet, while 600x600 is just enough.
void TestModuleSheets::presenterPicksSheetByWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("side");

    QTest::newRow("phone 390x844") << QSize(390, 844) << false;
    QTest::newRow("short landscape 900x599") << QSize(900, 599) << false;
    QTest::newRow("exactly 600x600") << QSize(600, 600) << true;
    QTest::newRow("desktop 1280x900") << QSize(1280, 900) << true;
}

void TestModuleSheets::presenterPicksSheetByWindow()
{
    QFETCH(QSize, window);
    QFETCH(bool, side);

    QWidget top;
    top.resize(window);
    NameSheet s(&top);
    s.sheet.open();
    QVERIFY(s.sheet.isVisible());
    QVERIFY(s.sheet.isModal());
    QCOMPARE(s.sheet.isSideSheet(), side);
    // The surface must also carry the matching style variant, because the two kinds of sheet are
    // styled apart through this property.
    QCOMPARE(s.sheet.surface()->property(KorvanStyleVariant::property).toString(),
             QString::fromLatin1(side ? KorvanStyleVariant::sideSheet : KorvanStyleVariant::sheet));
    if (side) {
        QCOMPARE(s.sheet.height(), window.height());
        QCOMPARE(s.sheet.width(), std::min(moduleSideSheetWidth, window.width()));
        // QRect::right() is the last column inside the rectangle, so it is compared with
        // window.width() - 1; the bottom edge below follows the same rule.
        QCOMPARE(s.sheet.geometry().right(), top.mapToGlobal(QPoint(window.width() - 1, 0)).x());
    } else {
        QCOMPARE(s.sheet.width(), window.width());
        // This is an upper limit, not an exact height. Adding 0.5 before the cut rounds to the
        // nearest pixel: 0.92 * 844 = 776.48 gives 776.
        QVERIFY(s.sheet.height() <= int(0.92 * window.height() + 0.5));
        QCOMPARE(s.sheet.geometry().bottom(), top.mapToGlobal(QPoint(0, window.height() - 1)).y());
    }
    s.sheet.reject();
}

// Follows a save from end to end: the click calls save(), the action returns the typed text, and
// the sheet closes as accepted with that text as its result. The spy is made before opening so
// that no signal is missed.
void TestModuleSheets::saveClosesWithTypedValue()
{
    QWidget top;
    top.resize(390, 844);
    NameSheet s(&top);
    QSignalSpy accepted(&s.sheet, &QDialog::accepted);
    s.sheet.open();
    QTest::keyClicks(s.field, QStringLiteral("Transportes Nazca"));
    QTest::mouseClick(s.button, Qt::LeftButton);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(!s.sheet.isVisible());
    QCOMPARE(s.sheet.result(), std::optional<QString>(QStringLiteral("Transportes Nazca")));
}

// The two rows leave the sheet by different routes, a key press and a direct reject(), and must
// end alike.
void TestModuleSheets::dismissGivesNone_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("escape") << true;
    QTest::newRow("cancel") << false;
}

void TestModuleSheets::dismissGivesNone()
{
    QFETCH(bool, escape);
    QWidget top;
    top.resize(1280, 900);
    NameSheet s(&top);
    s.sheet.open();
    QTest::keyClicks(s.field, QStringLiteral("abc"));
    if (escape)
        QTest::keyClick(s.field, Qt::Key_Escape);
    else
        s.sheet.reject();
    QVERIFY(!s.sheet.isVisible());
    QCOMPARE(s.sheet.result(), std::nullopt);
    // A dismissal must not run the save action, even though text had already been typed.
    QCOMPARE(s.saveCalls, 0);
}

void TestModuleSheets::failingSaveKeepsSheetOpen()
{
    QWidget top;
    top.resize(390, 844);
    NameSheet s(&top);
    s.failSave = true;
    s.sheet.open();
    QTest::keyClicks(s.field, QStringLiteral("RUC 20123456789"));
    QTest::mouseClick(s.button, Qt::LeftButton);
    // The count proves that the action did run and fail, so the sheet is not open merely because
    // the click went nowhere.
    QCOMPARE(s.saveCalls, 1);
    QVERIFY(s.sheet.isVisible());
    QCOMPARE(s.field->text(), QStringLiteral("RUC 20123456789"));
    QCOMPARE(s.sheet.result(), std::nullopt);

    // A later save that works closes with what was kept.
    s.failSave = false;
    QTest::mouseClick(s.button, Qt::LeftButton);
    QVERIFY(!s.sheet.isVisible());
    QCOMPARE(s.sheet.result(), std::optional<QString>(QStringLiteral("RUC 20123456789")));
}

void TestModuleSheets::showHelperReturnsValue()
{
    QWidget top;
    top.resize(1280, 900);
    QLineEdit *field = nullptr;
    ModuleSheet<int> *shown = nullptr;
    // The helper below blocks until the sheet closes, so the input has to be queued beforehand.
    // The timer can fire only once the event loop runs inside the helper, and by then the builder
    // has set both pointers.
    QTimer::singleShot(0, [&] {
        QVERIFY(shown && shown->isVisible());
        QTest::keyClicks(field, QStringLiteral("42"));
        shown->save();
    });
    // The lambdas capture locals by reference, which works because the helper returns only after
    // the sheet is finished. The returned widget becomes the sheet's content.
    const std::optional<int> value = showModuleMasterBottomSheet<int>(&top, [&](ModuleSheet<int> &sheet) -> QWidget * {
        shown = &sheet;
        field = new QLineEdit;
        sheet.setSaveAction([&]() -> std::optional<int> {
            bool ok = false;
            const int n = field->text().toInt(&ok);
            // Text that is not a number gives an empty optional, the same answer as a failed save,
            // so the sheet would stay open. "42" parses and closes it.
            return ok ? std::optional<int>(n) : std::nullopt;
        });
        return moduleMasterSheetScrollableFrame(field);
    });
    QCOMPARE(value, std::optional<int>(42));
}

// Two themes times three widths make six rows, named like "dark 700"; the snapshot file names
// follow the same two values.
void TestModuleSheets::snapshots_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    for (bool dark : {false, true})
        for (int width : {390, 700, 1280})
            QTest::addRow("%s %d", dark ? "dark" : "light", width) << width << dark;
}

// The sheet kit on a page and a sheet opened over it, for a person to look at.
void TestModuleSheets::snapshots()
{
    QFETCH(int, width);
    QFETCH(bool, dark);
    useTheme(dark);
    QWidget top;
    top.setAutoFillBackground(true);
    top.resize(width, 900);
    auto *page = new QVBoxLayout(&top);
    page->setContentsMargins(16, 16, 16, 16);
    page->setSpacing(12);

    auto *bar = new QFrame;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 12, 8);
    auto *search = new QLineEdit;
    auto *clear = new QLabel(QStringLiteral("×"));
    searchDecoration(search, QStringLiteral("Buscar cliente"), clear);
    // The stretch factors 2, 1 and 1 give the search field about half of the bar and each dropdown
    // about a quarter.
    barRow->addWidget(search, 2);
    auto *estado = new QComboBox;
    estado->addItems({QStringLiteral("Todos"), QStringLiteral("Activos")});
    barRow->addWidget(filterLabeledDropdownDecoration(estado, true, QStringLiteral("Estado")), 1);
    auto *tipo = new QComboBox;
    tipo->addItems({QStringLiteral("Empresa"), QStringLiteral("Persona")});
    tipo->setCurrentIndex(-1);
    barRow->addWidget(filterLabeledDropdownDecoration(tipo, false, QStringLiteral("Tipo")), 1);
    moduleDataListFilterBarDecoration(bar);
    page->addWidget(bar);

    // Ten digits, one short of the eleven named in the error text, so the picture shows a message
    // that fits its field.
    auto *ruc = new QLineEdit(QStringLiteral("2012345678"));
    page->addWidget(moduleMasterSheetInputDecoration(ruc, QStringLiteral("RUC"),
                                                     {.errorText = QStringLiteral("El RUC debe tener 11 dígitos."),
                                                      .prefixIcon = QStringLiteral("badge_outlined")}));
    auto *monto = new QLineEdit(QStringLiteral("1,250.00"));
    page->addWidget(moduleMasterSheetInputDecoration(monto, QStringLiteral("Monto"), {.prefixText = QStringLiteral("S/")}));

    page->addWidget(moduleMasterSheetSaveButton(&top, false, [] {}));
    // Busy and without an action, to show the disabled button with its spinner running.
    page->addWidget(moduleMasterSheetSaveButton(&top, true, nullptr));
    auto *confirmed = moduleMasterSheetSaveButton(&top, false, nullptr, QStringLiteral("lock_outline"),
                                                  QStringLiteral("Confirmado"));
    page->addWidget(confirmed);
    auto *primary = new QPushButton(QStringLiteral("Registrar pago"));
    applySheetFooterPrimaryFilledButtonStyle(primary);
    page->addWidget(sheetFooterCancelPrimaryRow([] {}, primary, QStringLiteral("Cancelar"), 44));

    auto *actions = new QHBoxLayout;
    auto *outlined = new QPushButton(QStringLiteral("Volver"));
    applySheetFooterPlainOutlinedTextButtonStyle(outlined);
    actions->addWidget(outlined);
    auto *secondary = new QPushButton(QStringLiteral("Editar sucursales"));
    applyEmpresaSectionSecondaryActionStyle(secondary);
    actions->addWidget(secondary);
    auto *trash = new QPushButton(QStringLiteral("Enviar a papelera"));
    applyTertiaryTrashFootnoteButtonStyle(trash);
    actions->addWidget(trash);
    actions->addStretch(1);
    page->addLayout(actions);

    auto *upload = new QPushButton(QStringLiteral("Adjuntar comprobante"));
    applyUploaderButtonStyle(upload);
    page->addWidget(upload);
    auto *uploadOff = new QPushButton(QStringLiteral("Adjuntar comprobante"));
    applyUploaderButtonStyle(uploadOff);
    uploadOff->setEnabled(false);
    page->addWidget(uploadOff);

    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    const QStringList flows{QStringLiteral("Nuevo servicio"), QStringLiteral("Desde cotización")};
    for (int i = 0; i < flows.size(); ++i) {
        auto *segment = new QPushButton(flows[i]);
        applyServiciosFlowChoiceSegmentStyle(segment);
        // Every segment after the first is marked as the last, which fits exactly two flows. A
        // third would need a position for the middle one.
        setKorvanSegmentPosition(segment, i == 0 ? "first" : "last");
        segment->setChecked(i == 0);
        segments->addWidget(segment);
    }
    page->addLayout(segments);
    auto *pill = new QPushButton(QStringLiteral("Continuar"));
    applyServiciosPrimaryPill(pill);
    page->addWidget(pill);
    auto *compactPill = new QPushButton(QStringLiteral("Agregar tramo"));
    applyServiciosPrimaryPill(compactPill, true);
    page->addWidget(compactPill);
    page->addStretch(1);

    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QCOMPARE(pill->height(), 48);
    QCOMPARE(compactPill->height(), 40);
    QCOMPARE(upload->height(), 56);
    QVERIFY(secondary->height() >= 54);
    // The button was given no action, and that alone disables it, even with its own icon and text.
    QVERIFY(!confirmed->isEnabled());
    saveSnapshot(&top, QStringLiteral("sheet_kit_%1_%2").arg(dark ? "dark" : "light").arg(width));

    NameSheet s(&top);
    s.field->setText(QStringLiteral("Transportes del Sur"));
    s.sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&s.sheet));
    // The window is 900 high in every row, so here the width alone decides: 390 gives a bottom
    // sheet, 700 and 1280 a side sheet.
    QCOMPARE(s.sheet.isSideSheet(), width >= 600);

    // The window with the sheet over it at its place.
    QImage picture = top.grab().toImage();
    {
        // The inner scope ends this painter before the sheet is rendered, since an image can have
        // only one active painter at a time.
        QPainter dim(&picture);
        dim.fillRect(picture.rect(), QColor(0, 0, 0, 80));
    }
    // The sheet is a separate window, so grabbing the page leaves it out. It is drawn in at its
    // screen position translated to the page's coordinates. With only DrawChildren set, the
    // sheet's own window background is not painted over the dimmed page.
    s.sheet.render(&picture, top.mapFromGlobal(s.sheet.geometry().topLeft()), QRegion(), QWidget::DrawChildren);
    QLabel view;
    view.setPixmap(QPixmap::fromImage(picture));
    view.resize(top.size());
    saveSnapshot(&view, QStringLiteral("module_sheet_%1_%2").arg(dark ? "dark" : "light").arg(width));
    s.sheet.reject();
    useTheme(false);
}

// Each way of opening is paired with one frame kind, the callback with scrolling and the awaited
// task with fill, and each pair is run once saved and once dismissed.
void TestModuleSheets::openSheetFlow_data()
{
    QTest::addColumn<bool>("awaited");
    QTest::addColumn<SheetFrame>("frame");
    QTest::addColumn<bool>("saved");
    QTest::newRow("done, scrolling, saved") << false << SheetFrame::scrolling << true;
    QTest::newRow("done, scrolling, dismissed") << false << SheetFrame::scrolling << false;
    QTest::newRow("awaited, fill, saved") << true << SheetFrame::fill << true;
    QTest::newRow("awaited, fill, dismissed") << true << SheetFrame::fill << false;
}

void TestModuleSheets::openSheetFlow()
{
    QFETCH(bool, awaited);
    QFETCH(SheetFrame, frame);
    QFETCH(bool, saved);
    QWidget top;
    top.resize(390, 844);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    const SheetFlowOptions flow{.frame = frame, .objectName = QStringLiteral("flowSheet")};
    // The form goes away with its sheet, so a guarded pointer is kept instead of a plain one.
    QPointer<SavingForm> form;
    QWidget *madeIn = nullptr;
    // Records the parent it is given, because that differs by frame: null for a scrolling form,
    // which is placed in the scroll area afterwards, and a real widget for fill.
    auto make = [&](ModuleSheet<QString> &, QWidget *parent) {
        madeIn = parent;
        form = new SavingForm(parent);
        return form.data();
    };
    // The outer optional tells whether the callback has run, the inner one holds the sheet's
    // answer. An empty done means no answer yet; a done holding an empty value means the sheet was
    // dismissed.
    std::optional<std::optional<QString>> done;
    std::optional<QCoro::Task<std::optional<QString>>> asked;
    if (awaited)
        asked.emplace(openSheet<QString, &SavingForm::savingChanged>(&top, flow, make));
    else
        openSheet<QString, &SavingForm::savingChanged>(&top, flow, make, [&](std::optional<QString> r) { done = r; });
    // The lookup goes by object name through the base class, since a class template can't have its
    // own Qt meta-object. The cast to the QString sheet is valid because openSheet was called with
    // QString.
    auto *sheet = static_cast<ModuleSheet<QString> *>(top.findChild<ModuleSheetDialog *>(QStringLiteral("flowSheet")));
    QVERIFY(sheet && form);
    QTRY_VERIFY(sheet->isVisible());
    // Watches for the deletion checked at the end; the plain sheet pointer must not be used after
    // that.
    const QPointer<ModuleSheetDialog> alive(sheet);

    // A form scrolls in the body; a `fill` content is made inside its frame, under the drag handle.
    auto *scroll = sheet->findChild<QScrollArea *>(QStringLiteral("moduleSheetScroll"));
    QCOMPARE(scroll != nullptr, frame == SheetFrame::scrolling);
    if (scroll) {
        QVERIFY(!madeIn);
        QVERIFY(scroll->isAncestorOf(form));
    } else {
        QVERIFY(madeIn && sheet->isAncestorOf(madeIn));
        QCOMPARE(form->parentWidget(), madeIn);
    }

    // While saving, Escape and the window's close leave it open.
    emit form->savingChanged(true);
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Escape and reject() are tried separately because they enter the dialog by different ways,
    // and the saving mark has to stop both.
    sheet->reject();
    QVERIFY(sheet->isVisible());
    QVERIFY(!done);
    emit form->savingChanged(false);

    const std::optional<QString> expected = saved ? std::optional<QString>(QStringLiteral("Transportes del Sur")) : std::nullopt;
    if (saved)
        sheet->closeWith(*expected);
    else
        QTest::keyClick(sheet, Qt::Key_Escape);
    if (awaited) {
        // The task is moved out and run to its end, which gives the same answer that the callback
        // receives in the other rows.
        QCOMPARE(test_support::runTask(std::move(*asked)), expected);
    } else {
        QVERIFY(done);
        QCOMPARE(*done, expected);
    }
    // The sheet deletes itself once it is done, but perhaps only when the event loop gets to it,
    // so the check polls.
    QTRY_VERIFY(!alive);
}

// The window closing under an awaited sheet answers none, read without the
// sheet (QDialog's destructor may still signal past the sheet's own part).
void TestModuleSheets::sheetGoesWithItsWindow()
{
    // Made on the heap because the test has to destroy the window halfway through.
    auto *top = new QWidget;
    top->resize(390, 844);
    top->show();
    QVERIFY(QTest::qWaitForWindowExposed(top));
    // This form of the builder takes no parent, and no saving signal is named, so nothing holds
    // this sheet open.
    auto make = [](ModuleSheet<QString> &) { return new QWidget; };
    QCoro::Task<std::optional<QString>> asked = openSheet<QString>(top, SheetFlowOptions{}, make);
    QPointer<ModuleSheetDialog> sheet = top->findChild<ModuleSheetDialog *>();
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isVisible());
    delete top;
    // Qt deletes children together with their parent, so the sheet must be gone at once, without
    // waiting for events.
    QVERIFY(!sheet);
    QCOMPARE(test_support::runTask(std::move(asked)), std::optional<QString>());
}

// With one step the first is also the last, so the footer offers the finish text from the start
// and never enables back.
void TestModuleSheets::stepFooterWalks_data()
{
    QTest::addColumn<int>("steps");
    QTest::newRow("one step") << 1;
    QTest::newRow("three steps") << 3;
}

void TestModuleSheets::stepFooterWalks()
{
    QFETCH(int, steps);
    SheetStepFooter footer(steps);
    QSignalSpy moved(&footer, &SheetStepFooter::stepChanged);
    QSignalSpy finished(&footer, &SheetStepFooter::finishRequested);
    // Each round checks the state before the click. With three steps the clicks at 0 and 1 move on
    // and the click at 2 finishes, leaving two step changes, one finish and the footer still on
    // step 2.
    for (int i = 0; i < steps; ++i) {
        QCOMPARE(footer.step(), i);
        QCOMPARE(footer.stepLabel()->text(), QStringLiteral("Paso %1 de %2").arg(i + 1).arg(steps));
        QCOMPARE(footer.backButton()->isEnabled(), i > 0);
        QCOMPARE(footer.primaryButton()->text(), i == steps - 1 ? QStringLiteral("Finalizar") : QStringLiteral("Siguiente"));
        QVERIFY(footer.primaryButton()->isEnabled());
        // Only the last step finishes.
        QCOMPARE(finished.count(), 0);
        footer.primaryButton()->click();
    }
    QCOMPARE(finished.count(), 1);
    QCOMPARE(footer.step(), steps - 1);
    QCOMPARE(moved.count(), steps - 1);

    // Back walks to the first step and no further.
    for (int i = steps - 1; i > 0; --i) {
        footer.backButton()->click();
        QCOMPARE(footer.step(), i - 1);
        // The signal's first argument is the new step. With a single step this loop never runs, so
        // last() is not called on an empty spy.
        QCOMPARE(moved.last().at(0).toInt(), i - 1);
    }
    QVERIFY(!footer.backButton()->isEnabled());
    // A step below the range is held at 0. As the footer is already there, no signal follows, and
    // the count stays at the walks there and back: 4 for three steps, 0 for one.
    footer.setStep(-1);
    QCOMPARE(footer.step(), 0);
    QCOMPARE(footer.primaryButton()->text(), steps == 1 ? QStringLiteral("Finalizar") : QStringLiteral("Siguiente"));
    QCOMPARE(moved.count(), 2 * (steps - 1));
    QCOMPARE(finished.count(), 1);
}

void TestModuleSheets::stepFooterWhileSaving_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("first step") << 0;
    QTest::newRow("middle step") << 1;
    QTest::newRow("last step") << 2;
}

void TestModuleSheets::stepFooterWhileSaving()
{
    QFETCH(int, step);
    SheetStepFooter footer(3);
    // The step is set before the spies are made, so this move is not counted and both spies start
    // from zero.
    footer.setStep(step);
    QSignalSpy moved(&footer, &SheetStepFooter::stepChanged);
    QSignalSpy finished(&footer, &SheetStepFooter::finishRequested);
    footer.setSaving(true);
    QVERIFY(!footer.backButton()->isEnabled());
    QVERIFY(!footer.primaryButton()->isEnabled());
    QVERIFY(footer.primaryButton()->isBusy());
    QCOMPARE(footer.primaryButton()->text(), QStringLiteral("Guardando…"));
    // click() does nothing on a disabled button, so neither press may move the footer or ask to
    // finish.
    footer.backButton()->click();
    footer.primaryButton()->click();
    QCOMPARE(footer.step(), step);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(finished.count(), 0);

    footer.setSaving(false);
    // Ending the save must restore the state that belongs to the step and not simply enable
    // everything: back stays off on the first step.
    QCOMPARE(footer.backButton()->isEnabled(), step > 0);
    QVERIFY(footer.primaryButton()->isEnabled());
    QVERIFY(!footer.primaryButton()->isBusy());
    footer.primaryButton()->click();
    // Proves that the footer works again after saving: the last step asks to finish, while the
    // others just move on.
    QCOMPARE(finished.count(), step == 2 ? 1 : 0);
}

void TestModuleSheets::stepFooterLooksLikeSheetFooters_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The step footer in a sheet under the register sheets' cancel-and-save
// footer, for a person to compare.
void TestModuleSheets::stepFooterLooksLikeSheetFooters()
{
    QFETCH(bool, dark);
    useTheme(dark);
    QWidget top;
    top.resize(390, 844);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QPushButton *save = nullptr;
    QList<SheetStepFooter *> footers;
    // The builder fills save and footers through its captures, and both are read after openSheet
    // has returned the shown sheet.
    auto make = [&](ModuleSheet<int> &) {
        auto *body = new QWidget;
        KorvanTheme::setScope(body, KorvanThemeScope::compactSheet);
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(24);
        save = moduleMasterSheetSaveButton(nullptr, false, [] {});
        column->addWidget(sheetFooterCancelPrimaryRow([] {}, save));
        // One footer on the first step and two on the last. The final one is then put into saving,
        // so three different looks appear below the save button.
        for (int step : {0, 2, 2}) {
            auto *footer = new SheetStepFooter(3);
            footer->setStep(step);
            column->addWidget(footer);
            footers << footer;
        }
        footers.last()->setSaving(true);
        return body;
    };
    ModuleSheet<int> *sheet = openSheet<int>(&top, {}, make, {});
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    for (SheetStepFooter *footer : std::as_const(footers)) {
        // Label and busy state must not change the button's size: next, finish and saving all have
        // to match the save button in the same column.
        QCOMPARE(footer->primaryButton()->height(), save->height());
        QCOMPARE(footer->primaryButton()->width(), save->width());
    }
    saveSnapshot(sheet, QStringLiteral("sheet_step_footer_%1").arg(dark ? "dark" : "light"));
    sheet->reject();
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TestModuleSheets)

} // namespace tst_module_sheets

#include "tst_module_sheets.moc"
