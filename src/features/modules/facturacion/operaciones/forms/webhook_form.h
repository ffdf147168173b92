#pragma once

#include "core/api/issue_once.h"
#include "features/modules/facturacion/operaciones/models/facturacion_webhook.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class OperacionesRepository;

// The webhook form's state apart from its widgets: the typed name and URL,
// the active switch and the ticked events in the order they were ticked
// (a stored webhook's keys the form does not offer are kept and sent).
class WebhookForm
{
public:
    explicit WebhookForm(std::optional<FacturacionWebhook> existente = std::nullopt);

    // The events offered, in their order.
    static const QStringList &eventosOfrecidos();

    bool esEdicion() const { return m_existente.has_value(); }
    const std::optional<FacturacionWebhook> &existente() const { return m_existente; }

    QString nombre;
    QString url;
    bool activo = true;

    const QStringList &eventos() const { return m_eventos; }
    bool tieneEvento(const QString &clave) const { return m_eventos.contains(clave); }
    void marcarEvento(const QString &clave, bool marcado);

    // The first refusal of a save, none when it may be sent: the name and
    // URL first, then the events.
    std::optional<QString> validar() const;
    FacturacionWebhookEntrada entrada() const;

private:
    std::optional<FacturacionWebhook> m_existente;
    QStringList m_eventos;
};

IssueWords palabrasWebhook();

// The webhook in `ahora` that `antes` did not list, with the name, URL and
// events sent. Two such webhooks cannot be told apart.
IssueMatch<FacturacionWebhook> webhookNuevo(const FacturacionWebhookEntrada &entrada,
                                            const QList<FacturacionWebhook> &antes,
                                            const QList<FacturacionWebhook> &ahora);

// Creates the webhook once on the issue-once routine: the webhooks listed
// just before, the create, and after a lost answer the list read again.
QCoro::Task<IssueResult<FacturacionWebhook>> crearWebhookUnaVez(const QObject *dueno, OperacionesRepository &repository,
                                                                FacturacionWebhookEntrada entrada,
                                                                std::function<void(const QString &)> comprobando = {});
