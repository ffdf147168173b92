#pragma once

#include <QString>

#include <optional>

// Field checks of the customer and supplier sheets: each gives the message to
// show under the field, or none when the value is acceptable.
class TerceroValidators
{
public:
    TerceroValidators() = delete;

    // Optional field: blank is acceptable; otherwise it needs an "@" and a ".".
    static std::optional<QString> validateEmail(const QString &text);
    // Required, exactly eleven digits 0-9.
    static std::optional<QString> validateRuc(const QString &text);
};
