/*
 * Builds the donut cards that filter the resend queue and turns a pick in a card into a filter
 * value for the caller. The card data comes from one domain function per card, and donutReenvios
 * adds the size and the callback. No choice is kept here: the caller passes the current ones in on
 * each build.
 */
#include "features/modules/facturacion/ui/operaciones/operaciones_reenvios_kpi_ui.h"

#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/ui/shared/facturacion_kpi_ui.h"
#include "features/modules/facturacion/ui/shared/facturacion_sunat_estado.h"

#include <QPointer>

namespace {

FinancialKpiDonutFilterCard *donutReenvios(QWidget *context, const facets::FacetCard &card, bool compact,
                                           double width, double height, ReenviosFiltroKpiSetter onChoice)
{
    // The picked menu value goes through reenviosFiltroDesdeMenu before it reaches onChoice, and
    // an empty onChoice ignores the pick.
    return facturacionKpiDonutFilter(
        context, facturacionKpiDonutFields(card, compact, width, height, false,
                                           [onChoice = std::move(onChoice)](const QVariant &v) {
                                               if (onChoice)
                                                   onChoice(reenviosFiltroDesdeMenu(v.toString()));
                                           }));
}

} // namespace

QList<FinancialKpiDonutFilterCard *> buildReenviosFiltroKpiChildren(
    bool compact, QWidget *context, const std::optional<QString> &accion, const std::optional<QString> &estado,
    const std::optional<QString> &tipo, const ReenviosKpiClaves &filas, double width, double height,
    ReenviosFiltroKpiSetter onAccion, ReenviosFiltroKpiSetter onEstado, ReenviosFiltroKpiSetter onTipo)
{
    const facets::Argb gris = facturacionKpiDonutGray(context).rgba();
    const QPointer<QWidget> ctx(context);
    // Holds a QPointer, so a call after the widget is gone passes null instead of a dangling
    // pointer.
    const auto colorDe = [ctx](const QString &clave) { return colorEstadoSunat(ctx.data(), clave).rgba(); };
    // The cards go action, type, status while the parameters go action, status, type. The three
    // callbacks share one type, so a swapped pair would still compile.
    return {donutReenvios(context, reenviosAccionKpiCard(filas.acciones, accion, gris), compact, width, height,
                          std::move(onAccion)),
            donutReenvios(context, reenviosTipoKpiCard(filas.tipos, tipo, gris), compact, width, height,
                          std::move(onTipo)),
            donutReenvios(context, reenviosEstadoKpiCard(filas.estados, estado, colorDe, gris), compact, width, height,
                          std::move(onEstado))};
}
