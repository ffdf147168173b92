#pragma once

#include <QList>
#include <QString>

// The rules of the monthly declaration's five steps: what each step says,
// how far the user may go and which page shows what. Pure functions of a
// few facts about the period; the wizard computes the facts.

enum class Fv621PasoEstado { ok, pendiente, atencion };

struct Fv621Paso
{
    QString titulo;
    QString detalle;
    Fv621PasoEstado estado = Fv621PasoEstado::pendiente;
};

enum class ContenidoPasoPresentacion { conciliar, completarSire, generar, casillas, portal };

// Always five steps, each read only from its own inputs.
QList<Fv621Paso> pasosFlujoPresentacion(bool registrado, bool conciliado, bool omitida, bool presentado, bool generado,
                                        bool preliminar);

ContenidoPasoPresentacion contenidoDePagina(int pagina);

// The facts of one period and the step shown. Steps run 0 to 4.
struct Fv621Flujo
{
    static constexpr int kPasos = 5;

    bool conciliado = false;
    bool omitir = false;
    bool preliminarListo = false;
    bool generadoListo = false;
    bool registradoEnSol = false;
    bool presentado = false;
    int pasoActual = 0;

    // The flow list the wizard shows for these facts.
    QList<Fv621Paso> pasos() const;
    // The furthest step the user may open.
    int pasoMaximo() const;
    bool puedeContinuarPaso() const;
    // How many pages the swipe pager holds.
    int paginasDeslizables() const;
    // A navigation request of the buttons or the stepper: true when taken
    // (the page then changed through alCambiarPagina).
    bool irAPaso(int destino);
    // The one place the current step changes; a swipe reaches it directly.
    void alCambiarPagina(int pagina);
};
