#pragma once

#include <QList>
#include <QString>

#include <optional>

// One line naming the executing units: trimmed, blanks dropped, names equal
// but for letter case kept once (as first written), joined with " · ";
// none when no name is left.
std::optional<QString> ejecutorasResumenDesdeNombres(const QList<std::optional<QString>> &nombres);
