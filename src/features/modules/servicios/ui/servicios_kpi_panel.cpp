/*
 * Builds the row of KPI cards above the services list and later refreshes the same cards in place.
 * Both paths draw their texts and donut fields from the same helpers, so a refreshed card reads
 * like a newly built one. The caller builds once, keeps the returned struct, and offers it to the
 * update function on later changes; a false answer means it must build again. The order of the
 * cards is the contract between the two, because the update reaches them by index.
 */
#include "features/modules/servicios/ui/servicios_kpi_panel.h"

#include "core/formatting/app_format.h"
#include "features/general/ui/facet_donut_card.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/korvan_panels.h"

#include <QBoxLayout>

#include <array>

using namespace servicios_kpi;

Argb serviciosKpiNeutral(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    return korvan_color::withAlpha(t.scheme.outlineVariant, t.dark ? 0.5 : 0.42).rgba();
}

namespace {

// The dash depends on the list being empty, not on the sum: services that add up to zero still
// show a formatted zero amount.
QString totalPen(const Panel &panel)
{
    return panel.lista.isEmpty() ? QStringLiteral("—") : formatAppCurrency(panel.totales.pen, QStringLiteral("PEN"));
}

// Shown under the PEN total only when there are dollars.
QString totalUsd(const Panel &panel)
{
    return panel.totales.usd > Decimal() ? formatAppCurrency(panel.totales.usd, QStringLiteral("USD")) : QString();
}

// The pointers lead into `panel`, so the array must not outlive it. The order here fixes the order
// of `filtros` in the built row, which updateMetricasServicios pairs with it by index.
std::array<const Card *, 4> filterCards(const Panel &panel)
{
    return {&panel.confirmacion, &panel.tarifa, &panel.ejecutora, &panel.cliente};
}

FinancialKpiDonutFilterCardFields filterFields(const Card &card, const FinancialKpiCardSizes &m, const Filtros &filtros,
                                               const std::function<void(Filtros)> &onFiltros)
{
    // The callback holds its own copy of the filters as they are now and changes just this card's
    // key in it. Fields left over from an earlier filter state would therefore bring the old
    // choices back, which is why each update sets new ones.
    FinancialKpiDonutFilterCardFields fields =
        facetDonutFields(card, [onFiltros, filtros, key = card.key](const QVariant &value) {
            onFiltros(conValorDeMenu(filtros, key, value));
        });
    fields.width = m.cardWidth;
    fields.height = m.cardHeight;
    fields.compact = m.compact;
    return fields;
}

} // namespace

MetricasServicios buildMetricasServicios(QWidget *context, const Panel &panel, const Filtros &filtros,
                                         std::function<void(Filtros)> onFiltros)
{
    MetricasServicios built;
    const FinancialKpiCardSizes m = FinancialKpiTheme::cardSizes(KorvanTheme::windowSize(context).width());
    built.metrics = m;
    const KorvanThemeData t = KorvanTheme::of(context);
    QList<QWidget *> cards;
    const auto metric = [&](const QString &icon, const QColor &color, const QString &title, const QString &value,
                            const QString &detail = {}) {
        KorvanSurface *card = FinancialKpiTheme::glassMetric(context, m.compact, icon, color, title, value,
                                                             m.cardWidth, m.cardHeight, false, detail);
        // Kept in call order: 0 is the count, 1 the weight, 2 the total. updateMetricasServicios
        // relies on these positions.
        built.metricas << qobject_cast<FinancialKpiMetricContent *>(card->child());
        cards << card;
    };
    metric(QStringLiteral("local_shipping_outlined"), t.scheme.primary, QStringLiteral("Servicios"),
           QString::number(panel.count));
    metric(QStringLiteral("scale_outlined"), QColor::fromRgba(0xFF0EA5E9), QStringLiteral("Peso transportado"),
           panel.toneladas);
    metric(QStringLiteral("summarize_outlined"), QColor::fromRgba(0xFF6366F1), QStringLiteral("Total operaciones"),
           totalPen(panel), totalUsd(panel));

    for (const Card *card : filterCards(panel)) {
        FinancialKpiDonutFilterCard *donut =
            FinancialKpiTheme::donutFilterCard(context, filterFields(*card, m, filtros, onFiltros));
        built.filtros << donut;
        cards << donut;
    }
    for (QWidget *card : cards)
        card->setFixedSize(m.cardWidth, m.cardHeight);

    // Index 3 is the first donut, after metric cards 0 to 2, so it gets the double gap. The
    // position is looked up anew on each turn because every spacing inserted shifts the cards
    // behind it.
    built.row = FinancialKpiTheme::rowHScroll(cards, context);
    // One gap between neighbours, a double one after the metric cards.
    if (auto *box = qobject_cast<QBoxLayout *>(built.row->widget() ? built.row->widget()->layout() : nullptr))
        for (qsizetype i = 1; i < cards.size(); ++i)
            box->insertSpacing(box->indexOf(cards[i]), i == 3 ? 2 * m.gap : m.gap);
    return built;
}

bool updateMetricasServicios(const MetricasServicios &row, QWidget *context, const Panel &panel,
                             const Filtros &filtros, std::function<void(Filtros)> onFiltros)
{
    // All the checks come before the first setter, so a false result leaves the row as it was. The
    // counts guard the fixed indexes used below.
    if (!row.row || row.metricas.size() != 3 || row.filtros.size() != 4
        || FinancialKpiTheme::cardSizes(KorvanTheme::windowSize(context).width()) != row.metrics)
        return false;
    row.metricas[0]->setValue(QString::number(panel.count));
    row.metricas[1]->setValue(panel.toneladas);
    row.metricas[2]->setValue(totalPen(panel));
    // Set even without dollars: the empty text then replaces a USD amount shown earlier.
    row.metricas[2]->setDetail(totalUsd(panel));
    const std::array<const Card *, 4> cards = filterCards(panel);
    for (std::size_t i = 0; i < cards.size(); ++i)
        row.filtros[qsizetype(i)]->setFields(filterFields(*cards[i], row.metrics, filtros, onFiltros));
    return true;
}
