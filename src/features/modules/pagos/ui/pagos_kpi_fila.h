#pragma once

#include "features/general/ui/facet_kpi_strip.h"
#include "features/modules/pagos/domain/pagos_kpi.h"

#include <functional>

// The payables screen's KPI strip: "Gastos", "Comprometido", "Pagado" and
// "Por pagar", the "Estado" donut and the eight filter donuts, from the
// bases of one build. A donut's choice goes out as the new filters; the
// state donut's as the chosen state.
class PagosKpiFila : public FacetKpiStrip
{
public:
    struct Handlers
    {
        std::function<void(PagosFiltros)> onFiltros;
        std::function<void(int valor)> onListado;
    };

    PagosKpiFila(std::function<void()> onLimpiarFiltros, QWidget *parent = nullptr);

    void mostrarBases(const PagosCtrlLookup &ctrl, const PagosKpiBases &bases, const PagosFiltros &filtros,
                      bool pagadosPorOperacion, const EjecutorasPermitidas &permitidas, Handlers handlers);

    static PagosKpiColores colores(const QWidget *context);
};
