/*
 * Rebuilds the typed amount from its digits and points on each edit, so commas left from the last
 * formatting are dropped and placed anew. The cursor is carried over as a count of the digits and
 * points before it, which moving commas do not affect.
 */
#include "core/formatting/monto_miles_input_formatter.h"

#include <QLocale>

namespace {

bool isSignificant(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.');
}

const QLocale &groupingLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

TextEditValue MontoMilesInputFormatter::formatEditUpdate(const TextEditValue &oldValue,
                                                         const TextEditValue &newValue) const
{
    return format(newValue).value_or(oldValue);
}

std::optional<TextEditValue> MontoMilesInputFormatter::format(const TextEditValue &newValue)
{
    const QString &typed = newValue.text;
    if (typed.isEmpty())
        return TextEditValue{};

    const int cursor = qBound(0, newValue.cursor, int(typed.size()));
    int significantBeforeCursor = 0;
    QString kept;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (!isSignificant(typed.at(i)))
            continue;
        // Anything but digits and points is dropped without refusing the edit: "1,2a3" goes on as
        // "123".
        kept += typed.at(i);
        if (i < cursor)
            ++significantBeforeCursor;
    }

    // A trailing point survives: "12." splits into "12" and an empty part, which is put back
    // below.
    const QStringList parts = kept.split(QLatin1Char('.'));
    if (parts.size() > 2 || (parts.size() == 2 && parts.at(1).size() > 2))
        return std::nullopt;

    QString text;
    if (!parts.first().isEmpty()) {
        bool ok = false;
        const qlonglong integer = parts.first().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        // Reading as a number also drops leading zeros: "007" becomes "7".
        text = groupingLocale().toString(integer);
        if (parts.size() == 2)
            text += QLatin1Char('.') + parts.at(1);
    } else if (parts.size() == 2) {
        text = QLatin1Char('.') + parts.at(1);
    }

    // The end is the fallback when dropped zeros leave fewer characters than were counted.
    int placed = int(text.size());
    if (significantBeforeCursor < 1) {
        placed = 0;
    } else {
        int seen = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (isSignificant(text.at(i)) && ++seen == significantBeforeCursor) {
                // "1234" with the cursor at 2 becomes "1,234": the second digit is at index 2, so
                // the cursor goes to 3.
                placed = int(i) + 1;
                break;
            }
        }
    }
    return TextEditValue{text, placed};
}
