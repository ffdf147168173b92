/*
 * Sends the role calls, with creation and update sharing one body builder and update and deletion
 * sharing the path with the id appended. The JSON calls go through callObject, deletion through
 * callStatus.
 */
#include "features/modules/empresa/api/roles_api.h"

#include "core/api/ordered_json.h"

namespace {

QString rolPath(qint64 idRol)
{
    return RolesApi::path() + QLatin1Char('/') + QString::number(idRol);
}

} // namespace

const QString &RolesApi::path()
{
    static const QString p = QStringLiteral("/api/auth/roles");
    return p;
}

QByteArray RolesApi::rolBody(const std::optional<QString> &nombre, const QStringList &modulos, bool puedeConfirmar)
{
    OrderedJsonObject body;
    // Tests only for presence: a name of blanks is still sent, as "".
    if (nombre)
        body.insert(QStringLiteral("nombre"), nombre->trimmed());
    OrderedJsonArray ids;
    for (const QString &m : modulos)
        ids.append(m);
    // Sent even when empty, as [], so the caller passes the full module list rather than a
    // difference.
    body.insert(QStringLiteral("modulos"), ids);
    body.insert(QStringLiteral("puede_confirmar"), puedeConfirmar);
    return body.toJson();
}

QCoro::Task<QJsonObject> RolesApi::listar()
{
    return callObject("GET", path(), std::nullopt, QStringLiteral("Error al listar roles"));
}

QCoro::Task<QJsonObject> RolesApi::crear(QString nombre, QStringList modulos, bool puedeConfirmar)
{
    return callObject("POST", path(), rolBody(nombre, modulos, puedeConfirmar), QStringLiteral("Error al crear rol"));
}

// Passing no name leaves the "nombre" key out of the PATCH, so this call cannot rename a role.
QCoro::Task<QJsonObject> RolesApi::actualizar(qint64 idRol, QStringList modulos, bool puedeConfirmar)
{
    return callObject("PATCH", rolPath(idRol), rolBody(std::nullopt, modulos, puedeConfirmar),
                      QStringLiteral("Error al actualizar rol"));
}

QCoro::Task<void> RolesApi::eliminar(qint64 idRol)
{
    return callStatus("DELETE", rolPath(idRol), QStringLiteral("Error al eliminar rol"));
}
