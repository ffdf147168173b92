#pragma once

#include "features/korvan_expert/models/korvan_expert_models.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class KorvanExpertApi;

// One opening of the help chat: its messages, whether a question is on its
// way and the error of the last one. Belongs to the open sheet; a reply that
// arrives after it is gone changes nothing.
class KorvanExpertConversation : public QObject
{
    Q_OBJECT
public:
    // Takes the context's current module as the conversation's.
    explicit KorvanExpertConversation(std::shared_ptr<KorvanExpertApi> api, QObject *parent = nullptr);

    const QList<KorvanExpertChatMessage> &messages() const { return m_messages; }
    bool sending() const { return m_sending; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    const std::optional<QString> &conversationModuleId() const { return m_conversationModuleId; }

    // Whether a question typed as `text` would be sent now.
    bool canSend(const QString &text) const;

    // When the context's module changed since the conversation began, the
    // messages are dropped (listeners told when `notify`). The error stays.
    void syncModuleSession(bool notify = true);

    // Sends the question with the context and the earlier turns; the answer or
    // the error lands in the state. A blank question, or one while another is
    // on its way, does nothing. Never fails.
    QCoro::Task<void> enviarPregunta(QString text);

signals:
    void changed();

private:
    std::shared_ptr<KorvanExpertApi> m_api;
    QList<KorvanExpertChatMessage> m_messages;
    bool m_sending = false;
    std::optional<QString> m_errorText;
    std::optional<QString> m_conversationModuleId;
};
