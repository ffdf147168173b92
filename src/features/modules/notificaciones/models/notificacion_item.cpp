/*
 * Builds a notification from its JSON, strict about ids and lenient about texts and payload, so a
 * missing title gives an empty one while a missing id rejects the item.
 */
#include "features/modules/notificaciones/models/notificacion_item.h"

#include "core/api/api_client.h"
#include "core/api/json_readers.h"

namespace {

qint64 requiredId(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    // An id sent as text, such as "12", is refused too.
    if (!v.isDouble())
        throw DecodeException(QStringLiteral("Notificación sin ") + QLatin1String(key) + QStringLiteral(" válido."));
    return qint64(v.toDouble());
}

QString textOf(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined() ? QString() : json::text(v);
}

} // namespace

NotificacionItem NotificacionItem::fromJson(const QJsonObject &json)
{
    NotificacionItem item;
    item.idNotificacion = requiredId(json, "id_notificacion");
    // This id and the next are checked but not kept; the item has no field for them.
    requiredId(json, "id_organizacion");
    requiredId(json, "id_usuario");
    const QJsonValue actor = json.value(QLatin1String("id_actor"));
    if (!actor.isUndefined() && !actor.isNull() && !actor.isDouble())
        throw DecodeException(QStringLiteral("Notificación con id_actor no válido."));
    item.tipo = textOf(json.value(QLatin1String("tipo")));
    item.titulo = textOf(json.value(QLatin1String("titulo")));
    item.cuerpo = textOf(json.value(QLatin1String("cuerpo")));
    const QJsonValue payload = json.value(QLatin1String("payload"));
    // A payload of another type becomes an empty object, so deepLink() finds no link instead of
    // failing.
    item.payload = payload.isObject() ? payload.toObject() : QJsonObject();
    return item;
}

std::optional<QString> NotificacionItem::deepLink() const
{
    const QJsonValue v = payload.value(QLatin1String("deep_link"));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const QString link = json::text(v).trimmed();
    // A link of blanks only is trimmed to nothing and counts as none, so callers never receive an
    // empty link.
    if (link.isEmpty())
        return std::nullopt;
    return link;
}
