#pragma once

#include <QValidator>

// The typed plate of a guide: letters and digits only, upper-cased, at most
// six ("-" after the third once there are more than three); an edit that
// would leave more than six is refused, so the previous text stays. The
// cursor goes to the end.
class GuiaPlacaValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;
};
