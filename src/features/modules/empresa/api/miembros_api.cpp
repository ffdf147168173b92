/*
 * Sends the member calls: listing, inviting and updating by membership id. The body builders are
 * static and do no I/O; each async method joins its path and body and hands them, with a Spanish
 * error text, to the inherited callObject.
 */
#include "features/modules/empresa/api/miembros_api.h"

#include "core/api/ordered_json.h"

namespace {

OrderedJsonArray idsArray(const QList<qint64> &ids)
{
    OrderedJsonArray array;
    for (qint64 id : ids)
        array.append(id);
    return array;
}

} // namespace

const QString &MiembrosApi::path()
{
    // Built once on first use and kept for the whole run, so the returned reference stays valid.
    static const QString p = QStringLiteral("/api/auth/miembros");
    return p;
}

// Trims and lower-cases the address but sends the role as given. An empty id list still goes out,
// as [].
QByteArray MiembrosApi::invitarBody(const QString &email, const QString &rolAsignado, const QList<qint64> &ejecutorasIds)
{
    OrderedJsonObject body;
    body.insert(QStringLiteral("email_destino"), email.trimmed().toLower());
    body.insert(QStringLiteral("rol_asignado"), rolAsignado);
    body.insert(QStringLiteral("ejecutoras_ids"), idsArray(ejecutorasIds));
    return body.toJson();
}

// Absence is written in two ways: a missing role or active flag drops its key, while a missing id
// list is sent as null, distinct from the [] of an empty list. With only esActivo = false the body
// is {"usar_plantilla_rol":true,"es_activo":false,"ejecutoras_ids":null}.
QByteArray MiembrosApi::actualizarBody(const std::optional<QString> &rolAsignado, const std::optional<bool> &esActivo,
                                       const std::optional<QList<qint64>> &ejecutorasIds)
{
    OrderedJsonObject body;
    if (rolAsignado)
        body.insert(QStringLiteral("rol_asignado"), *rolAsignado);
    body.insert(QStringLiteral("usar_plantilla_rol"), true);
    // Tests that a value was given, not the value itself, so false is sent too.
    if (esActivo)
        body.insert(QStringLiteral("es_activo"), *esActivo);
    if (ejecutorasIds)
        body.insert(QStringLiteral("ejecutoras_ids"), idsArray(*ejecutorasIds));
    else
        body.insert(QStringLiteral("ejecutoras_ids"), nullptr);
    return body.toJson();
}

QCoro::Task<QJsonObject> MiembrosApi::listar()
{
    return callObject("GET", path(), std::nullopt, QStringLiteral("Error al listar miembros"));
}

QCoro::Task<QJsonObject> MiembrosApi::invitar(QString email, QString rolAsignado, QList<qint64> ejecutorasIds)
{
    return callObject("POST", path() + QStringLiteral("/invitar"), invitarBody(email, rolAsignado, ejecutorasIds),
                      QStringLiteral("Error al invitar usuario"));
}

QCoro::Task<QJsonObject> MiembrosApi::actualizar(qint64 idMembresia, std::optional<QString> rolAsignado,
                                                 std::optional<bool> esActivo,
                                                 std::optional<QList<qint64>> ejecutorasIds)
{
    return callObject("PATCH", path() + QLatin1Char('/') + QString::number(idMembresia),
                      actualizarBody(rolAsignado, esActivo, ejecutorasIds),
                      QStringLiteral("Error al actualizar miembro"));
}
