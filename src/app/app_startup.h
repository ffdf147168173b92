#pragma once

#include <QObject>
#include <chrono>

#include "app/shell/shell_dependencies.h"

class QWidget;

struct StartupDelays
{
    std::chrono::milliseconds settings{500};
    std::chrono::milliseconds timeZones{2000};
};

// After the window's first frame has been painted, starts the two delayed
// loads: the three settings (failures ignored) and the time-zone database.
// Returns the object that waits for the frame; it is parented to `window`.
QObject *scheduleStartupLoads(QWidget *window, AppNotifiers notifiers, StartupDelays delays = {});

// Warms up the time-zone backend with the program's default zone; false when
// it is not available (dates then show in UTC).
bool loadTimeZoneDatabase();
