#include "theme/brand_assets.h"
#include "theme/korvan_fonts.h"
#include "theme/korvan_theme.h"

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

QWidget *windowIn(bool dark)
{
    auto *w = new QWidget;
    w->resize(800, 600);
    w->setPalette(KorvanTheme::palette(dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight()));
    return w;
}

QImage premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The logo as a view `width` px wide shows it: the build's copy `madeWidth`
// wide (the narrowest one at least that wide), scaled down smoothly.
QImage shown(const char *asset, int madeWidth, int width)
{
    const QString folder = QString::fromLatin1(asset).chopped(4);
    const QImage made(QStringLiteral("%1/%2.png").arg(folder).arg(madeWidth));
    return premultiplied(made.scaled(width, qRound(width * 0.6), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The largest difference of one channel between two pictures of the same size.
int maxChannelDifference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// The pixels of a logo view, whatever ratio they are shown at.
QImage pixelsOf(const QLabel *logo)
{
    QImage image = logo->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1.0);
    return image;
}

bool isFallbackIcon(const QLabel *logo)
{
    return logo->property("korvanLogoFallbackIcon").toBool();
}

} // namespace

// Runs at a device pixel ratio of 1.5 (see main).
class TestBrandAssets : public QObject
{
    Q_OBJECT

private slots:
    void cacheDimension_data();
    void cacheDimension();
    void madeWidths_data();
    void madeWidths();
    void madeWidthShownAsMade();
    void logoFollowsTheme();
    void logoBox();
    void missingAssetsFallBack();
    void displayNameStyle();
};

void TestBrandAssets::cacheDimension_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("expected");
    QTest::newRow("box at the logo's ratio") << 60.0 << 100.0 << 150;
    QTest::newRow("wider box: height limits") << 60.0 << 300.0 << 150;
    QTest::newRow("lower bound") << 10.0 << 16.0 << 64;
    QTest::newRow("upper bound") << 600.0 << 1000.0 << 1400;
    QTest::newRow("taller box: width limits") << 300.0 << 120.0 << 180;
}

void TestBrandAssets::cacheDimension()
{
    QFETCH(double, height);
    QFETCH(double, width);
    QFETCH(int, expected);
    std::unique_ptr<QWidget> window(windowIn(false));
    QCOMPARE(window->devicePixelRatioF(), 1.5);
    QCOMPARE(BrandAssets::wordmarkCacheDimension(window.get(), height, width), expected);
}

void TestBrandAssets::madeWidths_data()
{
    QTest::addColumn<QString>("asset");
    QTest::addColumn<int>("width");
    // The side menu's header (80 px high) and the sign-in screen (280 wide,
    // 215 in a 390 px window), at ratios 1 and 2.
    for (const char *asset : {BrandAssets::lightLogoAsset, BrandAssets::darkLogoAsset})
        for (const int width : {133, 267, 280, 560, 215, 430})
            QTest::addRow("%s %d", asset, width) << QString::fromLatin1(asset) << width;
}

void TestBrandAssets::madeWidths()
{
    QFETCH(QString, asset);
    QFETCH(int, width);
    const QImage made(QStringLiteral("%1/%2.png").arg(asset.chopped(4)).arg(width));
    QCOMPARE(made.size(), QSize(width, qRound(width * 0.6)));
    // The full picture scaled down smoothly, within one level.
    const QImage full(asset);
    const QImage expected = full.scaled(made.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY(maxChannelDifference(premultiplied(made), premultiplied(expected)) <= 1);
}

void TestBrandAssets::madeWidthShownAsMade()
{
    // 178 × 1.5 = 267: one of the made widths, shown as it was made.
    std::unique_ptr<QWidget> window(windowIn(false));
    std::unique_ptr<QLabel> logo(BrandAssets::appLogoWidget(window.get(), 178 * 0.6, 178));
    const QImage made(QStringLiteral("%1/267.png").arg(QString::fromLatin1(BrandAssets::lightLogoAsset).chopped(4)));
    QCOMPARE(pixelsOf(logo.get()), premultiplied(made));

    // Wider than any made width: the full picture, scaled down.
    std::unique_ptr<QLabel> large(BrandAssets::appLogoWidget(window.get(), 480, 800));
    const QImage full(QString::fromLatin1(BrandAssets::lightLogoAsset));
    QCOMPARE(pixelsOf(large.get()),
             premultiplied(full.scaled(1200, 720, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TestBrandAssets::logoFollowsTheme()
{
    std::unique_ptr<QWidget> window(windowIn(false));
    QLabel *logo = BrandAssets::appLogoWidget(window.get(), 80);
    logo->setParent(window.get());
    // 5/3 × 80 at a ratio of 1.5
    QCOMPARE(pixelsOf(logo), shown(BrandAssets::lightLogoAsset, 215, 200));
    QVERIFY(!isFallbackIcon(logo));

    // Switching the theme swaps the image in the same view.
    window->setPalette(KorvanTheme::palette(KorvanTheme::korvanThemeDark()));
    QCOMPARE(pixelsOf(logo), shown(BrandAssets::darkLogoAsset, 215, 200));
}

void TestBrandAssets::logoBox()
{
    std::unique_ptr<QWidget> window(windowIn(true));
    // Given width and height: the box is fixed, the image fits inside it.
    std::unique_ptr<QLabel> wide(BrandAssets::appLogoWidget(window.get(), 60, 300));
    QCOMPARE(wide->size(), QSize(300, 60));
    QCOMPARE(wide->pixmap().width(), 150);
    QVERIFY(wide->pixmap().deviceIndependentSize().width() <= 300.0);
    QVERIFY(wide->pixmap().deviceIndependentSize().height() <= 60.0 + 1e-9);

    // A box smaller than the lower decode bound shows the image scaled down into it.
    std::unique_ptr<QLabel> tiny(BrandAssets::appLogoWidget(window.get(), 10, 16));
    QCOMPARE(tiny->pixmap().width(), 64);
    QVERIFY(tiny->pixmap().deviceIndependentSize().width() <= 16.0 + 1e-9);
}

void TestBrandAssets::missingAssetsFallBack()
{
    std::unique_ptr<QWidget> dark(windowIn(true));
    Q_CLEANUP_RESOURCE(korvan_logo_dark);
    {
        std::unique_ptr<QLabel> logo(BrandAssets::appLogoWidget(dark.get(), 80));
        QCOMPARE(pixelsOf(logo.get()), shown(BrandAssets::lightLogoAsset, 215, 200));
    }
    Q_CLEANUP_RESOURCE(korvan_logo_light);
    {
        std::unique_ptr<QLabel> logo(BrandAssets::appLogoWidget(dark.get(), 80));
        QVERIFY(isFallbackIcon(logo.get()));
        QCOMPARE(logo->size(), QSize(80, 80));
        QCOMPARE(logo->pixmap().deviceIndependentSize(), QSizeF(80, 80));
        // Drawn in the dark theme's primary.
        const QImage icon = logo->pixmap().toImage();
        bool primaryInk = false;
        for (int y = 0; y < icon.height() && !primaryInk; ++y)
            for (int x = 0; x < icon.width() && !primaryInk; ++x)
                primaryInk = icon.pixelColor(x, y).alpha() == 255 && icon.pixelColor(x, y).rgb() == korvanDarkColorScheme().primary.rgb();
        QVERIFY(primaryInk);
        std::unique_ptr<QLabel> small(BrandAssets::appLogoWidget(dark.get(), 20));
        QCOMPARE(small->size(), QSize(32, 32));
        std::unique_ptr<QLabel> large(BrandAssets::appLogoWidget(dark.get(), 200));
        QCOMPARE(large->size(), QSize(96, 96));
    }
    Q_INIT_RESOURCE(korvan_logo_light);
    Q_INIT_RESOURCE(korvan_logo_dark);
    std::unique_ptr<QLabel> back(BrandAssets::appLogoWidget(dark.get(), 80));
    QVERIFY(!isFallbackIcon(back.get()));
}

void TestBrandAssets::displayNameStyle()
{
    std::unique_ptr<QWidget> dark(windowIn(true));
    const KorvanTextStyle style = BrandAssets::appDisplayNameStyle(dark.get());
    QCOMPARE(style.family, KorvanFonts::montserratFamily(600));
    QCOMPARE(style.size, 13.0);
    QCOMPARE(style.weight, 600);
    QCOMPARE(style.letterSpacing, 0.4);
    QCOMPARE(style.height, 1.15);
    QCOMPARE(style.color, korvanDarkColorScheme().onSurface);
    QLabel name(QStringLiteral("korvanDAltrum"));
    style.applyTo(&name);
    QCOMPARE(QFontInfo(name.font()).family(), style.family);
    QCOMPARE(QFontInfo(name.font()).pixelSize(), 13);
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    TestBrandAssets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_brand_assets.moc"
