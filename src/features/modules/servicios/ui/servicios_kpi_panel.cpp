#include "features/modules/servicios/ui/servicios_kpi_panel.h"

#include "core/formatting/app_format.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "widgets/financial_kpi_theme.h"
#include "widgets/korvan_panels.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>

using namespace servicios_kpi;

namespace {

QList<FinancialKpiDonutSegment> toDonut(const std::optional<QList<Segment>> &segments)
{
    QList<FinancialKpiDonutSegment> out;
    if (segments)
        for (const Segment &s : *segments)
            out.append({QColor::fromRgba(s.color), s.pct});
    return out;
}

std::function<void(QMenu *, QWidget *)> menuOf(QList<MenuEntry> entries)
{
    return [entries = std::move(entries)](QMenu *menu, QWidget *) {
        menu->setToolTip(QStringLiteral("Filtrar opciones"));
        for (const MenuEntry &e : entries) {
            QAction *action = menu->addAction(e.label);
            action->setData(e.value);
            action->setCheckable(true);
            action->setChecked(e.checked);
        }
    };
}

FinancialKpiDonutFilterCardFields donutFields(const ServiciosKpiMetrics &m, const QString &titulo, QRgb tint,
                                              bool selected, const Card &card)
{
    FinancialKpiDonutFilterCardFields f;
    f.width = m.cardWidth;
    f.height = m.cardHeight;
    f.compact = m.compact;
    f.title = titulo;
    f.tint = QColor::fromRgba(tint);
    f.filterActive = selected;
    f.sinDatos = !card.hasData();
    f.segments = toDonut(card.segments);
    if (card.leader) {
        f.valueLabel = card.leader->label;
        f.sharePercent = card.leader->share;
    }
    f.menuItemsBuilder = menuOf(card.menu);
    return f;
}

} // namespace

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

    const auto choose = [onFiltros, filtros](auto apply) {
        return [onFiltros, filtros, apply](const QVariant &value) {
            Filtros next = filtros;
            apply(next, value);
            onFiltros(next);
        };
    };
    FinancialKpiDonutFilterCardFields conf =
        donutFields(m, QStringLiteral("Confirmación"), filtros.confirmacion == false ? kSinConfirmar : kConfirmado,
                    filtros.confirmacion.has_value(), panel.confirmacion);
    conf.onSelected = choose([](Filtros &f, const QVariant &v) { f.confirmacion = confirmacionDesdeMenu(v.toInt()); });
    FinancialKpiDonutFilterCardFields tar = donutFields(m, QStringLiteral("Tarifa"), kTarifaPalette[0],
                                                        filtros.tarifa && !filtros.tarifa->isEmpty(), panel.tarifa);
    tar.onSelected = choose([](Filtros &f, const QVariant &v) { f.tarifa = tarifaDesdeMenu(v.toString()); });
    FinancialKpiDonutFilterCardFields eje = donutFields(m, QStringLiteral("Ejecutora"), kEjecutoraPalette[0],
                                                        filtros.ejecutora.has_value(), panel.ejecutora);
    eje.onSelected = choose([](Filtros &f, const QVariant &v) { f.ejecutora = ejecutoraDesdeMenu(v.toLongLong()); });
    FinancialKpiDonutFilterCardFields cli = donutFields(m, QStringLiteral("Cliente"), kClientePalette[0],
                                                        filtros.cliente && !filtros.cliente->isEmpty(), panel.cliente);
    cli.onSelected = choose([](Filtros &f, const QVariant &v) { f.cliente = clienteDesdeMenu(v.toString()); });
    for (FinancialKpiDonutFilterCardFields *fields : {&conf, &tar, &eje, &cli})
        cards << FinancialKpiTheme::donutFilterCard(context, std::move(*fields));
    for (QWidget *card : cards)
        card->setFixedSize(m.cardWidth, m.cardHeight);

    FinancialKpiRow *row = FinancialKpiTheme::rowHScroll(cards, context);
    // One gap between neighbours, a double one after the metric cards.
    if (auto *box = qobject_cast<QBoxLayout *>(row->widget() ? row->widget()->layout() : nullptr))
        for (qsizetype i = 1; i < cards.size(); ++i)
            box->insertSpacing(box->indexOf(cards[i]), i == 3 ? 2 * m.gap : m.gap);
    return row;
}
