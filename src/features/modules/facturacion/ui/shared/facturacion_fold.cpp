/*
 * Animates one block between height 0 and its natural height, driving maximum height and opacity
 * from a single 0 to 1 value. setOpen() starts or reverses the movement, and finish() sets the
 * resting state on both the animated and the immediate path. The fold is a child of the block, so
 * it is destroyed along with it.
 */
#include "features/modules/facturacion/ui/shared/facturacion_fold.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QWidget>

FacturacionFold::FacturacionFold(QWidget *block, int durationMs)
    : QObject(block)
    , m_block(block)
    , m_durationMs(durationMs)
{
    block->setMaximumHeight(0);
    block->hide();
}

bool FacturacionFold::moving() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void FacturacionFold::setOpen(bool open)
{
    if (open == m_open || !m_block)
        return;
    m_open = open;
    const int from = m_block->isVisible() ? m_block->height() : 0;
    m_block->setMaximumHeight(QWIDGETSIZE_MAX);
    const int natural = m_block->sizeHint().height();
    if (m_durationMs <= 0) {
        finish();
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            if (!m_block)
                return;
            const double t = v.toDouble();
            m_block->setMaximumHeight(int(m_block->sizeHint().height() * t));
            if (m_effect)
                m_effect->setOpacity(t);
        });
        connect(m_animation, &QVariantAnimation::finished, this, &FacturacionFold::finish);
    }
    // stop() does not emit finished, so a reversal midway keeps the current effect and skips
    // finish().
    m_animation->stop();
    if (!m_effect) {
        m_effect = new QGraphicsOpacityEffect(m_block);
        m_block->setGraphicsEffect(m_effect);
    }
    // Resumes from the height on screen: 40 of a natural 80 starts at 0.5, avoiding a jump.
    const double start = natural > 0 ? std::min(1.0, double(from) / natural) : 0.0;
    m_block->setMaximumHeight(from);
    m_block->show();
    m_animation->setDuration(m_durationMs);
    m_animation->setStartValue(start);
    m_animation->setEndValue(m_open ? 1.0 : 0.0);
    m_animation->start();
}

void FacturacionFold::finish()
{
    if (!m_block)
        return;
    if (m_effect) {
        m_block->setGraphicsEffect(nullptr); // deletes the effect
        m_effect = nullptr;
    }
    // Lifting the cap when open lets the content grow later without being clipped.
    m_block->setMaximumHeight(m_open ? QWIDGETSIZE_MAX : 0);
    m_block->setVisible(m_open);
}
