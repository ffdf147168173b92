/*
 * Provides the keyboard and selection behaviour that menu entries share, plus a small value
 * animator. A selection change moves a progress value between 0 and 1, directly or eased, and each
 * step asks for a repaint; the base painting draws only the focus ring and leaves the rest to
 * subclasses. The animator keeps its current value apart from its target, so it can change
 * direction midway.
 */
#include "app/shell/shell_nav_button.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

ShellNavButton::ShellNavButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void ShellNavButton::setModuleId(const QString &id)
{
    // Kept as a dynamic property, so it can be read from a plain QObject pointer too.
    setProperty("moduleId", id);
}

QString ShellNavButton::moduleId() const
{
    return property("moduleId").toString();
}

void ShellNavButton::setSelectionAnimation(int durationMs, QEasingCurve curve)
{
    m_durationMs = durationMs;
    m_curve = curve;
}

void ShellNavButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    const double target = selected ? 1.0 : 0.0;
    // Without a duration, or while hidden, the end value is set at once. A running animation has
    // to stop first, or its next step would overwrite that value.
    if (m_durationMs <= 0 || !isVisible()) {
        if (m_animation)
            m_animation->stop();
        m_progress = target;
        update();
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_progress = v.toDouble();
            update();
        });
    }
    m_animation->stop();
    m_animation->setDuration(m_durationMs);
    m_animation->setEasingCurve(m_curve);
    // Starts from the present progress: an entry deselected at 0.6 fades from 0.6 to 0 without a
    // jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    m_animation->start();
}

QSize ShellNavButton::sizeHint() const
{
    return {48, 48};
}

void ShellNavButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held Enter presses the entry once; its repeats are swallowed.
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Left:
        focusNextPrevChild(false);
        event->accept();
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        focusNextPrevChild(true);
        event->accept();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void ShellNavButton::focusInEvent(QFocusEvent *event)
{
    // A plain setFocus() reports OtherFocusReason, so focus set from code shows the ring, while a
    // mouse click does not.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                      || event->reason() == Qt::OtherFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ShellNavButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (keyboardFocus())
        paintFocusRing(painter, rect(), 8);
}

void ShellNavButton::paintFocusRing(QPainter &painter, const QRectF &rect, double radius) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(korvan_color::withAlpha(KorvanTheme::of(this).scheme.primary, 0.8), 1.5));
    // The 1 px inset keeps the 1.5 px pen inside the widget.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

ShellTween::ShellTween(double value, int durationMs, QEasingCurve curve, QObject *parent)
    : QObject(parent)
    , m_value(value)
    , m_target(value)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toDouble();
        emit valueChanged(m_value);
    });
}

void ShellTween::animateTo(double target)
{
    // A repeated call for the same target must not restart the easing, which would delay its end.
    if (target == m_target && (m_animation->state() == QAbstractAnimation::Running || m_value == target))
        return;
    m_target = target;
    m_animation->stop();
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->start();
}

void ShellTween::jumpTo(double target)
{
    m_animation->stop();
    m_target = target;
    m_value = target;
    // Emitted even when the value was already `target`, unlike animateTo(), which then returns
    // silently.
    emit valueChanged(m_value);
}
