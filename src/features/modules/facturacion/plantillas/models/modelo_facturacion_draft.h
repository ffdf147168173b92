#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct Cliente;

// One instalment rule of a template: days after issue and how its amount is
// taken ("monto" a fixed amount, "porcentaje" of the total, anything else
// the balance left).
struct ModeloCuotaPagoRegla
{
    int dias = 0;
    QString modo = QStringLiteral("saldo");
    std::optional<Decimal> valor;

    ModeloCuotaPagoRegla() = default;
    ModeloCuotaPagoRegla(int d, QString m, std::optional<Decimal> v = std::nullopt)
        : dias(d), modo(std::move(m)), valor(v)
    {
    }
    // An amount written as a literal in code.
    ModeloCuotaPagoRegla(int d, QString m, double v) : dias(d), modo(std::move(m)), valor(Decimal::fromDouble(v)) {}

    // Tolerant: a number held as text is read too ("60").
    static ModeloCuotaPagoRegla fromJson(const QJsonObject &json);
    // As stored by a saved template: a number that is no JSON number reads as
    // its default (0 days, no amount); elements that are no object are skipped.
    static QList<ModeloCuotaPagoRegla> fromRawList(const QJsonValue &value);
    OrderedJsonObject toJson() const;
    friend bool operator==(const ModeloCuotaPagoRegla &, const ModeloCuotaPagoRegla &) = default;
};

// One instalment as the editor shows it; replaced, never changed in place.
struct ModeloCuotaCreditoLinea
{
    int dias = 0;
    std::optional<Decimal> montoFijo;

    // `montoFijo` is a function so that "no amount" can be set explicitly.
    ModeloCuotaCreditoLinea copyWith(std::optional<int> nuevosDias,
                                     std::function<std::optional<Decimal>()> nuevoMonto = {}) const;
    ModeloCuotaCreditoLinea copyWithMontoNull() const { return {dias, std::nullopt}; }
    friend bool operator==(const ModeloCuotaCreditoLinea &, const ModeloCuotaCreditoLinea &) = default;
};

struct ModeloFacturacionComponentes
{
    bool descripcion_glosa = true;
    bool item_catalogo = true;
    bool observaciones_texto = true;
    bool ruta_en_observaciones = true;
    bool adelanto_observaciones = true;
    bool detraccion = true;
    friend bool operator==(const ModeloFacturacionComponentes &, const ModeloFacturacionComponentes &) = default;
};

// The billing template being edited: a plain object owned by its editor,
// whose panels change the fields and ask for a rebuild. Fields carry the key
// they are written under.
class ModeloFacturacionDraft
{
public:
    static constexpr int kMaxCuotas = 48;
    static constexpr int kMaxDias = 365;
    static const QString &glosaDefecto();
    static const QString &plantillaCuentasCobroDefecto();

    QString nombre_modelo = QStringLiteral("Principal");
    QString plantilla_descripcion = glosaDefecto();
    std::optional<QString> observacion_defecto;
    bool sujeta_detraccion = false;
    QString codigo_detraccion = QStringLiteral("027");
    Decimal porcentaje_detraccion = Decimal::fromInteger(4);
    bool es_predeterminado = true;
    QString tipo_item = QStringLiteral("servicio");
    QString unidad_medida = QStringLiteral("ZZ");
    std::optional<QString> detalle_item_literal;
    QString tipo_operacion = QStringLiteral("0101");
    QString tipo_operacion_detraccion = QStringLiteral("1001");
    bool mostrar_flag_direccion_entrega = true;
    bool incluir_observaciones = false;
    bool incluir_documentos_relacionados = true;
    bool incluir_guia_remitente = true;
    bool incluir_guia_transportista = true;
    QString plantilla_cuentas_cobro;
    bool mostrar_mto_neto_pendiente_pago = true;
    bool detraccion_ubigeo_desde_guia = true;
    QString detraccion_ubigeo_origen_codigo;
    QString detraccion_ubigeo_destino_codigo;
    QString detraccion_lugar_origen;
    QString detraccion_lugar_destino;
    QString detraccion_ubigeo_origen_etiqueta;
    QString detraccion_ubigeo_destino_etiqueta;
    QString forma_pago_tipo = QStringLiteral("Contado");
    QList<ModeloCuotaPagoRegla> cuotas_pago;
    QList<ModeloCuotaCreditoLinea> cuotas_credito;
    Decimal adelanto_monto;
    ModeloFacturacionComponentes componentes;
    bool modo_emision_manual = false;
    std::optional<QString> modo_emision_ui;

    // The defaults, not subject to detraction.
    ModeloFacturacionDraft() { componentes.detraccion = false; }
    // A draft holding exactly the given settings, each read as written: a
    // flag or component is on only for the JSON true, a missing text is
    // empty, a number may be written as text. No legacy rule and no default
    // applies (fromModelo does that); previews of a literal setting use it.
    explicit ModeloFacturacionDraft(const QJsonObject &configuracion);

    // Defaults, with detraction suggested for a company RUC (11 digits, "20").
    static ModeloFacturacionDraft nuevo(const Cliente &cliente);
    // A saved template read back, with the rules for configurations written
    // by older versions.
    static ModeloFacturacionDraft fromModelo(const ModeloFacturacion &modelo);
    static ModeloFacturacionDraft clonarDesde(const ModeloFacturacion &modelo);
    static QString nombreClon(const QString &nombre);

    // "01" factura or "03" boleta, by the digits of the client's document:
    // 11 starting "20" a company, 8 a DNI, 11 starting "10" a person with RUC.
    static QString inferirTipoComprobante(const QString &numeroDocumento);
    static QString etiquetaTipoComprobanteCodigo(const QString &codigo);
    static QString etiquetaFechaPagoModelo(int dias);
    // Label, place and code (the non-blank ones, trimmed) joined by " · ".
    static std::optional<QString> ubigeoPersonalizadoPreview(const QString &codigo, const QString &etiqueta,
                                                             const QString &lugar);

    // The body of the create and update calls; normalises the draft first.
    OrderedJsonObject toPayload(qint64 idCliente);
    QByteArray toPayloadJson(qint64 idCliente) { return toPayload(idCliente).toJson(); }

    void sincronizarComponentes();
    void sincronizarCuotasPagoReglas();
    void asegurarCuotasCreditoDefaults();
    void repararCuotasCreditoUi();
    void cargarCuotasUiDesdeReglas();

    int numeroCuotas() const;
    void setNumeroCuotas(int cantidad);
    void setCuotaDias(int indice, int dias);
    void setCuotaMonto(int indice, std::optional<Decimal> monto);

    // The detraction operation type when the template is subject to
    // detraction with its detraction component on, else the normal one; trimmed.
    QString tipoOperacionEfectivo() const;
    bool incluyeCuentasCobroEnObs() const { return !plantilla_cuentas_cobro.trimmed().isEmpty(); }
    bool esCredito() const { return forma_pago_tipo == QLatin1String("Credito"); }

    // Read by the preview.
    QString tipoItem() const { return tipo_item; }
    QString unidadMedida() const { return unidad_medida; }
    QString plantillaDescripcion() const { return plantilla_descripcion; }
    bool glosaHabilitada() const { return componentes.descripcion_glosa; }
    QString detalleItemLiteral() const { return detalle_item_literal.value_or(QString()); }
    bool incluirObservaciones() const { return incluir_observaciones; }
    QString observacionDefecto() const { return observacion_defecto.value_or(QString()); }
    QString plantillaCuentasCobro() const { return plantilla_cuentas_cobro; }
    bool adelantoObservacionesHabilitado() const { return componentes.adelanto_observaciones; }
    Decimal adelantoMonto() const { return adelanto_monto; }
    QString formaPagoTipo() const { return forma_pago_tipo; }
    const QList<ModeloCuotaPagoRegla> &cuotasPago() const { return cuotas_pago; }
    bool sujetaDetraccion() const { return sujeta_detraccion; }
    Decimal porcentajeDetraccion() const { return porcentaje_detraccion; }
    QString codigoDetraccion() const { return codigo_detraccion; }
    bool incluirDocumentosRelacionados() const { return incluir_documentos_relacionados; }
    bool incluirGuiaRemitente() const { return incluir_guia_remitente; }
    bool incluirGuiaTransportista() const { return incluir_guia_transportista; }
    bool mostrarFlagDireccionEntrega() const { return mostrar_flag_direccion_entrega; }
    bool detraccionUbigeoDesdeGuia() const { return detraccion_ubigeo_desde_guia; }

private:
    void normalizarMontosCuotasCredito();
};
