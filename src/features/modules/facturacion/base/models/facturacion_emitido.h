#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/facturacion/base/models/facturacion_pendiente.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// A sales voucher issued with another system and registered here, tied to
// a transport service through the sales book.
struct FacturacionEmitido
{
    std::optional<qint64> idComprobante;
    std::optional<qint64> idServicio;
    QString serie;
    QString correlativo;
    std::optional<QString> numeroCompleto;
    std::optional<QString> estadoSunat;
    // At most 10 characters.
    QString fechaEmision;
    Decimal subtotal;
    Decimal igv;
    Decimal total;
    QString moneda = QStringLiteral("PEN");
    std::optional<QString> terceroDocSnapshot;
    std::optional<QString> terceroNombreSnapshot;
    std::optional<QString> servicioCodigo;
    bool tienePdf = false;
    bool pdfOmitido = false;
    bool tieneXml = false;
    std::optional<QString> formaPago;
    std::optional<QString> fechaVencimiento;
    std::optional<Decimal> detraccionMonto;
    std::optional<Decimal> detraccionPorcentaje;
    std::optional<QString> tipoDoc;

    // Throws AppException when an id is neither a number nor null.
    static FacturacionEmitido fromApiRow(const QJsonObject &row);

    QString numeroDisplay() const;
    std::optional<QString> expedienteCodigo() const;
    QString expedienteDisplay() const;
    std::optional<FactDocumentType> tipoComprobanteVentaKpi() const;
    // As sent, or "no_enviado" when blank.
    QString estadoSunatKpi() const;
    // The voucher as a row of the pending table: linked, detected when it has
    // a number, complete when its PDF is there or was skipped.
    FacturacionPendiente toPendienteTabla() const;

    friend bool operator==(const FacturacionEmitido &, const FacturacionEmitido &) = default;
};

// Whether a service's voucher files are there.
struct EstadoFiscalServicio
{
    bool tienePdf = false;
    bool tieneXml = false;

    static EstadoFiscalServicio fromJson(const QJsonObject &o);
    friend bool operator==(const EstadoFiscalServicio &, const EstadoFiscalServicio &) = default;
};
