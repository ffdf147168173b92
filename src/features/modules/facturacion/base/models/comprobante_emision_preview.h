#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/facturacion/base/models/plantilla_contexto_ejemplo.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class FacturaPreensamblada;
class ModeloFacturacionDraft;
struct Cliente;

// One credit instalment as the preview shows it.
struct ComprobanteCuotaPreview
{
    Decimal monto;
    QString fecha;
    std::optional<int> dias;
    std::optional<QString> etiqueta;
    std::optional<QString> montoTexto;
    std::optional<QString> fechaTexto;
    friend bool operator==(const ComprobanteCuotaPreview &, const ComprobanteCuotaPreview &) = default;
};

// What a voucher about to be issued will contain, read once from whichever
// source fed it, so one set of read-only views shows any of them. Yes/no
// fields hold "Sí" or "No"; money is in soles.
struct ComprobanteEmisionPreviewData
{
    QString tipoComprobante;
    QString ruc;
    QString razonSocial;
    QString conDetraccion;
    QString direccionEntrega;
    QString conObservaciones;
    QString conCredito;
    QString conDocumentos;
    QString tipoItem;
    std::optional<QString> codigoItem;
    double cantidad = 0;
    QString unidad;
    QString descripcion;
    Decimal valorUnitario;
    Decimal precioUnitario;
    Decimal total;
    QStringList observaciones;
    QString guiaRemitente;
    QString guiaTransportista;
    std::optional<bool> incluirGuiaRemitente;
    std::optional<bool> incluirGuiaTransportista;
    bool detraccionAplica = false;
    std::optional<QString> detraccionCodigo;
    std::optional<QString> tipoOperacion;
    std::optional<QString> detraccionCuenta;
    Decimal detraccionPorcentaje;
    Decimal detraccionMonto;
    Decimal referencialMtcMonto;
    double referencialMtcTm = 0;
    QString origen;
    QString destino;
    QString formaPago;
    QList<ComprobanteCuotaPreview> cuotas;
    Decimal adelanto;
    Decimal saldoPorPagar;
    QString fechaAdelanto;
    QString fechaSaldo;
    bool esEjemplo = false;
    std::optional<QString> etiquetaFuente;
    bool mostrarRuta = false;
    std::optional<QString> origenTexto;
    std::optional<QString> destinoTexto;
    std::optional<QString> cuentaTexto;
    std::optional<QString> montoDetraccionTexto;
    std::optional<QString> direccionCliente;
    std::optional<bool> guiaRemitenteAlEmitir;
    std::optional<bool> guiaTransportistaAlEmitir;

    // The service's summary when the invoice carries one, else the invoice's own figures.
    static ComprobanteEmisionPreviewData fromFactura(const FacturaPreensamblada &factura);
    static ComprobanteEmisionPreviewData fromResumen(const QJsonObject &resumen, const QString &tipoComprobante);
    // What a template would issue for the client: the example trip's values
    // when the context has them, built-in example values otherwise.
    // `cuentasCobro` holds "banco_cobro", "numero_cobro" and "cci_cobro".
    static ComprobanteEmisionPreviewData fromDraft(const ModeloFacturacionDraft &draft, const Cliente &cliente,
                                                   const QString &cuentaDetraccion,
                                                   const QMap<QString, QString> &cuentasCobro,
                                                   const std::optional<PlantillaContextoEjemplo> &contexto);

    QString vistaPreviaSubtitulo() const;
    bool incluyeGuiaRemitenteEnPreview() const;
    bool incluyeGuiaTransportistaEnPreview() const;

    friend bool operator==(const ComprobanteEmisionPreviewData &, const ComprobanteEmisionPreviewData &) = default;
};
