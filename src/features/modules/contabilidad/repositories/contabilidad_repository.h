/*
 * Declares the owning front through which the rest of the program starts accounting operations.
 * Apart from the byte ceiling, which is answered on the spot, the operations return a QCoro task
 * that the caller awaits for its value. Results are mostly raw JSON objects or lists of them, so
 * reading their keys is the caller's work. The single piece of state is the owned client, and the
 * repository has to outlive any task that still uses it.
 */
#pragma once

#include "features/modules/contabilidad/api/contabilidad_api.h"

#include <memory>

// The one accounting client of a login, as screens and controllers reach
// it: every operation forwards to ContabilidadApi unchanged, adds no limit
// of its own and keeps nothing.
class ContabilidadRepository
{
public:
    // Explicit, so a bare client pointer never turns into a repository by implicit conversion. The
    // caller must move its pointer in and must not pass null.
    explicit ContabilidadRepository(std::unique_ptr<ContabilidadApi> api);

    // The client's byte ceiling for a SIRE file, so a file picked on the
    // machine is refused before it is read or sent.
    qint64 maxBytesArchivo() const { return m_api->maxBytesArchivo(); }

    // Arguments are taken by value because a task can go on after the calling expression has
    // ended; a reference to a temporary string could dangle by then.
    QCoro::Task<QList<QJsonObject>> listarCompras(QString periodo);
    QCoro::Task<QList<QJsonObject>> listarVentas(QString periodo);
    QCoro::Task<QList<QJsonObject>> listarPropuestaCompras(QString periodo);
    QCoro::Task<QList<QJsonObject>> listarPropuestaVentas(QString periodo);
    QCoro::Task<QList<QJsonObject>> getComprobantesPorPeriodo(QString periodo, QString sentido);
    QCoro::Task<QList<QJsonObject>> listarComprasPorFechas(QString fechaDesde, QString fechaHasta);
    // The defaulted `{}` is an empty optional, not an empty QString. Defaults fill from the right,
    // so a search by start date alone still has to name the currency slot: buscarComprasLibro(20,
    // q, std::nullopt, desde).
    QCoro::Task<QList<QJsonObject>> buscarComprasLibro(int limit, QString q, std::optional<QString> moneda = {}, std::optional<QString> fechaDesde = {}, std::optional<QString> fechaHasta = {});
    QCoro::Task<QJsonObject> getConciliacionCompras(QString periodo, int limit);
    QCoro::Task<QJsonObject> getConciliacionVentas(QString periodo, int limit);
    QCoro::Task<QJsonObject> compararConciliacionCompras(QString periodo, bool conciliacionInterna);
    QCoro::Task<QJsonObject> compararConciliacionVentas(QString periodo, bool conciliacionInterna);
    QCoro::Task<QJsonObject> getCierrePeriodoCompras(QString periodo);
    QCoro::Task<QJsonObject> getCierrePeriodoVentas(QString periodo);
    QCoro::Task<QJsonObject> cerrarPeriodoCompras(QString periodo);
    QCoro::Task<QJsonObject> cerrarPeriodoVentas(QString periodo);
    QCoro::Task<QJsonObject> aceptarPropuestaCompras(QString periodo);
    QCoro::Task<QJsonObject> aceptarPropuestaVentas(QString periodo);
    QCoro::Task<QJsonObject> reemplazarPropuestaCompras(QString periodo);
    QCoro::Task<QJsonObject> reemplazarPropuestaVentas(QString periodo);
    QCoro::Task<QJsonObject> registrarPreliminarCompras(QString periodo);
    QCoro::Task<QJsonObject> registrarPreliminarVentas(QString periodo);
    QCoro::Task<ArchivoDescargable> exportarConciliacionTxtCompras(QString periodo);
    QCoro::Task<ArchivoDescargable> exportarConciliacionTxtVentas(QString periodo);
    QCoro::Task<QJsonObject> getFaseSire(bool compras, QString periodo);
    QCoro::Task<QJsonObject> consultarTicketSire(QString ticket);
    QCoro::Task<QJsonObject> getCredencialesSire();
    QCoro::Task<QJsonObject> getOrganizacion();
    QCoro::Task<QString> getSireToken(QString clientId, QString clientSecret, QString usuarioSol, QString claveSol, QString ruc);
    // Leaving out the ticket passes an empty optional.
    QCoro::Task<QByteArray> descargarCompras(QString accessToken, QString periodo, std::optional<QString> ticket = {});
    QCoro::Task<QByteArray> descargarVentas(QString accessToken, QString periodo, std::optional<QString> ticket = {});
    QCoro::Task<QJsonObject> sincronizarResumenOficialCompras(QString accessToken, QString periodo);
    // The file name comes before the period, unlike the operations that start with periodo; both
    // are QString, so a swap goes unnoticed by the compiler.
    QCoro::Task<SireProcesarResult> subirZipCompras(QString nombreArchivo, QString periodo, QByteArray bytes);
    QCoro::Task<SireProcesarResult> subirZipVentas(QString nombreArchivo, QString periodo, QByteArray bytes);
    QCoro::Task<int> guardarCompras(QList<QJsonObject> registros);
    QCoro::Task<int> guardarVentas(QList<QJsonObject> registros);
    QCoro::Task<QJsonObject> getFv621Resumen(QString periodo);
    QCoro::Task<QJsonObject> getResumenImpuestos(QString periodo);
    QCoro::Task<QJsonObject> getRentaEjercicio(int anio, int mesHasta);
    QCoro::Task<QList<RentaGenericaCasillaItem>> getRentaGenericasCasilla(int anio, int mesHasta);
    // Its `errores`, when the service lists any, are what it refused.
    QCoro::Task<QJsonObject> saveRentaGenericasCasilla(QList<RentaGenericaAsignacion> asignaciones);

private:
    // Sole owner of the client, set only by the constructor. It makes the class movable but not
    // copyable, and a repository that has been moved from holds null and must not be called.
    std::unique_ptr<ContabilidadApi> m_api;
};
