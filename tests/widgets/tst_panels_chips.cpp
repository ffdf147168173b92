/*
 * Checks themed panels, section headers, chips, the drop shadow and the glass surface against
 * expected colours, sizes and pixels. Tests that depend on a theme build a Window or a
 * SurfaceStage, which installs the light or dark theme on the whole application, then ask
 * KorvanPanels for colours or widgets and compare them. Because the theme is shared by the
 * process, such a test sets the one it needs, and the light one is put back at the end. The shadow
 * and surface tests render to images and compare them with a reference made another way. The last
 * test saves pictures of the pieces together.
 */
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "widgets/elided_text_label.h"
#include "widgets/korvan_drop_shadow.h"
#include "widgets/korvan_panels.h"

#include "snapshot.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QTest>

namespace tst_panels_chips {

using korvan_color::argb;
using korvan_color::compositeOver;
using korvan_color::withAlpha;

namespace {

KorvanThemeData themeFor(bool dark)
{
    return dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
}

// Palette and style sheet are set on the application, so they reach widgets that already exist and
// stay in force after the test that set them. A test that relies on a theme has to call this,
// directly or through Window or SurfaceStage.
void useTheme(bool dark)
{
    qApp->setPalette(KorvanTheme::palette(themeFor(dark)));
    qApp->setStyleSheet(KorvanTheme::styleSheet(themeFor(dark)));
}

// The 24 pixel margins take 48 pixels off the width a row gets, a figure chipRow() counts on.
// Widgets added to the layout become children of top and are deleted with it, so they must not be
// used once the Window is out of scope.
struct Window
{
    explicit Window(int width, bool dark = false, int height = 600)
    {
        useTheme(dark);
        top.resize(width, height);
        layout = new QVBoxLayout(&top);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(16);
    }
    QWidget top;
    QVBoxLayout *layout;
};

// The label has no parent until a layout or shell takes it over. Word wrap keeps a long text from
// forcing a narrow window wider.
QLabel *text(const QString &value)
{
    auto *label = new QLabel(value);
    label->setWordWrap(true);
    return label;
}

// Compares red, green and blue and leaves alpha out, so a translucent border can be matched to an
// opaque tint. The default tolerance of 1 absorbs rounding in colour conversion.
bool sameRgb(const QColor &a, const QColor &b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A rounded opaque card, the shape a shadow is cast by.
class RoundedCard : public QWidget
{
public:
    explicit RoundedCard(double radius, QWidget *parent)
        : QWidget(parent), m_radius(radius) {}

protected:
    // The corners outside the curve are left unpainted, so the parent's background and the shadow
    // show through there and the corner shape becomes part of the comparison.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF3366CC));
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    double m_radius;
};

// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    // Both pictures are read at the size of the first, so the caller has to make sure that the
    // sizes match. Alpha is not compared.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// The largest difference of any channel between two pictures of one size.
int maxLevelDifference(const QImage &a, const QImage &b)
{
    // 256 is one more than two 8-bit channels can differ by, so a size mismatch fails whatever
    // tolerance the caller allows.
    if (a.size() != b.size())
        return 256;
    // Converting first gives 32-bit pixels with unmultiplied alpha, which the QRgb casts below
    // depend on.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            most = std::max({most, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                             std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))});
    }
    return most;
}

// A tinted glass card on the window's background.
struct SurfaceStage
{
    SurfaceStage(bool dark, bool selected)
    {
        useTheme(dark);
        top.setAutoFillBackground(true);
        top.resize(320, 160);
        // The glass card's look without its shadow, which is a widget of its own.
        surface = new KorvanSurface(
            nullptr, QMargins(14, 14, 14, 14),
            [selected](const QWidget *context) {
                // The look is given as a function of the context widget, not as fixed colours,
                // which lets the surface take new ones after the theme has changed. selected is
                // captured by value because the function outlives the constructor.
                const KorvanGlassColors c = KorvanPanels::glassCardColors(context, argb(0xFF2E7D32), selected);
                KorvanSurfaceLook look;
                look.gradient = {{0.0, c.start}, {0.48, c.mid}, {1.0, c.end}};
                look.gradientFromBottomRight = true;
                look.border = c.border;
                look.borderWidth = c.borderWidth;
                return look;
            },
            &top);
        surface->setGeometry(24, 24, 220, 110);
        top.show();
    }
    // The window as painted at `ratio` device pixels a point.
    QImage painted(double ratio = 1)
    {
        // Events still pending from a theme or size change are handled before the picture is
        // taken.
        QCoreApplication::processEvents();
        // The image grows with the ratio while painting stays in points: at ratio 2 the 320 by 160
        // window fills 640 by 320 pixels.
        QImage image(top.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        top.render(&image);
        return image;
    }
    QWidget top;
    KorvanSurface *surface = nullptr;
};

} // namespace

class TestPanelsChips : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once after the last test, so a dark theme does not outlive this class.
    void cleanupTestCase() { useTheme(false); }

    // The rows pin the limits from both sides. Saturation 1.0 comes down to 0.45, and a grey's 0
    // comes up to 0.14, or 0.10 in dark. Lightness 0.05 comes up to 0.34 (0.28 in dark), and 0.95
    // comes down to 0.82 (0.70 in dark). Values between the limits pass through as they are.
    void normalizedTint_data()
    {
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("lightness");

        QTest::newRow("pure green light") << QColor(0, 255, 0) << false << 0.45 << 0.5;
        QTest::newRow("pure green dark") << QColor(0, 255, 0) << true << 0.45 << 0.5;
        QTest::newRow("near black light") << QColor::fromHslF(0.6, 0.3, 0.05) << false << 0.3 << 0.34;
        QTest::newRow("near black dark") << QColor::fromHslF(0.6, 0.3, 0.05) << true << 0.3 << 0.28;
        QTest::newRow("near white light") << QColor::fromHslF(0.6, 0.3, 0.95) << false << 0.3 << 0.82;
        QTest::newRow("near white dark") << QColor::fromHslF(0.6, 0.3, 0.95) << true << 0.3 << 0.70;
        QTest::newRow("grey light") << QColor(128, 128, 128) << false << 0.14 << 128 / 255.0;
        QTest::newRow("grey dark") << QColor(128, 128, 128) << true << 0.10 << 128 / 255.0;
        QTest::newRow("in range unchanged") << QColor::fromHslF(0.3, 0.3, 0.5) << false << 0.3 << 0.5;
    }

    void normalizedTint()
    {
        QFETCH(QColor, tint);
        QFETCH(bool, dark);
        QFETCH(double, saturation);
        QFETCH(double, lightness);
        // Half alpha goes in so that the last check can tell whether alpha is carried over or
        // reset to opaque.
        QColor translucent = tint;
        translucent.setAlphaF(0.5);
        const QColor hsl = KorvanPanels::normalizedTint(translucent, dark).toHsl();
        QVERIFY2(std::abs(hsl.hslSaturationF() - saturation) < 0.02, qPrintable(QString::number(hsl.hslSaturationF())));
        QVERIFY2(std::abs(hsl.lightnessF() - lightness) < 0.02, qPrintable(QString::number(hsl.lightnessF())));
        // A grey has no hue, which Qt reports as -1, so there is nothing to compare for it.
        if (tint.toHsl().hslHueF() >= 0)
            QVERIFY(std::abs(hsl.hslHueF() - tint.toHsl().hslHueF()) < 0.01);
        QCOMPARE(hsl.alpha(), translucent.alpha());
    }

    void glassBorders_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<double>("borderWidth");
        QTest::addColumn<double>("borderAlpha");

        // Unselected: the tint at 0.12 (0.16 dark) over the outline at 0.35.
        QTest::newRow("light") << false << false << 1.0 << 0.12 + 0.35 * 0.88;
        // The alpha of one layer over another is a + b * (1 - a): 0.12 + 0.35 * 0.88 = 0.428 in
        // light, and 0.16 + 0.35 * 0.84 = 0.454 in dark.
        QTest::newRow("dark") << true << false << 1.0 << 0.16 + 0.35 * 0.84;
        QTest::newRow("light selected") << false << true << 1.8 << 0.65;
        QTest::newRow("dark selected") << true << true << 1.8 << 0.75;
    }

    // A selected card's border is the muted tint itself, never blended with the outline.
    void glassBorders()
    {
        QFETCH(bool, dark);
        QFETCH(bool, selected);
        QFETCH(double, borderWidth);
        QFETCH(double, borderAlpha);
        Window w(500, dark);
        const QColor green(0, 255, 0);
        const QColor muted = KorvanPanels::normalizedTint(green, dark);
        const KorvanGlassColors card = KorvanPanels::glassCardColors(&w.top, green, selected);
        QCOMPARE(card.borderWidth, borderWidth);
        // Alpha and colour are checked apart, because sameRgb() ignores alpha. When unselected, at
        // least one channel must lie more than 8 levels from the muted tint, which shows that the
        // outline was mixed in.
        QVERIFY(std::abs(card.border.alphaF() - borderAlpha) < 0.01);
        if (selected)
            QVERIFY(sameRgb(card.border, muted));
        else
            QVERIFY(!sameRgb(card.border, muted, 8));
        // A card's unselected border is the panel's.
        if (!selected)
            QCOMPARE(card.border, KorvanPanels::glassPanelColors(&w.top, green).border);
    }

    void glassTintIsMuted_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // Panel and card tint with the muted colour, not the raw one; the card's
    // highlight is far fainter than the panel's in the dark theme.
    void glassTintIsMuted()
    {
        QFETCH(bool, dark);
        Window w(500, dark);
        const QColor green(0, 255, 0);
        const KorvanColorScheme s = themeFor(dark).scheme;
        const QColor base = dark ? s.surfaceContainerHigh : s.surfaceContainerLow;
        // This is what mid would be if the raw green were laid over the base surface; a panel that
        // skipped the muting would land on it and fail below.
        const QColor rawMid = compositeOver(withAlpha(green, dark ? 0.14 : 0.12), base);
        const KorvanGlassColors panel = KorvanPanels::glassPanelColors(&w.top, green);
        const KorvanGlassColors card = KorvanPanels::glassCardColors(&w.top, green, false);
        // Muting an already muted tint changes nothing: green goes from saturation 1.0 to 0.45,
        // which is within the limits the second time. Passing either colour must therefore give
        // the same mid.
        QCOMPARE(panel.mid, KorvanPanels::glassPanelColors(&w.top, KorvanPanels::normalizedTint(green, dark)).mid);
        QVERIFY(!sameRgb(panel.mid, rawMid, 2));
        QCOMPARE(card.mid, panel.mid);
        // The panel gets strictly darker from start through mid to end. The card only has to be no
        // darker at its start than at mid, so a highlight lost in rounding still passes.
        QVERIFY(panel.start.lightness() > panel.mid.lightness());
        QVERIFY(panel.end.lightness() < panel.mid.lightness());
        QVERIFY(card.start.lightness() >= card.mid.lightness());
        if (dark)
            QVERIFY(card.start.lightness() - card.mid.lightness() < panel.start.lightness() - panel.mid.lightness());
        // Without a tint, the scheme's primary tints.
        QCOMPARE(KorvanPanels::glassPanelColors(&w.top, std::nullopt).mid,
                 KorvanPanels::glassPanelColors(&w.top, s.primary).mid);
    }

    // 400 is the first wide width and 399 the last narrow one. The window's width decides, not the
    // row's: inside the margins of a 400 window the row is only 352 wide and still gets the wide
    // sizes. dense changes the bottom margin alone and wins over compact there, giving 2 instead
    // of 8.
    void sectionHeader_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("dense");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("gap");
        QTest::addColumn<double>("titleSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("bottom");

        QTest::newRow("wide") << 400 << false << false << 18 << 10 << 11.0 << 600 << 10;
        QTest::newRow("wide compact") << 400 << true << false << 15 << 8 << 10.5 << 500 << 8;
        QTest::newRow("narrow") << 399 << false << false << 16 << 8 << 10.0 << 600 << 10;
        QTest::newRow("narrow compact") << 399 << true << false << 14 << 6 << 9.5 << 500 << 8;
        QTest::newRow("narrow compact dense") << 399 << true << true << 14 << 6 << 9.5 << 500 << 2;
        QTest::newRow("wide dense") << 800 << false << true << 18 << 10 << 11.0 << 600 << 2;
    }

    // The built row applies the sizes of the window it is shown in, and
    // follows a resize across the breakpoint.
    void sectionHeader()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        QFETCH(bool, dense);
        QFETCH(int, icon);
        QFETCH(int, gap);
        QFETCH(double, titleSize);
        QFETCH(int, weight);
        QFETCH(int, bottom);
        // The 399 rows open at 700 and shrink, so the header starts out wide and must switch when
        // the breakpoint is crossed. The other rows open at their final width, where the resize
        // below changes nothing.
        Window w(width == 399 ? 700 : width);
        auto *header = KorvanPanels::serviciosSectionHeader(&w.top, QStringLiteral("local_shipping_outlined"),
                                                            QStringLiteral("Datos del servicio"), compact, dense);
        w.layout->addWidget(header);
        w.top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        w.top.resize(width, 600);
        // The new sizes may arrive through events after the resize, so the icon is polled; once it
        // has its size, the values after it are read directly.
        QTRY_COMPARE(header->iconView()->width(), icon);
        QCOMPARE(header->iconView()->height(), icon);
        QCOMPARE(header->layout()->spacing(), gap);
        QCOMPARE(header->layout()->contentsMargins(), QMargins(4, 0, 0, bottom));
        const KorvanTextStyle style = header->titleLabel()->textStyle();
        QCOMPARE(style.size, titleSize);
        QCOMPARE(style.weight, weight);
        QCOMPARE(style.height, 1.0);
        QCOMPARE(style.color, themeFor(false).scheme.onSurface);
        // QRect::right() is the last pixel inside, x + width - 1, so 1 is added to reach the first
        // free pixel; the title starts one gap after that.
        QTRY_COMPARE(header->titleLabel()->geometry().left(), header->iconView()->geometry().right() + 1 + gap);
    }

    void chipColors_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("fill");
        QTest::addColumn<double>("border");
        QTest::addColumn<bool>("textInColor");

        QTest::newRow("light") << false << 0.10 << 0.20 << false;
        QTest::newRow("dark") << true << 0.15 << 0.30 << true;
    }

    void chipColors()
    {
        QFETCH(bool, dark);
        QFETCH(double, fill);
        QFETCH(double, border);
        QFETCH(bool, textInColor);
        Window w(500, dark);
        const QColor c = argb(0xFF2E7D32);
        auto *status = KorvanPanels::serviciosCompactStatusChip(&w.top, c, QStringLiteral("check_circle_outline"),
                                                                QStringLiteral("Emitida"));
        const KorvanStatusChipColors colors = status->colors();
        QCOMPARE(colors.fill, withAlpha(c, fill));
        QCOMPARE(colors.border, withAlpha(c, border));
        QCOMPARE(colors.text, textInColor ? c : themeFor(dark).scheme.onSurface);
        QCOMPARE(status->radius(), 6.0);
        QCOMPARE(status->layout()->contentsMargins(), QMargins(6, 4, 6, 4));
        QCOMPARE(status->layout()->spacing(), 4);
        QCOMPARE(status->leadingView()->size(), QSize(12, 12));
        // The label's own palette is read, since colors() alone would not show that the text
        // colour was applied.
        QCOMPARE(status->labelView()->palette().color(QPalette::WindowText), colors.text);

        // The micro chip's look is the same in both themes.
        auto *micro = KorvanPanels::moduleMicroChip(c, QStringLiteral("bolt"), QStringLiteral("Nuevo"), &w.top);
        // Alpha runs from 0 to 255 here, so 46 is about 0.18 and 89 about 0.35. The light and the
        // dark row expect the same numbers.
        QCOMPARE(micro->colors().fill.alpha(), 46);
        QCOMPARE(micro->colors().border.alpha(), 89);
        QCOMPARE(micro->colors().text, c);
        QCOMPARE(micro->radius(), 12.0);
        const QFont font = micro->labelView()->font();
        QCOMPARE(font.weight(), QFont::DemiBold);
    }

    void chipLeadingAndTooltip_data()
    {
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("blank") << QStringLiteral("   ") << QString();
        QTest::newRow("trimmed") << QStringLiteral("  Pendiente de pago \n") << QStringLiteral("Pendiente de pago");
    }

    // A leading widget stands where the icon would and becomes the chip's child, so the chip
    // deletes it and the caller must not. Tooltip text is trimmed, and one made of blanks alone
    // ends up as no tooltip.
    void chipLeadingAndTooltip()
    {
        QFETCH(QString, tooltip);
        QFETCH(QString, shown);
        Window w(500);
        auto *dot = new QWidget;
        dot->setFixedSize(8, 8);
        auto *chip = KorvanPanels::serviciosCompactStatusChip(&w.top, argb(0xFFEF6C00), QString(),
                                                              QStringLiteral("Pendiente"), dot, tooltip);
        QCOMPARE(chip->leadingView(), dot);
        QCOMPARE(dot->parentWidget(), chip);
        QCOMPARE(chip->toolTip(), shown);
    }

    void chipRow_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }

    void chipRow()
    {
        QFETCH(int, count);
        Window w(600);
        QList<QWidget *> chips;
        // The chips are made without a parent and handed to the row, which places them in list
        // order.
        for (int i = 0; i < count; ++i)
            chips << KorvanPanels::moduleMicroChip(argb(0xFF1565C0), QStringLiteral("label_outline"),
                                                   QStringLiteral("Etiqueta %1").arg(i + 1));
        auto *row = KorvanPanels::moduleHorizontalChipRow(chips, &w.top);
        w.layout->addWidget(row);
        w.top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        QCOMPARE(row->height(), 28);
        // 600 minus the two 24 pixel margins of Window leaves 552.
        QCOMPARE(row->width(), w.top.width() - 48);
        QCOMPARE(chips.first()->x(), 0);
        int used = 0;
        for (int i = 0; i < count; ++i) {
            used += chips[i]->width();
            if (i > 0)
                QCOMPARE(chips[i]->x() - (chips[i - 1]->geometry().right() + 1), 6);
            // Doubling avoids half pixels: a chip is centred in 28 when twice its y plus its
            // height is 28. An odd remainder is off by 1: a height of 23 at y 2 gives 27.
            QVERIFY(std::abs(chips[i]->y() * 2 + chips[i]->height() - 28) <= 1);
        }
        // The content asks for the chips' widths plus the gaps between them, so three chips add
        // 12. An outer margin counted in would break this.
        QCOMPARE(row->widget()->minimumSizeHint().width(), used + 6 * (count - 1));
    }

    void dropShadowLooksAsQtsEffect_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("blur");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("radius");
        // The panel's look, on a card smaller than the stretched sample and on a large one.
        QTest::newRow("panel, small") << QSize(60, 40) << 16.0 << QPointF(0, 8) << 18.0;
        QTest::newRow("panel, large") << QSize(520, 300) << 16.0 << QPointF(0, 8) << 18.0;
        QTest::newRow("branch card, large") << QSize(400, 120) << 8.0 << QPointF(0, 2) << 18.0;
        QTest::newRow("dialog, large") << QSize(300, 500) << 24.0 << QPointF(0, 6) << 28.0;
        // Odd sizes have no whole number as their half, so a shadow put together from a middle and
        // edges has to come out right here too.
        QTest::newRow("odd sizes") << QSize(401, 151) << 16.0 << QPointF(0, 8) << 18.0;
    }

    // The same shadow as the stock effect on the same card, to within rounding.
    void dropShadowLooksAsQtsEffect()
    {
        QFETCH(QSize, size);
        QFETCH(double, blur);
        QFETCH(QPointF, offset);
        QFETCH(double, radius);
        const QColor color = QColor::fromRgbF(0, 0, 0, 0.4f);
        // Builds the same white page and card for both pictures, so they differ only in what casts
        // the shadow. The parent lives inside the lambda, so the card and its shadow are gone once
        // the picture is returned.
        const auto picture = [&](bool stock) {
            QWidget parent;
            parent.setAutoFillBackground(true);
            QPalette palette = parent.palette();
            palette.setColor(QPalette::Window, Qt::white);
            parent.setPalette(palette);
            // 60 pixels on each side of the card leave room for the widest shadow here: blur 24
            // plus offset 6 is 30.
            parent.resize(size + QSize(120, 120));
            auto *card = new RoundedCard(radius, &parent);
            card->setGeometry(QRect(QPoint(60, 60), size));
            if (stock) {
                auto *effect = new QGraphicsDropShadowEffect;
                effect->setColor(color);
                effect->setBlurRadius(blur);
                effect->setOffset(offset);
                card->setGraphicsEffect(effect);
            } else {
                // The stock effect derives its shadow from the card's painted pixels, whereas this
                // one is told the corner radius, so that has to be the radius the card is drawn
                // with.
                auto *shadow = new KorvanDropShadow(card);
                shadow->setColor(color);
                shadow->setBlurRadius(blur);
                shadow->setOffset(offset);
                shadow->setCornerRadius(radius);
            }
            return parent.grab().toImage();
        };
        const QImage stock = picture(true);
        const QImage ours = picture(false);
        // largestDifference() reads both images at one size, so this check must come before it.
        QCOMPARE(ours.size(), stock.size());
        // The shadow is there at all: below the card it is darker than the page.
        QVERIFY(qRed(ours.pixel(60 + size.width() / 2, 60 + size.height() + int(offset.y()) + 1)) < 250);
        // Without the darkness check above, two pictures that both lack a shadow would agree and
        // pass.
        const int difference = largestDifference(ours, stock);
        QVERIFY2(difference <= 1, qPrintable(QString::number(difference)));
    }

    // The shadow is a sibling of the card, not its child, so Qt does not move, hide, reparent or
    // delete it along with the card. The steps below try each of these in turn on one pair, and
    // later ones build on the state left by earlier ones.
    void dropShadowFollowsItsTarget()
    {
        QWidget parent;
        parent.resize(400, 400);
        auto *other = new QWidget(&parent);
        auto *card = new QWidget(&parent);
        card->setGeometry(20, 30, 100, 50);
        // A QPointer turns null when its object is deleted, which the last check reads once the
        // card is gone.
        QPointer<KorvanDropShadow> shadow = new KorvanDropShadow(card);
        shadow->setColor(Qt::black);
        shadow->setBlurRadius(8);
        shadow->setOffset(QPointF(0, 2));
        parent.show();
        QVERIFY(shadow->isVisible());
        QVERIFY(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
        // This is the card's rectangle moved by the offset and grown by the blur on each side: 20
        // - 8 = 12, 30 + 2 - 8 = 24, 100 + 16 = 116, 50 + 16 = 66.
        QCOMPARE(shadow->geometry(), QRect(12, 24, 116, 66));
        // Just beneath its card among the siblings.
        const QObjectList order = parent.children();
        // Qt keeps sibling widgets in children() from bottom to top, so one index before the card
        // means directly under it.
        QCOMPARE(order.indexOf(shadow.data()) + 1, order.indexOf(card));
        // raise() puts the card last in the list, and the pair has to stay together above the
        // other sibling.
        card->raise();
        QCOMPARE(parent.children().indexOf(shadow.data()) + 1, parent.children().indexOf(card));
        QVERIFY(parent.children().indexOf(other) < parent.children().indexOf(shadow.data()));
        card->setGeometry(50, 60, 200, 80);
        QCOMPARE(shadow->geometry(), QRect(42, 54, 216, 96));
        card->hide();
        QVERIFY(!shadow->isVisible());
        card->show();
        QVERIFY(shadow->isVisible());
        // No colour, no shadow.
        shadow->setColor(QColor());
        QVERIFY(!shadow->isVisible());
        shadow->setColor(Qt::black);
        // Moved to another parent, it goes along; gone with its card.
        QWidget other2;
        card->setParent(&other2);
        QCOMPARE(shadow->parentWidget(), &other2);
        delete card;
        // Polled, because the shadow may be deleted from the event loop a little after the card.
        QTRY_VERIFY(shadow.isNull());
    }

    // The fill and stroke are kept as a pixmap: they look as when drawn
    // straight on the widget (within the antialiasing's rounding), and a
    // surface whose theme, size or pixel ratio changed paints as a new one
    // made in that state.
    void surfaceKeptShapeLooksDrawn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("selected");
        for (bool dark : {false, true})
            for (bool selected : {false, true})
                QTest::addRow("%s%s", dark ? "dark" : "light", selected ? " selected" : "") << dark << selected;
    }

    void surfaceKeptShapeLooksDrawn()
    {
        QFETCH(bool, dark);
        QFETCH(bool, selected);
        SurfaceStage stage(dark, selected);
        const QImage kept = stage.painted();
        // The same look drawn straight over the same background.
        QImage drawn(kept.size(), QImage::Format_ARGB32_Premultiplied);
        // The corners outside the curve show the window's colour, so the reference starts from it.
        drawn.fill(stage.top.palette().color(QPalette::Window));
        {
            const KorvanSurfaceLook l = stage.surface->look();
            // The painter lives in its own block so that it has finished before the image is read.
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(stage.surface->pos());
            const QRectF box(QPointF(0, 0), QSizeF(stage.surface->size()));
            QPainterPath shape;
            shape.addRoundedRect(box, l.radius, l.radius);
            // The gradient runs from bottom right to top left, matching gradientFromBottomRight in
            // the look set by SurfaceStage.
            QLinearGradient gradient(box.bottomRight(), box.topLeft());
            for (const auto &[position, color] : l.gradient)
                gradient.setColorAt(position, color);
            p.fillPath(shape, gradient);
            // A pen is centred on its path, so the path moves in by half the border width and the
            // radius shrinks by as much. A selected card's 1.8 border then stays inside the box
            // instead of spilling 0.9 over its edge.
            const double half = l.borderWidth / 2;
            QPainterPath edge;
            edge.addRoundedRect(box.adjusted(half, half, -half, -half), l.radius - half, l.radius - half);
            p.setPen(QPen(l.border, l.borderWidth));
            p.drawPath(edge);
        }
        // Compositing the kept pixmap rounds the antialiased edge once more.
        const int difference = maxLevelDifference(kept, drawn);
        QVERIFY2(difference <= 2, qPrintable(QStringLiteral("%1 levels apart").arg(difference)));
    }

    void surfaceRepaintsWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("the theme turned") << "theme";
        QTest::newRow("resized") << "size";
        QTest::newRow("painted at twice the pixels") << "ratio";
    }

    void surfaceRepaintsWhatChanged()
    {
        QFETCH(QString, change);
        SurfaceStage stage(false, false);
        // The first painting fills the kept pixmap; without it there would be nothing stale for
        // the change to reveal.
        const QImage before = stage.painted();
        const double ratio = change == "ratio" ? 2.0 : 1.0;
        if (change == "theme")
            useTheme(true);
        else if (change == "size")
            stage.surface->resize(260, 90);
        const QImage after = stage.painted(ratio);
        // A surface still showing its old picture would equal the first image. Scaling that image
        // matters for the ratio row, where 320 by 160 becomes 640 by 320; in the other rows the
        // window keeps its size.
        QVERIFY(after != before.scaled(after.size()));
        // Making a second stage installs a theme again, and it is the one already in force: dark
        // for the theme row, light for the others. With the size copied as well, it shows the
        // state the first stage should now be in, and the match has to be exact.
        SurfaceStage fresh(change == "theme", false);
        fresh.surface->resize(stage.surface->size());
        QCOMPARE(after, fresh.painted(ratio));
        // Back at one pixel a point, as it was.
        if (change == "ratio")
            QCOMPARE(stage.painted(), before);
    }

    // Three widths in two themes make six pictures. 390 lies below the section header's breakpoint
    // of 400, so the headers take their narrow sizes there.
    void snapshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        for (bool dark : {false, true})
            for (int width : {390, 700, 1280})
                QTest::addRow("%s %d", dark ? "dark" : "light", width) << dark << width;
    }

    // Beyond saving the picture, this checks only that the window appears and, where a snapshot
    // folder is set, that a path comes back. Colours and sizes are left to the tests above.
    void snapshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        Window w(width, dark, 760);
        w.top.setAutoFillBackground(true);
        const QColor green = argb(0xFF2E7D32);
        const QColor orange = argb(0xFFEF6C00);

        w.layout->addWidget(KorvanPanels::serviciosPanelShell(
            &w.top, text(QStringLiteral("Panel: resumen del servicio de transporte Lima – Arequipa."))));

        // The body is made without a parent and with zero margins in its layout, so the shell it
        // is handed to provides the padding.
        auto *glassBody = new QWidget;
        auto *glassLayout = new QVBoxLayout(glassBody);
        glassLayout->setContentsMargins(0, 0, 0, 0);
        glassLayout->addWidget(KorvanPanels::serviciosSectionHeader(glassBody, QStringLiteral("route_outlined"),
                                                                    QStringLiteral("Ruta y carga")));
        glassLayout->addWidget(text(QStringLiteral("Panel de vidrio con el color primario.")));
        w.layout->addWidget(KorvanPanels::serviciosGlassPanelShell(&w.top, glassBody));

        auto *cards = new QWidget;
        auto *cardsLayout = new QHBoxLayout(cards);
        cardsLayout->setContentsMargins(0, 0, 0, 0);
        cardsLayout->setSpacing(12);
        cardsLayout->addWidget(KorvanPanels::serviciosGlassCard(cards, text(QStringLiteral("Ingresos\nS/ 12 500,00")),
                                                                QMargins(14, 14, 14, 14), 18, false, green));
        // Pure green is strong enough for the muting to show: its saturation falls from 1.0 to
        // 0.45.
        cardsLayout->addWidget(KorvanPanels::serviciosGlassCard(cards, text(QStringLiteral("Seleccionada\nS/ 3 200,00")),
                                                                QMargins(14, 14, 14, 14), 18, true, QColor(0, 255, 0)));
        cardsLayout->addWidget(KorvanPanels::serviciosGlassCard(cards, text(QStringLiteral("Pendiente\nS/ 800,00")),
                                                                QMargins(14, 14, 14, 14), 18, false, orange));
        w.layout->addWidget(cards);

        auto *formBody = new QWidget;
        auto *formLayout = new QVBoxLayout(formBody);
        formLayout->setContentsMargins(0, 0, 0, 0);
        formLayout->addWidget(KorvanPanels::serviciosSectionHeader(formBody, QStringLiteral("business_outlined"),
                                                                   QStringLiteral("Datos de la empresa"), true));
        formLayout->addWidget(text(QStringLiteral("Formulario en línea de la empresa.")));
        w.layout->addWidget(KorvanPanels::empresaInlineFormShell(&w.top, formBody));

        auto *statusRow = new QWidget;
        auto *statusLayout = new QHBoxLayout(statusRow);
        statusLayout->setContentsMargins(0, 0, 0, 0);
        statusLayout->setSpacing(8);
        statusLayout->addWidget(KorvanPanels::serviciosCompactStatusChip(
            statusRow, green, QStringLiteral("check_circle_outline"), QStringLiteral("Emitida")));
        statusLayout->addWidget(KorvanPanels::serviciosCompactStatusChip(
            statusRow, orange, QStringLiteral("schedule"), QStringLiteral("Pendiente"), nullptr,
            QStringLiteral("Pendiente de pago")));
        // The stretch takes the spare width, so the chips keep their own widths at the left.
        statusLayout->addStretch();
        w.layout->addWidget(statusRow);

        QList<QWidget *> micro;
        micro << KorvanPanels::moduleMicroChip(green, QStringLiteral("bolt"), QStringLiteral("Nuevo"))
              << KorvanPanels::moduleMicroChip(orange, QStringLiteral("local_gas_station"), QStringLiteral("Combustible"))
              << KorvanPanels::moduleMicroChip(argb(0xFF1565C0), QStringLiteral("label_outline"),
                                               QStringLiteral("Etiqueta"));
        w.layout->addWidget(KorvanPanels::moduleHorizontalChipRow(micro, &w.top));
        // The stretch takes the spare height, so the pieces stay together at the top.
        w.layout->addStretch();

        w.top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        // The name carries theme and width, as in panels_chips_dark_390, so the six runs do not
        // overwrite one another.
        const QString path =
            saveSnapshot(&w.top, QStringLiteral("panels_chips_%1_%2").arg(dark ? "dark" : "light").arg(width));
        // An empty path counts as a failure only when KORVAN_SNAPSHOT_DIR has a value, so the test
        // also passes where no pictures are wanted.
        if (!qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
            QVERIFY(!path.isEmpty());
    }
};

KORVAN_UI_TEST_MAIN(TestPanelsChips)

} // namespace tst_panels_chips

#include "tst_panels_chips.moc"
