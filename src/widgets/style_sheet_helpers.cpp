/*
 * Writes margins in the CSS order, unlike the left, top, right, bottom of QMargins: QMargins(1, 2,
 * 3, 4) gives "padding: 2px 3px 4px 1px;".
 */
#include "widgets/style_sheet_helpers.h"

QString cssPadding(const QMargins &m)
{
    return QStringLiteral("padding: %1px %2px %3px %4px;").arg(m.top()).arg(m.right()).arg(m.bottom()).arg(m.left());
}
