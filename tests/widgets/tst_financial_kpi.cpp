/*
 * Drives the KPI cards, the donut painter, the scrolling card row and the clear-filters overlay
 * through QtTest, on real widgets and images. The painter is checked twice, first as computed arcs
 * and then as painted pixels, so a wrong angle can be told from a wrong drawing. Card tests build
 * widgets through the FinancialKpiTheme factories, compare their resolved values, and compare
 * grabbed images of an updated card and a freshly made one. Interaction tests send mouse and wheel
 * events to a shown window and then let the event loop run, because menus open and buttons
 * disappear with a delay. The theme is set on the whole application, so it is put back to light
 * after each run.
 */
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "widgets/financial_kpi_donut_painter.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/korvan_panels.h"

#include "snapshot.h"
#include "ui_test_main.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QTest>

#include <cmath>
#include <numbers>

namespace tst_financial_kpi {

using korvan_color::argb;
using korvan_color::withAlpha;

namespace {

constexpr double pi = std::numbers::pi;

// Palette and style sheet come from the same theme data and are set on the application, so they
// reach widgets of later tests too. Call it before building the widgets under test.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// Colours go by position and start again after the fourth segment. A zero share still uses up its
// colour, so {0, 3, 0, 1} draws in the second and fourth colours. Shares are passed on as given,
// without being scaled to a sum.
QList<FinancialKpiDonutSegment> segmentsOf(const QList<double> &shares)
{
    const QList<QColor> colors{argb(0xFFE53935), argb(0xFF1E88E5), argb(0xFF43A047), argb(0xFFFB8C00)};
    QList<FinancialKpiDonutSegment> segments;
    for (int i = 0; i < shares.size(); ++i)
        segments.append({colors[i % colors.size()], shares[i]});
    return segments;
}

// Baseline for the donut card tests, which copy it and change only the fields they are about. The
// height works out at 136 because 1280 falls in the widest height band. sharePercent is
// independent of the segments: {3, 1} would be 75 %, yet the card is expected to say 35 %.
FinancialKpiDonutFilterCardFields cardFields()
{
    FinancialKpiDonutFilterCardFields f;
    f.width = 150;
    f.height = FinancialKpiTheme::cardHeight(1280);
    f.title = QStringLiteral("Estado");
    f.tint = argb(0xFF1E88E5);
    f.segments = segmentsOf({3, 1});
    f.valueLabel = QStringLiteral("Confirmado");
    f.sharePercent = 35;
    return f;
}

// A window of the given width holding one column.
struct Window
{
    explicit Window(int width, int height = 400)
    {
        top.resize(width, height);
        // The layout belongs to top, and widgets added to it become children of top. They go with
        // the Window when a test returns, also when a failed QCOMPARE returns early.
        layout = new QVBoxLayout(&top);
    }
    QWidget top;
    QVBoxLayout *layout;
};

} // namespace

// QtTest finds the private slots through the meta-object. A slot named like a test plus _data
// fills its table first, and the test then runs once per row. A new test needs its slot declared
// here, or it is not run.
class TestFinancialKpi : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test function, and after each data row, whether it passed or
    // failed. It keeps a dark gallery row from colouring what runs next.
    void cleanup() { useTheme(false); }
    void donutGeometry_data();
    void donutGeometry();
    void donutPaintsClockwiseFromTop();
    void shouldRepaint_data();
    void shouldRepaint();
    void cardHeight_data();
    void cardHeight();
    void glassMetric_data();
    void glassMetric();
    void metricTakesNewFigures();
    void donutCardRules_data();
    void donutCardRules();
    void donutCardFollowsNewFields();
    void donutCardMenu_data();
    void donutCardMenu();
    void donutCardGoneBeforeFrame();
    void rowWheel_data();
    void rowWheel();
    void rowMinimumWidth_data();
    void rowMinimumWidth();
    void clearOverlay_data();
    void clearOverlay();
    void clearOverlayComesAndGoes();
    void gallery_data();
    void gallery();
};

// Numbers follow from the diameter: the stroke is 11 % of it, and the arc runs along the middle of
// the stroke. For 54 the stroke is 5.94 and the arc's box is 54 - 5.94 = 48.06 wide; for 46 they
// are 5.06 and 40.94.
void TestFinancialKpi::donutGeometry_data()
{
    QTest::addColumn<QList<double>>("shares");
    QTest::addColumn<QSizeF>("size");
    // Each arc as (start, sweep) in units of π, clockwise from three o'clock.
    QTest::addColumn<QList<QPointF>>("arcs");
    QTest::addColumn<double>("stroke");
    QTest::addColumn<QRectF>("arcRect");

    const QRectF ring54(27 - 48.06 / 2, 27 - 48.06 / 2, 48.06, 48.06);
    // The sum is 4, so a share of 1 sweeps 1/4 of 2π = 0.5π and the share of 2 sweeps π. The first
    // arc starts at -0.5π, which is twelve o'clock, and each next one starts where the last ended.
    QTest::newRow("quarter, quarter, half") << QList<double>{1, 1, 2} << QSizeF(54, 54)
                                            << QList<QPointF>{{-0.5, 0.5}, {0, 0.5}, {0.5, 1}} << 5.94 << ring54;
    QTest::newRow("scale does not matter") << QList<double>{25, 25, 50} << QSizeF(54, 54)
                                           << QList<QPointF>{{-0.5, 0.5}, {0, 0.5}, {0.5, 1}} << 5.94 << ring54;
    // The sum is still 4: 3 sweeps 1.5π from -0.5π to π, and 1 sweeps the remaining 0.5π. The
    // zeros leave neither an empty arc nor a gap.
    QTest::newRow("zero shares skipped")
        << QList<double>{0, 3, 0, 1} << QSizeF(54, 54) << QList<QPointF>{{-0.5, 1.5}, {1, 0.5}} << 5.94 << ring54;
    QTest::newRow("single share is a full ring") << QList<double>{7} << QSizeF(46, 46)
                                                 << QList<QPointF>{{-0.5, 2}} << 5.06
                                                 << QRectF(23 - 40.94 / 2, 23 - 40.94 / 2, 40.94, 40.94);
    // A zero sum must not be divided by. The stroke and the ring's box are still expected, only
    // the list of arcs is empty.
    QTest::newRow("all shares zero draw nothing") << QList<double>{0, 0} << QSizeF(54, 54) << QList<QPointF>{}
                                                  << 5.94 << ring54;
    QTest::newRow("no segments draw nothing") << QList<double>{} << QSizeF(54, 54) << QList<QPointF>{} << 5.94
                                              << ring54;
    // The smaller side is the diameter; the ring stays centred in the wider area.
    QTest::newRow("wide area") << QList<double>{1} << QSizeF(100, 54) << QList<QPointF>{{-0.5, 2}} << 5.94
                               << QRectF(50 - 48.06 / 2, 27 - 48.06 / 2, 48.06, 48.06);
}

void TestFinancialKpi::donutGeometry()
{
    QFETCH(QList<double>, shares);
    QFETCH(QSizeF, size);
    QFETCH(QList<QPointF>, arcs);
    QFETCH(double, stroke);
    QFETCH(QRectF, arcRect);
    const QList<FinancialKpiDonutSegment> segments = segmentsOf(shares);
    // geometry() needs no painter, so the arcs can be compared as numbers.
    const FinancialKpiDonutGeometry g = FinancialKpiDonutPainter(segments).geometry(size);
    QCOMPARE(g.strokeWidth, stroke);
    QCOMPARE(g.arcRect, arcRect);
    // A mismatch returns from the test here, which keeps the loop below from indexing past the end
    // of g.arcs.
    QCOMPARE(g.arcs.size(), arcs.size());
    // Zero shares give no arc, so their colours are dropped to line the list up with the arcs. For
    // {0, 3, 0, 1} the second and fourth colours remain.
    QList<QColor> expectedColors;
    for (const FinancialKpiDonutSegment &s : segments)
        if (s.pct > 0)
            expectedColors << s.color;
    for (int i = 0; i < arcs.size(); ++i) {
        // QCOMPARE on doubles allows a relative error only, so an expected 0 has to be met
        // exactly. Here -π/2 + π/2 gives exactly 0 for the second quarter.
        QCOMPARE(g.arcs[i].startAngle / pi, arcs[i].x());
        QCOMPARE(g.arcs[i].sweepAngle / pi, arcs[i].y());
        QCOMPARE(g.arcs[i].color, expectedColors[i]);
    }
}

// What is drawn: the first quarter right of twelve o'clock, the second below three o'clock, the half on the left.
void TestFinancialKpi::donutPaintsClockwiseFromTop()
{
    // The shares match the first geometry row, so each probe below has a known owner: the arcs run
    // from -π/2 to 0, from 0 to π/2, and from π/2 round to 3π/2.
    const QList<FinancialKpiDonutSegment> segments = segmentsOf({1, 1, 2});
    QImage image(54, 54, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        FinancialKpiDonutPainter(segments).paint(&painter, QSizeF(54, 54));
    }
    // Radius of the stroke's middle, 24.03, where a probe is 2.97 away from both edges and
    // antialiasing cannot blend the colour.
    const double r = 48.06 / 2;
    // Image y grows downwards, so a negative angle lies above the centre and growing angles run
    // clockwise. For -π/4 the point is (27 + 16.99, 27 - 16.99), which truncates to pixel (43,
    // 10).
    auto at = [&](double angle) {
        return image.pixelColor(int(27 + r * std::cos(angle)), int(27 + r * std::sin(angle))).rgb();
    };
    QCOMPARE(at(-pi / 4), segments[0].color.rgb());
    QCOMPARE(at(pi / 4), segments[1].color.rgb());
    QCOMPARE(at(3 * pi / 4), segments[2].color.rgb());
    // The half covers both left quadrants, so it is probed below and above nine o'clock. -3π/4 is
    // the same direction as 5π/4, inside its range of π/2 to 3π/2.
    QCOMPARE(at(-3 * pi / 4), segments[2].color.rgb());
    QCOMPARE(image.pixelColor(27, 27).alpha(), 0);
    // A ring, not a pie: inside the stroke's inner edge (radius 21.06) nothing is drawn.
    QCOMPARE(image.pixelColor(27 - 19, 27).alpha(), 0);
    // The outer edge is at 24.03 + 2.97 = 27 from the centre, so the ring reaches the first column
    // of the image and uses the whole size it was given.
    QVERIFY(image.pixelColor(0, 27).alpha() > 0);

    // Whole images are compared, so a single stray pixel, such as a round cap left by a
    // zero-length arc, fails the test.
    QImage empty(54, 54, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    {
        QPainter painter(&empty);
        FinancialKpiDonutPainter(segmentsOf({0, 0})).paint(&painter, QSizeF(54, 54));
    }
    QImage blank(54, 54, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    QCOMPARE(empty, blank);
}

// A repaint is due when the lists differ in a colour, a share or their length. The added zero
// segment counts as a change although it has no arc to draw: the lists are compared, not the
// resulting picture.
void TestFinancialKpi::shouldRepaint_data()
{
    QTest::addColumn<QList<FinancialKpiDonutSegment>>("before");
    QTest::addColumn<QList<FinancialKpiDonutSegment>>("after");
    QTest::addColumn<bool>("repaint");
    const QList<FinancialKpiDonutSegment> base = segmentsOf({1, 2});
    QList<FinancialKpiDonutSegment> recoloured = base;
    recoloured[1].color = argb(0xFF000000);
    QList<FinancialKpiDonutSegment> reshared = base;
    reshared[0].pct = 1.5;
    QTest::newRow("same shares and colours") << base << segmentsOf({1, 2}) << false;
    QTest::newRow("one colour changed") << base << recoloured << true;
    QTest::newRow("one share changed") << base << reshared << true;
    QTest::newRow("one segment more") << base << segmentsOf({1, 2, 0}) << true;
    QTest::newRow("both empty") << QList<FinancialKpiDonutSegment>{} << QList<FinancialKpiDonutSegment>{} << false;
}

void TestFinancialKpi::shouldRepaint()
{
    QFETCH(QList<FinancialKpiDonutSegment>, before);
    QFETCH(QList<FinancialKpiDonutSegment>, after);
    QFETCH(bool, repaint);
    // The new painter is asked about the old one, in that order.
    QCOMPARE(FinancialKpiDonutPainter(after).shouldRepaint(FinancialKpiDonutPainter(before)), repaint);
}

// Both limits belong to the higher band: 720 already gives 136 and 420 already gives 120. The rows
// sit on each limit and one below it, where a wrong comparison would show.
void TestFinancialKpi::cardHeight_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1280") << 1280.0 << 136;
    QTest::newRow("720") << 720.0 << 136;
    QTest::newRow("719") << 719.0 << 120;
    QTest::newRow("420") << 420.0 << 120;
    QTest::newRow("419") << 419.0 << 116;
    QTest::newRow("0") << 0.0 << 116;
}

void TestFinancialKpi::cardHeight()
{
    QFETCH(double, width);
    QFETCH(int, height);
    QCOMPARE(FinancialKpiTheme::cardHeight(width), height);
}

// The two flags act separately. Padding and gap follow destacado alone, while compact takes 2 off
// the icon, 1 off title and detail, and 1 off the plain value but 2 off the destacado one (15 to
// 13).
void TestFinancialKpi::glassMetric_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("destacado");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QList<double>>("sizes"); // icon, title, value, detail, gap
    QTest::addColumn<QMargins>("padding");
    QTest::addColumn<QString>("shownDetail");
    QTest::newRow("plain") << false << false << QString() << QList<double>{22, 11, 12, 10, 2} << QMargins(10, 8, 10, 8)
                           << QString();
    // The spaces around the detail are cut, and a detail of spaces only, as in the compact row,
    // counts as none.
    QTest::newRow("destacado") << false << true << QStringLiteral("  3 de 5  ") << QList<double>{26, 12, 15, 10, 3}
                               << QMargins(8, 6, 8, 6) << QStringLiteral("3 de 5");
    QTest::newRow("compact") << true << false << QStringLiteral("   ") << QList<double>{20, 10, 11, 9, 2}
                             << QMargins(10, 8, 10, 8) << QString();
    QTest::newRow("compact destacado") << true << true << QStringLiteral("Pagado") << QList<double>{24, 11, 13, 9, 3}
                                       << QMargins(8, 6, 8, 6) << QStringLiteral("Pagado");
}

void TestFinancialKpi::glassMetric()
{
    QFETCH(bool, compact);
    QFETCH(bool, destacado);
    QFETCH(QString, detail);
    QFETCH(QList<double>, sizes);
    QFETCH(QMargins, padding);
    QFETCH(QString, shownDetail);
    QWidget top;
    KorvanSurface *card = FinancialKpiTheme::glassMetric(&top, compact, QStringLiteral("payments_outlined"),
                                                         argb(0xFF43A047), QStringLiteral("Pagado"),
                                                         QStringLiteral("S/ 1,250.00"), 132.4, 119.6, destacado, detail);
    // Fractional sizes are rounded to the nearest pixel, not cut: 132.4 becomes 132 and 119.6
    // becomes 120.
    QCOMPARE(card->size(), QSize(132, 120));
    QCOMPARE(card->padding(), padding);
    auto *content = card->findChild<FinancialKpiMetricContent *>();
    QVERIFY(content);
    const FinancialKpiMetricSizes s = content->sizes();
    QCOMPARE(QList<double>({double(s.icon), s.titleSize, s.valueSize, s.detailSize, double(s.gap)}), sizes);
    QCOMPARE(content->hasDetail(), !shownDetail.isEmpty());
    QCOMPARE(content->detailText(), shownDetail);
    // Only the destacado value is set tighter; its weight is 800 in both cases.
    QCOMPARE(content->valueStyle().letterSpacing, destacado ? -0.4 : 0.0);
    QCOMPARE(content->valueStyle().weight, 800);
    QCOMPARE(content->titleStyle().color, KorvanTheme::of(content).scheme.onSurfaceVariant);
}

// A card given new figures paints as one made with them, and a blank detail takes its line away.
void TestFinancialKpi::metricTakesNewFigures()
{
    Window w(700);
    // Builds a card without a parent and lets the layout adopt it. Both cards get the same size,
    // icon and title, so value and detail are all that can make their images differ.
    const auto metric = [&](const QString &value, const QString &detail) {
        KorvanSurface *card = FinancialKpiTheme::glassMetric(nullptr, false, QStringLiteral("payments_outlined"),
                                                             argb(0xFF43A047), QStringLiteral("Pagado"), value, 150,
                                                             136, false, detail);
        w.layout->addWidget(card);
        return card;
    };
    KorvanSurface *kept = metric(QStringLiteral("S/ 10.00"), {});
    KorvanSurface *made = metric(QStringLiteral("S/ 1,250.00"), QStringLiteral("3 de 5"));
    w.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    // The setters live on the content widget inside the surface, so an update keeps the card
    // itself and its place in the layout.
    auto *content = qobject_cast<FinancialKpiMetricContent *>(kept->child());
    QVERIFY(content);
    content->setValue(QStringLiteral("S/ 1,250.00"));
    content->setDetail(QStringLiteral("  3 de 5 "));
    QCOMPARE(content->valueText(), QStringLiteral("S/ 1,250.00"));
    QCOMPARE(content->detailText(), QStringLiteral("3 de 5"));
    // Comparing pictures also catches a setter that stores the new text but leaves the old one, or
    // the old layout, on screen.
    QCOMPARE(kept->grab().toImage(), made->grab().toImage());
    content->setDetail(QStringLiteral("   "));
    QVERIFY(!content->hasDetail());
    // The other card still shows its detail line, so the pictures must part again once this one
    // has lost its own.
    QVERIFY(kept->grab().toImage() != made->grab().toImage());
}

// The second line of text is the trimmed subtitle, or the share in percent when the subtitle is
// missing or blank. The rows also mix compact, active and the three kinds of share list: normal,
// empty and all zero.
void TestFinancialKpi::donutCardRules_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("filterActive");
    QTest::addColumn<QList<double>>("shares");
    QTest::addColumn<std::optional<QString>>("subtitulo");
    QTest::addColumn<QString>("secondaryLine");
    QTest::newRow("idle, no subtitle") << false << false << QList<double>{3, 1} << std::optional<QString>()
                                       << QStringLiteral("35% del total");
    QTest::newRow("active, blank subtitle") << false << true << QList<double>{3, 1}
                                            << std::optional<QString>(QStringLiteral("   "))
                                            << QStringLiteral("35% del total");
    QTest::newRow("compact, subtitle trimmed") << true << false << QList<double>{}
                                               << std::optional<QString>(QStringLiteral(" 4 clientes "))
                                               << QStringLiteral("4 clientes");
    QTest::newRow("compact active, all zero") << true << true << QList<double>{0, 0} << std::optional<QString>()
                                              << QStringLiteral("35% del total");
}

void TestFinancialKpi::donutCardRules()
{
    QFETCH(bool, compact);
    QFETCH(bool, filterActive);
    QFETCH(QList<double>, shares);
    QFETCH(std::optional<QString>, subtitulo);
    QFETCH(QString, secondaryLine);
    QWidget top;
    FinancialKpiDonutFilterCardFields f = cardFields();
    f.compact = compact;
    f.filterActive = filterActive;
    f.segments = segmentsOf(shares);
    f.subtitulo = subtitulo;
    FinancialKpiDonutFilterCard *card = FinancialKpiTheme::donutFilterCard(&top, f);
    // Read through the card, so the expected colours come from the theme the card itself resolves.
    const KorvanColorScheme s = KorvanTheme::of(card).scheme;

    QCOMPARE(card->size(), QSize(150, 136));
    // Compact changes the ring and the gap only. The card's size comes from the fields and stays
    // 150 by 136 in all rows.
    QCOMPARE(card->donutSide(), compact ? 46 : 54);
    QCOMPARE(card->verticalGap(), compact ? 2 : 4);
    QCOMPARE(card->secondaryLine(), secondaryLine);
    QCOMPARE(card->toolTip(), QStringLiteral("Filtrar Estado"));
    QCOMPARE(card->filterIconColor(), filterActive ? f.tint : s.onSurfaceVariant);
    // The glass card's selected look, exactly while the filter is in effect.
    const KorvanGlassColors glass = KorvanPanels::glassCardColors(card, f.tint, filterActive);
    QCOMPARE(card->surface()->look().border, glass.border);
    QCOMPARE(card->surface()->look().borderWidth, glass.borderWidth);
    QCOMPARE(card->surface()->padding(), QMargins(8, 8, 8, 8));
    // An empty list and an all-zero list are different cases: the first gets a placeholder ring,
    // the second is kept and draws nothing.
    if (shares.isEmpty()) {
        // No segments: one grey slice, a full ring.
        QCOMPARE(card->displayedSegments().size(), 1);
        QCOMPARE(card->displayedSegments()[0].color, withAlpha(s.outlineVariant, 0.38));
        QCOMPARE(card->displayedSegments()[0].pct, 1.0);
    } else {
        // Given segments are drawn as they are, all-zero ones as no ring at all.
        QCOMPARE(card->displayedSegments(), f.segments);
    }
}

// setFields has to leave the card in the state a new card with those fields would have, including
// its surface, its icon colour and its scale.
void TestFinancialKpi::donutCardFollowsNewFields()
{
    Window w(1280);
    FinancialKpiDonutFilterCard *card = FinancialKpiTheme::donutFilterCard(&w.top, cardFields());
    w.layout->addWidget(card);
    w.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    // setFields replaces the surface and destroys the old one before it returns, which the
    // QPointer shows by turning null. Code that keeps a surface pointer across setFields would be
    // left with a dangling one.
    QPointer<KorvanSurface> before = card->surface();
    // A copy, so the edits below have no effect on the card until they are handed back through
    // setFields.
    FinancialKpiDonutFilterCardFields f = card->fields();
    f.filterActive = true;
    f.valueLabel = QStringLiteral("Borrador");
    card->setFields(f);
    QVERIFY(!before);
    QCOMPARE(card->surface()->look().borderWidth, KorvanPanels::glassCardColors(card, f.tint, true).borderWidth);
    // The new surface must be given the card's full area at once; no resize event comes to do it,
    // as the card's own size has not changed.
    QCOMPARE(card->surface()->geometry(), card->rect());
    QCOMPARE(card->filterIconColor(), f.tint);
    // It paints as a card made with the new fields.
    FinancialKpiDonutFilterCard *made = FinancialKpiTheme::donutFilterCard(&w.top, f);
    w.layout->addWidget(made);
    // Lets the layout place and size the second card before both are grabbed.
    QCoreApplication::processEvents();
    QCOMPARE(card->grab().toImage(), made->grab().toImage());
    // A short card scales its column down, never up.
    QCOMPARE(card->contentScale(), 1.0);
    // With 8 px of padding above and below, 60 leaves 44 px, less than the 54 px ring alone, so
    // the column has to shrink.
    f.height = 60;
    card->setFields(f);
    QCoreApplication::processEvents();
    QVERIFY(card->contentScale() < 1.0);
}

// received lists the values the selection callback should get. Only an entry carrying data reports
// one: an entry without data and a closed menu both leave the list empty, with no default value
// such as 0 sent in their place.
void TestFinancialKpi::donutCardMenu_data()
{
    QTest::addColumn<QString>("choice"); // "pick", "noData", "dismiss"
    QTest::addColumn<QList<int>>("received");
    QTest::newRow("picking an entry") << QStringLiteral("pick") << QList<int>{2};
    QTest::newRow("an entry without a value") << QStringLiteral("noData") << QList<int>{};
    QTest::newRow("dismissing the menu") << QStringLiteral("dismiss") << QList<int>{};
}

void TestFinancialKpi::donutCardMenu()
{
    QFETCH(QString, choice);
    QFETCH(QList<int>, received);
    Window w(1280);
    QList<int> values;
    int builds = 0;
    FinancialKpiDonutFilterCardFields f = cardFields();
    // Runs once per opening, so the entries can reflect the state at that moment. A failing
    // QVERIFY in here leaves only the lambda, but it still marks the test as failed.
    f.menuItemsBuilder = [&](QMenu *menu, QWidget *context) {
        ++builds;
        QVERIFY(context);
        menu->addAction(QStringLiteral("Borrador"))->setData(1);
        menu->addAction(QStringLiteral("Confirmado"))->setData(2);
        menu->addAction(QStringLiteral("Sin valor"));
    };
    // The template argument is the type in which the chosen entry's data reaches the callback, so
    // it has to match what the builder passes to setData.
    FinancialKpiDonutFilterCard *card =
        FinancialKpiTheme::donutFilterCard<int>(&w.top, f, [&](const int &value) { values << value; });
    w.layout->addWidget(card);
    w.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    QList<QMenu *> opened;
    connect(card, &FinancialKpiDonutFilterCard::menuOpened, this, [&](QMenu *menu) { opened << menu; });

    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    // The menu opens after the current frame, not during the tap.
    QCOMPARE(opened.count(), 0);
    QCOMPARE(builds, 0);
    // Runs the event loop until the delayed opening has happened, or fails after the timeout.
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(builds, 1);
    QMenu *menu = opened.first();
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 3);
    // The menu covers the card from its top left corner instead of opening at the pointer, which
    // was clicked at the centre.
    QCOMPARE(menu->pos(), card->mapToGlobal(QPoint(0, 0)));
    // Entries are indexed in the order the builder added them: 1 carries the value 2, and 2 has no
    // data.
    if (choice == QLatin1String("pick"))
        menu->actions()[1]->trigger();
    else if (choice == QLatin1String("noData"))
        menu->actions()[2]->trigger();
    else
        menu->close();
    QCoreApplication::processEvents();
    QCOMPARE(values, received);
}

// The opening is still pending when the card is deleted. It has to lapse with the card: if it ran,
// it would work on a destroyed widget, and the builder would count up.
void TestFinancialKpi::donutCardGoneBeforeFrame()
{
    Window w(1280);
    int builds = 0;
    FinancialKpiDonutFilterCardFields f = cardFields();
    f.menuItemsBuilder = [&](QMenu *menu, QWidget *) {
        ++builds;
        menu->addAction(QStringLiteral("Borrador"))->setData(1);
    };
    auto *card = FinancialKpiTheme::donutFilterCard(&w.top, f);
    w.layout->addWidget(card);
    w.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    // No events may be processed between the click and this line, or the menu would open first and
    // the test would miss its case.
    delete card;
    QCoreApplication::processEvents();
    QCOMPARE(builds, 0);
}

void TestFinancialKpi::rowWheel_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("notches"); // wheel towards the user
    QTest::addColumn<int>("startAt");
    QTest::addColumn<bool>("moves");
    QTest::newRow("cards fit: the row stays") << 2 << 1 << 0 << false;
    QTest::newRow("wheel down scrolls right") << 12 << 1 << 0 << true;
    QTest::newRow("wheel up at the start stays at 0") << 12 << -1 << 0 << false;
    QTest::newRow("clamped at the end") << 12 << 50 << 0 << true;
}

// Sends one wheel event to the viewport and checks the position, whether the event was taken, and
// the edge fades against the same expected position.
void TestFinancialKpi::rowWheel()
{
    QFETCH(int, cards);
    QFETCH(int, notches);
    QFETCH(int, startAt);
    QFETCH(bool, moves);
    Window w(700);
    QList<QWidget *> list;
    for (int i = 0; i < cards; ++i)
        list << FinancialKpiTheme::glassMetric(nullptr, false, QStringLiteral("payments_outlined"), argb(0xFF1E88E5),
                                               QStringLiteral("Total"), QString::number(i), 140, 120);
    FinancialKpiRow *row = FinancialKpiTheme::rowHScroll(list, &w.top);
    w.layout->addWidget(row);
    w.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    QScrollBar *bar = row->horizontalScrollBar();
    // Twelve cards need at least 12 * 140 = 1680 px and overflow the 700 px window; two need 280
    // and fit.
    QCOMPARE(bar->maximum() > 0, cards > 2);
    // The strip is 6 px higher than its 120 px cards.
    QCOMPARE(row->height(), 126);
    bar->setValue(startAt);
    const QPoint at = row->viewport()->rect().center();
    // A notch is 120 in Qt's angle delta, and a negative y means towards the user. The pixel delta
    // is left empty, as with an ordinary mouse wheel, so the row has to work from the angle.
    QWheelEvent wheel(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(row->viewport(), &wheel);
    // One unit of delta moves the row one pixel: one notch gives 120, while 50 notches would give
    // 6000 and stop at the bar's maximum.
    const int expected = moves ? std::min(bar->maximum(), startAt + 120 * notches) : startAt;
    QCOMPARE(bar->value(), expected);
    // Where the row cannot move, the wheel is left to the screen's scroller.
    QCOMPARE(wheel.isAccepted(), bar->maximum() > 0);
    // A fade marks each edge with cards behind it, and only such an edge.
    QCOMPARE(row->startFade()->isVisibleTo(row), expected > 0);
    QCOMPARE(row->endFade()->isVisibleTo(row), expected < bar->maximum());
    if (row->endFade()->isVisibleTo(row))
        QCOMPARE(row->endFade()->geometry().right(), row->viewport()->geometry().right());
    if (cards == 2) {
        // A short row sits in the middle of the strip.
        const int left = list.first()->geometry().left();
        // QRect::right() is left + width - 1, hence the extra 1. An odd remainder cannot be split
        // evenly, so the two sides may differ by one pixel.
        const int right = row->widget()->width() - list.last()->geometry().right() - 1;
        QVERIFY(std::abs(left - right) <= 1);
    }
}

// Without an offered width the strip takes the window's width less 32, raised to 200 and then
// capped at the window. For 220 that is 188, raised to 200; for 150 it is 118, raised to 200, then
// cut to 150. The cap has to come last.
void TestFinancialKpi::rowMinimumWidth_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("minimum");
    QTest::newRow("offered width wins") << 1280 << 500 << 500;
    QTest::newRow("no width: window less insets") << 1280 << 0 << 1248;
    QTest::newRow("narrow window") << 390 << 0 << 358;
    QTest::newRow("at least 200") << 220 << 0 << 200;
    QTest::newRow("never wider than the window") << 150 << 0 << 150;
}

void TestFinancialKpi::rowMinimumWidth()
{
    QFETCH(int, window);
    QFETCH(int, offered);
    QFETCH(int, minimum);
    // The window is not shown; the width is looked up from the child's window, whose resize takes
    // effect while hidden.
    QWidget top;
    top.resize(window, 300);
    auto *child = new QWidget(&top);
    QCOMPARE(FinancialKpiRow::minimumStripWidth(child, offered), minimum);
}

// The circle's end edge lies 4 px further out than the inset: 0 - 4 = -4, past the row's end, and
// 12 - 4 = 8 inside it.
void TestFinancialKpi::clearOverlay_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("endInset");
    QTest::addColumn<int>("endOffset"); // the circle's end edge from the row's end, inwards
    QTest::newRow("inactive") << false << 0 << 0;
    QTest::newRow("active, no inset: 4 beyond the end") << true << 0 << -4;
    QTest::newRow("active, inset 12: 8 inside") << true << 12 << 8;
}

void TestFinancialKpi::clearOverlay()
{
    QFETCH(bool, active);
    QFETCH(int, endInset);
    QFETCH(int, endOffset);
    Window w(700);
    // The wide top margin leaves room in the window for the part of the button that stands above
    // the row, so it can be seen and clicked.
    w.layout->setContentsMargins(16, 40, 16, 16);
    auto *row = FinancialKpiTheme::rowHScroll(
        {FinancialKpiTheme::glassMetric(nullptr, false, QStringLiteral("payments_outlined"), argb(0xFF1E88E5),
                                        QStringLiteral("Total"), QStringLiteral("S/ 10.00"), 140, 120)});
    int clears = 0;
    auto *overlay = FinancialKpiTheme::kpiRowWithClearOverlay(&w.top, row, [&] { ++clears; }, active, endInset);
    w.layout->addWidget(overlay);
    w.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    QCOMPARE(overlay->row(), row);
    if (!active) {
        QVERIFY(!overlay->clearButton());
        // Searches the whole window, so a hidden button or one parented outside the overlay would
        // be found as well.
        QVERIFY(!w.top.findChild<FinancialKpiClearFiltersButton *>());
        return;
    }
    FinancialKpiClearFiltersButton *button = overlay->clearButton();
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QCOMPARE(button->toolTip(), QStringLiteral("Limpiar filtros"));
    // The circle in the row's coordinates: 8 px above its top edge.
    const QRect circle(overlay->mapFromGlobal(button->mapToGlobal(button->circleRect().topLeft())),
                       button->circleRect().size());
    QCOMPARE(circle.size(), QSize(32, 32));
    QCOMPARE(circle.top(), -8);
    // Positive means inside the row's end. right() names the last pixel covered, so 1 is added to
    // get the edge.
    QCOMPARE(overlay->width() - (circle.right() + 1), endOffset);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->circleRect().center());
    QCOMPARE(clears, 1);
    // The corners outside the circle are not the button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(clears, 1);
    // The button goes with the overlay.
    QPointer<FinancialKpiClearFiltersButton> alive(button);
    delete overlay;
    QVERIFY(!alive);
}

// The clear button comes with the filters and goes with them, from its own click too.
void TestFinancialKpi::clearOverlayComesAndGoes()
{
    Window w(700);
    w.layout->setContentsMargins(16, 40, 16, 16);
    auto *row = FinancialKpiTheme::rowHScroll(
        {FinancialKpiTheme::glassMetric(nullptr, false, QStringLiteral("payments_outlined"), argb(0xFF1E88E5),
                                        QStringLiteral("Total"), QStringLiteral("S/ 10.00"), 140, 120)});
    int clears = 0;
    // Declared before the call because the callback refers to it by reference; by the time a click
    // runs the callback, the pointer has been assigned.
    FinancialKpiRowWithClearOverlay *overlay = nullptr;
    overlay = FinancialKpiTheme::kpiRowWithClearOverlay(
        &w.top, row,
        [&] {
            ++clears;
            overlay->setActive(false);
        },
        false, 12);
    w.layout->addWidget(overlay);
    w.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    QVERIFY(!overlay->isActive());
    // The second round shows that switching off leaves the overlay able to make a new, working
    // button.
    for (int round = 1; round <= 2; ++round) {
        overlay->setActive(true);
        const QPointer<FinancialKpiClearFiltersButton> button = overlay->clearButton();
        QVERIFY(button);
        QVERIFY(button->isVisible());
        // Where an overlay made active puts it: 8 px above the row, 8 px inside its end.
        const QRect circle(overlay->mapFromGlobal(button->mapToGlobal(button->circleRect().topLeft())),
                           button->circleRect().size());
        QCOMPARE(circle.top(), -8);
        QCOMPARE(overlay->width() - (circle.right() + 1), 8);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->circleRect().center());
        QCOMPARE(clears, round);
        QVERIFY(!overlay->isActive());
        // The callback switched the overlay off from within the button's own click. The overlay
        // lets go of the button at once, but the object may outlive its click handler and
        // disappear later in the event loop, so its end is waited for.
        QVERIFY(!overlay->clearButton());
        QTRY_VERIFY(!button);
    }
}

void TestFinancialKpi::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    for (bool dark : {false, true})
        for (int width : {390, 700, 1280})
            QTest::addRow("%s %d", dark ? "dark" : "light", width) << dark << width;
}

// The KPI strip of a list screen, for a person to look at.
void TestFinancialKpi::gallery()
{
    QFETCH(bool, dark);
    QFETCH(int, width);
    // Has to come before the window and cards are created, so that they are built in the row's
    // theme.
    useTheme(dark);
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    Window w(width, 620);
    // A plain widget is filled with its palette's Window colour only with this set; the colour is
    // the theme's screen background.
    w.top.setAutoFillBackground(true);
    QPalette palette = w.top.palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    w.top.setPalette(palette);
    w.layout->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(&w.top) + QMargins(0, 16, 0, 0));
    // Same limit as the top height band, so 390 and 700 are compact with heights 116 and 120, and
    // 1280 is not, with 136.
    const bool compact = width < 720;
    const int h = FinancialKpiTheme::cardHeight(width);
    const int cw = compact ? 118 : 150;

    auto metric = [&](const QString &icon, quint32 color, const QString &title, const QString &value, bool destacado,
                      const QString &detail) {
        auto *card = FinancialKpiTheme::glassMetric(nullptr, compact, icon, argb(color), title, value, cw, h, destacado,
                                                    detail);
        // The wrapper's right margin makes the 8 px gap between neighbouring cards, which
        // therefore also follows the last one.
        auto *cell = new QWidget;
        auto *l = new QHBoxLayout(cell);
        l->setContentsMargins(0, 0, 8, 0);
        l->addWidget(card);
        return cell;
    };
    auto donut = [&](const QString &title, quint32 tint, bool active, QList<double> shares, const QString &value,
                     int pct, std::optional<QString> subtitulo) {
        FinancialKpiDonutFilterCardFields f;
        f.width = cw;
        f.height = h;
        f.compact = compact;
        f.title = title;
        f.tint = argb(tint);
        f.filterActive = active;
        f.segments = segmentsOf(shares);
        f.valueLabel = value;
        f.sharePercent = pct;
        f.subtitulo = subtitulo;
        auto *cell = new QWidget;
        auto *l = new QHBoxLayout(cell);
        l->setContentsMargins(0, 0, 8, 0);
        l->addWidget(FinancialKpiTheme::donutFilterCard(nullptr, f));
        return cell;
    };

    // Chosen to strain the layout: a destacado value, a blank detail, an active filter, a title
    // and a value too long for their card, and a donut without segments.
    QList<QWidget *> first{
        metric(QStringLiteral("payments_outlined"), 0xFF43A047, QStringLiteral("Pagado"), QStringLiteral("S/ 12,480.50"),
               true, QStringLiteral("18 operaciones")),
        metric(QStringLiteral("schedule"), 0xFFFB8C00, QStringLiteral("Pendiente de pago"),
               QStringLiteral("S/ 3,200.00"), false, QStringLiteral("  ")),
        donut(QStringLiteral("Estado"), 0xFF1E88E5, true, {3, 1, 2}, QStringLiteral("Confirmado"), 50, std::nullopt),
        donut(QStringLiteral("Operación con un título largo"), 0xFF8E24AA, false, {}, QStringLiteral("—"), 0,
              QStringLiteral("Sin datos del periodo")),
        donut(QStringLiteral("Cliente"), 0xFF00897B, false, {5, 1, 1, 1},
              QStringLiteral("Transportes Andinos del Sur S.A.C."), 62, std::nullopt),
    };
    auto *row = FinancialKpiTheme::rowHScroll(first);
    w.layout->addWidget(FinancialKpiTheme::kpiRowWithClearOverlay(&w.top, row, [] {}, true, 12));
    w.layout->addSpacing(24);
    // A short row beside the long one shows centring, an all-zero donut with a blank subtitle, and
    // an overlay without its button.
    QList<QWidget *> second{
        metric(QStringLiteral("account_balance_wallet_outlined"), 0xFF1E88E5, QStringLiteral("Saldo"),
               QStringLiteral("S/ 980.00"), false, {}),
        donut(QStringLiteral("Genérica"), 0xFFE53935, false, {0, 0}, QStringLiteral("Por definir"), 0,
              QStringLiteral("   ")),
    };
    w.layout->addWidget(FinancialKpiTheme::kpiRowWithClearOverlay(&w.top, FinancialKpiTheme::rowHScroll(second), [] {},
                                                                  false));
    w.layout->addStretch();
    w.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));
    // The picture is not compared with anything. A missing file fails the test only when the
    // snapshot directory is set in the environment, so ordinary runs need no output folder.
    const QString path = saveSnapshot(&w.top, QStringLiteral("financial_kpi_%1_%2").arg(dark ? "dark" : "light").arg(width));
    if (!qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QVERIFY(!path.isEmpty());
}

KORVAN_UI_TEST_MAIN(TestFinancialKpi)

} // namespace tst_financial_kpi

#include "tst_financial_kpi.moc"
