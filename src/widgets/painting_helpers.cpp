/*
 * Builds rounded-rectangle paths, measures text lines and keeps a widget's drawing as a pixmap.
 * `KeptDrawing::draw` paints into its pixmap when size or pixel ratio change and otherwise only
 * copies it.
 */
#include "widgets/painting_helpers.h"

#include "theme/korvan_text_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <algorithm>

QPainterPath roundedRectPath(const QRectF &r, double tl, double tr, double br, double bl)
{
    // A radius of 30 on a 100 by 20 rectangle becomes 10, so neighbouring arcs never overlap.
    const auto fit = [&r](double radius) { return std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2); };
    tl = fit(tl);
    tr = fit(tr);
    br = fit(br);
    bl = fit(bl);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QPainterPath roundedRectPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

double textLinePitch(const KorvanTextStyle &style, const QFont &font)
{
    const double own = style.lineHeight();
    return own > 0 ? own : QFontMetricsF(font).height();
}

double textLineHeight(const KorvanTextStyle &style, const QFont &font)
{
    // With a pitch of 12 and a font height of 15 the line takes 15, while baselines stay 12 apart.
    return std::max(textLinePitch(style, font), QFontMetricsF(font).height());
}

void KeptDrawing::draw(QPainter &painter, const QSize &size, const std::function<void(QPainter &)> &paint)
{
    if (size.isEmpty())
        return;
    const QTransform device = painter.deviceTransform();
    const double ratio = device.m11();
    // Mirrored or unevenly scaled painters are also drawn directly, since one ratio cannot
    // describe them.
    if (device.type() > QTransform::TxScale || ratio <= 0 || ratio != device.m22()) {
        paint(painter);
        return;
    }
    // A changed `paint` is not noticed here; only `clear` forces a redraw at the same size and
    // ratio.
    if (m_pixmap.isNull() || m_size != size || m_ratio != ratio) {
        m_size = size;
        m_ratio = ratio;
        // Rounds up so no edge is lost: 101 at ratio 1.5 needs 152 pixels.
        m_pixmap = QPixmap(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)));
        m_pixmap.setDevicePixelRatio(ratio);
        m_pixmap.fill(Qt::transparent);
        QPainter kept(&m_pixmap);
        paint(kept);
    }
    painter.drawPixmap(QPointF(0, 0), m_pixmap);
}
