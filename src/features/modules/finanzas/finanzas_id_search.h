#pragma once

#include <QString>

#include <optional>

// A search text of the form "id 123" or "id: 123": the lists then match rows
// by record id instead of by text.
struct FinanzasIdSearchQuery
{
    qint64 id = 0;

    bool operator==(const FinanzasIdSearchQuery &) const = default;
};

// The query for "id 42", "ID:42" or " id : 42 " (any case); none for anything
// else, and for an id that is not above 0 or does not fit.
std::optional<FinanzasIdSearchQuery> parseFinanzasIdSearch(const QString &texto);
