#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QWidget;

// The colour-scheme roles the sign-in pages draw with, taken from the theme in force.
enum class AuthRole {
    primary,
    onPrimary,
    surface,
    onSurface,
    onSurfaceVariant,
    surfaceContainerHighest,
    outlineVariant,
    errorContainer,
    onErrorContainer,
    shadow,
    card,
};

QColor authColor(const QWidget *context, AuthRole role);
QColor withAlpha(QColor color, qreal alpha);
QIcon authIcon(const QWidget *context, const QString &iconName, const QColor &color);
