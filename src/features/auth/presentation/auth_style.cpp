/*
 * Maps the roles the sign-in pages draw with to colours of the theme that applies to a given
 * widget. The theme is looked up on each call and nothing is cached, so a caller that asks again
 * gets the current colours; alpha and icons are passed on to the theme helpers.
 */
#include "features/auth/presentation/auth_style.h"

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"

QColor authColor(const QWidget *context, AuthRole role)
{
    const KorvanThemeData theme = KorvanTheme::of(context);
    const KorvanColorScheme &s = theme.scheme;
    switch (role) {
    case AuthRole::primary:
        return s.primary;
    case AuthRole::onPrimary:
        return s.onPrimary;
    case AuthRole::surface:
        return s.surface;
    case AuthRole::onSurface:
        return s.onSurface;
    case AuthRole::onSurfaceVariant:
        return s.onSurfaceVariant;
    case AuthRole::surfaceContainerHighest:
        return s.surfaceContainerHighest;
    case AuthRole::outlineVariant:
        return s.outlineVariant;
    case AuthRole::errorContainer:
        return s.errorContainer;
    case AuthRole::onErrorContainer:
        return s.onErrorContainer;
    case AuthRole::shadow:
        // A scheme may leave the shadow colour unset; black stands in for it.
        return s.shadow.isValid() ? s.shadow : QColor(Qt::black);
    case AuthRole::card:
        // The card's own theme colour wins over the scheme's container colour.
        return theme.card.color.isValid() ? theme.card.color : s.surfaceContainerLow;
    }
    return s.onSurface;
}

QColor withAlpha(QColor color, qreal alpha)
{
    return korvan_color::withAlpha(color, alpha);
}

QIcon authIcon(const QWidget *, const QString &iconName, const QColor &color)
{
    return MaterialIcons::icon(iconName, color);
}
