#pragma once

#include "core/formatting/decimal.h"
#include "features/general/facet_engine.h"
#include "features/modules/gastos/domain/gastos_recurrentes_vista.h"
#include "features/modules/gastos/gastos_ambito.h"
#include "features/modules/gastos/models/gasto_admin_presupuesto_linea.h"
#include "features/modules/gastos/models/gasto_eventual.h"
#include "features/modules/servicios/models/servicio.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The KPI strip of the expenses screen as facets of the facet engine: the
// eventual set (state, unit, generic and specific concept) over eventual
// expenses or budget lines, and the recurring set (recurring state, unit,
// client) over services. Each card counts the rows that pass every filter of
// its set but its own; the list shows the rows that pass them all. Pure
// functions of the rows and the loaded catalogues.
namespace gastos_kpi {

using facets::Argb;
using Card = facets::FacetCard;

inline constexpr Argb kPendiente = 0xFFF59E0B;
inline constexpr Argb kConfirmado = 0xFF22C55E;
inline constexpr Argb kOtroEstado = 0xFF6366F1;
inline constexpr Argb kRecPendiente = 0xFF94A3B8;
inline constexpr Argb kEjecutora = 0xFFFF0000;
inline constexpr Argb kGenerica = 0xFFEC4899;
inline constexpr Argb kEspecifica = 0xFF06B6D4;
inline constexpr Argb kEjecutoraPalette[] = {0xFFFF0000, 0xFFFF4D4D, 0xFFCC0000, 0xFFFF8080,
                                             0xFFCC0000, 0xFFFF1A1A, 0xFF990000, 0xFFFF6666};
inline constexpr Argb kConceptoPalette[] = {0xFFEC4899, 0xFFF472B6, 0xFFDB2777, 0xFFE879A9,
                                            0xFFBE185D, 0xFFF9A8D4, 0xFF9D174D, 0xFFFB7185};

// Eventual states as the filter holds them; other states only count.
inline constexpr int kEstadoPendiente = 1;
inline constexpr int kEstadoOtro = 2;
inline constexpr int kEstadoConfirmado = 3;
// The unit key of rows without an executing unit, and the unit menu's "Todos".
inline constexpr qint64 kSinEjecutora = -1;
inline constexpr qint64 kEjecutoraTodos = -2000000000;
inline const QString kClaveTodos = QStringLiteral("__kpi_todos__");

// Empty or "borrador" (trimmed, any case) is pending; "confirmado" confirmed.
bool gastoEvEsPendiente(const GastoEventual &g);
bool gastoEvEsConfirmado(const GastoEventual &g);
int estadoEv(const GastoEventual &g);

// "gen:"/"esp:" and the concept text lower-cased, "sin" without one.
QString evGenericaKey(const GastoEventual &g, const EconomicosPorId &catalogo);
QString evEspecificaKey(const GastoEventual &g, const EconomicosPorId &catalogo);
// "id:" and the client id, else "nom:" and the name lower-cased, else "sin".
QString clienteKeyServicioRec(const Servicio &s);
// 2 confirmed, 1 a programmed amount above 0, else 0.
int kpiEstadoGastosRecurrente(const Servicio &s);

// A budget line as an eventual-shaped row: its id, amount and concept,
// "PEN", confirmed, no unit and no date.
GastoEventual gastoEventualDesdePresupuestoAdmin(const GastoAdminPresupuestoLinea &linea);

struct FiltrosEv
{
    std::optional<int> estado; // 1 or 3
    std::optional<qint64> ejecutora; // an id, or -1; only in the operating scope
    std::optional<QString> generica;
    std::optional<QString> especifica;

    bool hayActivos(GastosAmbitoModulo ambito) const;
    void limpiar() { *this = FiltrosEv(); }
};

struct OmitirEv
{
    bool estado = false;
    bool ejecutora = false;
    bool generica = false;
    bool especifica = false;
};

struct FiltrosRec
{
    std::optional<int> confirmacion; // 0, 1 or 2
    std::optional<qint64> ejecutora;
    std::optional<QString> cliente;

    bool hayActivos() const;
    void limpiar() { *this = FiltrosRec(); }
};

struct OmitirRec
{
    bool confirmacion = false;
    bool ejecutora = false;
    bool cliente = false;
};

// What the cards and the list read besides the rows.
struct Contexto
{
    GastosAmbitoModulo ambito = GastosAmbitoModulo::operativo;
    const EconomicosPorId *catalogo = nullptr;
    const gastos_recurrentes_vista::EjecutorasPorId *ejecutoras = nullptr;
    Argb neutral = 0;
};

facets::Facet<GastoEventual, int> facetEstadoEv();
facets::Facet<GastoEventual, qint64> facetEjecutoraEv(const Contexto &ctx);
facets::Facet<GastoEventual, QString> facetGenericaEv(const Contexto &ctx);
facets::Facet<GastoEventual, QString> facetEspecificaEv(const Contexto &ctx);
facets::Facet<Servicio, int> facetConfirmacionRec();
facets::Facet<Servicio, qint64> facetEjecutoraRec(const Contexto &ctx);
facets::Facet<Servicio, QString> facetClienteRec();

// The rows passing every eventual filter not omitted, in their order.
QList<GastoEventual> gastosEvKpiParcial(const QList<GastoEventual> &base, const FiltrosEv &filtros,
                                        const Contexto &ctx, OmitirEv omitir = {});
// The services passing every recurring filter not omitted, in their order.
QList<Servicio> serviciosRecKpiParcial(const QList<Servicio> &periodo, const FiltrosRec &filtros,
                                       const Contexto &ctx, OmitirRec omitir = {});

// The eventual strip and list. `porId`: the search reads an id and the list
// shows the base rows whatever the filters (operating scope or Eventual tab).
struct PanelEv
{
    QList<GastoEventual> visibles;
    QString total; // the "PEN" rows' sum, "—" for none
    Card estado;
    std::optional<Card> ejecutora; // operating scope only
    Card generica;
    Card especifica;
};
PanelEv computePanelEv(const QList<GastoEventual> &base, const FiltrosEv &filtros, const Contexto &ctx,
                       bool porId = false);

struct PanelRec
{
    QList<Servicio> visibles;
    QString totalAsignado;
    QString totalUtilidad;
    Card confirmacion;
    Card ejecutora;
    Card cliente;
};
PanelRec computePanelRec(const QList<Servicio> &periodo, const FiltrosRec &filtros, const Contexto &ctx);

// The filters after choosing `value` in the menu of the card keyed `card`.
FiltrosEv conValorDeMenu(FiltrosEv filtros, const QString &card, const QVariant &value);
FiltrosRec conValorDeMenu(FiltrosRec filtros, const QString &card, const QVariant &value);

} // namespace gastos_kpi
