#pragma once

#include "features/modules/facturacion/base/api/facturacion_api.h"

#include "core/api/ordered_json.h"
#include "features/modules/facturacion/comprobantes/models/candidatos_libro_servicio.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/base/models/factura_preensamblada.h"
#include "features/modules/facturacion/comprobantes/models/factura_servicio_parametros.h"
#include "features/modules/facturacion/base/models/facturacion_emitido.h"
#include "features/modules/facturacion/base/models/facturacion_pendiente.h"
#include "features/modules/facturacion/comprobantes/models/nota_documento.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

// The billing client of invoices and notes: issuing from a service, the
// issued documents, their notes and downloads, and a service's linked voucher.
class ComprobantesFacturacionApi : public FacturacionApi
{
public:
    ComprobantesFacturacionApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId)
        : FacturacionApi(std::move(baseUrl), std::move(getToken), std::move(getOrgId)) {}

    // "pdf", "xml" or "cdr" of an issued document; any other format fails
    // with "Formato no soportado: <format>" and sends nothing.
    QCoro::Task<QByteArray> downloadBinary(QString formato, qint64 id, FactDocumentType tipo,
                                           std::chrono::milliseconds deadline = kDeadline);
    // "pdf" or "xml" of a service's voucher; `soloXmlSubido` asks for the uploaded XML only.
    QCoro::Task<QByteArray> downloadServicioBinary(qint64 idServicio, QString formato, bool soloXmlSubido,
                                                   std::chrono::milliseconds deadline = kDeadline);

    // ---- issued documents and notes ----
    QCoro::Task<PaginatedResult<SunatDocumento>> listarEmitidosPaginados(DocumentoFiltros filtros);
    QCoro::Task<SunatDocumento> obtenerDocumento(qint64 id, FactDocumentType tipo);
    // Sent once, never retried. A 2xx reply whose "ok" is false fails with
    // mensajeUsuarioFacturacion's text: a refusal is never a success.
    QCoro::Task<QJsonObject> crearNotaCredito(OrderedJsonObject body);
    QCoro::Task<QJsonObject> crearNotaDebito(OrderedJsonObject body);
    // Never fails but for a cancellation: any failure or a reply without a
    // list gives the built-in motives of the kind asked.
    QCoro::Task<QList<NotaMotivoCatalogo>> listarMotivosNota(bool esCredito);
    // ---- invoicing inbox and service invoicing ----
    // These lists cannot be paged: a list of this many rows may be cut.
    static constexpr int kLimitePendientes = 200;
    static constexpr int kLimiteRegistradosExternos = 200;

    // The services waiting for their voucher. Fails on a refusal, on "ok"
    // false, on an "items" that is no list and on an ill-typed row.
    QCoro::Task<QList<FacturacionPendiente>> listarPendientes(std::chrono::milliseconds deadline = kDeadline);
    // The vouchers registered outside the app, under the same rules.
    QCoro::Task<QList<FacturacionEmitido>> listarRegistradosExternos(std::chrono::milliseconds deadline = kDeadline);
    // The invoice the service assembles for review; its "data", or the whole answer.
    QCoro::Task<FacturaPreensamblada> prepararFactura(qint64 idServicio, FacturaServicioParametros parametros,
                                                      std::chrono::milliseconds deadline = kDeadline);
    // Sent once: a 2xx answer comes back as decoded; a refusal inside it
    // (ok, exito, success or estado false) throws in mensajeUsuarioFacturacion's words.
    QCoro::Task<QJsonObject> emitirFacturaServicio(qint64 idServicio, FacturaServicioParametros parametros,
                                                   std::chrono::milliseconds deadline = kDeadline);
    // Sent once: a 2xx answer comes back unwrapped; a refusal inside it throws
    // in mensajeUsuarioFacturacion's words, and one that is no JSON throws as
    // unreadable (the voucher may exist).
    QCoro::Task<QJsonObject> crearComprobante(OrderedJsonObject payload, FactDocumentType tipo,
                                              std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> adjuntarPdfServicio(qint64 idServicio, qint64 idArchivo,
                                                 std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> adjuntarXmlServicio(qint64 idServicio, qint64 idArchivo,
                                                 std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> omitirPdfServicio(qint64 idServicio, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> vincularDocumentoSire(qint64 idServicio, DocumentoSireVinculo documento,
                                                   std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> vincularLibroSire(qint64 idServicio, qint64 idRowContaSireVentas,
                                               std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<CandidatosLibroServicio> listarCandidatosLibroServicio(qint64 idServicio,
                                                                      std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<EstadoFiscalServicio> obtenerEstadoFiscal(qint64 idServicio,
                                                          std::chrono::milliseconds deadline = kDeadline);
    // Suggestions: any answer that holds no list gives an empty one; only a
    // broken transfer or the deadline fails.
    QCoro::Task<QStringList> listarDescripcionesHistoricas(std::chrono::milliseconds deadline = kDeadline);

private:
    QCoro::Task<QJsonObject> accionServicio(QUrl url, std::optional<QByteArray> body,
                                            std::chrono::milliseconds deadline);
};
