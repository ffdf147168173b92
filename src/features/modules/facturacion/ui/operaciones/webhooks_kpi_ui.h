#pragma once

#include "features/modules/facturacion/operaciones/models/facturacion_webhook.h"
#include "widgets/financial_kpi_theme.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The "Estado" and "Último envío" donuts of the webhooks strip over the
// search's webhooks; each callback gets the chosen filter, none for "Todos".
QList<FinancialKpiDonutFilterCard *> buildWebhooksFiltroKpiChildren(
    bool compact, QWidget *context, const QList<FacturacionWebhook> &base, const std::optional<QString> &estado,
    const std::optional<QString> &envio, std::function<void(const std::optional<QString> &)> onEstado,
    std::function<void(const std::optional<QString> &)> onEnvio, double width, double height);
