#pragma once

#include <qcoro/qcorotask.h>

// Native push exists only on phones; on the desktop these calls keep their
// place in the login flow and do nothing.
class NotificacionesPushService
{
public:
    static QCoro::Task<void> syncForCurrentUser(bool esTitular);
    static QCoro::Task<void> revokeOnLogout();
};

enum class NotifPermissionState { unknown, notApplicable };

class NotificacionesPermissionService
{
public:
    static QCoro::Task<NotifPermissionState> currentStatus();
};
