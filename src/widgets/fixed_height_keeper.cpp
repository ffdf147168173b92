/*
 * Pins a widget's height by filtering that widget's own events and setting the fixed height again
 * when a restyle has changed its limits.
 */
#include "widgets/fixed_height_keeper.h"

#include <QEvent>
#include <QWidget>

FixedHeightKeeper::FixedHeightKeeper(QWidget *widget, int height)
    : QObject(widget)
    , m_widget(widget)
    , m_height(height)
{
    widget->installEventFilter(this);
    widget->setFixedHeight(height);
}

void FixedHeightKeeper::setHeight(int height)
{
    m_height = height;
    m_widget->setFixedHeight(height);
}

bool FixedHeightKeeper::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::Show:
    case QEvent::DynamicPropertyChange:
        // Compared first, so an event that left the limits alone causes no new geometry work.
        if (m_widget->minimumHeight() != m_height || m_widget->maximumHeight() != m_height)
            m_widget->setFixedHeight(m_height);
        break;
    default:
        break;
    }
    return false;
}

void keepFixedHeight(QWidget *widget, int height)
{
    // Direct children only, or the keeper of a nested widget would be taken for this widget's own.
    if (auto *keeper = widget->findChild<FixedHeightKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        keeper->setHeight(height);
    else
        new FixedHeightKeeper(widget, height);
}
