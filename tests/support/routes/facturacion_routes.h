/*
 * Spells out billing's paths, which live under /api/v1/facturacion while the other route headers
 * here use /api/auth. Constants cover the fixed addresses; the functions join a collection's
 * prefix, the id in decimal and, where there is one, an action such as /estado. The functions do
 * not build on the constants, so a renamed segment has to be changed in both places. Ids are not
 * checked: zero or a negative number goes into the text as it is. Segments mix Spanish and
 * English, and a function's name may use the other language than its path.
 */
#pragma once

#include <QString>

// Billing's service paths.
// Literal paths on purpose: the tests pin the service's paths apart from the clients.
namespace test_routes {

// Carries no trailing slash, so a segment joined to it has to bring one.
inline const QString kFacturacion = QStringLiteral("/api/v1/facturacion");
inline const QString kFacturacionEmitidos = QStringLiteral("/api/v1/facturacion/emitidos");
inline const QString kFacturacionPanel = QStringLiteral("/api/v1/facturacion/panel");
inline const QString kFacturacionPanelEstadoSunat = QStringLiteral("/api/v1/facturacion/panel/estado-sunat");
inline const QString kFacturacionFacturas = QStringLiteral("/api/v1/facturacion/invoices");
inline const QString kFacturacionBoletas = QStringLiteral("/api/v1/facturacion/boletas");
inline const QString kFacturacionNotasCredito = QStringLiteral("/api/v1/facturacion/credit-notes");
// Sits below credit-notes, the path of kFacturacionNotasCredito, so the two can only be told apart
// by the whole path.
inline const QString kFacturacionMotivosNotaCredito = QStringLiteral("/api/v1/facturacion/credit-notes/catalogs/motivos");
inline const QString kFacturacionNotasDebito = QStringLiteral("/api/v1/facturacion/debit-notes");
inline const QString kFacturacionBajas = QStringLiteral("/api/v1/facturacion/voided-documents");
inline const QString kFacturacionResumenes = QStringLiteral("/api/v1/facturacion/daily-summaries");
inline const QString kFacturacionPendientesReenvio = QStringLiteral("/api/v1/facturacion/pendientes-reenvio");
inline const QString kFacturacionAlertas = QStringLiteral("/api/v1/facturacion/alertas-atencion");
inline const QString kFacturacionBancarizacionEstadisticas =
    QStringLiteral("/api/v1/facturacion/bancarizacion/estadisticas");
inline const QString kFacturacionSinBancarizacion =
    QStringLiteral("/api/v1/facturacion/bancarizacion/reportes/sin-bancarizacion");
inline const QString kFacturacionMediosPago = QStringLiteral("/api/v1/facturacion/bancarizacion/medios-pago");
inline const QString kFacturacionWebhooks = QStringLiteral("/api/v1/facturacion/webhooks");
inline const QString kFacturacionModelos = QStringLiteral("/api/v1/facturacion/modelos-facturacion");
inline const QString kFacturacionContextoPlantilla =
    QStringLiteral("/api/v1/facturacion/modelos-facturacion/contexto-plantilla");
inline const QString kFacturacionDescripcionesHistoricas =
    QStringLiteral("/api/v1/facturacion/catalogos/descripciones-historicas");
inline const QString kFacturacionGuias = QStringLiteral("/api/v1/facturacion/dispatch-guides");
// A sibling of dispatch-guides, not a child of it: the guia functions below build on
// dispatch-guides alone and do not reach this one.
inline const QString kFacturacionGuiasTransportista = QStringLiteral("/api/v1/facturacion/dispatch-guides-transportista");
// The word catalogs stands where guiaPath puts the id, under the same prefix.
inline const QString kFacturacionMotivosTraslado =
    QStringLiteral("/api/v1/facturacion/dispatch-guides/catalogs/transfer-reasons");
inline const QString kFacturacionCotizaciones = QStringLiteral("/api/v1/facturacion/cotizaciones");
inline const QString kFacturacionCotizacionesPorConvertir =
    QStringLiteral("/api/v1/facturacion/cotizaciones/pendientes-conversion");
// Shares its prefix with servicioFacturacionPath, which has a number where this has pendientes.
inline const QString kFacturacionServiciosPendientes = QStringLiteral("/api/v1/facturacion/servicios/pendientes");
inline const QString kFacturacionServiciosRegistradosExternos =
    QStringLiteral("/api/v1/facturacion/servicios/registrados-externos");
inline const QString kFacturacionGrtRegistradasExternas =
    QStringLiteral("/api/v1/facturacion/servicios/grt-registradas-externas");

// The name says factura but the segment is invoices: id 12 gives /api/v1/facturacion/invoices/12.
inline QString facturaPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/invoices/") + QString::number(id);
}

inline QString facturaReenviarPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/invoices/") + QString::number(id) + QStringLiteral("/reenviar");
}

// The PDF is a suffix after the id, so id 12 gives invoices/12/download-pdf.
inline QString facturaPdfPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/invoices/") + QString::number(id) + QStringLiteral("/download-pdf");
}

// Receipts have functions for the XML and for sending again; their list is kFacturacionBoletas,
// the same prefix without its last slash.
inline QString boletaXmlPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/boletas/") + QString::number(id) + QStringLiteral("/download-xml");
}

inline QString boletaReenviarPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/boletas/") + QString::number(id) + QStringLiteral("/reenviar");
}

// The bare path of one voided document; the three functions after it add /estado, /enviar or
// /download-cdr to the same text.
inline QString bajaPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/voided-documents/") + QString::number(id);
}

inline QString bajaEstadoPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/voided-documents/") + QString::number(id) + QStringLiteral("/estado");
}

inline QString bajaEnviarPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/voided-documents/") + QString::number(id) + QStringLiteral("/enviar");
}

inline QString bajaCdrPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/voided-documents/") + QString::number(id) + QStringLiteral("/download-cdr");
}

// Follows the pattern of bajaEstadoPath under daily-summaries; there is no function for a
// summary's bare path.
inline QString resumenEstadoPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/daily-summaries/") + QString::number(id) + QStringLiteral("/estado");
}

inline QString resumenEnviarPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/daily-summaries/") + QString::number(id) + QStringLiteral("/enviar");
}

// Summaries have both /enviar and /reenviar, which differ by two letters; voided documents have
// /enviar alone.
inline QString resumenReenviarPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/daily-summaries/") + QString::number(id) + QStringLiteral("/reenviar");
}

// The bare path also begins the state and download paths of the same guide, so id 4 gives a prefix
// of guiaEstadoPath(4).
inline QString guiaPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/dispatch-guides/") + QString::number(id);
}

inline QString guiaEstadoPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/dispatch-guides/") + QString::number(id) + QStringLiteral("/estado");
}

// A guide's file: `formato` is "pdf" or "xml".
inline QString guiaDescargaPath(qint64 id, const QString &formato)
{
    // The format is joined straight after the hyphen, without a check or a dot: id 4 with "pdf"
    // ends in dispatch-guides/4/download-pdf. An empty one would leave the path ending in the
    // hyphen.
    return QStringLiteral("/api/v1/facturacion/dispatch-guides/") + QString::number(id) + QStringLiteral("/download-") +
           formato;
}

// Here the action comes before the id, the reverse of paths such as invoices/12/reenviar: id 12
// gives preparar/12.
inline QString prepararFacturaPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/preparar/") + QString::number(id);
}

// Action first as well, and not under invoices: id 12 gives emitir/12.
inline QString emitirFacturaServicioPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/emitir/") + QString::number(id);
}

inline QString servicioFacturacionPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/servicios/") + QString::number(id);
}

// Same ending as facturaPdfPath, but under servicios, so the id's collection decides which of the
// two a test needs.
inline QString servicioFacturacionPdfPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/servicios/") + QString::number(id) + QStringLiteral("/download-pdf");
}

inline QString servicioFacturacionXmlPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/servicios/") + QString::number(id) + QStringLiteral("/download-xml");
}

inline QString modeloFacturacionPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/modelos-facturacion/") + QString::number(id);
}

// The bare path of one quotation; the five functions after it add a single action segment to the
// same prefix and id.
inline QString cotizacionPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/cotizaciones/") + QString::number(id);
}

inline QString cotizacionConvertirPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/cotizaciones/") + QString::number(id) + QStringLiteral("/convertir");
}

inline QString cotizacionEstadoPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/cotizaciones/") + QString::number(id) + QStringLiteral("/estado");
}

inline QString cotizacionEnviarPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/cotizaciones/") + QString::number(id) + QStringLiteral("/enviar");
}

inline QString cotizacionAceptarPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/cotizaciones/") + QString::number(id) + QStringLiteral("/aceptar");
}

inline QString cotizacionPdfPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/cotizaciones/") + QString::number(id) + QStringLiteral("/download-pdf");
}

inline QString webhookPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/webhooks/") + QString::number(id);
}

// The last segment is the English deliveries, although the name says Entregas.
inline QString webhookEntregasPath(qint64 id)
{
    return QStringLiteral("/api/v1/facturacion/webhooks/") + QString::number(id) + QStringLiteral("/deliveries");
}

} // namespace test_routes
