/*
 * Reads the members summary into rows and derives from each row its title, subtitle and flags.
 * Members and pending invitations arrive in separate lists; filasAcceso merges them and gives
 * invitations the same keys as members, so the row functions can take either. Those functions test
 * the invitation mark before the active flag, since merged invitations are also set inactive. The
 * remaining functions supply the roles, templates and assigned ids behind the role choice.
 */
#include "features/modules/empresa/models/miembros_resumen.h"

#include "core/api/json_readers.h"

#include <QJsonArray>

namespace miembros {

namespace {

const QString kOperador = QStringLiteral("OPERADOR");

QList<QJsonObject> objectsOf(const QJsonValue &v)
{
    QList<QJsonObject> out;
    // A value that is not an array gives an empty list, so an absent key reads as no rows.
    for (const QJsonValue &item : v.toArray())
        if (item.isObject())
            out << item.toObject();
    return out;
}

QString textOf(const QJsonValue &v)
{
    return json::text(v).trimmed();
}

QString conteoEjecutoras(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 ejecutora") : QStringLiteral("%1 ejecutoras").arg(n);
}

} // namespace

bool esTitular(const QJsonObject &fila)
{
    const QJsonValue v = fila.value(QStringLiteral("es_titular"));
    // Each JSON type has its own strict test: the number 2 and the texts "True" or " 1" do not
    // make a titular. Null, absent and other types give false.
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() == 1;
    if (v.isString())
        return v.toString() == QLatin1String("true") || v.toString() == QLatin1String("1");
    return false;
}

bool esInvitacionPendiente(const QJsonObject &fila)
{
    return json::isTrue(fila.value(QStringLiteral("es_invitacion_pendiente")));
}

bool esActivo(const QJsonObject &fila)
{
    const QJsonValue v = fila.value(QStringLiteral("es_activo"));
    // Absent, null and even the number 0 count as active, so a row that lacks the flag is not
    // shown as deactivated.
    return !(v.isBool() && !v.toBool());
}

std::optional<qint64> idMembresia(const QJsonObject &fila)
{
    return json::integer(fila.value(QStringLiteral("id_membresia")));
}

QList<QJsonObject> miembrosDe(const QJsonObject &resumen)
{
    return objectsOf(resumen.value(QStringLiteral("miembros")));
}

QList<QJsonObject> filasAcceso(const QJsonObject &resumen)
{
    QList<QJsonObject> titulares;
    QList<QJsonObject> otros;
    // Splitting into two lists keeps the summary's order within each group.
    for (const QJsonObject &m : miembrosDe(resumen))
        (esTitular(m) ? titulares : otros) << m;
    QList<QJsonObject> invitaciones;
    // Taken by value because the row is changed below; the summary itself stays as received.
    for (QJsonObject inv : objectsOf(resumen.value(QStringLiteral("invitaciones_pendientes")))) {
        const QJsonValue rol = inv.value(QStringLiteral("rol_asignado"));
        // This mark is what esInvitacionPendiente reads later. Without it the row would pass for
        // an ordinary member and, being set inactive on the next line, would be titled as
        // deactivated.
        inv.insert(QStringLiteral("es_invitacion_pendiente"), true);
        inv.insert(QStringLiteral("es_activo"), false);
        // The single assigned role is wrapped in an array, the form members use, so
        // subtituloMiembro can read both alike. An absent or null role becomes OPERADOR.
        inv.insert(QStringLiteral("roles"),
                   QJsonArray{rol.isUndefined() || rol.isNull() ? kOperador : json::text(rol)});
        invitaciones << inv;
    }
    return titulares + invitaciones + otros;
}

std::optional<QJsonObject> miembroPorId(const QJsonObject &resumen, std::optional<qint64> id)
{
    // Needed because two empty optionals compare equal: without this return, a missing id would
    // match the first member whose own id cannot be read. Invitations are not searched.
    if (!id)
        return std::nullopt;
    for (const QJsonObject &m : miembrosDe(resumen))
        if (idMembresia(m) == id)
            return m;
    return std::nullopt;
}

QString nombreMiembro(const QJsonObject &fila)
{
    return textOf(fila.value(QStringLiteral("nombre")));
}

QString emailMiembro(const QJsonObject &fila)
{
    if (esInvitacionPendiente(fila)) {
        const QJsonValue destino = fila.value(QStringLiteral("email_destino"));
        // The presence of `email_destino` decides, not its content: if it is there but blank, the
        // result is blank and `email` is not tried.
        if (!destino.isUndefined())
            return textOf(destino);
    }
    return textOf(fila.value(QStringLiteral("email")));
}

QString tituloMiembro(const QJsonObject &fila)
{
    const QString nombre = nombreMiembro(fila);
    return nombre.isEmpty() ? emailMiembro(fila) : nombre;
}

// Tests the cases from strongest to weakest and returns at the first that holds. An invitation
// must come before the inactive test, as filasAcceso sets its active flag to false. A member with
// role LECTOR, a restriction and one assigned entry reads "LECTOR · 1 ejecutora"; with no
// restriction and 4 modules, "LECTOR · 4 módulos".
QString subtituloMiembro(const QJsonObject &fila)
{
    const qsizetype n = fila.value(QStringLiteral("ejecutoras_asignadas")).toArray().size();
    if (esTitular(fila))
        return QStringLiteral("Titular · acceso completo");
    QStringList roles;
    for (const QJsonValue &r : fila.value(QStringLiteral("roles")).toArray())
        roles << json::text(r);
    if (esInvitacionPendiente(fila)) {
        QString rol = roles.value(0);
        // Covers an invitation row that did not get its `roles` from filasAcceso; it applies the
        // same OPERADOR default.
        if (roles.isEmpty()) {
            const QJsonValue asignado = fila.value(QStringLiteral("rol_asignado"));
            rol = asignado.isUndefined() || asignado.isNull() ? kOperador : json::text(asignado);
        }
        if (n == 0)
            return rol + QStringLiteral(" · invitación pendiente de registro");
        return rol + QStringLiteral(" · ") + conteoEjecutoras(n) + QStringLiteral(" · invitación pendiente");
    }
    const QString r = roles.join(QStringLiteral(", "));
    if (!esActivo(fila))
        return r + QStringLiteral(" · desactivado");
    if (json::isTrue(fila.value(QStringLiteral("requiere_asignacion_ejecutoras"))))
        return r + QStringLiteral(" · requiere asignación de ejecutoras");
    // A restriction flag with nothing assigned falls through to the module count, so "0
    // ejecutoras" is not shown.
    if (json::isTrue(fila.value(QStringLiteral("tiene_restriccion_ejecutoras"))) && n > 0)
        return r + QStringLiteral(" · ") + conteoEjecutoras(n);
    return r + QStringLiteral(" · %1 módulos").arg(fila.value(QStringLiteral("modulos_permitidos")).toArray().size());
}

bool muestraRequiereAsignacion(const QJsonObject &fila)
{
    return json::isTrue(fila.value(QStringLiteral("requiere_asignacion_ejecutoras"))) && esActivo(fila)
        && !esInvitacionPendiente(fila);
}

bool esPropiaMembresia(const QJsonObject &fila, const QString &emailSesion)
{
    const QString propio = emailSesion.trimmed();
    // A blank session address must stop here, or it would match any member row without an e-mail.
    if (propio.isEmpty() || esInvitacionPendiente(fila))
        return false;
    return textOf(fila.value(QStringLiteral("email"))).compare(propio, Qt::CaseInsensitive) == 0;
}

QStringList rolesDisponibles(const QJsonObject &resumen)
{
    const QJsonValue v = resumen.value(QStringLiteral("roles_disponibles"));
    // The fixed roles stand in only when the value is not a list. An empty list stays empty, and
    // rolInicial then accepts the member's role unchecked.
    if (!v.isArray())
        return {QStringLiteral("ADMIN"), kOperador, QStringLiteral("LECTOR")};
    QStringList out;
    for (const QJsonObject &rol : objectsOf(v)) {
        const QString nombre = json::text(rol.value(QStringLiteral("nombre")));
        if (!nombre.isEmpty())
            out << nombre;
    }
    return out;
}

QMap<QString, QStringList> plantillasRol(const QJsonObject &resumen)
{
    QMap<QString, QStringList> out;
    const QJsonObject plantillas = resumen.value(QStringLiteral("plantillas_rol")).toObject();
    for (auto it = plantillas.begin(); it != plantillas.end(); ++it) {
        QStringList ids;
        // A template that is not an array gives a role with no ids, which modulosDePlantilla
        // treats like a role without a template.
        for (const QJsonValue &m : it.value().toArray())
            ids << json::text(m);
        out.insert(it.key(), ids);
    }
    return out;
}

std::optional<int> modulosDePlantilla(const QJsonObject &resumen, const QString &rol)
{
    // Only the role is upper-cased, not the template keys: "lector" finds the key "LECTOR", and
    // templates are found under upper-case keys alone.
    const QStringList ids = plantillasRol(resumen).value(rol.toUpper());
    if (ids.isEmpty())
        return std::nullopt;
    return int(ids.size());
}

QList<qint64> ejecutorasAsignadas(const QJsonObject &miembro)
{
    QList<qint64> ids;
    for (const QJsonValue &v : miembro.value(QStringLiteral("ejecutoras_asignadas")).toArray())
        if (const auto id = json::integer(v))
            ids << *id;
    return ids;
}

QString rolInicial(const std::optional<QJsonObject> &miembro, const QStringList &disponibles)
{
    QString rol = kOperador;
    if (miembro) {
        const QJsonArray roles = miembro->value(QStringLiteral("roles")).toArray();
        if (!roles.isEmpty())
            rol = json::text(roles.first());
    }
    // An empty list means there is nothing to check against, so the role is kept. Otherwise a role
    // that is not offered gives way to the first one: ADMIN with LECTOR and OPERADOR available
    // starts on LECTOR. The comparison is case-sensitive.
    if (disponibles.isEmpty() || disponibles.contains(rol))
        return rol;
    return disponibles.first();
}

} // namespace miembros
