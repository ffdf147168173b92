// Draws the program's pictures at build time with the compiled-in fonts:
// the two logos (a red badge with the truck icon over the display name in
// Montserrat) and the chevrons that the style sheet puts in combo and spin
// boxes, in the field icon colour of each scheme.
#include "theme/korvan_color_scheme.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

constexpr int canvasWidth = 1400; // the largest size the logo is ever decoded at
constexpr int canvasHeight = 840; // 5 : 3
constexpr int chevronSize = 48;   // drawn at 20 px or less, sharp up to a ratio of 2
constexpr char32_t truckGlyph = 0xe558;  // local_shipping
constexpr char32_t expandMore = 0xe5cf;  // expand_more
constexpr char32_t expandLess = 0xe5ce;  // expand_less

// Registers the font file with the application and gives its first family name. A file that cannot
// be loaded gives an empty string, which main() checks before drawing.
QString familyOf(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QString() : families.first();
}

QString glyph(char32_t codepoint)
{
    return QString::fromUcs4(&codepoint, 1);
}

// Measures the name before placing anything, because badge and text are centred as one block and
// the text height decides where the badge starts.
QImage paintLogo(const QString &wordFamily, const QString &iconFamily, const KorvanColorScheme &scheme)
{
    QImage image(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its memory uninitialised, so the transparent fill is needed.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QFont word(wordFamily);
    word.setPixelSize(150);
    word.setWeight(QFont::Bold);
    word.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    QFontMetricsF metrics(word);
    const QString firstPart = QStringLiteral("korvan");
    const QString secondPart = QStringLiteral("DAltrum");
    const double maxText = canvasWidth * 0.92;
    const double textWidth = metrics.horizontalAdvance(firstPart + secondPart);
    if (textWidth > maxText) {
        // The limit is 1400 * 0.92 = 1288 px. A name 1600 px wide would get 150 * 1288 / 1600 =
        // 120.75, cut to 120. The letter spacing is absolute and stays at 2 px.
        word.setPixelSize(static_cast<int>(150 * maxText / textWidth));
        // Metrics keep the font they were made with, so they are rebuilt for the new size.
        metrics = QFontMetricsF(word);
    }

    const double badge = 330;
    const double gap = 56;
    const double textHeight = metrics.ascent() + metrics.descent();
    // With a text height of 180, the block is 330 + 56 + 180 = 566 high and starts at (840 - 566)
    // / 2 = 137.
    const double top = (canvasHeight - (badge + gap + textHeight)) / 2.0;

    // Badge: a rounded square in the accent with the truck in onTertiary.
    const QRectF badgeRect((canvasWidth - badge) / 2.0, top, badge, badge);
    // Keeps an outline off the badge; text is drawn with the pen, so one is set again before each
    // drawText.
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.accent());
    p.drawRoundedRect(badgeRect, badge * 0.24, badge * 0.24);
    QFont icon(iconFamily);
    icon.setPixelSize(static_cast<int>(badge * 0.66));
    // A glyph missing from the icon font must not be taken from another font.
    icon.setStyleStrategy(QFont::NoFontMerging);
    p.setFont(icon);
    p.setPen(scheme.onTertiary);
    p.drawText(badgeRect, Qt::AlignCenter, glyph(truckGlyph));

    // Name: "korvan" in onSurface, "DAltrum" in the accent.
    const double first = metrics.horizontalAdvance(firstPart);
    // Measured again here because the font may have been shrunk since textWidth.
    const double total = metrics.horizontalAdvance(firstPart + secondPart);
    // drawText at a point puts the baseline there, not the top of the text, so the ascent is added
    // to the gap.
    const double baseline = badgeRect.bottom() + gap + metrics.ascent();
    const double left = (canvasWidth - total) / 2.0;
    p.setFont(word);
    p.setPen(scheme.onSurface);
    p.drawText(QPointF(left, baseline), firstPart);
    p.setPen(scheme.accent());
    // Starts the second part where the advance of the first ends, so the two colours read as one
    // word.
    p.drawText(QPointF(left + first, baseline), secondPart);
    return image;
}

// The font's pixel size equals the side of the image, so the margin around the chevron is the one
// built into the glyph.
QImage paintChevron(const QString &iconFamily, char32_t codepoint, const QColor &color)
{
    QImage image(chevronSize, chevronSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont icon(iconFamily);
    icon.setPixelSize(chevronSize);
    icon.setStyleStrategy(QFont::NoFontMerging);
    p.setFont(icon);
    p.setPen(color);
    p.drawText(QRect(0, 0, chevronSize, chevronSize), Qt::AlignCenter, glyph(codepoint));
    return image;
}

} // namespace

// Exits with 2 for a wrong number of arguments, 1 when a font or a picture fails, and 0 otherwise.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts as the first of the four.
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: asset_painter <montserrat.ttf> <icons.ttf> <output folder>\n");
        return 2;
    }
    const QString wordFamily = familyOf(args.at(1));
    const QString iconFamily = familyOf(args.at(2));
    if (wordFamily.isEmpty() || iconFamily.isEmpty()) {
        std::fprintf(stderr, "asset_painter: could not load the fonts\n");
        return 1;
    }
    const QDir out(args.at(3));
    // QImage::save does not create folders, so both must exist before the loop.
    QDir().mkpath(out.filePath(QStringLiteral("assets")));
    QDir().mkpath(out.filePath(QStringLiteral("style")));

    bool ok = true;
    for (const bool dark : {false, true}) {
        const KorvanColorScheme scheme = dark ? korvanDarkColorScheme() : korvanLightColorScheme();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Once a save has failed, "ok &&" skips all later painting and saving; pictures already
        // written stay on disk.
        ok = ok && paintLogo(wordFamily, iconFamily, scheme)
                       .save(out.filePath(dark ? QStringLiteral("assets/log_modo_oscuro.png") : QStringLiteral("assets/log_modo_claro.png")));
        // The field icon colour (onSurfaceVariant), and disabled content (onSurface at 38 %).
        const QColor enabled = scheme.onSurfaceVariant;
        const QColor disabled = korvan_color::withAlpha(scheme.onSurface, 0.38);
        // Each scheme gets four chevrons, for example chevron_down_dark.png and
        // chevron_down_dark_disabled.png.
        for (const auto &[name, codepoint] : {std::pair{"down", expandMore}, std::pair{"up", expandLess}}) {
            const QString base = QStringLiteral("style/chevron_%1_%2").arg(QLatin1String(name), theme);
            ok = ok && paintChevron(iconFamily, codepoint, enabled).save(out.filePath(base + QStringLiteral(".png")));
            ok = ok && paintChevron(iconFamily, codepoint, disabled).save(out.filePath(base + QStringLiteral("_disabled.png")));
        }
    }
    return ok ? 0 : 1;
}
