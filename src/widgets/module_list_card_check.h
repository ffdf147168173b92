#pragma once

class QPainter;
class QRectF;
struct KorvanThemeData;

namespace ModuleListCardPaint {
// An 18 px tick box centred in `rect`: filled with the primary colour and a
// check when ticked, an outline otherwise; faded when it does not act.
void paintCheck(QPainter *painter, const QRectF &rect, const KorvanThemeData &theme, bool checked, bool enabled);
} // namespace ModuleListCardPaint
