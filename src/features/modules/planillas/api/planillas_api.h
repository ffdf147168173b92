#pragma once

#include "core/api/api_client.h"
#include "core/api/paged_list.h"
#include "features/lookups/identity_lookups.h"
#include "features/modules/planillas/models/novedades_mes_envio.h"
#include "features/modules/planillas/models/planillas_modelos.h"
#include "features/modules/planillas/models/trabajador_planilla_envio.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The typed changes of a stored worker; only what is set is sent.
struct TrabajadorCambio
{
    std::optional<bool> asignacionFamiliar;

    OrderedJsonObject toJson() const;
};

// The payroll endpoints and the DNI lookup, under "/api/auth". Three styles
// of failure text, as each endpoint words it: the status and raw body, the
// answer's `detail`, or parseErrorDetail(). Ids, periods and the export
// family go into paths as one encoded segment each.
class PlanillasApi : public ApiClient
{
public:
    static constexpr std::chrono::milliseconds kDescargaLimite{45000};
    static constexpr std::chrono::milliseconds kSubidaLimite{45000};
    static constexpr std::chrono::milliseconds kDniLimite{12000};
    static constexpr int kTrabajadoresPorPagina = 50;
    static constexpr int kBeneficiosLimite = 50;

    using ApiClient::ApiClient;

    QCoro::Task<QList<PeriodoPlanilla>> listPeriodos();
    QCoro::Task<ResumenPeriodo> resumenPeriodo(QString periodo);
    QCoro::Task<DeclaracionPeriodo> declaracionPeriodo(QString periodo);
    // 404 is a month without lines (empty); any other failure fails.
    QCoro::Task<QList<MovimientoPlanilla>> listMovimientoPeriodo(QString periodo);
    QCoro::Task<QJsonObject> generarPlanilla(QString periodo);
    QCoro::Task<QJsonObject> recalcularPlanilla(QString periodo);
    QCoro::Task<void> cerrarPeriodo(QString periodo);
    // 404 gives the empty record.
    QCoro::Task<CambiosMesPlanilla> getCambiosMes(QString periodo, qint64 idTrabajador);
    QCoro::Task<CambiosMesPlanilla> saveCambiosMes(QString periodo, qint64 idTrabajador, CambiosMesPlanilla cambios);
    // The same PUT with the monthly changes form's thirteen keys.
    QCoro::Task<CambiosMesPlanilla> saveNovedadesMes(QString periodo, qint64 idTrabajador, NovedadesMesEnvio novedades);
    // Any failure status gives the empty breakdown.
    QCoro::Task<DetalleTecnicoPlanilla> getDetalleTecnico(QString periodo, qint64 idTrabajador);
    // 404 gives none.
    QCoro::Task<std::optional<QJsonObject>> getDetalleTrabajadorPeriodo(QString periodo, qint64 idTrabajador);
    // One page of the register; `total` only when the answer gives one.
    QCoro::Task<ListPage<TrabajadorPlanilla>> listTrabajadores(std::optional<QString> modalidad,
                                                               std::optional<QString> search, bool soloActivos,
                                                               int page = 1);
    QCoro::Task<TrabajadorPlanilla> createTrabajador(TrabajadorPlanilla trabajador);
    // The worker form's create: its family's keys only.
    QCoro::Task<TrabajadorPlanilla> createTrabajador(TrabajadorPlanillaEnvio envio);
    // 404 fails with "Trabajador no encontrado".
    QCoro::Task<TrabajadorPlanilla> updateTrabajador(qint64 idTrabajador, TrabajadorCambio cambio);
    QCoro::Task<TrabajadorPlanilla> updateTrabajador(qint64 idTrabajador, TrabajadorPlanillaEnvio envio);
    QCoro::Task<QJsonObject> uploadSustentoMovimiento(QByteArray bytes, QString fileName, qint64 idMovimiento,
                                                      QString periodo);
    QCoro::Task<void> deleteSustentoMovimiento(qint64 idMovimiento, QString periodo);
    QCoro::Task<QByteArray> downloadBoleta(QString periodo, qint64 idTrabajador);
    QCoro::Task<QByteArray> downloadArchivoBanco(QString periodo);
    // The family trimmed and lower-cased.
    QCoro::Task<QByteArray> downloadExportDeclaracion(QString periodo, QString familia);
    // At most kBeneficiosLimite runs; a list that long is marked cut.
    QCoro::Task<ListPage<BeneficioProceso>> listBeneficios();
    QCoro::Task<BeneficioDetalle> getBeneficio(qint64 idProceso);
    QCoro::Task<BeneficioProceso> crearBeneficio(QString periodoRef, QString tipo);
    QCoro::Task<BeneficioDetalle> generarBeneficio(qint64 idProceso);
    QCoro::Task<BeneficioDetalle> cerrarBeneficio(qint64 idProceso);
    // Never fails but for a cancelled login: every failure gives none.
    QCoro::Task<std::optional<DniLookupResult>> lookupDni(QString dni);

    // The failure text of the endpoints that word it from the body.
    static QString parseErrorDetail(const QByteArray &body);
    // The body of a new benefit run and of its generation.
    static OrderedJsonObject crearBeneficioBody(const QString &periodoRef, const QString &tipo);
    static OrderedJsonObject generarBeneficioBody();

private:
    QUrl url(const QString &path, const url_rules::QueryItems &query = {}) const { return urlUnderApiAuth(path, query); }
    QCoro::Task<QByteArray> descargar(QString path);
    QCoro::Task<TrabajadorPlanilla> postTrabajador(QByteArray body);
    QCoro::Task<TrabajadorPlanilla> putTrabajador(qint64 idTrabajador, QByteArray body);
    // The PUT of a worker's monthly changes with the body given.
    QCoro::Task<CambiosMesPlanilla> putCambiosMes(QString periodo, qint64 idTrabajador, QByteArray body);
    // POST of a month's run ("generar", "recalcular"): the answer object.
    QCoro::Task<QJsonObject> accionPeriodo(QString periodo, QString accion);
};
