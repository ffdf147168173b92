#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/general/facet_engine.h"
#include "features/general/record_search_index.h"
#include "features/modules/personal/models/personal_compensacion.h"
#include "features/modules/planillas/models/planillas_modelos.h"
#include "features/modules/resultados/domain/egresos_generica_totales.h"
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"
#include "features/modules/resultados/domain/egresos_periodo_context.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The "Egresos" screen's figures without widgets: what one load gathered,
// the view of it under the type and scope filters, the search over the
// built groups, the two KPI facets, the destination card's slices and items
// and the fiscal block's decisions.

enum class FiltroTipoGasto { todo, eventual, recurrente };
enum class FiltroAmbitoEgreso { todo, operativo, administrativo };

// What one load of the screen gathered; never changed once built.
struct GastosRawCache
{
    QList<GastoPendiente> gastos;
    // The expenses inside the unit scope; `gastos` without one, empty with all months.
    QList<GastoPendiente> gastosEnAlcance;
    // Always empty as the contexts load them.
    QList<QJsonObject> comprobantes;
    std::optional<QString> mesUnico;
    // "YYYYMM"; "" with all months.
    QString periodo;
    QJsonObject resumenFv621;
    QJsonObject rentaEjercicio;
    QList<CompensacionPeriodoItem> compensaciones;
    QList<MovimientoPlanilla> movimientosPlanilla;
    QList<GenericaEgresoTotales> gruposImpuestos;
    QList<GenericaEgresoTotales> gruposLabor;
    std::optional<LaborRentabilidadDesglose> laborDesglose;
    Decimal igvPorPagar;
    // May be negative.
    Decimal impuestoRenta;
    Decimal cargasLaborales;
    std::optional<qint64> idEjecutora;
    std::optional<QString> ejecutoraLabel;
    // The expenses were scoped to units: eventual ones form a scope of their own.
    bool alcanceEjecutora = false;
    // What did not load: a month ("Mayo 2025"), a month's sources ("Mayo
    // 2025: gastos, resumen FV 621") or, with all months, "gastos".
    QStringList faltantes;
    // A list came back at its limit: there may be more expenses.
    bool gastosPosiblementeCortados = false;
};

// The line over the totals when figures are incomplete or cut; empty otherwise.
QString notaEgresosIncompletos(const GastosRawCache &raw);

// How a month's context that missed sources, or failed whole, is named.
QString faltanteDeContexto(const QString &periodo, const EgresosPeriodoContext &ctx, bool fallido);

// Several months' contexts in one under the reference period (the latest month).
EgresosPeriodoContext fusionarEgresosPeriodos(const QList<EgresosPeriodoContext> &contextos, const QString &periodo);

// ---- The view of a load ----

struct GastosData
{
    Decimal comprometido;
    Decimal pagado;
    Decimal devengado;
    QList<AmbitoEgresoTotales> ambitos;
    QList<GenericaEgresoTotales> gruposLabor;
    std::optional<LaborRentabilidadDesglose> laborDesglose;
    Decimal cargasLaborales;
    std::optional<qint64> idEjecutora;
    std::optional<QString> ejecutoraLabel;
    FiltroAmbitoEgreso filtroAmbito = FiltroAmbitoEgreso::todo;
};

bool gastoEsEventual(const GastoPendiente &gasto);
bool gastoEsAdministrativo(const GastoPendiente &gasto);
bool gastoCoincideTipoGasto(const GastoPendiente &gasto, FiltroTipoGasto filtro);
bool gastoCoincideAmbito(const GastoPendiente &gasto, FiltroAmbitoEgreso filtro);
QList<GastoPendiente> filtrarGastosPorTipo(const QList<GastoPendiente> &gastos, FiltroTipoGasto filtro);
QList<GastoPendiente> filtrarGastosPorAmbito(const QList<GastoPendiente> &gastos, FiltroAmbitoEgreso filtro);
// Outflows shown: not an employer labour charge, with a total or a payment above 0.
QList<GastoPendiente> gastosEgresoVisibles(const QList<GastoPendiente> &gastos, const CatalogoEconomicos &economicos);

GastosData construirVistaGastos(const GastosRawCache &raw, FiltroTipoGasto tipo, FiltroAmbitoEgreso ambito,
                                const CatalogoEconomicos &economicos);

QList<AmbitoEgresoTotales> filtrarGastosPorAmbitoLista(const QList<AmbitoEgresoTotales> &ambitos,
                                                       FiltroAmbitoEgreso filtro);

QString etiquetaAmbitoEgreso(EgresoAmbitoClave clave);
QString descripcionAmbitoEgreso(EgresoAmbitoClave clave);

// The search over built groups: the texts are folded once per build, a
// keystroke only scans. A scope whose label or description holds the text
// stays whole; else its generics whose label holds it stay whole, and of the
// others only the matching lines, under the generic's own amounts; a scope
// left with generics totals their `comprometido`.
class EgresosBusqueda
{
public:
    struct Nodo
    {
        int id = 0;
        int ambito = 0;
        int generica = -1;
        int especifica = -1;
        QStringList textos;
    };

    EgresosBusqueda();
    void preparar(QList<AmbitoEgresoTotales> ambitos);
    QList<AmbitoEgresoTotales> filtrar(const QString &busqueda) const;
    const QList<AmbitoEgresoTotales> &ambitos() const { return m_ambitos; }

private:
    QList<AmbitoEgresoTotales> m_ambitos;
    RecordSearchIndex<Nodo> m_indice;
};

// ---- KPI strip ----

// The colours of the strip, by theme.
struct EgresosKpiColores
{
    facets::Argb comprometido;
    facets::Argb pagado;
    facets::Argb devengado;
    facets::Argb administracion;
    facets::Argb iconoDevengado;
    facets::Argb gris;

    static EgresosKpiColores para(bool oscuro, facets::Argb gris);
    bool operator==(const EgresosKpiColores &) const = default;
};

// The facets' keys: 0 is "Todos" in the menus.
inline constexpr int kTipoRecurrente = 1;
inline constexpr int kTipoEventual = 2;
inline constexpr int kAmbitoProduccion = 1;
inline constexpr int kAmbitoAdministracion = 2;

struct EgresosKpiDonuts
{
    facets::FacetCard tipo;
    facets::FacetCard ambito;
};

// The two donuts over the visible expenses: each under the other's filter
// only; sums to cents, shares whole and halves away from zero.
EgresosKpiDonuts egresosKpiDonuts(const GastosRawCache &raw, const GastosData &data, FiltroTipoGasto tipo,
                                  FiltroAmbitoEgreso ambito, const CatalogoEconomicos &economicos,
                                  const EgresosKpiColores &colores);

FiltroTipoGasto filtroTipoDesdeMenu(int valor);
FiltroAmbitoEgreso filtroAmbitoDesdeMenu(int valor);

// ---- Destination card ----

struct EgresosDestinoSlice
{
    QString label;
    Decimal monto;
    facets::Argb color = 0;

    bool operator==(const EgresosDestinoSlice &) const = default;
};

struct EgresosDestino
{
    QList<EgresosDestinoSlice> slices;
    Decimal total;
    std::optional<EgresosDestinoSlice> lider;
    int liderShare = 0;
    // Per slice, in order.
    QList<int> shares;
    QList<facets::Segment> segmentos;
    QList<EgresosDestinoSlice> top;
    int omitted = 0;
    Decimal resto;

    // The card takes no space.
    bool vacio() const;
};

facets::Argb colorAmbitoEgreso(EgresoAmbitoClave clave);
EgresosDestino egresosDestino(const QList<AmbitoEgresoTotales> &ambitos, const GastosRawCache &raw,
                              bool impuestosAplican);
// Whole percent, halves upward; 0 when the total is not positive.
int shareDestino(Decimal monto, Decimal total);
// "1 rubro más", "3 rubros más".
QString textoRubrosMas(int omitted);

// ---- Fiscal block ----

struct EgresosFiscalVista
{
    bool vacio = true;
    std::optional<LaborRentabilidadDesglose> laborDesglose;
    QList<GenericaEgresoTotales> gruposLabor;
    std::optional<RentaRentabilidadDesglose> renta;
    std::optional<IgvRentabilidadDesglose> igv;
    QList<GenericaEgresoTotales> gruposIgv;
    QList<GenericaEgresoTotales> gruposRenta;
};

EgresosFiscalVista egresosFiscalVista(const GastosRawCache &raw, bool mostrarIgv, bool mostrarRenta,
                                      const QList<GenericaEgresoTotales> &gruposLabor,
                                      const std::optional<LaborRentabilidadDesglose> &laborDesglose,
                                      Decimal cargasLaborales);

// A detail line's value: money in "PEN" ("− " before a deduction), or a rate
// as whole percent, else with two decimals.
QString formatValueDetalleFiscal(const EgresoDetalleMetrica &linea);
