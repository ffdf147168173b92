#pragma once

#include "core/formatting/decimal.h"

#include <QString>

// The shortest C-locale text that reads back as the amount, a whole amount
// keeping ".0": "150.0", "12.35", "0.0125".
inline QString decimalShortText(Decimal value)
{
    QString text = value.toString(4);
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    return text;
}
