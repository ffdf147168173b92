/*
 * Works out table colours from the theme passed in and keeps no state. For a row, the state text
 * becomes a tone and the tone becomes a fixed dark colour; a light theme returns the caller's
 * colour before the tone is looked at. Borders and headings are scheme colours made translucent.
 */
#include "widgets/conciliacion_theme.h"

using korvan_color::argb;
using korvan_color::withAlpha;

namespace {

// The match is exact and case-sensitive. No state gives the success tone, not even "ok": that tone
// has to be named by the caller, as bancarizacionRowBackground does.
ConciliacionRowTone toneFromEstado(const QString &estado)
{
    if (estado == QLatin1String("solo_local"))
        return ConciliacionRowTone::warning;
    if (estado == QLatin1String("diferencia_datos") || estado == QLatin1String("diferencia_montos")
        || estado == QLatin1String("inconsistente_sunat"))
        return ConciliacionRowTone::danger;
    // "ok", "compensado_nc", "solo_sunat" and anything unknown.
    return ConciliacionRowTone::neutral;
}

} // namespace

QString toString(ConciliacionRowTone tone)
{
    // There is no default case, so compilers can warn when a new tone lacks a name. Only a value
    // outside the enum gets the empty string below.
    switch (tone) {
    case ConciliacionRowTone::success:
        return QStringLiteral("ConciliacionRowTone.success");
    case ConciliacionRowTone::warning:
        return QStringLiteral("ConciliacionRowTone.warning");
    case ConciliacionRowTone::neutral:
        return QStringLiteral("ConciliacionRowTone.neutral");
    case ConciliacionRowTone::danger:
        return QStringLiteral("ConciliacionRowTone.danger");
    }
    return {};
}

QColor ConciliacionTheme::tableBorderColor(const KorvanThemeData &theme)
{
    return withAlpha(theme.scheme.outline, 0.25);
}

QColor ConciliacionTheme::tableContainerColor(const KorvanThemeData &theme)
{
    return argb(theme.dark ? 0xFF121826 : 0xFFF6F8FC);
}

QColor ConciliacionTheme::tableTextColor(const KorvanThemeData &theme)
{
    // The light theme uses a fixed near-black here instead of the scheme's onSurface, so changing
    // the scheme does not alter it.
    return theme.dark ? theme.scheme.onSurface : argb(0xFF1D1D1D);
}

KorvanTextStyle ConciliacionTheme::tableHeaderTextStyle(const KorvanThemeData &theme)
{
    KorvanTextStyle style;
    style.color = tableTextColor(theme);
    style.weight = 600;
    return style;
}

double ConciliacionTheme::tableHeadingAlpha(const KorvanThemeData &theme)
{
    return theme.dark ? 0.75 : 0.55;
}

QColor ConciliacionTheme::tableHeadingColor(const KorvanThemeData &theme)
{
    return withAlpha(theme.scheme.surfaceContainerHighest, tableHeadingAlpha(theme));
}

QColor ConciliacionTheme::rowBackgroundForTone(const KorvanThemeData &theme, const QColor &light, ConciliacionRowTone tone)
{
    if (!theme.dark)
        return light;
    switch (tone) {
    case ConciliacionRowTone::success:
        return argb(0xFF183626);
    case ConciliacionRowTone::warning:
        return argb(0xFF4A2E10);
    case ConciliacionRowTone::neutral:
        return argb(0xFF2A2F3A);
    case ConciliacionRowTone::danger:
        return argb(0xFF4A1F24);
    }
    // Reached only by a value outside the enum, which gets the neutral colour.
    return argb(0xFF2A2F3A);
}

QColor ConciliacionTheme::rowBackgroundForEstado(const KorvanThemeData &theme, const QString &estado, const QColor &light)
{
    // In the dark theme "solo_local" becomes warning and gives 0xFF4A2E10, whatever `light` holds;
    // in the light theme the same call returns `light`.
    return rowBackgroundForTone(theme, light, toneFromEstado(estado));
}

QColor ConciliacionTheme::bancarizacionRowBackground(const KorvanThemeData &theme, bool ok)
{
    // Pastel and tone are chosen together so both themes agree: a true `ok` is green in either. A
    // false one is grey, not the danger red.
    return ok ? rowBackgroundForTone(theme, argb(0xFFE8F5E9), ConciliacionRowTone::success)
              : rowBackgroundForTone(theme, argb(0xFFEEEEEE), ConciliacionRowTone::neutral);
}
