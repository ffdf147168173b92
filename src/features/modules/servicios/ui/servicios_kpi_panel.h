#pragma once

#include "features/modules/servicios/domain/servicios_kpi.h"
#include "widgets/financial_kpi_theme.h"

#include <QList>

#include <functional>

class FinancialKpiDonutFilterCard;
class FinancialKpiMetricContent;
class FinancialKpiRow;
class QWidget;

// The outline-variant colour at half opacity (dark) or 0.42 (light): the rest of a donut.
servicios_kpi::Argb serviciosKpiNeutral(const QWidget *context);

// The services KPI row as built: the strip, the sizes its cards were made
// for and the cards that take new figures in place.
struct MetricasServicios
{
    FinancialKpiRow *row = nullptr;
    FinancialKpiCardSizes metrics;
    // "Servicios", "Peso transportado", "Total operaciones".
    QList<FinancialKpiMetricContent *> metricas;
    // Confirmación, tarifa, ejecutora, cliente.
    QList<FinancialKpiDonutFilterCard *> filtros;
};

// The seven cards of the services KPI row: "Servicios", "Peso transportado",
// "Total operaciones" and the four filter cards, whose menus hand the new
// filters to `onFiltros`.
MetricasServicios buildMetricasServicios(QWidget *context, const servicios_kpi::Panel &panel,
                                         const servicios_kpi::Filtros &filtros,
                                         std::function<void(servicios_kpi::Filtros)> onFiltros);

// Gives the cards of a built row the panel's figures and filters, as
// buildMetricasServicios would show them. False, and nothing touched, when
// the window's width now asks for other card sizes: the row is to be made anew.
bool updateMetricasServicios(const MetricasServicios &row, QWidget *context, const servicios_kpi::Panel &panel,
                             const servicios_kpi::Filtros &filtros,
                             std::function<void(servicios_kpi::Filtros)> onFiltros);
