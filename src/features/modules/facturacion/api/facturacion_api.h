#pragma once

#include "core/formatting/decimal.h"

#include <QJsonValue>

// The one client of the billing service ("/api/v1/facturacion").
class FacturacionApi
{
public:
    // A number's value; any other value's text (none: ""), blanks around it
    // allowed, read in the C locale ("," is no decimal point); 0 when it does
    // not read or is not finite.
    static double toDoubleStatic(const QJsonValue &value);
    // The same rule into a decimal (ten-thousandths), for amounts.
    static Decimal toDecimalStatic(const QJsonValue &value);
};
