#pragma once

#include "core/formatting/decimal.h"

#include <QString>
#include <QStringView>

#include <optional>

// What a typed amount or quantity must be, and the texts that say it is not.
// Forms and the rules behind them read their number fields through this, so a
// field and a form state without widgets refuse the same texts with the same
// words.
struct NumberFieldRule
{
    enum class Range { any, aboveZero, zeroOrMore };

    bool required = false;
    Range range = Range::any;
    // Counts (bags): a value with a fraction is refused as unreadable.
    bool wholeNumber = false;
    // A blank text in a required field; the invalid text when left empty.
    QString requiredMessage;
    // A text the reader cannot read.
    QString invalidMessage;
    // A value outside the range; the invalid text when left empty.
    QString rangeMessage;
    // The largest value taken, where sums and products of the value must stay
    // within Decimal's range; a larger one is refused with `maximumMessage`
    // (the range text when left empty).
    std::optional<Decimal> maximum;
    QString maximumMessage;
};

struct NumberFieldReading
{
    // The accepted value; none for a blank text or a refused one.
    std::optional<Decimal> value;
    // The rule's text when refused (empty where the rule gives none); none when accepted.
    std::optional<QString> error;

    bool ok() const { return !error; }
};

// An amount: read by parseMonto, then checked by the rule.
NumberFieldReading readMontoField(QStringView text, const NumberFieldRule &rule);
// A quantity (a weight, a number of bags): read by parseCantidad, then checked.
NumberFieldReading readCantidadField(QStringView text, const NumberFieldRule &rule);
