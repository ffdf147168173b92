#pragma once

#include "features/general/facet_engine.h"

class ComprobantesListadoModel;

// The vouchers screen's filter cards without widgets: what each card shows
// from the model's listings, and what a menu choice does to its filters.
// Menu values are ints: 0 clears (Estado: 0 is "Todos").
namespace comprobantes_kpi {

inline constexpr facets::Argb kIndigo = 0xFF6366F1;
inline constexpr facets::Argb kVerde = 0xFF22C55E;
inline constexpr facets::Argb kAzul = 0xFF1565C0;
inline constexpr facets::Argb kCeleste = 0xFF0288D1;
inline constexpr facets::Argb kAmbar = 0xFFF59E0B;
inline constexpr facets::Argb kCielo = 0xFF0EA5E9;
inline constexpr facets::Argb kVioleta = 0xFF8B5CF6;

// Rows of the canonical listing in a state (1 pending, 2 partial, 3 the
// justified table, else every canonical row).
qsizetype conteoListadoCanonicoPorEstado(const ComprobantesListadoModel &m, int estado);
// The justified table plus the expenses closed without voucher.
qsizetype conteoComprobantesEnListadoRendido(const ComprobantesListadoModel &m);

// `neutro` is the theme's rest colour; `primario` the accent of "Todos";
// `pendiente` the accent of a "Por definir" filter.
facets::FacetCard tarjetaEstado(const ComprobantesListadoModel &m, facets::Argb primario, facets::Argb neutro);
facets::FacetCard tarjetaTipo(const ComprobantesListadoModel &m, facets::Argb neutro);
facets::FacetCard tarjetaAmbito(const ComprobantesListadoModel &m, facets::Argb neutro);
facets::FacetCard tarjetaOperacion(const ComprobantesListadoModel &m, facets::Argb neutro, facets::Argb pendiente);

void elegirEstado(ComprobantesListadoModel &m, int valor);
void elegirTipo(ComprobantesListadoModel &m, int valor);
void elegirAmbito(ComprobantesListadoModel &m, int valor);
void elegirOperacion(ComprobantesListadoModel &m, int valor);

} // namespace comprobantes_kpi
