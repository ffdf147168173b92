#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>

// The account holder's notification choices on this machine, kept in the
// preference store and shared by every login. One instance for the program.
class NotificacionesPrefsNotifier : public QObject
{
    Q_OBJECT

public:
    explicit NotificacionesPrefsNotifier(QObject *parent = nullptr);

    bool loaded() const { return m_loaded; }
    bool showOnLogin() const { return m_showOnLogin; }
    bool systemEnabled() const { return m_systemEnabled; }
    bool actividadEnabled() const { return m_actividadEnabled; }
    bool vencimientosEnabled() const { return m_vencimientosEnabled; }

    QCoro::Task<void> load();
    // Each takes the value at once, writes it, then notifies; an unchanged
    // value writes nothing and notifies no one.
    QCoro::Task<void> setShowOnLogin(bool value);
    QCoro::Task<void> setActividadEnabled(bool value);
    QCoro::Task<void> setVencimientosEnabled(bool value);

signals:
    void changed();

private:
    bool m_loaded = false;
    bool m_showOnLogin = true;
    bool m_systemEnabled = false;
    bool m_actividadEnabled = true;
    bool m_vencimientosEnabled = true;
};
