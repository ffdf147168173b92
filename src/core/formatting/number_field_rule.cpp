/*
 * Takes a typed text through one chain of checks, shared by amounts and quantities, which differ
 * only in the parser handed in. The first check that fails ends it, so a reading holds either a
 * value or an error, or neither for an optional blank.
 */
#include "core/formatting/number_field_rule.h"

namespace {

QString orInvalid(const QString &message, const NumberFieldRule &rule)
{
    return message.isEmpty() ? rule.invalidMessage : message;
}

bool inRange(Decimal value, NumberFieldRule::Range range)
{
    switch (range) {
    case NumberFieldRule::Range::aboveZero:
        return value > Decimal();
    case NumberFieldRule::Range::zeroOrMore:
        return value >= Decimal();
    case NumberFieldRule::Range::any:
        break;
    }
    return true;
}

NumberFieldReading readWith(std::optional<Decimal> (*parse)(QStringView), QStringView text, const NumberFieldRule &rule)
{
    const QStringView typed = text.trimmed();
    if (typed.isEmpty()) {
        if (rule.required)
            return {std::nullopt, orInvalid(rule.requiredMessage, rule)};
        // Counts as ok() although it has no value, so callers must look at `value` before using
        // it.
        return {};
    }
    const std::optional<Decimal> value = parse(typed);
    // A value is whole when its units divide evenly by the units in one.
    if (!value || (rule.wholeNumber && value->units() % Decimal::kUnitsPerOne != 0))
        return {std::nullopt, rule.invalidMessage};
    if (!inRange(*value, rule.range))
        return {std::nullopt, orInvalid(rule.rangeMessage, rule)};
    // The maximum itself is accepted. The text falls back from maximum to range to invalid.
    if (rule.maximum && *value > *rule.maximum)
        return {std::nullopt, rule.maximumMessage.isEmpty() ? orInvalid(rule.rangeMessage, rule) : rule.maximumMessage};
    return {value, std::nullopt};
}

} // namespace

NumberFieldReading readMontoField(QStringView text, const NumberFieldRule &rule)
{
    return readWith(parseMonto, text, rule);
}

NumberFieldReading readCantidadField(QStringView text, const NumberFieldRule &rule)
{
    return readWith(parseCantidad, text, rule);
}
