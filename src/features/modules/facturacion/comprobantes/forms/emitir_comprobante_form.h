#pragma once

#include "features/general/form_state.h"
#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"
#include "core/formatting/number_field_rule.h"
#include "features/lookups/ubigeo_pick.h"
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/base/domain/facturacion_series_lectura.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_avanzado_controller.h"
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_envio.h"
#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The three steps of the direct issuing wizard.
enum class EmitirComprobantePaso { clienteYEmision = 0, detalle = 1, opciones = 2 };

// One item line as typed.
struct EmitirLineaItem
{
    QString descripcion;
    QString cantidad = QStringLiteral("1");
    QString unidad = QStringLiteral("ZZ");
    QString precioConIgv;

    // A line counts when its description is not blank.
    bool cuenta() const { return !descripcion.trimmed().isEmpty(); }
};

// One credit instalment: its days after the issue date, its fixed amount
// (none for the only or the last one) and the texts of its two fields.
struct EmitirCuotaCredito
{
    explicit EmitirCuotaCredito(int d) : dias(d), diasTexto(QString::number(d)) {}
    int dias;
    std::optional<Decimal> monto;
    QString diasTexto;
    QString montoTexto;
};

// What one catalogue load brought: the series of the type, the historic
// descriptions (none when their call failed, with its text) and the
// company's detraction account.
struct EmitirComprobanteCatalogos
{
    SeriesComprobanteRegistro registro;
    std::optional<QStringList> descripciones;
    QString errorDescripciones;
    QString cuentaBn;
};

// The direct issuing wizard apart from its widgets: every field it keeps,
// the step it stands on, what the fields give (totals, instalments,
// detraction) and the checks of each step. Today's date is passed in by
// the caller (fechaHoyLima on screen), so the rules never read a clock.
class EmitirComprobanteForm
{
public:
    // The field rules of the wizard's numbers: the one amount reader, with
    // bounds that keep a line's product within Decimal's range.
    static const NumberFieldRule &reglaCantidad();
    static const NumberFieldRule &reglaPrecio();
    static const NumberFieldRule &reglaMontoCuota();
    static const NumberFieldRule &reglaPorcentaje();
    // An instalment's days: a whole number from 0 to kMaxDiasCuota.
    static const NumberFieldRule &reglaDiasCuota();
    static constexpr int kMaxCuotas = 12;
    static constexpr int kMaxDiasCuota = 365;

    EmitirComprobanteForm(const QString &monedaInicial, QDate fechaEmision);

    // ---- Voucher type, steps and checks
    FactDocumentType tipo() const { return m_tipo; }
    // Returns true when the type changed (the caller scrolls up and reloads).
    bool onTipoChanged(FactDocumentType tipo, QDate hoy);
    EmitirComprobantePaso paso() const { return m_paso; }
    int pasoIndex() const { return int(m_paso); }
    static QString tituloPaso(int paso);
    // The current step's check; on success moves on (creating the credit
    // plan when leaving the lines with credit). The message when it fails.
    std::optional<QString> nextStep(QDate hoy);
    // False on the first step: the sheet closes instead.
    bool prevStep();
    std::optional<QString> validateWizardStep(int paso, QDate hoy) const;
    std::optional<QString> validarPagoYDocumentos() const;
    std::optional<QString> validar(QDate hoy) const;

    bool cargando() const { return m_busy.loading(); }
    bool emitiendo() const { return m_busy.saving(); }
    void setEmitiendo(bool on) { m_busy.setSaving(on); }
    // The last issue's end as the issue routine decided it: while nobody
    // knows it, nothing is sent again and only its check is offered.
    void registrarEmision(const EmisionComprobante &emision) { m_ultimaEmision = emision; }
    bool envioBloqueado() const { return m_ultimaEmision && m_ultimaEmision->sinConfirmar(); }
    // Nothing is sent again while a send runs or until its outcome is known.
    bool puedeEnviar() const { return !emitiendo() && !envioBloqueado(); }
    ComprobacionEmision comprobacion() const { return m_ultimaEmision ? m_ultimaEmision->comprobarDeNuevo : ComprobacionEmision(); }
    // The last issue once it issued: its number ("<type> emitida" when the
    // service gave none) and its state ("Enviado" when none); none before.
    std::optional<QString> numeroEmitido() const;
    QString estadoEmitido() const;
    const FormBusy &busy() const { return m_busy; }
    // Controls are closed while the catalogues load or a voucher is sent.
    bool bloqueado() const { return m_busy.busy(); }

    // ---- Catalogues, series and date
    void iniciarCargaCatalogos();
    void aplicarCatalogos(const EmitirComprobanteCatalogos &catalogos);
    // A load that ended without an answer (a cancellation): only the mark goes.
    void terminarCargaCatalogos() { m_busy.setLoading(false); }
    const std::optional<QString> &errorCatalogos() const { return m_errorCatalogos; }
    QString serieDefault() const;
    const QStringList &series() const { return m_registro.series; }
    const SeriesComprobanteRegistro &registroSeries() const { return m_registro; }
    const std::optional<QString> &serie() const { return m_serie; }
    void setSerie(const QString &serie);
    QString previewNumeroComprobante() const;
    const QStringList &descripcionesHistoricas() const { return m_descripcionesHistoricas; }
    QString cuentaBnDetraccion() const { return m_cuentaBnDetraccion; }

    QDate fechaEmision() const { return m_fechaEmision; }
    QString fechaIso() const;
    QDate acotarFechaEmision(QDate fecha, QDate hoy) const;
    void setFechaEmision(QDate fecha, QDate hoy);
    QString ayudaFecha() const;

    QString moneda() const { return m_moneda; }
    void setMoneda(const QString &moneda);

    // ---- Client
    QString tipoDocCliente() const { return m_tipoDocCliente; }
    QString numDocCliente() const { return m_numDocCliente; }
    QString razonSocialCliente() const { return m_razonSocialCliente; }
    QString direccionCliente() const { return m_direccionCliente; }
    QString emailCliente() const { return m_emailCliente; }
    QString telefonoCliente() const { return m_telefonoCliente; }
    // A typed number keeps its digits only: pasted blanks or dashes go.
    // Extra digits are kept, so the check refuses them rather than cutting.
    void setNumDocCliente(const QString &numero);
    void setRazonSocialCliente(const QString &t) { m_razonSocialCliente = t; }
    void setDireccionCliente(const QString &t) { m_direccionCliente = t; }
    void setEmailCliente(const QString &t) { m_emailCliente = t; }
    void setTelefonoCliente(const QString &t) { m_telefonoCliente = t; }
    std::optional<qint64> idClienteSeleccionado() const { return m_idClienteSeleccionado; }
    bool clienteManual() const { return m_clienteManual; }
    bool clienteEsDni() const { return m_tipoDocCliente.trimmed() == QLatin1String("1"); }
    // The register's active customers, unfiltered, by name in lower case.
    static QList<Cliente> clientesActivos(const QList<Cliente> &activos);
    void aplicarCliente(const Cliente &cliente);
    void activarClienteManual();
    void volverClienteCatalogo();
    void onTipoDocClienteChanged(const QString &codigo);
    // The number field as the type asks: 8 digits for a DNI on a boleta, else 11.
    int maxDigitosDocumento() const;
    // The field's text when the number holds more digits than its type takes.
    std::optional<QString> errorNumDocCliente() const;

    // ---- Lines and totals
    QString tipoItem() const { return m_tipoItem; }
    void onTipoItemChanged(const QString &tipoItem);
    const QList<EmitirLineaItem> &lineas() const { return m_lineas; }
    void setDescripcion(int linea, const QString &texto);
    void setCantidad(int linea, const QString &texto);
    void setUnidad(int linea, const QString &unidad);
    void setPrecioConIgv(int linea, const QString &texto);
    void agregarLinea();
    bool quitarLinea(int linea);
    // The first blank line takes the text, else a new line does. The index
    // of that line; none for a blank text.
    std::optional<int> aplicarDescripcionReciente(const QString &texto);
    QStringList descripcionesRecientes() const;
    // Historic descriptions that hold the typed text, in any case, in stored order.
    QStringList sugerenciasDescripcion(const QString &texto) const;
    // Unreadable, negative or too large texts count as 0.
    Decimal precioConIgvLinea(int linea) const;
    Decimal cantidadLinea(int linea) const;
    // Quantity × price with IGV over the lines that count.
    Decimal total() const;
    Decimal baseImponible() const;
    Decimal igv() const;

    // ---- Payment form and instalments
    QString formaPago() const { return m_formaPago; }
    bool esCredito() const { return m_formaPago == QLatin1String("Credito"); }
    void onFormaPagoChanged(const QString &formaPago);
    void asegurarCuotasCredito();
    const QList<EmitirCuotaCredito> &cuotasCredito() const { return m_cuotasCredito; }
    void setNumeroCuotas(int cantidad);
    // The typed days: a text that is not a whole number changes nothing.
    void setCuotaDiasTexto(int indice, const QString &texto);
    // The days field's text when its days are refused (above the limit,
    // blank): the step is blocked and the stored days are not sent.
    std::optional<QString> errorDiasCuota(int indice) const;
    void setCuotaDias(int indice, int dias);
    void setCuotaMontoTexto(int indice, const QString &texto);
    QDate fechaCuota(int dias) const { return m_fechaEmision.addDays(dias); }
    Decimal saldoCuotasHasta(int indice) const;
    QString tituloCuota(int indice) const;
    // The "cuotas" list; none for cash, a total under 0.01 or no plan.
    std::optional<OrderedJsonArray> cuotasCreditoPayload() const;
    std::optional<QString> fechaUltimaCuotaIso() const;

    // ---- Options: related documents, observation, detraction
    bool conObservacion() const { return m_conObservacion; }
    bool conDocumentosRelacionados() const { return m_conDocumentosRelacionados; }
    bool conDetraccion() const { return m_conDetraccion; }
    void setConObservacion(bool on) { m_conObservacion = on; }
    void setConDocumentosRelacionados(bool on) { m_conDocumentosRelacionados = on; }
    // Only a factura carries the card; a boleta's goes through the advanced options.
    void setConDetraccion(bool on);
    QString observacion() const { return m_observacion; }
    void setObservacion(const QString &t) { m_observacion = t; }
    QString guiaRemitente() const { return m_guiaRemitente; }
    QString guiaTransportista() const { return m_guiaTransportista; }
    void setGuiaRemitente(const QString &t) { m_guiaRemitente = t; }
    void setGuiaTransportista(const QString &t) { m_guiaTransportista = t; }
    std::optional<OrderedJsonArray> guiasPayload() const;

    QString codigoDetraccion() const { return m_codigoDetraccion; }
    QString pctDetraccion() const { return m_pctDetraccion; }
    void setPctDetraccion(const QString &t) { m_pctDetraccion = t; }
    void onCodigoDetraccionChanged(const QString &codigo);
    void onUbigeoDetraccionChanged(const QString &codigo, bool origen, const std::optional<UbigeoPick> &pick);
    const std::optional<UbigeoPick> &ubigeoOrigenDet() const { return m_ubigeoOrigenDet; }
    const std::optional<UbigeoPick> &ubigeoDestinoDet() const { return m_ubigeoDestinoDet; }
    QString codigoUbigeoOrigenDet() const { return m_codigoUbigeoOrigenDet; }
    QString codigoUbigeoDestinoDet() const { return m_codigoUbigeoDestinoDet; }
    QString lugarOrigenDet() const { return m_lugarOrigenDet; }
    QString lugarDestinoDet() const { return m_lugarDestinoDet; }
    void setLugarOrigenDet(const QString &t) { m_lugarOrigenDet = t; }
    void setLugarDestinoDet(const QString &t) { m_lugarDestinoDet = t; }
    bool aplicaDetraccion() const;
    Decimal porcentajeDetraccion() const;
    // Whole units, a first decimal of 5 or more rounding up.
    Decimal montoDetraccion() const;
    static Decimal montoDetraccionPara(Decimal total, Decimal porcentaje);
    QString detraccionSpotSubtitle() const;
    static QString textoUbicacionDetraccion(const std::optional<UbigeoPick> &pick, const QString &codigo,
                                            const QString &lugar);
    std::optional<OrderedJsonObject> detraccionPayload() const;

    // ---- Voucher body
    // The described lines, numbered among themselves from "1".
    OrderedJsonArray itemsV1() const;
    // The typed observation and, for a route detraction, one route line;
    // none when there is no line.
    std::optional<QString> observacionPayload() const;
    // The body the service takes, keys in its order, null ones left out.
    OrderedJsonObject buildPayloadV1() const;
    // What that body carries for the look-up after a lost answer: type,
    // series, issue date, client document and total.
    ComprobanteEnviado comprobanteEnviado() const;

    EmitirComprobanteAvanzadoController &avanzado() { return m_avanzado; }
    const EmitirComprobanteAvanzadoController &avanzado() const { return m_avanzado; }

private:
    std::optional<QString> validarPaso0(QDate hoy) const;
    std::optional<QString> validarPaso1() const;
    Decimal sumaMontosFijos(int hasta) const;
    bool lineaValida(int linea) const { return linea >= 0 && linea < m_lineas.size(); }

    FactDocumentType m_tipo = FactDocumentType::factura;
    QString m_moneda;
    QString m_formaPago = QStringLiteral("Contado");
    QString m_tipoItem = QStringLiteral("servicio");
    QString m_observacion;
    QString m_guiaRemitente;
    QString m_guiaTransportista;
    QString m_tipoDocCliente = QStringLiteral("6");
    QString m_numDocCliente;
    QString m_razonSocialCliente;
    QString m_direccionCliente;
    QString m_emailCliente;
    QString m_telefonoCliente;
    QList<EmitirLineaItem> m_lineas;
    QList<EmitirCuotaCredito> m_cuotasCredito;
    SeriesComprobanteRegistro m_registro;
    std::optional<QString> m_serie;
    QDate m_fechaEmision;
    std::optional<qint64> m_idClienteSeleccionado;
    bool m_clienteManual = false;
    bool m_conObservacion = false;
    bool m_conDocumentosRelacionados = false;
    bool m_conDetraccion = false;
    QString m_codigoDetraccion = QStringLiteral("027");
    QString m_pctDetraccion;
    QString m_cuentaBnDetraccion;
    std::optional<UbigeoPick> m_ubigeoOrigenDet;
    std::optional<UbigeoPick> m_ubigeoDestinoDet;
    QString m_codigoUbigeoOrigenDet;
    QString m_codigoUbigeoDestinoDet;
    QString m_lugarOrigenDet;
    QString m_lugarDestinoDet;
    EmitirComprobanteAvanzadoController m_avanzado;
    FormBusy m_busy{FormStage::loading};
    std::optional<EmisionComprobante> m_ultimaEmision;
    std::optional<QString> m_errorCatalogos;
    QStringList m_descripcionesHistoricas;
    EmitirComprobantePaso m_paso = EmitirComprobantePaso::clienteYEmision;
};
