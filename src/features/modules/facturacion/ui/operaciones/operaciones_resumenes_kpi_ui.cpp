/*
 * Builds two donut filter cards from one list of summaries, each card showing the filter value it
 * was handed as current. A pick comes back from a card as a menu value, is turned into an optional
 * state or kind, and then goes to the caller's callback. Nothing is remembered between calls, so
 * the caller keeps the chosen filters and passes them in again at the next build.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_resumenes_kpi_ui.h"

#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"

#include <QPointer>

QList<FinancialKpiDonutFilterCard *> buildResumenesRcFiltroKpiChildren(
    bool compact, QWidget *context, const std::optional<QString> &estado, const std::optional<ResumenRcTipo> &tipo,
    std::function<void(const std::optional<QString> &)> onEstado,
    std::function<void(const std::optional<ResumenRcTipo> &)> onTipo, double width, double height,
    const QList<OperacionResumen> &resumenes)
{
    const facets::Argb gris = facturacionKpiDonutGray(context).rgba();
    // Weak pointer: a colour asked for after the widget is gone gets null here, not a dangling
    // pointer.
    const QPointer<QWidget> ctx(context);
    const auto colorDe = [ctx](const QString &clave) { return colorEstadoSunat(ctx.data(), clave).rgba(); };
    return {facturacionKpiDonutFilter(
                context, facturacionKpiDonutFields(resumenesRcEstadoKpiCard(resumenes, estado, colorDe, gris), compact,
                                                   width, height, false,
                                                   [onEstado = std::move(onEstado)](const QVariant &v) {
                                                       // Calling an empty std::function throws, so a caller
                                                       // may leave this callback unset.
                                                       if (onEstado)
                                                           onEstado(facturacionEstadoSunatDesdeMenu(v.toString()));
                                                   })),
            facturacionKpiDonutFilter(
                context, facturacionKpiDonutFields(resumenesRcTipoKpiCard(resumenes, tipo, gris), compact, width,
                                                   height, false, [onTipo = std::move(onTipo)](const QVariant &v) {
                                                       if (onTipo)
                                                           onTipo(resumenRcTipoDesdeMenu(v.toString()));
                                                   }))};
}
