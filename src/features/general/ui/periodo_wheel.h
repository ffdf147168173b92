#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

// The most one drag update may move a wheel: an offset larger than one item
// height in either direction becomes exactly one item height with its sign.
double periodoWheelDragStep(double delta, double itemHeight);

// One column of the period selector: a wheel of texts on a cylinder that
// snaps to items. The selection follows every scroll update, not only the
// stop. Dragging works with the mouse and with touch (through the mouse
// events Qt makes of touches); the mouse wheel and the arrow keys step by one.
class PeriodoWheel : public QWidget
{
    Q_OBJECT
public:
    static constexpr double diameterRatio = 1.5;
    static constexpr double perspective = 0.004;
    static constexpr int emphasisDurationMs = 200;
    static constexpr int snapDurationMs = 200;

    PeriodoWheel(const QStringList &items, int itemHeight, bool compact, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    int itemHeight() const { return m_itemHeight; }
    int count() const { return int(m_items.size()); }
    // Scroll position in pixels: index × item height at rest.
    double scrollOffset() const { return m_offset; }
    QSize sizeHint() const override;

signals:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void scrollTo(double offset);
    void dragBy(double delta);
    void animateTo(int index);
    void startEmphasis(int from, int to);
    double maxOffset() const;

    QStringList m_items;
    int m_itemHeight;
    bool m_compact;
    double m_offset = 0;
    int m_current = 0;
    // The item the text emphasis is centred on, moving towards m_current.
    double m_emphasisCentre = 0;
    QVariantAnimation *m_snap;
    QVariantAnimation *m_emphasis;
    bool m_dragging = false;
    double m_lastY = 0;
    double m_velocity = 0; // pixels per second, in scroll direction
    QElapsedTimer m_moveClock;
    int m_wheelRemainder = 0;
};
