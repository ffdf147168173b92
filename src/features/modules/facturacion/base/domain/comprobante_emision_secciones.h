#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/facturacion/base/models/comprobante_emision_preview.h"

#include <QList>
#include <QString>

// The issue sheet's sections as plain rows, so what they say is decided
// (and tested) apart from how they are drawn.
struct ComprobanteSeccionChip
{
    QString icono;
    QString etiqueta;
    bool seleccionado = false;
    friend bool operator==(const ComprobanteSeccionChip &, const ComprobanteSeccionChip &) = default;
};

struct ComprobanteSeccionFila
{
    enum class Tipo { meta, divisor, etiqueta, chips, aviso };
    Tipo tipo = Tipo::meta;
    QString etiqueta;
    QString valor;
    bool negrita = false;
    bool multilinea = false;
    QList<ComprobanteSeccionChip> chips;
    friend bool operator==(const ComprobanteSeccionFila &, const ComprobanteSeccionFila &) = default;
};

enum class ComprobanteSeccionClave {
    tipoComprobante,
    emision,
    cliente,
    detalle,
    totales,
    observaciones,
    documentos,
    detraccion,
    direccionEntrega,
    credito,
};

struct ComprobanteSeccion
{
    ComprobanteSeccionClave clave = ComprobanteSeccionClave::tipoComprobante;
    // Empty for the voucher type row, which has no header.
    QString titulo;
    QString icono;
    QList<ComprobanteSeccionFila> filas;
};

namespace comprobante_secciones {

QList<ComprobanteSeccion> secciones(const ComprobanteEmisionPreviewData &d);

// The taxable base: unit value × quantity when both are above 0, else the
// total without its 18 % IGV.
Decimal baseImponible(const ComprobanteEmisionPreviewData &d);
// The total less the base, never below 0.
Decimal importeIgv(const ComprobanteEmisionPreviewData &d);
QString fmtCantidad(double cantidad);
// (code, label) of the unit normalised for the item type word.
std::pair<QString, QString> unidadOpcion(const QString &codigo, const QString &tipoItem);
// (code, label) of an operation type text.
std::pair<QString, QString> operacionOpcion(const QString &texto);
QString fmtFechaCredito(const QString &texto);
QString valorCredito(const QString &fecha, Decimal monto, const std::optional<QString> &montoTexto = std::nullopt,
                     const std::optional<QString> &fechaTexto = std::nullopt);
// The credit section's rows without their dividers.
QList<ComprobanteSeccionFila> filasCredito(const ComprobanteEmisionPreviewData &d);

} // namespace comprobante_secciones
