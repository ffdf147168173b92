#pragma once

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/async/keyed_loads.h"
#include "features/modules/empresa/models/empresa_datos.h"
#include "features/modules/resultados/domain/egresos_generica_totales.h"
#include "features/modules/resultados/domain/rentabilidad_viaje_engine.h"
#include "features/modules/servicios/models/servicio.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class ComprobantesApi;
class ContabilidadRepository;
class EconomicosRepository;
class EgresosPeriodoCache;
class EmpresaRepository;
class GastosEventualesApi;
class PagosRepository;
class PersonalRepository;
class PlanillasRepository;
class ResultadosRepository;
class ServiciosRepository;

using SnapshotsPorPeriodo = QMap<QString, RentabilidadPeriodoSnapshot>;

// The login's month snapshots, the loads in flight and the company data;
// made by ModulesProviders, so a logout drops them.
class RentabilidadPeriodoCache
{
public:
    RentabilidadPeriodoCache() = default;
    RentabilidadPeriodoCache(const RentabilidadPeriodoCache &) = delete;
    RentabilidadPeriodoCache &operator=(const RentabilidadPeriodoCache &) = delete;

    // Drops the period's snapshots of every scope (and one keyed by the bare
    // period). Running loads and the company data stay.
    void invalidarCache(const QString &periodoYyyymm);

    std::optional<RentabilidadPeriodoSnapshot> cached(const QString &clave) const;
    QStringList claves() const { return m_snapshots.keys(); }
    bool cargando(const QString &claveSolicitud) const;
    const std::optional<EmpresaDatos> &empresaDatos() const { return m_empresaDatos; }

    // Used by the loads: what they write after a wait goes through its guard.
    const Lifetime &lifetime() const { return m_lifetime; }
    void guardar(const QString &clave, const RentabilidadPeriodoSnapshot &snapshot) { m_snapshots.insert(clave, snapshot); }
    void guardarEmpresaDatos(const EmpresaDatos &datos) { m_empresaDatos = datos; }

private:
    friend class RentabilidadPeriodoLoader;

    Lifetime m_lifetime;
    QHash<QString, RentabilidadPeriodoSnapshot> m_snapshots;
    KeyedLoads<SnapshotsPorPeriodo> m_cargaEnCurso;
    std::optional<EmpresaDatos> m_empresaDatos;
};

// What a loader reads: the login's clients and caches. The purchase-voucher
// client is handed over and not called.
struct RentabilidadPeriodoFuentes
{
    ServiciosRepository &servicios;
    ContabilidadRepository &contabilidad;
    EmpresaRepository &empresa;
    PlanillasRepository &planillas;
    PagosRepository &pagos;
    PersonalRepository &personal;
    ResultadosRepository &resultados;
    ComprobantesApi *comprobantes = nullptr;
    GastosEventualesApi &eventuales;
    EconomicosRepository &economicos;
    EgresosPeriodoCache &egresos;
    RentabilidadPeriodoCache &cache;
};

// The month snapshots the profitability engine reads beside the services:
// the per-unit summary, the month's expense context, the eventual and
// administrative rows and the company's tax data, narrowed to the units
// asked. A source that fails leaves its empty value and is named in the
// snapshot; such a snapshot is never cached. Cheap to make.
class RentabilidadPeriodoLoader
{
public:
    explicit RentabilidadPeriodoLoader(RentabilidadPeriodoFuentes fuentes) : m_f(fuentes) {}

    // The month "YYYY-MM", or every month of `serviciosMeses` when it is not
    // one (such a load is only shared while it runs, never cached). Fails
    // with CancelledException when the login ends meanwhile.
    QCoro::Task<SnapshotsPorPeriodo> cargar(std::optional<CatalogoEconomicos> catalogo, bool force, QString mes,
                                            QList<Servicio> serviciosMeses, QList<Servicio> serviciosCalculo,
                                            std::optional<QSet<qint64>> ejecutorasPermitidas = std::nullopt);
    // The months one after another (blank ones skipped, sorted as text),
    // the catalogue read once for all of them.
    QCoro::Task<SnapshotsPorPeriodo> cargarMeses(std::optional<CatalogoEconomicos> catalogo,
                                                 std::optional<QSet<qint64>> ejecutorasPermitidas, bool force,
                                                 QStringList meses, QList<Servicio> serviciosMeses,
                                                 QList<Servicio> serviciosCalculo);
    // The month with the annual income-tax computation; unchanged when it has
    // one or names no month. The accounting service's failure is passed on.
    QCoro::Task<RentabilidadPeriodoSnapshot> enriquecerConRentaEjercicio(RentabilidadPeriodoSnapshot snapshot);
    void invalidarCache(const QString &periodoYyyymm) { m_f.cache.invalidarCache(periodoYyyymm); }

    // "org", or "ej:" and the ids ascending joined by ",".
    static QString claveAlcance(const std::optional<QSet<qint64>> &ejecutoras);
    static QString claveCache(const QString &periodo, const std::optional<QSet<qint64>> &ejecutoras);
    // The month text, its period or "multi", and the scope.
    static QString claveSolicitud(const QString &mes, const std::optional<QSet<qint64>> &ejecutoras);

    // The most pages each listing may take; a longer one fails (and is named).
    static constexpr int kPaginasListado = 30;
    static constexpr int kFilasPorPagina = 100;

private:
    RentabilidadPeriodoFuentes m_f;
};

// "2026-05" → "202605"; none for anything else (a month outside 1 to 12 included).
std::optional<QString> periodoYyyymmDesdeMesFiltro(const std::optional<QString> &mes);

// The note a screen shows above figures that miss sources; empty when complete.
QString notaDatosFaltantes(const RentabilidadPeriodoSnapshot &snapshot);

// A listing's `monto`: a number, or its text without commas; 0 otherwise.
Decimal montoListado(const QJsonValue &valor);
