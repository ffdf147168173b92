/*
 * Forwards each call to the invoices client under a time-out, m_timeouts.lista for the paged list
 * and m_timeouts.detalle for everything else. The methods are plain functions that return the task
 * made by withTimeout, so their parameters are gone once they return. The lambdas therefore hold
 * copies of the arguments and a reference to the client, which must outlive the pending tasks.
 */
#include "features/modules/facturacion/comprobantes/repositories/emitidos_repository.h"

#include "core/async/async.h"
#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"

// Uses the default limits, 45 s for the list and 20 s for the rest.
EmitidosRepository::EmitidosRepository(ComprobantesFacturacionApi &api, std::unique_ptr<ReenvioUnDocumento> reenvio)
    : EmitidosRepository(api, std::move(reenvio), Timeouts{})
{
}

EmitidosRepository::EmitidosRepository(ComprobantesFacturacionApi &api, std::unique_ptr<ReenvioUnDocumento> reenvio,
                                       Timeouts timeouts)
    : m_api(api), m_timeouts(timeouts), m_reenvio(std::move(reenvio))
{
}

QCoro::Task<PaginatedResult<SunatDocumento>> EmitidosRepository::listarEmitidos(DocumentoFiltros filtros)
{
    // The local alias lets the lambda capture the client alone; naming m_api inside it would
    // capture this and tie the call to the repository's lifetime.
    ComprobantesFacturacionApi &api = m_api;
    return withTimeout([&api, filtros] { return api.listarEmitidosPaginados(filtros); }, m_timeouts.lista, QString());
}

QCoro::Task<SunatDocumento> EmitidosRepository::obtenerDetalle(qint64 id, FactDocumentType tipo)
{
    ComprobantesFacturacionApi &api = m_api;
    return withTimeout([&api, id, tipo] { return api.obtenerDocumento(id, tipo); }, m_timeouts.detalle, QString());
}

QCoro::Task<QByteArray> EmitidosRepository::descargarPdf(qint64 id, FactDocumentType tipo)
{
    ComprobantesFacturacionApi &api = m_api;
    return withTimeout([&api, id, tipo] { return api.downloadBinary(QStringLiteral("pdf"), id, tipo); },
                       m_timeouts.detalle, QString());
}

QCoro::Task<QByteArray> EmitidosRepository::descargarXml(qint64 id, FactDocumentType tipo)
{
    ComprobantesFacturacionApi &api = m_api;
    return withTimeout([&api, id, tipo] { return api.downloadBinary(QStringLiteral("xml"), id, tipo); },
                       m_timeouts.detalle, QString());
}

QCoro::Task<QJsonObject> EmitidosRepository::crearNotaCredito(OrderedJsonObject payload)
{
    ComprobantesFacturacionApi &api = m_api;
    // The body is copied into the lambda for the same reason. A time-out ends the wait here and
    // does not prove that the note was not created.
    return withTimeout([&api, payload] { return api.crearNotaCredito(payload); }, m_timeouts.detalle, QString());
}

QCoro::Task<QJsonObject> EmitidosRepository::crearNotaDebito(OrderedJsonObject payload)
{
    ComprobantesFacturacionApi &api = m_api;
    return withTimeout([&api, payload] { return api.crearNotaDebito(payload); }, m_timeouts.detalle, QString());
}

QCoro::Task<QList<NotaMotivoCatalogo>> EmitidosRepository::listarMotivosNota(bool esCredito)
{
    ComprobantesFacturacionApi &api = m_api;
    return withTimeout([&api, esCredito] { return api.listarMotivosNota(esCredito); }, m_timeouts.detalle, QString());
}
