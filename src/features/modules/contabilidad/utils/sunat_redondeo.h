#pragma once

#include "core/formatting/decimal.h"

#include <QString>

#include <optional>

// Form 621 is declared in whole soles, halves away from zero
// (2.5 → 3, −2.5 → −3). A total in whole soles is the sum of the rounded
// amounts, not the rounding of the raw sum.
qint64 roundSunatEntero(std::optional<double> monto);
qint64 roundSunatEntero(std::optional<Decimal> monto);

// "S/ " and the whole amount grouped as the pinned es_PE locale groups
// ("S/ 1,234,567", "S/ -1").
QString formatSunatEntero(double monto);
QString formatSunatEntero(Decimal monto);
