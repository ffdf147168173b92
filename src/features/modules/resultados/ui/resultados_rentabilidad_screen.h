/*
 * Holds the state and the last figures drawn from it, and hands out its widgets without giving up
 * ownership. A redraw replaces the figures whole, so what a caller reads through figuras() belongs
 * to the last pass, not to changes still waiting for one.
 */
#pragma once

#include "features/modules/finanzas/ui/month_list_screen.h"
#include "features/modules/resultados/ui/resultados_rentabilidad_state.h"

#include <memory>

class ExpandableSearchToolbar;
class ElidedComboBox;
class QLabel;
class QStackedWidget;
class RentabilidadContenido;
class ServiciosController;
class ShellVariantNotifier;

// The "Rentabilidad" module: the services of the chosen months against their
// months' fiscal context, for the organisation or one executing unit. Draws
// ResultadosRentabilidadState; the content sections take its figures whole.
class ResultadosRentabilidadScreen : public MonthListPage
{
    Q_OBJECT
public:
    ResultadosRentabilidadScreen(ResultadosRentabilidadState::Fuentes fuentes, ShellVariantNotifier *shellVariant,
                                 QWidget *parent = nullptr);
    ~ResultadosRentabilidadScreen() override;

    ResultadosRentabilidadState &state() const { return *m_state; }
    // A reference to a member that the next reflejar() overwrites: copy what must last beyond the
    // current turn.
    const RentabilidadFiguras &figuras() const { return m_figuras; }

    // Parts the tests and snapshots reach.
    QStackedWidget *estados() const { return m_estados; }
    ElidedComboBox *selectorEjecutora() const { return m_selector; }
    QLabel *nota() const { return m_nota; }
    QLabel *errorTexto() const { return m_errorTexto; }
    QWidget *contenido() const { return m_contenido; }
    RentabilidadContenido *secciones() const { return m_secciones; }

protected:
    void widthChanged() override;

private:
    void construir(ShellVariantNotifier *shellVariant);
    // A coroutine to be started detached; servicios has to stay valid until it ends.
    QCoro::Task<void> inicio(ServiciosController *servicios);
    void reflejar();
    void llenarSelector();

    std::unique_ptr<ResultadosRentabilidadState> m_state;
    RentabilidadFiguras m_figuras;
    ExpandableSearchToolbar *m_toolbar = nullptr;
    ElidedComboBox *m_selector = nullptr;
    QWidget *m_acciones = nullptr;
    PeriodoFiltroButton *m_periodoBoton = nullptr;
    QStackedWidget *m_estados = nullptr;
    QLabel *m_errorTexto = nullptr;
    QWidget *m_contenido = nullptr;
    QLabel *m_nota = nullptr;
    RentabilidadContenido *m_secciones = nullptr;
    // True while a pass is drawing; a nested reflejar() then does nothing.
    bool m_reflejando = false;
    // True from the first request of a turn until its deferred redraw starts.
    bool m_pendiente = false;
};
