#pragma once

#include "core/formatting/decimal.h"

#include <QJsonObject>

// The amounts of an issued document; all zero is the empty value.
struct SunatTotales
{
    Decimal gravadas;
    Decimal exoneradas;
    Decimal inafectas;
    Decimal igv;
    Decimal subtotal;
    Decimal total;
    Decimal descuentoGlobal;
    Decimal otrosImpuestos;

    static SunatTotales fromJson(const QJsonObject &json);
    friend bool operator==(const SunatTotales &, const SunatTotales &) = default;
};
