/*
 * Holds the editable state of a webhook form, turns it into the entry to send, and creates a
 * webhook without sending the creation twice. The form copies a stored webhook when it is built,
 * collects event ticks, and gives out a trimmed entry that callers take once validar() has no
 * refusal. Creation depends on knowing the ids that existed beforehand, so that after an unclear
 * failure a second reading of the list can tell a new match from an old one.
 */
#include "features/modules/facturacion/forms/webhook_form.h"

#include "features/modules/facturacion/repositories/operaciones_repository.h"
#include "core/api/write_outcome.h"

namespace {

QSet<qint64> webhookIds(const QList<FacturacionWebhook> &lista)
{
    QSet<qint64> ids;
    for (const FacturacionWebhook &w : lista)
        ids.insert(w.id);
    return ids;
}

bool webhookNuevoEn(const QList<FacturacionWebhook> &lista, const FacturacionWebhookEntrada &entrada,
                    const QSet<qint64> &conocidos)
{
    // Matching content alone would take an older twin for the new webhook: with `conocidos` {4}, a
    // matching 4 is skipped and a matching 7 counts.
    for (const FacturacionWebhook &w : lista)
        if (!conocidos.contains(w.id) && entrada.describe(w))
            return true;
    return false;
}

} // namespace

WebhookForm::WebhookForm(std::optional<FacturacionWebhook> existente) : m_existente(std::move(existente))
{
    if (!m_existente)
        return;
    nombre = m_existente->name;
    url = m_existente->url;
    activo = m_existente->active;
    // Repeated keys are dropped and the first place is kept: a, b, a becomes a, b.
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
    // Ticking twice keeps one entry in its first place; unticking and ticking again moves the key
    // to the end.
    if (marcado && !m_eventos.contains(clave))
        m_eventos.append(clave);
    else if (!marcado)
        m_eventos.removeAll(clave);
}

std::optional<QString> WebhookForm::validar() const
{
    if (nombre.trimmed().isEmpty() || url.trimmed().isEmpty())
        return QStringLiteral("Nombre y URL son obligatorios.");
    if (m_eventos.isEmpty())
        return QStringLiteral("Seleccioná al menos un evento.");
    return std::nullopt;
}

FacturacionWebhookEntrada WebhookForm::entrada() const
{
    // Trimmed as in validar(), so what is sent is what was checked; the fields keep the spaces as
    // typed.
    return {nombre.trimmed(), url.trimmed(), activo, m_eventos};
}

QCoro::Task<WebhookAlta> crearWebhookUnaVez(OperacionesRepository &repository, FacturacionWebhookEntrada entrada,
                                            std::optional<QSet<qint64>> conocidos)
{
    OperacionesRepository *repo = &repository;
    QSet<qint64> antes;
    if (conocidos) {
        antes = *conocidos;
    } else {
        // The ids must be read before the creation: read afterwards, they would include the new
        // webhook, which would then pass for an old one.
        QCoro::Task<QList<FacturacionWebhook>> leyendo = repo->listarWebhooks();
        const QList<FacturacionWebhook> lista = co_await std::move(leyendo);
        antes = webhookIds(lista);
    }
    // The failure is carried out of the handler because C++ allows no co_await inside a catch
    // block, and the second reading has to wait.
    std::exception_ptr fallo;
    try {
        QCoro::Task<FacturacionWebhook> creando = repo->crearWebhook(entrada);
        co_await std::move(creando);
    } catch (...) {
        fallo = std::current_exception();
    }
    WebhookAlta alta;
    if (!fallo)
        co_return alta;
    // A known outcome needs no second reading, so the failure goes to the caller as it came.
    if (writeOutcome(fallo) != WriteOutcome::unknown)
        std::rethrow_exception(fallo);
    bool encontrado = false;
    try {
        QCoro::Task<bool> buscando = webhookAltaEncontrada(*repo, entrada, antes);
        encontrado = co_await std::move(buscando);
    } catch (...) {
        alta.estado = WebhookAlta::Estado::incierto;
        // The creation's failure is reported, not the one of the second reading.
        alta.error = fallo;
        co_return alta;
    }
    if (!encontrado)
        std::rethrow_exception(fallo);
    co_return alta;
}

QCoro::Task<bool> webhookAltaEncontrada(OperacionesRepository &repository, FacturacionWebhookEntrada entrada,
                                        QSet<qint64> conocidos)
{
    QCoro::Task<QList<FacturacionWebhook>> leyendo = repository.listarWebhooks();
    const QList<FacturacionWebhook> lista = co_await std::move(leyendo);
    co_return webhookNuevoEn(lista, entrada, conocidos);
}
