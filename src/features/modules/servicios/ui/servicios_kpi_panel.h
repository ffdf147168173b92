#pragma once

#include "features/modules/servicios/domain/servicios_kpi.h"

#include <functional>

class FinancialKpiRow;
class QWidget;

// Card sizes of the services KPI row by window width.
struct ServiciosKpiMetrics
{
    int cardWidth = 0;
    int cardHeight = 0;
    bool compact = false;
    int gap = 0;
};

ServiciosKpiMetrics serviciosKpiMetrics(int windowWidth);

// The outline-variant colour at half opacity (dark) or 0.42 (light): the rest of a donut.
servicios_kpi::Argb serviciosKpiNeutral(const QWidget *context);

// The seven cards of the services KPI row: "Servicios", "Peso transportado",
// "Total operaciones" and the four filter cards, whose menus hand the new
// filters to `onFiltros`.
FinancialKpiRow *buildMetricasServicios(QWidget *context, const servicios_kpi::Panel &panel,
                                        const servicios_kpi::Filtros &filtros,
                                        std::function<void(servicios_kpi::Filtros)> onFiltros);
