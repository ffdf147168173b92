#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// An indeterminate circular progress indicator: a rotating arc that grows and
// shrinks. The colour defaults to the palette's highlight (the primary role).
class CircularProgressIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit CircularProgressIndicator(int diameter = 36, qreal strokeWidth = 4.0, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    // Painted opacity (no graphics effect, so it nests in faded containers).
    void setOpacity(qreal opacity);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    qreal m_strokeWidth;
    QColor m_color;
    qreal m_phase = 0; // 0..1 over one cycle
    qreal m_opacity = 1.0;
    QVariantAnimation *m_animation;
};
