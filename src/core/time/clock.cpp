/*
 * Keeps one process-wide clock pointer; setting null brings the system clock back.
 */
#include "core/time/clock.h"

namespace {
const SystemClock systemClock;
const Clock *current = nullptr;
}

const Clock &appClock()
{
    return current ? *current : systemClock;
}

void setAppClock(const Clock *clock)
{
    current = clock;
}
