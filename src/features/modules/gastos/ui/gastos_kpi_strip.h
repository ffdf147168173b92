#pragma once

#include "features/general/ui/facet_kpi_strip.h"

// The KPI strip of the expenses screen; the eventual and the recurring
// listing keep their own scroll positions.
class GastosKpiStrip : public FacetKpiStrip
{
public:
    enum Kind { eventual = 0, recurrente = 1 };

    explicit GastosKpiStrip(std::function<void()> onLimpiarFiltros, QWidget *parent = nullptr)
        : FacetKpiStrip(QStringLiteral("gastosKpi"), std::move(onLimpiarFiltros), parent)
    {
    }

    void mostrar(Kind kind, QList<Metrica> metricas, QList<Donut> donuts, bool filtrosActivos)
    {
        FacetKpiStrip::mostrar(int(kind), std::move(metricas), std::move(donuts), filtrosActivos);
    }
    Kind kind() const { return Kind(slot()); }
};
