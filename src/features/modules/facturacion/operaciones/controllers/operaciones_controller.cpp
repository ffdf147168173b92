/*
 * Keeps the state behind the operations tabs and fills it from the repository on demand. A refresh
 * returns early while its data is loading or already loaded; otherwise it raises its loading flag,
 * emits changed, awaits the repository through runOperation, stores the data or the error, and
 * emits changed again. Choosing another period only invalidates what was loaded, so a refresh has
 * to follow it. A forced refresh that arrives during a load may be remembered and started when
 * that load ends.
 */
#include "features/modules/facturacion/operaciones/controllers/operaciones_controller.h"

#include "core/api/operation.h"
#include "core/async/async.h"
#include "features/modules/facturacion/base/api/facturacion_api.h"
#include "features/modules/facturacion/operaciones/repositories/operaciones_repository.h"
#include "features/modules/facturacion/base/domain/facturacion_hoy.h"

#include <functional>

namespace {

const QString kEtiquetaOperaciones = QStringLiteral("[OperacionesController]");

// Gives runOperation the function that words a failure, so the error kept in the outcome is
// already text fit to display.
OperationOptions opcionesCargaOperaciones()
{
    OperationOptions options;
    options.words = &OperacionesController::fmtError;
    return options;
}

} // namespace

// Bundles the three bancarización results into one value, so they are stored together or not at
// all.
struct OperacionesController::BancarizacionDatos
{
    BancarizacionEstadisticas estadisticas;
    QList<DocumentoSinBancarizacion> documentos;
    QList<BancarizacionMedioPago> medios;
};

OperacionesController::OperacionesController(OperacionesRepository &repository, QObject *parent)
    : QObject(parent), m_repository(repository)
{
    // The starting month follows the date in Lima, not the machine's own, since the two may differ
    // around midnight at the turn of a month.
    const QDate hoy = fechaHoyLima();
    m_resumenesAnio = m_bajasAnio = m_bancarizacionAnio = hoy.year();
    m_resumenesMes = m_bajasMes = m_bancarizacionMes = hoy.month();
}

QString OperacionesController::fmtError(const std::exception_ptr &error)
{
    return textoFalloFacturacion(error);
}

// Tabs other than 1, 3 and 4 load nothing here and finish at once.
QCoro::Task<void> OperacionesController::ensureTabLoaded(int tab)
{
    if (tab == 1) {
        QCoro::Task<void> loading = refreshReenvios();
        co_await std::move(loading);
    } else if (tab == 3) {
        QCoro::Task<void> loading = refreshBajas();
        co_await std::move(loading);
    } else if (tab == 4) {
        QCoro::Task<void> loading = refreshBancarizacion();
        co_await std::move(loading);
    }
}

QString OperacionesController::bajasMesYyyyMm() const
{
    return bancarizacionMesTexto(m_bajasAnio, m_bajasMes);
}

void OperacionesController::setBajasPeriodo(int anio, int mes)
{
    // Choosing the same month again must not discard what is already loaded.
    if (anio == m_bajasAnio && mes == m_bajasMes)
        return;
    m_bajasAnio = anio;
    m_bajasMes = mes;
    // Lets the next refresh through. The vouchers and their error belong to the former month, so
    // they go at once.
    m_bajasLoaded = false;
    m_comprobantesBajas.clear();
    m_errorComprobantesBajas.reset();
    emit changed();
}

QString OperacionesController::resumenesMesYyyyMm() const
{
    return bancarizacionMesTexto(m_resumenesAnio, m_resumenesMes);
}

void OperacionesController::setResumenesPeriodo(int anio, int mes)
{
    if (anio == m_resumenesAnio && mes == m_resumenesMes)
        return;
    m_resumenesAnio = anio;
    m_resumenesMes = mes;
    m_resumenesLoaded = false;
    emit changed();
}

// ---- resends ----

QCoro::Task<void> OperacionesController::refreshReenvios(bool force)
{
    // Only a forced call is remembered during a load, and several of them collapse into a single
    // rerun.
    if (m_loadingReenvios) {
        if (force)
            m_reenviosRecargaPendiente = true;
        co_return;
    }
    if (m_reenviosLoaded && !force)
        co_return;
    // The controller may be destroyed while the request is pending, so after the await no member
    // may be touched until this guard has been checked.
    const AliveGuard alive(this);
    m_loadingReenvios = true;
    m_errorReenvios.reset();
    emit changed();
    // The work captures the repository, not the controller, so it does not reach into a controller
    // that is gone.
    OperacionesRepository *repository = &m_repository;
    std::function<QCoro::Task<ReenvioColaPagina>()> work = [repository] { return repository->listarPendientesReenvio(); };
    const OperationOptions options = opcionesCargaOperaciones();
    QCoro::Task<OperationOutcome<ReenvioColaPagina>> running = runOperation<ReenvioColaPagina>(alive, options, work);
    const OperationOutcome<ReenvioColaPagina> outcome = co_await std::move(running);
    if (!alive)
        co_return;
    if (outcome.done()) {
        m_reenvios = outcome.value->items;
        m_reenvioColaResumen = outcome.value->resumen;
        m_reenviosLoaded = true;
    } else if (outcome.failed()) {
        // A failure empties the queue, so the error does not stand beside outdated rows. An
        // outcome that is neither done nor failed leaves the rows alone.
        m_errorReenvios = outcome.error;
        m_reenvios.clear();
        m_reenvioColaResumen = ReenvioColaResumen();
    }
    // Must drop before the rerun below, which would otherwise turn back at the first check.
    m_loadingReenvios = false;
    emit changed();
    if (m_reenviosRecargaPendiente) {
        m_reenviosRecargaPendiente = false;
        startDetached(refreshReenvios(true), kEtiquetaOperaciones);
    }
}

// The count is not stored here; success only emits changed, and a failure stays silent.
QCoro::Task<void> OperacionesController::refreshPendientesReenvioCount()
{
    const AliveGuard alive(this);
    try {
        QCoro::Task<qint64> counting = m_repository.contarPendientesReenvio();
        co_await std::move(counting);
    } catch (...) {
        co_return;
    }
    if (alive)
        emit changed();
}

// ---- bancarización ----

QString OperacionesController::bancarizacionMesYyyyMm() const
{
    return bancarizacionMesTexto(m_bancarizacionAnio, m_bancarizacionMes);
}

QString OperacionesController::bancarizacionFechaDesde() const
{
    return bancarizacionDesde(m_bancarizacionAnio, m_bancarizacionMes);
}

QString OperacionesController::bancarizacionFechaHasta() const
{
    return bancarizacionHasta(m_bancarizacionAnio, m_bancarizacionMes, fechaHoyLima());
}

void OperacionesController::setBancarizacionPeriodo(int anio, int mes)
{
    if (anio == m_bancarizacionAnio && mes == m_bancarizacionMes)
        return;
    m_bancarizacionAnio = anio;
    m_bancarizacionMes = mes;
    // The former month's figures stay until a load replaces them.
    m_bancarizacionLoaded = false;
    emit changed();
}

QCoro::Task<OperacionesController::BancarizacionDatos>
OperacionesController::cargarBancarizacion(OperacionesRepository *repository, QString desde, QString hasta)
{
    // The three go out at once; each is awaited, so none outlives the load.
    QCoro::Task<BancarizacionEstadisticas> estadisticas = repository->obtenerEstadisticasBancarizacion(desde, hasta);
    QCoro::Task<QList<DocumentoSinBancarizacion>> documentos = repository->listarDocumentosSinBancarizacion(desde, hasta);
    QCoro::Task<QList<BancarizacionMedioPago>> medios = repository->listarMediosPagoBancarizacion();
    BancarizacionDatos datos;
    // Keeps the first failure while the remaining requests are still awaited, then rethrows it, so
    // partial data is never returned.
    std::exception_ptr failure;
    try {
        datos.estadisticas = co_await std::move(estadisticas);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        datos.documentos = co_await std::move(documentos);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        datos.medios = co_await std::move(medios);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return datos;
}

QCoro::Task<void> OperacionesController::refreshBancarizacion(bool force)
{
    if (m_loadingBancarizacion) {
        // Only a month the running load was not asked for earns a rerun.
        if (force && (m_bancarizacionAnio != m_bancarizacionCargandoAnio || m_bancarizacionMes != m_bancarizacionCargandoMes))
            m_bancarizacionRecargaPendiente = true;
        co_return;
    }
    if (m_bancarizacionLoaded && !force)
        co_return;
    const AliveGuard alive(this);
    // The month is fixed before the await, because the user may choose another while the load
    // runs.
    const int anio = m_bancarizacionAnio;
    const int mes = m_bancarizacionMes;
    m_loadingBancarizacion = true;
    m_bancarizacionCargandoAnio = anio;
    m_bancarizacionCargandoMes = mes;
    m_bancarizacionRecargaPendiente = false;
    m_errorBancarizacion.reset();
    emit changed();
    OperacionesRepository *repository = &m_repository;
    const QString desde = bancarizacionFechaDesde();
    const QString hasta = bancarizacionFechaHasta();
    std::function<QCoro::Task<BancarizacionDatos>()> work = [repository, desde, hasta] {
        return cargarBancarizacion(repository, desde, hasta);
    };
    const OperationOptions options = opcionesCargaOperaciones();
    QCoro::Task<OperationOutcome<BancarizacionDatos>> running = runOperation<BancarizacionDatos>(alive, options, work);
    const OperationOutcome<BancarizacionDatos> outcome = co_await std::move(running);
    if (!alive)
        co_return;
    // If March was requested and April is now selected, March's result or error is dropped and
    // April stays unloaded.
    const bool mismoMes = anio == m_bancarizacionAnio && mes == m_bancarizacionMes;
    if (mismoMes && outcome.done()) {
        m_bancarizacionEstadisticas = outcome.value->estadisticas;
        m_documentosSinBancarizacion = outcome.value->documentos;
        m_mediosPagoBancarizacion = outcome.value->medios;
        m_bancarizacionLoaded = true;
    } else if (mismoMes && outcome.failed()) {
        m_errorBancarizacion = outcome.error;
    }
    m_loadingBancarizacion = false;
    // The pending mark is taken and cleared before the signal, since a connected slot may start a
    // refresh of its own.
    const bool rerun = m_bancarizacionRecargaPendiente;
    m_bancarizacionRecargaPendiente = false;
    emit changed();
    if (rerun)
        startDetached(refreshBancarizacion(true), kEtiquetaOperaciones);
}
