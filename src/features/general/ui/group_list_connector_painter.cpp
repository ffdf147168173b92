/*
 * Works out where a grouped list's tree lines go in a row and paints them. A delegate gets the
 * strips from forRow and paints the connector, and where present the parent's trunk, into them.
 * Both painters centre the trunk in their strip and restore the QPainter's state afterwards.
 */
#include "features/general/ui/group_list_connector_painter.h"

#include "theme/korvan_color_scheme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPen groupListConnectorPen(const QColor &color)
{
    QPen pen(color, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

void GroupListConnectorPainter::paint(QPainter &painter, const QRectF &rect) const
{
    const double x = rect.left() + rect.width() / 2;
    const double y = rect.top() + rect.height() / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(groupListConnectorPen(m_color));
    painter.setBrush(Qt::NoBrush);
    if (m_isLast) {
        // One path, so the corner is a real join and gets the pen's rounding.
        QPainterPath elbow(QPointF(x, rect.top()));
        elbow.lineTo(x, y);
        elbow.lineTo(rect.right(), y);
        painter.drawPath(elbow);
    } else {
        const QLineF tee[] = {QLineF(x, rect.top(), x, rect.bottom()), QLineF(x, y, rect.right(), y)};
        painter.drawLines(tee, 2);
    }
    painter.restore();
}

void GroupListTrunkContinuationPainter::paint(QPainter &painter, const QRectF &rect) const
{
    const double x = rect.left() + rect.width() / 2;
    const double end = m_parentTrunkIsLast ? rect.top() + rect.height() / 2 : rect.bottom();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(groupListConnectorPen(m_color));
    painter.drawLine(QLineF(x, rect.top(), x, end));
    painter.restore();
}

GroupListRowStrips GroupListRowStrips::forRow(const QRectF &row, double indent, bool continuesParentTrunk)
{
    GroupListRowStrips strips;
    const double left = row.left() + indent;
    strips.connector = QRectF(left, row.top(), kStripWidth, row.height());
    strips.contentLeft = left + kStripWidth;
    // With the row at 0 and indent 28, the connector spans 28 to 44, content starts at 44 and the
    // continuation at 12, its line at 20. At indent 12 there is no continuation, even when asked
    // for.
    if (continuesParentTrunk && indent > kFirstIndent)
        strips.continuation = QRectF(left + kFirstIndent - indent, row.top(), kStripWidth, row.height());
    return strips;
}

QColor groupListConnectorColor(const QColor &primary)
{
    return korvan_color::withAlpha(primary, 0.22);
}
