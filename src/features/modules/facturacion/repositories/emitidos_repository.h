#pragma once

#include "core/api/ordered_json.h"
#include "features/modules/facturacion/models/documento_filtros.h"
#include "features/modules/facturacion/models/nota_documento.h"
#include "features/modules/facturacion/models/sunat_documento.h"
#include "features/modules/facturacion/services/reenvio_service.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <qcoro/qcorotask.h>

#include <chrono>

class ComprobantesFacturacionApi;
class OperacionesFacturacionApi;

// The issued documents and their notes over the invoices client (resends over
// the operations client), each call
// under its time-out (the platform's TimeoutException, no text of its own).
// Notes are sent once per call, never retried.
class EmitidosRepository
{
public:
    struct Timeouts
    {
        std::chrono::milliseconds lista{45000};
        std::chrono::milliseconds detalle{20000};
        std::chrono::milliseconds reenvio{ReenvioService::kTimeout};
    };

    EmitidosRepository(ComprobantesFacturacionApi &api, OperacionesFacturacionApi &operaciones);
    EmitidosRepository(ComprobantesFacturacionApi &api, OperacionesFacturacionApi &operaciones, Timeouts timeouts);

    QCoro::Task<PaginatedResult<SunatDocumento>> listarEmitidos(DocumentoFiltros filtros);
    QCoro::Task<SunatDocumento> obtenerDetalle(qint64 id, FactDocumentType tipo);
    QCoro::Task<QByteArray> descargarPdf(qint64 id, FactDocumentType tipo);
    QCoro::Task<QByteArray> descargarXml(qint64 id, FactDocumentType tipo);
    QCoro::Task<QJsonObject> crearNotaCredito(OrderedJsonObject payload);
    QCoro::Task<QJsonObject> crearNotaDebito(OrderedJsonObject payload);
    QCoro::Task<QList<NotaMotivoCatalogo>> listarMotivosNota(bool esCredito);

    // The resend button of a document's detail uses this one.
    ReenvioService &reenvioService() { return m_reenvio; }

private:
    ComprobantesFacturacionApi &m_api;
    Timeouts m_timeouts;
    ReenvioService m_reenvio;
};
