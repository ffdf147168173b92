#pragma once

#include "core/formatting/decimal.h"

#include <QLocale>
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

// A double as the service prints one: the shortest C-locale text that reads
// back as the value, a whole value keeping ".0" ("10.0", "29.5", "0.015");
// exponent forms as Qt writes them for very large or small values.
inline QString doubleShortText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))
        && !text.contains(QLatin1Char('i')))
        text += QLatin1String(".0");
    return text;
}
