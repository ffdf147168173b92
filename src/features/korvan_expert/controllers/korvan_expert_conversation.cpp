/*
 * Runs the chat's question-and-answer cycle: a question joins the message list, goes out with the
 * screen context, and its answer or error is written back before listeners are told. m_sending
 * stays set for the whole wait, so only one question runs at a time. The coroutine works on local
 * copies across the co_await and checks that the conversation still exists before it touches
 * members again.
 */
#include "features/korvan_expert/controllers/korvan_expert_conversation.h"

#include "core/api/json_readers.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "features/korvan_expert/api/korvan_expert_api.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"

#include <QDebug>
#include <QPointer>

namespace {

// An exception_ptr cannot be inspected directly, so it is rethrown and sorted by the catch
// clauses. It must not be null; enviarPregunta calls this only without a reply, when its own catch
// has filled the pointer.
bool isTimeout(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutException &) {
        return true;
    } catch (...) {
    }
    return false;
}

// The log never gets the question: only the failure's own text.
void logFailure(const std::exception_ptr &error, bool timeout)
{
    if (timeout)
        qDebug().noquote() << "[KorvanExpert] error=TimeoutException";
    else
        qDebug().noquote() << QStringLiteral("[KorvanExpert] error=") + describeException(error);
}

QString shownText(const std::exception_ptr &error)
{
    QString text = describeException(error);
    // Cuts the first "Exception: " (11 characters) wherever it stands: "Exception: Sin red" is
    // shown as "Sin red".
    const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

} // namespace

KorvanExpertConversation::KorvanExpertConversation(std::shared_ptr<KorvanExpertApi> api, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_conversationModuleId(KorvanExpertContext::instance().moduloId())
{
}

bool KorvanExpertConversation::canSend(const QString &text) const
{
    return !m_sending && !text.trimmed().isEmpty();
}

void KorvanExpertConversation::syncModuleSession(bool notify)
{
    const QString current = KorvanExpertContext::instance().moduloId();
    // An empty list does not count as moved, so listeners hear nothing when there was nothing to
    // drop. The new module is recorded either way.
    const bool moved = m_conversationModuleId && *m_conversationModuleId != current && !m_messages.isEmpty();
    m_conversationModuleId = current;
    if (moved) {
        m_messages.clear();
        if (notify)
            emit changed();
    }
}

QCoro::Task<void> KorvanExpertConversation::enviarPregunta(QString text)
{
    const QString question = text.trimmed();
    if (question.isEmpty() || m_sending)
        co_return;
    // Silent, because the changed() below reports the dropped messages and the new question
    // together.
    syncModuleSession(false);

    m_sending = true;
    m_errorText.reset();
    m_messages.append({question, true});
    emit changed();

    KorvanExpertRequest request;
    request.preguntaUsuario = question;
    request.contextoPantalla = KorvanExpertContext::instance().toJson();
    request.historial = korvanExpertHistorialParaApi(m_messages);

    const AliveGuard alive(this);
    // The client stays alive for the call even when the sheet goes.
    const std::shared_ptr<KorvanExpertApi> api = m_api;
    std::optional<KorvanExpertReply> reply;
    // The error is stored instead of handled in the catch, so one check of alive covers both
    // outcomes.
    std::exception_ptr failure;
    try {
        reply = co_await api->consultar(std::move(request));
    } catch (...) {
        failure = std::current_exception();
    }

    if (reply)
        qDebug().noquote() << QStringLiteral("[KorvanExpert] accion_ui=") + json::text(reply->accionUi);
    // A late answer or error of a closed sheet leaves no trace.
    if (!alive)
        co_return;

    if (reply) {
        m_messages.append({reply->mensaje, false});
    } else {
        const bool timeout = isTimeout(failure);
        logFailure(failure, timeout);
        m_errorText = timeout ? KorvanExpertApi::timeoutText() : shownText(failure);
    }
    m_sending = false;
    emit changed();
}
