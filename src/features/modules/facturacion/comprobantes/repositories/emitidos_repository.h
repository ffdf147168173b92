#pragma once

#include "core/api/ordered_json.h"
#include "features/modules/facturacion/base/models/documento_filtros.h"
#include "features/modules/facturacion/comprobantes/models/nota_documento.h"
#include "features/modules/facturacion/base/models/sunat_documento.h"
#include "features/modules/facturacion/base/domain/reenvio_documento.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class ComprobantesFacturacionApi;

// The issued documents and their notes over the invoices client (the resend
// of one document is handed in by whoever wires the login), each call
// under its time-out (the platform's TimeoutException, no text of its own).
// Notes are sent once per call, never retried.
class EmitidosRepository
{
public:
    struct Timeouts
    {
        std::chrono::milliseconds lista{45000};
        std::chrono::milliseconds detalle{20000};
    };

    EmitidosRepository(ComprobantesFacturacionApi &api, std::unique_ptr<ReenvioUnDocumento> reenvio);
    EmitidosRepository(ComprobantesFacturacionApi &api, std::unique_ptr<ReenvioUnDocumento> reenvio, Timeouts timeouts);

    QCoro::Task<PaginatedResult<SunatDocumento>> listarEmitidos(DocumentoFiltros filtros);
    QCoro::Task<SunatDocumento> obtenerDetalle(qint64 id, FactDocumentType tipo);
    QCoro::Task<QByteArray> descargarPdf(qint64 id, FactDocumentType tipo);
    QCoro::Task<QByteArray> descargarXml(qint64 id, FactDocumentType tipo);
    QCoro::Task<QJsonObject> crearNotaCredito(OrderedJsonObject payload);
    QCoro::Task<QJsonObject> crearNotaDebito(OrderedJsonObject payload);
    QCoro::Task<QList<NotaMotivoCatalogo>> listarMotivosNota(bool esCredito);

    // The resend button of a document's detail uses this one.
    ReenvioUnDocumento &reenvioService() { return *m_reenvio; }

private:
    ComprobantesFacturacionApi &m_api;
    Timeouts m_timeouts;
    std::unique_ptr<ReenvioUnDocumento> m_reenvio;
};
