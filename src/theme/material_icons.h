#pragma once

#include "theme/korvan_fonts.h"

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>

class QPainter;
class QRectF;

// An icon named as the screens name it: "people_outline", "payments_outlined",
// "warning_rounded". The suffix "_outlined" picks the outlined font and
// "_rounded" the round one; any other name is an icon of the filled font.
struct MaterialIconName
{
    QString baseName;
    MaterialIconStyle style = MaterialIconStyle::filled;

    static MaterialIconName parse(const QString &name);
};

// Material icons drawn as glyphs of the icon fonts, addressed by codepoint, at
// any size and device pixel ratio.
class MaterialIcons
{
public:
    MaterialIcons() = delete;

    // The codepoint of the icon in that style; 0 when the style has no such icon.
    static char32_t codepoint(const QString &baseName, MaterialIconStyle style);
    static bool exists(const QString &name);

    // An icon in a fixed colour (disabled: the colour at 38 %).
    static QIcon icon(const QString &name, const QColor &color);
    static QIcon icon(const QString &baseName, MaterialIconStyle style, const QColor &color);
    // An icon in a colour of the application palette, read whenever it is
    // drawn, so it follows a change of theme.
    static QIcon icon(const QString &name, QPalette::ColorRole role = QPalette::WindowText);

    // The glyph drawn centred in `rect`, as large as its shorter side.
    static void paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color);
    static QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio);
};
