#pragma once

#include <QColor>
#include <QString>

// The colour roles of one Material 3 colour scheme (0xAARRGGBB values).
struct KorvanColorScheme
{
    bool dark = false;

    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor primaryFixed;
    QColor primaryFixedDim;
    QColor onPrimaryFixed;
    QColor onPrimaryFixedVariant;

    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor secondaryFixed;
    QColor secondaryFixedDim;
    QColor onSecondaryFixed;
    QColor onSecondaryFixedVariant;

    // Invalid when the scheme has no tertiary role; the accent then falls back to secondary.
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor tertiaryFixed;
    QColor tertiaryFixedDim;
    QColor onTertiaryFixed;
    QColor onTertiaryFixedVariant;

    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;

    QColor surface;
    QColor onSurface;
    QColor surfaceDim;
    QColor surfaceBright;
    QColor surfaceVariant;
    QColor surfaceTint;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;

    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor background;
    QColor onBackground;

    // The brand accent: tertiary, or secondary when the scheme has no tertiary.
    QColor accent() const { return tertiary.isValid() ? tertiary : secondary; }
};

KorvanColorScheme korvanLightColorScheme();
KorvanColorScheme korvanDarkColorScheme();

namespace korvan_color {

QColor argb(quint32 value);

// An opacity fraction as an 8-bit alpha: nearest integer, halves away from zero.
int alphaByte(double fraction);

// The colour with its alpha replaced by the fraction.
QColor withAlpha(const QColor &color, double fraction);

// Source-over compositing of `top` onto `bottom`.
QColor compositeOver(const QColor &top, const QColor &bottom);

// The colour as a style-sheet value, "rgba(r, g, b, a)" with a fractional alpha
// (an alpha of 1 would otherwise be read as opaque); "transparent" when invalid.
QString cssColor(const QColor &color);

// WCAG contrast ratio of two opaque colours (1 … 21).
double contrastRatio(const QColor &a, const QColor &b);

// A text colour taken from `from` as the same role in `to`, with its own
// alpha: the first text role of `from` with its RGB (on-surface roles first,
// then primary and the container "on" roles). A colour that is no text role
// of `from` is a fixed colour and stays.
QColor sameTextRole(const QColor &color, const KorvanColorScheme &from, const KorvanColorScheme &to);

} // namespace korvan_color
