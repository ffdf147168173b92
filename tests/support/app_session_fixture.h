/*
 * Puts a test session on fakes through process-wide hooks: setup installs an in-memory vault, a
 * local server's address, a manual clock and a notifier, and teardown clears the address, the
 * clock and the notifier. Two of those hooks receive bare pointers to members here, so teardown
 * must run before the object is destroyed.
 */
#pragma once

#include "app/app_frame.h"
#include "services/preferences/theme_mode_notifier.h"
#include "config/api_config.h"
#include "core/time/clock.h"
#include "fake_secure_store.h"
#include "fake_service.h"
#include "features/modules/ajustes/controllers/ajustes_localizacion_notifier.h"
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"
#include "services/storage/storage_service.h"
#include "task_runner.h"
#include "temp_preferences.h"

#include <memory>

// The stores, the fake service, the clock and the program-wide notifiers that
// tests signing in through the real screens share. Header-only; a test class
// derives from it after QObject and calls the two steps from init()/cleanup().
class AppSessionFixture
{
protected:
    void setUpAppSession()
    {
        m_prefs = std::make_unique<TempPreferences>();
        m_vault = std::make_shared<FakeSecureStore>();
        StorageService::setSecureBackend(m_vault);
        StorageService::resetMemoryForTests();
        m_fake = std::make_unique<FakeService>();
        ApiConfig::setBaseUrlForTests(m_fake->baseUrl());
        // Each setup starts again at noon UTC, so a test that moved the clock does not affect the
        // next.
        m_clock.set(QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC));
        setAppClock(&m_clock);
        m_theme = std::make_unique<ThemeModeNotifier>();
        m_ajustes = std::make_unique<AjustesLocalizacionNotifier>();
        AjustesLocalizacionNotifier::setInstance(m_ajustes.get());
        m_notif = std::make_unique<NotificacionesPrefsNotifier>();
    }

    void tearDownAppSession()
    {
        // The frame goes first, while the notifiers, the server and the clock still exist; events
        // are then processed before the vault is flushed.
        m_frame.reset();
        test_support::processEventsFor(20);
        test_support::runTask(StorageService::flushSecureStore());
        AjustesLocalizacionNotifier::clearInstance(m_ajustes.get());
        ApiConfig::setBaseUrlForTests({});
        setAppClock(nullptr);
        m_fake.reset();
        m_prefs.reset();
    }

    // The pointers are borrowed: null before the first setup, and stale once the next setup
    // replaces the notifiers.
    AppNotifiers appNotifiers() const { return AppNotifiers{m_theme.get(), m_ajustes.get(), m_notif.get()}; }

    std::unique_ptr<TempPreferences> m_prefs;
    std::shared_ptr<FakeSecureStore> m_vault;
    std::unique_ptr<FakeService> m_fake;
    ManualClock m_clock;
    std::unique_ptr<ThemeModeNotifier> m_theme;
    std::unique_ptr<AjustesLocalizacionNotifier> m_ajustes;
    std::unique_ptr<NotificacionesPrefsNotifier> m_notif;
    // Declared last, so it is destroyed before the notifiers even when teardown did not run.
    std::unique_ptr<AppFrame> m_frame;
};
