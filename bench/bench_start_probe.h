#pragma once

// What the start bench's child processes share: the moment their parent
// started them, the first frame of the watched widget, and the resident
// memory 2 s after the start. Header-only.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

inline qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

class StartProbe : public QObject
{
public:
    StartProbe(int argc, char **argv) : m_entered(monotonicNs())
    {
        m_spawned = m_entered;
        for (int i = 1; i < argc; ++i) {
            if (i + 1 < argc && std::strcmp(argv[i], "--since") == 0)
                m_spawned = std::strtoll(argv[i + 1], nullptr, 10);
            m_quitAtPaint = m_quitAtPaint || std::strcmp(argv[i], "--quit-at-paint") == 0;
        }
    }

    void applicationBuilt() { m_app = monotonicNs(); }

    // `isTarget` tells the widget whose first paint ends the measure; the
    // time is taken once that frame has been painted and flushed.
    void watch(std::function<bool(const QWidget *)> isTarget)
    {
        m_isTarget = std::move(isTarget);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_isTarget(static_cast<QWidget *>(watched))) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { painted(); });
        }
        return false;
    }

private:
    void painted()
    {
        m_painted = monotonicNs();
        if (m_quitAtPaint) {
            qApp->exit(0);
            return;
        }
        const qint64 untilTwoSeconds = (m_spawned + 2000000000LL - monotonicNs()) / 1000000;
        QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, untilTwoSeconds)), this, [this] {
            std::printf("paint-ms=%.2f app-ms=%.2f main-ms=%.2f rss-kb=%ld\n", (m_painted - m_spawned) / 1e6,
                        (m_painted - m_app) / 1e6, (m_entered - m_spawned) / 1e6, residentKb());
            std::fflush(stdout);
            qApp->exit(0);
        });
    }

    qint64 m_entered;
    qint64 m_spawned;
    qint64 m_app = 0;
    qint64 m_painted = 0;
    bool m_quitAtPaint = false; // for a profile of the start alone
    std::function<bool(const QWidget *)> m_isTarget;
};
