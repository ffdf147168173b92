#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct Pago;

// An expense as treasury sees it. Every state a screen classifies an expense
// by is one of the getters below, so all screens agree; amounts are compared
// with a tolerance of 0.01.
struct GastoPendiente
{
    qint64 idGasto = 0;
    std::optional<QDate> fechaGasto;
    std::optional<QString> descripcion;
    Decimal montoTotal;
    QString moneda = QStringLiteral("PEN");
    // "recurrente" or "eventual".
    QString tipoGasto = QStringLiteral("recurrente");
    std::optional<qint64> idServicio;
    std::optional<qint64> idEjecutora;
    std::optional<qint64> idEconomico;
    std::optional<QString> economicoGenerica;
    std::optional<QString> economicoEspecifica;
    std::optional<QString> economicoGrupo;
    // The dossier code of the transport service.
    std::optional<QString> servicioCodigo;
    // "operativo" or "administrativo".
    QString economicoAmbito = QStringLiteral("operativo");
    bool permitePagoCuentaDetraccionesRubro = false;
    // "pendiente", "adjunto", "exento", "no_aplica" and others.
    QString estadoComprobante = QStringLiteral("pendiente");
    // The voucher requirement: undecided while `requiereComprobanteDefinido` is false.
    bool requiereComprobante = false;
    bool requiereComprobanteDefinido = false;
    std::optional<QString> ejecutoraNombre;
    // Paid by confirmed payments.
    Decimal pagado;
    // Still open.
    Decimal pendiente;
    // Held by a draft payment.
    Decimal montoEnBorrador;
    // The total applied as the service counts it.
    std::optional<Decimal> tesoreriaAplicadoTotal;
    // How the paid amount splits into what needs a voucher and what does not.
    Decimal montoPagadoSujetoComprobante;
    Decimal montoPagadoNoSujetoComprobante;
    // The voucher of the paying operation.
    std::optional<QString> pagoVoucherFileId;
    std::optional<QString> pagoVoucherNombre;
    // The part of one payment applied to this expense (in a payment's group).
    std::optional<Decimal> montoAplicadoEnPago;
    std::optional<qint64> idAplicacionPago;
    std::optional<qint64> idTercero;
    std::optional<QString> terceroNombre;
    std::optional<QString> terceroRuc;
    // Closed without voucher by a rendering exception; the record may also
    // sit in the metadata under "cierre_excepcion_rendicion".
    bool cierreExcepcionRendicion = false;
    // Closed without full payment by a treasury exception.
    bool cierreExcepcionTesoreria = false;
    std::optional<QJsonObject> metaJson;
    // The confirmed payment whose vouchers justify the expense, and its mode.
    std::optional<qint64> idPagoReferenciaComprobantes;
    std::optional<QString> pagoComprobanteModo;
    // The draft payment that holds the expense.
    std::optional<qint64> idPagoBorrador;
    std::optional<Decimal> saldoPorPagarNetoApi;
    // "pagado", "parcial" or "por_pagar", as the service says.
    std::optional<QString> estadoPagoTesoreriaApi;
    std::optional<QString> spotEstado;
    std::optional<QString> spotNroConstancia;
    std::optional<QString> spotFechaDeposito;
    std::optional<QString> spotArchivoConstanciaFileId;

    // Throws DecodeException only when `id_gasto` is missing or not a whole
    // number; other fields fall back to their defaults.
    static GastoPendiente fromJson(const QJsonObject &json);

    // What copyWith changes: a member not given keeps its value; a clear
    // flag empties its id whatever is given.
    struct Cambios
    {
        std::optional<QString> tipoGasto;
        std::optional<Decimal> pagado;
        std::optional<Decimal> montoEnBorrador;
        std::optional<Decimal> montoAplicadoEnPago;
        std::optional<qint64> idAplicacionPago;
        std::optional<bool> cierreExcepcionRendicion;
        std::optional<bool> cierreExcepcionTesoreria;
        std::optional<QJsonObject> metaJson;
        std::optional<QString> pagoComprobanteModo;
        std::optional<qint64> idPagoBorrador;
        std::optional<qint64> idPagoReferenciaComprobantes;
        bool clearIdPagoBorrador = false;
        bool clearIdPagoReferencia = false;
    };
    GastoPendiente copyWith(const Cambios &cambios) const;

    // The expense once `pago` is taken into account: a draft holds its
    // applied amount, a confirmed payment adds it to what is paid.
    GastoPendiente conOperacionDePago(const Pago &pago) const;

    // Treasury state. At most one of the three holds; none may.
    Decimal montoAplicadoTesoreria() const;
    Decimal saldoPorPagarNeto() const;
    bool estadoPagoTesoreriaPagado() const;
    bool estadoPagoTesoreriaParcial() const;
    bool estadoPagoTesoreriaPorPagar() const;

    // Voucher state.
    bool comprobanteNoAplica() const;
    bool comprobanteResueltoSinRendicion() const;
    bool tieneVoucherAdjunto() const;
    bool tieneVoucherEnPago() const;
    bool cierreExcepcionRendicionRegistrado() const;
    bool cierreFiscalFinalizado() const;
    // "Por definir", "Con comprobante" or "Sin comprobante", from the payment.
    QString sustentoComprobanteSegunPagoLabel() const;
    bool sustentoSegunPagoFiltroSinComprobante() const;
    bool sustentoSegunPagoFiltroConComprobante() const;
    // "Por definir", "Exento", "Completo", "Falta comprobante" or "Por rendir".
    QString estadoComprobanteTablaResumido() const;

    // SPOT detraction.
    bool esDetraccionSpot() const;
    bool esDetraccionSpotEmpresa() const;
    bool spotConstanciaPagada() const;
    QString spotChipLabel() const;

    // Labels and classification.
    QString tipoGastoLabel() const;
    QString etiquetaFinanzas() const;
    QString descripcionCorta() const;
    QString economicoAmbitoLabel() const;
    std::optional<QString> terceroLabel() const;
    bool esRubroImpuestoODetraccion() const;
    // The detractions account pays taxes and detractions, never the SPOT
    // detraction expense itself.
    bool permitePagoDesdeCuentaDetracciones() const;

    // What is still to be justified by vouchers, in whole cents, never below 0.
    static Decimal calcPorRendir(Decimal total, Decimal justificado);
    // False for no expenses.
    static bool todosPermitenCuentaDetracciones(const QList<GastoPendiente> &gastos);

    bool operator==(const GastoPendiente &) const = default;
};

// Taxes and detractions by a concept's texts (trimmed, lower-cased): the
// generic is "impuestos" or "detracciones", or the group is "impuestos".
bool esRubroImpuestoODetraccionLabels(const std::optional<QString> &generica, const std::optional<QString> &grupo);
