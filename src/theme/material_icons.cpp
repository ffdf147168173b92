/*
 * Turns an icon name into a glyph painted from an icon font. The name is split into base name and
 * style, found by binary search in the generated table and resolved to a codepoint plus the style
 * whose font has it. That pair is drawn as text, either straight onto a painter or pixmap, or
 * later by an icon engine whenever Qt asks for it. An icon looks its name up once, when it is
 * made, but works out font, size and palette colour at each paint. Codepoint 0 means there is
 * nothing to draw.
 */
#include "theme/material_icons.h"

#include "theme/material_icon_codepoints.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstring>

namespace {

struct Glyph
{
    char32_t codepoint = 0;
    MaterialIconStyle style = MaterialIconStyle::filled;
};

// The binary search relies on the table being in strcmp order. The result points into that static
// table, so nobody owns or frees it.
const MaterialIconCodepoints *find(const QString &baseName)
{
    const QByteArray key = baseName.toLatin1();
    const MaterialIconCodepoints *begin = kMaterialIconCodepoints;
    const MaterialIconCodepoints *end = begin + kMaterialIconCodepointCount;
    const auto it = std::lower_bound(begin, end, key, [](const MaterialIconCodepoints &entry, const QByteArray &k) {
        return std::strcmp(entry.name, k.constData()) < 0;
    });
    // lower_bound gives the first entry not below the key, which for a missing name is a neighbour
    // or the end, so the end is ruled out before the names are compared.
    if (it == end || key != it->name)
        return nullptr;
    return it;
}

char32_t codepointIn(const MaterialIconCodepoints &entry, MaterialIconStyle style)
{
    switch (style) {
    case MaterialIconStyle::outlined:
        return entry.outlined;
    case MaterialIconStyle::round:
        return entry.round;
    case MaterialIconStyle::filled:
        break;
    }
    return entry.filled;
}

// The glyph in the asked style, or in another style when that one lacks it
// (a few icons exist in the filled font only).
Glyph resolve(const QString &baseName, MaterialIconStyle style)
{
    const MaterialIconCodepoints *entry = find(baseName);
    if (!entry) {
        qWarning() << "[Icons] unknown icon" << baseName;
        return {};
    }
    // The style found is returned with its codepoint, because the glyph must be drawn with that
    // style's font: asking for outlined where only filled is non-zero gives {filled codepoint,
    // filled}. The asked style coming up twice does no harm.
    for (const MaterialIconStyle s : {style, MaterialIconStyle::filled, MaterialIconStyle::outlined, MaterialIconStyle::round}) {
        if (const char32_t cp = codepointIn(*entry, s))
            return {cp, s};
    }
    return {};
}

Glyph resolve(const QString &name)
{
    const MaterialIconName parsed = MaterialIconName::parse(name);
    return resolve(parsed.baseName, parsed.style);
}

void paintGlyph(QPainter *painter, const QRectF &rect, const Glyph &glyph, const QColor &color)
{
    if (glyph.codepoint == 0 || rect.isEmpty())
        return;
    // An empty family would make Qt pick some default font and draw an unrelated character or a
    // box.
    const QString family = KorvanFonts::materialIconsFamily(glyph.style);
    if (family.isEmpty())
        return;
    QFont font(family);
    // Without NoFontMerging Qt could take a missing glyph from another installed font.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    // The size is truncated, so a 24 x 18.7 rectangle gives 18; the lower bound of 1 covers
    // rectangles under one pixel, as a pixel size must be positive.
    font.setPixelSize(std::max(1, static_cast<int>(std::min(rect.width(), rect.height()))));
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(font);
    painter->setPen(color);
    const char32_t cp = glyph.codepoint;
    painter->drawText(rect, Qt::AlignCenter, QString::fromUcs4(&cp, 1));
    painter->restore();
}

// Holds an already resolved glyph. A valid m_color is fixed; an invalid one means that m_role is
// read from the application palette at paint time.
class MaterialIconEngine final : public QIconEngine
{
public:
    MaterialIconEngine(Glyph glyph, QColor color, QPalette::ColorRole role)
        : m_glyph(glyph)
        , m_color(color)
        , m_role(role)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        paintGlyph(painter, rect, m_glyph, colorFor(mode));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap has undefined content, so it is cleared first; a painter cannot open on an
        // empty one, hence the early return.
        pm.fill(Qt::transparent);
        if (size.isEmpty())
            return pm;
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new MaterialIconEngine(*this); }
    QString key() const override { return QStringLiteral("MaterialIconEngine"); }
    bool isNull() override { return m_glyph.codepoint == 0; }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        if (m_color.isValid()) {
            if (mode != QIcon::Disabled)
                return m_color;
            QColor c = m_color;
            // Scales the existing alpha instead of replacing it, so a colour at 0.5 is disabled at
            // 0.19.
            c.setAlphaF(c.alphaF() * 0.38f);
            return c;
        }
        const QPalette palette = QGuiApplication::palette();
        if (mode == QIcon::Disabled)
            return palette.color(QPalette::Disabled, m_role);
        return palette.color(QPalette::Active, m_role);
    }

    Glyph m_glyph;
    QColor m_color;
    QPalette::ColorRole m_role;
};

} // namespace

MaterialIconName MaterialIconName::parse(const QString &name)
{
    static const QString outlined = QStringLiteral("_outlined");
    static const QString rounded = QStringLiteral("_rounded");
    // "payments_outlined" has 17 characters; chopping the 9 of the suffix leaves "payments".
    if (name.endsWith(outlined))
        return {name.chopped(outlined.size()), MaterialIconStyle::outlined};
    if (name.endsWith(rounded))
        return {name.chopped(rounded.size()), MaterialIconStyle::round};
    return {name, MaterialIconStyle::filled};
}

// Looks at the asked style alone, without the fallback and the warning of resolve().
char32_t MaterialIcons::codepoint(const QString &baseName, MaterialIconStyle style)
{
    const MaterialIconCodepoints *entry = find(baseName);
    return entry ? codepointIn(*entry, style) : 0;
}

// Can be false for a name that icon() still draws: with "_outlined" on an icon that has just a
// filled glyph, this says no while resolve() falls back to filled.
bool MaterialIcons::exists(const QString &name)
{
    const MaterialIconName parsed = MaterialIconName::parse(name);
    return codepoint(parsed.baseName, parsed.style) != 0;
}

QIcon MaterialIcons::icon(const QString &name, const QColor &color)
{
    // QIcon takes ownership of the engine. The role matters here if the caller passes an invalid
    // colour.
    return QIcon(new MaterialIconEngine(resolve(name), color, QPalette::WindowText));
}

QIcon MaterialIcons::icon(const QString &baseName, MaterialIconStyle style, const QColor &color)
{
    return QIcon(new MaterialIconEngine(resolve(baseName, style), color, QPalette::WindowText));
}

QIcon MaterialIcons::icon(const QString &name, QPalette::ColorRole role)
{
    return QIcon(new MaterialIconEngine(resolve(name), QColor(), role));
}

void MaterialIcons::paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color)
{
    // Looks the name up on every call, and so warns every time for an unknown one.
    paintGlyph(painter, rect, resolve(name), color);
}

QPixmap MaterialIcons::pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // A size of 24 at a ratio of 1.5 gives 36 x 36 device pixels. The ratio is set before the
    // painter opens, so the drawing below stays in logical units, 0 to 24.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintGlyph(&p, QRectF(0, 0, size, size), resolve(name), color);
    return pm;
}
