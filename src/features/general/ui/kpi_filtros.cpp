/*
 * Runs the reset hook before the cleared hook, so a redraw finds the filters already off.
 */
#include "features/general/ui/kpi_filtros.h"

void KpiFiltrosHost::limpiarFiltrosKpi()
{
    resetKpiFilters();
    kpiFiltersCleared();
}
