#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The reading rules the issued-document records share: a value's text (none
// for absent or null), an amount by the client's number rule, an integer.
namespace sunat_lectura {

std::optional<QString> texto(const QJsonValue &v);
Decimal numero(const QJsonValue &v);
// A whole number; another number truncated; a text read as a decimal integer; 0 otherwise.
qint64 entero(const QJsonValue &v);
// The value itself, or `alterno` when it is absent or null.
QJsonValue oAlterno(const QJsonValue &v, const QJsonValue &alterno);
// The value of `clave` in `o`, or of `alterna` when that is absent or null;
// `alterna` is looked up only then.
QJsonValue oAlterno(const QJsonObject &o, const char *clave, const char *alterna);

// The payment form's label: "Crédito" for credito/crédito, "Contado" for
// contado (any case), any other text trimmed; none for none or a blank text.
std::optional<QString> formaPagoTextoApi(const std::optional<QString> &t);
// The percentage an amount is of a total, to ten-thousandths; none when the
// total is not above 0.
std::optional<Decimal> porcentajeDe(Decimal monto, Decimal total);

} // namespace sunat_lectura
