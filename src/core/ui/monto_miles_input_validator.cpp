/*
 * Each edit passes through the formatter, whose text and caret replace the field's own; an edit it
 * refuses is Invalid, and Intermediate is never returned.
 */
#include "core/ui/monto_miles_input_validator.h"

#include "core/formatting/monto_miles_input_formatter.h"

#include <QLineEdit>

QValidator::State MontoMilesInputValidator::validate(QString &input, int &pos) const
{
    const std::optional<TextEditValue> formatted = MontoMilesInputFormatter::format(TextEditValue{input, pos});
    if (!formatted)
        return Invalid;
    input = formatted->text;
    pos = formatted->cursor;
    return Acceptable;
}

void installMontoMilesInputFormatter(QLineEdit *field)
{
    field->setValidator(new MontoMilesInputValidator(field));
}
