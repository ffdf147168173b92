#pragma once

#include "theme/korvan_theme_data.h"

#include <QColor>
#include <QString>

// The tone of a row in the tables that compare local records with the tax
// authority's registers.
enum class ConciliacionRowTone { success, warning, neutral, danger };

// "ConciliacionRowTone.success" and so on.
QString toString(ConciliacionRowTone tone);

// Colours of the reconciliation, bancarización and payroll declaration tables.
// The light theme keeps the caller's pastel row colours; the dark theme uses
// fixed dark tones. Unlike the other design-system classes these take the theme.
class ConciliacionTheme
{
public:
    ConciliacionTheme() = delete;

    static QColor tableBorderColor(const KorvanThemeData &theme);
    static QColor tableContainerColor(const KorvanThemeData &theme);
    static QColor tableTextColor(const KorvanThemeData &theme);
    // Sets only the colour and the weight; the rest comes from the surrounding style.
    static KorvanTextStyle tableHeaderTextStyle(const KorvanThemeData &theme);
    static double tableHeadingAlpha(const KorvanThemeData &theme);
    static QColor tableHeadingColor(const KorvanThemeData &theme);
    static QColor rowBackgroundForTone(const KorvanThemeData &theme, const QColor &light, ConciliacionRowTone tone);
    // The state is compared exactly ("ok", "solo_local", "diferencia_montos", …).
    static QColor rowBackgroundForEstado(const KorvanThemeData &theme, const QString &estado, const QColor &light);
    static QColor bancarizacionRowBackground(const KorvanThemeData &theme, bool ok);
};
