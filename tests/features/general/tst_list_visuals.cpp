/*
 * Reads drawing and layout results back from widgets and pixels, so no stored reference picture is
 * needed. Painters draw on a small transparent strip and single pixels are probed for ink, row
 * geometry is compared as plain numbers, and the summary card is measured inside a shown window.
 * Most tests are table driven: the function ending in _data fills the rows, and its namesake runs
 * once per row. The last test saves pictures in both themes when an environment variable names a
 * folder, and puts the light theme back at the end.
 */
#include "features/general/ui/glass_summary_card.h"
#include "features/general/ui/group_list_connector_painter.h"
#include "snapshot.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "widgets/elided_text_label.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace tst_list_visuals {

namespace {

// With a strip of 16 by 40 the trunk's column is x = 8 and the row's middle is y = 20. The probe
// points below are derived from these two sizes.
constexpr int kStripW = 16;
constexpr int kRowH = 40;

// The strip a painter drew on transparent pixels.
template<typename Painter>
QImage paintedStrip(const Painter &painter)
{
    QImage image(kStripW, kRowH, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its pixels uninitialised, so without this fill stray memory could pass for
    // ink.
    image.fill(Qt::transparent);
    QPainter p(&image);
    painter.paint(p, QRectF(0, 0, kStripW, kRowH));
    return image;
}

// Any alpha above zero counts, so a faint antialiased edge is ink too. The colour itself is not
// compared.
bool inked(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) > 0;
}

void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    // Palette and style sheet belong to the application, so they outlast the calling test. A test
    // that turns dark has to turn back for those after it.
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

} // namespace

class TestListVisuals : public QObject
{
    Q_OBJECT
private slots:
    void connectorShapes_data();
    void connectorShapes();
    void groupOfChildren_data();
    void groupOfChildren();
    void repaintOnlyOnChange_data();
    void repaintOnlyOnChange();
    void rowStrips_data();
    void rowStrips();
    void summaryCardSizes_data();
    void summaryCardSizes();
    void snapshots();
};

void TestListVisuals::connectorShapes_data()
{
    // The flag is the second constructor argument of either painter. When true it ends the
    // vertical line at the row's middle: a tee becomes an elbow, and a continued trunk stops
    // halfway.
    QTest::addColumn<QString>("painter");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("trunkBelowMiddle"); // the vertical line goes on past the row's middle
    QTest::addColumn<bool>("branch");           // a horizontal line to the right edge
    QTest::newRow("tee") << "connector" << false << true << true;
    QTest::newRow("elbow") << "connector" << true << false << true;
    QTest::newRow("continuation") << "trunk" << false << true << false;
    QTest::newRow("continuation of a last parent") << "trunk" << true << false << false;
}

void TestListVisuals::connectorShapes()
{
    QFETCH(QString, painter);
    QFETCH(bool, flag);
    const QColor color = QColor::fromRgb(0x20, 0x60, 0xC0);
    // The two painters are distinct types, so each branch instantiates the template and both yield
    // a plain image for the same probes.
    const QImage strip = painter == QLatin1String("connector") ? paintedStrip(GroupListConnectorPainter(color, flag))
                                                               : paintedStrip(GroupListTrunkContinuationPainter(color, flag));
    const int x = kStripW / 2;
    // The trunk always comes in from the top, on the strip's middle.
    QVERIFY(inked(strip, x, 1));
    // Probing at y = 18, two pixels above the middle, shows that the trunk comes down that far in
    // all four shapes.
    QVERIFY(inked(strip, x, kRowH / 2 - 2));
    QVERIFY(!inked(strip, 1, 2));
    // QTEST compares with the named column of the current row, so that column needs no QFETCH. The
    // probe at y = 38 tells a trunk that goes on from one that stopped at y = 20.
    QTEST(inked(strip, x, kRowH - 2), "trunkBelowMiddle");
    // The probe is the last pixel column, x = 15, so a branch that stops short of the right edge
    // fails.
    QTEST(inked(strip, kStripW - 1, kRowH / 2), "branch");
    // Nothing lies to the left below the middle.
    QVERIFY(!inked(strip, 1, kRowH - 2));
}

void TestListVisuals::groupOfChildren_data()
{
    QTest::addColumn<int>("children");
    QTest::addColumn<QString>("shapes");
    QTest::newRow("one child") << 1 << "elbow";
    QTest::newRow("three children") << 3 << "tee,tee,elbow";
}

// The rows of a group, each painted by its own painter, read back from the pixels.
void TestListVisuals::groupOfChildren()
{
    QFETCH(int, children);
    QStringList shapes;
    for (int i = 0; i < children; ++i) {
        // Only the last child gets the flag. With three children i == 2 sets it, giving tee, tee,
        // elbow; with one child i == 0 is already the last, giving a lone elbow.
        const QImage strip = paintedStrip(GroupListConnectorPainter(Qt::black, i == children - 1));
        // One pixel near the bottom of the trunk is enough here, since a connector's two shapes
        // differ in whether the line leaves the row.
        shapes << (inked(strip, kStripW / 2, kRowH - 2) ? QStringLiteral("tee") : QStringLiteral("elbow"));
    }
    QTEST(shapes.join(','), "shapes");
}

void TestListVisuals::repaintOnlyOnChange_data()
{
    QTest::addColumn<QColor>("oldColor");
    QTest::addColumn<bool>("oldFlag");
    QTest::addColumn<QColor>("newColor");
    QTest::addColumn<bool>("newFlag");
    QTest::addColumn<bool>("repaint");
    // The inputs differ by one step of blue, 0x99 against 0x9A. The derived colours must stay
    // distinct too, or the "other colour" row would see no reason to repaint.
    const QColor a = groupListConnectorColor(QColor(0x33, 0x66, 0x99));
    const QColor b = groupListConnectorColor(QColor(0x33, 0x66, 0x9A));
    QTest::newRow("same") << a << false << a << false << false;
    QTest::newRow("other colour") << a << false << b << false << true;
    QTest::newRow("other flag") << a << false << a << true << true;
}

void TestListVisuals::repaintOnlyOnChange()
{
    QFETCH(QColor, oldColor);
    QFETCH(bool, oldFlag);
    QFETCH(QColor, newColor);
    QFETCH(bool, newFlag);
    // The new painter is asked about the old one, the direction in which a change is detected.
    // Both painter types must give the same answer for a row.
    QTEST(GroupListConnectorPainter(newColor, newFlag).shouldRepaint(GroupListConnectorPainter(oldColor, oldFlag)), "repaint");
    QTEST(GroupListTrunkContinuationPainter(newColor, newFlag).shouldRepaint(GroupListTrunkContinuationPainter(oldColor, oldFlag)),
          "repaint");
}

void TestListVisuals::rowStrips_data()
{
    QTest::addColumn<double>("indent");
    QTest::addColumn<bool>("continues");
    QTest::addColumn<double>("connectorLeft");
    QTest::addColumn<double>("contentLeft");
    QTest::addColumn<double>("continuationLine"); // -1: no continuation strip
    // The content starts one strip width after the indent: 12 + 16 = 28. This row expects no
    // continuation although the flag is true, because at this indent no parent trunk runs beside
    // it.
    QTest::newRow("hanging from a group") << 12.0 << true << 12.0 << 28.0 << -1.0;
    // The continuation is centred on the parent's trunk: the parent's strip starts at 12 and is 16
    // wide, so its middle is 12 + 8 = 20.
    QTest::newRow("child of a sub-group") << 28.0 << true << 28.0 << 44.0 << 20.0;
    QTest::newRow("child of a sub-group, parent trunk ended") << 28.0 << false << 28.0 << 44.0 << -1.0;
}

void TestListVisuals::rowStrips()
{
    QFETCH(double, indent);
    QFETCH(bool, continues);
    QFETCH(double, continuationLine);
    // The list's edge at x = 0; the row spans the list's width.
    const GroupListRowStrips strips = GroupListRowStrips::forRow(QRectF(0, 100, 360, 56), indent, continues);
    QTEST(strips.connector.left(), "connectorLeft");
    QTEST(strips.contentLeft, "contentLeft");
    // The horizontal stroke ends where the content begins.
    QCOMPARE(strips.connector.right(), strips.contentLeft);
    QCOMPARE(strips.connector.top(), 100.0);
    QCOMPARE(strips.connector.height(), 56.0);
    // The -1 marks a row without a continuation, so the sign of the expected value says whether
    // the optional must be filled.
    QCOMPARE(strips.continuation.has_value(), continuationLine >= 0);
    if (strips.continuation)
        QCOMPARE(strips.continuation->center().x(), continuationLine);
}

void TestListVisuals::summaryCardSizes_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("withIconColor");
    QTest::addColumn<int>("iconSize");
    QTest::addColumn<double>("valueSize");
    QTest::addColumn<int>("padding");
    QTest::newRow("599 wide: narrow") << 599 << false << 16 << 16.0 << 10;
    // The regular value size is read from the theme, so this row follows a change of the title
    // style, while the narrow size is a fixed 16.
    QTest::newRow("600 wide: regular") << 600 << true << 18 << KorvanTheme::korvanThemeLight().text.titleLarge.size << 14;
}

void TestListVisuals::summaryCardSizes()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, withIconColor);
    QWidget window;
    window.resize(windowWidth, 300);
    auto *layout = new QVBoxLayout(&window);
    const QColor iconColor = QColor(0x10, 0x80, 0x40);
    auto *card = new GlassSummaryCard(QStringLiteral("Saldo"), QStringLiteral("S/ 1,250.00"), QStringLiteral("account_balance_wallet"),
                                      QColor(0x22, 0x55, 0xCC), std::nullopt,
                                      withIconColor ? std::optional<QColor>(iconColor) : std::nullopt);
    layout->addWidget(card);
    window.show();
    // The card picks its sizes by the window's width, so the window must be on screen before
    // anything is measured.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const GlassSummaryCard::Metrics m = card->metrics();
    QTEST(card->iconView()->width(), "iconSize");
    QTEST(m.valueStyle.size, "valueSize");
    QCOMPARE(m.valueStyle.weight, 800);
    QCOMPARE(m.valueStyle.letterSpacing, -0.3);
    QFETCH(int, padding);
    // QTRY_COMPARE keeps the event loop running until the padding matches or time runs out, so a
    // late layout pass is tolerated.
    QTRY_COMPARE(card->panel()->padding(), QMargins(padding, padding, padding, padding));
    // Without a colour of its own the icon is muted.
    QCOMPARE(m.iconColor, withIconColor ? iconColor : KorvanTheme::of(card).scheme.onSurfaceVariant);
    QCOMPARE(card->valueView()->text(), QStringLiteral("S/ 1,250.00"));
    // The window turns narrow: the card follows.
    window.resize(windowWidth == 599 ? 900 : 400, 300);
    // Each row crosses the limit the other way: 599 grows to 900 and the icon becomes 18, while
    // 600 shrinks to 400 and it becomes 16.
    QTRY_COMPARE(card->iconView()->width(), windowWidth == 599 ? 18 : 16);
}

void TestListVisuals::snapshots()
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("KORVAN_SNAPSHOT_DIR not set");
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(420, 360);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new GlassSummaryCard(QStringLiteral("Saldo"), QStringLiteral("S/ 12,480.50"),
                                               QStringLiteral("account_balance_wallet"), QColor(0x22, 0x55, 0xCC),
                                               QColor(0x16, 0xA3, 0x4A)));
        // A group of three children and one of one, drawn as the lists' delegates draw them.
        auto *tree = new QLabel;
        QImage image(380, 5 * kRowH, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is turned into a pixmap.
            QPainter p(&image);
            const QColor color = groupListConnectorColor(KorvanTheme::of(&window).scheme.primary);
            // Row 0 is the heading, so row n reads last[n - 1]. Rows 1 to 3 become tee, tee,
            // elbow, and row 4 is an elbow as an only child.
            const bool last[] = {false, false, true, true};
            int y = 0;
            for (int row = 0; row < 5; ++row, y += kRowH) {
                const QRectF rect(0, y, 380, kRowH);
                if (row == 0) {
                    p.setPen(KorvanTheme::of(&window).scheme.onSurface);
                    p.drawText(rect.adjusted(4, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Pago #120"));
                    continue;
                }
                // Row 4 is indented by 28, one level deeper than the 12 of the others, which is
                // what brings in the continuation strip.
                const GroupListRowStrips strips = GroupListRowStrips::forRow(rect, row == 4 ? 28 : 12, true);
                GroupListConnectorPainter(color, last[row - 1]).paint(p, strips.connector);
                if (strips.continuation)
                    GroupListTrunkContinuationPainter(color, true).paint(p, *strips.continuation);
                p.setPen(KorvanTheme::of(&window).scheme.onSurface);
                p.drawText(QRectF(strips.contentLeft + 6, y, 200, kRowH), Qt::AlignVCenter,
                           QStringLiteral("Gasto %1").arg(row));
            }
        }
        tree->setPixmap(QPixmap::fromImage(image));
        layout->addWidget(tree);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An empty path means that nothing was saved, which fails the test. The theme is part of
        // the name, so the two rounds do not overwrite each other.
        QVERIFY(!saveSnapshot(&window, QStringLiteral("list_visuals_%1").arg(dark ? "dark" : "light")).isEmpty());
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TestListVisuals)

} // namespace tst_list_visuals

#include "tst_list_visuals.moc"
