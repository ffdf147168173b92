/*
 * Forwards payroll, worker and benefit requests to m_api and hands the caller the resulting QCoro
 * task. Reads and writes run inside withTimeout, with a limit picked from m_limites and one shared
 * text for a call that runs out of time; the three downloads go straight to m_api with no limit
 * added here. Listing workers is the one call that may take several requests, page by page through
 * readEveryPage. No answer is stored here, so after a write the caller works from the returned
 * value or reads again.
 */
#include "features/modules/planillas/repositories/planillas_repository.h"

#include "core/async/async.h"

namespace {

// The core client's standing words for a call that ran out of time.
QString demora()
{
    // Taken from a default-built CallOptions, so the text has one source and a change of that
    // default reaches every withTimeout call below.
    return CallOptions{}.timeoutMessage;
}

} // namespace

QCoro::Task<QList<PeriodoPlanilla>> PlanillasRepository::listPeriodos()
{
    return withTimeout([&] { return m_api.listPeriodos(); }, m_limites.consulta, demora());
}

QCoro::Task<ResumenPeriodo> PlanillasRepository::resumenPeriodo(QString periodo)
{
    return withTimeout([&] { return m_api.resumenPeriodo(periodo); }, m_limites.consulta, demora());
}

QCoro::Task<DeclaracionPeriodo> PlanillasRepository::declaracionPeriodo(QString periodo)
{
    return withTimeout([&] { return m_api.declaracionPeriodo(periodo); }, m_limites.consulta, demora());
}

QCoro::Task<QList<MovimientoPlanilla>> PlanillasRepository::listMovimientoPeriodo(QString periodo)
{
    return withTimeout([&] { return m_api.listMovimientoPeriodo(periodo); }, m_limites.consulta, demora());
}

QCoro::Task<QJsonObject> PlanillasRepository::generarPlanilla(QString periodo)
{
    return withTimeout([&] { return m_api.generarPlanilla(periodo); }, m_limites.consulta, demora());
}

QCoro::Task<QJsonObject> PlanillasRepository::recalcularPlanilla(QString periodo)
{
    return withTimeout([&] { return m_api.recalcularPlanilla(periodo); }, m_limites.consulta, demora());
}

QCoro::Task<void> PlanillasRepository::cerrarPeriodo(QString periodo)
{
    // The task carries no value, so a close that runs out of time does not tell whether the
    // service had already closed the month. PeriodoPlanilla keeps the month and its state for that
    // case, to be read through listPeriodos.
    return withTimeout([&] { return m_api.cerrarPeriodo(periodo); }, m_limites.consulta, demora());
}

QCoro::Task<CambiosMesPlanilla> PlanillasRepository::getCambiosMes(QString periodo, qint64 idTrabajador)
{
    return withTimeout([&] { return m_api.getCambiosMes(periodo, idTrabajador); }, m_limites.consulta, demora());
}

// CambiosMesPlanilla::toJson leaves out only dias_laborados and observaciones_mes when they are
// empty; the other amounts are written even at their defaults. To change one amount, start from
// the record getCambiosMes returned, not from an empty one.
QCoro::Task<CambiosMesPlanilla> PlanillasRepository::saveCambiosMes(QString periodo, qint64 idTrabajador,
                                                                   CambiosMesPlanilla cambios)
{
    return withTimeout([&] { return m_api.saveCambiosMes(periodo, idTrabajador, cambios); }, m_limites.consulta,
                       demora());
}

QCoro::Task<CambiosMesPlanilla> PlanillasRepository::saveNovedadesMes(QString periodo, qint64 idTrabajador,
                                                                     NovedadesMesEnvio novedades)
{
    return withTimeout([&] { return m_api.saveNovedadesMes(periodo, idTrabajador, novedades); }, m_limites.consulta,
                       demora());
}

QCoro::Task<DetalleTecnicoPlanilla> PlanillasRepository::getDetalleTecnico(QString periodo, qint64 idTrabajador)
{
    return withTimeout([&] { return m_api.getDetalleTecnico(periodo, idTrabajador); }, m_limites.consulta, demora());
}

// An empty optional is a result the caller must test for, separate from a call that fails or runs
// out of time.
QCoro::Task<std::optional<QJsonObject>> PlanillasRepository::getDetalleTrabajadorPeriodo(QString periodo,
                                                                                        qint64 idTrabajador)
{
    return withTimeout([&] { return m_api.getDetalleTrabajadorPeriodo(periodo, idTrabajador); }, m_limites.consulta,
                       demora());
}

QCoro::Task<ListPage<TrabajadorPlanilla>> PlanillasRepository::listTrabajadores(std::optional<QString> modalidad,
                                                                                std::optional<QString> search,
                                                                                bool soloActivos)
{
    PagedListPlan<TrabajadorPlanilla> plan;
    // The size comes from PlanillasApi because its listTrabajadores receives only a page number;
    // the plan has to count with the same size.
    plan.pageSize = PlanillasApi::kTrabajadoresPorPagina;
    plan.ceiling = m_limites.techoTrabajadores;
    plan.logName = QStringLiteral("/planillas/trabajadores");
    plan.failureText = QStringLiteral("Error listando trabajadores");
    plan.repeatedPageCuts = true;
    PlanillasApi *api = &m_api;
    const std::chrono::milliseconds limite = m_limites.consulta;
    // The filters and the limit are captured as copies, because later pages can be asked for after
    // this function has returned and its parameters are gone. The api is held by pointer, so that
    // object has to outlive the task.
    std::function<QCoro::Task<ListPage<TrabajadorPlanilla>>(int)> readPage =
        [api, limite, modalidad, search, soloActivos](int page) {
            // The limit starts anew for each page: with three pages, each request gets the full
            // `consulta`, so the whole listing may take longer than one limit.
            return withTimeout([&] { return api->listTrabajadores(modalidad, search, soloActivos, page); }, limite,
                               demora());
        };
    return readEveryPage(std::move(readPage), std::move(plan));
}

QCoro::Task<TrabajadorPlanilla> PlanillasRepository::createTrabajador(TrabajadorPlanilla trabajador)
{
    return withTimeout([&] { return m_api.createTrabajador(trabajador); }, m_limites.consulta, demora());
}

// The argument type picks the overload. TrabajadorPlanilla::toJson writes all 24 keys, nulls
// included, while TrabajadorPlanillaEnvio::toJson writes only those that fit the worker's family.
QCoro::Task<TrabajadorPlanilla> PlanillasRepository::createTrabajador(TrabajadorPlanillaEnvio envio)
{
    return withTimeout([&] { return m_api.createTrabajador(envio); }, m_limites.consulta, demora());
}

QCoro::Task<TrabajadorPlanilla> PlanillasRepository::updateTrabajador(qint64 idTrabajador, TrabajadorCambio cambio)
{
    return withTimeout([&] { return m_api.updateTrabajador(idTrabajador, cambio); }, m_limites.consulta, demora());
}

QCoro::Task<TrabajadorPlanilla> PlanillasRepository::updateTrabajador(qint64 idTrabajador, TrabajadorPlanillaEnvio envio)
{
    return withTimeout([&] { return m_api.updateTrabajador(idTrabajador, envio); }, m_limites.consulta, demora());
}

QCoro::Task<QJsonObject> PlanillasRepository::uploadSustentoMovimiento(QByteArray bytes, QString fileName,
                                                                      qint64 idMovimiento, QString periodo)
{
    // Runs under `larga` instead of `consulta`, as the whole file travels with this request.
    return withTimeout([&] { return m_api.uploadSustentoMovimiento(bytes, fileName, idMovimiento, periodo); },
                       m_limites.larga, demora());
}

QCoro::Task<void> PlanillasRepository::deleteSustentoMovimiento(qint64 idMovimiento, QString periodo)
{
    return withTimeout([&] { return m_api.deleteSustentoMovimiento(idMovimiento, periodo); }, m_limites.consulta,
                       demora());
}

QCoro::Task<QByteArray> PlanillasRepository::downloadBoleta(QString periodo, qint64 idTrabajador)
{
    // This is the last use of the string, so it can be moved into the call.
    return m_api.downloadBoleta(std::move(periodo), idTrabajador);
}

QCoro::Task<QByteArray> PlanillasRepository::downloadArchivoBanco(QString periodo)
{
    return m_api.downloadArchivoBanco(std::move(periodo));
}

QCoro::Task<QByteArray> PlanillasRepository::downloadExportDeclaracion(QString periodo, QString familia)
{
    return m_api.downloadExportDeclaracion(std::move(periodo), std::move(familia));
}

QCoro::Task<ListPage<BeneficioProceso>> PlanillasRepository::listBeneficios()
{
    return withTimeout([&] { return m_api.listBeneficios(); }, m_limites.consulta, demora());
}

QCoro::Task<BeneficioDetalle> PlanillasRepository::getBeneficio(qint64 idProceso)
{
    return withTimeout([&] { return m_api.getBeneficio(idProceso); }, m_limites.consulta, demora());
}

// Both parameters are QString, period first and type second, so swapped arguments would still
// compile. The result has no lines; its idProceso is what the calls below take.
QCoro::Task<BeneficioProceso> PlanillasRepository::crearBeneficio(QString periodoRef, QString tipo)
{
    return withTimeout([&] { return m_api.crearBeneficio(periodoRef, tipo); }, m_limites.consulta, demora());
}

// The answer is the run with its lines, so no getBeneficio call has to follow. It is the other
// call that runs under `larga`.
QCoro::Task<BeneficioDetalle> PlanillasRepository::generarBeneficio(qint64 idProceso)
{
    return withTimeout([&] { return m_api.generarBeneficio(idProceso); }, m_limites.larga, demora());
}

QCoro::Task<BeneficioDetalle> PlanillasRepository::cerrarBeneficio(qint64 idProceso)
{
    return withTimeout([&] { return m_api.cerrarBeneficio(idProceso); }, m_limites.consulta, demora());
}

QCoro::Task<std::optional<DniLookupResult>> PlanillasRepository::lookupByDni(QString dni)
{
    return withTimeout([&] { return m_api.lookupDni(dni); }, m_limites.consulta, demora());
}
