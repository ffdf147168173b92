/*
 * Filters the events of a host widget and of its current top-level window, and runs a callback
 * when either calls for a new layout. A parent change or a show makes rewatch() find the window
 * again before the callback runs, so the callback already sees the new one.
 */
#include "widgets/window_resize_watcher.h"

#include <QEvent>

WindowResizeWatcher::WindowResizeWatcher(QWidget *host, std::function<void()> onChange)
    : WindowResizeWatcher(host, host, std::move(onChange))
{
}

WindowResizeWatcher::WindowResizeWatcher(QWidget *host, QObject *owner, std::function<void()> onChange)
    : QObject(owner), m_host(host), m_onChange(std::move(onChange))
{
    host->installEventFilter(this);
    rewatch();
}

void WindowResizeWatcher::rewatch()
{
    if (!m_host)
        return;
    QWidget *top = m_host->window();
    if (top == m_window)
        return;
    // When the host was its own window, its filter has to stay: it is the one that reports later
    // parent changes.
    if (m_window && m_window != m_host)
        m_window->removeEventFilter(this);
    m_window = top;
    if (top != m_host)
        top->installEventFilter(this);
}

bool WindowResizeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (m_host && watched == m_host && (type == QEvent::ParentChange || type == QEvent::Show)) {
        rewatch();
        m_onChange();
    } else if (m_window && watched == m_window && type == QEvent::Resize) {
        // The host as its own window lands here too.
        m_onChange();
    }
    // The watcher only observes; returning true would keep the event from its receiver.
    return false;
}
