#pragma once

#include "core/formatting/decimal.h"

// Cent rounding of the results module, halves away from zero.
Decimal redondeoDinero(Decimal monto);
// The amount times a factor, rounded once to cents: shares and rates read as
// doubles never pass through an intermediate rounding (the factor is taken
// to twelve decimals, so 0.1 and 0.295 are exact).
Decimal redondeoDinero(Decimal monto, double factor);
// The same product kept to ten-thousandths (where nothing rounds to cents).
Decimal productoPorFactor(Decimal monto, double factor);
// monto × parte / total rounded once to ten-thousandths; 0 for a zero total.
Decimal proporcionDe(Decimal monto, Decimal parte, Decimal total);
