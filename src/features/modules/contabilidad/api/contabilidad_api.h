#pragma once

#include "core/api/api_client.h"
#include "features/modules/contabilidad/api/contabilidad_modelos.h"
#include "features/modules/contabilidad/api/renta_genericas_casilla.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The one ceiling for a file the service hands over (the downloaded SIRE
// ZIP, the reconciliation TXT): far above a month's register, so only a
// runaway answer meets it. Tests give the client a few kilobytes instead.
inline constexpr qint64 kContabilidadMaxBytesArchivo = 64LL * 1024 * 1024;

// The limits of the accounting calls; tests pass short ones.
struct ContabilidadPlazos
{
    // Every call without a limit of its own.
    std::chrono::milliseconds general{60000};
    // The ZIP upload, the TXT export and the form-621 and IGV summaries.
    std::chrono::milliseconds largo{90000};
    // The whole SIRE ZIP download, with and without a ticket.
    std::chrono::milliseconds descargaConTicket{35000};
    std::chrono::milliseconds descargaSinTicket{180000};
};

// The client of the service's accounting endpoints under "/api/auth": the
// SIRE registers and their reconciliation, the SIRE operations and tickets,
// the SIRE token and credentials, the form-621, IGV and income-tax figures.
// It keeps nothing and resends nothing: every call is one request, every
// write goes out once and its failure reads through writeOutcome(). A
// refusal is "<operation> (<status>): <detail>"; secrets a call sends are
// never in any text it raises.
class ContabilidadApi : public ApiClient
{
public:
    ContabilidadApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, ContabilidadPlazos plazos = {},
                    qint64 maxBytesArchivo = kContabilidadMaxBytesArchivo);

    const ContabilidadPlazos &plazos() const { return m_plazos; }
    qint64 maxBytesArchivo() const { return m_maxBytesArchivo; }

    QCoro::Task<QList<QJsonObject>> listarCompras(QString periodo);
    QCoro::Task<QList<QJsonObject>> listarVentas(QString periodo);
    QCoro::Task<QList<QJsonObject>> listarPropuestaCompras(QString periodo);
    QCoro::Task<QList<QJsonObject>> listarPropuestaVentas(QString periodo);
    // `sentido` is "compra" or "venta".
    QCoro::Task<QList<QJsonObject>> getComprobantesPorPeriodo(QString periodo, QString sentido);
    QCoro::Task<QList<QJsonObject>> listarComprasPorFechas(QString fechaDesde, QString fechaHasta);
    // Both dates or neither; a blank currency is left out.
    QCoro::Task<QList<QJsonObject>> buscarComprasLibro(int limit, QString q, std::optional<QString> moneda = {},
                                                       std::optional<QString> fechaDesde = {},
                                                       std::optional<QString> fechaHasta = {});

    QCoro::Task<QJsonObject> getConciliacionCompras(QString periodo, int limit);
    QCoro::Task<QJsonObject> getConciliacionVentas(QString periodo, int limit);
    QCoro::Task<QJsonObject> compararConciliacionCompras(QString periodo, bool conciliacionInterna);
    QCoro::Task<QJsonObject> compararConciliacionVentas(QString periodo, bool conciliacionInterna);
    QCoro::Task<QJsonObject> getCierrePeriodoCompras(QString periodo);
    QCoro::Task<QJsonObject> getCierrePeriodoVentas(QString periodo);
    QCoro::Task<QJsonObject> cerrarPeriodoCompras(QString periodo);
    QCoro::Task<QJsonObject> cerrarPeriodoVentas(QString periodo);

    // SIRE operations: a refusal saying the register is already preliminary
    // ("[2294]") comes back as a success.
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
    QCoro::Task<QString> getSireToken(QString clientId, QString clientSecret, QString usuarioSol, QString claveSol,
                                      QString ruc);

    // The ZIP's bytes, checked as a ZIP; `accessToken` is the SIRE token.
    QCoro::Task<QByteArray> descargarCompras(QString accessToken, QString periodo,
                                             std::optional<QString> ticket = {});
    QCoro::Task<QByteArray> descargarVentas(QString accessToken, QString periodo, std::optional<QString> ticket = {});
    QCoro::Task<QJsonObject> sincronizarResumenOficialCompras(QString accessToken, QString periodo);

    QCoro::Task<SireProcesarResult> subirZipCompras(QString nombreArchivo, QString periodo, QByteArray bytes);
    QCoro::Task<SireProcesarResult> subirZipVentas(QString nombreArchivo, QString periodo, QByteArray bytes);
    // `insertados` + `actualizados`; an empty list sends nothing and gives 0.
    QCoro::Task<int> guardarCompras(QList<QJsonObject> registros);
    QCoro::Task<int> guardarVentas(QList<QJsonObject> registros);

    QCoro::Task<QJsonObject> getFv621Resumen(QString periodo);
    QCoro::Task<QJsonObject> getResumenImpuestos(QString periodo);
    QCoro::Task<QJsonObject> getRentaEjercicio(int anio, int mesHasta);
    QCoro::Task<QList<RentaGenericaCasillaItem>> getRentaGenericasCasilla(int anio, int mesHasta);
    // Its `errores`, when the service lists any, are what it refused.
    QCoro::Task<QJsonObject> saveRentaGenericasCasilla(QList<RentaGenericaAsignacion> asignaciones);

private:
    struct Llamada;

    QCoro::Task<HttpResponse> enviar(Llamada llamada);
    QCoro::Task<QJsonValue> pedirJson(Llamada llamada);
    QCoro::Task<QList<QJsonObject>> listar(QString path, url_rules::QueryItems query, QString prefijo);
    QCoro::Task<QJsonObject> leerMapa(QString path, url_rules::QueryItems query, QString prefijo,
                                      std::chrono::milliseconds plazo);
    QCoro::Task<QJsonObject> escribirMapa(QString path, QByteArray body, QString prefijo);
    QCoro::Task<QJsonObject> operacionSire(QString path, QString periodo, QString prefijo);
    QCoro::Task<ArchivoDescargable> exportarTxt(bool compras, QString periodo);
    QCoro::Task<QByteArray> descargar(bool compras, QString accessToken, QString periodo,
                                      std::optional<QString> ticket);
    QCoro::Task<SireProcesarResult> subirZip(bool compras, QString nombreArchivo, QString periodo, QByteArray bytes);
    QCoro::Task<int> guardar(bool compras, QList<QJsonObject> registros);

    ContabilidadPlazos m_plazos;
    qint64 m_maxBytesArchivo;
};

// The file name of a Content-Disposition header: the UTF-8 extended form
// (percent-decoded), else a quoted name, else a bare one; none without one.
std::optional<QString> nombreArchivoDesdeContentDisposition(const QString &header);
