/*
 * Turns voids data into donut filter cards in two steps: a domain function works out the card from
 * rows or counts, then donutBajas wraps it in a widget. Colours are resolved here from the context
 * widget and passed down as plain ARGB values. A choice travels the other way, from menu value to
 * text to optional filter to the caller's setter. No state is kept between calls, so the current
 * selection comes in as an argument each time.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_bajas_kpi_ui.h"

#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_kpi.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"
#include "theme/korvan_theme.h"

#include <QPointer>

#include <algorithm>

namespace {

// Shared last step of the builders, so that menu values are translated to filters in one place. It
// takes the setter by value and moves it into the callback, which therefore stays valid after the
// builder returns.
FinancialKpiDonutFilterCard *donutBajas(QWidget *context, const facets::FacetCard &card, bool compact, double width,
                                   double height, BajasFiltroKpiSetter onChoice)
{
    return facturacionKpiDonutFilter(
        context, facturacionKpiDonutFields(card, compact, width, height, false,
                                           [onChoice = std::move(onChoice)](const QVariant &v) {
                                               // Calling an empty std::function throws
                                               // std::bad_function_call, so without a setter a
                                               // choice is simply ignored.
                                               if (onChoice)
                                                   onChoice(bajasFiltroDesdeMenu(v.toString()));
                                           }));
}

} // namespace

QList<FinancialKpiDonutFilterCard *> buildBajasFiltroKpiChildren(bool compact, QWidget *context,
                                                                 const std::optional<QString> &estado,
                                                                 const std::optional<QString> &tipo,
                                                                 const QList<OperacionAnulacionItem> &items,
                                                                 BajasFiltroKpiSetter onEstado, double width,
                                                                 double height, BajasFiltroKpiSetter onTipo)
{
    const facets::Argb gris = facturacionKpiDonutGray(context).rgba();
    // A QPointer turns null if the widget is destroyed, so the colour callback never holds a
    // dangling pointer.
    const QPointer<QWidget> ctx(context);
    const auto colorDe = [ctx](const QString &clave) { return colorEstadoSunat(ctx, clave).rgba(); };
    // The estado card comes first, then tipo. Both setters share one type, so swapping them would
    // still compile.
    return {donutBajas(context, bajasEstadoKpiCard(items, estado, colorDe, gris), compact, width, height, std::move(onEstado)),
            donutBajas(context, bajasTipoKpiCard(items, tipo, gris), compact, width, height, std::move(onTipo))};
}

FinancialKpiDonutFilterCard *buildComprobantesBajasFiltroKpiChildren(bool compact, QWidget *context,
                                                                     const std::optional<QString> &elegibilidad,
                                                                     const QList<OperacionesBajaComprobante> &filas,
                                                                     BajasFiltroKpiSetter onElegibilidad, double width,
                                                                     double height)
{
    // With five rows of which two are eligible, the count overload receives 2 and 5; an empty list
    // gives 0 and 0.
    int elegibles = 0;
    for (const OperacionesBajaComprobante &f : filas)
        elegibles += f.elegible ? 1 : 0;
    // The int in fourth place selects the other overload, so this isn't recursion.
    return buildComprobantesBajasFiltroKpiChildren(compact, context, elegibilidad, elegibles, int(filas.size()),
                                                   std::move(onElegibilidad), width, height);
}

FinancialKpiDonutFilterCard *buildComprobantesBajasFiltroKpiChildren(bool compact, QWidget *context,
                                                                     const std::optional<QString> &elegibilidad,
                                                                     int elegibles, int total,
                                                                     BajasFiltroKpiSetter onElegibilidad, double width,
                                                                     double height)
{
    const facets::Argb gris = facturacionKpiDonutGray(context).rgba();
    // Outline and grey have the same type, and the card function takes them in that order.
    const facets::Argb outline = KorvanTheme::of(context).scheme.outline.rgba();
    return donutBajas(context, bajasElegibilidadKpiCard(elegibles, total, elegibilidad, outline, gris), compact, width,
                      height, std::move(onElegibilidad));
}

