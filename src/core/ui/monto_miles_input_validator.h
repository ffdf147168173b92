#pragma once

#include <QValidator>

class QLineEdit;

// Applies MontoMilesInputFormatter to a line edit: every edit is rewritten
// to its grouped form with the caret after the same digit, and refused edits
// leave the field as it was (QLineEdit undoes an edit its validator rejects).
class MontoMilesInputValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;
};

// Installs the validator on an amount field; the field owns it.
void installMontoMilesInputFormatter(QLineEdit *field);
