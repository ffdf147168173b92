#pragma once

#include "core/api/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// A URL the billing service calls when a document changes state. The
// client never holds the webhook's signing secret.
struct FacturacionWebhook
{
    qint64 id = 0;
    QString name;
    QString url;
    QString method = QStringLiteral("POST");
    QStringList events;
    bool active = true;
    qint64 successCount = 0;
    qint64 failureCount = 0;
    std::optional<QString> lastStatus;
    std::optional<QString> lastTriggeredAt;

    static FacturacionWebhook fromJson(const QJsonObject &json);

    friend bool operator==(const FacturacionWebhook &, const FacturacionWebhook &) = default;
};

// What a webhook form sends: the typed name, target, state and events (in
// the order they were ticked, unknown keys of a stored webhook included).
struct FacturacionWebhookEntrada
{
    QString name;
    QString url;
    bool active = true;
    QStringList events;

    // The body in the service's order: name and url trimmed, method "POST",
    // the events sorted, active.
    OrderedJsonObject toPayload() const;
    // The stored webhook this entry would be: same name and url, both trimmed.
    bool describe(const FacturacionWebhook &webhook) const;
};

// One delivery attempt of a webhook.
struct FacturacionWebhookDelivery
{
    QString event;
    QString status;
    std::optional<QString> errorMessage;
    std::optional<QString> createdAt;

    static FacturacionWebhookDelivery fromJson(const QJsonObject &json);

    friend bool operator==(const FacturacionWebhookDelivery &, const FacturacionWebhookDelivery &) = default;
};

// A webhook's latest deliveries. The service gives only the first page and
// no way to read on, so a full page says the history is cut ("primeros N").
struct FacturacionWebhookEntregas
{
    static constexpr int kPorPagina = 30;

    QList<FacturacionWebhookDelivery> entregas;

    bool enLimite() const { return entregas.size() >= kPorPagina; }
};

// The Spanish label of an event key; a key it does not know is its own label.
QString etiquetaWebhookEvento(const QString &evento);
