#pragma once

#include "theme/korvan_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QAbstractItemView>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

// The frames of scrolling a list top to bottom, `step` pixels and one repaint
// a frame, sorted from fastest to slowest (nanoseconds). Waits first until a
// list laid out in batches has all its rows.
inline QList<qint64> benchScrollFrames(QAbstractItemView *list, int step)
{
    QScrollBar *bar = list->verticalScrollBar();
    int maximum = -1;
    while (bar->maximum() != maximum) {
        maximum = bar->maximum();
        QTest::qWait(100);
    }
    QList<qint64> frames;
    QElapsedTimer timer;
    for (int value = 0; value <= bar->maximum(); value += step) {
        timer.start();
        bar->setValue(value);
        list->viewport()->repaint();
        frames << timer.nsecsElapsed();
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

// benchScrollFrames() printed as its median, 99th percentile and slowest frame.
inline QList<qint64> reportScrollFrames(QAbstractItemView *list, int step)
{
    const QList<qint64> frames = benchScrollFrames(list, step);
    qInfo("%lld frames: median %.2f ms, 99th percentile %.2f ms, slowest %.2f ms", qlonglong(frames.size()),
          frames.at(frames.size() / 2) / 1e6, frames.at(frames.size() * 99 / 100) / 1e6, frames.last() / 1e6);
    return frames;
}

// The light theme on the whole application, as the list benches paint in.
inline void benchUseLightTheme()
{
    const KorvanThemeData theme = KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}
