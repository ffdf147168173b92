#pragma once

#include "core/formatting/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// Whether the client paid more (exceso) or less (defecto) than the service.
enum class ExcepcionCobroTipo { exceso, defecto };

// A service's collection closed by exception.
struct ExcepcionCobro
{
    ExcepcionCobroTipo tipo = ExcepcionCobroTipo::defecto;
    Decimal montoTotalReferencia;
    Decimal montoCobroPagoTotal;
    std::optional<Decimal> montoDescuento;
    std::optional<Decimal> montoCustodia;
    QString moneda = QStringLiteral("PEN");
    std::optional<QString> motivo;
    std::optional<QDateTime> cerradoEnUtc;

    // Throws DecodeException when `id_cobro` is not a whole number.
    static ExcepcionCobro fromJson(const QJsonObject &json);

    bool operator==(const ExcepcionCobro &) const = default;
};

// A collection received into one of the company's instruments: against a
// transport service, or an administrative income told apart by its origin.
struct Cobro
{
    qint64 idCobro = 0;
    // The business day of the collection; none when the service sent none
    // or an unreadable one (never the moment of reading).
    std::optional<QDate> fechaCobro;
    Decimal monto;
    QString moneda = QStringLiteral("PEN");
    QString metodo = QStringLiteral("transferencia");
    std::optional<QString> referencia;
    std::optional<qint64> idInstrumentoLibro;
    std::optional<qint64> idTercero;
    std::optional<qint64> idServicio;
    QString estado = QStringLiteral("borrador");
    // The service's stamp; orders collections of one day.
    std::optional<QDateTime> fechaCreacion;
    std::optional<QString> terceroNombre;
    std::optional<QString> terceroNroDoc;
    std::optional<QString> servicioGuia;
    std::optional<QString> servicioCodigo;
    std::optional<QDateTime> servicioFechaServicio;
    std::optional<QString> servicioOrigen;
    std::optional<QString> servicioDestino;
    std::optional<QString> clienteServicioNombre;
    std::optional<QString> clienteServicioNroDoc;
    std::optional<qint64> idEjecutora;
    std::optional<QString> ejecutoraNombre;
    std::optional<Decimal> servicioMontoTotal;
    std::optional<Decimal> servicioMontoCobradoAcumulado;
    std::optional<Decimal> servicioMontoPendiente;
    std::optional<Decimal> servicioMontoDetraccion;
    std::optional<QString> servicioModoDetraccion;
    std::optional<bool> servicioRequiereGestionDetraccion;
    std::optional<QString> tipoCobro;
    std::optional<QString> nombrePdfVoucher;
    std::optional<QString> cobroFileId;
    std::optional<QString> origenCobro;
    std::optional<QString> conceptoFinanciero;
    std::optional<QString> medioPago;
    std::optional<qint64> idBilletera;
    std::optional<qint64> idEconomico;
    std::optional<QString> economicoGenerica;
    std::optional<QString> economicoEspecifica;
    std::optional<QString> economicoAmbito;
    std::optional<Decimal> itf;
    std::optional<ExcepcionCobro> excepcionCobro;

    // Throws DecodeException when `id_cobro` or `id_organizacion` is not a
    // whole number; other fields fall back to their defaults.
    static Cobro fromJson(const QJsonObject &json);

    QString terceroLabel() const;
    QString clienteServicioLabel() const;
    QString tipoCobroLabel() const;
    bool esIngresoAdministrativoLedger() const;
    QString conceptoFinancieroLabel() const;
    std::optional<QString> economicoChipLabel() const;
    std::optional<QString> detalleLedgerCaja() const;
    QString descripcionLedgerCaja() const;

    bool operator==(const Cobro &) const = default;
};
