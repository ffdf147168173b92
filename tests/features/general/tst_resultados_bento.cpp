#include "features/general/bento/resultados_bento.h"
#include "snapshot.h"
#include "theme_test_support.h"
#include "ui_test_main.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace tst_resultados_bento {

using namespace test_support;

namespace {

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
    void acordeonCreaCuerpoAlAbrir();
    void snapshots();
};

void TstResultadosBento::gridPorAncho_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("height");
    QTest::addColumn<QRect>("cuarto");
    // Two columns: cells (w - 8) / 2 wide, 1.68 as wide as high.
    QTest::newRow("899 two columns") << 899 << false << 2 * int(445 / 1.68) + 8
                                     << QRect(453, int(445 / 1.68) + 8, 445, int(445 / 1.68));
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
    col->setContentsMargins(0, 0, 0, 0);
    auto *grid = new ResultadosBentoKpiGrid(cuatro(&tocados), &host);
    col->addWidget(grid);
    col->addStretch(1);
    host.resize(width, 600);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTRY_COMPARE(grid->width(), width);
    QCOMPARE(grid->wide(), wide);
    QCOMPARE(grid->heightForWidth(width), height);
    QTRY_COMPARE(grid->height(), height);
    QCOMPARE(grid->tiles().at(3)->geometry(), cuarto);
}

void TstResultadosBento::soloTilesConDestinoResponden()
{
    QStringList tocados;
    ResultadosBentoKpiGrid grid(cuatro(&tocados));
    grid.resize(1000, 132);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    for (ResultadosBentoKpiTileView *t : grid.tiles())
        QTest::mouseClick(t, Qt::LeftButton, {}, t->rect().center());
    QCOMPARE(tocados, QStringList{QStringLiteral("Rechazados")});
    QVERIFY(grid.tiles().at(3)->tappable());
    QVERIFY(!grid.tiles().at(0)->tappable());
    grid.tiles().at(3)->setFocus();
    QTest::keyClick(grid.tiles().at(3), Qt::Key_Return);
    QCOMPARE(tocados.size(), 2);
}

void TstResultadosBento::acordeonCreaCuerpoAlAbrir()
{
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
    QCOMPARE(expandidos, (QList<int>{0, 0}));
    QCOMPARE(cambios.size(), 3);
    QCOMPARE(panel.openSections(), (QSet<int>{0, 2}));
    panel.toggle(7);
    QCOMPARE(cambios.size(), 3);
}

void TstResultadosBento::snapshots()
{
    for (const bool dark : {false, true}) {
        useTheme(dark);
        QStringList tocados;
        QWidget host;
        auto *col = new QVBoxLayout(&host);
        col->addWidget(new ResultadosBentoKpiGrid(cuatro(&tocados), &host));
        col->addWidget(new ResultadosBentoSectionCard(QStringLiteral("cloud_done_outlined"), QStringLiteral("Sección"),
                                                      new ResultadosBentoDetailRow(QStringLiteral("Aceptados"),
                                                                                   QStringLiteral("12"), QColor(0x2E7D32)),
                                                      &host));
        col->addWidget(new ResultadosBentoEmptyState(QStringLiteral("Sin datos"), QStringLiteral("Nada en este periodo."),
                                                     QStringLiteral("inbox"), &host));
        col->addStretch(1);
        for (const int width : {390, 1000}) {
            host.resize(width, 700);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            QTest::qWait(30);
            saveSnapshot(&host, QStringLiteral("bento_kit_%1_%2").arg(width).arg(dark ? "dark" : "light"));
        }
    }
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TstResultadosBento)

} // namespace tst_resultados_bento

#include "tst_resultados_bento.moc"
