#pragma once

#include "features/finance/ejecutora_scope.h"
#include "features/general/facet_engine.h"
#include "features/modules/pagos/domain/pagos_listado_filtros.h"

#include <QString>
#include <QVariant>

// The theme's colours the cards need; the rest are fixed category colours.
struct PagosKpiColores
{
    facets::Argb neutral = 0xFF9E9E9E; // outline-variant at 50 % (dark) or 42 % (light)
    facets::Argb outline = 0xFF757575;
    facets::Argb pending = 0xFFF59E0B;
    facets::Argb primary = 0xFF1565C0;
};

// The four metric cards over the base with every filter. The sums take
// only the rows in soles; other currencies count in the number of rows.
struct PagosKpiMetricas
{
    qsizetype gastos = 0;
    Decimal comprometido;
    Decimal pagado;
    Decimal porPagar;
};
PagosKpiMetricas pagosKpiMetricas(const PagosSlice &base, PagosListadoVista vista, bool pagadosPorOperacion);
// A sum as its card shows it: "—" for no rows or nothing above 0.
QString fmtMetricaPen(qsizetype filas, Decimal suma);

// The paid application lines of the expenses of `base`, over all their operations.
qsizetype conteoLineasAplicacionPagadosEnBase(const PagosCtrlLookup &ctrl, const PagosSlice &base);

// The donut cards of the strip, in the engine's card form: the leader, the
// slices, the menu (its values as each card's handler reads them) and the
// accent (`tint`). An empty base gives no slices and the leader "—" at 0.
facets::FacetCard pagosCardEstado(const PagosSlice &base, qsizetype lineasPagadas, PagosListadoVista vista,
                                  const PagosKpiColores &colores);
facets::FacetCard pagosCardAmbito(const PagosSlice &base, const std::optional<QString> &sel, const PagosKpiColores &c);
facets::FacetCard pagosCardTipo(const PagosSlice &base, const std::optional<QString> &sel, const PagosKpiColores &c);
facets::FacetCard pagosCardEjecutor(const PagosSlice &base, const std::optional<qint64> &sel,
                                    const EjecutorasPermitidas &permitidas, const PagosKpiColores &c);
enum class PagosKpiRanking { grupo, generica, especifica };
facets::FacetCard pagosCardRanking(PagosKpiRanking dim, const PagosSlice &base, const std::optional<QString> &sel,
                                   const PagosKpiColores &c);
facets::FacetCard pagosCardComprobante(const PagosSlice &base, const std::optional<QString> &sel,
                                       const PagosKpiColores &c);
facets::FacetCard pagosCardOperacion(const PagosSlice &base, const std::optional<QString> &sel,
                                     const PagosKpiColores &c);

// The menu value of the executing-unit card that clears its selection.
inline constexpr qint64 kPagosEjecutoraTodos = -9998;

// What choosing a menu value stores; the "Todos" values clear.
enum class PagosKpiDonut { ambito, tipo, ejecutor, grupo, generica, especifica, comprobante, operacion };
void aplicarSeleccionKpi(PagosKpiDonut donut, const QVariant &valor, PagosFiltros &filtros);

// The state donut's choice: the new state, and whether both selections
// must be emptied first (entering or leaving "Pagados"). Leaving "Pagados"
// also turns its per-operation view off.
struct PagosCambioListado
{
    PagosListadoVista vista = PagosListadoVista::porPagar;
    bool limpiarSelecciones = false;
    bool pagadosPorOperacion = false;
};
PagosCambioListado cambiarListadoVista(PagosListadoVista actual, int valor, bool pagadosPorOperacion);
