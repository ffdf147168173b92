#pragma once

#include "features/modules/facturacion/comprobantes/api/comprobantes_facturacion_api.h"

#include <chrono>

// The invoicing calls of the invoices client under their deadlines: 45 s,
// 90 s for a service's voucher files. A call that issues something is sent
// once and never retried: after a time-out or a lost answer the caller asks
// the service before offering to send again.
class FacturacionRepository
{
public:
    struct Limites
    {
        std::chrono::milliseconds facturacion{45000};
        std::chrono::milliseconds archivos{90000};
    };

    explicit FacturacionRepository(ComprobantesFacturacionApi &api) : FacturacionRepository(api, Limites{}) {}
    FacturacionRepository(ComprobantesFacturacionApi &api, Limites limites) : m_api(api), m_limites(limites) {}

    ComprobantesFacturacionApi &api() const { return m_api; }

    QCoro::Task<QList<FacturacionPendiente>> listarPendientes();
    QCoro::Task<QList<FacturacionEmitido>> listarRegistradosExternos();
    QCoro::Task<FacturaPreensamblada> prepararFactura(qint64 idServicio, FacturaServicioParametros parametros = {});
    QCoro::Task<QJsonObject> emitirFacturaServicio(qint64 idServicio, FacturaServicioParametros parametros = {});
    QCoro::Task<QJsonObject> crearComprobante(OrderedJsonObject payload, FactDocumentType tipo);
    QCoro::Task<QJsonObject> adjuntarPdfServicio(qint64 idServicio, qint64 idArchivo);
    QCoro::Task<QJsonObject> adjuntarXmlServicio(qint64 idServicio, qint64 idArchivo);
    QCoro::Task<QJsonObject> omitirPdfServicio(qint64 idServicio);
    QCoro::Task<QJsonObject> vincularDocumentoSire(qint64 idServicio, DocumentoSireVinculo documento);
    QCoro::Task<QJsonObject> vincularLibroSire(qint64 idServicio, qint64 idRowContaSireVentas);
    QCoro::Task<CandidatosLibroServicio> listarCandidatosLibroServicio(qint64 idServicio);
    QCoro::Task<EstadoFiscalServicio> obtenerEstadoFiscal(qint64 idServicio);
    QCoro::Task<QStringList> listarDescripcionesHistoricas();
    // "pdf" or "xml"; `soloXmlSubido` asks for the uploaded XML only.
    QCoro::Task<QByteArray> downloadServicioBinary(qint64 idServicio, QString formato, bool soloXmlSubido = false);

private:
    ComprobantesFacturacionApi &m_api;
    Limites m_limites;
};
