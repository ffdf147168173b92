#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

// The tree line that joins a child row of a grouped list to its group: a tee
// while the trunk runs on to the next sibling, an elbow on the last child.
// Painted by the lists' delegates into the row's connector strip.
class GroupListConnectorPainter
{
public:
    GroupListConnectorPainter(const QColor &color, bool isLast)
        : m_color(color)
        , m_isLast(isLast)
    {
    }

    QColor color() const { return m_color; }
    bool isLast() const { return m_isLast; }

    void paint(QPainter &painter, const QRectF &rect) const;
    // A row needs painting again only when this differs from what painted it.
    bool shouldRepaint(const GroupListConnectorPainter &old) const
    {
        return old.m_color != m_color || old.m_isLast != m_isLast;
    }

private:
    QColor m_color;
    bool m_isLast;
};

// The parent's trunk carried past a row indented further: the whole height,
// or only down to the middle when the parent is the last of its group.
class GroupListTrunkContinuationPainter
{
public:
    GroupListTrunkContinuationPainter(const QColor &color, bool parentTrunkIsLast)
        : m_color(color)
        , m_parentTrunkIsLast(parentTrunkIsLast)
    {
    }

    QColor color() const { return m_color; }
    bool parentTrunkIsLast() const { return m_parentTrunkIsLast; }

    void paint(QPainter &painter, const QRectF &rect) const;
    bool shouldRepaint(const GroupListTrunkContinuationPainter &old) const
    {
        return old.m_color != m_color || old.m_parentTrunkIsLast != m_parentTrunkIsLast;
    }

private:
    QColor m_color;
    bool m_parentTrunkIsLast;
};

// Where a grouped list row puts its strips. `indent` is how far the row is
// moved right (12 for rows hanging from a group, 28 for the rows of a
// sub-group); the connector strip starts at the indented edge, the content
// 16 further, and a row indented past 12 may carry its parent's trunk in a
// strip whose line falls 20 from the list's edge.
struct GroupListRowStrips
{
    static constexpr double kStripWidth = 16;
    static constexpr double kFirstIndent = 12;
    static constexpr double kNestedIndent = 28;

    QRectF connector;
    std::optional<QRectF> continuation;
    double contentLeft = 0;

    static GroupListRowStrips forRow(const QRectF &row, double indent, bool continuesParentTrunk);
};

// The connector colour: the primary colour at 22 %.
QColor groupListConnectorColor(const QColor &primary);
