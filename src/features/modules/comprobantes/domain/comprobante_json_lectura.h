#pragma once

#include "core/formatting/decimal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// How the voucher rules read the loose values of the service's JSON rows.
namespace comprobante_json {

// The value's ordinary text: a string as is, a number in its shortest form
// ("12", "0.5"), true/false; null, absent, lists and objects are empty.
QString texto(const QJsonValue &v);
// A base-10 integer of ASCII digits (blanks and one sign allowed) read from
// the text form; none when absent or it does not parse ("12.5", "x").
std::optional<qint64> entero(const QJsonValue &v);
// An integer as it comes, another number truncated, else its text form.
std::optional<qint64> enteroFlexible(const QJsonValue &v);
// An amount: a number, or a text with "," read as the decimal point; 0 for
// anything else (also for "1.234,50").
Decimal monto(const QJsonValue &v);
// The maps of a list; other elements and non-lists give nothing.
QList<QJsonObject> mapas(const QJsonValue &v);

// One entry of a payment's applications snapshot: its expense, and its
// amount, the first present of `monto_aplicado`, `monto_aplicado_en_pago`
// and `pagado`.
std::optional<qint64> idGastoEntradaAplicacion(const QJsonObject &entrada);
Decimal montoEntradaAplicacion(const QJsonObject &entrada);

} // namespace comprobante_json
