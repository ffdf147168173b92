#pragma once

#include "core/api/api_client.h"
#include "core/api/token_wait.h"
#include "core/formatting/decimal.h"
#include "features/modules/servicios/api/servicios_api_captura.h"
#include "features/modules/servicios/api/servicios_api_gastos.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/modules/servicios/models/servicio_adjunto.h"
#include "features/modules/servicios/models/servicio_inputs.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringList>

#include <chrono>
#include <optional>

// One page of the services list. `total` is the service's count, or the
// page's own size when the answer has none (`totalGiven` tells which).
struct ServiciosPage
{
    QList<Servicio> items;
    qint64 total = 0;
    bool totalGiven = false;
    // Items left out because they could not be read (each logged by its id).
    int skipped = 0;
};

// What the user accepted of a shipper's-guide reading.
struct RemitenteConfirmado
{
    QString numeroGuiaRemision;
    std::optional<QString> fechaGuiaRemision;
    std::optional<qint64> idCliente;
    std::optional<qint64> idConductor;
    std::optional<qint64> idVehiculo;
    std::optional<qint64> idVehiculoSecundario;
    std::optional<qint64> idFlete;
    std::optional<qint64> idEjecutora;
};

// What the user accepted of a weight-ticket reading, as typed or extracted.
struct TicketPesoConfirmado
{
    std::optional<QString> numeroTicketPeso;
    std::optional<QString> pesoTicket;
    std::optional<QString> unidadTicket;
    std::optional<QString> fechaTicketPeso;
    std::optional<QString> cantidadBolsasTicket;
    QString pesoBrutoKg;
    QString pesoTaraKg;
    std::optional<QJsonObject> extractedTicketRaw;
};

// The services client's own limits; tests shorten them.
struct ServiciosApiTimes
{
    std::chrono::milliseconds tokenRetryWait{250};
    std::chrono::milliseconds proposeTicketHead{420000};
    std::chrono::milliseconds proposeTicketBody{10000};
    std::chrono::milliseconds confirmTicketHead{420000};
    std::chrono::milliseconds confirmTicketBody{180000};
    std::chrono::milliseconds uploadHead{45000};
    std::chrono::milliseconds uploadBody{45000};
    std::chrono::milliseconds captureHead{45000};
    // Reading a capture answer has no limit of its own: the common one.
    std::chrono::milliseconds captureBody{60000};
    std::chrono::milliseconds shortCall{20000};
};

// The services' client: the endpoints under "/api/auth/servicios/" (and the
// client's signature under "/api/auth/clientes/"). Paths follow the base URL
// as they are; queries are form-encoded. Every call waits for an access token
// (up to eight asks) and sends nothing without one. A refused call fails with
// "<label> falló (<status>): <detail>".
// The administrative expenses, the budget and voucher capture are
// defined in files of their own (servicios_api_gastos_admin.cpp,
// servicios_api_captura.cpp; their types in
// servicios_api_gastos.h and servicios_api_captura.h). They stay on this
// client because the service routes them under "/api/auth/servicios/": they
// share its base URL, token wait, deadlines and error wording.
class ServiciosApi : public ApiClient
{
public:
    using Times = ServiciosApiTimes;

    static constexpr int tokenAttempts = 8;
    static constexpr int maxPageSize = 100;
    static inline const QString noTokenMessage = QStringLiteral("Sesión no válida: Token de acceso no encontrado.");

    ServiciosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, Times times = Times());

    const Times &times() const { return m_times; }
    using ApiClient::lifetime;

    // Services.
    QCoro::Task<Servicio> getById(qint64 idServicio);
    // One page (numbers from 1); the page size is held to 1..100. A service
    // that cannot be read is left out and logged.
    QCoro::Task<ServiciosPage> list(int pageSize, bool pendienteGrt, std::optional<QString> search = std::nullopt,
                                    int page = 1);
    QCoro::Task<qint64> create(ServicioNuevo nuevo);
    // The bodies are written by servicio_inputs.
    QCoro::Task<void> update(qint64 idServicio, ServicioGeneralInput input);
    QCoro::Task<void> update(qint64 idServicio, ServicioSeleccionGuia seleccion);
    // Sends the service to the bin; nothing reactivates.
    QCoro::Task<void> setActive(qint64 idServicio);
    QCoro::Task<void> confirmarServicioCompleto(qint64 idServicio);
    QCoro::Task<void> patchRemitente(qint64 idServicio, ServicioRemitentePatch patch);
    QCoro::Task<void> patchTransportista(qint64 idServicio, ServicioTransportistaPatch patch);
    QCoro::Task<void> patchTicketPeso(qint64 idServicio, ServicioTicketPesoPatch patch);
    QCoro::Task<QList<QJsonObject>> listValidaciones(qint64 idServicio);
    // Exactly `fecha_desde`, `fecha_hasta` and `fuente`.
    QCoro::Task<QJsonObject> getVentanaServicio(qint64 idServicio);
    // At most `limit` entries (the service sheet asks 200, the guide forms 400).
    QCoro::Task<QStringList> listDescripcionesCargaCatalogo(int limit = 200);

    // Stage documents.
    QCoro::Task<QJsonObject> virtualRemitente(qint64 idServicio, ServicioGuiaVirtualInput input);
    QCoro::Task<QJsonObject> virtualTransportista(qint64 idServicio, ServicioGuiaVirtualInput input);
    QCoro::Task<QJsonObject> virtualTicketPeso(qint64 idServicio, ServicioTicketVirtualInput input);
    QCoro::Task<QJsonObject> autoProposeRemitente(QByteArray bytes, QString filename,
                                                  std::optional<qint64> idServicio = std::nullopt);
    QCoro::Task<QJsonObject> autoProposeTransportista(QByteArray bytes, QString filename,
                                                      std::optional<qint64> idServicio = std::nullopt);
    QCoro::Task<QJsonObject> autoProposeTicketPeso(QByteArray bytes, QString filename,
                                                   std::optional<qint64> idServicio = std::nullopt);
    QCoro::Task<QJsonObject> autoConfirmRemitente(QByteArray bytes, QString filename, qint64 idServicio,
                                                  RemitenteConfirmado values);
    QCoro::Task<QJsonObject> autoConfirmTransportista(QByteArray bytes, QString filename, qint64 idServicio,
                                                      QString numeroGuiaTransportista,
                                                      std::optional<QString> fechaGuiaTransportista);
    QCoro::Task<QJsonObject> autoConfirmTicketPeso(QByteArray bytes, QString filename, qint64 idServicio,
                                                   TicketPesoConfirmado values);

    // Attachments.
    QCoro::Task<QList<ServicioAdjunto>> listAdjuntos(qint64 idServicio);
    // `tipoDoc` is one path segment, encoded; a `mimeType` that is no media
    // type fails before anything is sent.
    QCoro::Task<QJsonObject> uploadAdjunto(QByteArray bytes, QString filename, qint64 idServicio,
                                           std::optional<QString> mimeType, QString tipoDoc);
    QCoro::Task<void> eliminarAdjunto(qint64 idServicio, qint64 idVinculo);
    QCoro::Task<void> reordenarAdjuntos(qint64 idServicio, QList<qint64> idsVinculo);
    // The file's bytes; none for any refused status.
    QCoro::Task<std::optional<QByteArray>> downloadAdjunto(qint64 idServicio, qint64 idArchivo);

    // Weights-and-measures certificate and the client's signature.
    QCoro::Task<QJsonObject> constanciaPesosMedidasPropuesta(qint64 idServicio);
    // The preview document's bytes as received.
    QCoro::Task<QByteArray> constanciaPesosMedidasPreview(qint64 idServicio, double pbTransportadoTn);
    QCoro::Task<QJsonObject> constanciaPesosMedidasGuardar(qint64 idServicio, double pbTransportadoTn);
    QCoro::Task<QJsonObject> uploadFirmaSelloCliente(QByteArray bytes, QString filename, qint64 idCliente);

    // ---- servicios_api_gastos_admin.cpp ----
    // Administrative recurring expenses and their budget.
    QCoro::Task<ServiciosMapPage> listGastosRecurrentesAdmin(QString fechaDesde, QString fechaHasta, int page);

    // ---- servicios_api_captura.cpp ----
    // Voucher capture; a refused extraction, creation or removal throws
    // CapturaComprobanteHttpException.
    QCoro::Task<QList<QJsonObject>> listarComprobantesCaptura(ComprobantesCapturaFiltro filtro);
    QCoro::Task<QJsonObject> extraerComprobanteCaptura(QByteArray bytes, QString filename,
                                                       std::optional<QString> mimeType,
                                                       std::optional<QByteArray> qrBytes,
                                                       std::optional<QString> qrFileName,
                                                       std::optional<QString> qrText);
    QCoro::Task<QJsonObject> crearComprobanteCaptura(QByteArray bytes, QString filename,
                                                     std::optional<qint64> idServicio,
                                                     std::optional<QString> mimeType, std::optional<QString> qrText);
    QCoro::Task<void> quitarComprobanteCaptura(qint64 idCaptura);
    QCoro::Task<std::optional<QByteArray>> descargarFotoComprobanteCaptura(qint64 idCaptura);
    // ---- servicios_api.cpp: what every call shares ----

    // The base URL and the path as they are, the query form-encoded.
    QUrl serviciosUrl(const QString &path, const url_rules::QueryItems &query = {}) const;
    // The readable Spanish detail of an error body.
    static QString safeDetailFromBody(const QString &body);
    // "<label> falló (<status>): <detail>" as an ApiException.
    static ApiException httpException(const QString &label, const HttpResponse &response);
    // A file part: the given media type (refused when it is none) or the one
    // the file name's ending tells; no type for other endings.
    static MultipartFile multipartFile(const QByteArray &bytes, const QString &filename,
                                       const QString &field = QStringLiteral("file"),
                                       const std::optional<QString> &mimeType = std::nullopt);
    static std::optional<QByteArray> mediaTypeFromFilename(const QString &filename);
    // The body as text in the charset its Content-Type names (JSON: UTF-8,
    // anything else without a charset: Latin-1).
    static QString responseText(const HttpResponse &response);

private:
    ServiciosApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId, Times times, TokenWait wait);

    QCoro::Task<QJsonObject> objectCall(QByteArray method, QUrl url, std::optional<QByteArray> body, QString label,
                                        CallOptions options = {});
    QCoro::Task<void> voidCall(QByteArray method, QUrl url, std::optional<QByteArray> body, QString label,
                               CallOptions options = {});
    QCoro::Task<QJsonObject> multipartCall(QUrl url, QList<MultipartField> fields, QList<MultipartFile> files,
                                           QString label, CallOptions options = {});
    // A capture call (servicios_api_captura.cpp): a refusal is a
    // CapturaComprobanteHttpException.
    QCoro::Task<QJsonObject> captureMultipartCall(QUrl url, QList<MultipartField> fields, QList<MultipartFile> files);
    QCoro::Task<std::optional<QByteArray>> bytesOrNone(QUrl url);
    CallOptions phased(std::chrono::milliseconds head, QString headMessage, std::chrono::milliseconds body,
                       QString bodyMessage) const;

    Times m_times;
    TokenWait m_tokenWait;
};
