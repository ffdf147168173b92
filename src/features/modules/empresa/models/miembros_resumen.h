#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// How the members summary of the service is read: the rows of the members
// list, their texts, and what the member panel takes from it.
namespace miembros {

// True, 1, "true" and "1".
bool esTitular(const QJsonObject &fila);
bool esInvitacionPendiente(const QJsonObject &fila);
// Inactive only when `es_activo` is exactly false.
bool esActivo(const QJsonObject &fila);
std::optional<qint64> idMembresia(const QJsonObject &fila);

// Titular members, then the pending invitations (marked as such), then the
// other members; items that are not objects are skipped.
QList<QJsonObject> filasAcceso(const QJsonObject &resumen);
QList<QJsonObject> miembrosDe(const QJsonObject &resumen);
// The first member whose membership id is `id`.
std::optional<QJsonObject> miembroPorId(const QJsonObject &resumen, std::optional<qint64> id);

QString nombreMiembro(const QJsonObject &fila);
QString emailMiembro(const QJsonObject &fila);
// The name, else the e-mail.
QString tituloMiembro(const QJsonObject &fila);
QString subtituloMiembro(const QJsonObject &fila);
// The chip "Requiere asignación": still to be assigned, active, not an invitation.
bool muestraRequiereAsignacion(const QJsonObject &fila);

// The row is the signed-in user's own membership (same e-mail, any case).
bool esPropiaMembresia(const QJsonObject &fila, const QString &emailSesion);

// The names of `roles_disponibles`; ADMIN, OPERADOR, LECTOR when it is not a list.
QStringList rolesDisponibles(const QJsonObject &resumen);
// `plantillas_rol` as role name → module ids.
QMap<QString, QStringList> plantillasRol(const QJsonObject &resumen);
// The module count shown under the role control; none when no template applies.
std::optional<int> modulosDePlantilla(const QJsonObject &resumen, const QString &rol);
// The ids of `ejecutoras_asignadas` that read as integers.
QList<qint64> ejecutorasAsignadas(const QJsonObject &miembro);
// The role a form starts on: the member's first role (or OPERADOR) when
// available, else the first available role, else OPERADOR.
QString rolInicial(const std::optional<QJsonObject> &miembro, const QStringList &disponibles);

} // namespace miembros
