#pragma once

#include "core/api/api_client.h"
#include "core/api/write_outcome.h"
#include "core/formatting/decimal.h"
#include "features/modules/facturacion/models/candidatos_libro_servicio.h"
#include "features/modules/facturacion/models/factura_preensamblada.h"
#include "features/modules/facturacion/models/factura_servicio_parametros.h"
#include "features/modules/facturacion/models/facturacion_emitido.h"
#include "features/modules/facturacion/models/facturacion_pendiente.h"
#include "features/modules/facturacion/models/guia_catalogos.h"
#include "features/modules/facturacion/models/guia_registrada_externa.h"
#include "features/modules/facturacion/services/fact_document_type.h"

#include "core/api/ordered_json.h"
#include "features/modules/facturacion/models/bancarizacion.h"
#include "features/modules/facturacion/models/documento_filtros.h"
#include "features/modules/facturacion/models/nota_documento.h"
#include "features/modules/facturacion/models/reenvio_cola.h"
#include "features/modules/facturacion/models/sunat_documento.h"
#include "features/modules/facturacion/models/cotizacion_resumen.h"
#include "features/modules/facturacion/models/facturacion_webhook.h"
#include "features/modules/facturacion/models/modelo_facturacion.h"
#include "features/modules/facturacion/models/plantilla_contexto_ejemplo.h"
#include "features/modules/facturacion/models/operacion_baja.h"
#include "features/modules/facturacion/models/operacion_resumen.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace tst_facturacion_api {
class TstFacturacionApi;
}

// A failed billing call: one Spanish message, chosen by the client's fixed
// order of the reply's fields. It keeps the reply's status, never its body.
class FacturacionApiException : public AppException, public AnsweredFailure
{
public:
    FacturacionApiException(int statusCode, QString message, AnswerFacts hechos)
        : AppException(std::move(message)), AnsweredFailure(hechos), m_statusCode(statusCode) {}
    FacturacionApiException(int statusCode, QString message)
        : FacturacionApiException(statusCode, std::move(message), AnswerFacts{statusCode, true, true}) {}
    int statusCode() const { return m_statusCode; }

private:
    int m_statusCode;
};

// How an endpoint reads its reply body.
enum class FacturacionDecoder {
    // A JSON object; anything else becomes {"ok": false, "error": the client's text}.
    jsonObject,
    // A JSON object; anything else becomes an empty map.
    map,
};

// What every list row read through the client passes through.
using FacturacionRowNormalizer = std::function<QJsonObject(const QJsonObject &)>;

// The text a billing controller keeps of a failure: its text without the
// first "Exception: ". A time-out or a connection that was never made (or
// broke off) gives a text that the billing matchers and mensajeErrorAmigable
// read as a network failure; Qt's own description ("Connection refused")
// would read as a database one.
QString textoFalloFacturacion(const std::exception_ptr &error);

// The one client of the billing service ("/api/v1/facturacion"). Paths follow
// the base URL as they are (joinPlain); queries are form-encoded, an empty
// value as its bare key. Both providers are asked on every request, the token
// first. Requests run under the client's lifetime, so a logout or the
// client's end stops them with CancelledException.
class FacturacionApi : public ApiClient
{
public:
    // The whole-call deadline when a caller gives none. A caller with a longer
    // limit of its own (files, the panel: 90 s) passes it, so the client never
    // cuts the caller's time-out short.
    static constexpr std::chrono::milliseconds kDeadline{60000};

    FacturacionApi(QString baseUrl, TokenProvider getToken, OrgIdProvider getOrgId);

    // "pdf", "xml" or "cdr" of an issued document; any other format fails
    // with "Formato no soportado: <format>" and sends nothing.
    QCoro::Task<QByteArray> downloadBinary(QString formato, qint64 id, FactDocumentType tipo,
                                           std::chrono::milliseconds deadline = kDeadline);
    // "pdf" or "xml" of a service's voucher; `soloXmlSubido` asks for the uploaded XML only.
    QCoro::Task<QByteArray> downloadServicioBinary(qint64 idServicio, QString formato, bool soloXmlSubido,
                                                   std::chrono::milliseconds deadline = kDeadline);

    // The sentence for a failed emission.
    static QString mensajeUsuarioFacturacion(const QJsonObject &map);

    // A number's value; any other value's text (none: ""), blanks around it
    // allowed, read in the C locale ("," is no decimal point); 0 when it does
    // not read or is not finite.
    static double toDoubleStatic(const QJsonValue &value);
    // The same rule into a decimal (ten-thousandths), for amounts.
    static Decimal toDecimalStatic(const QJsonValue &value);
    // A value read as an object: an object, or a text that decodes to one
    // (nested objects sometimes travel as JSON text); anything else is none.
    static std::optional<QJsonObject> coerceJsonMap(const QJsonValue &value);

    // ---- issued documents, notes, resends and bancarización ----
    QCoro::Task<PaginatedResult<SunatDocumento>> listarEmitidosPaginados(DocumentoFiltros filtros);
    QCoro::Task<SunatDocumento> obtenerDocumento(qint64 id, FactDocumentType tipo);
    // Sent once, never retried. A 2xx reply whose "ok" is false fails with
    // mensajeUsuarioFacturacion's text: a refusal is never a success.
    QCoro::Task<QJsonObject> crearNotaCredito(OrderedJsonObject body);
    QCoro::Task<QJsonObject> crearNotaDebito(OrderedJsonObject body);
    // Never fails but for a cancellation: any failure or a reply without a
    // list gives the built-in motives of the kind asked.
    QCoro::Task<QList<NotaMotivoCatalogo>> listarMotivosNota(bool esCredito);
    // Sent once, never retried; "ok" false fails as for the notes.
    QCoro::Task<QJsonObject> reenviarDocumento(qint64 id, FactDocumentType tipo);
    QCoro::Task<void> crearAlertaAtencionEmision(QString codigo, QString cuerpo, QString externalId,
                                                 std::optional<qint64> idServicio, QString numeroCompleto,
                                                 QString titulo);
    QCoro::Task<ReenvioPendientesRespuesta> listarPendientesReenvio(int limit, int offset = 0);
    QCoro::Task<BancarizacionEstadisticas> obtenerEstadisticasBancarizacion(QString fechaDesde, QString fechaHasta);
    QCoro::Task<QList<DocumentoSinBancarizacion>> listarDocumentosSinBancarizacion(QString fechaDesde,
                                                                                  QString fechaHasta);
    QCoro::Task<QList<BancarizacionMedioPago>> listarMediosPagoBancarizacion();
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

    // ---- dispatch guides ----
    static constexpr int kLimiteGuias = 50;
    static constexpr int kLimiteGrtRegistradas = 400;

    // Normalised rows. A given text is sent even when empty (its bare key).
    QCoro::Task<QList<QJsonObject>> listarGuias(std::optional<QString> fechaDesde, std::optional<QString> fechaHasta,
                                                std::optional<QString> tipo, int limit = kLimiteGuias,
                                                std::optional<QString> sunatStatus = std::nullopt,
                                                std::chrono::milliseconds deadline = kDeadline);
    // One normalised guide row found in the answer; an answer without one fails.
    QCoro::Task<QJsonObject> obtenerGuia(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> consultarEstadoGuia(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    // Sent once; a refusal inside a 2xx answer fails.
    QCoro::Task<QJsonObject> crearGuiaRemision(OrderedJsonObject body, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> crearGuiaTransportista(OrderedJsonObject body,
                                                    std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> actualizarGuia(qint64 id, OrderedJsonObject body,
                                            std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QByteArray> downloadGuiaPdf(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QByteArray> downloadGuiaXml(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QList<GuiaRegistradaExterna>> listarGrtRegistradasExternas(
        std::chrono::milliseconds deadline = kDeadline);
    // The service's transfer motives; any failure but a cancellation gives an empty list.
    QCoro::Task<QList<GuiaCatalogoOpcion>> listarCatalogoGuia(std::chrono::milliseconds deadline = kDeadline);
    // The service's list, or the built-in one when it gives none.
    QCoro::Task<QList<GuiaCatalogoOpcion>> listarMotivosTrasladoGuia(std::chrono::milliseconds deadline = kDeadline);

    // ---- billing templates, quotes and webhooks ----
    // A 2xx answer's "data" rows; an absent "data" is no templates. Rows
    // that are no objects, or an ill-typed id, fail the whole list.
    QCoro::Task<QList<ModeloFacturacion>> obtenerModelosFacturacion(std::chrono::milliseconds deadline = kDeadline);
    // The editor's body goes as written, keys in its order.
    QCoro::Task<ModeloFacturacion> crearModeloFacturacion(OrderedJsonObject body,
                                                          std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<ModeloFacturacion> actualizarModeloFacturacion(qint64 id, OrderedJsonObject body,
                                                               std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<void> eliminarModeloFacturacion(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    // A client's example trip for the template preview; an
    // "id_servicio_ejemplo" that is neither a number nor null fails.
    QCoro::Task<PlantillaContextoEjemplo> obtenerContextoPlantilla(qint64 idCliente,
                                                                   std::chrono::milliseconds deadline = kDeadline);

    // The quote calls answer with the relay envelope whatever the status (a
    // body that is no JSON becomes {"ok": false, "error": …}); the caller judges it.
    QCoro::Task<QJsonObject> cotizacionObtener(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionCrear(OrderedJsonObject body, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionActualizarParcial(qint64 id, OrderedJsonObject body,
                                                         std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionEnviar(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionAceptar(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionRechazar(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionActualizarEstado(qint64 id, QString estado,
                                                        std::chrono::milliseconds deadline = kDeadline);
    // Turns the quote into a voucher: sent once, never retried.
    QCoro::Task<QJsonObject> cotizacionConvertir(OrderedJsonObject body, qint64 id,
                                                 std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QJsonObject> cotizacionesPendientesConversion(std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QByteArray> downloadCotizacionPdf(qint64 id, std::chrono::milliseconds deadline = kDeadline);

    // Creation and update refuse a "url" that is not https ("La URL del
    // webhook debe usar https://.") and send nothing. The creation is sent
    // once, never retried: a duplicate would deliver every event twice.
    QCoro::Task<QList<FacturacionWebhook>> listarWebhooks(std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<FacturacionWebhook> crearWebhook(FacturacionWebhookEntrada entrada,
                                                 std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<FacturacionWebhook> actualizarWebhook(qint64 id, FacturacionWebhookEntrada entrada,
                                                      std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<void> eliminarWebhook(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    // The unwrapped answer: its "success" and "error" tell the test's outcome.
    QCoro::Task<QJsonObject> probarWebhook(qint64 id, std::chrono::milliseconds deadline = kDeadline);
    // The first page only (the service offers no other): `enLimite` says it came back full.
    QCoro::Task<FacturacionWebhookEntregas> listarWebhookEntregas(qint64 id,
                                                                  std::chrono::milliseconds deadline = kDeadline);

    // ---- operations dashboard, voiding communications and daily summaries ----
    // The page size of the RA and RC lists.
    static constexpr int kPorPaginaOperaciones = 100;

    // "mes" for a month; else "desde"/"hasta" of the reference month's year
    // (today in Lima for the current year, else 31 December).
    static url_rules::QueryItems queryPanelPeriodo(const std::optional<QString> &mesReferencia,
                                                   const std::optional<QString> &mes);
    QCoro::Task<QJsonObject> obtenerPanelLiteRaw(std::optional<QString> mesReferencia, std::optional<QString> mes,
                                                 std::chrono::milliseconds deadline = kDeadline);
    // None for a refused status, an answer that is no JSON or a broken
    // transfer; only a cancellation or the deadline fails.
    QCoro::Task<std::optional<QJsonObject>> obtenerEstadoSunatPeriodo(std::optional<QString> mesReferencia,
                                                                      std::optional<QString> mes,
                                                                      std::chrono::milliseconds deadline = kDeadline);
    QCoro::Task<QList<QJsonObject>> listarDocumentosTipoPeriodo(QString fechaDesde, QString fechaHasta, int porPagina,
                                                                FactDocumentType tipo, int pagina = 1,
                                                                std::chrono::milliseconds deadline = kDeadline);
    // Normalised rows of one page (100 rows a page).
    QCoro::Task<QList<QJsonObject>> listarBajas(QString mes, int pagina = 1);
    QCoro::Task<QJsonObject> obtenerBaja(qint64 id);
    QCoro::Task<QJsonObject> obtenerEstadoBaja(qint64 id);
    // The four below are sent once, never retried; a 2xx reply whose "ok" is
    // false fails with mensajeUsuarioFacturacion's text.
    QCoro::Task<QJsonObject> enviarBaja(qint64 id);
    QCoro::Task<QJsonObject> crearBaja(QList<BajaDetalle> detalles, QString fechaGeneracion);
    QCoro::Task<QList<QJsonObject>> listarResumenes(QString mes, int pagina = 1);
    // The decoded reply, not unwrapped; "ok" false fails.
    QCoro::Task<QJsonObject> obtenerEstadoResumen(qint64 id);
    QCoro::Task<QJsonObject> enviarResumenDiario(qint64 id);
    QCoro::Task<QJsonObject> crearResumenDiario(QString fechaResumen, bool enviarAutomatico);
    QCoro::Task<QJsonObject> crearResumenAnulacionBoletas(QList<ResumenAnulacionBoleta> boletas, QString fechaResumen);

private:
    friend class tst_facturacion_api::TstFacturacionApi;

    struct Reply
    {
        int status = 0;
        QJsonObject map;
        // The body was a JSON object (not the decoder's stand-in).
        bool decoded = false;
        // The body held more than blanks.
        bool conCuerpo = false;

        // What the outcome rule reads of this answer; a 2xx that is no JSON object is unreadable.
        AnswerFacts hechos() const { return AnswerFacts{status, conCuerpo, decoded || !(status >= 200 && status < 300)}; }
    };

    // base URL + path; a given query replaces the path's own.
    QUrl urlFor(const QString &path) const;
    QUrl urlFor(const QString &path, const url_rules::QueryItems &query) const;

    // Sends and decodes; any status.
    QCoro::Task<Reply> exchange(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                FacturacionDecoder decoder, std::chrono::milliseconds deadline);
    // A refused status fails with errorFromResponse; a success must carry a
    // JSON object under `jsonObject` (never an empty record or list in its
    // place). The payload unwrapped.
    QCoro::Task<QJsonObject> requestObject(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                           FacturacionDecoder decoder, std::chrono::milliseconds deadline);
    QCoro::Task<QList<QJsonObject>> requestList(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                                FacturacionDecoder decoder, std::chrono::milliseconds deadline);
    // For the endpoints whose service may refuse inside a 2xx reply.
    QCoro::Task<QJsonObject> requestAsserted(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                             FacturacionDecoder decoder, std::chrono::milliseconds deadline);
    QCoro::Task<QByteArray> fetchBytes(QUrl url, QString formato, std::chrono::milliseconds deadline);
    QCoro::Task<QJsonObject> enviarEmision(QString path, std::optional<QByteArray> body);

    static Reply decode(int status, const QByteArray &body, FacturacionDecoder decoder);
    static QJsonObject decodeJsonObject(const QByteArray &body);
    static QJsonObject decodeMap(const QByteArray &body);
    static QJsonObject unwrapFacturacionPayload(const QJsonObject &map);
    static QList<QJsonObject> extractListPayload(const QJsonObject &map, const FacturacionRowNormalizer &normalize);
    static QList<QJsonObject> coerceMapList(const QJsonValue &value, const FacturacionRowNormalizer &normalize);
    static QString errorFromResponse(int status, const QJsonObject &map);
    static std::optional<QString> formatValidationErrores(const QJsonObject &errores);
    static std::optional<QString> upstreamDetailFromBillingProxy(const QJsonObject &map);
    // A status outside 2xx fails with errorFromResponse; a 2xx that refuses
    // (refusedInSuccess) with `palabras`, by default the proxy's upstream
    // detail, then `public_error`, then errorFromResponse.
    static void rechazarSiRehusa(const Reply &reply,
                                 const std::function<QString(const QJsonObject &)> &palabras = {});

    // The "items" of a list that cannot be paged: a 2xx answer whose "ok"
    // is not false, else the refusal's text; an element that is no object
    // fails the whole list.
    static QList<QJsonObject> itemsSinPaginas(const Reply &reply);
    // A guide detail or state answer's row, normalised; `sinFila` when it holds none.
    static QJsonObject guiaDetalleDesdeRespuesta(const QJsonObject &unwrapped, const QString &sinFila);
    // POST sent once; refused status or "ok" false fails; `desenvolver` unwraps the payload.
    QCoro::Task<QJsonObject> enviarOperacionUnaVez(QString path, std::optional<QByteArray> body, bool desenvolver);
};
