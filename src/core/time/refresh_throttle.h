#pragma once

#include <QDateTime>

#include <chrono>

// When a screen's automatic reload is due: a forced one always, another once
// `after` has passed since the later of the last automatic start and the end
// of the last load, so a slow service is not asked again as soon as it
// answers. Times come from the app clock.
class RefreshThrottle
{
public:
    RefreshThrottle(std::chrono::milliseconds after, bool loadingNow);

    void setInterval(std::chrono::milliseconds after) { m_after = after; }
    // On every notification: the fall of the loading mark is a load's end.
    void followLoading(bool loading);
    // Whether a reload is due now; when it is, it counts as started.
    bool take(bool force);

private:
    std::chrono::milliseconds m_after;
    bool m_wasLoading;
    QDateTime m_lastStart;
    QDateTime m_lastLoadEnd;
};
