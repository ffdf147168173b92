#pragma once

#include "features/modules/notificaciones/models/notificacion_item.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

class NotificacionesApi;

// Re-reads the notifications and turns one into a jump to its module. It
// keeps no list of its own and starts no timer.
class NotificacionesController : public QObject
{
    Q_OBJECT
public:
    explicit NotificacionesController(NotificacionesApi &api, QObject *parent = nullptr);
    ~NotificacionesController() override;

    // The first page of 50, read and unread; notifies when the call ends,
    // then passes a failure on.
    QCoro::Task<void> refresh();
    // Clears the poll slot (never filled: nothing polls on this build).
    void stopPolling();
    bool pollSlotEmpty() const { return !m_pollSlot.has_value(); }

    // The module a notification opens: its deep link (any case, blanks
    // ignored), else its exact `tipo`; none for anything else.
    static std::optional<QString> moduleIdFor(const NotificacionItem &item);
    // Opens it through the navigation bus: the voids tab of billing
    // operations for "fact_operaciones_bajas" or a "bajas" tab, else its module.
    static void navigateFrom(const NotificacionItem &item);

signals:
    void changed();

private:
    NotificacionesApi &m_api;
    // Where a periodic refresh would be kept.
    std::optional<int> m_pollSlot;
};
