#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The signed-in user's rights, read from the profile. Rights are closed
// until a profile has been read: the default and the failed-load values open
// only "inicio" and "configuracion" and no executing unit.
class UserPermissions
{
public:
    bool esTitular = false;
    std::optional<QString> rolApp;
    QStringList modulosPermitidos;
    bool puedeConfirmar = false;
    bool puedeGestionarUsuarios = false;
    // None: no restriction (only when the profile says so).
    std::optional<QList<qint64>> ejecutorasPermitidas = QList<qint64>{};
    bool loaded = false;
    // The signed-in user's e-mail, trimmed; none when the profile has none.
    std::optional<QString> email;

    static UserPermissions fromMe(const QJsonObject &me);
    static UserPermissions defaultValue() { return {}; }
    static UserPermissions failedLoad();

    bool esOperador() const;
    bool canAccessModule(const QString &id) const;
    bool operator==(const UserPermissions &other) const = default;

    static const QStringList &operatorModuleIds();
};
