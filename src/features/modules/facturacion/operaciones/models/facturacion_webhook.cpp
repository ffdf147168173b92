/*
 * Reads webhooks and their delivery attempts from JSON, names event keys in Spanish, and builds
 * the body that creates or updates a webhook. Reading is lenient: a missing or odd value falls
 * back to a default, and nothing here raises an error of its own. On the way out, the entry's
 * texts are trimmed and its events sorted. The same trimming is used to recognise a stored webhook
 * as the one an entry describes.
 */
#include "features/modules/facturacion/operaciones/models/facturacion_webhook.h"

#include "core/api/json_readers.h"

#include <QJsonArray>

#include <cmath>
#include <utility>

namespace {

// The integer part of a JSON number; 0 for anything else.
qint64 webhookEntero(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return 0;
    const double d = std::trunc(value.toDouble());
    // The bound lies just under the qint64 limit of about 9.22e18, because casting a double beyond
    // that limit is undefined behaviour.
    if (d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return qint64(d);
}

// Pairs of event key and label, searched from the top by exact, case-sensitive match. A key
// missing here is still shown, as its raw text.
const std::pair<const char *, const char16_t *> kWebhookEventos[] = {
    {"invoice.created", u"Factura creada"},
    {"invoice.accepted", u"Factura aceptada"},
    {"invoice.rejected", u"Factura rechazada"},
    {"invoice.voided", u"Factura anulada"},
    {"boleta.created", u"Boleta creada"},
    {"boleta.accepted", u"Boleta aceptada"},
    {"boleta.rejected", u"Boleta rechazada"},
    {"credit_note.created", u"NC creada"},
    {"credit_note.accepted", u"NC aceptada"},
    {"debit_note.created", u"ND creada"},
    {"debit_note.accepted", u"ND aceptada"},
    {"dispatch_guide.accepted", u"Guía aceptada"},
    {"dispatch_guide.rejected", u"Guía rechazada"},
    {"voided_document.sent", u"Baja enviada"},
    {"voided_document.accepted", u"Baja aceptada"},
    {"daily_summary.sent", u"Resumen enviado"},
    {"daily_summary.accepted", u"Resumen aceptado"},
};

} // namespace

FacturacionWebhook FacturacionWebhook::fromJson(const QJsonObject &json)
{
    FacturacionWebhook webhook;
    webhook.id = webhookEntero(json.value(QStringLiteral("id")));
    webhook.name = json::text(json.value(QStringLiteral("name")));
    webhook.url = json::text(json.value(QStringLiteral("url")));
    // Assigned only when a method is given, so that the field's initial "POST" survives a missing
    // one.
    if (const std::optional<QString> method = json::optText(json.value(QStringLiteral("method"))))
        webhook.method = *method;
    const QJsonValue events = json.value(QStringLiteral("events"));
    if (events.isArray()) {
        for (const QJsonValue &event : events.toArray())
            webhook.events << json::text(event);
    }
    // Only a literal false switches the webhook off; a missing key, null, 0 or the text "false"
    // leaves it active.
    webhook.active = json.value(QStringLiteral("active")) != QJsonValue(false);
    webhook.successCount = webhookEntero(json.value(QStringLiteral("success_count")));
    webhook.failureCount = webhookEntero(json.value(QStringLiteral("failure_count")));
    webhook.lastStatus = json::optText(json.value(QStringLiteral("last_status")));
    webhook.lastTriggeredAt = json::optText(json.value(QStringLiteral("last_triggered_at")));
    return webhook;
}

FacturacionWebhookDelivery FacturacionWebhookDelivery::fromJson(const QJsonObject &json)
{
    FacturacionWebhookDelivery delivery;
    delivery.event = json::text(json.value(QStringLiteral("event")));
    delivery.status = json::text(json.value(QStringLiteral("status")));
    delivery.errorMessage = json::optText(json.value(QStringLiteral("error_message")));
    delivery.createdAt = json::optText(json.value(QStringLiteral("created_at")));
    return delivery;
}

QString etiquetaWebhookEvento(const QString &evento)
{
    for (const auto &[key, label] : kWebhookEventos) {
        if (evento == QLatin1String(key))
            return QString::fromUtf16(label);
    }
    return evento;
}

OrderedJsonObject FacturacionWebhookEntrada::toPayload() const
{
    // Sorts a copy, so the entry keeps its ticked order while the body does not depend on it:
    // ticking boleta.created before or after invoice.created sends the same array.
    QStringList ordenados = events;
    ordenados.sort();
    OrderedJsonArray eventos;
    for (const QString &e : std::as_const(ordenados))
        eventos.append(e);
    OrderedJsonObject body;
    body.insert(QStringLiteral("name"), name.trimmed());
    body.insert(QStringLiteral("url"), url.trimmed());
    body.insert(QStringLiteral("method"), QStringLiteral("POST"));
    body.insert(QStringLiteral("events"), eventos);
    body.insert(QStringLiteral("active"), active);
    return body;
}

// Events and the active switch are not compared, so two webhooks with equal name and URL both
// match. Case counts; outer spaces do not.
bool FacturacionWebhookEntrada::describe(const FacturacionWebhook &webhook) const
{
    return webhook.name.trimmed() == name.trimmed() && webhook.url.trimmed() == url.trimmed();
}
