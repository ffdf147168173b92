/*
 * Tests the fuel chart at two levels: the pure functions that shorten amounts, word the change
 * between two months and place points, labels and bars, and the card widget that shows the result.
 * The widget tests put a card in a bare window, feed it months through setData or an error through
 * setFailure, and read back its texts, flags and render count. Window width is an input too, since
 * it picks the compact layout.
 */
#include "features/modules/inicio/domain/combustible_chart.h"
#include "features/modules/inicio/ui/inicio_combustible_card.h"

#include "snapshot.h"
#include "theme_test_support.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include "test_main.h"

namespace tst_combustible_card {

using namespace combustible_chart;

namespace {

Decimal soles(double v)
{
    return Decimal::fromDouble(v);
}

// The last two months drive the card's variation: 980 to 3150 is a rise of 2170 / 980, or +221%.
QList<CombustibleMesPunto> seisMeses()
{
    return {{"2026-01", soles(1850)}, {"2026-02", soles(2400.5)}, {"2026-03", soles(0)},
            {"2026-04", soles(12400)}, {"2026-05", soles(980)}, {"2026-06", soles(3150)}};
}

QString mesLargoConAnio(const QString &mes)
{
    return mesLargo(mes) + QStringLiteral(" ") + mes.left(4);
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the rows for its
// namesake, which then runs once per row.
class TstCombustibleCard : public QObject
{
    Q_OBJECT

private slots:
    void montoCorto_data()
    {
        QTest::addColumn<double>("monto");
        QTest::addColumn<QString>("texto");
        QTest::newRow("999") << 999.0 << "999";
        QTest::newRow("1000") << 1000.0 << "1.0k";
        QTest::newRow("2500") << 2500.0 << "2.5k";
        // One decimal is kept below 10000, so 9999 rounds up to 10.0k; from 10000 on the decimals
        // go.
        QTest::newRow("9999") << 9999.0 << "10.0k";
        QTest::newRow("10000") << 10000.0 << "10k";
        QTest::newRow("12400") << 12400.0 << "12k";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void montoCorto()
    {
        QFETCH(double, monto);
        QFETCH(QString, texto);
        QCOMPARE(combustible_chart::montoCorto(soles(monto)), texto);
    }

    void variacion_data()
    {
        QTest::addColumn<double>("anterior");
        QTest::addColumn<double>("ultimo");
        QTest::addColumn<bool>("compacto");
        QTest::addColumn<int>("tendencia");
        QTest::addColumn<QString>("texto");
        // A previous month of zero gives nothing to divide by, so the rise counts as +100%.
        QTest::newRow("from zero") << 0.0 << 350.0 << false << int(Tendencia::sube) << "+100% vs mes ant.";
        QTest::newRow("to zero") << 350.0 << 0.0 << false << int(Tendencia::baja) << QString::fromUtf8("\u2212100% vs mes ant.");
        QTest::newRow("both zero") << 0.0 << 0.0 << false << int(Tendencia::igual) << QString::fromUtf8("Sin variación");
        // 0.01 over 100 is 0.01%, which counts as no change although the amounts differ.
        QTest::newRow("a cent") << 100.0 << 100.01 << false << int(Tendencia::igual) << QString::fromUtf8("Sin variación");
        QTest::newRow("rise compact") << 200.0 << 250.0 << true << int(Tendencia::sube) << "+25%";
        QTest::newRow("fall") << 300.0 << 200.0 << false << int(Tendencia::baja) << QString::fromUtf8("\u221233% vs mes ant.");
    }
    void variacion()
    {
        QFETCH(double, anterior);
        QFETCH(double, ultimo);
        QFETCH(bool, compacto);
        QFETCH(int, tendencia);
        QFETCH(QString, texto);
        // The latest month goes in first, the reverse of the column order. The fall row passes
        // 200, then 300: -100 / 300 is -33.3%, worded as 33%.
        const Variacion v = combustible_chart::variacion(soles(ultimo), soles(anterior), compacto);
        QCOMPARE(int(v.tendencia), tendencia);
        QCOMPARE(v.texto, texto);
    }

    void geometry()
    {
        // Columns of 100 px, 8 apart, in a 200 px plot; the highest count reaches 16 px below the top.
        const QList<int> counts{0, 2, 4};
        // 316 less two gaps of 8 leaves three columns of 100, so the third centre is 2 * 108 + 50
        // = 266. Counts span 180 px, from 196 for zero up to 16 for the highest.
        QCOMPARE(pointAt(0, counts, 316, 200, 8, false), QPointF(50, 196));
        QCOMPARE(pointAt(2, counts, 316, 200, 8, false), QPointF(266, 16));
        QCOMPARE(pointAt(1, counts, 316, 200, 8, false).y(), 196 - 0.5 * 180);
        // All counts 0: flat 4 px above the bottom.
        QCOMPARE(pointAt(1, {0, 0}, 100, 50, 4, true).y(), 46.0);
        // The label flips below a point too near the top and stays inside the width.
        QCOMPARE(etiquetaConteo(QPointF(50, 100), QSizeF(20, 12), 300), QRectF(40, 83, 20, 12));
        // Above the point the label would start at 10 - 12 - 5 = -7, so it goes 5 px below, at 15.
        // Its left edge, 2 - 10 = -8, is held at 0.
        QCOMPARE(etiquetaConteo(QPointF(2, 10), QSizeF(20, 12), 300), QRectF(0, 15, 20, 12));
        QCOMPARE(etiquetaConteo(QPointF(299, 100), QSizeF(20, 12), 300).left(), 280.0);
        // Bars: a stub for nothing, the whole plot for the largest.
        QCOMPARE(alturaBarra(soles(0), soles(500), 100, false), 10.0);
        QCOMPARE(alturaBarra(soles(500), soles(500), 100, false), 100.0);
        QCOMPARE(alturaBarra(soles(0), soles(0), 100, true), 8.0);
        // Counts are fitted to the number of months: missing ones become 0, surplus ones are cut
        // from the end.
        QCOMPARE(conteos({3}, 3), (QList<int>{3, 0, 0}));
        QCOMPARE(conteos({1, 2, 3}, 2), (QList<int>{1, 2}));
        QCOMPARE(mesCorto("2026-09"), QStringLiteral("Sep"));
        QCOMPARE(mesLargo("2026"), QStringLiteral("2026"));
        QCOMPARE(serviciosTexto(1), QStringLiteral("1 servicio"));
        QCOMPARE(serviciosTexto(0), QStringLiteral("0 servicios"));
    }

    void compactAt719()
    {
        QCOMPARE(compact(719), true);
        QCOMPARE(compact(720), false);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *card = new InicioCombustibleCard;
        // The layout makes the window the card's parent, so the window deletes it.
        layout->addWidget(card);
        card->setData(seisMeses(), {4, 6, 0, 9, 3, 7}, mesLargoConAnio);
        window.resize(719, 500);
        window.show();
        QVERIFY(card->compactLayout());
        QCOMPARE(card->variationText(), QStringLiteral("+221%"));
        window.resize(720, 500);
        QVERIFY(!card->compactLayout());
        QCOMPARE(card->variationText(), QStringLiteral("+221% vs mes ant."));
        QCOMPARE(card->headerMonth(), QStringLiteral("Junio 2026"));
    }

    // The picture is drawn again only when an input changes.
    void cachedPicture()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *card = new InicioCombustibleCard;
        layout->addWidget(card);
        card->setData(seisMeses(), {4, 6, 0, 9, 3, 7}, mesLargoConAnio);
        window.resize(1280, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // repaint paints at once, but only a visible widget, hence the wait for exposure. This
        // first call sets the count to compare with.
        card->repaint();
        const int first = card->renders();
        card->setData(seisMeses(), {4, 6, 0, 9, 3, 7}, mesLargoConAnio);
        card->repaint();
        QCOMPARE(card->renders(), first);
        // Only March's count differs, 0 to 1, and that is enough for one new picture.
        card->setData(seisMeses(), {4, 6, 1, 9, 3, 7}, mesLargoConAnio);
        card->repaint();
        QCOMPARE(card->renders(), first + 1);
        test_support::saveSnapshotsInThemes(&window, "combustible", {390, 719, 1280}, 420);
    }

    // A failed load is drawn as a failure with its retry, never as empty months.
    void failureWithRetry()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *card = new InicioCombustibleCard;
        layout->addWidget(card);
        int retries = 0;
        card->setFailure(QStringLiteral("No se pudo cargar el combustible."), [&retries] { ++retries; });
        window.resize(700, 300);
        window.show();
        QVERIFY(card->failed());
        QVERIFY(card->retryButton()->isVisible());
        card->retryButton()->click();
        QCOMPARE(retries, 1);
        test_support::saveSnapshotsInThemes(&window, "combustible_fallo", {390, 1280}, 300);
        // New data ends the failed state even when it is empty.
        card->setData({}, {});
        QVERIFY(!card->failed());
        QVERIFY(!card->retryButton()->isVisible());
        test_support::saveSnapshotsInThemes(&window, "combustible_vacio", {700}, 300);
    }
};

} // namespace tst_combustible_card

using tst_combustible_card::TstCombustibleCard;
KORVAN_UI_TEST_MAIN(TstCombustibleCard)
#include "tst_combustible_card.moc"
