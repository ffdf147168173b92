/*
 * Holds back the settings and time-zone loads until a window has painted its first frame. An event
 * filter on the window catches that paint and removes itself, a queued call then starts two
 * timers, and the settings loads run detached when theirs fires. The watcher is a child of the
 * window and the context of each timer, so destroying the window drops whatever has not started
 * yet.
 */
#include "app/app_startup.h"

#include "services/preferences/theme_mode_notifier.h"
#include "core/async/async.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"

#include <QDebug>
#include <QEvent>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <QWidget>

namespace {

// Takes the task by value so it lives in this coroutine's frame until the load ends.
QCoro::Task<void> ignoringFailure(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        // Settings keep their defaults when the store cannot be read.
    }
}

class FirstFrameWatcher : public QObject
{
public:
    FirstFrameWatcher(QWidget *window, AppNotifiers notifiers, StartupDelays delays)
        : QObject(window), m_notifiers(notifiers), m_delays(delays)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_fired && event->type() == QEvent::Paint) {
            m_fired = true;
            watched->removeEventFilter(this);
            // Queued so the delays count from the end of the frame, not its start.
            QTimer::singleShot(0, this, [this] { startDelays(); });
        }
        // The paint must still reach the window: returning true would swallow it.
        return false;
    }

private:
    void startDelays()
    {
        // The notifiers may go away during the delay; one that is null or destroyed by then is
        // skipped.
        QPointer<ThemeModeNotifier> theme(m_notifiers.themeMode);
        QPointer<AjustesLocalizacionNotifier> ajustes(m_notifiers.ajustesLocalizacion);
        QPointer<NotificacionesPrefsNotifier> notif(m_notifiers.notificacionesPrefs);
        QTimer::singleShot(m_delays.settings, this, [theme, ajustes, notif] {
            // Started one after the other without waiting for each other.
            if (theme)
                startDetached(ignoringFailure(theme->load()), QStringLiteral("[Startup]"));
            if (ajustes)
                startDetached(ignoringFailure(ajustes->load()), QStringLiteral("[Startup]"));
            if (notif)
                startDetached(ignoringFailure(notif->load()), QStringLiteral("[Startup]"));
        });
        // Both delays count from this moment: by default the settings start at 500 ms and the
        // zones at 2000 ms, not 2500.
        QTimer::singleShot(m_delays.timeZones, this, [] { loadTimeZoneDatabase(); });
    }

    AppNotifiers m_notifiers;
    StartupDelays m_delays;
    bool m_fired = false;
};

} // namespace

QObject *scheduleStartupLoads(QWidget *window, AppNotifiers notifiers, StartupDelays delays)
{
    return new FirstFrameWatcher(window, notifiers, delays);
}

bool loadTimeZoneDatabase()
{
    const QTimeZone lima(QByteArrayLiteral("America/Lima"));
    if (!lima.isValid())
        qDebug() << "[Startup] time-zone database not available";
    return lima.isValid();
}
