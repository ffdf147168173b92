#pragma once

#include "theme/korvan_color_scheme.h"
#include "theme/korvan_text_style.h"

#include <QMargins>
#include <QSize>

#include <optional>

// One complete theme: a colour scheme, the type scale and the component
// settings that the application style sheet and the painted controls read.
// Component colours are fixed when the theme is built, so a derived theme that
// replaces a scheme role (the top navigation bar's) leaves them as they were.

struct KorvanFieldTheme
{
    bool dense = false;
    bool filled = true;
    QColor fillColor;
    QMargins contentPadding{16, 14, 16, 14}; // left, top, right, bottom
    QColor iconColor; // prefix and suffix icons
    double radius = 12;
    QColor enabledBorderColor;
    double enabledBorderWidth = 1;
    QColor focusedBorderColor;
    double focusedBorderWidth = 2;
    QColor errorBorderColor;
    double errorBorderWidth = 1;
    double focusedErrorBorderWidth = 2;
    // Label, hint and floating-label styles; none where the theme sets no style of its own.
    std::optional<KorvanTextStyle> labelStyle;
    std::optional<KorvanTextStyle> hintStyle;
    std::optional<KorvanTextStyle> floatingLabelStyle;
};

struct KorvanButtonTheme
{
    QColor background; // invalid: transparent
    QColor foreground;
    QColor borderColor; // invalid: no border
    double borderWidth = 0;
    double radius = 0;
    // State overlays laid over the background; invalid: none.
    QColor hoverOverlay;
    QColor focusOverlay;
    QColor pressedOverlay;
    QSize minimumSize; // empty: the toolkit's
    std::optional<QMargins> padding;
};

struct KorvanTabTheme
{
    QColor indicatorColor;
    double indicatorThickness = 3;
    QColor dividerColor;
    QColor labelColor;
    QColor unselectedLabelColor;
    KorvanTextStyle labelStyle;
    KorvanTextStyle unselectedLabelStyle;
};

struct KorvanListTileTheme
{
    QColor textColor;
    QColor selectedColor;
    QColor iconColor;
    KorvanTextStyle titleStyle;
    KorvanTextStyle subtitleStyle;
    QMargins contentPadding{16, 8, 16, 8};
    QColor selectedTileColor;
};

struct KorvanChipTheme
{
    QColor backgroundColor;
    std::optional<QColor> selectedColor;
    QColor checkmarkColor;
    QColor borderColor;
    double borderWidth = 1;
    QColor labelColor;
    QColor secondaryLabelColor;
};

struct KorvanCardTheme
{
    QColor color;
    QColor shadowColor;
    double elevation = 1;
    double radius = 18;
    QColor borderColor;
    double borderWidth = 1;
};

struct KorvanSliderTheme
{
    QColor activeTrackColor;
    QColor inactiveTrackColor;
    QColor thumbColor;
    QColor overlayColor;
};

struct KorvanProgressTheme
{
    QColor color;
    QColor linearTrackColor;
    QColor circularTrackColor;
};

// Visual density in steps of 4 logical pixels (negative is denser).
struct KorvanDensity
{
    int horizontal = 0;
    int vertical = 0;
};

struct KorvanThemeData
{
    KorvanColorScheme scheme;
    bool dark = false;
    KorvanTextTheme text;
    QColor scaffoldBackground;

    QColor cursorColor;
    QColor selectionColor;
    QColor selectionHandleColor;

    QColor drawerBackground;
    QColor appBarBackground;
    QColor appBarForeground;
    QColor dividerColor;
    double dividerThickness = 0.6;

    KorvanCardTheme card;
    KorvanTabTheme tabs;
    KorvanFieldTheme field;
    KorvanButtonTheme elevatedButton;
    KorvanButtonTheme outlinedButton;
    KorvanButtonTheme textButton;
    // Set only by themes that give filled buttons a look of their own.
    std::optional<KorvanButtonTheme> filledButton;
    KorvanSliderTheme slider;
    KorvanProgressTheme progress;
    KorvanListTileTheme listTile;
    KorvanChipTheme chip;
    QColor segmentBorderColor;
    double segmentRadius = 12;

    KorvanDensity density;
    bool shrinkTapTargets = false;

    // The brand accent and its translucent overlay (0.18 dark, 0.14 light).
    QColor accent() const { return scheme.accent(); }
    QColor accentOverlay() const;
};

// The interaction states that state-dependent component colours are resolved for.
struct KorvanWidgetStates
{
    bool disabled = false;
    bool selected = false;
    bool pressed = false;
    bool hovered = false;
    bool focused = false;
};
