/*
 * Answers two layout questions: which sections fill the width and when the window gets the wide
 * chrome.
 */
#include "features/modules/navigation/domain/module_layout_rules.h"

#include <QSet>

#include <algorithm>
#include <cmath>

bool isFullWidthSection(const std::optional<QString> &sectionLabel)
{
    // Labels must equal the titles in moduleSections, accents included; a missing label gives
    // false.
    static const QSet<QString> fullWidth{QStringLiteral("Operación"), QStringLiteral("Finanzas"),
                                         QStringLiteral("Contabilidad"), QStringLiteral("Facturación"),
                                         QStringLiteral("Reportes"), QStringLiteral("Ajustes")};
    return sectionLabel && fullWidth.contains(*sectionLabel);
}

bool shellUsesWideChrome(const QSizeF &windowSize, bool forceWide)
{
    if (forceWide)
        return true;
    // Both sides must reach the limit: 1280 by 719 stays narrow, 1280 by 720 is wide.
    const double shortest = std::min(windowSize.width(), windowSize.height());
    // A side that is not a number counts as narrow.
    return !std::isnan(shortest) && shortest >= 720;
}
