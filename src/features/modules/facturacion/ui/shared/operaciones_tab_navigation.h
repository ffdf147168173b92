#pragma once

#include <QObject>

#include <functional>

class QWidget;

// What the hosted tabs see of the screen: the tab in front and a way to
// switch under the same rule.
class OperacionesTabNavigation : public QObject
{
    Q_OBJECT
public:
    explicit OperacionesTabNavigation(std::function<void(int)> navigate, QObject *parent = nullptr);

    int currentIndex() const { return m_currentIndex; }
    void navigateTab(int stackIndex) { m_navigate(stackIndex); }
    void setCurrentIndex(int index);

    // The navigation of the tabbed screen that holds `widget`; null outside one.
    static OperacionesTabNavigation *maybeOf(const QWidget *widget);

signals:
    void currentIndexChanged(int index);

private:
    std::function<void(int)> m_navigate;
    int m_currentIndex = 0;
};

// For a hosted tab that loads its own data: the load runs once, after the
// event loop turns, the first time the tab is in front.
class OperacionesEmbeddedTabState
{
public:
    virtual ~OperacionesEmbeddedTabState() = default;
    virtual int embeddedTabIndex() const = 0;
    virtual void loadEmbedded() = 0;

protected:
    // Call once the host widget sits in the screen's stack.
    void attachEmbeddedTab(QWidget *host);

private:
    void scheduleEmbeddedLoad(QWidget *host);
    bool m_embeddedLoadScheduled = false;
};

