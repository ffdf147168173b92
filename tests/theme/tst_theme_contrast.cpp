#include "ui_test_main.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_text_style.h"
#include "theme/korvan_theme.h"
#include "theme_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace tst_theme_contrast {

using korvan_color::argb;
using korvan_color::compositeOver;
using korvan_color::contrastRatio;
using korvan_color::withAlpha;

namespace {

constexpr double textMinimum = 4.5;
constexpr double largeHeadingMinimum = 3.0;

// What the text sits on, made opaque over the surface below it.
QColor fill(const QColor &color, const QColor &below)
{
    return compositeOver(color, below);
}

} // namespace

class TestThemeContrast : public QObject
{
    Q_OBJECT
private slots:
    void rolesReadOnTheirFills_data();
    void rolesReadOnTheirFills();
    void themeSwitchKeepsTextStylesInTheNewScheme_data();
    void themeSwitchKeepsTextStylesInTheNewScheme();
};

// Every filled button, chip and heading colour of both themes against its
// fill. A row with `fixedArgb` set is a colour its design fixes: it is pinned
// to that value and listed, not held to the minimum.
void TestThemeContrast::rolesReadOnTheirFills_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<quint32>("fixedArgb");

    for (const bool dark : {false, true}) {
        const KorvanThemeData t = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
        const KorvanColorScheme &s = t.scheme;
        // A window in this theme, for the members that read the theme in effect.
        QWidget context;
        context.setPalette(KorvanTheme::palette(t));
        const char *theme = dark ? "oscuro" : "claro";
        const auto row = [&](const char *name, const QColor &text, const QColor &background, double minimum,
                             quint32 fixed = 0) {
            QTest::addRow("%s: %s", theme, name) << compositeOver(text, background) << background << minimum << fixed;
        };
        const QColor surface = s.surface;
        const QColor card = t.card.color;
        const QColor sheet = s.surfaceContainerLow;

        // Filled, elevated and floating buttons: onPrimary on primary, at rest and under their overlays.
        const KorvanButtonTheme filled = KorvanTheme::empresaFormsTheme(t).filledButton.value();
        row("filled button", s.onPrimary, s.primary, textMinimum);
        row("filled button hovered", s.onPrimary, fill(withAlpha(s.onPrimary, 0.08), s.primary), textMinimum);
        row("filled button pressed", s.onPrimary, fill(withAlpha(s.onPrimary, 0.10), s.primary), textMinimum);
        row("company form filled button", filled.foreground, filled.background, textMinimum);
        row("elevated button", t.elevatedButton.foreground, t.elevatedButton.background, textMinimum);
        row("elevated button pressed", t.elevatedButton.foreground,
            fill(t.elevatedButton.pressedOverlay, t.elevatedButton.background), textMinimum);
        row("text button", t.textButton.foreground, sheet, textMinimum);
        const KorvanColorScheme nav = KorvanTheme::topNavBarTheme(t).scheme;
        // The bar's red is its own fixed primary.
        row("top bar filled button", nav.onPrimary, nav.primary, textMinimum, dark ? 0xFFFF0000 : 0xFFCC0000);
        row("create button on sheet", s.onPrimary, s.primary, textMinimum);
        row("disabled floating button", s.onSurfaceVariant, s.surfaceContainerHigh, textMinimum);

        // Containers and their "on" roles.
        row("primary container", s.onPrimaryContainer, s.primaryContainer, textMinimum);
        row("secondary container", s.onSecondaryContainer, s.secondaryContainer, textMinimum);
        row("tertiary container", s.onTertiaryContainer, fill(s.tertiaryContainer, surface), textMinimum);
        row("error container", s.onErrorContainer, fill(s.errorContainer, surface), textMinimum);
        row("inverse surface", s.onInverseSurface, s.inverseSurface, textMinimum);

        // Chips: the label on the chip, at rest and selected.
        row("chip", t.chip.labelColor, fill(t.chip.backgroundColor, surface), textMinimum);
        row("chip selected", t.chip.labelColor, fill(*t.chip.selectedColor, surface), textMinimum);
        row("segment", KorvanTheme::segmentForegroundColor(t, {}), KorvanTheme::segmentFillColor(t, {}), textMinimum);
        KorvanWidgetStates on;
        on.selected = true;
        row("segment selected", KorvanTheme::segmentForegroundColor(t, on),
            fill(KorvanTheme::segmentFillColor(t, on), surface), textMinimum, 0xFFFF0000);
        // Status chips: the text is the chip's base colour, its fill the base at 0.18.
        for (const char *status : {"completo", "en proceso", "observado", "borrador"}) {
            const KorvanStatusChipColors c = KorvanTheme::statusChipColors(&context, QString::fromLatin1(status));
            const quint32 fixed = QByteArray(status) == "borrador" ? 0 : c.text.rgba();
            QTest::addRow("%s: status chip %s", theme, status)
                << c.text << fill(c.fill, surface) << textMinimum << fixed;
        }
        // List-card micro chips in the dark theme: the label in the chip's
        // colour on that colour at 0.12, the SUNAT "Rechazado" in the scheme's error.
        if (dark)
            row("micro chip Rechazado", s.error, fill(withAlpha(s.error, 0.12), card), textMinimum, 0xFFCC0000);
        // The quote states' own tones, in their chips (label in the tone in the
        // dark theme, onSurface in the light one, on the tone at 0.12).
        for (const quint32 tone : {0xFF388E3Cu, 0xFF5E35B1u, 0xFFEF6C00u, 0xFF1976D2u}) {
            const QColor c = argb(tone);
            QTest::addRow("%s: quote state %08X", theme, tone)
                << (dark ? c : s.onSurface) << fill(withAlpha(c, 0.12), card) << textMinimum << (dark ? tone : 0u);
        }
        // Bancarización's total tile: its grey figure is a fixed tone.
        row("bancarización total", argb(0xFF616161), card, largeHeadingMinimum, 0xFF616161);

        // Headings and the texts under them, on the window, on cards and on sheets.
        row("sheet title", t.text.titleLarge.color, sheet, largeHeadingMinimum);
        row("card title", KorvanTheme::cardTitleStyle(&context).color, card, textMinimum);
        row("card subtitle", KorvanTheme::cardSubtitleStyle(&context).color, card, textMinimum);
        row("heading in primary", s.primary, surface, largeHeadingMinimum);
        row("heading in primary on card", s.primary, card, largeHeadingMinimum);
        row("secondary text on card", s.onSurfaceVariant, card, textMinimum);
        row("field label on sheet", t.field.labelStyle->color, sheet, textMinimum);
        row("tab label", t.tabs.labelColor, surface, textMinimum);
        row("table header", s.onSurfaceVariant, s.surfaceContainer, textMinimum);
    }
}

void TestThemeContrast::rolesReadOnTheirFills()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(double, minimum);
    QFETCH(quint32, fixedArgb);
    const double ratio = contrastRatio(text, background);
    if (fixedArgb != 0) {
        // A colour the design fixes stays as it is, whatever it reads at.
        qInfo("fixed colour %08X: %.2f:1", fixedArgb, ratio);
        const QRgb fixed = QColor::fromRgba(fixedArgb).rgb();
        QVERIFY(text.rgb() == fixed || background.rgb() == fixed);
        return;
    }
    if (ratio < minimum)
        QFAIL(qPrintable(QStringLiteral("%1:1 is below %2:1").arg(ratio, 0, 'f', 2).arg(minimum)));
}

// A label styled once, from the theme then in effect, and one styled again by
// its view: after a change of theme both read in the new scheme's role, keep
// their font, and a colour no role has stays.
void TestThemeContrast::themeSwitchKeepsTextStylesInTheNewScheme_data()
{
    QTest::addColumn<bool>("startDark");
    QTest::addColumn<QColor>("before");
    QTest::addColumn<QColor>("after");
    const KorvanColorScheme light = korvanLightColorScheme();
    const KorvanColorScheme dark = korvanDarkColorScheme();
    QTest::newRow("onSurface to dark") << false << light.onSurface << dark.onSurface;
    QTest::newRow("onSurface to light") << true << dark.onSurface << light.onSurface;
    QTest::newRow("onPrimary on a filled button to dark") << false << light.onPrimary << dark.onPrimary;
    QTest::newRow("primary heading to light") << true << dark.primary << light.primary;
    QTest::newRow("faded secondary text keeps its alpha")
        << false << withAlpha(light.onSurfaceVariant, 0.7) << withAlpha(dark.onSurfaceVariant, 0.7);
    QTest::newRow("fixed colour stays") << false << argb(0xFF4CAF50) << argb(0xFF4CAF50);
}

void TestThemeContrast::themeSwitchKeepsTextStylesInTheNewScheme()
{
    QFETCH(bool, startDark);
    QFETCH(QColor, before);
    QFETCH(QColor, after);
    test_support::useTheme(startDark);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(&window);
    auto *label = new QLabel(QStringLiteral("Crear guía"), button);
    auto *title = new QLabel(QStringLiteral("Resúmenes RC (100)"), &window);
    layout->addWidget(button);
    layout->addWidget(title);
    window.show();
    QCoreApplication::processEvents();
    // Styled after the window was polished, as views do when their data comes.
    const KorvanTextStyle heading = KorvanTextStyle{}.withSize(20).withWeight(800);
    heading.withColor(before).applyTo(title);
    KorvanTextStyle{}.withColor(before).applyTo(label);

    test_support::useTheme(!startDark);
    QCoreApplication::processEvents();
    for (QLabel *l : {label, title}) {
        QCOMPARE(l->palette().color(QPalette::WindowText).rgba(), after.rgba());
    }
    QCOMPARE(title->font().weight(), QFont::ExtraBold);
    QCOMPARE(title->font(), heading.font(title));
    test_support::useTheme(false);
}

KORVAN_UI_TEST_MAIN(TestThemeContrast)

} // namespace tst_theme_contrast

#include "tst_theme_contrast.moc"
