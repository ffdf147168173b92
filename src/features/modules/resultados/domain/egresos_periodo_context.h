#pragma once

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/async/keyed_loads.h"
#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/modules/personal/models/personal_compensacion.h"
#include "features/modules/planillas/models/planillas_modelos.h"
#include "features/modules/resultados/domain/egresos_generica_totales.h"
#include "features/modules/resultados/domain/egresos_impuestos_labor.h"
#include "features/modules/servicios/models/servicio.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class ContabilidadRepository;
class PagosRepository;
class PersonalRepository;
class PlanillasRepository;
class EgresosPeriodoCache;

// A source of the month's outflows that may fail on its own.
enum class FuenteEgresosPeriodo { gastos, planilla, fv621, compensaciones };

// How a screen names a source that did not load: "gastos", "planilla",
// "resumen FV 621", "compensaciones del personal".
QString nombreFuenteEgresosPeriodo(FuenteEgresosPeriodo fuente);

struct EgresosPeriodoCargaOpciones
{
    bool forceRefresh = false;
    std::optional<qint64> idEjecutora;
};

// What the results screens know of one month's outflows ("YYYYMM", and
// optionally one executing unit): the expenses of payables, the payroll
// lines, the staff compensation and the FV 621 summary, with the tax and
// labour figures made from them. A source that failed reads as empty here,
// but the context names it (`fuentesFallidas`): its zeros are not figures.
struct EgresosPeriodoContext
{
    QString periodo;
    // "YYYY-MM"; none when the period names no month.
    std::optional<QString> mes;
    QList<GastoPendiente> gastos;
    // Always empty as loaded here.
    QList<QJsonObject> comprobantes;
    // Empty when not asked for or failed.
    QJsonObject resumenFv621;
    // Always empty as loaded here.
    QJsonObject rentaEjercicio;
    // Labour concepts only; with a unit, those of its services dated in the month.
    QList<CompensacionPeriodoItem> compensaciones;
    // Every line of the month, never narrowed to a unit.
    QList<MovimientoPlanilla> movimientosPlanilla;
    // Empty with a unit.
    QList<GenericaEgresoTotales> gruposImpuestos;
    QList<GenericaEgresoTotales> gruposLabor;
    std::optional<LaborRentabilidadDesglose> laborDesglose;
    Decimal cargasEmpleador;
    // 0 or more; 0 with a unit.
    Decimal igvPorPagar;
    Decimal impuestoAnualYtd;
    // 0 with a unit.
    Decimal rentaMes;
    // 0 or more; 0 with a unit.
    Decimal pagoCuentaMes;
    Decimal adelantosAcumuladosYtd;
    Decimal saldoRegularizar;
    // Always `pagoCuentaMes`.
    Decimal adelantoMes;
    Decimal cargasLaborales;
    std::optional<qint64> idEjecutora;
    // The sources that failed, in the order they were asked.
    QList<FuenteEgresosPeriodo> fuentesFallidas;
    // The expenses came back at the limit asked (the endpoint cannot page):
    // there may be more ("primeros 1000").
    bool gastosPosiblementeCortados = false;

    bool operator==(const EgresosPeriodoContext &) const = default;

    // The most expenses one load asks for.
    static constexpr int kLimiteGastos = 1000;

    bool completo() const { return fuentesFallidas.isEmpty(); }

    // The month's context from the login's cache, or loaded: the four
    // requests start together, each source's failure is recorded, not
    // thrown. Callers of one key share the load in flight; a forced load
    // starts anew. Only a complete context with expenses is cached. Fails
    // when the FV 621 summary holds a tax block that is not a map, and with
    // CancelledException when the login ends meanwhile.
    static QCoro::Task<EgresosPeriodoContext>
    cargar(EgresosPeriodoCache &cache, ContabilidadRepository &contabilidad, CatalogoEconomicos economicos,
           bool incluirFv621, PagosRepository &pagos, QString periodo, PersonalRepository &personal,
           PlanillasRepository &planillas, QList<Servicio> servicios, EgresosPeriodoCargaOpciones opciones = {});

    // "202505|org|c:false|r:false|f:true"; the unit's id in place of "org".
    static QString claveCache(const QString &periodo, const std::optional<qint64> &idEjecutora, bool incluirFv621);
};

// The login's cache of month contexts and its loads in flight; made by
// ModulesProviders, so a logout drops them. Entries stay until invalidated.
class EgresosPeriodoCache
{
public:
    EgresosPeriodoCache() = default;
    EgresosPeriodoCache(const EgresosPeriodoCache &) = delete;
    EgresosPeriodoCache &operator=(const EgresosPeriodoCache &) = delete;

    // Drops the period's contexts (every unit, with and without FV 621), or
    // everything for an empty period. Loads in flight are left to finish.
    void invalidarCache(const QString &periodoYyyymm = {});

    std::optional<EgresosPeriodoContext> cached(const QString &clave) const;
    qsizetype size() const { return m_cachePorClave.size(); }
    bool cargando(const QString &clave) const;

private:
    friend struct EgresosPeriodoContext;

    Lifetime m_lifetime;
    QHash<QString, EgresosPeriodoContext> m_cachePorClave;
    KeyedLoads<EgresosPeriodoContext> m_cargaEnCurso;
};

// ---- Helpers of the month's outflows ----

// "neto_trabajador", "aporte_empleador", "aporte_trabajador", "admin_laboral"
// or "pago_chofer", trimmed and lower-cased.
bool esConceptoGastosLaborales(const QString &concepto);
Decimal totalComprometidoGrupos(const QList<GenericaEgresoTotales> &grupos);
// With a unit, the items whose service is dated in the month and belongs to it.
QList<CompensacionPeriodoItem> filtrarPersonalPorEjecutora(const QList<CompensacionPeriodoItem> &items,
                                                           const std::optional<qint64> &idEjecutora,
                                                           const QHash<qint64, std::optional<qint64>> &servicioEjecutora);
// The unit of each service dated in the month ("YYYY-MM"; every service when none).
QHash<qint64, std::optional<qint64>> mapaServicioEjecutora(const QList<Servicio> &servicios,
                                                           const std::optional<QString> &mes);
// The groups whose generic (trimmed, lower-cased) names income tax, or IGV.
QList<GenericaEgresoTotales> gruposImpuestosRenta(const QList<GenericaEgresoTotales> &grupos);
QList<GenericaEgresoTotales> gruposImpuestosIgv(const QList<GenericaEgresoTotales> &grupos);
// "202505" → "2025-05"; any text not of six characters unchanged.
QString mesYyyyMmDesdePeriodoYyyymm(const QString &periodo);
// "2025-5" → "202505"; "" for anything that is not a year and a month 1 to 12.
QString periodoYyyymmDesdeMesYyyyMm(const std::optional<QString> &mes);
