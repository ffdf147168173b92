/*
 * Builds the signed-in user's rights from the profile and answers which modules they open.
 * fromMe() fills the fields, and a failed read gives the closed defaults. canAccessModule() goes
 * through its rules in a fixed order, where the operator role comes before ownership and grants.
 */
#include "models/user_permissions.h"

#include "core/api/json_readers.h"
#include "models/module_id_aliases.h"

#include <QJsonArray>

UserPermissions UserPermissions::fromMe(const QJsonObject &me)
{
    UserPermissions p;
    p.esTitular = json::isTrue(me.value(QStringLiteral("es_titular")));
    p.rolApp = json::optText(me.value(QStringLiteral("rol_app")));
    const QJsonValue modulos = me.value(QStringLiteral("modulos_permitidos"));
    // Anything but an array leaves the list empty, which grants no module.
    if (modulos.isArray())
        for (const QJsonValue &m : modulos.toArray())
            p.modulosPermitidos << json::text(m);
    p.puedeConfirmar = json::isTrue(me.value(QStringLiteral("puede_confirmar")));
    p.puedeGestionarUsuarios = json::isTrue(me.value(QStringLiteral("puede_gestionar_usuarios")));
    const QJsonValue ejecutoras = me.value(QStringLiteral("ejecutoras_permitidas"));
    if (ejecutoras.isArray()) {
        // Entries that are not whole numbers are dropped. An empty list permits no unit, which is
        // the opposite of no list at all.
        QList<qint64> ids;
        for (const QJsonValue &e : ejecutoras.toArray()) {
            bool ok = false;
            const qint64 id = json::text(e).toLongLong(&ok);
            if (ok)
                ids << id;
        }
        p.ejecutorasPermitidas = ids;
    } else {
        p.ejecutorasPermitidas = std::nullopt;
    }
    p.email = json::trimmedText(me.value(QStringLiteral("email")));
    p.loaded = true;
    return p;
}

UserPermissions UserPermissions::failedLoad()
{
    UserPermissions p;
    // Marks the reading as over, not as successful; the other fields keep their closed defaults,
    // and those refuse the modules.
    p.loaded = true;
    return p;
}

const QStringList &UserPermissions::operatorModuleIds()
{
    static const QStringList ids{QStringLiteral("oper_ticket"), QStringLiteral("oper_gasto"),
                                 QStringLiteral("oper_comprobantes")};
    return ids;
}

bool UserPermissions::esOperador() const
{
    return rolApp.value_or(QString()).toUpper() == QLatin1String("OPERADOR");
}

bool UserPermissions::canAccessModule(const QString &id) const
{
    // These modules belong to operators alone: even an owner without that role is refused.
    if (operatorModuleIds().contains(id))
        return esOperador();
    const bool open = id == QLatin1String("inicio") || id == QLatin1String("configuracion");
    // Decided before ownership and grants, so neither can open more for an operator.
    if (esOperador())
        return open;
    if (open)
        return true;
    // Closed until a profile has been read, and after a failed read.
    if (!loaded)
        return false;
    if (esTitular)
        return true;
    if (modulosPermitidos.contains(id))
        return true;
    if (id == QLatin1String("fact_dashboard") && modulosPermitidos.contains(QStringLiteral("fact_operaciones")))
        return true;
    // An old grant still counts: fact_boletas in the list opens fact_facturar.
    return grantedThroughAlias(modulosPermitidos, id, {&userGrantLegacyModuleAliases()});
}
