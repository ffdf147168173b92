/*
 * Checks where a flow layout puts fixed-size children, how tall it says it needs to be, and how it
 * treats a hidden child. The data table feeds widths and expected corners to the wrapping test,
 * which asks for the height first and then applies a geometry of that height. Each test builds its
 * own host on the stack, which owns the layout and children, so nothing is shared between cases.
 */
#include "widgets/korvan_flow_layout.h"

#include "ui_test_main.h"

#include <QList>
#include <QTest>
#include <QWidget>

namespace tst_flow_layout {

namespace {

// A child of a fixed size hint, standing for one chip.
class Caja : public QWidget
{
public:
    Caja(QSize hint, QWidget *parent)
        : QWidget(parent)
        , m_hint(hint)
    {
    }
    // Both hints agree, so the layout gets the same size whichever it asks for.
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

} // namespace

class TestFlowLayout : public QObject
{
    Q_OBJECT

private slots:
    void wrapsAtTheRightEdge_data();
    void wrapsAtTheRightEdge();
    void hiddenItemsTakeNoPlace();
};

void TestFlowLayout::wrapsAtTheRightEdge_data()
{
    QTest::addColumn<QList<int>>("anchos");
    QTest::addColumn<int>("anchoArea");
    // Expected top-left corner of every item, as x,y pairs.
    QTest::addColumn<QList<QPoint>>("posiciones");
    QTest::addColumn<int>("alto");

    // Spacing 8 both ways, height 20 per item.
    QTest::newRow("all on one line") << QList<int>{50, 50, 50} << 200
                                     << QList<QPoint>{{0, 0}, {58, 0}, {116, 0}} << 20;
    // 96 + 8 + 96 = 200 fills the width exactly; no spacing is counted after the last item.
    QTest::newRow("exact fit stays on the line") << QList<int>{96, 96} << 200
                                                 << QList<QPoint>{{0, 0}, {104, 0}} << 20;
    QTest::newRow("one pixel over wraps") << QList<int>{96, 97} << 200
                                          << QList<QPoint>{{0, 0}, {0, 28}} << 48;
    // The third item fits beside the second (120 + 8 + 60 = 188), and the height is 3 * 20 + 2 * 8
    // = 76.
    QTest::newRow("three lines") << QList<int>{120, 120, 60, 150} << 200
                                 << QList<QPoint>{{0, 0}, {0, 28}, {128, 28}, {0, 56}} << 76;
    QTest::newRow("wider than the area keeps its own line")
        << QList<int>{300, 40} << 200 << QList<QPoint>{{0, 0}, {0, 28}} << 48;
}

void TestFlowLayout::wrapsAtTheRightEdge()
{
    QFETCH(QList<int>, anchos);
    QFETCH(int, anchoArea);
    QFETCH(QList<QPoint>, posiciones);
    QFETCH(int, alto);

    QWidget host;
    auto *layout = new KorvanFlowLayout(&host, 8, 8);
    QList<Caja *> cajas;
    for (int ancho : anchos) {
        auto *c = new Caja(QSize(ancho, 20), &host);
        layout->addWidget(c);
        cajas.append(c);
    }
    host.resize(anchoArea, 300);
    // Children report themselves hidden until the host is shown, so this precedes measuring.
    host.show();
    QCOMPARE(layout->heightForWidth(anchoArea), alto);
    layout->setGeometry(QRect(0, 0, anchoArea, alto));
    for (int i = 0; i < cajas.size(); ++i) {
        QCOMPARE(cajas[i]->geometry().topLeft(), posiciones[i]);
        // QRect::right() is left + width - 1, hence the strict comparison. The 300 wide item
        // passes only if the layout narrows it to the area.
        QVERIFY2(cajas[i]->geometry().right() < anchoArea, qPrintable(QString::number(i)));
    }
}

void TestFlowLayout::hiddenItemsTakeNoPlace()
{
    QWidget host;
    auto *layout = new KorvanFlowLayout(&host, 8, 8);
    auto *a = new Caja(QSize(120, 20), &host);
    auto *b = new Caja(QSize(120, 20), &host);
    auto *c = new Caja(QSize(60, 20), &host);
    layout->addWidget(a);
    layout->addWidget(b);
    layout->addWidget(c);
    host.resize(200, 300);
    host.show();
    b->hide();
    QCOMPARE(layout->heightForWidth(200), 20);
    layout->setGeometry(QRect(0, 0, 200, 20));
    // 120 + 8 = 128; if b still counted, c would land on a second line at y 28.
    QCOMPARE(c->geometry().topLeft(), QPoint(128, 0));
}

KORVAN_UI_TEST_MAIN(TestFlowLayout)

} // namespace tst_flow_layout

#include "tst_flow_layout.moc"
