#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/facturacion/models/modelo_facturacion.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One instalment rule of a template: days after issue and how its amount is
// taken ("monto" a fixed amount, "porcentaje" of the total, anything else
// the balance left).
struct ModeloCuotaPagoRegla
{
    int dias = 0;
    QString modo = QStringLiteral("saldo");
    std::optional<double> valor;

    static ModeloCuotaPagoRegla fromJson(const QJsonObject &json);
    friend bool operator==(const ModeloCuotaPagoRegla &, const ModeloCuotaPagoRegla &) = default;
};

// The billing template being edited, read by the keys under which it writes
// its configuration. Every read has a default: a missing or ill-typed
// setting never fails a preview.
class ModeloFacturacionDraft
{
public:
    ModeloFacturacionDraft() = default;
    explicit ModeloFacturacionDraft(QJsonObject configuracion) : m_config(std::move(configuracion)) {}
    static ModeloFacturacionDraft fromModelo(const ModeloFacturacion &modelo)
    {
        return ModeloFacturacionDraft(modelo.configuracion);
    }

    const QJsonObject &configuracion() const { return m_config; }

    // A setting's text (any value's text form, "" when absent), not trimmed.
    QString texto(const char *clave) const;
    // Only the JSON true.
    bool activo(const char *clave) const;
    double numero(const char *clave) const;
    // "componentes" / <componente> / "habilitado" is the JSON true.
    bool componenteHabilitado(const char *componente) const;

    QString tipoItem() const { return texto("tipo_item"); }
    QString unidadMedida() const { return texto("unidad_medida"); }
    QString plantillaDescripcion() const { return texto("plantilla_descripcion"); }
    bool glosaHabilitada() const { return componenteHabilitado("descripcion_glosa"); }
    QString detalleItemLiteral() const { return texto("detalle_item_literal"); }
    bool incluirObservaciones() const { return activo("incluir_observaciones"); }
    QString observacionDefecto() const { return texto("observacion_defecto"); }
    QString plantillaCuentasCobro() const { return texto("plantilla_cuentas_cobro"); }
    bool adelantoObservacionesHabilitado() const { return componenteHabilitado("adelanto_observaciones"); }
    Decimal adelantoMonto() const;
    QString formaPagoTipo() const { return texto("forma_pago_tipo"); }
    QList<ModeloCuotaPagoRegla> cuotasPago() const;
    bool sujetaDetraccion() const { return activo("sujeta_detraccion"); }
    double porcentajeDetraccion() const { return numero("porcentaje_detraccion"); }
    QString codigoDetraccion() const { return texto("codigo_detraccion"); }
    bool incluirDocumentosRelacionados() const { return activo("incluir_documentos_relacionados"); }
    bool incluirGuiaRemitente() const { return activo("incluir_guia_remitente"); }
    bool incluirGuiaTransportista() const { return activo("incluir_guia_transportista"); }
    bool mostrarFlagDireccionEntrega() const { return activo("mostrar_flag_direccion_entrega"); }
    bool detraccionUbigeoDesdeGuia() const { return activo("detraccion_ubigeo_desde_guia"); }

    // "01" factura or "03" boleta, by the digits of the client's document:
    // 11 starting "20" a company, 8 a DNI, 11 starting "10" a person with RUC.
    static QString inferirTipoComprobante(const QString &numeroDocumento);
    // The detraction operation type when the template is subject to
    // detraction with its detraction component on, else the normal one; trimmed.
    QString tipoOperacionEfectivo() const;
    // Label, place and code (the non-blank ones, trimmed) joined by " · ".
    static std::optional<QString> ubigeoPersonalizadoPreview(const QString &codigo, const QString &etiqueta,
                                                             const QString &lugar);
    bool incluyeCuentasCobroEnObs() const { return !plantillaCuentasCobro().trimmed().isEmpty(); }

private:
    QJsonObject m_config;
};
