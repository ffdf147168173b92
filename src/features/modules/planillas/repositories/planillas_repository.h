#pragma once

#include "features/modules/planillas/api/planillas_api.h"

#include <chrono>

// The limits of the payroll requests; tests shorten them.
struct PlanillasRepositoryLimites
{
    std::chrono::milliseconds consulta{15000};
    // The support-document upload and a benefit's generation.
    std::chrono::milliseconds larga{45000};
    // The most workers the register may hold: a longer list fails to load.
    qsizetype techoTrabajadores = pagedListCeiling;
};

// The payroll requests under their limits; an expired limit fails with the
// client's standing time-out text. The worker register is read page after page.
class PlanillasRepository
{
public:
    using Limites = PlanillasRepositoryLimites;

    explicit PlanillasRepository(PlanillasApi &api, Limites limites = {}) : m_api(api), m_limites(limites) {}

    PlanillasApi &api() const { return m_api; }
    const Limites &limites() const { return m_limites; }

    QCoro::Task<QList<PeriodoPlanilla>> listPeriodos();
    QCoro::Task<ResumenPeriodo> resumenPeriodo(QString periodo);
    QCoro::Task<DeclaracionPeriodo> declaracionPeriodo(QString periodo);
    QCoro::Task<QList<MovimientoPlanilla>> listMovimientoPeriodo(QString periodo);
    QCoro::Task<QJsonObject> generarPlanilla(QString periodo);
    QCoro::Task<QJsonObject> recalcularPlanilla(QString periodo);
    QCoro::Task<void> cerrarPeriodo(QString periodo);
    QCoro::Task<CambiosMesPlanilla> getCambiosMes(QString periodo, qint64 idTrabajador);
    QCoro::Task<CambiosMesPlanilla> saveCambiosMes(QString periodo, qint64 idTrabajador, CambiosMesPlanilla cambios);
    QCoro::Task<CambiosMesPlanilla> saveNovedadesMes(QString periodo, qint64 idTrabajador, NovedadesMesEnvio novedades);
    QCoro::Task<DetalleTecnicoPlanilla> getDetalleTecnico(QString periodo, qint64 idTrabajador);
    QCoro::Task<std::optional<QJsonObject>> getDetalleTrabajadorPeriodo(QString periodo, qint64 idTrabajador);
    // Every page of the register (each page under the query limit).
    QCoro::Task<ListPage<TrabajadorPlanilla>> listTrabajadores(std::optional<QString> modalidad,
                                                               std::optional<QString> search, bool soloActivos);
    QCoro::Task<TrabajadorPlanilla> createTrabajador(TrabajadorPlanilla trabajador);
    QCoro::Task<TrabajadorPlanilla> createTrabajador(TrabajadorPlanillaEnvio envio);
    QCoro::Task<TrabajadorPlanilla> updateTrabajador(qint64 idTrabajador, TrabajadorCambio cambio);
    QCoro::Task<TrabajadorPlanilla> updateTrabajador(qint64 idTrabajador, TrabajadorPlanillaEnvio envio);
    QCoro::Task<QJsonObject> uploadSustentoMovimiento(QByteArray bytes, QString fileName, qint64 idMovimiento,
                                                      QString periodo);
    QCoro::Task<void> deleteSustentoMovimiento(qint64 idMovimiento, QString periodo);
    // The client's own 45 s bound the downloads.
    QCoro::Task<QByteArray> downloadBoleta(QString periodo, qint64 idTrabajador);
    QCoro::Task<QByteArray> downloadArchivoBanco(QString periodo);
    QCoro::Task<QByteArray> downloadExportDeclaracion(QString periodo, QString familia);
    QCoro::Task<ListPage<BeneficioProceso>> listBeneficios();
    QCoro::Task<BeneficioDetalle> getBeneficio(qint64 idProceso);
    QCoro::Task<BeneficioProceso> crearBeneficio(QString periodoRef, QString tipo);
    QCoro::Task<BeneficioDetalle> generarBeneficio(qint64 idProceso);
    QCoro::Task<BeneficioDetalle> cerrarBeneficio(qint64 idProceso);
    // Never fails but at the limit (or a cancelled login).
    QCoro::Task<std::optional<DniLookupResult>> lookupByDni(QString dni);

private:
    PlanillasApi &m_api;
    Limites m_limites;
};
