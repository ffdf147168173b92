#pragma once

#include <QString>

#include <optional>

// The text of an input field and its (collapsed) cursor.
struct TextEditValue
{
    QString text;
    int cursor = 0;

    bool operator==(const TextEditValue &other) const = default;
};

// Groups thousands with "," while an amount is typed ("1234567" shows
// "1,234,567"), keeps at most one "." and two decimals, and leaves the cursor
// after the same digit it followed. Stateless.
class MontoMilesInputFormatter
{
public:
    // The value to show after an edit: the formatted new value, or the old
    // one when the edit is refused.
    TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue) const;

    // The formatted value, or none when the edit is refused (a second ".",
    // a third decimal, an integer part too long to read).
    static std::optional<TextEditValue> format(const TextEditValue &newValue);
};
