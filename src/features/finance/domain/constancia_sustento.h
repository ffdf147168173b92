#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"

// One fiscal gap of a voucher: what an expense paid without a supporting
// voucher, rounded to cents by the caller.
struct GapConstanciaSustento
{
    qint64 idGasto = 0;
    Decimal monto;
    GastoPendiente gasto;
};
