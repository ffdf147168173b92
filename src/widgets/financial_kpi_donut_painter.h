#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

// One slice of a KPI donut: a colour and a non-negative share on any scale
// (only the proportions count).
struct FinancialKpiDonutSegment
{
    QColor color;
    double pct = 0;

    bool operator==(const FinancialKpiDonutSegment &other) const
    {
        return pct == other.pct && color == other.color;
    }
};

// One stroked arc of the ring. Angles are in radians in screen coordinates
// (y down): 0 is three o'clock, −π/2 twelve o'clock, positive sweeps go clockwise.
struct FinancialKpiDonutArc
{
    QColor color;
    double startAngle = 0;
    double sweepAngle = 0;
};

struct FinancialKpiDonutGeometry
{
    QPointF center;
    double diameter = 0;
    double strokeWidth = 0;
    QRectF arcRect; // the square the arcs lie on, inset so the stroke stays inside
    QList<FinancialKpiDonutArc> arcs;
};

// Draws a ring of segments from twelve o'clock clockwise, without gaps, highlight
// or hit testing (the card around it is the tap target).
class FinancialKpiDonutPainter
{
public:
    explicit FinancialKpiDonutPainter(QList<FinancialKpiDonutSegment> segments = {});

    const QList<FinancialKpiDonutSegment> &segments() const { return m_segments; }

    static FinancialKpiDonutGeometry geometry(const QList<FinancialKpiDonutSegment> &segments, const QSizeF &size);
    FinancialKpiDonutGeometry geometry(const QSizeF &size) const { return geometry(m_segments, size); }

    // Draws into the rectangle (0, 0, size) of the painter's current coordinates.
    void paint(QPainter *canvas, const QSizeF &size) const;
    // Whether a view that showed `old` has to be drawn again.
    bool shouldRepaint(const FinancialKpiDonutPainter &old) const;

private:
    QList<FinancialKpiDonutSegment> m_segments;
};
