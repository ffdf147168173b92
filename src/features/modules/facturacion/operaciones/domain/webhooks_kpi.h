#pragma once

#include "features/general/facet_engine.h"
#include "features/modules/facturacion/operaciones/models/facturacion_webhook.h"

#include <QList>
#include <QString>

#include <optional>

// The webhooks screen's figures and filters without widgets: the category
// of a last delivery, the KPI filters and the two donuts as facet cards.
// Every figure is counted over the webhooks that match the search.

inline constexpr facets::Argb kWebhookColorActivo = 0xFF2E7D32;
inline constexpr facets::Argb kWebhookColorInactivo = 0xFF0D9488;
inline constexpr facets::Argb kWebhookColorRegistrados = 0xFF7C3AED;

// "success"/"synced" → "ok", "failed"/"error" → "fallo", anything else
// (none included) → "pendiente"; trimmed and lower-cased first.
QString webhookSyncCategoria(const FacturacionWebhook &webhook);
// "OK", "Fallo", "—".
QString webhookSyncEtiqueta(const QString &categoria);

// "activo"/"inactivo" keep those; then a non-empty last-delivery filter
// keeps its category. The order stays.
QList<FacturacionWebhook> filtrarWebhooksKpi(const QList<FacturacionWebhook> &webhooks,
                                             const std::optional<QString> &estado,
                                             const std::optional<QString> &envio);

// A webhook matches when its lower-cased name, URL or any event key holds
// the query (trimmed and lower-cased); every webhook for an empty one.
QList<FacturacionWebhook> webhooksBuscados(const QList<FacturacionWebhook> &webhooks, const QString &consulta);

struct WebhooksKpiMetricas
{
    int registrados = 0;
    int activos = 0;
    int conFallo = 0;
};
WebhooksKpiMetricas webhooksKpiMetricas(const QList<FacturacionWebhook> &base);

// "Estado": active against inactive; the larger leads, active on a tie.
facets::FacetCard webhooksEstadoKpiCard(const QList<FacturacionWebhook> &base, const std::optional<QString> &filtro,
                                        facets::Argb neutral);
// "Último envío": the categories present, in the order ok, fallo, pendiente,
// coloured by their place among those present.
facets::FacetCard webhooksEnvioKpiCard(const QList<FacturacionWebhook> &base, const std::optional<QString> &filtro,
                                       facets::Argb neutral);
// A menu value as a filter: none for "__todos__" or an empty value.
std::optional<QString> webhooksFiltroDesdeMenu(const QString &valor);
