#pragma once

#include <QFont>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QSize>

#include <functional>

class QPainter;
struct KorvanTextStyle;

// A widget's drawing that changes only with its size and its look (a large
// antialiased fill or outline), kept as a pixmap at the pixel ratio of the
// device painted on and blitted after that: the raster engine hands large
// antialiased shapes and translucent outlines to its thread pool, whose
// wake-ups cost more than the drawing. The owner clears it when the look may
// have changed (a theme, palette or style change).
class KeptDrawing
{
public:
    // Draws `paint` (made in a transparent pixmap of `size` when the size or
    // the pixel ratio differ from the last time) onto `painter` at the origin;
    // a rotated or sheared painter gets `paint` itself.
    void draw(QPainter &painter, const QSize &size, const std::function<void(QPainter &)> &paint);
    void clear() { m_pixmap = QPixmap(); }

private:
    QPixmap m_pixmap;
    QSize m_size;
    double m_ratio = 0;
};

// `rect` with its own radius at each corner; each radius is kept between 0 and
// half the shorter side, and a corner of radius 0 stays square.
QPainterPath roundedRectPath(const QRectF &rect, double topLeft, double topRight, double bottomRight, double bottomLeft);
// `rect` with the same radius at every corner.
QPainterPath roundedRectPath(const QRectF &rect, double radius);

// The distance between two baselines of `style` drawn in `font`: the style's own
// line height, or the font's when the style sets none.
double textLinePitch(const KorvanTextStyle &style, const QFont &font);
// The height one line takes: its pitch, and never less than the font's glyphs.
double textLineHeight(const KorvanTextStyle &style, const QFont &font);
