#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The small readers that the registered-voucher and registered-guide rows
// share. They never fail, except the strict id reader.

// A number's value; any other value's text (none: ""), blanks around it
// allowed, read in the C locale ("," is no decimal point); 0 when it does
// not read or is not finite.
double parseApiDouble(const QJsonValue &value);
// The same rule into a decimal (ten-thousandths), for amounts.
Decimal parseApiDecimal(const QJsonValue &value);
// A value read as an object: an object, or a text that decodes to one
// (nested objects sometimes travel as JSON text); anything else is none.
std::optional<QJsonObject> parseApiJsonMap(const QJsonValue &value);

// True for the literal true, the number 1 and the texts "true" and "1" (any
// case, blanks around); false for everything else.
bool parseApiBool(const QJsonValue &v);

// The payment form of a registered row: from "forma_pago" as an object
// (its "tipo", else its "forma_pago_tipo"; nothing else is tried), else
// the row's "forma_pago_tipo", else "forma_pago" as a text; none when none
// gives a text. Unlike the issued-document rule it never gives "".
std::optional<QString> parseFormaPagoApi(const QJsonObject &row);

// "servicio_codigo", else "codigo", trimmed; none when both are blank.
std::optional<QString> parseServicioCodigoApi(const QJsonObject &row);

struct DetraccionRegistrada
{
    std::optional<Decimal> monto;
    std::optional<Decimal> porcentaje;
    friend bool operator==(const DetraccionRegistrada &, const DetraccionRegistrada &) = default;
};

// A detraction as a number or an object ("monto"/"monto_detraccion",
// "porcentaje"/"porcentaje_detraccion"); the percentage is worked out from
// the total when missing. `fallback` stands in when `raw` is absent or null.
// A text is not decoded here; each part is kept only when above 0.
DetraccionRegistrada parseDetraccionRegistrado(const QJsonValue &raw, const QJsonValue &fallback, Decimal total);

// The integer part of `row[key]` when it is a JSON number; none when absent
// or null. Any other kind throws AppException: an ill-typed id fails the
// whole answer rather than stand for a record that does not exist.
std::optional<qint64> idEnteroApi(const QJsonObject &row, const QString &key);
