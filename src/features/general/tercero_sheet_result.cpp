/*
 * Maps each sheet outcome to a fixed, untranslated string, and gives an empty string for a value
 * outside the three enumerators.
 */
#include "features/general/tercero_sheet_result.h"

QString toString(TerceroSheetResult result)
{
    switch (result) {
    case TerceroSheetResult::saved:
        return QStringLiteral("TerceroSheetResult.saved");
    case TerceroSheetResult::updated:
        return QStringLiteral("TerceroSheetResult.updated");
    case TerceroSheetResult::deleted:
        return QStringLiteral("TerceroSheetResult.deleted");
    }
    return QString();
}
