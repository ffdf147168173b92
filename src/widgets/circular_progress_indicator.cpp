/*
 * Draws a turning arc from a single number, the phase, which a looping animation moves from 0 to
 * 1. Each animation step stores the phase and asks for a repaint, and the paint derives both the
 * arc's start and its length from it. Showing the widget starts the animation and hiding it stops
 * it, so a hidden indicator costs no repaints.
 */
#include "widgets/circular_progress_indicator.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

CircularProgressIndicator::CircularProgressIndicator(int diameter, qreal strokeWidth, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_strokeWidth(strokeWidth), m_animation(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(1400);
    // Loops until stopped. The phase falls from 1 back to 0 at each lap, so the painting must look
    // the same at both ends.
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        update();
    });
}

void CircularProgressIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void CircularProgressIndicator::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

void CircularProgressIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void CircularProgressIndicator::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void CircularProgressIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QColor color = m_color.isValid() ? m_color : palette().color(QPalette::Highlight);
    QPen pen(color, m_strokeWidth, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Half the pen lies outside the path it follows, and one more pixel is left for the smoothed
    // edge: a stroke of 4 gives an inset of 3.
    const qreal inset = m_strokeWidth / 2 + 1;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc's length breathes between 30 and 270 degrees while it turns.
    const qreal sweep = 30 + 240 * (0.5 - 0.5 * std::cos(m_phase * 2 * M_PI));
    // Two whole turns per cycle: phase 0 starts at 90 degrees (the top) and phase 1 at -630, the
    // same point, so the loop shows no jump. Qt counts counter-clockwise in sixteenths of a
    // degree, hence the factor 16 and the negative sweep for a clockwise arc.
    const qreal start = 90 - m_phase * 720;
    p.drawArc(r, int(start * 16), int(-sweep * 16));
}
