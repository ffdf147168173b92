/*
 * Declares the static functions that turn an id, in some cases with a document kind, into an
 * endpoint path. Short paths serve as stems for longer ones: base() leads to a by-id path, which
 * leads to its actions. The class has no data, so no instance is needed. The results have the form
 * that FacturacionApi::urlFor takes as its path.
 */
#pragma once

#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QString>
#include <QtGlobal>

// The paths (without origin) of the billing endpoints that depend on an id or
// a document kind. Plain joining: ids in decimal with their sign, nothing
// checked, escaped, added or stripped.
class FacturacionContracts
{
public:
    static QString base();

    // This group needs the kind as well as the id, because the kind selects the collection the id
    // is looked up in.
    static QString documents(FactDocumentType type);
    static QString documentById(FactDocumentType type, qint64 id);
    static QString downloadPdf(FactDocumentType type, qint64 id);
    static QString downloadXml(FactDocumentType type, qint64 id);
    static QString downloadCdr(FactDocumentType type, qint64 id);
    static QString reenviar(FactDocumentType type, qint64 id);

    static QString guiaById(qint64 id);
    static QString guiaEstado(qint64 id);
    static QString guiaPdf(qint64 id);
    static QString guiaXml(qint64 id);

    // These take the service's id, even where the action concerns a document or a file.
    static QString servicioDownloadPdf(qint64 idServicio);
    static QString servicioDownloadXml(qint64 idServicio);
    static QString servicioAdjuntarPdf(qint64 idServicio);
    static QString servicioAdjuntarXml(qint64 idServicio);
    static QString servicioOmitirPdf(qint64 idServicio);
    static QString servicioVincularDocumento(qint64 idServicio);
    static QString servicioVincularLibro(qint64 idServicio);
    static QString servicioCandidatosLibro(qint64 idServicio);
    static QString servicioEstadoFiscal(qint64 idServicio);
    // Also keyed by the service, but with the id as the last segment.
    static QString prepararFactura(qint64 idServicio);
    static QString emitirFacturaServicio(qint64 idServicio);

    static QString cotizacionById(qint64 id);
    static QString cotizacionPdf(qint64 id);
    static QString cotizacionAceptar(qint64 id);
    static QString cotizacionEnviar(qint64 id);
    static QString cotizacionConvertir(qint64 id);
    static QString cotizacionEstado(qint64 id);
    static QString cotizacionRechazar(qint64 id);

    // Passing this path to urlFor together with a query would drop id_cliente, because a given
    // query replaces the path's own.
    static QString modeloFacturacionById(qint64 id);
    // Carries its own query ("?id_cliente="): sent as a path, never re-encoded.
    static QString modelosFacturacionContextoPlantilla(qint64 idCliente);

    static QString webhookById(qint64 id);
    static QString webhookDeliveries(qint64 id);
    static QString webhookTest(qint64 id);

    static QString voidedDocumentById(qint64 id);
    static QString voidedDocumentEstado(qint64 id);
    static QString voidedDocumentEnviar(qint64 id);
    // Only these two actions exist for daily summaries; there is no by-id path.
    static QString dailySummaryEstado(qint64 id);
    static QString dailySummaryEnviar(qint64 id);
};
