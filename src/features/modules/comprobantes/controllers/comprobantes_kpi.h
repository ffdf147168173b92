#pragma once

#include "features/general/facet_engine.h"
#include "features/modules/comprobantes/models/comprobantes_listado_item.h"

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

// The ranked cards; their menu values are the keys, and "Todos" the
// card's own value.
enum class Ranking { grupo, generica, especifica, proveedor };
inline const QString kTodosGrupo = QStringLiteral("__todos_grupo__");
inline const QString kTodosGenerica = QStringLiteral("__todos_generica__");
inline const QString kTodosEspecifica = QStringLiteral("__todos_especifica__");
inline const QString kTodosProveedor = QStringLiteral("__kpi_comprobantes_prov_todos__");
facets::FacetCard tarjetaRanking(const ComprobantesListadoModel &m, Ranking r, facets::Argb neutro);
void elegirRanking(ComprobantesListadoModel &m, Ranking r, const QString &valor);
// The text shown for a key over the rows (the first row that names it).
QString etiquetaClave(const ComprobantesListadoModel &m, Ranking r, const QString &clave,
                      const QList<ComprobantesListadoItem> &filas);

// Menu values: -9998 "Todos", -1 "Sin ejecutora", else the unit's id. Only
// the units the user may see are offered, and "Sin ejecutora" only to a user
// who may see them all: nothing before the permissions are read.
inline constexpr qint64 kTodasEjecutoras = -9998;
facets::FacetCard tarjetaEjecutora(const ComprobantesListadoModel &m, facets::Argb neutro);
void elegirEjecutora(ComprobantesListadoModel &m, qint64 valor);
// The unit's name on the first row that has one, else "Ejecutora #id".
QString nombreEjecutoraEnBase(const ComprobantesListadoModel &m, const QList<ComprobantesListadoItem> &filas, qint64 id);

void elegirEstado(ComprobantesListadoModel &m, int valor);
void elegirTipo(ComprobantesListadoModel &m, int valor);
void elegirAmbito(ComprobantesListadoModel &m, int valor);
void elegirOperacion(ComprobantesListadoModel &m, int valor);

} // namespace comprobantes_kpi
