/*
 * Keeps the notification choices in memory and writes changes through to StorageService. None of
 * these coroutines waits for anything, so the work is done by the time the call returns. load()
 * should come first, as the setters compare with the value in memory.
 */
#include "features/modules/notificaciones/controllers/notificaciones_prefs_notifier.h"

#include "services/storage/storage_service.h"

NotificacionesPrefsNotifier::NotificacionesPrefsNotifier(QObject *parent) : QObject(parent) {}

QCoro::Task<void> NotificacionesPrefsNotifier::load()
{
    // Field by field, so a failing read keeps what was read before it.
    m_showOnLogin = StorageService::getNotifInboxEnabled();
    // This choice has no setter here, so only load() changes it.
    m_systemEnabled = StorageService::getNotifSystemEnabled();
    m_actividadEnabled = StorageService::getNotifActividadEnabled();
    m_vencimientosEnabled = StorageService::getNotifVencimientosEnabled();
    // Reached only when all four reads succeed; a read that throws leaves the flag as it was and
    // emits nothing.
    m_loaded = true;
    emit changed();
    co_return;
}

QCoro::Task<void> NotificacionesPrefsNotifier::setShowOnLogin(bool value)
{
    // Before load() this compares with the default, true, and not with the stored choice.
    if (value == m_showOnLogin)
        co_return;
    m_showOnLogin = value;
    StorageService::setNotifInboxEnabled(value);
    emit changed();
}

QCoro::Task<void> NotificacionesPrefsNotifier::setActividadEnabled(bool value)
{
    if (value == m_actividadEnabled)
        co_return;
    m_actividadEnabled = value;
    StorageService::setNotifActividadEnabled(value);
    emit changed();
}

QCoro::Task<void> NotificacionesPrefsNotifier::setVencimientosEnabled(bool value)
{
    if (value == m_vencimientosEnabled)
        co_return;
    m_vencimientosEnabled = value;
    StorageService::setNotifVencimientosEnabled(value);
    emit changed();
}
