#pragma once

#include "features/modules/ajustes/ui/ajustes_deps.h"
#include "features/modules/notificaciones/services/notificaciones_push_service.h"

#include <QWidget>

class AjustesSwitchRow;
class QLabel;

// The "Notificaciones" page: whether the cards show on the home and which
// kinds they include, for the account holder on this machine.
class NotificacionesAjustesScreen : public QWidget
{
    Q_OBJECT
public:
    explicit NotificacionesAjustesScreen(AjustesDeps deps, QWidget *parent = nullptr);

    AjustesSwitchRow *tarjetas() const { return m_tarjetas; }
    AjustesSwitchRow *actividad() const { return m_actividad; }
    AjustesSwitchRow *vencimientos() const { return m_vencimientos; }
    QLabel *hint() const { return m_hint; }
    // Empty for a user who is not the account holder.
    bool contentShown() const;
    NotifPermissionState permissionState() const { return m_permission; }
    bool checkingPermission() const { return m_checking; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    QCoro::Task<void> flipTarjetas();
    QCoro::Task<void> askPermission();

    AjustesDeps m_deps;
    QWidget *m_content;
    AjustesSwitchRow *m_tarjetas;
    AjustesSwitchRow *m_actividad;
    AjustesSwitchRow *m_vencimientos;
    QLabel *m_hint;
    NotifPermissionState m_permission = NotifPermissionState::unknown;
    bool m_checking = true;
    bool m_asked = false;
};
