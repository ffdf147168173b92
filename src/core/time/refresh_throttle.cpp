/*
 * Lets a refresh through once enough time has passed since the later of the last granted start and
 * the last load end. A forced take skips the wait but still restarts it.
 */
#include "core/time/refresh_throttle.h"

#include "core/time/clock.h"

#include <algorithm>

RefreshThrottle::RefreshThrottle(std::chrono::milliseconds after, bool loadingNow)
    : m_after(after)
    , m_wasLoading(loadingNow)
    , m_lastStart(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
}

void RefreshThrottle::followLoading(bool loading)
{
    // Only the change from loading to idle is stamped, so repeated calls with false do not push
    // the wait further out.
    if (m_wasLoading && !loading)
        m_lastLoadEnd = appClock().nowUtc();
    m_wasLoading = loading;
}

bool RefreshThrottle::take(bool force)
{
    const QDateTime now = appClock().nowUtc();
    const QDateTime since = m_lastLoadEnd.isValid() ? std::max(m_lastStart, m_lastLoadEnd) : m_lastStart;
    if (!force && since.msecsTo(now) < m_after.count())
        return false;
    m_lastStart = now;
    return true;
}
