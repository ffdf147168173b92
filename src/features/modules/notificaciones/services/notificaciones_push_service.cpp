#include "features/modules/notificaciones/services/notificaciones_push_service.h"

QCoro::Task<void> NotificacionesPushService::syncForCurrentUser(bool /*esTitular*/)
{
    co_return;
}

QCoro::Task<void> NotificacionesPushService::revokeOnLogout()
{
    co_return;
}

QCoro::Task<NotifPermissionState> NotificacionesPermissionService::currentStatus()
{
    co_return NotifPermissionState::notApplicable;
}
