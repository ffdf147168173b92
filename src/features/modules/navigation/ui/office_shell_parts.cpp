/*
 * Two layout helpers: one centres a child up to a maximum width, the other gathers repeated
 * requests into one fix run from the event loop.
 */
#include "features/modules/navigation/ui/office_shell_parts.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

CenteredContent::CenteredContent(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    m_child->setParent(this);
    m_child->show();
}

void CenteredContent::setMaximumContentWidth(int width)
{
    if (m_maxWidth == width)
        return;
    m_maxWidth = width;
    place();
}

void CenteredContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void CenteredContent::place()
{
    const int w = std::min(width(), m_maxWidth);
    // With a limit of 600, a parent 1000 wide puts the child at x = 200; one 500 wide gives it all
    // 500.
    m_child->setGeometry((width() - w) / 2, 0, w, height());
}

PostFrameCorrection::PostFrameCorrection(std::function<void()> fix, QObject *parent)
    : QObject(parent)
    , m_fix(std::move(fix))
{
}

void PostFrameCorrection::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QPointer<PostFrameCorrection> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the fix runs, so the fix itself may schedule another pass.
        self->m_scheduled = false;
        // A local copy stays valid even if the fix destroys this object.
        const std::function<void()> fix = self->m_fix;
        fix();
    });
}
