#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/pago.h"

#include <QJsonObject>
#include <QList>

// One expense line of a payment.
struct PagoAplicacionGastoLine
{
    qint64 idGasto = 0;
    Decimal montoAplicado;
    bool requiereComprobante = false;

    // Never fails: unreadable values give the defaults.
    static PagoAplicacionGastoLine fromJson(const QJsonObject &json);

    bool operator==(const PagoAplicacionGastoLine &) const = default;
};

// One payment with its application lines.
struct PagoConItemsDetalle
{
    Pago pago;
    QList<PagoAplicacionGastoLine> items;

    // From the keys `pago` and `items` of the answer for one payment. Throws
    // DecodeException "Respuesta sin cabecera de pago" when `pago` is no
    // object, or the payment's own failure; non-object lines are skipped.
    static PagoConItemsDetalle fromJson(const QJsonObject &json);

    bool operator==(const PagoConItemsDetalle &) const = default;
};
