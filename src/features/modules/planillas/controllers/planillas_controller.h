#pragma once

#include "core/api/issue_once.h"
#include "core/time/timers.h"
#include "features/modules/planillas/repositories/planillas_repository.h"
#include "features/registers/register_field_lookup.h"
#include "features/registers/register_store.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

// A month as the look-ups of its generation read it.
struct EstadoMesPlanilla
{
    ResumenPeriodo resumen;
    QList<MovimientoPlanilla> movimientos;
};

// A benefit run asked for from the tab: how its create ended and, once
// issued (or an open run of the kind and month was there), its generation.
struct BeneficioGenerado
{
    IssueResult<BeneficioProceso> emision;
    std::optional<BeneficioDetalle> detalle;
};

// The payroll module's state: the worker register (read whole, searched
// locally), the month in view (summary, lines, declaration), the benefit
// runs and the DNI lookup the worker form shares. Effects run in a fixed
// order; every mark an operation raises is lowered in its last step. An
// answer for a month no longer in view changes nothing, and of two loads
// of the same thing only the newer one lands. Generating, closing, a new
// benefit run and a new worker go out once (issueOnce); their look-ups
// are plain reads that fail on their own.
class PlanillasController : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds dniPause{500};

    // Without a timer, the app timers make the DNI pause.
    explicit PlanillasController(PlanillasRepository &repository, QObject *parent = nullptr,
                                 std::unique_ptr<OneShotTimer> dniTimer = {});
    ~PlanillasController() override;

    PlanillasRepository &repository() const { return m_repository; }

    bool loadingTrabajadores() const { return m_loadingTrabajadores; }
    const std::optional<QString> &error() const { return m_error; }
    // The register as last read, every page (the service's order).
    const QList<TrabajadorPlanilla> &trabajadores() const { return m_trabajadores.items(); }
    // The register's index, for a list model over it.
    const RegisterStore<TrabajadorPlanilla> &indiceTrabajadores() const { return m_trabajadores; }
    // The register narrowed by the search text (document or name, folded once per load).
    QList<TrabajadorPlanilla> trabajadoresBuscados() const;
    const QString &searchTrabajadores() const { return m_search; }
    bool soloActivos() const { return m_soloActivos; }
    const std::optional<QString> &filtroModalidad() const { return m_filtroModalidad; }
    const std::optional<DeclaracionPeriodo> &declaracion() const { return m_declaracion; }
    bool loadingDeclaracion() const { return m_loadingDeclaracion; }
    const QList<BeneficioProceso> &beneficios() const { return m_beneficios; }
    // The service sends at most 50 runs: a full list may hide older ones ("primeros 50").
    bool beneficiosPosiblementeCortados() const { return m_beneficiosCortados; }
    const std::optional<BeneficioDetalle> &beneficioDetalle() const { return m_beneficioDetalle; }
    bool loadingBeneficios() const { return m_loadingBeneficios; }
    const std::optional<QString> &periodoSeleccionado() const { return m_periodo; }
    const QList<MovimientoPlanilla> &movimientos() const { return m_movimientos; }
    const std::optional<ResumenPeriodo> &resumen() const { return m_resumen; }
    bool loadingMovimiento() const { return m_loadingMovimiento; }
    bool generandoPlanilla() const { return m_generandoPlanilla; }

    bool loadingDni() const { return m_dni.loading(); }
    const std::optional<DniLookupResult> &dniResult() const { return m_dni.result(); }
    // Lookups ended so far (a form opened later applies only newer ones).
    quint64 dniLookupsEnded() const { return m_dni.endedCount(); }

    // Loads keep their failure in error() and never fail themselves.
    QCoro::Task<void> loadTrabajadores(bool force = false);
    QCoro::Task<void> loadPeriodos();
    QCoro::Task<void> loadMovimientoPeriodo(QString periodo);
    QCoro::Task<void> loadDeclaracion(QString periodo);
    QCoro::Task<void> loadBeneficios();

    // The creates: one of the routine's four results; a failed snapshot
    // (nothing sent) and a cancelled login fail.
    QCoro::Task<IssueResult<QJsonObject>> generarPlanilla(QString periodo);
    QCoro::Task<IssueResult<bool>> cerrarPeriodo(QString periodo);
    QCoro::Task<IssueResult<TrabajadorPlanilla>> createTrabajador(TrabajadorPlanilla trabajador);
    QCoro::Task<IssueResult<BeneficioProceso>> crearBeneficio(QString periodoRef, QString tipo);
    // The worker form's create (its family's keys).
    QCoro::Task<IssueResult<TrabajadorPlanilla>> createTrabajador(TrabajadorPlanillaEnvio envio);
    // "Generar": the open run of the kind and month is generated again;
    // without one, a run is created once and then generated. A failed read
    // of the runs fails with nothing sent; a failed generation fails with
    // the run kept (the next "Generar" finds it).
    QCoro::Task<BeneficioGenerado> crearYGenerarBeneficio(QString periodoRef, QString tipo);
    // An unknown create looked up once more; generated when it is found.
    QCoro::Task<BeneficioGenerado> comprobarBeneficio(IssueResult<BeneficioProceso> pendiente);

    // Actions whose failure reaches the caller.
    QCoro::Task<QJsonObject> recalcularPlanilla(QString periodo);
    QCoro::Task<TrabajadorPlanilla> updateTrabajador(qint64 idTrabajador, TrabajadorCambio cambio);
    QCoro::Task<TrabajadorPlanilla> updateTrabajador(qint64 idTrabajador, TrabajadorPlanillaEnvio envio);
    // Sent once and never looked up: a lost answer is unknown, and sending
    // it again replaces the line's one document.
    QCoro::Task<IssueResult<QJsonObject>> uploadSustentoMovimiento(QByteArray bytes, QString fileName,
                                                                   qint64 idMovimiento, QString periodo);
    QCoro::Task<void> deleteSustentoMovimiento(qint64 idMovimiento, QString periodo);
    QCoro::Task<QByteArray> downloadBoleta(QString periodo, qint64 idTrabajador);
    QCoro::Task<QByteArray> downloadArchivoBanco(QString periodo);
    QCoro::Task<QByteArray> downloadExportDeclaracion(QString periodo, QString familia);
    QCoro::Task<BeneficioDetalle> cargarDetalleBeneficio(qint64 idProceso);
    QCoro::Task<BeneficioDetalle> generarBeneficio(qint64 idProceso);
    QCoro::Task<BeneficioDetalle> cerrarBeneficio(qint64 idProceso);

    void setFiltroModalidad(const std::optional<QString> &modalidad);
    void setSoloActivos(bool soloActivos);
    void setSearchTrabajadores(const QString &text);

    // Every change of the worker form's DNI field: eight digits start a
    // lookup after the pause; anything else clears the lookup state.
    void onDniChanged(const QString &text) { m_dni.onChanged(text); }
    // Never fails but for a cancelled login; a lookup that runs out of time is no result.
    QCoro::Task<std::optional<DniLookupResult>> lookupDni(QString dni) { return m_dni.lookup(std::move(dni)); }

    static IssueWords palabrasGeneracion();
    static IssueWords palabrasCierre();
    static IssueWords palabrasBeneficio();
    static IssueWords palabrasTrabajador();
    // The words of an attach whose answer was lost.
    static QString sustentoDesconocidoText();

signals:
    void changed();

private:
    QCoro::Task<IssueResult<TrabajadorPlanilla>> crearTrabajadorUnaVez(
        QString documento, std::function<QCoro::Task<TrabajadorPlanilla>()> enviar);
    QCoro::Task<TrabajadorPlanilla> trasGuardarTrabajador(QCoro::Task<TrabajadorPlanilla> guardando);
    QCoro::Task<BeneficioGenerado> generarEmitido(IssueResult<BeneficioProceso> emision);
    QCoro::Task<void> runBeneficioPaso(std::function<QCoro::Task<BeneficioDetalle>()> paso,
                                       std::shared_ptr<std::optional<BeneficioDetalle>> out);
    // A benefit step, then the runs listed again.
    QCoro::Task<BeneficioDetalle> pasoBeneficioConLista(std::function<QCoro::Task<BeneficioDetalle>()> paso);
    // The month's summary and lines, read into the state while it is in view.
    QCoro::Task<void> leerMesEnVista(QString periodo);
    bool enVista(const QString &periodo) const { return m_periodo == periodo; }
    void aplicarError(const std::exception_ptr &failure);

    PlanillasRepository &m_repository;
    bool m_loadingTrabajadores = false;
    std::optional<QString> m_error;
    RegisterStore<TrabajadorPlanilla> m_trabajadores;
    QString m_search;
    bool m_soloActivos = true;
    std::optional<QString> m_filtroModalidad;
    std::optional<DeclaracionPeriodo> m_declaracion;
    bool m_loadingDeclaracion = false;
    QList<BeneficioProceso> m_beneficios;
    bool m_beneficiosCortados = false;
    std::optional<BeneficioDetalle> m_beneficioDetalle;
    bool m_loadingBeneficios = false;
    std::optional<QString> m_periodo;
    QList<MovimientoPlanilla> m_movimientos;
    std::optional<ResumenPeriodo> m_resumen;
    bool m_loadingMovimiento = false;
    bool m_generandoPlanilla = false;
    // Per load: only the newest lands and lowers its mark.
    quint64 m_genTrabajadores = 0;
    quint64 m_genMovimiento = 0;
    quint64 m_genDeclaracion = 0;
    quint64 m_genBeneficios = 0;
    quint64 m_genDetalleBeneficio = 0;
    RegisterFieldLookup<DniLookupResult> m_dni;
};
