/*
 * Reads a date typed as three numbers split by "/" or "-", with the day or the year first, and
 * gives none unless they form a real calendar day. datePart checks the length and digits of each
 * part before QDate judges them together.
 */
#include "core/formatting/dia_mes_anio.h"

#include <QStringList>

namespace {

// Only ASCII digits: "+5", " 5" or "٥" are no date part.
std::optional<int> datePart(const QString &part, qsizetype maxDigits)
{
    if (part.isEmpty() || part.size() > maxDigits)
        return std::nullopt;
    int value = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

std::optional<QDate> parseDiaMesAnio(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QStringList parts = QString(trimmed).replace(QLatin1Char('-'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (parts.size() != 3)
        return std::nullopt;
    // Four characters in the first part decide the order: "2024-3-5" and "5/3/24" are both 5 March
    // 2024.
    const bool yearFirst = parts.at(0).size() == 4;
    const QString &yearText = yearFirst ? parts.at(0) : parts.at(2);
    if (yearText.size() != 2 && yearText.size() != 4)
        return std::nullopt;
    const std::optional<int> year = datePart(yearText, 4);
    const std::optional<int> month = datePart(parts.at(1), 2);
    const std::optional<int> day = datePart(yearFirst ? parts.at(2) : parts.at(0), 2);
    if (!year || !month || !day)
        return std::nullopt;
    // Two-digit years fall in 2000 to 2099, so "99" is 2099.
    const QDate date(yearText.size() == 2 ? 2000 + *year : *year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}
