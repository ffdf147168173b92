/*
 * Shapes what goes to the help service and what comes back from it. The conversation is cut down
 * to its recent earlier turns, which travel with the question and the screen context in one JSON
 * body. A good reply is read into a struct or rejected with an exception, while a failed one is
 * turned into a single error text.
 */
#include "features/korvan_expert/models/korvan_expert_models.h"

#include "core/api/json_readers.h"
#include "core/errors/app_exception.h"

#include <QJsonArray>
#include <QStringList>

namespace {
constexpr qsizetype kHistorialMax = 6;
}

QList<KorvanExpertChatMessage> korvanExpertHistorialParaApi(const QList<KorvanExpertChatMessage> &messages)
{
    QList<KorvanExpertChatMessage> earlier = messages;
    // The question goes out in its own field, so leaving it here would send it twice. It is
    // dropped before the cut: of 9 messages ending in a question 8 remain, and mid(2) keeps the
    // last 6. Cutting first would leave 5.
    if (!earlier.isEmpty() && earlier.last().isUser)
        earlier.removeLast();
    if (earlier.size() > kHistorialMax)
        earlier = earlier.mid(earlier.size() - kHistorialMax);
    return earlier;
}

OrderedJsonObject KorvanExpertRequest::toJson() const
{
    OrderedJsonArray turns;
    for (const KorvanExpertChatMessage &m : historial) {
        OrderedJsonObject turn;
        turn.insert(QStringLiteral("role"), m.isUser ? QStringLiteral("user") : QStringLiteral("assistant"));
        turn.insert(QStringLiteral("content"), m.content);
        turns.append(turn);
    }
    OrderedJsonObject body;
    body.insert(QStringLiteral("pregunta_usuario"), preguntaUsuario);
    body.insert(QStringLiteral("contexto_pantalla"), contextoPantalla);
    body.insert(QStringLiteral("historial"), turns);
    return body;
}

KorvanExpertReply KorvanExpertReply::fromJson(const QJsonObject &json)
{
    KorvanExpertReply reply;
    // Trimming comes before the emptiness test, so a reply of nothing but spaces throws too.
    reply.mensaje = json::text(json.value(QStringLiteral("mensaje"))).trimmed();
    if (reply.mensaje.isEmpty())
        throw AppException(QStringLiteral("El servidor no devolvió un mensaje"));
    reply.accionUi = json.value(QStringLiteral("accion_ui"));
    return reply;
}

QString korvanExpertFormatHttpError(int status, const QJsonObject &reply, const QUrl &url)
{
    const QJsonValue detail = reply.value(QStringLiteral("detail"));
    if (detail.isString() && !detail.toString().trimmed().isEmpty())
        return detail.toString().trimmed();
    if (detail.isArray() && !detail.toArray().isEmpty()) {
        QStringList parts;
        for (const QJsonValue &item : detail.toArray()) {
            // toObject() gives an empty object for a plain item, so msg is undefined there and the
            // item's own text is used.
            const QJsonValue msg = item.toObject().value(QStringLiteral("msg"));
            if (item.isObject() && !msg.isUndefined() && !msg.isNull())
                parts << json::text(msg);
            else
                parts << json::text(item);
        }
        return parts.join(QStringLiteral("; "));
    }
    // Also reached when detail is blank text or an empty list.
    switch (status) {
    case 401:
        return QStringLiteral("Sesión expirada. Vuelve a iniciar sesión.");
    case 404:
        return QStringLiteral("Endpoint no encontrado (") + url.toString()
               + QStringLiteral("). Reinicia el backend: docker compose restart api");
    case 503:
        return QStringLiteral("KorvanExpert no está disponible en el servidor.");
    default:
        return QStringLiteral("Error HTTP ") + QString::number(status);
    }
}
