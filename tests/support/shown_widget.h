#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace test_support {

// Runs `act` once on the first visible top-level widget of type T, as soon
// as one shows (polled from the event loop, so a test can answer a dialog
// that a coroutine it waits for opens).
template<typename T>
void whenShown(std::function<void(T *)> act)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<T *>(w); found && found->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(found);
                return;
            }
        }
    });
    poll->start(10);
}

} // namespace test_support
