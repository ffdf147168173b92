/*
 * Builds the light and dark colour schemes and supplies the colour arithmetic that goes with them.
 * Each scheme function sets most roles from 0xAARRGGBB literals, then has a helper derive the rest
 * from those, so the helper has to run last. The korvan_color functions keep no state: they take
 * colours by reference and return new ones. One of them carries a text colour from one scheme to
 * the other by comparing RGB values, so changing a literal in a scheme can also change which role
 * a colour is matched to.
 */
#include "theme/korvan_color_scheme.h"

#include <algorithm>
#include <cmath>

namespace korvan_color {

// fromRgba keeps the top byte as alpha, whereas the QColor constructor taking a QRgb ignores it
// and would make the translucent roles opaque.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

int alphaByte(double fraction)
{
    // Fractions outside 0 to 1 are clamped first, so the result always fits a byte; 0.5 gives
    // 127.5, which rounds to 128.
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 255.0));
}

QColor withAlpha(const QColor &color, double fraction)
{
    QColor result = color;
    result.setAlpha(alphaByte(fraction));
    return result;
}

QColor compositeOver(const QColor &top, const QColor &bottom)
{
    const double ta = top.alphaF();
    const double ba = bottom.alphaF();
    // Coverage of both layers together: a top alpha of 0.5 over an opaque bottom gives 0.5 + 1 ×
    // 0.5 = 1.
    const double outA = ta + ba * (1.0 - ta);
    // Two fully transparent colours would otherwise lead to a division by zero below.
    if (outA <= 0.0)
        return QColor(0, 0, 0, 0);
    // QColor channels are not premultiplied, so each is weighted by its layer's share and divided
    // by the total alpha. White at 0.5 over opaque black gives 0.5.
    const auto channel = [&](double t, double b) { return (t * ta + b * ba * (1.0 - ta)) / outA; };
    QColor result;
    result.setRgbF(static_cast<float>(channel(top.redF(), bottom.redF())),
                   static_cast<float>(channel(top.greenF(), bottom.greenF())),
                   static_cast<float>(channel(top.blueF(), bottom.blueF())), static_cast<float>(outA));
    return result;
}

QString cssColor(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("transparent");
    // Three decimals keep neighbouring alpha bytes distinct; 0x66334155 becomes "rgba(51, 65, 85,
    // 0.400)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

double contrastRatio(const QColor &a, const QColor &b)
{
    // Alpha plays no part here, so a translucent colour has to be composited onto its background
    // first.
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker makes the argument order irrelevant. White against black gives 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor sameTextRole(const QColor &color, const KorvanColorScheme &from, const KorvanColorScheme &to)
{
    if (!color.isValid())
        return color;
    // Roles that keep their value in both schemes (tertiary, error, their
    // "on" colours, secondary) need no entry: such a colour stays as it is.
    static constexpr QColor KorvanColorScheme::*roles[] = {
        &KorvanColorScheme::onSurface,           &KorvanColorScheme::onSurfaceVariant,
        &KorvanColorScheme::primary,             &KorvanColorScheme::onPrimary,
        &KorvanColorScheme::onPrimaryContainer,  &KorvanColorScheme::onSecondaryContainer,
        &KorvanColorScheme::onTertiaryContainer, &KorvanColorScheme::onErrorContainer,
    };
    // The first match wins, so the order of the table matters: in the light scheme 0x334155 is
    // both onSurfaceVariant and primary, and it becomes the dark onSurfaceVariant, 0xCBD5E1.
    for (const auto role : roles) {
        const QColor &was = from.*role;
        // rgb() leaves alpha out, so a faded text colour still finds its role.
        if (was.rgb() == color.rgb()) {
            QColor now = to.*role;
            now.setAlpha(color.alpha());
            return now;
        }
    }
    return color;
}

} // namespace korvan_color

namespace {

using korvan_color::argb;

// Roles the schemes leave unset take the value of another role.
void fillUnsetRoles(KorvanColorScheme &s)
{
    // These assignments are unconditional copies: a value set earlier for one of these roles is
    // overwritten, and a later change to a source role does not reach them.
    s.primaryFixed = s.primaryFixedDim = s.primary;
    s.onPrimaryFixed = s.onPrimaryFixedVariant = s.onPrimary;
    s.secondaryFixed = s.secondaryFixedDim = s.secondary;
    s.onSecondaryFixed = s.onSecondaryFixedVariant = s.onSecondary;
    s.tertiaryFixed = s.tertiaryFixedDim = s.tertiary;
    s.onTertiaryFixed = s.onTertiaryFixedVariant = s.onTertiary;
    s.surfaceDim = s.surfaceBright = s.surfaceVariant = s.surface;
    s.surfaceTint = s.primary;
}

} // namespace

KorvanColorScheme korvanLightColorScheme()
{
    KorvanColorScheme s;
    s.dark = false;
    s.primary = argb(0xFF334155);
    s.onPrimary = argb(0xFFF8FAFC);
    s.primaryContainer = argb(0xFFD6DEE9);
    s.onPrimaryContainer = argb(0xFF020617);
    s.secondary = argb(0xFFCBD5E1);
    s.onSecondary = argb(0xFF020617);
    s.secondaryContainer = argb(0xFFE2E8F0);
    s.onSecondaryContainer = argb(0xFF020617);
    s.tertiary = argb(0xFFFF0000);
    s.onTertiary = argb(0xFFF8FAFC);
    // Alpha 0x26 is about 15 %, so the visible colour depends on what lies beneath.
    s.tertiaryContainer = argb(0x26FF0000);
    s.onTertiaryContainer = argb(0xFF020617);
    s.error = argb(0xFFCC0000);
    s.onError = argb(0xFFF8FAFC);
    s.errorContainer = argb(0x26CC0000);
    s.onErrorContainer = argb(0xFF020617);
    s.surface = argb(0xFFF8FAFC);
    s.onSurface = argb(0xFF020617);
    // The container steps darken from lowest to highest here; in the dark scheme they lighten.
    s.surfaceContainerLowest = argb(0xFFF1F5F9);
    s.surfaceContainerLow = argb(0xFFE8EEF6);
    s.surfaceContainer = argb(0xFFE2E8F0);
    s.surfaceContainerHigh = argb(0xFFD6DEE9);
    s.surfaceContainerHighest = argb(0xFFCBD5E1);
    s.onSurfaceVariant = argb(0xFF334155);
    // Both outlines are the onSurfaceVariant RGB at reduced alpha, 40 % and 30 %.
    s.outline = argb(0x66334155);
    s.outlineVariant = argb(0x4D334155);
    s.shadow = argb(0x1A000000);
    s.scrim = argb(0x73000000);
    s.inverseSurface = argb(0xFF020617);
    s.onInverseSurface = argb(0xFFF8FAFC);
    s.inversePrimary = argb(0xFF334155);
    s.background = argb(0xFFFFFFFF);
    s.onBackground = argb(0xFF000000);
    fillUnsetRoles(s);
    return s;
}

KorvanColorScheme korvanDarkColorScheme()
{
    KorvanColorScheme s;
    s.dark = true;
    s.primary = argb(0xFF94A3B8);
    s.onPrimary = argb(0xFF0F172A);
    s.primaryContainer = argb(0xFF1E293B);
    s.onPrimaryContainer = argb(0xFFF8FAFC);
    s.secondary = argb(0xFFCBD5E1);
    s.onSecondary = argb(0xFF020617);
    s.secondaryContainer = argb(0xFF0F172A);
    s.onSecondaryContainer = argb(0xFFF8FAFC);
    s.tertiary = argb(0xFFFF0000);
    s.onTertiary = argb(0xFFF8FAFC);
    // The translucent containers use a higher alpha than in the light scheme, 0x38 or about 22 %.
    s.tertiaryContainer = argb(0x38FF0000);
    s.onTertiaryContainer = argb(0xFFF8FAFC);
    s.error = argb(0xFFCC0000);
    s.onError = argb(0xFFF8FAFC);
    s.errorContainer = argb(0x38CC0000);
    s.onErrorContainer = argb(0xFFF8FAFC);
    s.surface = argb(0xFF020617);
    s.onSurface = argb(0xFFF8FAFC);
    s.surfaceContainerLowest = argb(0xFF070C1B);
    s.surfaceContainerLow = argb(0xFF0B1228);
    s.surfaceContainer = argb(0xFF0F172A);
    s.surfaceContainerHigh = argb(0xFF121B33);
    s.surfaceContainerHighest = argb(0xFF17224A);
    s.onSurfaceVariant = argb(0xFFCBD5E1);
    s.outline = argb(0x7ACBD5E1);
    s.outlineVariant = argb(0x5ACBD5E1);
    s.shadow = argb(0x33000000);
    s.scrim = argb(0x8C000000);
    s.inverseSurface = argb(0xFFF8FAFC);
    s.onInverseSurface = argb(0xFF020617);
    s.inversePrimary = argb(0xFF334155);
    s.background = argb(0xFF121212);
    s.onBackground = argb(0xFFFFFFFF);
    fillUnsetRoles(s);
    return s;
}
