#pragma once

#include "core/api/ordered_json.h"
#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

// Readers the voiding communications and the daily summaries share. A key
// counts when it is present and not null; texts are the value's text form.
namespace operaciones_lectura {

// A whole number as it is, another number truncated, a text read as an
// integer; none when absent or unreadable.
std::optional<qint64> jsonInt(const QJsonValue &v);
// The text of the first key present and not null.
std::optional<QString> primerTexto(const QJsonObject &o, std::initializer_list<const char *> claves);
// The first key whose value reads as an integer.
std::optional<qint64> primerEntero(const QJsonObject &o, std::initializer_list<const char *> claves);
// The client's name of a voided or summarised voucher: a "cliente" object's
// legal name, trade name or document number; else a plain "cliente" text,
// else the third party's name snapshot.
std::optional<QString> cliente(const QJsonObject &o);
// The "cliente" object's document number, else the third party's document snapshot.
std::optional<QString> clienteDocumento(const QJsonObject &o);
// "totales"."total", else "total", else "mto_imp_venta"; an unreadable text is 0.
std::optional<Decimal> total(const QJsonObject &o);

} // namespace operaciones_lectura

// One voucher inside a voiding communication.
struct OperacionBajaDetalleLinea
{
    QString tipoDocumento;
    QString serie;
    QString correlativo;
    QString motivo;
    std::optional<QString> numeroCompleto;
    std::optional<QString> cliente;
    std::optional<QString> clienteDocumento;
    std::optional<Decimal> total;
    QString moneda = QStringLiteral("PEN");
    std::optional<QString> fechaEmision;
    std::optional<QString> estadoSunat;

    static OperacionBajaDetalleLinea fromJson(const QJsonObject &json);

    // serie + "-" + correlativo.
    QString referencia() const;
    // The full number, else the reference, else whichever part there is, else "—".
    QString numeroDisplay() const;

    // Fields given replace the current ones; the type, number and reason stay.
    struct Cambios
    {
        std::optional<QString> numeroCompleto;
        std::optional<QString> cliente;
        std::optional<QString> clienteDocumento;
        std::optional<Decimal> total;
        std::optional<QString> fechaEmision;
        std::optional<QString> estadoSunat;
    };
    OperacionBajaDetalleLinea copyWith(const Cambios &cambios, const QString &moneda) const;

    friend bool operator==(const OperacionBajaDetalleLinea &, const OperacionBajaDetalleLinea &) = default;
};

// One communication of voided documents (RA).
struct OperacionBaja
{
    std::optional<qint64> id;
    QString descripcion = QStringLiteral("Comunicación de baja");
    QString fecha;
    qint64 cantidadDocumentos = 0;
    QString estado = QStringLiteral("pendiente");
    std::optional<QString> ticket;
    std::optional<QString> identifier;
    std::optional<QString> fechaGeneracion;
    std::optional<QString> fechaComunicacion;
    std::optional<QString> sunatCodigo;
    std::optional<QString> sunatDescripcion;
    QList<OperacionBajaDetalleLinea> detalles;

    static OperacionBaja fromJson(const QJsonObject &json);

    bool esRechazado() const;
    // Sent (a state or a ticket says so): only its state is asked; else only
    // a send. Neither once SUNAT accepted or rejected it.
    bool yaDespachadoSunat() const;
    bool puedeEnviar() const;
    bool puedeConsultarEstado() const;

    // The listed row completed with what the detail knows.
    static OperacionBaja mergeListadoConDetalle(const OperacionBaja &listado, const OperacionBaja &detalle);

    // Fields given replace the current ones; none keeps the value.
    struct Cambios
    {
        std::optional<qint64> id;
        std::optional<QString> descripcion;
        std::optional<QString> fecha;
        std::optional<qint64> cantidadDocumentos;
        std::optional<QString> estado;
        std::optional<QString> ticket;
        std::optional<QString> identifier;
        std::optional<QString> fechaGeneracion;
        std::optional<QString> fechaComunicacion;
        std::optional<QString> sunatCodigo;
        std::optional<QString> sunatDescripcion;
        std::optional<QList<OperacionBajaDetalleLinea>> detalles;
    };
    OperacionBaja copyWith(const Cambios &cambios) const;

    friend bool operator==(const OperacionBaja &, const OperacionBaja &) = default;
};

// One line of a request that creates a voiding communication.
struct BajaDetalle
{
    QString tipoDocumento;
    QString serie;
    QString correlativo;
    QString motivo;

    // "tipo_documento", "serie", "correlativo", "motivo", in that order.
    OrderedJsonObject toJson() const;

    friend bool operator==(const BajaDetalle &, const BajaDetalle &) = default;
};
