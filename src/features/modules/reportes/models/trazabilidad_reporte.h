/*
 * Declares plain value records for two reports, each with its own root: one lists services, the
 * other expenses. A service holds its sales voucher, collections, recurring expenses and events;
 * an expense holds payments and vouchers, and a voucher holds its items. Records are filled by
 * their static fromJson and compared by value through all nested levels. Element types are
 * declared before the records that hold them, and that order has to stay.
 */
#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The read-only records of the services and eventual-expenses traceability
// reports. Each fromJson throws DecodeException on a value of a kind its
// rules refuse (the keys read and then dropped included), so a malformed
// answer fails whole; elements of lists that are not objects are skipped.

struct ComprobanteItemTrazabilidad
{
    QString descripcion;
    Decimal cantidad;
    Decimal precioUnitario;
    Decimal subtotal;
    Decimal igv;
    Decimal total;

    static ComprobanteItemTrazabilidad fromJson(const QJsonObject &o);
    // Views keep their rows by id and repaint only records that changed.
    bool operator==(const ComprobanteItemTrazabilidad &) const = default;
};

struct ComprobanteTrazabilidad
{
    qint64 idComprobante = 0;
    // Optional texts keep null or absent apart from an empty text, which is stored as it came.
    std::optional<QString> tipo;
    std::optional<QString> serieNumero;
    std::optional<QString> fechaEmision;
    Decimal subtotal;
    Decimal igv;
    Decimal total;
    // "PEN" when the answer gives no currency, here and in the other records with this field.
    QString moneda;
    std::optional<QString> estado;
    std::optional<QString> terceroNombre;
    std::optional<QString> terceroDoc;
    std::optional<qint64> idPago;
    QList<ComprobanteItemTrazabilidad> items;

    // The series and number, else the type (both trimmed), else "CPE #<id>".
    QString etiqueta() const;

    static ComprobanteTrazabilidad fromJson(const QJsonObject &o);
    // Compares all fields, items included, so a field added to the record joins the comparison by
    // itself.
    bool operator==(const ComprobanteTrazabilidad &) const = default;
};

struct EventoRecorrido
{
    QString tipo;
    std::optional<qint64> idGasto;

    static EventoRecorrido fromJson(const QJsonObject &o);
    // Just the two stored fields count: events that differ in a checked-only key such as fecha or
    // monto compare equal.
    bool operator==(const EventoRecorrido &) const = default;
};

struct PagoTrazabilidad
{
    qint64 idPago = 0;
    std::optional<QString> fechaPago;
    Decimal montoAplicado;
    QString moneda;
    std::optional<QString> estado;
    std::optional<QString> medioPago;
    std::optional<QString> cuenta;
    // False also stands for a value that was missing or not a boolean.
    bool requiereComprobante = false;

    static PagoTrazabilidad fromJson(const QJsonObject &o);
    bool operator==(const PagoTrazabilidad &) const = default;
};

// Holds no id: id_cobro is required in the JSON but not stored, so two collections with the same
// data compare equal.
struct CobroTrazabilidad
{
    std::optional<QString> fechaCobro;
    Decimal monto;
    QString moneda;
    std::optional<QString> estado;
    std::optional<QString> concepto;
    std::optional<QString> medioPago;
    bool tieneVoucher = false;
    std::optional<QString> nombrePdfVoucher;

    static CobroTrazabilidad fromJson(const QJsonObject &o);
    bool operator==(const CobroTrazabilidad &) const = default;
};

struct GastoTrazabilidad
{
    qint64 idGasto = 0;
    // The optional texts of an expense are trimmed and none when blank, so a stored one is not
    // empty.
    std::optional<QString> fechaGasto;
    Decimal monto;
    std::optional<QString> estado;
    std::optional<QString> tipoGasto;
    // Taken from economico_tipo when economico_grupo is null, absent or blank.
    std::optional<QString> economicoGrupo;
    std::optional<QString> economicoGenerica;
    std::optional<QString> economicoEspecifica;
    std::optional<QString> economicoLabel;
    // Not optional, since fromJson puts "operativo" where the answer has none; a
    // default-constructed record has it empty.
    QString economicoAmbito;
    std::optional<QString> ejecutoraNombre;
    Decimal pagado;
    Decimal pendientePago;
    QList<PagoTrazabilidad> pagos;
    QList<ComprobanteTrazabilidad> comprobantes;
    QStringList brechas;

    static GastoTrazabilidad fromJson(const QJsonObject &o);
    bool operator==(const GastoTrazabilidad &) const = default;
};

struct ServicioTrazabilidad
{
    qint64 idServicio = 0;
    std::optional<QString> codigo;
    std::optional<QString> fechaServicio;
    std::optional<QString> fechaCreacion;
    std::optional<QString> origen;
    std::optional<QString> destino;
    std::optional<QString> ejecutoraNombre;
    // Free-form objects, none when the answer holds no object there; an empty map means an empty
    // object came.
    std::optional<QVariantMap> remitente;
    std::optional<QVariantMap> transportista;
    std::optional<QVariantMap> ticketPeso;
    QString moneda;
    std::optional<QString> estado;
    Decimal montoServicio;
    Decimal baseImponible;
    Decimal igv;
    Decimal totalFactura;
    Decimal ingresoEsperado;
    Decimal detraccion;
    std::optional<qint64> idFlete;
    std::optional<QString> fleteTipoTarifa;
    Decimal fletePrecioUnitario;
    std::optional<QString> fleteDescripcion;
    // Read from its own key, independently of comprobanteVenta, so one may be set without the
    // other and fromJson does not compare them.
    std::optional<qint64> idComprobanteVenta;
    std::optional<qint64> idCliente;
    std::optional<QString> clienteNombre;
    Decimal cobrado;
    Decimal pendienteCobro;
    // Held by value, so ComprobanteTrazabilidad must be a complete type at this point.
    std::optional<ComprobanteTrazabilidad> comprobanteVenta;
    QList<CobroTrazabilidad> cobros;
    QList<GastoTrazabilidad> gastosRecurrentes;
    QStringList brechas;
    // Events are kept at service level; those inside an expense are checked and dropped.
    QList<EventoRecorrido> recorrido;

    static ServicioTrazabilidad fromJson(const QJsonObject &o);
    bool operator==(const ServicioTrazabilidad &) const = default;
};

struct TrazabilidadServiciosResponse
{
    // Raw summary entries by JSON key, empty when absent or not an object, so look keys up with a
    // default.
    QVariantMap kpis;
    QList<ServicioTrazabilidad> servicios;

    static TrazabilidadServiciosResponse fromJson(const QJsonObject &o);
};

struct TrazabilidadEventualesResponse
{
    QVariantMap kpis;
    // The same record type as gastosRecurrentes of a service, so a change to its rules affects
    // both reports.
    QList<GastoTrazabilidad> eventuales;

    static TrazabilidadEventualesResponse fromJson(const QJsonObject &o);
};
