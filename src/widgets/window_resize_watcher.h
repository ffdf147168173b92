#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Runs `onChange` whenever the window holding `host` is resized, when `host`
// moves into another window and when it is shown: for views whose layout
// follows the window width rather than their own.
//
// The watcher belongs to what it serves: to `host` itself, or to `owner` when
// an object other than the host reacts (a layer over the host's window), so
// it goes with the object its callback touches.
class WindowResizeWatcher : public QObject
{
    Q_OBJECT
public:
    WindowResizeWatcher(QWidget *host, std::function<void()> onChange);
    WindowResizeWatcher(QWidget *host, QObject *owner, std::function<void()> onChange);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rewatch();

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_window;
    std::function<void()> m_onChange;
};
