#pragma once

#include "core/api/api_client.h"
#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"
#include "features/modules/comprobantes/domain/comprobante_fiscal_math.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

// A voucher as the sheet saves it (create and draft update).
struct ComprobanteCompraCuerpo
{
    QString tipo;
    QString serie;
    QString numero;
    QDate fechaEmision;
    QString moneda;
    Decimal subtotal;
    Decimal igv;
    Decimal total;
    // The fee receipt carries the 8 % withholding.
    bool aplicaRetencion = false;
    std::optional<QString> terceroDocSnapshot;
    std::optional<QString> terceroNombreSnapshot;
    OrderedJsonObject metaJson;
    // Each built by buildComprobanteDetalleApiItem.
    QList<OrderedJsonObject> items;
};

// One page of the voucher list. The list has no paging: a page as long as
// its limit may have left rows out, and the screen says so.
struct ComprobantesListados
{
    QList<QJsonObject> items;
    bool posiblementeCortado = false;
};

// The client of the purchase-voucher endpoints ("/comprobantes" and the
// stored files, under "/api/auth"). Voucher rows come back as the service's
// JSON objects. Every call has a deadline; creates, confirmations,
// certificates and uploads leave once (the HTTP base) and their failures
// are read with writeOutcome().
class ComprobantesApi : public ApiClient
{
public:
    static constexpr std::chrono::milliseconds kDeadline{60000};
    static constexpr std::chrono::milliseconds kDeadlineDescarga{90000};
    static constexpr std::chrono::milliseconds kDeadlineExtraccion{420000};

    ComprobantesApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId,
                    std::chrono::milliseconds deadline = kDeadline);

    // The longer limits of a file download and of a file extraction.
    void setDeadlinesArchivos(std::chrono::milliseconds descarga, std::chrono::milliseconds extraccion);

    QCoro::Task<ComprobantesListados> listar(int limit, QString sentido = QStringLiteral("compra"));
    QCoro::Task<QJsonObject> obtener(qint64 idComprobante);
    // The stored voucher (`data`), as a draft.
    QCoro::Task<QJsonObject> crear(ComprobanteCompraCuerpo cuerpo);
    QCoro::Task<QJsonObject> actualizarBorrador(qint64 idComprobante, ComprobanteCompraCuerpo cuerpo);
    // With amounts per expense, `montos_por_gasto` in their order.
    QCoro::Task<QJsonObject> confirmar(qint64 idComprobante, ImportesPorGasto montosPorGasto = {});
    QCoro::Task<QJsonObject> previewConfirmar(qint64 idComprobante);
    QCoro::Task<QJsonObject> generarConstanciaSustento(qint64 idGasto, Decimal monto, QString motivo, QString moneda,
                                                       std::optional<qint64> idPago = std::nullopt,
                                                       std::optional<qint64> idComprobanteReferencia = std::nullopt);

    // These four answer a refusal with nothing, never with an error.
    QCoro::Task<std::optional<QJsonObject>> sugerirPrecioUnitario(qint64 idEconomico, QString rucProveedor = {});
    QCoro::Task<QList<QJsonObject>> listarCandidatosProveedor(qint64 idEconomico);
    QCoro::Task<QSet<QString>> listarRucsExcluidosOtroEconomico(qint64 idEconomico);
    QCoro::Task<std::optional<QByteArray>> downloadArchivo(qint64 idArchivo);

    // A stored attachment; the answer holds its "id_archivo". No content
    // type sends the bytes as "application/octet-stream"; a type that is not
    // "type/subtype" (parameters allowed) is refused before anything leaves.
    QCoro::Task<QJsonObject> uploadAdjunto(QByteArray bytes, QString fileName,
                                           std::optional<QString> contentType = std::nullopt);
    // A voucher's XML, sent as "application/xml".
    QCoro::Task<QJsonObject> uploadXmlFiscal(QByteArray bytes, QString fileName);
    // The fields the service reads from a scanned or uploaded voucher (`data`).
    QCoro::Task<QJsonObject> extraerArchivo(QByteArray bytes, QString fileName);

private:
    QCoro::Task<QJsonObject> upload(QString path, MultipartFile file, QString failurePrefix);
    // A JSON write whose answer's `data` is the record; failures worded by `prefix` and `reglaB`.
    QCoro::Task<QJsonObject> escribir(QByteArray method, QUrl url, QByteArray body, QString prefix, bool reglaB,
                                      QString queSeGuarda);
    CallOptions options() const;

    std::chrono::milliseconds m_deadline;
    std::chrono::milliseconds m_deadlineDescarga = kDeadlineDescarga;
    std::chrono::milliseconds m_deadlineExtraccion = kDeadlineExtraccion;
};

// The error detail of a create, update, certificate or extraction: the
// text of a JSON `detail`, else the body.
QString comprobantesDetalleErrorA(const QByteArray &body);
// The same for a confirmation and its preview: a `detail` object gives its
// `mensaje`, else its `error_code`, else its JSON text.
QString comprobantesDetalleErrorB(const QByteArray &body);
