/*
 * Checks the pill toggles, the sliding selector and the view-mode icon by driving them with
 * simulated clicks, keys and animation times and comparing the state they report. Data-driven
 * tests take their rows from the matching _data method and fetch them by column name, so names and
 * types must agree on both sides. Time is set by hand on the widgets' animations, which keeps the
 * tests free of real delays. Application-wide palette and style sheet are shared state, changed
 * through a scope object that puts them back. The last test shows the widgets together in both
 * themes at three widths and saves a picture of each.
 */
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/dual_pill_toggle.h"
#include "widgets/module_sliding_pill_selector.h"
#include "widgets/toolbar_vista_modo_icon.h"

#include "snapshot.h"
#include "ui_test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QTest>
#include "test_metatypes.h"

namespace tst_pill_toggles {

using korvan_color::withAlpha;

} // namespace tst_pill_toggles

// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed before it and reopened after. QTest needs the metatype to carry lists of options in a
// data column.
Q_DECLARE_METATYPE(SlidingPillOption)

namespace tst_pill_toggles {

namespace {

KorvanThemeData themeFor(bool dark)
{
    return dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
}

// Applies a theme to the application for the lifetime of the object.
struct AppliedTheme
{
    // The old palette and sheet are captured in the initialiser list, before the body replaces
    // them. Declare the object ahead of the widgets in a test: locals are destroyed in reverse
    // order, so the widgets then go while their theme is still applied.
    explicit AppliedTheme(bool dark)
        : previousPalette(QApplication::palette())
        , previousSheet(qApp->styleSheet())
    {
        const KorvanThemeData theme = themeFor(dark);
        QApplication::setPalette(KorvanTheme::palette(theme));
        qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
    }
    ~AppliedTheme()
    {
        qApp->setStyleSheet(previousSheet);
        QApplication::setPalette(previousPalette);
    }
    QPalette previousPalette;
    QString previousSheet;
};

// One icon-only option followed by two labelled ones, so both width rules come into play. The
// expected numbers in the selector tests depend on this order and on the first label being empty.
QList<SlidingPillOption> threeOptions()
{
    return {{"view_list_rounded", ""}, {"receipt_long_rounded", "Facturas"}, {"local_shipping_rounded", "Guías"}};
}

} // namespace

class TestPillToggles : public QObject
{
    Q_OBJECT

private slots:
    void dualToggleTapsAndKeys();
    void dualToggleSelectedWithoutTap();
    void dualToggleColors_data();
    void dualToggleColors();
    void selectorWidths_data();
    void selectorWidths();
    void selectorClampsAndReportsTaps();
    void selectorPillAnimatesToTarget();
    void vistaModoIconMode_data();
    void vistaModoIconMode();
    void vistaModoIconPulseFollowsEnabled();
    void vistaModoIconModeChange();
    void snapshots_data();
    void snapshots();
};

// The counter follows each way of activating the button: one click and three keys give 4, and a
// click while selected gives 5. Selection changes only through setSelected.
void TestPillToggles::dualToggleTapsAndKeys()
{
    int taps = 0;
    DualPillToggleButton button(QColor(0xFF1E88E5), "person_rounded", "Persona", [&] { ++taps; }, false);
    button.show();
    QVERIFY(button.isEnabled());
    QVERIFY(button.focusPolicy() & Qt::TabFocus);

    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(taps, 1);
    // The caller owns the selection: a tap does not select by itself.
    QVERIFY(!button.isSelected());
    QVERIFY(!button.isChecked());

    button.setFocus();
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    QTest::keyClick(&button, Qt::Key_Enter);
    QCOMPARE(taps, 4);

    // Without disableTapWhenSelected a selected option still taps.
    button.setSelected(true);
    QVERIFY(button.isChecked());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(taps, 5);
}

void TestPillToggles::dualToggleSelectedWithoutTap()
{
    int taps = 0;
    // With this option a selected button has no action and is disabled, so neither the click nor
    // the key may raise the counter.
    DualPillToggleButton::Options options;
    options.disableTapWhenSelected = true;
    DualPillToggleButton button(QColor(0xFF1E88E5), "person_rounded", "Persona", [&] { ++taps; }, true, options);
    button.show();

    QVERIFY(!button.hasAction());
    QVERIFY(!button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Return);
    QCOMPARE(taps, 0);

    // Assistive tools must still learn that the option is the chosen one although it is disabled,
    // so both states are checked together.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&button);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Button);
    QVERIFY(accessible->state().disabled);
    QVERIFY(accessible->state().checked);

    // Unselected, it taps again.
    button.setSelected(false);
    QVERIFY(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(taps, 1);
    // The state is queried afresh, because the one read earlier describes the button before it was
    // unselected.
    QVERIFY(!QAccessible::queryAccessibleInterface(&button)->state().checked);
}

void TestPillToggles::dualToggleColors_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<double>("surfaceAlpha");
    QTest::addColumn<double>("borderAlpha");
    QTest::newRow("light selected") << false << true << 0.15 << 0.40;
    QTest::newRow("dark selected") << true << true << 0.25 << 0.60;
    QTest::newRow("light unselected") << false << false << 0.0 << 0.0;
    QTest::newRow("dark unselected") << true << false << 0.0 << 0.0;
}

void TestPillToggles::dualToggleColors()
{
    QFETCH(bool, dark);
    QFETCH(bool, selected);
    QFETCH(double, surfaceAlpha);
    QFETCH(double, borderAlpha);
    AppliedTheme applied(dark);
    const QColor color(0xFF2E7D32);
    DualPillToggleButton button(color, "person_rounded", "Persona", [] {}, selected);

    if (selected) {
        QCOMPARE(button.surfaceColor(), withAlpha(color, surfaceAlpha));
        QCOMPARE(button.borderColor(), withAlpha(color, borderAlpha));
        QCOMPARE(button.foregroundColor(), color);
    } else {
        QCOMPARE(button.surfaceColor().alpha(), 0);
        QCOMPARE(button.borderColor().alpha(), 0);
        QCOMPARE(button.foregroundColor(), themeFor(dark).scheme.onSurfaceVariant);
    }
}

void TestPillToggles::selectorWidths_data()
{
    QTest::addColumn<QList<SlidingPillOption>>("options");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QList<double>>("widths");
    QTest::addColumn<QRectF>("pill");
    // The icon-only option takes 50 and the labelled ones share the rest: (300 - 50) / 2 = 125.
    // The pill is inset by 4 on each side of its option, so option 1 gives left 50 + 4 = 54, width
    // 125 - 8 = 117 and height 50 - 8 = 42.
    QTest::newRow("icon first, two labelled") << threeOptions() << 300.0 << 1 << QList<double>{50, 125, 125}
                                              << QRectF(54, 4, 117, 42);
    QTest::newRow("all labelled") << QList<SlidingPillOption>{{"a", "Uno"}, {"b", "Dos"}} << 200.0 << 1
                                  << QList<double>{100, 100} << QRectF(104, 4, 92, 42);
    // Whitespace counts as no label. Both options stay at 50 and the remaining 200 is left unused,
    // since no labelled option is there to take it.
    QTest::newRow("blank label is icon-only")
        << QList<SlidingPillOption>{{"a", "  "}, {"b", "\t"}} << 300.0 << 1 << QList<double>{50, 50}
        << QRectF(54, 4, 42, 42);
    // With 40 available the icon option still keeps its 50, and the labelled ones get 0 rather
    // than a negative share. The pill for option 2 starts at 50 + 0 + 4 = 54, and its width stops
    // at 0 instead of becoming 0 - 8.
    QTest::newRow("narrower than the icons")
        << threeOptions() << 40.0 << 2 << QList<double>{50, 0, 0} << QRectF(54, 4, 0, 42);
}

// Both functions are static and need no widget, so the layout arithmetic is tested apart from
// showing and resizing.
void TestPillToggles::selectorWidths()
{
    QFETCH(QList<SlidingPillOption>, options);
    QFETCH(double, width);
    QFETCH(int, selected);
    QFETCH(QList<double>, widths);
    QFETCH(QRectF, pill);
    QCOMPARE(ModuleSlidingPillSelector::optionWidths(options, width), widths);
    QCOMPARE(ModuleSlidingPillSelector::pillRect(options, selected, width), pill);
}

void TestPillToggles::selectorClampsAndReportsTaps()
{
    QList<int> reported;
    // Index 7 lies past the three options and is clamped to the last one, 2. Its pill then starts
    // at 50 + 125 + 4 = 179.
    ModuleSlidingPillSelector selector(threeOptions(), [&](int index) { reported.append(index); }, 7);
    selector.resize(300, ModuleSlidingPillSelector::trackHeight);
    selector.show();
    QCOMPARE(selector.selectedIndex(), 2);
    QCOMPARE(selector.currentPillRect(), QRectF(179, 4, 117, 42));
    QCOMPARE(selector.height(), 50);

    // Tap areas cover the option widths.
    QCOMPARE(selector.optionWidget(0)->geometry(), QRect(0, 0, 50, 50));
    QCOMPARE(selector.optionWidget(1)->geometry(), QRect(50, 0, 125, 50));
    // The point (2, 2) falls within the 4 px inset around the pill, so this click shows that the
    // tap area reaches to the edge of the option.
    QTest::mouseClick(selector.optionWidget(1), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(selector.optionWidget(0), Qt::LeftButton);
    selector.optionWidget(2)->setFocus();
    QTest::keyClick(selector.optionWidget(2), Qt::Key_Space);
    QTest::keyClick(selector.optionWidget(2), Qt::Key_Enter);
    // Option 2 is already selected, yet both of its key presses are reported: the selector does
    // not filter out taps on the current option.
    QCOMPARE(reported, (QList<int>{1, 0, 2, 2}));
    // Taps alone do not move the selection.
    QCOMPARE(selector.selectedIndex(), 2);
    QVERIFY(selector.optionWidget(2)->property("checked").toBool());
    QVERIFY(!selector.optionWidget(1)->property("checked").toBool());
}

// No event loop runs between starting the animation and setting its time, so the clock cannot move
// the pill in between and the intermediate values are repeatable.
void TestPillToggles::selectorPillAnimatesToTarget()
{
    ModuleSlidingPillSelector selector(threeOptions(), [](int) {}, 2);
    selector.resize(300, ModuleSlidingPillSelector::trackHeight);
    selector.show();
    selector.setSelectedIndex(0);

    QVariantAnimation *animation = selector.pillAnimation();
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    QCOMPARE(animation->duration(), 300);
    QCOMPARE(animation->easingCurve().type(), QEasingCurve::InOutCubic);
    animation->setCurrentTime(150);
    const QRectF halfway = selector.currentPillRect();
    // Ease-in-out is at half-way at half time: between (179, 117) and (4, 42).
    QVERIFY(qAbs(halfway.left() - (179 + 4) / 2.0) < 0.5);
    QVERIFY(qAbs(halfway.width() - (117 + 42) / 2.0) < 0.5);

    // Reaching the full duration stops the animation at once, leaving the pill exactly on its
    // target: 0 + 4 = 4 from the left, 50 - 8 = 42 wide.
    animation->setCurrentTime(300);
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
    QCOMPARE(selector.currentPillRect(), QRectF(4, 4, 42, 42));
    QVERIFY(selector.optionWidget(0)->property("checked").toBool());
    QVERIFY(!selector.optionWidget(2)->property("checked").toBool());

    // The same index again does not animate.
    selector.setSelectedIndex(0);
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
}

// A cycle value, when present, wins over the grouped flag: "cycle 0" is grouped and still has mode
// 0. Mode 1 has two icons, depending on whether it comes from the flag or the cycle.
void TestPillToggles::vistaModoIconMode_data()
{
    QTest::addColumn<std::optional<int>>("modoCiclo");
    QTest::addColumn<bool>("agrupada");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("accent");
    QTest::newRow("plain") << std::optional<int>() << false << 0 << "view_stream_rounded" << false;
    QTest::newRow("grouped") << std::optional<int>() << true << 1 << "grid_view_rounded" << true;
    QTest::newRow("cycle 0") << std::optional<int>(0) << true << 0 << "view_stream_rounded" << false;
    QTest::newRow("cycle 1") << std::optional<int>(1) << false << 1 << "payments_rounded" << true;
    // Clamping affects the icon and the accent only; mode() hands back the raw number. So 5 shows
    // the icon of mode 2 and -3 that of mode 0, while mode() stays 5 and -3.
    QTest::newRow("cycle 5 clamps") << std::optional<int>(5) << false << 5 << "folder_rounded" << true;
    QTest::newRow("cycle -3 clamps") << std::optional<int>(-3) << false << -3 << "view_stream_rounded" << false;
}

void TestPillToggles::vistaModoIconMode()
{
    QFETCH(std::optional<int>, modoCiclo);
    QFETCH(bool, agrupada);
    QFETCH(int, mode);
    QFETCH(QString, icon);
    QFETCH(bool, accent);
    ToolbarVistaModoIcon view(true, modoCiclo, agrupada);
    QCOMPARE(view.mode(), mode);
    QCOMPARE(view.isCycling(), modoCiclo.has_value());
    QCOMPARE(view.iconName(), icon);
    QVERIFY(MaterialIcons::exists(icon));
    const KorvanColorScheme scheme = KorvanTheme::of(&view).scheme;
    QCOMPARE(view.iconColor(), accent ? scheme.accent() : scheme.primary);
    QCOMPARE(view.size(), QSize(20, 20));

    // A disabled icon ignores mode and accent for its colour. Its fading is in the colour's alpha
    // of 0.42, so the opacity stays at 1.0 and the two do not multiply.
    ToolbarVistaModoIcon disabled(false, modoCiclo, agrupada);
    QCOMPARE(disabled.iconColor(), withAlpha(scheme.onSurfaceVariant, 0.42));
    QCOMPARE(disabled.iconOpacity(), 1.0);
}

void TestPillToggles::vistaModoIconPulseFollowsEnabled()
{
    ToolbarVistaModoIcon view(false);
    QVariantAnimation *pulse = view.pulse();
    QCOMPARE(pulse->duration(), 1900);
    QCOMPARE(pulse->state(), QAbstractAnimation::Stopped);

    view.setState(true);
    QCOMPARE(pulse->state(), QAbstractAnimation::Running);
    // Opacity runs from 0.9 to 1.0 over 1900 ms, so half time gives 0.95. The small tolerance
    // absorbs floating-point rounding.
    pulse->setCurrentTime(950);
    QVERIFY(qAbs(view.iconOpacity() - 0.95) < 1e-6);

    // At the end it turns back and keeps breathing.
    pulse->setCurrentTime(1900);
    QCOMPARE(pulse->state(), QAbstractAnimation::Running);
    QCOMPARE(pulse->direction(), QAbstractAnimation::Backward);
    QVERIFY(qAbs(view.iconOpacity() - 1.0) < 1e-6);
    pulse->setCurrentTime(0);
    QCOMPARE(pulse->state(), QAbstractAnimation::Running);
    QCOMPARE(pulse->direction(), QAbstractAnimation::Forward);
    QVERIFY(qAbs(view.iconOpacity() - 0.9) < 1e-6);

    // Disabling must also reset the opacity; otherwise the icon would keep the 0.9 it had at this
    // point of the pulse.
    view.setState(false);
    QCOMPARE(pulse->state(), QAbstractAnimation::Stopped);
    QCOMPARE(view.iconOpacity(), 1.0);

    ToolbarVistaModoIcon enabledAtStart(true);
    QCOMPARE(enabledAtStart.pulse()->state(), QAbstractAnimation::Running);
}

void TestPillToggles::vistaModoIconModeChange()
{
    // The change animation runs only when the mode differs from the one before. Neither
    // construction nor a repeated mode 0 starts it.
    ToolbarVistaModoIcon view(true, 0);
    QVariantAnimation *change = view.changeAnimation();
    QCOMPARE(change->state(), QAbstractAnimation::Stopped);

    view.setState(true, 0);
    QCOMPARE(change->state(), QAbstractAnimation::Stopped);

    view.setState(true, 2);
    QCOMPARE(change->state(), QAbstractAnimation::Running);
    QCOMPARE(change->duration(), 280);
    QCOMPARE(view.iconName(), QString("folder_rounded"));
    // Rendering at half of the 280 ms takes the painting code through the transition between two
    // icons. The resulting image is not compared.
    change->setCurrentTime(140);
    QImage midway(view.size(), QImage::Format_ARGB32_Premultiplied);
    midway.fill(Qt::transparent);
    view.render(&midway);
    change->setCurrentTime(280);
    QCOMPARE(change->state(), QAbstractAnimation::Stopped);

    // Enabled state and mode change on one update.
    view.setState(false, 1);
    QCOMPARE(view.mode(), 1);
    QCOMPARE(change->state(), QAbstractAnimation::Running);
    QCOMPARE(view.pulse()->state(), QAbstractAnimation::Stopped);
}

void TestPillToggles::snapshots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    for (bool dark : {false, true})
        for (int width : {390, 700, 1280})
            QTest::addRow("%s %d", dark ? "dark" : "light", width) << dark << width;
}

void TestPillToggles::snapshots()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    // Applied before the window exists, so the widgets are built under the theme of the row, and
    // restored after the window is gone.
    AppliedTheme applied(dark);

    QWidget window;
    window.setAutoFillBackground(true);
    // The window is on the stack and owns this layout; widgets placed in it become children of the
    // window and are deleted with it.
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    const KorvanColorScheme scheme = themeFor(dark).scheme;
    auto *first = new DualPillToggleButton(scheme.primary, "person_rounded", "Persona natural", [] {}, true,
                                           DualPillToggleButton::Options{true, DualPillToggleButton::defaultPadding()});
    auto *second = new DualPillToggleButton(scheme.primary, "business_rounded", "Empresa", [] {}, false);
    auto *shell = new DualPillToggleShell(first, second);
    column->addWidget(shell);

    auto *selector = new ModuleSlidingPillSelector(threeOptions(), [](int) {}, 1);
    column->addWidget(selector);
    auto *labelled = new ModuleSlidingPillSelector(
        {{"inbox_rounded", "Pendientes"}, {"check_circle_rounded", "Conciliados"}, {"block_rounded", "Anulados"}},
        [](int) {}, 0);
    column->addWidget(labelled);

    auto *icons = new QHBoxLayout;
    icons->setSpacing(12);
    icons->addWidget(new ToolbarVistaModoIcon(true));
    icons->addWidget(new ToolbarVistaModoIcon(true, std::nullopt, true));
    icons->addWidget(new ToolbarVistaModoIcon(true, 1));
    icons->addWidget(new ToolbarVistaModoIcon(true, 2));
    icons->addWidget(new ToolbarVistaModoIcon(false, 2));
    icons->addStretch();
    column->addLayout(icons);

    window.resize(width, 240);
    window.show();
    // The sizes below are valid only once the layout has run, which the exposed window ensures.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The 32 are the left and right margins of 16. At 390 the selector gets 358, which makes its
    // labelled options (358 - 50) / 2 = 154 wide and the pill of option 1 146 wide.
    QCOMPARE(selector->width(), width - 32);
    QCOMPARE(selector->currentPillRect(), ModuleSlidingPillSelector::pillRect(threeOptions(), 1, width - 32));
    // Theme and width are both part of the name, as in pill_toggles_light_390, so that the six
    // rows do not overwrite one another.
    saveSnapshot(&window, QStringLiteral("pill_toggles_%1_%2").arg(dark ? "dark" : "light").arg(width));
}

KORVAN_UI_TEST_MAIN(TestPillToggles)

} // namespace tst_pill_toggles

#include "tst_pill_toggles.moc"
