#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Runs `onChange` whenever the window holding `host` is resized, minimised
// or restored, when `host` moves into another window and when it is shown:
// for views whose layout or motion follows the window rather than themselves.
class WindowResizeWatcher : public QObject
{
public:
    WindowResizeWatcher(QWidget *host, std::function<void()> onChange);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rewatch();

    QWidget *m_host;
    QPointer<QWidget> m_window;
    std::function<void()> m_onChange;
};
