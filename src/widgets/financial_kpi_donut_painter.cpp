/*
 * Turns a list of weighted colours into arcs of a ring and strokes them. paint takes the circle
 * and its arcs from geometry, which needs no painter and can be used on its own. shouldRepaint
 * compares the segments alone and says nothing about a change of size.
 */
#include "widgets/financial_kpi_donut_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <numbers>

FinancialKpiDonutPainter::FinancialKpiDonutPainter(QList<FinancialKpiDonutSegment> segments)
    : m_segments(std::move(segments))
{
}

FinancialKpiDonutGeometry FinancialKpiDonutPainter::geometry(const QList<FinancialKpiDonutSegment> &segments,
                                                            const QSizeF &size)
{
    FinancialKpiDonutGeometry g;
    g.center = QPointF(size.width() / 2, size.height() / 2);
    g.diameter = std::min(size.width(), size.height());
    g.strokeWidth = 0.22 * g.diameter / 2;
    // A stroke lies half on each side of its path, so the path is inset by half a stroke all
    // round. A diameter of 100 gives a stroke of 11 and a side of 89.
    const double side = g.diameter - g.strokeWidth;
    g.arcRect = QRectF(g.center.x() - side / 2, g.center.y() - side / 2, side, side);

    double total = 0;
    for (const FinancialKpiDonutSegment &s : segments)
        total += s.pct;
    if (!(total > 0))
        return g;

    constexpr double fullTurn = 2 * std::numbers::pi;
    double start = -std::numbers::pi / 2;
    for (const FinancialKpiDonutSegment &s : segments) {
        if (!(s.pct > 0))
            continue;
        // Shares of 1 and 3 total 4 and get a quarter turn and three quarters.
        const double sweep = s.pct / total * fullTurn;
        g.arcs.append({s.color, start, sweep});
        start += sweep;
    }
    return g;
}

void FinancialKpiDonutPainter::paint(QPainter *canvas, const QSizeF &size) const
{
    const FinancialKpiDonutGeometry g = geometry(size);
    if (g.arcs.isEmpty())
        return;
    canvas->save();
    canvas->setRenderHint(QPainter::Antialiasing);
    canvas->setBrush(Qt::NoBrush);
    constexpr double toDegrees = 180.0 / std::numbers::pi;
    for (const FinancialKpiDonutArc &arc : g.arcs) {
        // Qt measures angles counter-clockwise: negate to keep going clockwise.
        QPainterPath path;
        path.arcMoveTo(g.arcRect, -arc.startAngle * toDegrees);
        path.arcTo(g.arcRect, -arc.startAngle * toDegrees, -arc.sweepAngle * toDegrees);
        canvas->setPen(QPen(arc.color, g.strokeWidth, Qt::SolidLine, Qt::FlatCap));
        canvas->drawPath(path);
    }
    canvas->restore();
}

bool FinancialKpiDonutPainter::shouldRepaint(const FinancialKpiDonutPainter &old) const
{
    return old.m_segments != m_segments;
}
