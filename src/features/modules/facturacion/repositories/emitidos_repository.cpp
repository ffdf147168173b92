/*
 * Passes the calls for issued documents and their notes to the API client under time limits.
 * Listing has its own, longer limit, while details, files, notes and note reasons share `detalle`.
 * The methods build a task and return it without awaiting it, so results and failures go straight
 * to the caller. Resends are left to m_reenvio, which is given its own limit at construction.
 */
#include "features/modules/facturacion/repositories/emitidos_repository.h"

#include "core/async/async.h"
#include "features/modules/facturacion/api/facturacion_api.h"

EmitidosRepository::EmitidosRepository(FacturacionApi &api)
    : EmitidosRepository(api, Timeouts{})
{
}

EmitidosRepository::EmitidosRepository(FacturacionApi &api, Timeouts timeouts)
    : m_api(api), m_timeouts(timeouts), m_reenvio(api, timeouts.reenvio)
{
}

QCoro::Task<PaginatedResult<SunatDocumento>> EmitidosRepository::listarEmitidos(DocumentoFiltros filtros)
{
    // The lambda captures the client through this local reference instead of `this`, so the call
    // itself needs the client to stay alive, not the repository.
    FacturacionApi &api = m_api;
    // `filtros` is captured by value because this function returns before the answer arrives. The
    // empty text means that the time-out carries no message of its own.
    return withTimeout([&api, filtros] { return api.listarEmitidosPaginados(filtros); }, m_timeouts.lista, QString());
}

QCoro::Task<SunatDocumento> EmitidosRepository::obtenerDetalle(qint64 id, FactDocumentType tipo)
{
    FacturacionApi &api = m_api;
    return withTimeout([&api, id, tipo] { return api.obtenerDocumento(id, tipo); }, m_timeouts.detalle, QString());
}

QCoro::Task<QByteArray> EmitidosRepository::descargarPdf(qint64 id, FactDocumentType tipo)
{
    FacturacionApi &api = m_api;
    // The PDF and the XML come through the same client call; the format name alone tells them
    // apart.
    return withTimeout([&api, id, tipo] { return api.downloadBinary(QStringLiteral("pdf"), id, tipo); },
                       m_timeouts.detalle, QString());
}

QCoro::Task<QByteArray> EmitidosRepository::descargarXml(qint64 id, FactDocumentType tipo)
{
    FacturacionApi &api = m_api;
    return withTimeout([&api, id, tipo] { return api.downloadBinary(QStringLiteral("xml"), id, tipo); },
                       m_timeouts.detalle, QString());
}

// Sent once, under the `detalle` limit of 20 s by default. A time-out doesn't show whether the
// note was issued, so the caller must check before sending it again.
QCoro::Task<QJsonObject> EmitidosRepository::crearNotaCredito(OrderedJsonObject payload)
{
    FacturacionApi &api = m_api;
    return withTimeout([&api, payload] { return api.crearNotaCredito(payload); }, m_timeouts.detalle, QString());
}

QCoro::Task<QJsonObject> EmitidosRepository::crearNotaDebito(OrderedJsonObject payload)
{
    FacturacionApi &api = m_api;
    return withTimeout([&api, payload] { return api.crearNotaDebito(payload); }, m_timeouts.detalle, QString());
}

QCoro::Task<QList<NotaMotivoCatalogo>> EmitidosRepository::listarMotivosNota(bool esCredito)
{
    // `esCredito` chooses between the reasons for credit notes and those for debit notes.
    FacturacionApi &api = m_api;
    return withTimeout([&api, esCredito] { return api.listarMotivosNota(esCredito); }, m_timeouts.detalle, QString());
}
