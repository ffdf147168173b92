#pragma once

#include <QElapsedTimer>
#include <QList>

#include <algorithm>

// The times of `repeticiones` runs of `f(i)`, in milliseconds: the median and
// the worst, and the first run on its own. With `primeraAparte` the first run
// (the one that fills an empty list) stays out of the median and the worst.
struct BenchCifra
{
    double primera = 0;
    double mediana = 0;
    double peor = 0;
};

template<typename F>
BenchCifra benchMedir(int repeticiones, bool primeraAparte, F &&f)
{
    QList<double> ms;
    for (int i = 0; i < repeticiones; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        ms.append(t.nsecsElapsed() / 1e6);
    }
    const double primera = primeraAparte ? ms.takeFirst() : ms.first();
    std::sort(ms.begin(), ms.end());
    return {primera, ms.at(ms.size() / 2), ms.last()};
}
