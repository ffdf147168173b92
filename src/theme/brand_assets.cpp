#include "theme/brand_assets.h"

#include "theme/korvan_fonts.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

qreal pixelRatioOf(const QWidget *context)
{
    return context ? context->devicePixelRatioF() : qApp->devicePixelRatio();
}

// The logo is also made at build time in the widths the windows draw it at,
// as <asset without ".png">/<width>.png, so that none of them decodes the
// full picture. The one to read for `width`: the narrowest made one at least
// that wide, or the full picture when none is.
QString sourceFor(const QString &asset, int width)
{
    const QString folder = asset.chopped(4);
    int best = 0;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        if (!name.endsWith(QLatin1String(".png")))
            continue;
        bool ok = false;
        const int made = QStringView(name).chopped(4).toInt(&ok);
        if (ok && made >= width && (best == 0 || made < best))
            best = made;
    }
    return best ? QStringLiteral("%1/%2.png").arg(folder).arg(best) : asset;
}

// A reader of the PNG at `path` by Qt's own PNG code: left to guess the
// format, a reader first loads every image format plugin installed.
std::unique_ptr<QImageReader> pngReader(const QString &path)
{
    auto reader = std::make_unique<QImageReader>(path, QByteArrayLiteral("png"));
    reader->setAutoDetectImageFormat(false);
    return reader;
}

// The logo `cacheWidth` wide, or a null image when the asset cannot be read.
QImage decode(const QString &asset, int cacheWidth)
{
    // Only the header of the full picture is read, for its proportions.
    const QSize natural = pngReader(asset)->size();
    if (!natural.isValid() || natural.isEmpty())
        return {};
    const QSize shown(cacheWidth, std::max(1, static_cast<int>(std::lround(double(cacheWidth) * natural.height() / natural.width()))));
    const QImage image = pngReader(sourceFor(asset, cacheWidth))->read();
    if (image.isNull() || image.size() == shown)
        return image;
    // Scaled here rather than by the reader, whose PNG scaling is coarser.
    return image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The logo label: its box is fixed at creation; the image is chosen again
// whenever the palette (and so the theme) changes.
class BrandLogoLabel final : public QLabel
{
public:
    BrandLogoLabel(double height, std::optional<double> width, int cacheWidth)
        : m_height(height)
        , m_width(width)
        , m_cacheWidth(cacheWidth)
    {
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void refresh(const QWidget *context)
    {
        const bool dark = KorvanTheme::isDark(context ? context : this);
        const QString primaryAsset = QLatin1String(dark ? BrandAssets::darkLogoAsset : BrandAssets::lightLogoAsset);
        const QString fallbackAsset = QLatin1String(dark ? BrandAssets::lightLogoAsset : BrandAssets::darkLogoAsset);
        const qreal ratio = pixelRatioOf(context ? context : this);

        QImage image = decode(primaryAsset, m_cacheWidth);
        if (image.isNull())
            image = decode(fallbackAsset, m_cacheWidth);
        if (image.isNull()) {
            showIcon(context, ratio);
            return;
        }
        const double boxWidth = m_width.value_or(m_height * double(image.width()) / image.height());
        // Shown at the device's ratio, scaled down only when the box is smaller (never up).
        const qreal shownRatio = std::max({ratio, image.width() / std::max(boxWidth, 1.0), image.height() / std::max(m_height, 1.0)});
        QPixmap pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(shownRatio);
        setFixedSize(static_cast<int>(std::lround(boxWidth)), static_cast<int>(std::lround(m_height)));
        setPixmap(pixmap);
        setProperty("korvanLogoFallbackIcon", false);
    }

private:
    void showIcon(const QWidget *context, qreal ratio)
    {
        const int size = static_cast<int>(std::lround(std::clamp(m_height, 32.0, 96.0)));
        const QColor color = KorvanTheme::of(context ? context : this).scheme.primary;
        setFixedSize(size, size);
        setPixmap(MaterialIcons::pixmap(QStringLiteral("local_shipping_outlined"), size, color, ratio));
        setProperty("korvanLogoFallbackIcon", true);
    }

    double m_height;
    std::optional<double> m_width;
    int m_cacheWidth;
};

} // namespace

int BrandAssets::wordmarkCacheDimension(const QWidget *context, double height, double width)
{
    const double p = pixelRatioOf(context);
    const double result = width / height > logoAspectRatio ? height * logoAspectRatio * p : width * p;
    return std::clamp(static_cast<int>(std::lround(result)), 64, 1400);
}

QLabel *BrandAssets::appLogoWidget(const QWidget *context, double height, std::optional<double> width)
{
    const double decodeWidth = width.value_or(logoAspectRatio * height);
    auto *label = new BrandLogoLabel(height, width, wordmarkCacheDimension(context, height, decodeWidth));
    label->refresh(context);
    // Later theme changes: the label itself is then the context.
    bool first = true;
    followKorvanTheme(label, [label, first]() mutable {
        if (!first)
            label->refresh(nullptr);
        first = false;
    });
    return label;
}

KorvanTextStyle BrandAssets::appDisplayNameStyle(const QWidget *context)
{
    KorvanTextStyle style;
    style.family = KorvanFonts::montserratFamily(600);
    style.size = 13;
    style.weight = 600;
    style.letterSpacing = 0.4;
    style.height = 1.15;
    style.color = KorvanTheme::of(context).scheme.onSurface;
    return style;
}
