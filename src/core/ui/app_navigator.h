#pragma once

#include <QPointer>
#include <QStackedWidget>

// The program's page stack: the routes of the top-level window. Pages are
// owned by the host; a page that leaves the stack is deleted later, so the
// code that removed it may finish first.
class PageHost : public QStackedWidget
{
    Q_OBJECT
public:
    explicit PageHost(QWidget *parent = nullptr);

    void push(QWidget *page);
    // Pops the top page when another one lies beneath it.
    bool pop();
    bool canPop() const { return count() > 1; }
    // The top page is replaced by `page`.
    void replaceTop(QWidget *page);
    // `page` becomes the only page.
    void pushAndRemoveAll(QWidget *page);
    QWidget *top() const { return currentWidget(); }

signals:
    void pagesChanged();

private:
    void discard(QWidget *page);
};

// The app's navigator key: the page host of the main window, set by its owner
// and cleared on removal only while it still holds the owner's own host.
class AppNavigator
{
public:
    static PageHost *host();
    static void setHost(PageHost *host);
    static void clearHost(PageHost *host);
    // The window above which overlays (toasts) are drawn; none without a host.
    static QWidget *overlay();
};

// The app's messenger key: the window that shows messages when no navigator
// overlay can be reached.
class AppMessenger
{
public:
    static QWidget *window();
    static void setWindow(QWidget *window);
    static void clearWindow(QWidget *window);
};
