/*
 * Puts the invoicing calls of the client under a deadline. Each method takes one limit from
 * m_limites and uses it twice, as an argument of the client's call and as the time-out around it,
 * together with the text for a delay. File downloads have a limit and a text of their own; the
 * other calls share the general pair. Nothing is caught, repeated or remembered here, so a failure
 * reaches whoever awaits the task.
 */
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"

#include "core/async/async.h"

QCoro::Task<QList<FacturacionPendiente>> FacturacionRepository::listarPendientes()
{
    // Read once into a local so that the client and withTimeout work to the same figure; giving
    // them different ones would change which of the two gives up first.
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.listarPendientes(limite); }, limite, FacturacionApi::textoDemora());
}

QCoro::Task<QList<FacturacionEmitido>> FacturacionRepository::listarRegistradosExternos()
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.listarRegistradosExternos(limite); }, limite, FacturacionApi::textoDemora());
}

// The choices are not kept after this call. The caller has to pass equal ones to
// emitirFacturaServicio, or the invoice issued may differ from the one prepared.
QCoro::Task<FacturaPreensamblada> FacturacionRepository::prepararFactura(qint64 idServicio,
                                                                         FacturaServicioParametros parametros)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.prepararFactura(idServicio, parametros, limite); }, limite,
                       FacturacionApi::textoDemora());
}

// A time-out here ends the wait, not necessarily the work at the service, so an error is no proof
// that nothing was issued.
QCoro::Task<QJsonObject> FacturacionRepository::emitirFacturaServicio(qint64 idServicio,
                                                                      FacturaServicioParametros parametros)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.emitirFacturaServicio(idServicio, parametros, limite); }, limite,
                       FacturacionApi::textoDemora());
}

// The body is forwarded without any check, and the type travels beside it instead of being read
// from it, so the caller must keep the two in agreement.
QCoro::Task<QJsonObject> FacturacionRepository::crearComprobante(OrderedJsonObject payload, FactDocumentType tipo)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.crearComprobante(payload, tipo, limite); }, limite,
                       FacturacionApi::textoDemora());
}

// Only the two ids are passed on, not the file's bytes, so the file needs an id before this call.
QCoro::Task<QJsonObject> FacturacionRepository::adjuntarPdfServicio(qint64 idServicio, qint64 idArchivo)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.adjuntarPdfServicio(idServicio, idArchivo, limite); }, limite,
                       FacturacionApi::textoDemora());
}

// Both ids are qint64, so swapping them would compile without a warning; the service goes first,
// as in the PDF call.
QCoro::Task<QJsonObject> FacturacionRepository::adjuntarXmlServicio(qint64 idServicio, qint64 idArchivo)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.adjuntarXmlServicio(idServicio, idArchivo, limite); }, limite,
                       FacturacionApi::textoDemora());
}

QCoro::Task<QJsonObject> FacturacionRepository::omitirPdfServicio(qint64 idServicio)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.omitirPdfServicio(idServicio, limite); }, limite, FacturacionApi::textoDemora());
}

// Names the voucher by the texts of DocumentoSireVinculo, for when there is no row id to give
// vincularLibroSire. Blank texts are not refused here.
QCoro::Task<QJsonObject> FacturacionRepository::vincularDocumentoSire(qint64 idServicio, DocumentoSireVinculo documento)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.vincularDocumentoSire(idServicio, documento, limite); }, limite,
                       FacturacionApi::textoDemora());
}

// Takes a row id in place of the voucher's period, type, series and number; again the service goes
// first.
QCoro::Task<QJsonObject> FacturacionRepository::vincularLibroSire(qint64 idServicio, qint64 idRowContaSireVentas)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.vincularLibroSire(idServicio, idRowContaSireVentas, limite); }, limite,
                       FacturacionApi::textoDemora());
}

QCoro::Task<CandidatosLibroServicio> FacturacionRepository::listarCandidatosLibroServicio(qint64 idServicio)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.listarCandidatosLibroServicio(idServicio, limite); }, limite,
                       FacturacionApi::textoDemora());
}

QCoro::Task<EstadoFiscalServicio> FacturacionRepository::obtenerEstadoFiscal(qint64 idServicio)
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.obtenerEstadoFiscal(idServicio, limite); }, limite,
                       FacturacionApi::textoDemora());
}

QCoro::Task<QStringList> FacturacionRepository::listarDescripcionesHistoricas()
{
    const auto limite = m_limites.facturacion;
    return withTimeout([&] { return m_api.listarDescripcionesHistoricas(limite); }, limite, FacturacionApi::textoDemora());
}

QCoro::Task<QByteArray> FacturacionRepository::downloadServicioBinary(qint64 idServicio, QString formato,
                                                                      bool soloXmlSubido)
{
    // The file limit, 90 s by default against 45 s, goes with textoDemoraArchivo; changing one of
    // the two without the other would report the wrong kind of delay.
    const auto limite = m_limites.archivos;
    return withTimeout([&] { return m_api.downloadServicioBinary(idServicio, formato, soloXmlSubido, limite); },
                       limite, FacturacionApi::textoDemoraArchivo());
}
