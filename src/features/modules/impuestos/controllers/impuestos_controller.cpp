/*
 * Keeps one month's tax summary together with the invoices still pending, and recomputes the
 * projection whenever a choice changes. Picking a month updates the period, saves it to the store
 * and starts a load; construction only sets the period, so the first load has to be started from
 * outside. A load clears the old data, requests both sources, and publishes base, list and
 * projection in one go. A load counter lets a newer load silence an older one, and the base
 * doubles as the flag that the projection choices may be applied.
 */
#include "features/modules/impuestos/controllers/impuestos_controller.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/async/async_result.h"
#include "core/time/clock.h"
#include "features/modules/contabilidad/repositories/contabilidad_repository.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/finanzas/finanzas_periodo_store.h"
#include "features/modules/sire/domain/sire_libro_reglas.h"

#include <QDate>

#include <exception>
#include <functional>

namespace {

using Pendientes = QList<FacturacionPendiente>;

// Runs the pending list on its own, so the summary can be awaited first and
// a failed summary does not wait for it.
QCoro::Task<void> igvLlenarPendientes(FacturacionRepository &repo, AsyncResult<Pendientes> destino)
{
    // Nobody awaits this coroutine for its result, so a failure travels through the shared result
    // and surfaces where that is awaited.
    try {
        Pendientes filas = co_await repo.listarPendientes();
        destino.setValue(std::move(filas));
    } catch (...) {
        destino.setError(std::current_exception());
    }
}

QCoro::Task<Pendientes> igvEsperarPendientes(AsyncResult<Pendientes> pendientes)
{
    Pendientes filas = co_await pendientes;
    co_return filas;
}

} // namespace

ImpuestosController::ImpuestosController(ContabilidadRepository &contabilidad, FacturacionRepository &facturacion,
                                         FinanzasPeriodoStore *periodos, QObject *parent)
    : QObject(parent)
    , m_contabilidad(contabilidad)
    , m_facturacion(facturacion)
    , m_periodos(periodos)
{
    // Today's local month is the starting value; it stands if there is no store or the store's
    // month cannot be read.
    const QDate hoy = appClock().nowUtc().toLocalTime().date();
    m_anio = hoy.year();
    m_mes = hoy.month();
    m_periodo = sirePeriodo(m_anio, m_mes);
    if (m_periodos)
        aplicarPeriodoSesion(m_periodos->mesYyyyMmRequeridoPara(scope()));
}

ImpuestosController::~ImpuestosController() = default;

QString ImpuestosController::periodoLabel() const
{
    return sirePeriodoEtiqueta(m_anio, m_mes);
}

bool ImpuestosController::aplicarPeriodoSesion(const QString &mes)
{
    // Parsed before any member is touched, so a rejected month leaves year, month and period
    // agreeing with each other.
    const std::optional<std::pair<int, int>> leido = sireLeerMesYyyyMm(mes);
    if (!leido)
        return false;
    m_anio = leido->first;
    m_mes = leido->second;
    m_periodo = sirePeriodo(m_anio, m_mes);
    emit changed();
    return true;
}

void ImpuestosController::elegirMes(const QString &mes)
{
    // The month is applied first because only a readable one may reach the store, and the load
    // below takes its period from the member set here.
    if (mes.size() < 7 || !mes.contains(QLatin1Char('-')) || !aplicarPeriodoSesion(mes))
        return;
    if (m_periodos)
        m_periodos->setMesPara(scope(), mes);
    startDetached(cargarDatos(), QStringLiteral("impuestos.igv"));
}

bool ImpuestosController::pendientesEnLimite() const
{
    return m_pendientes.size() >= ComprobantesFacturacionApi::kLimitePendientes;
}

QCoro::Task<void> ImpuestosController::cargarDatos()
{
    // After each await the guard is tested before the counter, since reading the counter needs a
    // living object. If load 1 is waiting when load 2 starts, load 1 resumes with 1 against 2 and
    // leaves without touching the state or the loading flag, which now belong to load 2.
    const AliveGuard alive(this);
    const quint64 carga = ++m_carga;
    const QString periodo = m_periodo;
    m_cargando = true;
    m_error.reset();
    // With the base gone, both projection setters do nothing until this load publishes a new one.
    m_resumen.reset();
    m_base.reset();
    m_pendientes.clear();
    m_habilitados.clear();
    m_pendientesError.reset();
    emit changed();

    // Both requests leave now; the pending list is not filtered by month.
    AsyncResult<Pendientes> pendientes;
    startDetached(igvLlenarPendientes(m_facturacion, pendientes), QStringLiteral("impuestos.pendientes"));

    std::function<QCoro::Task<QJsonObject>()> leerResumen = [this, periodo] {
        return m_contabilidad.getResumenImpuestos(periodo);
    };
    OperationOutcome<QJsonObject> resumen = co_await runOperation<QJsonObject>(alive, {}, leerResumen);
    // An answer for a month chosen earlier changes nothing.
    if (!alive || carga != m_carga)
        co_return;
    std::optional<SireIgvBase> base;
    // A summary that arrives but cannot be read is turned into a failed operation, so it ends in
    // the same error branch as a failed request.
    if (resumen.done()) {
        try {
            base = SireIgvBase::fromJson(*resumen.value);
        } catch (...) {
            resumen.end = OperationEnd::Failed;
            resumen.error = operationFailureText(std::current_exception());
        }
    }
    // A stopped operation ends the loading state but leaves no error text.
    if (resumen.stopped()) {
        m_cargando = false;
        emit changed();
        co_return;
    }
    if (!base) {
        m_error = resumen.error;
        m_cargando = false;
        emit changed();
        co_return;
    }

    std::function<QCoro::Task<Pendientes>()> esperar = [pendientes] { return igvEsperarPendientes(pendientes); };
    OperationOutcome<Pendientes> lista = co_await runOperation<Pendientes>(alive, {}, esperar);
    if (!alive || carga != m_carga)
        co_return;
    // A failed list keeps the summary and records its own error; a stopped one leaves the list
    // empty with no error.
    if (lista.done())
        m_pendientes = std::move(*lista.value);
    else if (lista.failed())
        m_pendientesError = lista.error;
    // Set only once the list has settled, and before the rebuild, which returns early without a
    // base.
    m_base = *base;
    // Every load counts every pending service again; the detraction choice stays.
    m_habilitados = igvIdsDe(m_pendientes);
    rebuildResumen();
    m_cargando = false;
    emit changed();
}

void ImpuestosController::rebuildResumen()
{
    if (!m_base)
        return;
    m_resumen = igvResumenConPendientesHabilitados(m_incluirDetraccion, m_habilitados, m_pendientes, *m_base);
}

void ImpuestosController::aplicarHabilitados(const QSet<qint64> &habilitados)
{
    if (!m_base)
        return;
    m_habilitados = habilitados;
    rebuildResumen();
    emit changed();
}

void ImpuestosController::aplicarConsiderarDetraccion(bool incluir)
{
    if (!m_base)
        return;
    m_incluirDetraccion = incluir;
    rebuildResumen();
    emit changed();
}
