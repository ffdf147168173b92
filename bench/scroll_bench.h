#pragma once

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QList>
#include <QScrollBar>

#include <algorithm>

// The whole list top to bottom, one repaint a step of `step` pixels, and the
// frame times it took: median, 99th percentile and slowest.
inline void reportScrollFrames(QAbstractItemView *view, int step)
{
    QScrollBar *bar = view->verticalScrollBar();
    QList<qint64> frames;
    QElapsedTimer timer;
    for (int value = 0; value <= bar->maximum(); value += step) {
        timer.start();
        bar->setValue(value);
        view->viewport()->repaint();
        frames << timer.nsecsElapsed();
    }
    std::sort(frames.begin(), frames.end());
    qInfo("%lld frames: median %.2f ms, 99th percentile %.2f ms, slowest %.2f ms", qlonglong(frames.size()),
          frames.at(frames.size() / 2) / 1e6, frames.at(frames.size() * 99 / 100) / 1e6, frames.last() / 1e6);
}
