#pragma once

#include "features/general/facet_engine.h"
#include "widgets/financial_kpi_theme.h"

#include <functional>

// The donut filter card's fields for a facet's card: title, tint, the filtered
// look, "Sin datos", slices, leader and the menu with its checked entry. The
// sizes are the screen's to set; the chosen menu value goes to `onSelected`.
FinancialKpiDonutFilterCardFields facetDonutFields(const facets::FacetCard &card,
                                                   std::function<void(const QVariant &value)> onSelected);
