/*
 * Checks the colours that reconciliation tables give their rows, headings and borders, and the
 * sizes, colours and tap behaviour of the choice chip. The colour tests pass a theme value
 * straight to ConciliacionTheme, while the chip tests build real widgets and compare what they
 * report with values taken from the theme in force. The last test composes chips, tiles and a
 * table in both themes and at three widths and saves a picture of each. That test changes the
 * application's palette and style sheet, so the light theme is put back after every test run.
 */
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/conciliacion_theme.h"
#include "widgets/module_master_choice_chip.h"

#include "snapshot.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QTest>

namespace tst_conciliacion_chip {

using korvan_color::argb;
using korvan_color::withAlpha;

namespace {

// Returns the theme by value without touching the application, so colour tests can ask for the
// dark theme while the light one is installed.
KorvanThemeData themeFor(bool dark)
{
    return dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
}

// Palette and style sheet are set on the application, so they stay in force for later tests until
// this runs again. Both come from the same theme value, which keeps them in step.
void useTheme(bool dark)
{
    const KorvanThemeData theme = themeFor(dark);
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// Comparing text instead of QColor objects makes a failure readable and compares 8-bit channels,
// so differences in QColor's colour spec or finer 16-bit precision do not matter. Alpha comes
// first and the value is padded to eight digits: argb(0xFF183626) gives "#ff183626", and a fully
// transparent black gives "#00000000".
QString hex(const QColor &c)
{
    return QStringLiteral("#%1").arg(c.rgba(), 8, 16, QLatin1Char('0'));
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the table
// of the test with the same name. The test body then runs once per row.
class TestConciliacionChip : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot after each test function and each data row, also when a check has
    // failed and returned early. Without it, a dark gallery row would leave its theme installed
    // for whatever runs next.
    void cleanup() { useTheme(false); }
    void rowToneOfEstado_data();
    void rowToneOfEstado();
    void toneText();
    void tableColours_data();
    void tableColours();
    void bancarizacion_data();
    void bancarizacion();
    void chipMetrics_data();
    void chipMetrics();
    void chipStates_data();
    void chipStates();
    void chipLoading();
    void gallery_data();
    void gallery();
};

void TestConciliacionChip::rowToneOfEstado_data()
{
    // A string literal streamed into a row is stored as a QString, which is why this column can be
    // fetched as one.
    QTest::addColumn<QString>("estado");
    QTest::addColumn<quint32>("dark");
    // Only three tones occur here: "ok" is neutral like an unknown state, not the green success
    // tone that toneText checks.
    const quint32 neutral = 0xFF2A2F3A, warning = 0xFF4A2E10, danger = 0xFF4A1F24;
    QTest::newRow("ok") << "ok" << neutral;
    QTest::newRow("compensado_nc") << "compensado_nc" << neutral;
    QTest::newRow("solo_local") << "solo_local" << warning;
    QTest::newRow("solo_sunat") << "solo_sunat" << neutral;
    QTest::newRow("diferencia_datos") << "diferencia_datos" << danger;
    QTest::newRow("diferencia_montos") << "diferencia_montos" << danger;
    QTest::newRow("inconsistente_sunat") << "inconsistente_sunat" << danger;
    // Exact comparison: other spellings are unknown states.
    QTest::newRow("capitals") << "OK" << neutral;
    QTest::newRow("capital danger") << "Diferencia_montos" << neutral;
    QTest::newRow("spaces") << " solo_local" << neutral;
    QTest::newRow("empty") << "" << neutral;
}

void TestConciliacionChip::rowToneOfEstado()
{
    QFETCH(QString, estado);
    QFETCH(quint32, dark);
    // This colour differs from all three dark tones in the table, so a dark result that merely
    // passed the caller's colour through would fail.
    const QColor pastel = argb(0xFFFFF3E0);
    QCOMPARE(hex(ConciliacionTheme::rowBackgroundForEstado(themeFor(true), estado, pastel)), hex(argb(dark)));
    // The light theme always keeps the caller's colour.
    QCOMPARE(hex(ConciliacionTheme::rowBackgroundForEstado(themeFor(false), estado, pastel)), hex(pastel));
}

void TestConciliacionChip::toneText()
{
    QCOMPARE(toString(ConciliacionRowTone::success), QStringLiteral("ConciliacionRowTone.success"));
    QCOMPARE(toString(ConciliacionRowTone::warning), QStringLiteral("ConciliacionRowTone.warning"));
    QCOMPARE(toString(ConciliacionRowTone::neutral), QStringLiteral("ConciliacionRowTone.neutral"));
    QCOMPARE(toString(ConciliacionRowTone::danger), QStringLiteral("ConciliacionRowTone.danger"));
    // Pins the numeric value as well as the text, so inserting a tone before danger or reordering
    // the enum in a way that moves it breaks this check.
    QCOMPARE(int(ConciliacionRowTone::danger), 3);
    // White goes in and the dark green comes out: in the dark theme the tone replaces the base
    // colour instead of blending with it.
    QCOMPARE(hex(ConciliacionTheme::rowBackgroundForTone(themeFor(true), Qt::white, ConciliacionRowTone::success)),
             hex(argb(0xFF183626)));
}

void TestConciliacionChip::tableColours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestConciliacionChip::tableColours()
{
    QFETCH(bool, dark);
    const KorvanThemeData t = themeFor(dark);
    QCOMPARE(hex(ConciliacionTheme::tableBorderColor(t)), hex(withAlpha(t.scheme.outline, 0.25)));
    QCOMPARE(hex(ConciliacionTheme::tableContainerColor(t)), hex(argb(dark ? 0xFF121826 : 0xFFF6F8FC)));
    // The dark theme takes its text colour from the scheme, while the light theme uses a fixed
    // near-black that does not follow the scheme's onSurface.
    const QColor text = dark ? t.scheme.onSurface : argb(0xFF1D1D1D);
    QCOMPARE(hex(ConciliacionTheme::tableTextColor(t)), hex(text));
    // The alpha is checked by itself and again inside the heading colour below, so a failure tells
    // whether the alpha or the base colour has moved.
    QCOMPARE(ConciliacionTheme::tableHeadingAlpha(t), dark ? 0.75 : 0.55);
    QCOMPARE(hex(ConciliacionTheme::tableHeadingColor(t)),
             hex(withAlpha(t.scheme.surfaceContainerHighest, dark ? 0.75 : 0.55)));
    // The header style sets colour and weight only, so it inherits the rest.
    KorvanTextStyle expected;
    expected.color = text;
    expected.weight = 600;
    QCOMPARE(ConciliacionTheme::tableHeaderTextStyle(t), expected);
}

void TestConciliacionChip::bancarizacion_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("color");
    // QTest checks the type of each streamed value against its column, so these literals have to
    // be unsigned 32-bit values. The two dark colours equal the success and neutral tones used for
    // rows.
    QTest::newRow("light ok") << false << true << 0xFFE8F5E9u;
    QTest::newRow("light not ok") << false << false << 0xFFEEEEEEu;
    QTest::newRow("dark ok") << true << true << 0xFF183626u;
    QTest::newRow("dark not ok") << true << false << 0xFF2A2F3Au;
}

void TestConciliacionChip::bancarizacion()
{
    QFETCH(bool, dark);
    QFETCH(bool, ok);
    QFETCH(quint32, color);
    QCOMPARE(hex(ConciliacionTheme::bancarizacionRowBackground(themeFor(dark), ok)), hex(argb(color)));
}

void TestConciliacionChip::chipMetrics_data()
{
    QTest::addColumn<bool>("tile");
    // An empty optional means that the caller gave no size. For a tile that yields 108, as the
    // last row shows.
    QTest::addColumn<std::optional<double>>("tileSize");
    QTest::addColumn<bool>("small");
    QTest::addColumn<QList<int>>("sizes"); // icon, gap, label box
    QTest::addColumn<QMargins>("padding");
    QTest::addColumn<QSize>("widgetSize"); // tiles only
    QTest::newRow("chip") << false << std::optional<double>() << false << QList<int>{20, 8, 0}
                          << QMargins(12, 10, 12, 10) << QSize();
    // The rows at 80 and 81 pin the switch between the small and the normal layout: 80 still gets
    // the 18 px icon and 3 px gap, 81 gets 24 and 8.
    QTest::newRow("tile 76") << true << std::optional<double>(76) << true << QList<int>{18, 3, 20}
                             << QMargins(6, 5, 6, 5) << QSize(76, 76);
    QTest::newRow("tile 80") << true << std::optional<double>(80) << true << QList<int>{18, 3, 20}
                             << QMargins(6, 5, 6, 5) << QSize(80, 80);
    QTest::newRow("tile 81") << true << std::optional<double>(81) << false << QList<int>{24, 8, 28}
                             << QMargins(10, 12, 10, 12) << QSize(81, 81);
    QTest::newRow("tile default 108") << true << std::optional<double>() << false << QList<int>{24, 8, 28}
                                      << QMargins(10, 12, 10, 12) << QSize(108, 108);
}

void TestConciliacionChip::chipMetrics()
{
    QFETCH(bool, tile);
    QFETCH(std::optional<double>, tileSize);
    QFETCH(bool, small);
    QFETCH(QList<int>, sizes);
    QFETCH(QMargins, padding);
    QFETCH(QSize, widgetSize);
    // The metrics are computed without a widget. The tile built further down is then measured
    // against them, so the function and the actual layout cannot drift apart unnoticed.
    const ModuleMasterChoiceChipMetrics m = ModuleMasterChoiceChip::metrics(tile, tileSize);
    QCOMPARE(m.small, small);
    QCOMPARE(QList<int>({m.iconSize, m.gap, m.labelBoxHeight}), sizes);
    QCOMPARE(m.padding, padding);
    // A plain chip has no fixed widget size to compare, so its row ends with the metrics.
    if (tile) {
        QCOMPARE(m.labelSize, small ? 10.5 : 11.5);
        ModuleMasterChoiceChip chip({.label = QStringLiteral("Recurrente"), .icon = QStringLiteral("autorenew"),
                                     .tile = true, .tileSize = tileSize});
        QCOMPARE(chip.size(), widgetSize);
        QCOMPARE(chip.iconSlot().size(), QSize(m.iconSize, m.iconSize));
        // QRect::center() rounds down for an even width, hence the 1 px correction. For tile 76
        // the 18 px icon spans 29 to 46 and its centre is 37, which is 38 − 1. For tile 81 the
        // slot has to start at 28, giving 39 = 40 − 1.
        QCOMPARE(chip.iconSlot().center().x(), widgetSize.width() / 2 - (m.iconSize % 2 == 0 ? 1 : 0));
        // A long label is scaled down to its box, never up.
        ModuleMasterChoiceChip longLabel({.label = QStringLiteral("Transferencia interbancaria diferida"),
                                          .icon = QStringLiteral("autorenew"), .tile = true, .tileSize = tileSize});
        // Only the bound is checked, because the exact scale depends on the width of the text in
        // the font in use.
        QVERIFY(longLabel.tileLabelScale() < 1.0);
        ModuleMasterChoiceChip shortLabel({.label = QStringLiteral("Sí"), .icon = QStringLiteral("check"),
                                           .tile = true, .tileSize = tileSize});
        QCOMPARE(shortLabel.tileLabelScale(), 1.0);
    }
}

void TestConciliacionChip::chipStates_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("fixedIcon");
    QTest::newRow("selected") << true << true << false;
    QTest::newRow("unselected") << false << true << false;
    QTest::newRow("fixed icon colour") << true << true << true;
    QTest::newRow("disabled selected") << true << false << false;
    // Together with the previous row this covers both sources of a disabled icon's colour, the
    // theme and the caller.
    QTest::newRow("disabled with fixed icon") << false << false << true;
}

void TestConciliacionChip::chipStates()
{
    QFETCH(bool, selected);
    QFETCH(bool, enabled);
    QFETCH(bool, fixedIcon);
    // The window lives on the stack and owns the chip through its layout, so the chip is freed
    // even when a failed check returns early.
    QWidget top;
    auto *layout = new QHBoxLayout(&top);
    int taps = 0;
    const QColor fixed = argb(0xFF2E7D32);
    // Designated initializers must follow the order in which the struct declares its fields, so
    // keep that order when adding one.
    auto *chip = new ModuleMasterChoiceChip({.label = QStringLiteral("Gasto"),
                                             .icon = QStringLiteral("payments_outlined"),
                                             .selected = selected,
                                             .onTap = [&] { ++taps; },
                                             .enabled = enabled,
                                             .iconColor = fixedIcon ? std::optional<QColor>(fixed) : std::nullopt});
    layout->addWidget(chip);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    // The expected colours come from the theme the chip itself resolves, so the checks hold for
    // whichever theme is installed.
    const KorvanColorScheme s = KorvanTheme::of(chip).scheme;

    QColor icon = fixedIcon ? fixed : (selected ? KorvanTheme::brandIconColor(chip) : s.onSurfaceVariant);
    // Disabling overrides selection for the icon: a disabled selected chip shows onSurfaceVariant
    // at 0.45, not the brand colour. A fixed colour survives, but at the same reduced alpha.
    if (!enabled)
        icon = withAlpha(fixedIcon ? fixed : s.onSurfaceVariant, 0.45);
    QCOMPARE(hex(chip->iconColorInUse()), hex(icon));
    QCOMPARE(hex(chip->labelColor()), hex(enabled ? s.onSurface : withAlpha(s.onSurface, 0.45)));
    // A disabled chip keeps its selected fill and border.
    QCOMPARE(hex(chip->fillColor()), hex(selected ? KorvanTheme::choiceChipSelectedBackgroundColor(chip)
                                                  : KorvanTheme::of(chip).chip.backgroundColor));
    QCOMPARE(hex(chip->borderColor()),
             hex(selected ? KorvanTheme::choiceChipSelectedBorderColor(chip) : s.outlineVariant));
    QCOMPARE(chip->borderWidth(), selected ? 1.5 : 1.0);
    QCOMPARE(chip->opacity(), enabled ? 1.0 : 0.72);
    QCOMPARE(chip->labelStyle().weight, selected ? 700 : 500);

    // The click goes to the middle of the chip in its own coordinates. A disabled chip has to
    // leave the counter at 0.
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    QCOMPARE(taps, enabled ? 1 : 0);
    // The caller turns the selection; the chip only reports taps.
    QCOMPARE(chip->fields().selected, selected);
    // Setting the selection from outside takes effect at once, also on a disabled chip, and the
    // border width shows it: 1.5 becomes 1.0 or the other way round.
    chip->setSelected(!selected);
    QCOMPARE(chip->borderWidth(), selected ? 1.0 : 1.5);
}

void TestConciliacionChip::chipLoading()
{
    QWidget top;
    auto *layout = new QHBoxLayout(&top);
    auto *chip = new ModuleMasterChoiceChip({.label = QStringLiteral("Ingreso"), .icon = QStringLiteral("savings"),
                                             .selected = true, .loading = true});
    layout->addWidget(chip);
    top.show();
    // isVisible() is true only when all parents are shown too, so the window has to be up before
    // the spinner is checked.
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QVERIFY(chip->spinner()->isVisible());
    // The spinner fills the icon slot.
    QCOMPARE(chip->spinner()->geometry(), chip->iconSlot());
    // 20 is the icon size of a plain chip in chipMetrics, so loading does not resize the slot.
    QCOMPARE(chip->iconSlot().size(), QSize(20, 20));
    chip->setLoading(false);
    QVERIFY(!chip->spinner()->isVisible());
}

void TestConciliacionChip::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    // Two themes times three widths give six rows, named for example "dark 390". The same two
    // values later name the picture.
    for (bool dark : {false, true})
        for (int width : {390, 700, 1280})
            QTest::addRow("%s %d", dark ? "dark" : "light", width) << dark << width;
}

// Choice chips and reconciliation row tones, for a person to look at.
void TestConciliacionChip::gallery()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    // The chips follow the application's theme, while the table colours below are computed from a
    // theme value. Both must be built from the same flag, or the picture mixes light and dark.
    useTheme(dark);
    const KorvanThemeData theme = themeFor(dark);
    QWidget top;
    top.resize(width, 560);
    top.setAutoFillBackground(true);
    QPalette palette = top.palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    top.setPalette(palette);
    auto *column = new QVBoxLayout(&top);

    auto *chips = new QHBoxLayout;
    chips->addWidget(new ModuleMasterChoiceChip({.label = QStringLiteral("Gasto"), .icon = QStringLiteral("payments_outlined"),
                                                 .selected = true}));
    chips->addWidget(new ModuleMasterChoiceChip({.label = QStringLiteral("Ingreso"), .icon = QStringLiteral("savings_outlined")}));
    chips->addWidget(new ModuleMasterChoiceChip({.label = QStringLiteral("Bloqueado"), .icon = QStringLiteral("lock_outline"),
                                                 .selected = true, .enabled = false}));
    column->addLayout(chips);

    auto *tiles = new QHBoxLayout;
    tiles->addWidget(new ModuleMasterChoiceChip({.label = QStringLiteral("Recurrente"), .icon = QStringLiteral("autorenew"),
                                                 .selected = true, .tile = true}));
    tiles->addWidget(new ModuleMasterChoiceChip({.label = QStringLiteral("Eventual"), .icon = QStringLiteral("event_outlined"),
                                                 .tile = true}));
    tiles->addStretch();
    column->addLayout(tiles);
    // The first row already belongs to the column, so the pointer can be reused for a second one.
    tiles = new QHBoxLayout;
    tiles->addWidget(new ModuleMasterChoiceChip({.label = QStringLiteral("Transferencia interbancaria"),
                                                 .icon = QStringLiteral("swap_horiz"), .tile = true, .tileSize = 76}));
    tiles->addWidget(new ModuleMasterChoiceChip({.label = QStringLiteral("Cargando"), .icon = QStringLiteral("sync"),
                                                 .selected = true, .loading = true, .tile = true, .tileSize = 80}));
    tiles->addWidget(new ModuleMasterChoiceChip({.label = QStringLiteral("No disponible"), .icon = QStringLiteral("block"),
                                                 .enabled = false, .iconColor = argb(0xFF2E7D32), .tile = true,
                                                 .tileSize = 92}));
    tiles->addStretch();
    column->addLayout(tiles);

    // A reconciliation table: the container, heading and one row per state.
    auto *table = new QWidget;
    table->setAutoFillBackground(true);
    QPalette tp = table->palette();
    tp.setColor(QPalette::Window, ConciliacionTheme::tableContainerColor(theme));
    table->setPalette(tp);
    // The selector names one object because QLabel is also a QWidget: a plain QWidget rule would
    // draw the border around every cell as well.
    table->setStyleSheet(QStringLiteral("QWidget#tableBox { border: 1px solid %1; }")
                             .arg(korvan_color::cssColor(ConciliacionTheme::tableBorderColor(theme))));
    table->setObjectName(QStringLiteral("tableBox"));
    auto *grid = new QVBoxLayout(table);
    grid->setSpacing(0);
    // The label is created without a parent; adding it to the grid hands it to the table, so each
    // result must go into the layout.
    auto cell = [&](const QString &text, const QColor &background, bool header) {
        auto *label = new QLabel(text);
        label->setContentsMargins(10, 6, 10, 6);
        label->setAutoFillBackground(true);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, background);
        p.setColor(QPalette::WindowText, ConciliacionTheme::tableTextColor(theme));
        label->setPalette(p);
        // The body style supplies what the header style leaves open. Its own colour is cleared
        // before the merge, so it cannot replace the header's text colour.
        if (header)
            ConciliacionTheme::tableHeaderTextStyle(theme).merged(theme.text.bodyMedium.withColor({})).applyTo(label);
        return label;
    };
    grid->addWidget(cell(QStringLiteral("Estado · Serie · Importe"), ConciliacionTheme::tableHeadingColor(theme), true));
    // The pastels are the callers' row colours. They appear in the light pictures only, since the
    // dark theme swaps each for the tone of its state.
    const QList<std::pair<QString, quint32>> rows{{"ok", 0xFFE3F2FD},          {"solo_local", 0xFFFFF3E0},
                                                 {"solo_sunat", 0xFFF3E5F5},  {"diferencia_montos", 0xFFFFEBEE},
                                                 {"compensado_nc", 0xFFE0F2F1}};
    for (const auto &[estado, pastel] : rows)
        grid->addWidget(cell(estado + QStringLiteral(" · F001-123 · S/ 1,180.00"),
                             ConciliacionTheme::rowBackgroundForEstado(theme, estado, argb(pastel)), false));
    grid->addWidget(cell(QStringLiteral("Bancarizado"), ConciliacionTheme::bancarizacionRowBackground(theme, true), false));
    grid->addWidget(cell(QStringLiteral("Sin bancarizar"), ConciliacionTheme::bancarizacionRowBackground(theme, false), false));
    column->addWidget(table);
    column->addStretch();

    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    // The theme and width in the name keep the six pictures from overwriting each other.
    const QString path = saveSnapshot(&top, QStringLiteral("conciliacion_chip_%1_%2").arg(dark ? "dark" : "light").arg(width));
    // A missing picture counts as a failure only when a snapshot directory was asked for, so
    // ordinary runs pass without one.
    if (!qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QVERIFY(!path.isEmpty());
}

KORVAN_UI_TEST_MAIN(TestConciliacionChip)

} // namespace tst_conciliacion_chip

#include "tst_conciliacion_chip.moc"
