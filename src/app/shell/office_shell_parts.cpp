#include "app/shell/office_shell_parts.h"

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
    m_child->setGeometry((width() - w) / 2, 0, w, height());
}
