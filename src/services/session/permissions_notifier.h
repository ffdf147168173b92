#pragma once

#include "models/user_permissions.h"

#include <QJsonObject>
#include <QObject>
#include <qcoro/qcorotask.h>

// Holds the signed-in user's rights and tells the screens when they change.
class PermissionsNotifier : public QObject
{
    Q_OBJECT
public:
    // `baseUrl` defaults to the build-time service origin.
    explicit PermissionsNotifier(QString baseUrl = {}, QObject *parent = nullptr);

    const UserPermissions &permissions() const { return m_permissions; }
    bool canAccessModule(const QString &id) const { return m_permissions.canAccessModule(id); }
    // The last profile read failed (a profile without rights can equal the
    // failed-load value, so the value alone cannot tell).
    bool lastLoadFailed() const { return m_lastLoadFailed; }

    // Reads the profile and replaces the rights; never fails (a failure
    // leaves the failed-load value, which opens nothing but the free modules).
    QCoro::Task<void> load();
    void applyFromMe(const QJsonObject &me);

signals:
    void changed();

private:
    QString m_baseUrl;
    UserPermissions m_permissions;
    bool m_lastLoadFailed = false;
    quint64 m_generation = 0;
};
