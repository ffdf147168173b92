/*
 * Sorts webhooks by the outcome of their last delivery, filters and searches them, and builds the
 * counters and the two donut cards. The filter, the failure counter and the delivery donut all
 * take the category from webhookSyncCategoria, so they agree on each webhook. Both cards describe
 * a facet and pass it to webhookCard, which drops unknown filters, handles the empty case and
 * trims the menu. Each card function then adjusts the tint, which has to happen after that call
 * because it depends on the leader found there.
 */
#include "features/modules/facturacion/operaciones/domain/webhooks_kpi.h"

#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"

#include <array>

namespace {

const QString kWebhookActivo = QStringLiteral("activo");
const QString kWebhookInactivo = QStringLiteral("inactivo");
const QString kWebhookTodos = QStringLiteral("__todos__");

// This order is also the order of the delivery donut's known keys and of the list that picks its
// colours, so moving an entry changes both.
const QStringList &webhookCategorias()
{
    static const QStringList categorias{QStringLiteral("ok"), QStringLiteral("fallo"), QStringLiteral("pendiente")};
    return categorias;
}

constexpr std::array<facets::Argb, 3> kWebhookEnvioPaleta{0xFF2E7D32, 0xFFEF4444, 0xFF1565C0};

// The card's menu offers only what the base holds, after "Todos".
void webhookMenuSinVacios(facets::FacetCard &card, const QHash<QString, int> &conteos)
{
    // QHash::value gives 0 for a key that was not counted and does not insert it, so categories
    // without webhooks fall out of the menu.
    QList<facets::MenuEntry> menu;
    for (const facets::MenuEntry &e : std::as_const(card.menu))
        if (e.value.toString() == kWebhookTodos || conteos.value(e.value.toString()) > 0)
            menu.append(e);
    card.menu = menu;
}

facets::FacetCard webhookCard(facets::Facet<FacturacionWebhook, QString> f, const QList<FacturacionWebhook> &base,
                              std::optional<QString> filtro, facets::Argb vacio, facets::Argb neutral)
{
    // Counted with the facet's own keyOf, so the menu is trimmed by the same keys the card groups
    // by.
    QHash<QString, int> conteos;
    for (const FacturacionWebhook &w : base)
        conteos[f.keyOf(w)] += 1;
    // A key the facet does not know is dropped before the card is built. A known key stays even
    // when no webhook has it. The parameter is a copy, so the caller's filter is untouched.
    if (filtro && !f.known.contains(*filtro))
        filtro.reset();
    facets::FacetCard c = facets::card(f, facets::pointersOf(base), filtro, neutral);
    // A card whose n is 0 is left with no leader and no segments and takes the colour given for
    // the empty case. Callers must therefore test leader before reading it.
    if (c.n == 0) {
        c.tint = vacio;
        c.leader.reset();
        c.segments.reset();
    }
    webhookMenuSinVacios(c, conteos);
    return c;
}

} // namespace

QString webhookSyncCategoria(const FacturacionWebhook &webhook)
{
    const QString s = webhook.lastStatus.value_or(QString()).trimmed().toLower();
    if (s == QLatin1String("success") || s == QLatin1String("synced"))
        return QStringLiteral("ok");
    if (s == QLatin1String("failed") || s == QLatin1String("error"))
        return QStringLiteral("fallo");
    return QStringLiteral("pendiente");
}

QString webhookSyncEtiqueta(const QString &categoria)
{
    // webhooksEnvioKpiCard finds its leader again by this text, so the labels of the three
    // categories must stay different from each other.
    if (categoria == QLatin1String("ok"))
        return QStringLiteral("OK");
    if (categoria == QLatin1String("fallo"))
        return QStringLiteral("Fallo");
    return QStringLiteral("—");
}

QList<FacturacionWebhook> filtrarWebhooksKpi(const QList<FacturacionWebhook> &webhooks,
                                             const std::optional<QString> &estado,
                                             const std::optional<QString> &envio)
{
    QList<FacturacionWebhook> out;
    for (const FacturacionWebhook &w : webhooks) {
        // An optional without a value equals no string, so without a state filter both tests let
        // the row through. A value other than the two keys filters nothing either.
        if (estado == kWebhookActivo && !w.active)
            continue;
        if (estado == kWebhookInactivo && w.active)
            continue;
        // Unlike the state filter, an unknown category here matches no webhook and leaves the list
        // empty.
        if (envio && !envio->isEmpty() && webhookSyncCategoria(w) != *envio)
            continue;
        out.append(w);
    }
    return out;
}

QList<FacturacionWebhook> webhooksBuscados(const QList<FacturacionWebhook> &webhooks, const QString &consulta)
{
    const QString q = consulta.trimmed().toLower();
    if (q.isEmpty())
        return webhooks;
    QList<FacturacionWebhook> out;
    for (const FacturacionWebhook &w : webhooks) {
        bool coincide = w.name.toLower().contains(q) || w.url.toLower().contains(q);
        // Events are read only when name and URL have both missed, and the loop ends at the first
        // hit.
        for (qsizetype i = 0; !coincide && i < w.events.size(); ++i)
            coincide = w.events.at(i).toLower().contains(q);
        if (coincide)
            out.append(w);
    }
    return out;
}

WebhooksKpiMetricas webhooksKpiMetricas(const QList<FacturacionWebhook> &base)
{
    WebhooksKpiMetricas m;
    m.registrados = int(base.size());
    for (const FacturacionWebhook &w : base) {
        // The two counters are independent: an inactive webhook whose last delivery failed adds to
        // conFallo but not to activos.
        m.activos += w.active ? 1 : 0;
        m.conFallo += webhookSyncCategoria(w) == QLatin1String("fallo") ? 1 : 0;
    }
    return m;
}

facets::FacetCard webhooksEstadoKpiCard(const QList<FacturacionWebhook> &base, const std::optional<QString> &filtro,
                                        facets::Argb neutral)
{
    facets::Facet<FacturacionWebhook, QString> f;
    f.key = QStringLiteral("estado");
    f.label = QStringLiteral("Estado");
    f.palette = {kWebhookColorActivo, kWebhookColorInactivo};
    f.todosValue = kWebhookTodos;
    f.keyOf = [](const FacturacionWebhook &w) { return w.active ? kWebhookActivo : kWebhookInactivo; };
    f.labelOf = [](const QString &k, const FacturacionWebhook *) {
        return k == kWebhookActivo ? QStringLiteral("Activo") : QStringLiteral("Inactivo");
    };
    f.known = {kWebhookActivo, kWebhookInactivo};
    f.colorByKnownPlace = true;
    f.filterLeadsAtZero = true;
    f.tintOf = [](const QString &k) { return k == kWebhookActivo ? kWebhookColorActivo : kWebhookColorInactivo; };
    facets::FacetCard c = webhookCard(f, base, filtro, kWebhookColorActivo, neutral);
    // The leader is recognised by its label, so this text must match the one labelOf gives. The
    // leader test also covers an empty base, where webhookCard has removed it and the active
    // colour stays.
    if (!c.filterActive && c.leader && c.leader->label == QLatin1String("Inactivo"))
        c.tint = kWebhookColorInactivo;
    return c;
}

facets::FacetCard webhooksEnvioKpiCard(const QList<FacturacionWebhook> &base, const std::optional<QString> &filtro,
                                       facets::Argb neutral)
{
    QStringList presentes;
    // Categories form the outer loop, so the result follows their order and not that of the
    // webhooks, and the break adds each one once. Last deliveries of failed, success and failed
    // give "ok", "fallo".
    for (const QString &cat : webhookCategorias())
        for (const FacturacionWebhook &w : base)
            if (webhookSyncCategoria(w) == cat) {
                presentes.append(cat);
                break;
            }
    facets::Facet<FacturacionWebhook, QString> f;
    f.key = QStringLiteral("envio");
    f.label = QStringLiteral("Último envío");
    f.palette = {kWebhookEnvioPaleta.begin(), kWebhookEnvioPaleta.end()};
    f.todosValue = kWebhookTodos;
    f.keyOf = [](const FacturacionWebhook &w) { return webhookSyncCategoria(w); };
    f.labelOf = [](const QString &k, const FacturacionWebhook *) { return webhookSyncEtiqueta(k); };
    f.known = webhookCategorias();
    f.filterLeadsAtZero = true;
    // A category's colour is that of its place among those present; an
    // absent one takes the first.
    f.tintOf = [presentes](const QString &k) {
        // With only "fallo" and "pendiente" present, they sit at 0 and 1 and take the first and
        // second colours. The test for a negative place is needed because -1 % 3 is still -1 and
        // would become a huge index.
        const qsizetype at = presentes.indexOf(k);
        return kWebhookEnvioPaleta[std::size_t(at < 0 ? 0 : at % 3)];
    };
    facets::FacetCard c = webhookCard(f, base, filtro, kWebhookColorRegistrados, neutral);
    // The leader's colour is the card's accent.
    if (!c.filterActive && c.leader) {
        // The place is found by comparing labels, and then gives the same colour as tintOf does
        // for that category. With a filter active the tint is left as webhookCard returned it.
        for (qsizetype i = 0; i < presentes.size(); ++i)
            if (webhookSyncEtiqueta(presentes.at(i)) == c.leader->label)
                c.tint = kWebhookEnvioPaleta[std::size_t(i % 3)];
    }
    return c;
}

std::optional<QString> webhooksFiltroDesdeMenu(const QString &valor)
{
    // Other text passes through unchecked; webhookCard later drops a key its facet does not know.
    if (valor.isEmpty() || valor == kWebhookTodos)
        return std::nullopt;
    return valor;
}
