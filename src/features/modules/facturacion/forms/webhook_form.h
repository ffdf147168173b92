#pragma once

#include "features/modules/facturacion/models/facturacion_webhook.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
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

// What creating a webhook came to. A failure the service answered is thrown;
// `incierto` is a creation whose answer never came and whose outcome a
// reload could not tell: nothing may be sent again until it is known.
struct WebhookAlta
{
    enum class Estado { creado, incierto };
    Estado estado = Estado::creado;
    std::exception_ptr error;
};

// Creates the webhook once. After a time-out or a lost answer the list is
// read again: a webhook with the same name and URL that was not among
// `conocidos` is the one created; none found throws the first failure (it
// may be sent again); a failed read is `incierto`. Without `conocidos` the
// list is read first, and a failed read sends nothing.
QCoro::Task<WebhookAlta> crearWebhookUnaVez(OperacionesRepository &repository, FacturacionWebhookEntrada entrada,
                                            std::optional<QSet<qint64>> conocidos);
// The second look of an `incierto` creation: true when the webhook is there,
// false when it is not (it may be sent again); a failed read throws.
QCoro::Task<bool> webhookAltaEncontrada(OperacionesRepository &repository, FacturacionWebhookEntrada entrada,
                                        QSet<qint64> conocidos);
