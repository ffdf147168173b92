#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QWidget>

// The drop shadow of a rounded rectangle (a card, a panel, a sheet), drawn
// by a widget of its own that sits just beneath the target, among the
// target's siblings, and follows its geometry, visibility and stacking.
//
// A QGraphicsDropShadowEffect on a container renders the container with all
// its children into a pixmap and blurs it on every repaint of anything
// inside, so a caret or a keystroke in a form re-blurs the whole panel. This
// paints a cached blur of the shape beneath it; the target and its
// children paint as if there were no shadow. The blur is Qt's own, as the
// stock effect draws it for an opaque rounded fill, made once for a small
// square and stretched to every size.
class KorvanDropShadow : public QWidget
{
    Q_OBJECT
public:
    // Made beneath `target` and gone with it.
    explicit KorvanDropShadow(QWidget *target);

    void setColor(const QColor &color);
    void setOffset(const QPointF &offset);
    void setBlurRadius(double radius);
    void setCornerRadius(double radius);
    // How opaque the shape is (a translucent fill casts a lighter shadow).
    void setShapeOpacity(double opacity);

    QColor color() const { return m_color; }
    QPointF offset() const { return m_offset; }
    double blurRadius() const { return m_blur; }
    QWidget *target() const { return m_target; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Geometry, visibility and stacking from the target.
    void follow();
    void lookChanged();
    int padding() const;
    int sliceMargin() const;
    // The shape of a `size` rectangle blurred and coloured, with padding() on each side.
    QImage blurredShape(const QSize &size, double dpr) const;

    QPointer<QWidget> m_target;
    QColor m_color;
    QPointF m_offset;
    double m_blur = 0;
    double m_corner = 0;
    double m_opacity = 1;
    QImage m_cache;
    QSize m_cacheSize;
    double m_cacheDpr = 0;
};
