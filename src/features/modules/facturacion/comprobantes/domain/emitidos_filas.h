#pragma once

#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QString>
#include <QStringList>

#include <optional>

// The texts of an issued document's row, the same on its card and in the table.
namespace emitidos_filas {

// The type's label, "—" without a type.
QString tipoEtiqueta(const SunatDocumento &d);
// The issue date in the user's format, "—" when blank.
QString fecha(const SunatDocumento &d);
// The "Expediente": service code, "SRV-" id, client document, payment form, or "Sin expediente".
QString metaSecundaria(const SunatDocumento &d);
// The payment form, with " · Vence " and the due date for a credit; "—" without one.
QString condicion(const SunatDocumento &d);
// The same over a payment form and a due date of any voucher.
QString condicionPago(const QString &formaPago, const std::optional<QString> &fechaVencimiento);
// The condition's pieces as the cell stacks them.
QStringList condicionPartes(const SunatDocumento &d);
// "—" when the amount and the total are both not above zero, else the amount in the currency.
QString montoFiscal(const SunatDocumento &d, Decimal monto);
// "13%" (no decimals) or "—".
QString detraccionPorcentaje(const SunatDocumento &d);
QString detraccionMonto(const SunatDocumento &d);
// The same over a percentage and an amount of any voucher: "—" unless above 0.
QString detraccionPorcentajeTexto(const std::optional<Decimal> &porcentaje);
QString detraccionMontoTexto(const std::optional<Decimal> &monto, const QString &moneda);
QString total(const SunatDocumento &d);
// The card's first line: type label, " · ", full number.
QString tituloCard(const SunatDocumento &d);

} // namespace emitidos_filas
