#pragma once

#include "features/modules/facturacion/api/comprobantes_facturacion_api.h"
#include "features/modules/facturacion/api/cotizaciones_facturacion_api.h"
#include "features/modules/facturacion/api/plantillas_facturacion_api.h"
#include "features/modules/facturacion/models/cotizacion_resumen.h"

#include <chrono>

// The invoicing, template and quote calls of their billing clients under their deadlines: 45 s,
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

    FacturacionRepository(ComprobantesFacturacionApi &api, PlantillasFacturacionApi &plantillas,
                          CotizacionesFacturacionApi &cotizaciones)
        : FacturacionRepository(api, plantillas, cotizaciones, Limites{}) {}
    FacturacionRepository(ComprobantesFacturacionApi &api, PlantillasFacturacionApi &plantillas,
                          CotizacionesFacturacionApi &cotizaciones, Limites limites)
        : m_api(api), m_plantillas(plantillas), m_cotizaciones(cotizaciones), m_limites(limites) {}

    ComprobantesFacturacionApi &api() const { return m_api; }
    PlantillasFacturacionApi &plantillasApi() const { return m_plantillas; }
    CotizacionesFacturacionApi &cotizacionesApi() const { return m_cotizaciones; }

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

    // ---- billing templates, quotes ----
    QCoro::Task<QList<ModeloFacturacion>> obtenerModelosFacturacion();
    QCoro::Task<ModeloFacturacion> crearModeloFacturacion(OrderedJsonObject body);
    QCoro::Task<ModeloFacturacion> actualizarModeloFacturacion(qint64 id, OrderedJsonObject body);
    QCoro::Task<void> eliminarModeloFacturacion(qint64 id);
    QCoro::Task<PlantillaContextoEjemplo> obtenerContextoPlantilla(qint64 idCliente);

    // A quote as a normalised row; a refused relay or answer fails with the
    // service's hint, an empty line, then the refusal's own text.
    QCoro::Task<QJsonObject> cotizacionObtenerDetalle(qint64 id);
    QCoro::Task<QJsonObject> cotizacionCrearDocumento(QJsonObject form);
    QCoro::Task<QJsonObject> cotizacionActualizarDocumento(qint64 id, QJsonObject form);
    // These hand the relay envelope back as received, for the caller to judge.
    QCoro::Task<QJsonObject> cotizacionEnviar(qint64 id);
    QCoro::Task<QJsonObject> cotizacionAceptar(qint64 id);
    QCoro::Task<QJsonObject> cotizacionRechazar(qint64 id);
    QCoro::Task<QJsonObject> cotizacionActualizarEstado(qint64 id, QString estado);
    // "aceptada", "rechazada" and "vigente" (any case, blanks around) take
    // their own endpoints; any other state goes to the state endpoint as given.
    QCoro::Task<QJsonObject> cotizacionCambiarEstado(qint64 id, QString estado);
    // Sent once and never retried: after a time-out or a lost answer the
    // caller asks before offering it again.
    QCoro::Task<QJsonObject> cotizacionConvertir(OrderedJsonObject body, qint64 id);
    QCoro::Task<QJsonObject> cotizacionesPendientesConversion();
    QCoro::Task<QList<CotizacionResumen>> listarCotizacionesResumen();
    // The list and the count the service says it has (none when it says none).
    struct CotizacionesResumenLista
    {
        QList<CotizacionResumen> cotizaciones;
        std::optional<qint64> total;
    };
    QCoro::Task<CotizacionesResumenLista> listarCotizacionesResumenConTotal();
    QCoro::Task<QByteArray> downloadCotizacionPdf(qint64 id);

private:
    ComprobantesFacturacionApi &m_api;
    PlantillasFacturacionApi &m_plantillas;
    CotizacionesFacturacionApi &m_cotizaciones;
    Limites m_limites;
};
