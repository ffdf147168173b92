#include "features/modules/servicios/ui/servicios_kpi_panel.h"

#include "core/formatting/app_format.h"
#include "features/general/ui/facet_donut_card.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/korvan_panels.h"

#include <QBoxLayout>

using namespace servicios_kpi;

ServiciosKpiMetrics serviciosKpiMetrics(int w)
{
    ServiciosKpiMetrics m;
    m.compact = w < 720;
    m.gap = m.compact ? 6 : 8;
    if (w >= 720) {
        m.cardHeight = 136;
        m.cardWidth = w >= 1600 ? 200 : w >= 1400 ? 192 : w >= 1200 ? 184 : w >= 1000 ? 176 : 168;
    } else if (w >= 420) {
        m.cardWidth = 130;
        m.cardHeight = 120;
    } else {
        m.cardWidth = std::clamp(w - 44, 108, 124);
        m.cardHeight = 116;
    }
    return m;
}

Argb serviciosKpiNeutral(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    return korvan_color::withAlpha(t.scheme.outlineVariant, t.dark ? 0.5 : 0.42).rgba();
}

FinancialKpiRow *buildMetricasServicios(QWidget *context, const Panel &panel, const Filtros &filtros,
                                        std::function<void(Filtros)> onFiltros)
{
    const ServiciosKpiMetrics m = serviciosKpiMetrics(KorvanTheme::windowSize(context).width());
    const KorvanThemeData t = KorvanTheme::of(context);
    QList<QWidget *> cards;
    cards << FinancialKpiTheme::glassMetric(context, m.compact, QStringLiteral("local_shipping_outlined"),
                                            t.scheme.primary, QStringLiteral("Servicios"), QString::number(panel.count),
                                            m.cardWidth, m.cardHeight);
    cards << FinancialKpiTheme::glassMetric(context, m.compact, QStringLiteral("scale_outlined"),
                                            QColor::fromRgba(0xFF0EA5E9), QStringLiteral("Peso transportado"),
                                            panel.toneladas, m.cardWidth, m.cardHeight);
    const QString pen = panel.lista.isEmpty() ? QStringLiteral("—") : formatAppCurrency(panel.totales.pen, QStringLiteral("PEN"));
    const QString usd = panel.totales.usd > Decimal() ? formatAppCurrency(panel.totales.usd, QStringLiteral("USD")) : QString();
    cards << FinancialKpiTheme::glassMetric(context, m.compact, QStringLiteral("summarize_outlined"),
                                            QColor::fromRgba(0xFF6366F1), QStringLiteral("Total operaciones"), pen,
                                            m.cardWidth, m.cardHeight, false, usd);

    for (const Card *card : {&panel.confirmacion, &panel.tarifa, &panel.ejecutora, &panel.cliente}) {
        FinancialKpiDonutFilterCardFields fields =
            facetDonutFields(*card, [onFiltros, filtros, key = card->key](const QVariant &value) {
                onFiltros(conValorDeMenu(filtros, key, value));
            });
        fields.width = m.cardWidth;
        fields.height = m.cardHeight;
        fields.compact = m.compact;
        cards << FinancialKpiTheme::donutFilterCard(context, std::move(fields));
    }
    for (QWidget *card : cards)
        card->setFixedSize(m.cardWidth, m.cardHeight);

    FinancialKpiRow *row = FinancialKpiTheme::rowHScroll(cards, context);
    // One gap between neighbours, a double one after the metric cards.
    if (auto *box = qobject_cast<QBoxLayout *>(row->widget() ? row->widget()->layout() : nullptr))
        for (qsizetype i = 1; i < cards.size(); ++i)
            box->insertSpacing(box->indexOf(cards[i]), i == 3 ? 2 * m.gap : m.gap);
    return row;
}
