/*
 * Exercises the cards of a results screen as real, shown widgets: a grid of figures, a section
 * card, an accordion and, in the snapshots only, detail rows, hero cards and an empty state. Most
 * input is sent as mouse events, and the checks read the widgets' state and the lists that their
 * callbacks write to. Those lists are locals captured by pointer or reference, so they are
 * declared before the widgets and outlive them. Values that settle through the event loop, such as
 * sizes and the press scale, are polled with QTRY_COMPARE instead of being read once.
 */
#include "features/general/bento/resultados_bento.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace tst_resultados_bento {

using namespace test_support;

namespace {

// Builds four tiles of which only the last, "Rechazados", has an action: it appends its label to
// tocados. The others carry an empty function, which is what makes a tile not tappable. The action
// keeps the pointer, so tocados must live as long as the tiles.
QList<ResultadosBentoKpiTile> cuatro(QStringList *tocados)
{
    QList<ResultadosBentoKpiTile> tiles;
    for (const QString &l : {QStringLiteral("Emitidos"), QStringLiteral("Aceptados"), QStringLiteral("Pendientes"),
                             QStringLiteral("Rechazados")})
        tiles.append({l, QStringLiteral("12"), QStringLiteral("verified_outlined"), QColor(0x7C3AED),
                      l == QLatin1String("Rechazados") ? std::function<void()>([tocados, l] { *tocados << l; })
                                                       : std::function<void()>()});
    return tiles;
}

} // namespace

class TstResultadosBento : public QObject
{
    Q_OBJECT
private slots:
    void gridPorAncho_data();
    void gridPorAncho();
    void soloTilesConDestinoResponden();
    void presionEncoge();
    void seccionConOpciones();
    void acordeonCreaCuerpoAlAbrir();
    void snapshots();
};

void TstResultadosBento::gridPorAncho_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("height");
    // Geometry of the last tile. Its corner and size depend on the column width, the gap and the
    // row height together, so one rectangle checks the whole arrangement.
    QTest::addColumn<QRect>("cuarto");
    // Two columns: cells (w - 8) / 2 wide, 1.68 as wide as high.
    QTest::newRow("899 two columns") << 899 << false << 2 * int(445 / 1.68) + 8
                                     << QRect(453, int(445 / 1.68) + 8, 445, int(445 / 1.68));
    // (390 - 8) / 2 = 191 wide and int(191 / 1.68) = 113 high, so the grid is 2 * 113 + 8 = 234
    // high and the fourth tile starts at 199, 121. At 899 the half pixel of 445.5 is dropped
    // before the height is worked out.
    QTest::newRow("390 two columns") << 390 << false << 2 * int(191 / 1.68) + 8
                                     << QRect(199, int(191 / 1.68) + 8, 191, int(191 / 1.68));
    // One row 132 high, 12 apart.
    QTest::newRow("900 one row") << 900 << true << 132 << QRect(3 * (216 + 12), 0, 216, 132);
}

void TstResultadosBento::gridPorAncho()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    QFETCH(int, height);
    QFETCH(QRect, cuarto);
    QStringList tocados;
    QWidget host;
    auto *col = new QVBoxLayout(&host);
    // Without margins the grid is as wide as the window, so the row's width is the width under
    // test.
    col->setContentsMargins(0, 0, 0, 0);
    auto *grid = new ResultadosBentoKpiGrid(cuatro(&tocados), &host);
    col->addWidget(grid);
    // The stretch takes the rest of the 600 pixels; the grid then has to get its height from
    // heightForWidth() and not from the window.
    col->addStretch(1);
    host.resize(width, 600);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTRY_COMPARE(grid->width(), width);
    QCOMPARE(grid->wide(), wide);
    QCOMPARE(grid->heightForWidth(width), height);
    QTRY_COMPARE(grid->height(), height);
    QCOMPARE(grid->tiles().at(3)->geometry(), cuarto);
    for (ResultadosBentoKpiCard *card : grid->tiles())
        QCOMPARE(card->compact(), !wide);
}

void TstResultadosBento::soloTilesConDestinoResponden()
{
    QStringList tocados;
    ResultadosBentoKpiGrid grid(cuatro(&tocados));
    // 1000 is past the 900 breakpoint, so the tiles stand in one row of 132.
    grid.resize(1000, 132);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // All four tiles are clicked, and the single entry in tocados shows that the three without an
    // action swallowed theirs.
    for (ResultadosBentoKpiCard *t : grid.tiles())
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
    QCOMPARE(tocados, QStringList{QStringLiteral("Rechazados")});
    QVERIFY(grid.tiles().at(3)->tappable());
    QVERIFY(!grid.tiles().at(0)->tappable());
    // The keyboard reaches the same action: Return adds the second entry.
    grid.tiles().at(3)->setFocus();
    QTest::keyClick(grid.tiles().at(3), Qt::Key_Return);
    QCOMPARE(tocados.size(), 2);
}

// Pressing shrinks any card, with or without an action; only an action is called on release.
void TstResultadosBento::presionEncoge()
{
    QStringList tocados;
    ResultadosBentoKpiGrid grid(cuatro(&tocados));
    grid.resize(1000, 132);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The card without an action has to come first. The loop checks that tocados is still empty
    // while a card is pressed, which would fail for any card pressed after "Rechazados" was
    // released.
    for (ResultadosBentoKpiCard *card : {grid.tiles().at(0), grid.tiles().at(3)}) {
        QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
        QVERIFY(card->pressed());
        QTRY_COMPARE(card->scale(), ResultadosBentoKpiCard::kPressedScale);
        QVERIFY(tocados.isEmpty());
        QTest::mouseRelease(card, Qt::LeftButton, {}, card->rect().center());
        QVERIFY(!card->pressed());
        QTRY_COMPARE(card->scale(), 1.0);
    }
    QCOMPARE(tocados, QStringList{QStringLiteral("Rechazados")});
    // Released outside: nothing is called, the card grows back.
    ResultadosBentoKpiCard *rechazados = grid.tiles().at(3);
    QTest::mousePress(rechazados, Qt::LeftButton, {}, rechazados->rect().center());
    QTest::mouseRelease(rechazados, Qt::LeftButton, {}, QPoint(-5, -5));
    QVERIFY(!rechazados->pressed());
    QCOMPARE(tocados.size(), 1);
}

void TstResultadosBento::seccionConOpciones()
{
    // Kept in a variable because the card must hand back this very widget from trailing().
    auto *fija = new QLabel(QStringLiteral("S/ 10.00"));
    // With false and true as the first two options the card starts open and its header ignores
    // clicks; the card below passes true and false, starts closed and opens on a click.
    ResultadosBentoSectionCard card(QStringLiteral("insights"), QStringLiteral("Resumen"), new QLabel(QStringLiteral("cuerpo")),
                                    ResultadosBentoSectionCardOptions{false, true, fija});
    card.resize(400, 200);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QCOMPARE(card.trailing(), fija);
    QVERIFY(fija->isVisible() && card.body()->isVisible());
    // As every screen passes it: the header does not react.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(200, 20));
    QVERIFY(card.expanded() && card.body()->isVisible());

    ResultadosBentoSectionCard plegable(QStringLiteral("insights"), QStringLiteral("Resumen"),
                                        new QLabel(QStringLiteral("cuerpo")), ResultadosBentoSectionCardOptions{true, false});
    plegable.resize(400, 200);
    plegable.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plegable));
    QVERIFY(!plegable.expanded() && !plegable.body()->isVisible());
    QTest::mouseClick(&plegable, Qt::LeftButton, {}, QPoint(200, 20));
    QVERIFY(plegable.expanded() && plegable.body()->isVisible());
}

void TstResultadosBento::acordeonCreaCuerpoAlAbrir()
{
    // Counts how many bodies were built, which shows that a body is made on first opening and kept
    // afterwards.
    int hechos = 0;
    QList<int> expandidos;
    QList<ResultadosBentoAccordionSection> secciones;
    for (int i = 0; i < 3; ++i)
        secciones.append({QStringLiteral("description_outlined"), QStringLiteral("Tipo %1").arg(i), QStringLiteral("sub"),
                          QStringLiteral("S/ %1").arg(i), [&hechos] {
                              ++hechos;
                              return new QLabel(QStringLiteral("cuerpo"));
                          },
                          QColor(0x0D9488)});
    // The set names the sections open from the start. Section 2 is built at once but is not
    // reported to the callback: expandidos holds only 0 after the first click.
    ResultadosBentoAccordionPanel panel(secciones, QStringLiteral("S/ 3"), QStringLiteral("Total"), QStringLiteral("3 tipos"),
                                        [&expandidos](int i) { expandidos << i; }, QSet<int>{2});
    QSignalSpy cambios(&panel, &ResultadosBentoAccordionPanel::openChanged);
    panel.resize(600, 600);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Only the section opened from the start has its body.
    QCOMPARE(hechos, 1);
    QVERIFY(!panel.bodyOf(0) && panel.bodyOf(2) && panel.bodyOf(2)->isVisible());
    QTest::mouseClick(panel.header(0), Qt::LeftButton, {}, panel.header(0)->rect().center());
    QVERIFY(panel.isOpen(0));
    QCOMPARE(hechos, 2);
    QCOMPARE(expandidos, QList<int>{0});
    // Closing hides the body, opening again reuses it.
    panel.toggle(0);
    QVERIFY(!panel.bodyOf(0)->isVisible());
    panel.toggle(0);
    QCOMPARE(hechos, 2);
    // The callback runs on opening only, so closing added nothing: two entries for two openings.
    // openChanged also counts the closing, which makes three.
    QCOMPARE(expandidos, (QList<int>{0, 0}));
    QCOMPARE(cambios.size(), 3);
    QCOMPARE(panel.openSections(), (QSet<int>{0, 2}));
    // There are sections 0 to 2 only; toggling an index out of range changes nothing and emits
    // nothing.
    panel.toggle(7);
    QCOMPARE(cambios.size(), 3);
}

void TstResultadosBento::snapshots()
{
    for (const bool dark : {false, true}) {
        // The theme is set before the widgets are made, and each theme gets a new host.
        useTheme(dark);
        QStringList tocados;
        QWidget host;
        auto *col = new QVBoxLayout(&host);
        col->addWidget(new ResultadosBentoKpiGrid(cuatro(&tocados), &host));
        col->addWidget(new ResultadosBentoSectionCard(QStringLiteral("cloud_done_outlined"), QStringLiteral("Sección"),
                                                      new ResultadosBentoDetailRow(QStringLiteral("Aceptados"),
                                                                                   QStringLiteral("12"), QColor(0x2E7D32)),
                                                      &host));
        auto *heroes = new QHBoxLayout;
        heroes->addWidget(new HeroMetricCard(QStringLiteral("Utilidad neta"), QStringLiteral("S/ 12,450.00"),
                                             QStringLiteral("18.2 % del flete"), QColor(0xFF10B981),
                                             QStringLiteral("trending_up"), false, &host));
        // The two hero cards differ in the flag before the parent, so both of its looks are in the
        // picture.
        heroes->addWidget(new HeroMetricCard(QStringLiteral("Gastos"), QStringLiteral("S/ 3,100.50"),
                                             QStringLiteral("4.1 % del flete"), QColor(0xFFB45309),
                                             QStringLiteral("payments_outlined"), true, &host));
        col->addLayout(heroes);
        col->addWidget(new ResultadosBentoEmptyState(QStringLiteral("Sin datos"), QStringLiteral("Nada en este periodo."),
                                                     QStringLiteral("inbox"), &host));
        col->addStretch(1);
        for (const int width : {390, 700, 1280}) {
            host.resize(width, 700);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            // Gives the event loop a moment to lay out and repaint after the resize, since the
            // same host is photographed at three widths.
            QTest::qWait(30);
            saveSnapshot(&host, QStringLiteral("bento_kit_%1_%2").arg(width).arg(dark ? "dark" : "light"));
        }
    }
    // The theme is shared by the whole application, so it goes back to light for whatever runs
    // next.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstResultadosBento)

} // namespace tst_resultados_bento

#include "tst_resultados_bento.moc"
