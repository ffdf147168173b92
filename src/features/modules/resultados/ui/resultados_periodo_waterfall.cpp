/*
 * Turns a period's profit summary into the ordered steps of a waterfall, from freight to net
 * profit, and hands them to a generic card. The node builder gives each step its share of the
 * freight and its colour; the card class adds the title and the net figure. Taxes and net profit
 * come from the caller and are not checked against each other here.
 */
#include "features/modules/resultados/ui/resultados_periodo_waterfall.h"

#include "features/general/bento/resultados_bento.h"
#include "features/modules/resultados/ui/resultados_desglose_partes.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"

#include <algorithm>
#include <cmath>

namespace {

double porcentajeDelFlete(Decimal monto, Decimal flete)
{
    // Without a positive freight there is nothing to compare with, so the share is 0 and no
    // division takes place.
    if (flete <= Decimal())
        return 0;
    // The share is bounded so that a tiny freight cannot give a huge figure: 50000 over 1000 is
    // 5000 % and becomes 999. A result that is not finite becomes 0.
    const double pct = monto.toDouble() / flete.toDouble() * 100.0;
    return std::isfinite(pct) ? std::clamp(pct, -999.0, 999.0) : 0;
}

QColor colorNeta(Decimal utilidadNeta)
{
    return QColor::fromRgba(utilidadNeta >= Decimal() ? resultados_colores::kVerde : resultados_colores::kAmbar);
}

} // namespace

QList<ResultadosWaterfallNode> buildResultadosWaterfallNodes(const KorvanColorScheme &scheme,
                                                             const RentabilidadViajeResult &resumen,
                                                             Decimal utilidadNeta, Decimal impuestosYCargas)
{
    using namespace resultados_colores;
    const Decimal flete = resumen.ingreso;
    // The share is worked out in one place, so each step is measured against the same freight.
    const auto nodo = [&](const QString &label, Decimal monto, QColor color, bool deduccion, bool final = false) {
        return ResultadosWaterfallNode{label, monto, porcentajeDelFlete(monto, flete), color, deduccion, final};
    };
    // A loss in the intermediate profits takes the theme's error colour, while the net profit uses
    // colorNeta and turns amber.
    const auto porSigno = [&](Decimal monto) { return monto >= Decimal() ? QColor::fromRgba(kVerde) : scheme.error; };
    ResultadosWaterfallNode primero = nodo(QStringLiteral("Flete total"), flete, QColor::fromRgba(kIndigo), false);
    // Set by hand because the computed share would be 0 when the period has no freight.
    primero.porcentajeFlete = 100;
    // The order is the calculation itself: each deduction stands between the figure it reduces and
    // the one that results. The last node alone is marked final.
    return {primero,
            nodo(QStringLiteral("Gastos operativos"), resumen.costoDirecto, QColor::fromRgba(kAmbarClaro), true),
            nodo(QStringLiteral("Utilidad operativa"), resumen.utilidadOperativa, porSigno(resumen.utilidadOperativa),
                 false),
            nodo(QStringLiteral("Eventuales + Administrativos"), resumen.gastosEventuales, QColor::fromRgba(kAmbarClaro),
                 true),
            nodo(QStringLiteral("Utilidad bruta"), resumen.utilidadBruta, porSigno(resumen.utilidadBruta), false),
            nodo(QStringLiteral("Impuestos + Cargas laborales"), impuestosYCargas, QColor::fromRgba(kVioleta), true),
            nodo(QStringLiteral("Utilidad neta"), utilidadNeta, colorNeta(utilidadNeta), false, true)};
}

// The base class gets finished values, so the theme is read from the parent: this card does not
// exist yet while the arguments are evaluated.
ResultadosPeriodoWaterfallCard::ResultadosPeriodoWaterfallCard(const RentabilidadViajeResult &resumen,
                                                               Decimal impuestosYCargas, Decimal utilidadNeta,
                                                               QWidget *parent)
    : ResultadosBentoWaterfallCard(QStringLiteral("Resumen del período"), QStringLiteral("Util. neta"),
                                   resultadosBentoMoney(parent, utilidadNeta), colorNeta(utilidadNeta),
                                   buildResultadosWaterfallNodes(KorvanTheme::of(parent).scheme, resumen, utilidadNeta,
                                                                 impuestosYCargas),
                                   QStringLiteral("summarize_outlined"), parent)
{
}
