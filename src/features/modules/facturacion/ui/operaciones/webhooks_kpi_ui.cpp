/*
 * Builds the two donut cards that filter webhooks, one by state and one by delivery. Both are
 * computed from the same base list and share one gray, and a choice in a card goes through
 * webhooksFiltroDesdeMenu() to the caller's callback.
 */
#include "features/modules/facturacion/ui/operaciones/webhooks_kpi_ui.h"

#include "features/modules/facturacion/operaciones/domain/webhooks_kpi.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"

namespace {

FinancialKpiDonutFilterCard *webhookDonut(QWidget *context, const facets::FacetCard &card, bool compact, double width,
                                          double height, std::function<void(const std::optional<QString> &)> onChoice)
{
    return facturacionKpiDonutFilter(
        context, facturacionKpiDonutFields(card, compact, width, height, false,
                                           [onChoice = std::move(onChoice)](const QVariant &v) {
                                               // An empty callback is allowed: the choice is then
                                               // ignored instead of throwing bad_function_call.
                                               if (onChoice)
                                                   onChoice(webhooksFiltroDesdeMenu(v.toString()));
                                           }));
}

} // namespace

QList<FinancialKpiDonutFilterCard *> buildWebhooksFiltroKpiChildren(
    bool compact, QWidget *context, const QList<FacturacionWebhook> &base, const std::optional<QString> &estado,
    const std::optional<QString> &envio, std::function<void(const std::optional<QString> &)> onEstado,
    std::function<void(const std::optional<QString> &)> onEnvio, double width, double height)
{
    const facets::Argb gris = facturacionKpiDonutGray(context).rgba();
    // State comes first, delivery second. Neither card receives the other's filter, so a caller
    // that wants them to narrow each other has to pass a narrowed base.
    return {webhookDonut(context, webhooksEstadoKpiCard(base, estado, gris), compact, width, height, std::move(onEstado)),
            webhookDonut(context, webhooksEnvioKpiCard(base, envio, gris), compact, width, height, std::move(onEnvio))};
}
