#pragma once

#include "core/api/api_client.h"
#include "core/api/operation_call.h"
#include "core/api/ordered_json.h"
#include "features/modules/cobros/models/cobro.h"
#include "features/modules/cobros/models/detraccion_spot.h"
#include "features/modules/cobros/models/servicio_pendiente.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// What a collections list asks for.
struct CobrosListQuery
{
    std::optional<qint64> idInstrumentoLibro;
    // Sent only without a ledger instrument.
    std::optional<qint64> idCuentaEmpresa;
    QString mes;
    int limit = 200;
    bool excluirFinanciero = false;
    bool soloFinanciero = false;
    bool mesPorFechaOperacion = false;
};

// A collection as the service takes it; optional values are sent only when given.
struct CobroNuevo
{
    QDate fechaCobro;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    QString metodo = QStringLiteral("transferencia");
    std::optional<QString> medioPago;
    std::optional<qint64> idBilletera;
    qint64 idInstrumentoLibro = 0;
    std::optional<qint64> idTercero;
    std::optional<qint64> idServicio;
    std::optional<QString> referencia;
    QString tipoCobro;
    std::optional<QString> nombrePdfVoucher;
    std::optional<QString> cobroFileId;
    std::optional<QString> origenCobro;
    std::optional<QString> conceptoFinanciero;
    std::optional<QString> subtipoFinanciero;
    bool confirmarMontoAlto = false;
    std::optional<qint64> idEconomico;
};

// The changes to a draft collection.
struct CobroBorradorCambio
{
    qint64 idCobro = 0;
    CobroNuevo datos;
    std::optional<qint64> idCuentaEmpresa;
    bool limpiarVoucher = false;
};

// The SPOT detractions of a date range, sorted, and how many the service has.
struct DetraccionesLista
{
    QList<DetraccionSpotItem> items;
    int total = 0;
};

// A TXT file the service made, and the name to suggest for it.
struct ArchivoTxt
{
    QByteArray bytes;
    QString filename;
};

// The receivables endpoints, always under "/api/auth". No deadlines of its
// own but the two file uploads'; the repository puts one on every call.
class CobrosApi : public ApiClient
{
public:
    static constexpr std::chrono::milliseconds kUploadLimit{90000};

    CobrosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
              std::chrono::milliseconds uploadLimit = kUploadLimit);

    QCoro::Task<QList<Cobro>> listCobros(CobrosListQuery query);
    QCoro::Task<QList<ServicioPendiente>> listServiciosPendientes(QString mes, bool incluirLiquidados = false);

    // The writes. A treasury refusal (422 with an object `detail`) of a create,
    // an update, a detraction decision or a mode change is a TesoreriaApiException.
    QCoro::Task<Cobro> crearCobro(CobroNuevo cobro);
    QCoro::Task<Cobro> actualizarCobroBorrador(CobroBorradorCambio cambio);
    QCoro::Task<Cobro> confirmarCobroBorrador(qint64 idCobro);
    QCoro::Task<ExcepcionCobro> aplicarExcepcionCobro(qint64 idCobro, QString motivo);
    QCoro::Task<DetraccionResolverResult> resolverDetraccion(qint64 idServicio, QString modo);
    QCoro::Task<DetraccionResolverResult> asignarModoDetraccion(qint64 idServicio, QString modo);
    QCoro::Task<VoucherSubido> uploadVoucher(QString nombre, QByteArray bytes);

    // Downloads: none for a refused one, never an error of their own.
    QCoro::Task<std::optional<QByteArray>> downloadVoucher(QString referencia, std::optional<qint64> idCobro,
                                                           std::optional<QString> nombre);
    QCoro::Task<std::optional<QByteArray>> downloadArchivo(qint64 idArchivo);
    QCoro::Task<std::optional<QByteArray>> downloadConstanciaDetraccion(qint64 idResolucion);

    // The SPOT follow-up.
    QCoro::Task<DetraccionesLista> listDetracciones(QString fechaDesde, QString fechaHasta);
    QCoro::Task<QJsonObject> fichaClienteDetraccion(qint64 idResolucion);
    QCoro::Task<ArchivoTxt> txtAyudaCliente(qint64 idResolucion);
    QCoro::Task<ArchivoTxt> generarTxtMasivo(QList<qint64> idsResolucion);
    // The answer object, for the reconciliation's own reader.
    QCoro::Task<QJsonObject> conciliarDetracciones(QByteArray bytes, QString nombre);
    QCoro::Task<QJsonObject> depositoIndividualDetraccion(qint64 idResolucion);

    static url_rules::QueryItems listQuery(const CobrosListQuery &query);
    static OrderedJsonObject crearCobroBody(const CobroNuevo &cobro);
    static OrderedJsonObject actualizarCobroBody(const CobroBorradorCambio &cambio);
    // The reply's `items` (none: an empty list); an entry that does not read
    // as a collection fails the whole list, so no balance is built without it.
    static QList<Cobro> readCobros(const QJsonValue &reply);
    // The name of a SPOT TXT: a header's "D" + 17 digits, else the one its
    // first line gives, else the header's (made safe for a file), else `fallback`.
    static QString filenameTxtSpot(const HttpResponse &response, const QString &fallback);
    // "D" + RUC + batch + ".txt" from a bulk deposit file's first line; none
    // when the line is not one.
    static std::optional<QString> filenameSpotDesdeTxt(const QByteArray &bytes);

private:
    QCoro::Task<std::optional<QByteArray>> downloadVoucherPorFileId(QString fileId, std::optional<QString> nombre,
                                                                    std::optional<qint64> idCobro);
    QCoro::Task<Cobro> guardarCobro(QByteArray method, QUrl url, std::optional<QByteArray> body, QString fallo,
                                    bool rechazoTesoreria);
    QCoro::Task<DetraccionResolverResult> decidirDetraccion(QString path, qint64 idServicio, QString modo, QString fallo);
    QCoro::Task<ArchivoTxt> pedirTxt(QString path, OrderedJsonObject body, QString fallo, QString fallback);
    QCoro::Task<QJsonObject> objetoDe(QByteArray method, QString path, std::optional<QByteArray> body, QString fallo,
                                      QString clave);

    std::chrono::milliseconds m_uploadLimit;
};
