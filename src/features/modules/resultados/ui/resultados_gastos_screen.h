/*
 * Declares the expenses page, which owns its state and draws into widgets held by plain pointer.
 * The base class supplies the month handling and calls back through the two protected overrides.
 * The private fields below the widgets remember what was last drawn, so that a redraw can skip the
 * parts that did not change.
 */
#pragma once

#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/resultados/ui/resultados_gastos_state.h"

#include <memory>

class EgresosDestinoDineroCard;
class EgresosFiscalSection;
class ExpandableSearchToolbar;
class FacetKpiStrip;
class FiltroEjecutoraBanner;
class GastosTripleNivelSection;
class ElidedComboBox;
class QLabel;
class QStackedWidget;
class ShellVariantNotifier;

// The "Egresos" module: where the money of the chosen months went, for the
// organisation or one executing unit. Draws ResultadosGastosState.
class ResultadosGastosScreen : public MonthListPage
{
    Q_OBJECT
public:
    ResultadosGastosScreen(ResultadosGastosState::Fuentes fuentes, ShellVariantNotifier *shellVariant,
                           QWidget *parent = nullptr);
    ~ResultadosGastosScreen() override;

    // Valid as long as the screen lives; the constructor fills it and nothing replaces it.
    ResultadosGastosState &state() const { return *m_state; }

    // Parts the tests and snapshots reach.
    QStackedWidget *estados() const { return m_estados; }
    ElidedComboBox *selectorEjecutora() const { return m_selector; }
    ExpandableSearchToolbar *toolbar() const { return m_toolbar; }
    FiltroEjecutoraBanner *banner() const { return m_banner; }
    QLabel *nota() const { return m_nota; }
    QLabel *errorTexto() const { return m_errorTexto; }
    FacetKpiStrip *kpi() const { return m_kpi; }
    EgresosDestinoDineroCard *destino() const { return m_destino; }
    GastosTripleNivelSection *acordeon() const { return m_acordeon; }
    EgresosFiscalSection *fiscal() const { return m_fiscal; }

protected:
    void widthChanged() override;
    void resetKpiFilters() override;

private:
    void construir(ShellVariantNotifier *shellVariant);
    // The one entry for redrawing; signals reach it through a queued request, not directly.
    void reflejar();
    void llenarSelector();
    void mostrarKpi();

    // Owned here, while the widgets below belong to Qt's parent tree and must not be deleted by
    // hand.
    std::unique_ptr<ResultadosGastosState> m_state;
    ExpandableSearchToolbar *m_toolbar = nullptr;
    ElidedComboBox *m_selector = nullptr;
    QWidget *m_acciones = nullptr;
    PeriodoFiltroButton *m_periodoBoton = nullptr;
    FiltroEjecutoraBanner *m_banner = nullptr;
    QStackedWidget *m_estados = nullptr;
    QLabel *m_errorTexto = nullptr;
    QLabel *m_nota = nullptr;
    FacetKpiStrip *m_kpi = nullptr;
    EgresosDestinoDineroCard *m_destino = nullptr;
    GastosTripleNivelSection *m_acordeon = nullptr;
    EgresosFiscalSection *m_fiscal = nullptr;
    // The units of the last redraw, kept to refill the selector on a resize.
    QList<EjecutoraItem> m_items;
    // The build whose figures the strip and the taxes block show.
    int m_generacionMostrada = -1;
    // Darkness of the theme at the last content redraw. Switching it recolours the strip even when
    // the build is the same.
    bool m_oscuroMostrado = false;
    // True while a redraw is queued; further requests of the same turn are dropped.
    bool m_pendiente = false;
};
