#pragma once

// A screen whose KPI cards filter its rows: one clearing for all of them.
// The screen says what its filters are and how it redraws; a screen without
// KPI filters has nothing to clear.
class KpiFiltrosHost
{
public:
    // Every KPI filter off, then the screen redrawn.
    void limpiarFiltrosKpi();

protected:
    KpiFiltrosHost() = default;
    virtual ~KpiFiltrosHost() = default;

    virtual void resetKpiFilters() {}
    virtual void kpiFiltersCleared() {}
};
