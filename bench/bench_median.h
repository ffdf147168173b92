#pragma once

#include <QElapsedTimer>
#include <QList>

#include <algorithm>

// The median of `runs` timings of `f`, in milliseconds.
template<typename F>
double benchMedianMs(int runs, F &&f)
{
    QList<qint64> samples;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        f();
        samples.append(t.nsecsElapsed());
    }
    std::sort(samples.begin(), samples.end());
    return samples.at(samples.size() / 2) / 1e6;
}
