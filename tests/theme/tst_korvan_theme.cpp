/*
 * Pins the numbers and colours that KorvanTheme derives from window size, light or dark palette,
 * widget state and scope, mostly as tables of literal expected values. Qt Test calls each _data
 * slot first and then runs the slot of the same name once per row, fetching the columns by name.
 * Tests that need a widget build their own Window and ask about its child, so no state passes from
 * one test to the next; the others pass theme data and states straight to the colour functions.
 * Colours are mostly compared as text through hex.
 */
#include "ui_test_main.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"

#include <QLineEdit>
#include <QProxyStyle>
#include <QTest>

#include <cmath>
#include <limits>

namespace tst_korvan_theme {

using korvan_color::argb;

namespace {

// A window of the given size with a child to ask, in the light or dark theme.
struct Window
{
    // The palette goes on the top widget before the child exists, and the child takes it over by
    // inheritance. The child is never resized, so an expected value that follows the given size
    // must have been read from the window and not from the widget that was asked.
    explicit Window(QSize size, bool dark = false)
    {
        top.resize(size);
        top.setPalette(KorvanTheme::palette(dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight()));
        child = new QWidget(&top);
    }
    QWidget top;
    // Owned by top through the parent link and deleted with it.
    QWidget *child = nullptr;
};

// Counts the widgets it styles.
class CountingStyle : public QProxyStyle
{
public:
    using QProxyStyle::polish;
    // Counts before passing the call on, so the base style still does its work. The using line
    // above keeps the palette and application overloads of polish visible, which this override
    // would otherwise hide.
    void polish(QWidget *widget) override
    {
        ++polished;
        QProxyStyle::polish(widget);
    }
    int polished = 0;
};

// Writes alpha first and pads to eight digits, so argb(0x38334155) becomes "#38334155" and a fully
// transparent black "#00000000". Comparing text puts both values at 8 bits a channel, where
// QColor's own comparison also looks at the colour model and 16-bit channels, and a failure prints
// a readable colour.
QString hex(const QColor &c)
{
    return QStringLiteral("#%1").arg(c.rgba(), 8, 16, QLatin1Char('0'));
}

} // namespace

// A table reaches its test only through its name, so a slot and its _data slot have to be renamed
// together. The class has no members and no init or cleanup slot, so the tests can run singly or
// in any order.
class TestKorvanTheme : public QObject
{
    Q_OBJECT

private slots:
    void breakpoints_data();
    void breakpoints();
    void safeLayoutHeight_data();
    void safeLayoutHeight();
    void statusChipColors_data();
    void statusChipColors();
    void detraccionAccent_data();
    void detraccionAccent();
    void financialColors_data();
    void financialColors();
    void moduleIcons_data();
    void moduleIcons();
    void compactSheetTypeScale_data();
    void compactSheetTypeScale();
    void compactScopeReachesTextStyles();
    void switchStates_data();
    void switchStates();
    void radioStates_data();
    void radioStates();
    void accentOverlayIsShared_data();
    void accentOverlayIsShared();
    void topNavBarTheme();
    void alphaBytes_data();
    void alphaBytes();
    void chipAndTrashColors_data();
    void chipAndTrashColors();
    void fieldErrorRestylesOnChange();
};

// Most rows come in pairs one pixel apart, so that each limit is held from both sides: 720 has the
// roomy toolbar and 719 the tight one, and 600 and 599 differ in the period selector.
void TestKorvanTheme::breakpoints_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("toolbarTop");
    QTest::addColumn<int>("titleBottom");
    QTest::addColumn<int>("filterHeight");
    QTest::addColumn<int>("periodWidth");
    QTest::addColumn<int>("periodButton");
    // Each row expects the window's width less 360, and never below zero: 720 gives 360, 1160
    // gives 800, and 300 gives 0 instead of -60.
    QTest::addColumn<int>("contentWidth");
    QTest::addColumn<bool>("wideTable");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<bool>("compactBranch");

    QTest::newRow("720 is wide") << QSize(720, 900) << 16 << 8 << 52 << 360 << 288 << 360 << false << false << false;
    QTest::newRow("719 is narrow") << QSize(719, 900) << 4 << 2 << 52 << 360 << 288 << 359 << false << false << false;
    QTest::newRow("760 filter height") << QSize(760, 900) << 16 << 8 << 56 << 360 << 288 << 400 << false << false << false;
    QTest::newRow("759 filter height") << QSize(759, 900) << 16 << 8 << 52 << 360 << 288 << 399 << false << false << false;
    QTest::newRow("600 period") << QSize(600, 900) << 4 << 2 << 52 << 360 << 288 << 240 << false << false << false;
    QTest::newRow("599 period") << QSize(599, 900) << 4 << 2 << 52 << 320 << 252 << 239 << false << true << true;
    // The wide table begins at a content width of 800, which is a window of 1160; at 1159 the
    // content is 799 and the cards stay.
    QTest::newRow("1160 wide table") << QSize(1160, 800) << 16 << 8 << 56 << 360 << 288 << 800 << true << false << false;
    QTest::newRow("1159 cards") << QSize(1159, 800) << 16 << 8 << 56 << 360 << 288 << 799 << false << false << false;
    QTest::newRow("300 content 0") << QSize(300, 500) << 4 << 2 << 52 << 320 << 252 << 0 << false << true << true;
    // The phone layout goes by the shorter side, so a 1280 px wide window only 560 high counts as
    // a phone. The compact card goes by width alone, so it stays off here. The 600x600 row shows
    // that 600 itself is no longer a phone.
    QTest::newRow("1280x560 phone sheets") << QSize(1280, 560) << 16 << 8 << 56 << 360 << 288 << 920 << true << true << false;
    QTest::newRow("700x900 not phone") << QSize(700, 900) << 4 << 2 << 52 << 360 << 288 << 340 << false << false << false;
    QTest::newRow("600x600 not phone") << QSize(600, 600) << 4 << 2 << 52 << 360 << 288 << 240 << false << false << false;
}

void TestKorvanTheme::breakpoints()
{
    QFETCH(QSize, window);
    Window w(window);
    const QWidget *c = w.child;
    QFETCH(int, toolbarTop);
    // Only the top margin varies with the window; the other three are the same in every row. The
    // title padding below varies only at its bottom in the same way.
    QCOMPARE(KorvanTheme::moduleToolbarBlockPadding(c), QMargins(16, toolbarTop, 16, 8));
    QFETCH(int, titleBottom);
    QCOMPARE(KorvanTheme::moduleScreenTitleWrapPadding(c), QMargins(16, 16, 16, titleBottom));
    QFETCH(int, filterHeight);
    QCOMPARE(KorvanTheme::filterLabeledControlHeight(c), filterHeight);
    QFETCH(int, periodWidth);
    QCOMPARE(KorvanTheme::periodSelectorWidth(c), periodWidth);
    QFETCH(int, periodButton);
    QCOMPARE(KorvanTheme::periodFilterBarButtonWidth(c), periodButton);
    QFETCH(int, contentWidth);
    QCOMPARE(KorvanTheme::moduleStableContentWidth(c), contentWidth);
    QFETCH(bool, wideTable);
    QCOMPARE(KorvanTheme::moduleUsesWideDataTable(c), wideTable);
    QFETCH(bool, phone);
    QCOMPARE(KorvanTheme::moduleMasterSheetIsPhoneLayout(c), phone);
    QFETCH(bool, compactBranch);
    QCOMPARE(KorvanTheme::sucursalCardCompactLayout(c), compactBranch);
}

// A height is usable when it is finite and above zero. Anything else takes the window's height,
// 700 in these rows, and the fallback counts only when there is no widget to ask.
void TestKorvanTheme::safeLayoutHeight_data()
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with everything, so a plain test for "zero or less" would let it through;
    // the row using it guards that case.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::addColumn<bool>("withWindow");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("fallback");
    QTest::addColumn<double>("expected");

    QTest::newRow("usable height") << true << 300.0 << 560.0 << 300.0;
    QTest::newRow("zero takes window") << true << 0.0 << 560.0 << 700.0;
    QTest::newRow("unbounded takes window") << true << inf << 560.0 << 700.0;
    QTest::newRow("NaN takes window") << true << nan << 560.0 << 700.0;
    QTest::newRow("negative takes window") << true << -5.0 << 560.0 << 700.0;
    QTest::newRow("no window: default fallback") << false << 0.0 << 560.0 << 560.0;
    QTest::newRow("no window: given fallback") << false << inf << 400.0 << 400.0;
}

void TestKorvanTheme::safeLayoutHeight()
{
    QFETCH(bool, withWindow);
    QFETCH(double, height);
    QFETCH(double, fallback);
    QFETCH(double, expected);
    Window w(QSize(1000, 700));
    // A null widget is a valid argument here and stands for "no window".
    const QWidget *context = withWindow ? w.child : nullptr;
    QCOMPARE(KorvanTheme::safeLayoutHeight(context, height, fallback), expected);
    // The rows whose fallback is 560 are asked again without the argument, which ties the default
    // value of that parameter to 560. A row with another fallback, such as 400, would not match
    // the default.
    if (fallback == 560.0)
        QCOMPARE(KorvanTheme::safeLayoutHeight(context, height), expected);
}

void TestKorvanTheme::statusChipColors_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<QColor>("border");
    QTest::addColumn<QColor>("text");

    // Takes a full ARGB value but replaces its alpha, so the FF in the constants has no effect on
    // the fill and border colours.
    const auto at = [](quint32 rgb, int alpha) {
        QColor c = argb(rgb);
        c.setAlpha(alpha);
        return c;
    };
    const quint32 blue = 0xFF0EA5E9;
    // Five spellings of one status must give the same colours: case, outer spaces, and any run of
    // spaces, tabs, hyphens or underscores between the words make no difference.
    for (const char *status : {"EN_PROCESO", "en-proceso", "  En   proceso  ", "en\tproceso", "EN - PROCESO"})
        QTest::newRow(status) << false << QString::fromLatin1(status) << at(blue, 46) << at(blue, 89) << argb(blue);
    QTest::newRow("completo") << true << "Completo" << at(0xFF4CAF50, 46) << at(0xFF4CAF50, 89) << argb(0xFF4CAF50);
    // Pending is the one status here whose text is not its base colour: fill and border use F59E0B
    // at two alphas, while the text takes the darker 92400E. The dark theme has its own base and
    // its own text colour.
    QTest::newRow("pendiente light") << false << "Pendiente" << at(0xFFF59E0B, 56) << at(0xFFF59E0B, 217) << argb(0xFF92400E);
    QTest::newRow("pendiente dark") << true << " PENDIENTE " << at(0xFFFFC107, 46) << at(0xFFFFC107, 89) << argb(0xFFFF8F00);
    for (const char *status : {"observado", "INCOMPLETO", "error"})
        QTest::newRow(status) << false << QString::fromLatin1(status) << at(0xFFCC0000, 46) << at(0xFFCC0000, 89) << argb(0xFFCC0000);
    QTest::newRow("other light: primary") << false << "anulado" << at(0xFF334155, 46) << at(0xFF334155, 89) << argb(0xFF334155);
    // An empty status is not an error; it gets the theme's primary like any unknown word.
    QTest::newRow("other dark: primary") << true << "" << at(0xFF94A3B8, 46) << at(0xFF94A3B8, 89) << argb(0xFF94A3B8);
    // The whole word has to match: one extra letter at the end of a known status already makes it
    // unknown.
    QTest::newRow("pendientes is other") << false << "pendientes" << at(0xFF334155, 46) << at(0xFF334155, 89) << argb(0xFF334155);
}

void TestKorvanTheme::statusChipColors()
{
    QFETCH(bool, dark);
    QFETCH(QString, status);
    QFETCH(QColor, fill);
    QFETCH(QColor, border);
    QFETCH(QColor, text);
    Window w(QSize(800, 600), dark);
    const KorvanStatusChipColors colors = KorvanTheme::statusChipColors(w.child, status);
    QCOMPARE(hex(colors.fill), hex(fill));
    QCOMPARE(hex(colors.border), hex(border));
    QCOMPARE(hex(colors.text), hex(text));
}

// The mode is matched after trimming and without regard to case. Two modes share the same slate
// accent, while an unknown or empty mode has no accent at all instead of a default colour.
void TestKorvanTheme::detraccionAccent_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QColor>("expected"); // invalid: none

    QTest::newRow("cliente with spaces") << "  Cliente " << argb(0xFF3B82F6);
    QTest::newRow("empresa") << "EMPRESA" << argb(0xFFF59E0B);
    QTest::newRow("exonerada") << "exonerada" << argb(0xFF94A3B8);
    QTest::newRow("pendiente") << "Pendiente" << argb(0xFF94A3B8);
    QTest::newRow("other") << "proveedor" << QColor();
    QTest::newRow("empty") << "" << QColor();
}

void TestKorvanTheme::detraccionAccent()
{
    QFETCH(QString, modo);
    QFETCH(QColor, expected);
    const std::optional<QColor> accent = KorvanTheme::detraccionResolucionAccentForModo(modo);
    // Presence is compared first: an invalid expected colour means that the function must return
    // no value. The colour itself is read only when there is one, so the "none" rows never
    // dereference an empty optional.
    QCOMPARE(accent.has_value(), expected.isValid());
    if (accent)
        QCOMPARE(hex(*accent), hex(expected));
}

// The number in each row is an index into the array of functions in financialColors, so the rows
// and that array must keep the same order. The dark colour comes before the light one.
void TestKorvanTheme::financialColors_data()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QColor>("light");
    QTest::newRow("neutral") << 0 << argb(0xFF8E98A8) << argb(0xFF64748B);
    QTest::newRow("positive") << 1 << argb(0xFF6EB89A) << argb(0xFF1FA05A);
    QTest::newRow("pending") << 2 << argb(0xFFC8AA72) << argb(0xFFD08C12);
    QTest::newRow("partial") << 3 << argb(0xFF6DA4C0) << argb(0xFF1A7AAD);
    QTest::newRow("administrativo") << 4 << argb(0xFF7DAF9E) << argb(0xFF4A7C6F);
    QTest::newRow("saldo positivo") << 5 << argb(0xFF34D399) << argb(0xFF059669);
    QTest::newRow("ledger ingreso") << 6 << argb(0xFF4ADE80) << argb(0xFF16A34A);
}

void TestKorvanTheme::financialColors()
{
    QFETCH(int, member);
    QFETCH(QColor, dark);
    QFETCH(QColor, light);
    using Member = QColor (*)(const QWidget *);
    // All seven functions share one signature, which lets a table row pick one by index. A new
    // entry belongs at the end with the next number, or the existing rows would test the wrong
    // function.
    const Member members[] = {&KorvanTheme::financialTableNeutral, &KorvanTheme::financialTablePositive,
                              &KorvanTheme::financialTablePending, &KorvanTheme::financialTablePartial,
                              &KorvanTheme::financialTableAdministrativo, &KorvanTheme::financialSaldoPositivo,
                              &KorvanTheme::financialLedgerIngreso};
    // Both windows exist at once, so the answer has to come from the widget passed in and not from
    // a theme set for the whole application.
    Window darkWindow(QSize(800, 600), true);
    Window lightWindow(QSize(800, 600), false);
    QCOMPARE(hex(members[member](darkWindow.child)), hex(dark));
    QCOMPARE(hex(members[member](lightWindow.child)), hex(light));
}

void TestKorvanTheme::moduleIcons_data()
{
    QTest::addColumn<QString>("moduleId");
    QTest::addColumn<QString>("icon");
    // Several modules share an icon on purpose of the table, and the last four rows hold the
    // fallback. Unlike statuses and modes, ids are matched exactly: capitals or a leading space
    // make a known id unknown, and it gets apps_outlined just as an empty id does.
    const char *rows[][2] = {
        {"maes_clientes", "people_outline"},
        {"maes_proveedores", "inventory_2_outlined"},
        {"maes_conductores", "badge_outlined"},
        {"maes_vehiculos", "directions_car_outlined"},
        {"maes_fletes", "route_outlined"},
        {"maes_ejecutoras", "tune_outlined"},
        {"oper_servicios", "local_shipping_outlined"},
        {"oper_gastos", "money_off_csred_outlined"},
        {"fina_gastos_admin", "corporate_fare_outlined"},
        {"fina_ingresos_administrativos", "savings_outlined"},
        {"oper_cobros", "receipt_long_outlined"},
        {"fina_cobros", "receipt_long_outlined"},
        {"maes_economicos", "attach_money_outlined"},
        {"fina_comprobantes", "receipt_long_outlined"},
        {"fact_facturar", "receipt_long_outlined"},
        {"fact_cotizaciones", "request_quote_outlined"},
        {"fact_guias", "local_shipping_outlined"},
        {"fact_emitidos", "inventory_2_outlined"},
        {"fact_dashboard", "dashboard_outlined"},
        {"fact_operaciones", "cloud_sync_outlined"},
        {"fact_configuracion", "cloud_sync_outlined"},
        {"fact_panel_sunat", "settings_suggest_outlined"},
        {"MAES_CLIENTES", "apps_outlined"},
        {" maes_clientes", "apps_outlined"},
        {"inicio", "apps_outlined"},
        {"", "apps_outlined"},
    };
    // The row for the empty id is given a name of its own, so that it can be told apart in the
    // output and chosen on the command line.
    for (const auto &row : rows)
        QTest::newRow(*row[0] ? row[0] : "empty") << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

void TestKorvanTheme::moduleIcons()
{
    QFETCH(QString, moduleId);
    QFETCH(QString, icon);
    const QString name = KorvanTheme::moduleIconOutlined(moduleId);
    QCOMPARE(name, icon);
    // Every name must be an icon of the style it names, not a fallback glyph.
    QVERIFY2(MaterialIcons::exists(name), qPrintable(name));
}

// The sizes follow bodyMedium but have a floor: at 16 the large title grows from 14 to 14.7 and
// the small label from 10.8 to 12.0, while 8 gives the same sizes as 14. A size of 0 means "not
// set" and is treated as 14.
void TestKorvanTheme::compactSheetTypeScale_data()
{
    QTest::addColumn<double>("bodyMedium");
    QTest::addColumn<QList<double>>("sizes"); // titleL, titleM, titleS, bodyL, bodyM, bodyS, labelL, labelM, labelS, tab, field label

    QTest::newRow("default scale") << 14.0 << QList<double>{14, 13, 12.5, 12, 12, 11, 11, 11, 10.8, 11.5, 11};
    QTest::newRow("bodyMedium 16") << 16.0 << QList<double>{14.7, 13.7, 13.2, 13.2, 13.2, 12.2, 12.2, 12.2, 12.0, 12.6, 12.2};
    QTest::newRow("no size behaves as 14") << 0.0 << QList<double>{14, 13, 12.5, 12, 12, 11, 11, 11, 10.8, 11.5, 11};
    QTest::newRow("tiny bodyMedium clamps") << 8.0 << QList<double>{14, 13, 12.5, 12, 12, 11, 11, 11, 10.8, 11.5, 11};
}

void TestKorvanTheme::compactSheetTypeScale()
{
    QFETCH(double, bodyMedium);
    QFETCH(QList<double>, sizes);
    KorvanThemeData theme = KorvanTheme::korvanThemeLight();
    // Only this one size is changed in an otherwise normal light theme, so the differences between
    // rows come from it alone.
    theme.text.bodyMedium.size = bodyMedium;
    const KorvanThemeData c = KorvanTheme::compactSheetTheme(theme);
    // The order must be that of the column's comment, since the two lists are compared by index.
    // Both hold eleven entries; a longer expected row would read past the end of this one. Reading
    // the field label's size relies on the compact theme having set that style.
    const QList<double> got{c.text.titleLarge.size, c.text.titleMedium.size, c.text.titleSmall.size,
                            c.text.bodyLarge.size,  c.text.bodyMedium.size,  c.text.bodySmall.size,
                            c.text.labelLarge.size, c.text.labelMedium.size, c.text.labelSmall.size,
                            c.tabs.labelStyle.size, c.field.labelStyle->size};
    // The sizes are results of floating-point arithmetic and values such as 13.2 have no exact
    // binary form, so a tiny difference is accepted. The message names the index, which exact list
    // comparison would not tie to a role.
    for (int i = 0; i < sizes.size(); ++i)
        QVERIFY2(std::abs(got[i] - sizes[i]) < 1e-9, qPrintable(QStringLiteral("index %1: %2 != %3").arg(i).arg(got[i]).arg(sizes[i])));
    // Roles keep their other attributes; fields become dense and tabs keep w600.
    QCOMPARE(c.text.titleMedium.weight, theme.text.titleMedium.weight);
    QCOMPARE(c.text.labelSmall.height, 1.1);
    QCOMPARE(c.tabs.labelStyle.weight, 600);
    QVERIFY(c.field.dense);
    QCOMPARE(c.field.contentPadding, QMargins(14, 10, 14, 10));
    QCOMPARE(c.field.labelStyle->color, theme.scheme.onSurfaceVariant);
    // The floating label had no style of its own: bodySmall before shrinking.
    QCOMPARE(c.field.floatingLabelStyle->weight, theme.text.bodySmall.weight);
    // Negative density makes controls lower than their normal height.
    QCOMPARE(c.density.vertical, -2);
}

// The scope is set on a widget between the window and the field. The field below it must see the
// compact sizes, and the widget above it must not.
void TestKorvanTheme::compactScopeReachesTextStyles()
{
    Window w(QSize(1000, 800), true);
    auto *sheet = new QWidget(w.child);
    auto *field = new QWidget(sheet);
    // Set after the field was created, so the scope has to reach descendants that already exist.
    KorvanTheme::setScope(sheet, KorvanThemeScope::compactSheet);

    // The same function is asked on both sides of the scope: 22 outside and 14 inside. The colour
    // inside is still the dark scheme's, so the scope changes sizes without losing the window's
    // theme.
    const KorvanTextStyle outside = KorvanTheme::moduleSheetTitleStyle(w.child);
    const KorvanTextStyle inside = KorvanTheme::moduleSheetTitleStyle(field);
    QCOMPARE(outside.size, 22.0);
    QCOMPARE(inside.size, 14.0);
    QCOMPARE(inside.weight, 800);
    QCOMPARE(inside.color, korvanDarkColorScheme().onSurface);
    QCOMPARE(KorvanTheme::moduleCompactFieldLabelStyle(field).size, 10.8);
    QCOMPARE(KorvanTheme::moduleCompactFieldLabelStyle(field).weight, 800);
    // The weight argument replaces the default of 800 checked on the line before.
    QCOMPARE(KorvanTheme::moduleCompactFieldLabelStyle(field, 600).weight, 600);
    // Passing true changes the value's colour to the muted one; the next line leaves both the flag
    // and the weight at their defaults.
    QCOMPARE(KorvanTheme::moduleCompactFieldValueStyle(field, true).color, korvanDarkColorScheme().onSurfaceVariant);
    QCOMPARE(KorvanTheme::moduleCompactFieldValueStyle(field).weight, 700);
    QCOMPARE(KorvanTheme::cardTitleStyle(field).size, 14.0);
}

// A selected switch is red at part opacity although the primary is slate, and an unselected one
// takes its track from the scheme. The rows also fix which state wins when several are set.
void TestKorvanTheme::switchStates_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QColor>("thumb");
    QTest::addColumn<QColor>("track");
    QTest::addColumn<QColor>("outline");
    QTest::addColumn<QColor>("overlay");

    const QColor none = Qt::transparent;
    // light: onSurface 020617, surface F8FAFC, primary 334155, outline/outlineVariant 334155
    QTest::newRow("light off") << false << false << false << false << false << argb(0xFFF8FAFC) << argb(0x38334155)
                               << argb(0x59334155) << none;
    QTest::newRow("light on hovered") << false << false << true << false << true << argb(0xFFF8FAFC) << argb(0x73FF0000)
                                      << none << argb(0x1AFF0000);
    // Hovered is set as well, yet the overlay must be the pressed 0x24 and not the hovered 0x1A of
    // the row above: pressed wins.
    QTest::newRow("light pressed") << false << false << true << true << true << argb(0xFFF8FAFC) << argb(0x73FF0000) << none
                                   << argb(0x24FF0000);
    QTest::newRow("light disabled on: no outline") << false << true << true << false << false << argb(0x52020617)
                                                   << argb(0x1A020617) << none << none;
    // Hovered is set here too, but a disabled switch shows no overlay. It keeps a faint outline
    // while off, and the row above shows that it has none while on.
    QTest::newRow("light disabled off") << false << true << false << false << true << argb(0x52020617) << argb(0x1A020617)
                                        << argb(0x33334155) << none;
    // dark: onSurface F8FAFC, primary 94A3B8, outline/outlineVariant CBD5E1
    QTest::newRow("dark off") << true << false << false << false << false << argb(0xFFF8FAFC) << argb(0x7394A3B8)
                              << argb(0x73CBD5E1) << none;
    QTest::newRow("dark on hovered") << true << false << true << false << true << argb(0xFFF8FAFC) << argb(0x99FF0000)
                                     << none << argb(0x1FFF0000);
    // Pressing gives the red overlay even when the switch is off, while its track and outline stay
    // as in the plain "off" row.
    QTest::newRow("dark pressed") << true << false << false << true << false << argb(0xFFF8FAFC) << argb(0x7394A3B8)
                                  << argb(0x73CBD5E1) << argb(0x2EFF0000);
    QTest::newRow("dark disabled on") << true << true << true << false << false << argb(0x47F8FAFC) << argb(0x1FF8FAFC)
                                      << none << none;
    QTest::newRow("dark disabled off") << true << true << false << false << false << argb(0x47F8FAFC) << argb(0x1FF8FAFC)
                                       << argb(0x40CBD5E1) << none;
}

void TestKorvanTheme::switchStates()
{
    QFETCH(bool, dark);
    QFETCH(bool, disabled);
    QFETCH(bool, selected);
    QFETCH(bool, pressed);
    QFETCH(bool, hovered);
    QFETCH(QColor, thumb);
    QFETCH(QColor, track);
    QFETCH(QColor, outline);
    QFETCH(QColor, overlay);
    const KorvanThemeData t = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    KorvanWidgetStates s;
    s.disabled = disabled;
    s.selected = selected;
    s.pressed = pressed;
    s.hovered = hovered;
    QCOMPARE(hex(KorvanTheme::switchThumbColor(t, s)), hex(thumb));
    QCOMPARE(hex(KorvanTheme::switchTrackColor(t, s)), hex(track));
    // Any colour with alpha 0 counts as "none". Without this step a transparent red would read
    // "#00ff0000" and fail against "#00000000", although both draw nothing. The overlay below is
    // treated the same way.
    QCOMPARE(KorvanTheme::switchTrackOutlineColor(t, s).alpha() == 0 ? hex(Qt::transparent) : hex(KorvanTheme::switchTrackOutlineColor(t, s)),
             hex(outline));
    QCOMPARE(KorvanTheme::switchOverlayColor(t, s).alpha() == 0 ? hex(Qt::transparent) : hex(KorvanTheme::switchOverlayColor(t, s)),
             hex(overlay));
}

// In the light theme primary and outline are the same slate, so selected and unselected look alike
// and only the disabled alphas differ. The dark rows are the ones that show which of the two
// colours is used: 94A3B8 when selected, CBD5E1 when not.
void TestKorvanTheme::radioStates_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("fill");
    QTest::newRow("light selected") << false << false << true << argb(0xFF334155);
    QTest::newRow("light off") << false << false << false << argb(0xFF334155);
    QTest::newRow("light disabled selected") << false << true << true << argb(0x66334155);
    QTest::newRow("light disabled off") << false << true << false << argb(0x59334155);
    QTest::newRow("dark selected") << true << false << true << argb(0xFF94A3B8);
    QTest::newRow("dark off") << true << false << false << argb(0xFFCBD5E1);
    QTest::newRow("dark disabled selected") << true << true << true << argb(0x7394A3B8);
    QTest::newRow("dark disabled off") << true << true << false << argb(0x66CBD5E1);
}

void TestKorvanTheme::radioStates()
{
    QFETCH(bool, dark);
    QFETCH(bool, disabled);
    QFETCH(bool, selected);
    QFETCH(QColor, fill);
    const KorvanThemeData t = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    KorvanWidgetStates s;
    s.disabled = disabled;
    s.selected = selected;
    QCOMPARE(hex(KorvanTheme::radioFillColor(t, s)), hex(fill));
    // The overlay depends on the theme and on being enabled, not on the selection. 36 and 46 are
    // the bytes for 0.14 and 0.18; disabled leaves it fully transparent.
    QCOMPARE(KorvanTheme::radioOverlayColor(t, s).alpha(), disabled ? 0 : (dark ? 46 : 36));
}

void TestKorvanTheme::accentOverlayIsShared_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("alpha");
    QTest::newRow("light") << false << 36;
    QTest::newRow("dark") << true << 46;
}

// One translucent red serves chips, segments, list rows, sliders, outlined buttons and pressed
// switches. Changing it for one of them alone breaks this test.
void TestKorvanTheme::accentOverlayIsShared()
{
    QFETCH(bool, dark);
    QFETCH(int, alpha);
    const KorvanThemeData t = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    QColor overlay = argb(0xFFFF0000);
    overlay.setAlpha(alpha);
    KorvanWidgetStates selected;
    selected.selected = true;
    KorvanWidgetStates pressed;
    pressed.pressed = true;
    QCOMPARE(hex(t.accentOverlay()), hex(overlay));
    QCOMPARE(hex(*t.chip.selectedColor), hex(overlay));
    QCOMPARE(hex(KorvanTheme::segmentFillColor(t, selected)), hex(overlay));
    QCOMPARE(hex(t.listTile.selectedTileColor), hex(overlay));
    QCOMPARE(hex(t.slider.overlayColor), hex(overlay));
    QCOMPARE(hex(t.outlinedButton.hoverOverlay), hex(overlay));
    QCOMPARE(hex(t.outlinedButton.pressedOverlay), hex(overlay));
    QCOMPARE(hex(KorvanTheme::switchOverlayColor(t, pressed)), hex(overlay));
    Window w(QSize(800, 600), dark);
    // The values above come from theme data; this one is asked through a widget, so it also checks
    // that the window's palette leads to the same theme.
    QCOMPARE(hex(KorvanTheme::choiceChipSelectedBackgroundColor(w.child)), hex(overlay));
}

// Inside the bar's scope the primary becomes red, while the theme around it stays as it was.
// Asking through a child of the bar shows that the scope is inherited.
void TestKorvanTheme::topNavBarTheme()
{
    for (const bool dark : {false, true}) {
        Window w(QSize(1200, 800), dark);
        auto *bar = new QWidget(w.child);
        auto *item = new QWidget(bar);
        KorvanTheme::setScope(bar, KorvanThemeScope::topNavBar);
        const KorvanThemeData app = KorvanTheme::of(w.child);
        const KorvanThemeData nav = KorvanTheme::of(item);
        const QColor red = argb(dark ? 0xFFFF0000 : 0xFFCC0000);
        QCOMPARE(hex(nav.scheme.primary), hex(red));
        QCOMPARE(nav.scheme.primaryContainer.alpha(), 255);
        // The container is the translucent red already blended onto the surface, so it must be
        // opaque. In the light theme, 71/255 of CC0000 over F8FAFC takes the red channel from 248
        // to about 236 and the green from 250 to about 180.
        QColor top = red;
        top.setAlpha(dark ? 97 : 71); // 0.38 and 0.28 as alpha bytes
        QCOMPARE(hex(nav.scheme.primaryContainer), hex(korvan_color::compositeOver(top, app.scheme.surface)));
        // The app theme keeps its slate primary, and so do component colours fixed when it was built.
        QCOMPARE(hex(app.scheme.primary), hex(argb(dark ? 0xFF94A3B8 : 0xFF334155)));
        QCOMPARE(hex(nav.elevatedButton.background), hex(app.scheme.primary));
    }
}

// Fractions are rounded to the nearest byte, halves upwards: 0.10 × 255 = 25.5 gives 26 and 0.70 ×
// 255 = 178.5 gives 179, where cutting off would give 25 and 178. The 0.55 row, 140.25 to 140,
// rules out rounding everything up.
void TestKorvanTheme::alphaBytes_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("byte");
    QTest::newRow("0.10") << 0.10 << 26;
    QTest::newRow("0.14") << 0.14 << 36;
    QTest::newRow("0.18") << 0.18 << 46;
    QTest::newRow("0.70") << 0.70 << 179;
    QTest::newRow("0.74") << 0.74 << 189;
    QTest::newRow("0.55") << 0.55 << 140;
    QTest::newRow("0.22") << 0.22 << 56;
}

void TestKorvanTheme::alphaBytes()
{
    QFETCH(double, fraction);
    QFETCH(int, byte);
    QCOMPARE(korvan_color::alphaByte(fraction), byte);
}

void TestKorvanTheme::chipAndTrashColors_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("borderAlpha");
    QTest::addColumn<int>("pendingBase");
    // The column is an int, and a colour with alpha FF is too large for a positive one, so it is
    // stored as a negative number. The test casts it back to quint32, which restores the same 32
    // bits.
    QTest::newRow("light") << false << 166 << int(0xFFF59E0B);
    QTest::newRow("dark") << true << 204 << int(0xFFFFC107);
}

void TestKorvanTheme::chipAndTrashColors()
{
    QFETCH(bool, dark);
    QFETCH(int, borderAlpha);
    QFETCH(int, pendingBase);
    Window w(QSize(800, 600), dark);
    QCOMPARE(hex(KorvanTheme::brandIconColor(w.child)), hex(argb(0xFFFF0000)));
    // The brand red at alpha 0xBF, about three quarters, and the same in both themes; only the
    // border alpha and the pending base come from the table.
    QCOMPARE(hex(KorvanTheme::tertiaryTrashActionColor(w.child)), hex(argb(0xBFFF0000)));
    QCOMPARE(KorvanTheme::choiceChipSelectedBorderColor(w.child).alpha(), borderAlpha);
    QCOMPARE(hex(KorvanTheme::statusPendingBase(w.child)), hex(argb(quint32(pendingBase))));
}

// A field is restyled when its error state changes, and only then: forms set
// the state on every refresh.
void TestKorvanTheme::fieldErrorRestylesOnChange()
{
    QLineEdit field;
    auto *style = new CountingStyle;
    // setStyle does not take ownership of a style, so the field is made its parent and deletes it.
    style->setParent(&field);
    field.setStyle(style);
    // Polishing caused by setting the style is not the field error's doing, so it is taken off
    // every later count.
    const int base = style->polished;
    // The second number is the running total of restyles, not the count for that step. The first
    // false counts as a change because the field had no state before; each repeated value leaves
    // the total as it was.
    const QList<std::pair<bool, int>> steps{{false, 1}, {false, 1}, {true, 2}, {true, 2}, {false, 3}};
    for (const auto &[error, restyled] : steps) {
        setKorvanFieldError(&field, error);
        // The state must be readable after every step, including those that cause no restyle.
        QCOMPARE(field.property(KorvanStyleVariant::errorProperty).toString(),
                 error ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(style->polished - base, restyled);
    }
}

// Registers the class under this source's file name and asks for a QApplication, which the widgets
// built in these tests need. The object is created later, when main has chosen this test.
KORVAN_UI_TEST_MAIN(TestKorvanTheme)

} // namespace tst_korvan_theme

#include "tst_korvan_theme.moc"
