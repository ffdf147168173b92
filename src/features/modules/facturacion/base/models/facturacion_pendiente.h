#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What the service found in the sales book (SIRE) about a voucher for a
// service: whether one was detected, how many entries could be it, and
// whether it is already linked and complete.
struct RegistroExternoDeteccion
{
    bool detectado = false;
    qint64 candidatos = 0;
    std::optional<QString> motivo;
    std::optional<QString> numeroCompleto;
    std::optional<QString> serie;
    std::optional<QString> numero;
    std::optional<QString> tipoComprobante;
    std::optional<QString> fechaEmision;
    std::optional<QString> periodoSire;
    bool vinculado = false;
    // Linked, and the PDF attached or explicitly skipped.
    bool completo = false;
    std::optional<qint64> idComprobante;

    // Nothing detected, nothing linked.
    static const RegistroExternoDeteccion &vacia();
    // Throws AppException when "candidatos" or "id_comprobante" is neither a number nor null.
    static RegistroExternoDeteccion fromJson(const QJsonObject &o);

    // A full number, or both series and number.
    bool tieneNumeroComprobante() const;

    friend bool operator==(const RegistroExternoDeteccion &, const RegistroExternoDeteccion &) = default;
};

// One finished service that still waits for its sales voucher.
struct FacturacionPendiente
{
    qint64 idServicio = 0;
    QString codigo;
    QString clienteNombre;
    std::optional<QString> clienteNombreComercial;
    QString clienteDocumento;
    Decimal total;
    QString moneda = QStringLiteral("PEN");
    Decimal baseImponible;
    Decimal igv;
    Decimal detraccion;
    std::optional<QString> fechaGuiaRemision;
    std::optional<RegistroExternoDeteccion> registroExterno;

    // Throws AppException on an ill-typed id or count.
    static FacturacionPendiente fromJson(const QJsonObject &row);

    bool comprobanteExternoDetectado() const;
    bool tieneCandidatosLibroSire() const;
    // `permitirConCandidatos`: the user chose to issue a new voucher despite
    // the sales-book candidates. A linked or complete voucher always refuses.
    bool puedeEmitirNuevoComprobante(bool permitirConCandidatos) const;
    bool muestraOpcionVincularLibroSire() const;
    std::optional<QString> numeroComprobanteExternoDetectado() const;
    QString clienteDisplayTabla() const;
    FactDocumentType tipoComprobanteVentaKpi() const;

    friend bool operator==(const FacturacionPendiente &, const FacturacionPendiente &) = default;
};
