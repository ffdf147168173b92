/*
 * Builds billing endpoint paths as strings, in layers: base() gives the common prefix, a by-id
 * function or file-local helper adds the resource and its id, and the action functions append a
 * fixed tail. A change to a shared prefix or resource segment therefore reaches the paths built on
 * it. Nothing here keeps state or sends a request, so calls may come in any order.
 */
#include "features/modules/facturacion/base/api/facturacion_contracts.h"

namespace {

// QString::number ignores the locale and writes no group separators, so 1234567 gives "1234567".
// The ids in these paths all pass through here, including the one in a query.
QString n(qint64 id)
{
    return QString::number(id);
}

// The tail must bring its own leading slash, as none is put after the id: 15 with "/estado-fiscal"
// gives "/api/v1/facturacion/servicios/15/estado-fiscal".
QString servicio(qint64 id, const QString &tail)
{
    return FacturacionContracts::base() + QStringLiteral("/servicios/") + n(id) + tail;
}

// Starts from the public by-id path, so the resource segment is spelled in one place and the
// actions follow it.
QString cotizacion(qint64 id, const QString &tail)
{
    return FacturacionContracts::cotizacionById(id) + tail;
}

} // namespace

// Has no slash at the end; the callers here add one before their own segment, and a trailing slash
// would double it.
QString FacturacionContracts::base()
{
    return QStringLiteral("/api/v1/facturacion");
}

// The kind alone picks the collection segment, through segmento(). The slash is added here, so the
// segment has to come without one.
QString FacturacionContracts::documents(FactDocumentType type)
{
    return base() + QLatin1Char('/') + type.segmento();
}

// The id counts within its kind's collection, so the same number under another type names another
// path. The downloads and reenviar extend this result.
QString FacturacionContracts::documentById(FactDocumentType type, qint64 id)
{
    return documents(type) + QLatin1Char('/') + n(id);
}

QString FacturacionContracts::downloadPdf(FactDocumentType type, qint64 id)
{
    return documentById(type, id) + QStringLiteral("/download-pdf");
}

QString FacturacionContracts::downloadXml(FactDocumentType type, qint64 id)
{
    return documentById(type, id) + QStringLiteral("/download-xml");
}

QString FacturacionContracts::downloadCdr(FactDocumentType type, qint64 id)
{
    return documentById(type, id) + QStringLiteral("/download-cdr");
}

QString FacturacionContracts::reenviar(FactDocumentType type, qint64 id)
{
    return documentById(type, id) + QStringLiteral("/reenviar");
}

// The segment is fixed here and does not come from segmento(), so a change to a document kind's
// segment leaves the guide paths as they are.
QString FacturacionContracts::guiaById(qint64 id)
{
    return base() + QStringLiteral("/dispatch-guides/") + n(id);
}

QString FacturacionContracts::guiaEstado(qint64 id)
{
    return guiaById(id) + QStringLiteral("/estado");
}

QString FacturacionContracts::guiaPdf(qint64 id)
{
    return guiaById(id) + QStringLiteral("/download-pdf");
}

QString FacturacionContracts::guiaXml(qint64 id)
{
    return guiaById(id) + QStringLiteral("/download-xml");
}

// Takes the id of the service, not of a document: 15 gives
// "/api/v1/facturacion/servicios/15/download-pdf", while downloadPdf needs a kind and a document
// id.
QString FacturacionContracts::servicioDownloadPdf(qint64 idServicio)
{
    return servicio(idServicio, QStringLiteral("/download-pdf"));
}

QString FacturacionContracts::servicioDownloadXml(qint64 idServicio)
{
    return servicio(idServicio, QStringLiteral("/download-xml"));
}

QString FacturacionContracts::servicioAdjuntarPdf(qint64 idServicio)
{
    return servicio(idServicio, QStringLiteral("/adjuntar-pdf"));
}

QString FacturacionContracts::servicioAdjuntarXml(qint64 idServicio)
{
    return servicio(idServicio, QStringLiteral("/adjuntar-xml"));
}

QString FacturacionContracts::servicioOmitirPdf(qint64 idServicio)
{
    return servicio(idServicio, QStringLiteral("/omitir-pdf"));
}

QString FacturacionContracts::servicioVincularDocumento(qint64 idServicio)
{
    return servicio(idServicio, QStringLiteral("/vincular-documento"));
}

QString FacturacionContracts::servicioVincularLibro(qint64 idServicio)
{
    return servicio(idServicio, QStringLiteral("/vincular-libro"));
}

QString FacturacionContracts::servicioCandidatosLibro(qint64 idServicio)
{
    return servicio(idServicio, QStringLiteral("/candidatos-libro"));
}

QString FacturacionContracts::servicioEstadoFiscal(qint64 idServicio)
{
    return servicio(idServicio, QStringLiteral("/estado-fiscal"));
}

// Here the action comes before the id, so servicio() cannot build it: 15 gives
// "/api/v1/facturacion/preparar/15".
QString FacturacionContracts::prepararFactura(qint64 idServicio)
{
    return base() + QStringLiteral("/preparar/") + n(idServicio);
}

// Same order as prepararFactura, action first and the service's id last.
QString FacturacionContracts::emitirFacturaServicio(qint64 idServicio)
{
    return base() + QStringLiteral("/emitir/") + n(idServicio);
}

QString FacturacionContracts::cotizacionById(qint64 id)
{
    return base() + QStringLiteral("/cotizaciones/") + n(id);
}

QString FacturacionContracts::cotizacionPdf(qint64 id)
{
    return cotizacion(id, QStringLiteral("/download-pdf"));
}

QString FacturacionContracts::cotizacionAceptar(qint64 id)
{
    return cotizacion(id, QStringLiteral("/aceptar"));
}

QString FacturacionContracts::cotizacionEnviar(qint64 id)
{
    return cotizacion(id, QStringLiteral("/enviar"));
}

QString FacturacionContracts::cotizacionConvertir(qint64 id)
{
    return cotizacion(id, QStringLiteral("/convertir"));
}

QString FacturacionContracts::cotizacionEstado(qint64 id)
{
    return cotizacion(id, QStringLiteral("/estado"));
}

QString FacturacionContracts::cotizacionRechazar(qint64 id)
{
    return cotizacion(id, QStringLiteral("/rechazar"));
}

QString FacturacionContracts::modeloFacturacionById(qint64 id)
{
    return base() + QStringLiteral("/modelos-facturacion/") + n(id);
}

// The id ends up as a query value, not a path segment: 8 gives a path ending in
// "contexto-plantilla?id_cliente=8". Nothing may be appended as a further segment, since it would
// land inside the query.
QString FacturacionContracts::modelosFacturacionContextoPlantilla(qint64 idCliente)
{
    return base() + QStringLiteral("/modelos-facturacion/contexto-plantilla?id_cliente=") + n(idCliente);
}

QString FacturacionContracts::webhookById(qint64 id)
{
    return base() + QStringLiteral("/webhooks/") + n(id);
}

QString FacturacionContracts::webhookDeliveries(qint64 id)
{
    return webhookById(id) + QStringLiteral("/deliveries");
}

QString FacturacionContracts::webhookTest(qint64 id)
{
    return webhookById(id) + QStringLiteral("/test");
}

QString FacturacionContracts::voidedDocumentById(qint64 id)
{
    return base() + QStringLiteral("/voided-documents/") + n(id);
}

QString FacturacionContracts::voidedDocumentEstado(qint64 id)
{
    return voidedDocumentById(id) + QStringLiteral("/estado");
}

QString FacturacionContracts::voidedDocumentEnviar(qint64 id)
{
    return voidedDocumentById(id) + QStringLiteral("/enviar");
}

// Daily summaries have no by-id function to share, so their segment is written out here and again
// in dailySummaryEnviar; a change must be made in both.
QString FacturacionContracts::dailySummaryEstado(qint64 id)
{
    return base() + QStringLiteral("/daily-summaries/") + n(id) + QStringLiteral("/estado");
}

QString FacturacionContracts::dailySummaryEnviar(qint64 id)
{
    return base() + QStringLiteral("/daily-summaries/") + n(id) + QStringLiteral("/enviar");
}
