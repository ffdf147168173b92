/*
 * Turns a few facts about one period into the five steps shown and the pages that may be opened.
 * pasoMaximo and puedeContinuarPaso decide how far navigation may go. Buttons enter through
 * irAPaso, which checks the target; a swipe goes straight to alCambiarPagina, so
 * paginasDeslizables is what limits it. Moving from page 3 to page 4 also sets registradoEnSol,
 * which later calls read as a fact.
 */
#include "features/modules/sire/domain/fv621_flujo_reglas.h"

#include <algorithm>

namespace {

Fv621Paso paso(const char *titulo, const char *detalle, Fv621PasoEstado estado)
{
    return Fv621Paso{QString::fromUtf8(titulo), QString::fromUtf8(detalle), estado};
}

} // namespace

QList<Fv621Paso> pasosFlujoPresentacion(bool registrado, bool conciliado, bool omitida, bool presentado, bool generado,
                                        bool preliminar)
{
    using E = Fv621PasoEstado;
    QList<Fv621Paso> pasos;
    pasos.reserve(5);
    if (conciliado)
        pasos.append(paso("Conciliar", "Cuadrado", E::ok));
    else if (omitida)
        pasos.append(paso("Conciliar", "Omitida", E::atencion));
    else
        pasos.append(paso("Conciliar", "Libro vs SIRE", E::pendiente));

    pasos.append(preliminar ? paso("Aceptar SIRE", "Preliminar listo", E::ok)
                            : paso("Aceptar SIRE", "Aceptar o reemplazar", E::pendiente));

    if (generado)
        pasos.append(paso("Generar", "Generado", E::ok));
    else if (preliminar)
        pasos.append(paso("Generar", "Hacer en SUNAT", E::atencion));
    else
        pasos.append(paso("Generar", "Tras el preliminar", E::pendiente));

    if (presentado)
        pasos.append(paso("Presentar FV 621", "Presentado", E::ok));
    else if (registrado)
        pasos.append(paso("Presentar FV 621", "Registrado", E::ok));
    else
        pasos.append(paso("Presentar FV 621", "Registrar en SOL", E::pendiente));

    pasos.append(presentado ? paso("Confirmar declaración", "Confirmada", E::ok)
                            : paso("Confirmar declaración", "Tras presentar", E::pendiente));
    return pasos;
}

ContenidoPasoPresentacion contenidoDePagina(int pagina)
{
    switch (pagina) {
    case 0: return ContenidoPasoPresentacion::conciliar;
    case 1: return ContenidoPasoPresentacion::completarSire;
    case 2: return ContenidoPasoPresentacion::generar;
    case 3: return ContenidoPasoPresentacion::casillas;
    default: return ContenidoPasoPresentacion::portal;
    }
}

QList<Fv621Paso> Fv621Flujo::pasos() const
{
    const bool registrado = registradoEnSol || presentado;
    // A finished reconciliation outranks a skipped one, so with both flags set step 0 reads
    // "Cuadrado".
    const bool omitida = omitir && !conciliado;
    return pasosFlujoPresentacion(registrado, conciliado, omitida, presentado, generadoListo, preliminarListo);
}

// The first missing fact sets the limit, even when later ones hold: conciliado and generadoListo
// without preliminarListo give 1.
int Fv621Flujo::pasoMaximo() const
{
    if (!(conciliado || omitir))
        return 0;
    if (!preliminarListo)
        return 1;
    if (!generadoListo)
        return 2;
    if (registradoEnSol || presentado)
        return 4;
    return 3;
}

bool Fv621Flujo::puedeContinuarPaso() const
{
    switch (pasoActual) {
    case 0: return conciliado || omitir;
    case 1: return preliminarListo;
    case 2: return generadoListo;
    case 3: return true;
    default: return false;
    }
}

int Fv621Flujo::paginasDeslizables() const
{
    int m = pasoMaximo();
    // On page 3 the limit stays 3 until registration, so this adds page 4 and makes the
    // registering swipe possible.
    if (puedeContinuarPaso() && pasoActual < kPasos - 1 && m < pasoActual + 1)
        m = pasoActual + 1;
    // Keeps the shown page inside the pager when its facts are withdrawn: on page 2 with nothing
    // ready the limit is 0, yet 3 pages remain.
    return std::max(m, pasoActual) + 1;
}

bool Fv621Flujo::irAPaso(int destino)
{
    if (destino == pasoActual || destino < 0 || destino >= kPasos)
        return false;
    const bool aceptado = destino <= pasoMaximo() || (destino == pasoActual + 1 && puedeContinuarPaso());
    if (!aceptado)
        return false;
    alCambiarPagina(destino);
    return true;
}

void Fv621Flujo::alCambiarPagina(int pagina)
{
    if (pagina == pasoActual)
        return;
    // Must run before pasoActual is overwritten, since the move from 3 to 4 is what marks the
    // registration. Going back does not clear it.
    if (pasoActual == 3 && pagina == 4)
        registradoEnSol = true;
    pasoActual = pagina;
}
