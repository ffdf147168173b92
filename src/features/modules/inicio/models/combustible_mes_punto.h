#pragma once

#include "core/formatting/decimal.h"

#include <QString>

// One month of fuel spending: "YYYY-MM" and its total in soles.
struct CombustibleMesPunto
{
    QString mes;
    Decimal monto;

    bool operator==(const CombustibleMesPunto &) const = default;
};
