#pragma once

#include <QList>

#include <algorithm>
#include <functional>

// The state tabs of the vouchers listing.
enum class ComprobantesListadoEstadoFiltro { todos, pendienteRendicion, borrador, cerradoFiscal };

// The rows of a state tab. `todos` adds the extra rows and sorts by
// `antesPorFecha` (stable); `cerradoFiscal` is the caller's list as given.
template<class Fila>
QList<Fila> filtrarListadoCanonico(const QList<Fila> &canonicos, const QList<Fila> &extra,
                                   const QList<Fila> &cerradosFiscal, ComprobantesListadoEstadoFiltro filtro,
                                   const std::function<bool(const Fila &)> &esPendiente,
                                   const std::function<bool(const Fila &)> &esBorrador,
                                   const std::function<bool(const Fila &, const Fila &)> &antesPorFecha)
{
    QList<Fila> out;
    switch (filtro) {
    case ComprobantesListadoEstadoFiltro::todos:
        out = canonicos + extra;
        std::stable_sort(out.begin(), out.end(), antesPorFecha);
        return out;
    case ComprobantesListadoEstadoFiltro::pendienteRendicion:
        std::copy_if(canonicos.begin(), canonicos.end(), std::back_inserter(out), esPendiente);
        return out;
    case ComprobantesListadoEstadoFiltro::borrador:
        std::copy_if(canonicos.begin(), canonicos.end(), std::back_inserter(out), esBorrador);
        return out;
    case ComprobantesListadoEstadoFiltro::cerradoFiscal:
        return cerradosFiscal;
    }
    return out;
}

// The count shown on a state tab: the extra rows of `todos` are not counted.
template<class Fila>
qsizetype contarListadoCanonicoPorEstado(const QList<Fila> &canonicos, const std::function<bool(const Fila &)> &esBorrador,
                                         const std::function<bool(const Fila &)> &esPendiente,
                                         ComprobantesListadoEstadoFiltro filtro, qsizetype cerradosFiscal)
{
    switch (filtro) {
    case ComprobantesListadoEstadoFiltro::todos:
        return canonicos.size();
    case ComprobantesListadoEstadoFiltro::pendienteRendicion:
        return std::count_if(canonicos.begin(), canonicos.end(), esPendiente);
    case ComprobantesListadoEstadoFiltro::borrador:
        return std::count_if(canonicos.begin(), canonicos.end(), esBorrador);
    case ComprobantesListadoEstadoFiltro::cerradoFiscal:
        return cerradosFiscal;
    }
    return 0;
}
