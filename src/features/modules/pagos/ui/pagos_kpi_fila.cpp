/*
 * Builds a payments KPI strip from expense sets that the caller has already prepared: four
 * headline figures and nine donut cards. Each call to mostrarBases reads the theme colours,
 * computes the metrics, pairs each card with its tap callback and hands the lot to the base strip.
 * Nothing is stored here, so new data, filters or theme colours appear only when mostrarBases runs
 * again.
 */
#include "features/modules/pagos/ui/pagos_kpi_fila.h"

#include "theme/korvan_theme.h"

namespace {

// Scales the alpha the colour already has instead of replacing it: an opaque colour with 0.42 ends
// at alpha 107 of 255, a half-transparent one at about 53.
facets::Argb argb(QColor c, double alfa = 1.0)
{
    c.setAlphaF(float(c.alphaF() * alfa));
    return c.rgba();
}

} // namespace

PagosKpiFila::PagosKpiFila(std::function<void()> onLimpiarFiltros, QWidget *parent)
    : FacetKpiStrip(QStringLiteral("pagosKpi"), std::move(onLimpiarFiltros), parent)
{
}

PagosKpiColores PagosKpiFila::colores(const QWidget *context)
{
    const KorvanThemeData t = KorvanTheme::of(context);
    // Filled by position, so the order must match the fields of PagosKpiColores.
    return PagosKpiColores{argb(t.scheme.outlineVariant, t.dark ? 0.5 : 0.42), argb(t.scheme.outline),
                           argb(KorvanTheme::statusPendingBase(context)), argb(t.scheme.primary)};
}

void PagosKpiFila::mostrarBases(const PagosCtrlLookup &ctrl, const PagosKpiBases &bases, const PagosFiltros &filtros,
                                bool pagadosPorOperacion, const EjecutorasPermitidas &permitidas, Handlers handlers)
{
    const PagosKpiColores c = colores(this);
    const PagosKpiMetricas m = pagosKpiMetricas(bases.todos, filtros.listado, pagadosPorOperacion);
    // These accents are fixed ARGB values and, unlike the card colours, stay the same in dark and
    // light themes.
    const QList<Metrica> metricas{
        {QStringLiteral("pending_actions_outlined"), QColor::fromRgba(0xFFE65100), QStringLiteral("Gastos"),
         QString::number(m.gastos)},
        {QStringLiteral("assignment_turned_in_outlined"), QColor::fromRgba(0xFF7C3AED), QStringLiteral("Comprometido"),
         fmtMetricaPen(m.gastos, m.comprometido)},
        {QStringLiteral("paid_outlined"), QColor::fromRgba(0xFF22C55E), QStringLiteral("Pagado"),
         fmtMetricaPen(m.gastos, m.pagado), true},
        {QStringLiteral("summarize_outlined"), QColor::fromRgba(0xFF0EA5E9), QStringLiteral("Por pagar"),
         fmtMetricaPen(m.gastos, m.porPagar), true},
    };

    // Each tap edits a copy of the filters captured by this call. After a change the strip must be
    // fed the new filters, or the next tap starts from the old ones and loses it.
    const auto filtro = [filtros, on = handlers.onFiltros](PagosKpiDonut donut) {
        return [filtros, on, donut](const QVariant &v) {
            PagosFiltros nuevos = filtros;
            aplicarSeleccionKpi(donut, v, nuevos);
            if (on)
                on(nuevos);
        };
    };
    QList<Donut> donuts;
    // The listing state goes out as a plain int through its own handler, not through the filters.
    donuts.append({pagosCardEstado(bases.sinListado, conteoLineasAplicacionPagadosEnBase(ctrl, bases.sinListado),
                                   filtros.listado, c),
                   [on = handlers.onListado](const QVariant &v) {
                       if (on)
                           on(v.toInt());
                   }});
    // Base, active filter and donut id must name the same dimension, or a tap would change a
    // different filter from the one the card shows.
    donuts.append({pagosCardAmbito(bases.sinAmbito, filtros.ambito, c), filtro(PagosKpiDonut::ambito)});
    donuts.append({pagosCardTipo(bases.sinTipo, filtros.tipo, c), filtro(PagosKpiDonut::tipo)});
    donuts.append({pagosCardEjecutor(bases.sinEjecutora, filtros.ejecutora, permitidas, c),
                   filtro(PagosKpiDonut::ejecutor)});
    donuts.append({pagosCardRanking(PagosKpiRanking::grupo, bases.sinGrupo, filtros.grupo, c),
                   filtro(PagosKpiDonut::grupo)});
    donuts.append({pagosCardRanking(PagosKpiRanking::generica, bases.sinGenerica, filtros.generica, c),
                   filtro(PagosKpiDonut::generica)});
    donuts.append({pagosCardRanking(PagosKpiRanking::especifica, bases.sinEspecifica, filtros.especifica, c),
                   filtro(PagosKpiDonut::especifica)});
    donuts.append({pagosCardComprobante(bases.sinComprobante, filtros.comprobante, c),
                   filtro(PagosKpiDonut::comprobante)});
    donuts.append({pagosCardOperacion(bases.sinOperacion, filtros.operacionTesoreria, c),
                   filtro(PagosKpiDonut::operacion)});
    // Iterates by reference so the flag reaches the donuts passed to mostrar.
    for (Donut &d : donuts)
        d.vacioComoLider = true;
    // The screen lays its own "Limpiar filtros" over the row; a second button here would sit on it.
    mostrar(0, metricas, donuts, false);
}
