#pragma once

#include "core/api/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

// One turn of a help-assistant conversation.
struct KorvanExpertChatMessage
{
    QString content;
    bool isUser = false;

    bool operator==(const KorvanExpertChatMessage &) const = default;
};

// The earlier turns sent with a question: every message except the question
// just appended (the last one, when it is the user's), of those the last 6.
QList<KorvanExpertChatMessage> korvanExpertHistorialParaApi(const QList<KorvanExpertChatMessage> &messages);

// The body of a help question, keys in the service's order.
struct KorvanExpertRequest
{
    QString preguntaUsuario; // trimmed
    OrderedJsonObject contextoPantalla;
    QList<KorvanExpertChatMessage> historial;

    OrderedJsonObject toJson() const;
};

// The answer of a 200 reply.
struct KorvanExpertReply
{
    QString mensaje;   // trimmed, never empty
    QJsonValue accionUi; // only logged

    // Throws AppException("El servidor no devolvió un mensaje") when `mensaje` is blank.
    static KorvanExpertReply fromJson(const QJsonObject &json);
};

// The error text of a reply whose status is not 200: its `detail` (text, or
// list items joined with "; "), else a text for 401, 404, 503 or any status.
QString korvanExpertFormatHttpError(int status, const QJsonObject &reply, const QUrl &url);
