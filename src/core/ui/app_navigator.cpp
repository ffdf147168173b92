/*
 * Keeps the stack of pages shown in the main window, and two process-wide weak pointers: one to
 * that stack, one to the window used for messages. Each stack operation settles the new top before
 * an outgoing page is hidden, detached and deleted later, and emits pagesChanged last, so
 * listeners see the finished stack. The pointers own nothing and read as null once their widget is
 * destroyed.
 */
#include "core/ui/app_navigator.h"

namespace {
QPointer<PageHost> &hostHolder()
{
    static QPointer<PageHost> h;
    return h;
}

QPointer<QWidget> &messengerHolder()
{
    static QPointer<QWidget> w;
    return w;
}
} // namespace

PageHost::PageHost(QWidget *parent) : QStackedWidget(parent) {}

void PageHost::push(QWidget *page)
{
    addWidget(page);
    setCurrentWidget(page);
    emit pagesChanged();
}

bool PageHost::pop()
{
    if (!canPop())
        return false;
    QWidget *page = currentWidget();
    removeWidget(page);
    // The last index is the top: with A, B and C, removing C leaves two pages and index 1 selects
    // B.
    setCurrentIndex(count() - 1);
    discard(page);
    emit pagesChanged();
    return true;
}

void PageHost::replaceTop(QWidget *page)
{
    QWidget *old = currentWidget();
    addWidget(page);
    setCurrentWidget(page);
    if (old) {
        removeWidget(old);
        discard(old);
    }
    emit pagesChanged();
}

void PageHost::pushAndRemoveAll(QWidget *page)
{
    addWidget(page);
    setCurrentWidget(page);
    // The new page was added last, so it survives: with A, B and the new page, A goes first, then
    // B.
    while (count() > 1) {
        QWidget *w = widget(0);
        removeWidget(w);
        discard(w);
    }
    emit pagesChanged();
}

void PageHost::discard(QWidget *page)
{
    page->hide();
    page->setParent(nullptr);
    page->deleteLater();
}

PageHost *AppNavigator::host()
{
    return hostHolder().data();
}

void AppNavigator::setHost(PageHost *host)
{
    hostHolder() = host;
}

void AppNavigator::clearHost(PageHost *host)
{
    if (hostHolder() == host)
        hostHolder().clear();
}

QWidget *AppNavigator::overlay()
{
    PageHost *h = host();
    return h ? h->window() : nullptr;
}

QWidget *AppMessenger::window()
{
    return messengerHolder().data();
}

void AppMessenger::setWindow(QWidget *window)
{
    messengerHolder() = window;
}

void AppMessenger::clearWindow(QWidget *window)
{
    if (messengerHolder() == window)
        messengerHolder().clear();
}
