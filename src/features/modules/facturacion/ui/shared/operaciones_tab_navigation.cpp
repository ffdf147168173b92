/*
 * Lets a tab hosted inside a tabbed screen find that screen's navigation object and load its own
 * data the first time it comes to the front. attachEmbeddedTab both listens for index changes and
 * tries at once, because the current index starts at 0 and a tab with index 0 would get no signal.
 */
#include "features/modules/facturacion/ui/shared/operaciones_tab_navigation.h"

#include <QTimer>
#include <QWidget>

OperacionesTabNavigation::OperacionesTabNavigation(std::function<void(int)> navigate, QObject *parent)
    : QObject(parent), m_navigate(std::move(navigate))
{
}

void OperacionesTabNavigation::setCurrentIndex(int index)
{
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    emit currentIndexChanged(index);
}

// Climbs from the widget itself through its parents, so with nested screens the nearest navigation
// is found.
OperacionesTabNavigation *OperacionesTabNavigation::maybeOf(const QWidget *widget)
{
    // The screen owns its navigation as a direct child.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *nav = w->findChild<OperacionesTabNavigation *>(QString(), Qt::FindDirectChildrenOnly))
            return nav;
    return nullptr;
}

void OperacionesEmbeddedTabState::attachEmbeddedTab(QWidget *host)
{
    if (OperacionesTabNavigation *nav = OperacionesTabNavigation::maybeOf(host))
        QObject::connect(nav, &OperacionesTabNavigation::currentIndexChanged, host,
                         [this, host] { scheduleEmbeddedLoad(host); });
    scheduleEmbeddedLoad(host);
}

void OperacionesEmbeddedTabState::scheduleEmbeddedLoad(QWidget *host)
{
    if (m_embeddedLoadScheduled)
        return;
    const OperacionesTabNavigation *nav = OperacionesTabNavigation::maybeOf(host);
    if (!nav || nav->currentIndex() != embeddedTabIndex())
        return;
    // Set when the load is queued, not when it ends, so quick tab changes queue one load.
    m_embeddedLoadScheduled = true;
    // The timer belongs to the host: a tab gone before the loop turns loads nothing.
    QTimer::singleShot(0, host, [this] { loadEmbedded(); });
}
