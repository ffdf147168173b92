#pragma once

#include <QFont>
#include <QPainterPath>
#include <QRectF>

struct KorvanTextStyle;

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
