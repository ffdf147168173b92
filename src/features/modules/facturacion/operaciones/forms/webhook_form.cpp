/*
 * Holds the values of the webhook form, checks them, and creates a webhook through issueOnce. The
 * form's entrada does not call validar, so the caller has to validate first. crearWebhookUnaVez
 * then gives issueOnce the ways to list, to send and to match, and webhookNuevo does the matching
 * by comparing a list from before with a later one.
 */
#include "features/modules/facturacion/operaciones/forms/webhook_form.h"

#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "core/api/api_client.h"
#include "core/api/issue_once.h"

#include <QSet>

#include <algorithm>

// The argument has been moved from once the body runs, so the body reads m_existente. Without an
// existing webhook the fields keep their defaults.
WebhookForm::WebhookForm(std::optional<FacturacionWebhook> existente) : m_existente(std::move(existente))
{
    if (!m_existente)
        return;
    nombre = m_existente->name;
    url = m_existente->url;
    activo = m_existente->active;
    // Repeated events are dropped and the first position is kept. Keys that eventosOfrecidos does
    // not list are kept too, so they survive an edit.
    for (const QString &e : m_existente->events)
        if (!m_eventos.contains(e))
            m_eventos.append(e);
}

const QStringList &WebhookForm::eventosOfrecidos()
{
    static const QStringList eventos{
        QStringLiteral("invoice.created"),         QStringLiteral("invoice.accepted"),
        QStringLiteral("invoice.rejected"),        QStringLiteral("invoice.voided"),
        QStringLiteral("boleta.created"),          QStringLiteral("boleta.accepted"),
        QStringLiteral("boleta.rejected"),         QStringLiteral("credit_note.created"),
        QStringLiteral("credit_note.accepted"),    QStringLiteral("debit_note.created"),
        QStringLiteral("debit_note.accepted"),     QStringLiteral("dispatch_guide.accepted"),
        QStringLiteral("dispatch_guide.rejected"), QStringLiteral("voided_document.sent"),
        QStringLiteral("voided_document.accepted"), QStringLiteral("daily_summary.sent"),
        QStringLiteral("daily_summary.accepted"),
    };
    return eventos;
}

void WebhookForm::marcarEvento(const QString &clave, bool marcado)
{
    // Marking a key twice keeps one entry, and unmarking one that is not there does nothing. New
    // keys go to the end.
    if (marcado && !m_eventos.contains(clave))
        m_eventos.append(clave);
    else if (!marcado)
        m_eventos.removeAll(clave);
}

std::optional<QString> WebhookForm::validar() const
{
    // Blank text counts as missing, in line with entrada, which trims both values before they are
    // sent. Only the first problem is reported.
    if (nombre.trimmed().isEmpty() || url.trimmed().isEmpty())
        return QStringLiteral("Nombre y URL son obligatorios.");
    if (m_eventos.isEmpty())
        return QStringLiteral("Seleccioná al menos un evento.");
    return std::nullopt;
}

FacturacionWebhookEntrada WebhookForm::entrada() const
{
    // The values are given by position, so their order has to follow that of
    // FacturacionWebhookEntrada.
    return {nombre.trimmed(), url.trimmed(), activo, m_eventos};
}

IssueWords palabrasWebhook()
{
    return {QStringLiteral("el webhook"), QStringLiteral("Webhooks"), QStringLiteral("crear"), false};
}

IssueMatch<FacturacionWebhook> webhookNuevo(const FacturacionWebhookEntrada &entrada,
                                            const QList<FacturacionWebhook> &antes,
                                            const QList<FacturacionWebhook> &ahora)
{
    QList<FacturacionWebhook> candidatos;
    for (const FacturacionWebhook &w : ahora) {
        // A webhook is known by its id alone, so one that was listed before is never taken for the
        // new one, even if its other data now fits the entry.
        const bool conocido =
            std::any_of(antes.begin(), antes.end(), [&w](const FacturacionWebhook &a) { return a.id == w.id; });
        // The events are then compared as sets, so a different order or a repeated key does not
        // rule a webhook out.
        if (conocido || !entrada.describe(w))
            continue;
        // A list that carries the events must carry the ones sent.
        if (!w.events.isEmpty() && QSet<QString>(w.events.begin(), w.events.end())
                                       != QSet<QString>(entrada.events.begin(), entrada.events.end()))
            continue;
        candidatos << w;
    }
    // With ids 1 and 2 before and 1, 2 and 3 now, a fitting 3 is the new record. If 3 and 4 both
    // fit, nothing here tells which came from this entry, so no guess is made.
    if (candidatos.size() > 1)
        return IssueMatch<FacturacionWebhook>::cannotTell();
    if (candidatos.size() == 1)
        return IssueMatch<FacturacionWebhook>::foundRecord(candidatos.first());
    return IssueMatch<FacturacionWebhook>::nothingNew();
}

namespace {

// The entry is taken by value because a coroutine keeps its own copy of such a parameter, while a
// reference could dangle after a suspension. The repository is only pointed to.
QCoro::Task<FacturacionWebhook> enviarWebhook(OperacionesRepository *repository, FacturacionWebhookEntrada entrada)
{
    QCoro::Task<FacturacionWebhook> creando = repository->crearWebhook(entrada);
    FacturacionWebhook creado = co_await std::move(creando);
    // An answer without a positive id does not count as a created webhook; it is thrown as a
    // decoding failure instead of being returned.
    if (creado.id <= 0)
        throw DecodeException(QStringLiteral("La respuesta no trae el webhook creado."));
    co_return creado;
}

} // namespace

QCoro::Task<IssueResult<FacturacionWebhook>> crearWebhookUnaVez(const QObject *dueno, OperacionesRepository &repository,
                                                                FacturacionWebhookEntrada entrada,
                                                                std::function<void(const QString &)> comprobando)
{
    // Only the address is captured below, so the repository must stay alive until the task has
    // finished.
    OperacionesRepository *repo = &repository;
    IssueOnceRules<FacturacionWebhook, QList<FacturacionWebhook>> reglas;
    reglas.read = [repo] { return repo->listarWebhooks(); };
    // The send and match rules each hold their own copy of the entry, so what is looked for
    // afterwards is what was sent.
    reglas.send = [repo, entrada] { return enviarWebhook(repo, entrada); };
    reglas.match = [entrada](const QList<FacturacionWebhook> &antes, const QList<FacturacionWebhook> &ahora) {
        return webhookNuevo(entrada, antes, ahora);
    };
    reglas.words = palabrasWebhook();
    reglas.refusalText = &clientRefusalText;
    reglas.checking = std::move(comprobando);
    QCoro::Task<IssueResult<FacturacionWebhook>> creando = issueOnce(dueno, std::move(reglas));
    co_return co_await std::move(creando);
}
