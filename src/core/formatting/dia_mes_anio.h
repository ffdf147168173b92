#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The one reader of dates typed or printed day first: "05/03/2024",
// "05-03-2024", "5/3/24" (a two-digit year is 20yy), and year first
// "2024/03/05" or "2024-03-05". Surrounding blanks are ignored; anything else
// (two parts, letters, a day the month does not have such as 31/02/2024, a
// three-digit year) gives none, never a date rolled over into the next month.
std::optional<QDate> parseDiaMesAnio(const QString &text);
